// The memo control: the factory's classes, the contracts' conformance, the
// widget tree and the picture, element round trips, binding on a real
// table in plain and rich text, the language member Text (also a write the
// field refuses), pasting, the pop-up menu's availability, search and
// replace, and loading and saving text files.
#include "app/forms/controls/QelMemo.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFontDialog>
#include <QMenu>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <fstream>
#include <iterator>

#include "app/forms/controls/testsupport/QelControlConformance.h"
#include "app/forms/controls/testsupport/QelPropertyProbe.h"
#include "app/forms/controls/testsupport/QelTestFormHost.h"
#include "app/forms/model/QelMask.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/forms/richtext/RtfReader.h"
#include "app/shell/model/QelControlScriptClasses.h"
#include "app/shell/model/QelHostCalls.h"
#include "app/ui/QelMemoFont.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "components/table/VlnTable.h"
#include "components/testsupport/EngineDataSet.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemoryStream.h"
#include "language/scanner/UserStackBuilder.h"
#include "language/scripting/VlnEasyScripting.h"

// The memo classes stand in the factory for the length of a test only.
class ScopedMemoClasses {
 public:
  // Registration reaches the factory itself, not this object, so whoever holds a ScopedMemoClasses
  // must build it before the first control is made by the factory and keep it until the last one
  // is gone.
  ScopedMemoClasses() { QelRegisterMemoClasses(); }
  // The classes are taken out by name, so these two strings have to match the names
  // QelRegisterMemoClasses enters. A class added there needs a line here too, or it stays in the
  // factory for the tests that follow.
  ~ScopedMemoClasses() {
    QelUnregisterControlClass("TQelMemo");
    QelUnregisterControlClass("TQelDBMemo");
  }
};

// Both memo types share one set of conformance traits; only the class that Make creates differs.
// Classes names the registration guard, so a typed test can put the memo classes into the factory
// for its own duration.
template <class T>
struct MemoConformanceTraits {
  static QWidget* Make(IQelFormHost* owner, QWidget* parent) { return new T({owner, parent, nullptr, false}); }
  static constexpr bool kWindowed = true;
  static constexpr bool kAnswersQelEnabled = true;
  using Classes = ScopedMemoClasses;
};
// The specializations have to stand before the suite is instantiated below, since C++ wants an
// explicit specialization declared before its first use.
template <>
struct QelConformanceTraits<TQelMemo> : MemoConformanceTraits<TQelMemo> {};
template <>
struct QelConformanceTraits<TQelDBMemo> : MemoConformanceTraits<TQelDBMemo> {};
using MemoControls = ::testing::Types<TQelMemo, TQelDBMemo>;
INSTANTIATE_TYPED_TEST_SUITE_P(Memos, QelControlConformance, MemoControls);

namespace {

using VlnDataSet::TVlnTable;

// Compares elements by what the mask writer puts out instead of field by field. Two elements count
// as equal when each stored byte agrees, and a field the writer leaves out goes unnoticed.
std::string Bytes(const TQelMaskElement& element) {
  ThvMemoryStream stream;
  QelWriteMaskElement(stream, element);
  // The length is passed along because the stream is binary: a string built from the pointer alone
  // would end at the first zero byte.
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize()));
}

// Builds a memo element 300 units wide and 100 high. The host scales the units by 0.4, as the
// widget tree test shows: left 20 and top 20 become 8,8 and 300 x 100 becomes 120x40. An empty
// field name makes the memo an unbound one.
std::unique_ptr<TQelMemoField> MemoElement(const char* name, const char* field, int top, bool plain) {
  auto memo = std::make_unique<TQelMemoField>();
  memo->Name = name;
  memo->DataField = field;
  memo->Left = 20;
  memo->Top = static_cast<int16_t>(top);
  memo->Right = 320;
  memo->Bottom = static_cast<int16_t>(top + 100);
  // Plain text in the element is the reverse of Formatting in the control: 1 gives a memo without
  // formatting, 0 a rich-text memo.
  memo->PlainText = plain ? 1 : 0;
  memo->WantReturns = 1;
  return memo;
}

// Binary mode keeps CR LF as two bytes, which the save tests count on. A file that can't be opened
// reads as an empty string, so a comparison with an expected content fails instead of throwing.
std::string ReadFile(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes are written as given, with no line end conversion. The stream closes at the end of the
// function, so the file is complete before a memo loads it.
void WriteFile(const QString& path, const std::string& bytes) {
  std::ofstream out(path.toStdString(), std::ios::binary);
  out << bytes;
}

// The menu as text: each action's caption, "+" enabled or "-" disabled,
// and "*" when checked.
std::string MenuState(TQelMemo& memo) {
  // The actions' states are worked out by this call and not by reading the menu. Left out, the
  // string would show whatever an earlier update had set.
  memo.UpdateEditActions();
  std::string out;
  for (QAction* action : memo.PopupMenu()->actions()) {
    if (action->isSeparator()) continue;
    out += action->text().toStdString();
    out += action->isEnabled() ? "+" : "-";
    if (action->isChecked()) out += "*";
    // A space follows the last action too, which is why the expected strings end in one.
    out += " ";
  }
  return out;
}

// Answers the next file dialog with a file name.
class ScopedFileChoice {
 public:
  // The file name is captured by value, because the dialog opens after this constructor has
  // returned and a caller may have passed a temporary.
  explicit ScopedFileChoice(const QString& file)
      : answers_([file, this](QDialog& dialog) {
          auto* chooser = qobject_cast<QFileDialog*>(&dialog);
          // A failed ASSERT returns from the lambda only. Another kind of dialog is then reported
          // by its object name and is neither recorded nor accepted here.
          ASSERT_NE(chooser, nullptr) << dialog.objectName().toStdString();
          shown_.push_back(chooser->objectName());
          filters_.push_back(chooser->nameFilters().join(QStringLiteral("|")));
          chooser->selectFile(file);
          // QFileDialog declares accept() protected, while it is public in QDialog. The call
          // through the base still reaches QFileDialog's own accept, as the method is virtual.
          static_cast<QDialog*>(chooser)->accept();
        }) {}
  const QStringList& Shown() const { return shown_; }
  const QStringList& Filters() const { return filters_; }

 private:
  // Declared before answers_, so the lists exist before the answerer can write to them and outlive
  // it on destruction. The order of these members matters.
  QStringList shown_, filters_;
  ScopedDialogAnswerer answers_;
};

// Each test gets a fresh table with two records, an open scripting session and a host form with
// three memos: Notiz bound as plain text, Brief bound as rich text and Frei without a field. Tests
// change the table through the controls and end with Post or Cancel.
class MemoTableTest : public EngineDataSetTest {
 protected:
  void SetUp() override {
    // The base class comes first, as the table and the scripting session below both work on its
    // database "Db".
    EngineDataSetTest::SetUp();
    table = OpenTable();
    auto& defs = table->FieldDefsVln();
    defs.Add("Nr", dtInteger, false, 0);
    defs.Add("Name", dtString, false, 20);
    defs.Add("Notiz", dtMemo, false, 0);
    defs.Add("Brief", dtMemo, false, 0);
    defs.Add("Breit", dtWideMemo, false, 0);
    // CreateTable builds the table from the field definitions, so all of them must be added before
    // it. Only then is there something to open.
    table->CreateTable();
    table->Open();
    // The second record has no RTF in Brief on purpose: a rich-text memo must show such a value as
    // it stands.
    const char* rows[][2] = {{"erste Zeile\r\nzweite Zeile", "{\\rtf1 Sehr {\\b geehrte} Frau\\par}"},
                             {"kurz", "ohne Format"}};
    int nr = 0;
    for (const auto& row : rows) {
      table->Append();
      table->FieldByName("Nr")->SetAsInteger(++nr);
      table->FieldByName("Notiz")->SetAsString(row[0]);
      table->FieldByName("Brief")->SetAsString(row[1]);
      table->Post();
    }
    // The cursor is on the second record after the last Post. The tests begin on the first one,
    // with the two-line note and the RTF letter.
    table->First();
    scripting.DatabaseName = "Db";
    scripting.Open();
    // The session is open and knows the control classes before BuildControls runs, so the controls
    // can have script objects from the start. LanguageMemberText asserts that the number is above
    // 0.
    RegisterControlScriptClasses(scripting);
    host.ScriptingSession = &scripting;
    // The data source has its table before the controls are built, so the bound memos show the
    // first record without a further call.
    host.Source.SetDataSet(table.get());
    host.resize(260, 260);
    auto page = QelCreateMaskPage(0);
    auto notiz = MemoElement("Notiz", "Notiz", 20, true);
    // This frame leaves the editor an inset of one pixel, against two for the other memos. That is
    // why the widget tree shows 118x38 here and 116x36 for Brief and Frei.
    notiz->FrameType = 5;
    page->AddElement(std::move(notiz));
    auto brief = MemoElement("Brief", "Brief", 140, false);
    brief->Color = 0x00E0FFFF;
    page->AddElement(std::move(brief));
    // Without a data field the factory makes a TQelMemo and not a TQelDBMemo. The export and
    // read-only values set below differ from the other two elements, so the round trip covers them
    // as well.
    auto frei = MemoElement("Frei", "", 260, true);
    frei->AllowExport = 0;
    frei->ReadOnly = 1;
    page->AddElement(std::move(frei));
    host.Mask.AddPage(std::move(page));
    host.BuildControls();
  }
  // Takes things down against the order of SetUp. The controls go while the table and the session
  // still exist, the data source lets go of the table before it is destroyed, and the base class
  // ends last.
  void TearDown() override {
    DropOwned();
    host.ClearControls();
    host.Source.SetDataSet(nullptr);
    UnregisterControlScriptClasses(scripting);
    scripting.Close();
    table.reset();
    EngineDataSetTest::TearDown();
  }
  // Only names the database and the table; the result is still closed. SetUp creates the table
  // through it, and the refusal test uses a second one as another user of the same records.
  std::unique_ptr<TVlnTable> OpenTable() {
    auto t = std::make_unique<TVlnTable>();
    t->SetDatabaseName("Db");
    t->SetTableName("Kunden");
    return t;
  }
  // Gives null for an unknown name and for a control that is no memo. The tests use the result
  // unchecked, so the names have to match those in SetUp.
  TQelMemo* Memo(const char* name) { return dynamic_cast<TQelMemo*>(host.FindControl(name)); }
  // A memo of its own on the host, unbound, with a text.
  TQelMemo* Loose(const QString& text, bool formatting = false) {
    auto* memo = new TQelMemo({&host, &host, nullptr, false});
    // The mode is set before the text, because it decides how the text is taken: only a rich-text
    // memo reads "{\rtf" as a document.
    memo->SetFormatting(formatting);
    memo->SetText(text);
    memo->setGeometry(0, 0, 200, 80);
    // The host is the parent and could delete the memo first. The QPointer then turns null, and
    // deleting null in DropOwned does nothing.
    owned.emplace_back(memo);
    return memo;
  }
  void DropOwned() {
    for (QPointer<QWidget>& w : owned) delete w.data();
    owned.clear();
  }
  // Puts the type in front of the value, so an empty string, "S:", can be told from "null" and a
  // text of digits from a number.
  std::string Eval(const std::string& expression, int32_t self) {
    TVlnVariant value;
    scripting.Evaluate(self, expression, value, nullptr);
    if (VlnVarIsNull(value)) return "null";
    if (value.VType == ValueType::String) return "S:" + hvWideToUtf8(value.Str);
    return "I:" + std::to_string(value.Num);
  }
  // Writes Text through the control's dispatcher as the language does.
  int16_t WriteText(TQelMemo& memo, const std::u16string& text) {
    TUserStackBuilder frame;
    frame.NewFrame();
    frame.PushInt64(0);
    frame.PushInt64(memo.GetScriptObject());
    frame.PushTextRef(0, text);
    // A start value that is neither success nor an expected error. If the dispatcher never sets
    // the status, 77 comes back and a test for 0 fails.
    int16_t status = 77;
    memo.ScriptDispatch(235, 8, status, &frame, 1);
    return status;
  }

  // The first member is the last to be destroyed, so the memo classes stay registered for as long
  // as the host, the table and the scripting session live.
  ScopedMemoClasses classes;
  std::unique_ptr<TVlnTable> table;
  TVlnEasyScripting scripting;
  TQelTestFormHost host;
  std::vector<QPointer<QWidget>> owned;
  QTemporaryDir folder;
};

TEST_F(MemoTableTest, FactoryClassesTreeAndPicture) {
  ASSERT_NE(dynamic_cast<TQelDBMemo*>(host.FindControl("Notiz")), nullptr);
  ASSERT_NE(dynamic_cast<TQelDBMemo*>(host.FindControl("Brief")), nullptr);
  // A dynamic_cast would accept a TQelDBMemo as well, since that is a TQelMemo too. Comparing the
  // types proves that the unbound element got exactly the base class.
  EXPECT_EQ(typeid(*host.FindControl("Frei")), typeid(TQelMemo));
  EXPECT_FALSE(Memo("Notiz")->Formatting());
  EXPECT_TRUE(Memo("Brief")->Formatting());
  host.show();
  QApplication::processEvents();
  // Without this a focused memo could bring its caret or its focus color into the picture. The
  // events are processed before it so that the focus has arrived, and after it so that the repaint
  // is done.
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  QApplication::processEvents();
  EXPECT_EQ(DumpWidgetTree(&host),
            "QWidget TestFormHost \"\" 260x260 visible enabled\n"
            "  TQelDBMemo Notiz 8,8 120x40 visible enabled\n"
            "    QTextEdit - 1,1 118x38 visible enabled\n"
            "  TQelDBMemo Brief 8,56 120x40 visible enabled\n"
            "    QTextEdit - 2,2 116x36 visible enabled\n"
            "  TQelMemo Frei 8,104 120x40 visible enabled\n"
            "    QTextEdit - 2,2 116x36 visible enabled\n");
  EXPECT_TRUE(MatchesGolden(GrabWidget(&host), "Memos"));
  host.hide();
}

TEST_F(MemoTableTest, ElementRoundTrips) {
  // What the form gave the control comes back byte for byte.
  std::unique_ptr<TQelMask> captured = host.CaptureMask();
  // Elements are compared index by index, so the captured mask must keep their order as well as
  // their content.
  for (int i = 0; i < host.Mask.GetPage(0).GetElementCount(); ++i) {
    const TQelMaskElement& original = host.Mask.GetPage(0).GetElement(i);
    EXPECT_EQ(Bytes(captured->GetPage(0).GetElement(i)), Bytes(original)) << original.Name;
  }
  const struct {
    const char* name;
    int version;  // the form version the element is read from
    uint8_t plainText, wantReturns;
    uint32_t colorFocused;
    bool formatting, wantsReturns;
    uint32_t readFocused;
  } cases[] = {
      {"plain text", 55, 1, 1, 0x00C0FFFF, false, true, 0x00C0FFFF},
      {"rich text", 55, 0, 0, 0x00FFFFFF, true, false, 0x00FFFFFF},
      {"below 55: white focus, no returns", 54, 0, 1, 0x00C0FFFF, true, false, 0x00FFFFFF},
  };
  // Each element is written in the current format and read back as the case's version. In the last
  // case WantReturns 1 and the focus color 0x00C0FFFF go in, but read as version 54 they come out
  // as false and 0x00FFFFFF; PlainText 0 still gives a rich-text memo.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TQelMemoField element;
    element.DataField = "Notiz";
    element.PlainText = c.plainText;
    element.WantReturns = c.wantReturns;
    element.ColorFocused = c.colorFocused;
    ThvMemoryStream stream;
    QelWriteMaskElement(stream, element);
    // Writing leaves the position at the end, so the stream has to go back before it is read.
    stream.SetPosition(0);
    std::unique_ptr<TQelMaskElement> read = QelReadMaskElement(stream, c.version, 0);
    TQelDBMemo memo({&host, &host, nullptr, false});
    memo.ReadProperties(*read);
    EXPECT_EQ(memo.Formatting(), c.formatting);
    EXPECT_EQ(memo.WantReturns(), c.wantsReturns);
    EXPECT_EQ(memo.GetColorFocused(), c.readFocused);
    // WordWrap is not stored: the memo read back wraps again.
    memo.SetWordWrap(false);
    std::unique_ptr<TQelMaskElement> written = memo.CreateMaskElement();
    memo.WriteProperties(written);
    // A cast to a reference throws if CreateMaskElement made another kind of element, which fails
    // the test.
    const auto& back = dynamic_cast<const TQelMemoField&>(*written);
    EXPECT_EQ(back.PlainText, c.plainText);
    EXPECT_EQ(back.Subtype, 1);
    // A second memo reads the written element, as the first one still has its wrapping turned off
    // and would prove nothing.
    TQelDBMemo again({&host, &host, nullptr, false});
    again.ReadProperties(back);
    EXPECT_TRUE(again.WordWrap());
    EXPECT_EQ(again.Editor()->lineWrapMode(), QTextEdit::WidgetWidth);
  }
}

// The vertical bar stays in both modes. The horizontal one appears only without wrapping, since
// wrapped lines end at the width of the editor.
TEST_F(MemoTableTest, WordWrapAndScrollBars) {
  TQelMemo* memo = Loose(QStringLiteral("x"));
  EXPECT_EQ(memo->Editor()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(memo->Editor()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  memo->SetWordWrap(false);
  EXPECT_EQ(memo->Editor()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(memo->Editor()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(memo->Editor()->lineWrapMode(), QTextEdit::NoWrap);
}

TEST_F(MemoTableTest, BindingInPlainAndRichText) {
  TQelMemo* notiz = Memo("Notiz");
  TQelMemo* brief = Memo("Brief");
  EXPECT_EQ(notiz->Text(), "erste Zeile\r\nzweite Zeile");
  // A "{\rtf" value shows as the document, anything else as its text.
  EXPECT_EQ(brief->Text(), "Sehr geehrte Frau");
  EXPECT_TRUE(brief->Editor()->document()->findBlockByNumber(0).begin().fragment().isValid());
  // Moving the record is enough to refresh both displays; the memos follow the data source with no
  // call of their own.
  table->Next();
  EXPECT_EQ(notiz->Text(), "kurz");
  EXPECT_EQ(brief->Text(), "ohne Format");
  table->First();
  std::string qualified;
  brief->GetQualifiedFieldName(qualified);
  EXPECT_EQ(qualified, "Kunden.Brief");

  // Typing in a rich-text memo stores a document the reader gives back.
  host.show();
  // Key events go to a memo on a visible form that has the focus, so the host is shown before the
  // typing starts.
  brief->Editor()->setFocus();
  brief->Editor()->moveCursor(QTextCursor::End);
  QTest::keyClicks(brief->Editor(), " Meier");
  // The first key puts the table into edit mode, as AutoEdit is on. The typed text is still in the
  // memo at this point.
  EXPECT_EQ(table->State(), dsEdit);
  // Hands the displayed text to the field. The tests call it before Post, so that the record is
  // stored with what was typed.
  brief->UpdateRecord();
  table->Post();
  const std::string stored = table->FieldByName("Brief")->AsString();
  EXPECT_TRUE(LooksLikeRtf(std::string_view(stored))) << stored;
  // The RTF is read into a document and compared as text, so the test doesn't depend on how the
  // writer lays out its control words.
  QTextDocument document;
  ReadRtf(stored, document);
  EXPECT_EQ(document.toPlainText(), "Sehr geehrte Frau Meier");

  // A rich-text memo deleted completely stores the empty text.
  brief->Editor()->setFocus();
  brief->Editor()->selectAll();
  QTest::keyClick(brief->Editor(), Qt::Key_Delete);
  brief->UpdateRecord();
  table->Post();
  EXPECT_EQ(table->FieldByName("Brief")->AsString(), "");

  // A plain memo stores its lines with CR LF.
  notiz->Editor()->setFocus();
  notiz->Editor()->moveCursor(QTextCursor::End);
  QTest::keyClick(notiz->Editor(), Qt::Key_Return);
  QTest::keyClicks(notiz->Editor(), "dritte");
  notiz->UpdateRecord();
  table->Post();
  EXPECT_EQ(table->FieldByName("Notiz")->AsString(), "erste Zeile\r\nzweite Zeile\r\ndritte");
  // A final line break is part of the stored text.
  notiz->Editor()->moveCursor(QTextCursor::End);
  QTest::keyClick(notiz->Editor(), Qt::Key_Return);
  notiz->UpdateRecord();
  table->Post();
  EXPECT_EQ(table->FieldByName("Notiz")->AsString(), "erste Zeile\r\nzweite Zeile\r\ndritte\r\n");

  // Without automatic editing a browsing table refuses keys, commands and pastes.
  host.Source.AutoEdit = false;
  QTest::keyClicks(notiz->Editor(), "x");
  QApplication::clipboard()->setText(QStringLiteral("eingefügt"));
  notiz->Editor()->setFocus();
  QTest::keySequence(notiz->Editor(), QKeySequence::Paste);
  // Neither the key nor the paste has arrived. The field ends in CR LF from the step before, but
  // Text drops one final line break, so the value read here stops at "dritte".
  EXPECT_EQ(notiz->Text(), "erste Zeile\r\nzweite Zeile\r\ndritte");
  EXPECT_EQ(table->State(), dsBrowse);
  host.Source.AutoEdit = true;
  host.hide();
}

TEST_F(MemoTableTest, PasteTakesPlainTextOnly) {
  TQelMemo* brief = Memo("Brief");
  // The clipboard offers the same word as HTML and as text, so the memo has a choice. setMimeData
  // takes ownership of the object, which is why nothing deletes it here.
  auto* data = new QMimeData;
  data->setHtml(QStringLiteral("<b>fett</b>"));
  data->setText(QStringLiteral("fett"));
  QApplication::clipboard()->setMimeData(data);
  brief->Editor()->moveCursor(QTextCursor::End);
  brief->MenuAction(QStringLiteral("Einfügen"))->trigger();
  EXPECT_EQ(brief->Text(), "Sehr geehrte Fraufett");
  const QTextBlock last = brief->Editor()->document()->lastBlock();
  // The paste may have been joined with the text before it into one fragment, so the whole block
  // is walked and the fragments containing "fett" are checked for their weight.
  for (auto it = last.begin(); !it.atEnd(); ++it) {
    if (it.fragment().text().contains(QStringLiteral("fett"))) {
      EXPECT_LT(it.fragment().charFormat().fontWeight(), QFont::DemiBold) << "pasted without its formatting";
    }
  }
  EXPECT_EQ(table->State(), dsEdit);
  // The paste has to mark the link as modified as well as start the edit; otherwise the new text
  // would not count as a change to the record. Cancel then drops it.
  EXPECT_TRUE(brief->Link().IsModified());
  table->Cancel();
}

// A TQelDBMemo made directly has no data field. Its text "Inhalt" belongs to no record, and
// setting the name empties the display.
TEST_F(MemoTableTest, RenamingABoundMemoWithoutFieldClearsIt) {
  auto* memo = new TQelDBMemo({&host, &host, nullptr, false});
  owned.emplace_back(memo);
  memo->SetText(QStringLiteral("Inhalt"));
  memo->SetQelName("Neu");
  EXPECT_EQ(memo->Text(), "");
}

TEST_F(MemoTableTest, DataFieldValueList) {
  // The list offers the string and memo fields in table order and leaves out the integer field Nr.
  // The unbound memo below has nothing to offer.
  EXPECT_EQ(Memo("Notiz")->GetPropertyValues("DataField"), (std::vector<std::string>{"Name", "Notiz", "Brief", "Breit"}));
  EXPECT_EQ(Memo("Frei")->GetPropertyValues("DataField"), std::vector<std::string>{});
  EXPECT_EQ(Memo("Notiz")->GetPropertyEditorKind("DataField"), 1);
  std::string message;
  EXPECT_TRUE(QelMatchesGoldenText(QelInspectorProbe(Memo("Notiz")), "PropertiesDBMemo", message)) << message;
}

TEST_F(MemoTableTest, LanguageMemberText) {
  TQelMemo* notiz = Memo("Notiz");
  const int32_t bound = notiz->GetScriptObject();
  ASSERT_GT(bound, 0);
  const struct {
    const char* name;
    const char* shown;  // the editor's text, LF between lines
    const char* read;
  } reads[] = {
      {"two lines", "a\nb", "S:a\r\nb"},
      {"one final break is dropped", "a\nb\n", "S:a\r\nb"},
      {"only one of two", "a\n\n", "S:a\r\n"},
      {"empty", "", "S:"},
  };
  // Text joins the lines with CR LF and then drops a single final break: "a", LF, LF becomes "a"
  // with two breaks, of which one is left. A caller can't tell "a" from "a" with one break after
  // it.
  for (const auto& c : reads) {
    SCOPED_TRACE(c.name);
    TQelMemo* memo = Loose(QString::fromUtf8(c.shown));
    // The host didn't build this memo, so it has to be registered by hand before Eval can address
    // it. It is taken out again before the memo is deleted.
    memo->RegisterScriptObject(scripting);
    EXPECT_EQ(Eval("Text", memo->GetScriptObject()), c.read);
    memo->UnregisterScriptObject(scripting);
  }

  // A bound write reaches the field at once; an unbound one only the display.
  scripting.ExecuteStatement(bound, "Text := \"neu\"", nullptr);
  EXPECT_EQ(table->State(), dsEdit);
  // No UpdateRecord was called: a write from the language goes through to the field, unlike
  // typing.
  EXPECT_EQ(table->FieldByName("Notiz")->AsString(), "neu");
  EXPECT_TRUE(notiz->Link().IsModified());
  // The write counts as a change, but the value has not been validated yet.
  EXPECT_FALSE(notiz->Link().IsValidated());
  // Ends the edit, so that dsBrowse further down shows that the write to the unbound memo didn't
  // touch the table.
  table->Post();
  TQelMemo* frei = Memo("Frei");
  scripting.ExecuteStatement(frei->GetScriptObject(), "Text := \"frei\"", nullptr);
  EXPECT_EQ(frei->Text(), "frei");
  EXPECT_EQ(table->State(), dsBrowse);

  // A rich-text memo takes "{\rtf" as a document; its field a document too.
  TQelMemo* brief = Memo("Brief");
  EXPECT_EQ(WriteText(*brief, u"{\\rtf1 {\\b fett} normal}"), 0);
  EXPECT_EQ(brief->Text(), "fett normal");
  QTextDocument document;
  ReadRtf(table->FieldByName("Brief")->AsString(), document);
  EXPECT_EQ(document.toPlainText(), "fett normal");
  EXPECT_GE(document.begin().begin().fragment().charFormat().fontWeight(), QFont::DemiBold);
  // Plain text written to a rich-text memo is shown as it is, yet its field still receives an RTF
  // document.
  EXPECT_EQ(WriteText(*brief, u"schlicht"), 0);
  EXPECT_TRUE(LooksLikeRtf(std::string_view(table->FieldByName("Brief")->AsString())));
  EXPECT_EQ(brief->Text(), "schlicht");
  table->Cancel();
}

// The record is being edited elsewhere: the write fails with the engine's
// error, keeps its message for member 0 and changes nothing.
TEST_F(MemoTableTest, ATextWriteTheFieldRefusesAnswersItsErrorAndChangesNothing) {
  // A second table object on the same record stands for another user. Its Edit holds the record,
  // so the memo's write can't start an edit of its own.
  auto other = OpenTable();
  other->Open();
  other->First();
  other->Edit();
  // Clears what an earlier failure may have left, so the message found below must come from this
  // write.
  QelSetControlsLastError(u"");
  TQelMemo* notiz = Memo("Notiz");
  const int16_t status = WriteText(*notiz, u"verboten");
  EXPECT_NE(status, 0);
  // Besides not being success, the status must not be the start value of WriteText, which would
  // mean that the dispatcher gave no answer.
  EXPECT_NE(status, 77);
  EXPECT_NE(hvWideToUtf8(QelControlsLastError()).find("bereits editiert"), std::string::npos)
      << hvWideToUtf8(QelControlsLastError());
  EXPECT_EQ(notiz->Text(), "erste Zeile\r\nzweite Zeile");
  EXPECT_FALSE(notiz->Link().IsModified());
  EXPECT_EQ(table->State(), dsBrowse);
  // Gives the record free again before TearDown destroys the controls and the table.
  other->Cancel();
}

// The rules behind the strings: changing the text needs an editable memo, cutting also needs
// export, and copying and saving need export but no edit mode. Saving the selection needs a
// selection as well. The formatting commands need rich text and an editable memo. The font command
// is open to a plain memo even while browsing, as it changes only the display.
TEST_F(MemoTableTest, MenuAvailability) {
  // Editable: no data window around the memo, automatic editing, or the
  // table editing.  Columns per action: + enabled, - disabled, * checked.
  const struct {
    const char* name;
    bool autoEdit, editing, allowExport, formatting, select;
    const char* expected;
  } cases[] = {
      {"browse, rich, export, selection", false, false, true, true, true,
       "Rückgängig+ Ausschneiden- Kopieren+ Einfügen- Löschen- Alles auswählen+ Suchen+ Ersetzen- Fett-* Kursiv- "
       "Unterstrichen- Schriftart...- Aufzählung- Text laden...- Text speichern...+ Markierten Text speichern...+ "},
      {"browse, plain, export, no selection", false, false, true, false, false,
       "Rückgängig+ Ausschneiden- Kopieren+ Einfügen- Löschen- Alles auswählen+ Suchen+ Ersetzen- Fett- Kursiv- "
       "Unterstrichen- Schriftart...+ Aufzählung- Text laden...- Text speichern...+ Markierten Text speichern...- "},
      {"browse, rich, no export", false, false, false, true, true,
       "Rückgängig+ Ausschneiden- Kopieren- Einfügen- Löschen- Alles auswählen+ Suchen+ Ersetzen- Fett-* Kursiv- "
       "Unterstrichen- Schriftart...- Aufzählung- Text laden...- Text speichern...- Markierten Text speichern...- "},
      {"edit, rich, export, selection", false, true, true, true, true,
       "Rückgängig+ Ausschneiden+ Kopieren+ Einfügen+ Löschen+ Alles auswählen+ Suchen+ Ersetzen+ Fett+* Kursiv+ "
       "Unterstrichen+ Schriftart...+ Aufzählung+ Text laden...+ Text speichern...+ Markierten Text speichern...+ "},
      {"edit, plain, no export", false, true, false, false, true,
       "Rückgängig+ Ausschneiden- Kopieren- Einfügen+ Löschen+ Alles auswählen+ Suchen+ Ersetzen+ Fett- Kursiv- "
       "Unterstrichen- Schriftart...+ Aufzählung- Text laden...+ Text speichern...- Markierten Text speichern...- "},
      {"auto-edit, rich, export, no selection", true, false, true, true, false,
       "Rückgängig+ Ausschneiden+ Kopieren+ Einfügen+ Löschen+ Alles auswählen+ Suchen+ Ersetzen+ Fett+ Kursiv+ "
       "Unterstrichen+ Schriftart...+ Aufzählung+ Text laden...+ Text speichern...+ Markierten Text speichern...- "},
  };
  TQelMemo* brief = Memo("Brief");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.Source.AutoEdit = c.autoEdit;
    if (c.editing) table->Edit();
    brief->SetAllowExport(c.allowExport);
    brief->SetFormatting(c.formatting);
    QTextCursor cursor = brief->Editor()->textCursor();
    cursor.setPosition(5);  // in "geehrte", which is bold
    // Qt reports the format of the character before the caret. With a selection the caret stands
    // at 8, inside the bold word, and Fett is checked. Without one it stays at 5, behind the space
    // after "Sehr", and Fett is not checked.
    if (c.select) cursor.setPosition(8, QTextCursor::KeepAnchor);
    brief->Editor()->setTextCursor(cursor);
    EXPECT_EQ(MenuState(*brief), c.expected);
    // Ends the edit mode of this case, so the next one starts from browse unless it asks for
    // editing itself.
    table->Cancel();
  }
  host.Source.AutoEdit = true;
  // Outside a data window the memo is always editable; an empty memo has
  // nothing to copy or save.
  TQelMemo* loose = new TQelMemo({nullptr, nullptr, nullptr, false});
  loose->SetFormatting(true);
  // Being empty affects only copying and the two save commands. Cutting stays enabled, since it
  // looks at editing and export and not at the content.
  EXPECT_EQ(MenuState(*loose),
            "Rückgängig+ Ausschneiden+ Kopieren- Einfügen+ Löschen+ Alles auswählen+ Suchen+ Ersetzen+ Fett+ Kursiv+ "
            "Unterstrichen+ Schriftart...+ Aufzählung+ Text laden...+ Text speichern...- Markierten Text speichern...- ");
  // This memo has no parent and isn't in the owned list, so the test deletes it itself.
  delete loose;
}

TEST_F(MemoTableTest, FormattingCommands) {
  TQelMemo* memo = Loose(QString(), true);
  memo->Editor()->setPlainText(QStringLiteral("Wort"));
  memo->Editor()->selectAll();
  memo->MenuAction(QStringLiteral("Fett"))->trigger();
  memo->MenuAction(QStringLiteral("Kursiv"))->trigger();
  memo->MenuAction(QStringLiteral("Unterstrichen"))->trigger();
  memo->MenuAction(QString::fromUtf8("Aufzählung"))->trigger();
  EXPECT_NE(MenuState(*memo).find("Fett+* Kursiv+* Unterstrichen+* Schriftart...+ Aufzählung+*"), std::string::npos)
      << MenuState(*memo);
  QTextDocument back;
  // The stored value goes through the RTF writer and reader into a new document, so the checks
  // prove that bold, italic, underline and the list are stored and not just shown in the editor.
  ReadRtf(memo->StoredValue(), back);
  const QTextCharFormat format = back.begin().begin().fragment().charFormat();
  EXPECT_GE(format.fontWeight(), QFont::DemiBold);
  EXPECT_TRUE(format.fontItalic());
  EXPECT_TRUE(format.fontUnderline());
  EXPECT_NE(back.begin().textList(), nullptr);
  // The command is a switch: used a second time on the same text, it takes the paragraph out of
  // its list.
  memo->MenuAction(QString::fromUtf8("Aufzählung"))->trigger();
  EXPECT_EQ(memo->Editor()->textCursor().currentList(), nullptr);
}

TEST_F(MemoTableTest, SearchAndReplace) {
  const TQelSearchOptions none;
  TQelSearchOptions matchCase;
  matchCase.MatchCase = true;
  TQelSearchOptions all;
  all.ReplaceAll = true;
  TQelSearchOptions word;
  word.WholeWord = true;
  {
    SCOPED_TRACE("a hit at the first character counts");
    TQelMemo* memo = Loose(QStringLiteral("abc abc"));
    EXPECT_TRUE(memo->FindText(QStringLiteral("abc"), none));
    EXPECT_EQ(memo->Editor()->textCursor().selectionStart(), 0);
    EXPECT_EQ(memo->Editor()->textCursor().selectedText(), "abc");
    // The selection is the text: the next search finds the next one.
    EXPECT_TRUE(memo->FindText(QStringLiteral("abc"), none));
    EXPECT_EQ(memo->Editor()->textCursor().selectionStart(), 4);
    EXPECT_FALSE(memo->FindText(QStringLiteral("abc"), none));
    EXPECT_EQ(memo->Editor()->textCursor().selectionStart(), 4) << "no hit leaves the selection";
  }
  {
    SCOPED_TRACE("the same text in other case selected starts one further, also matching case");
    TQelMemo* memo = Loose(QStringLiteral("ABC abc"));
    memo->Editor()->selectAll();
    QTextCursor cursor = memo->Editor()->textCursor();
    cursor.setPosition(0);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    memo->Editor()->setTextCursor(cursor);
    // The selected "ABC" equals the search text apart from its case, so the search starts at 1 and
    // not at 0. From there the only exact match is at 4.
    EXPECT_TRUE(memo->FindText(QStringLiteral("abc"), matchCase));
    EXPECT_EQ(memo->Editor()->textCursor().selectionStart(), 4);
  }
  {
    SCOPED_TRACE("whole words");
    TQelMemo* memo = Loose(QStringLiteral("abcd abc"));
    EXPECT_TRUE(memo->FindText(QStringLiteral("abc"), word));
    EXPECT_EQ(memo->Editor()->textCursor().selectionStart(), 5);
  }
  {
    SCOPED_TRACE("replace replaces the first from the caret and selects the second");
    TQelMemo* memo = Loose(QStringLiteral("x1 x2 x3"));
    // At the caret "x1" becomes "y1", then the search goes on and selects the x at 3 for the next
    // replacement. The user sees what would be replaced before confirming it.
    EXPECT_TRUE(memo->ReplaceText(QStringLiteral("x"), QStringLiteral("y"), none));
    EXPECT_EQ(memo->Text(), "y1 x2 x3");
    EXPECT_EQ(memo->Editor()->textCursor().selectionStart(), 3);
    EXPECT_EQ(memo->Editor()->textCursor().selectedText(), "x");
  }
  {
    SCOPED_TRACE("replacing every a by aa ends");
    TQelMemo* memo = Loose(QStringLiteral("a banana"));
    // Four letters are replaced, one in the first word and three in "banana". The search goes on
    // behind the inserted "aa"; looking into it again would find a new "a" each time and never
    // finish.
    EXPECT_TRUE(memo->ReplaceText(QStringLiteral("a"), QStringLiteral("aa"), all));
    EXPECT_EQ(memo->Text(), "aa baanaanaa");
    // With no match the answer is false, also when everything is to be replaced.
    EXPECT_FALSE(memo->ReplaceText(QStringLiteral("q"), QStringLiteral("r"), all));
  }
  {
    SCOPED_TRACE("a bound rich-text memo's field gets the document");
    TQelMemo* brief = Memo("Brief");
    brief->Editor()->moveCursor(QTextCursor::Start);
    EXPECT_TRUE(brief->ReplaceText(QStringLiteral("Frau"), QStringLiteral("Herr"), all));
    // The replacement is in the field without UpdateRecord, so a menu command reaches the record
    // as directly as a write from the language.
    const std::string stored = table->FieldByName("Brief")->AsString();
    QTextDocument document;
    ReadRtf(stored, document);
    EXPECT_EQ(document.toPlainText(), "Sehr geehrte Herr");
    bool bold = false;
    for (auto it = document.begin().begin(); !it.atEnd(); ++it)
      bold = bold || it.fragment().charFormat().fontWeight() >= QFont::DemiBold;
    EXPECT_TRUE(bold) << "the formatting stays";
    table->Cancel();
  }
  {
    SCOPED_TRACE("the dialogs' buttons");
    TQelMemo* memo = Loose(QStringLiteral("eins zwei eins"));
    QDialog* replace = memo->ReplaceDialog();
    // The dialogs' parts are found by object name. Renaming one makes findChild return null, and
    // the call on it would crash the test.
    replace->findChild<QLineEdit*>(QStringLiteral("FindText"))->setText(QStringLiteral("eins"));
    replace->findChild<QLineEdit*>(QStringLiteral("ReplaceText"))->setText(QStringLiteral("drei"));
    replace->findChild<QPushButton*>(QStringLiteral("ReplaceAll"))->click();
    EXPECT_EQ(memo->Text(), "drei zwei drei");
    // The search runs forward from the caret, which the replacing left at the end.
    memo->Editor()->moveCursor(QTextCursor::Start);
    QDialog* find = memo->FindDialog();
    find->findChild<QLineEdit*>(QStringLiteral("FindText"))->setText(QStringLiteral("zwei"));
    find->findChild<QPushButton*>(QStringLiteral("FindNext"))->click();
    EXPECT_EQ(memo->Editor()->textCursor().selectedText(), "zwei");
  }
}

TEST_F(MemoTableTest, LoadAndSaveTextFiles) {
  ASSERT_TRUE(folder.isValid());
  const QString utf8 = folder.filePath(QStringLiteral("utf8.txt"));
  // The literal is split after \x9F because a hex escape takes in as many hex digits as follow;
  // the "e" would become part of the number.
  WriteFile(utf8, "Gr\xC3\xBC\xC3\x9F" "e\nzweite\n");
  const QString ansi = folder.filePath(QStringLiteral("ansi.txt"));
  // The single byte F6 is the "ö" of Windows-1252 and is not valid UTF-8, so this file can't pass
  // for the other encoding.
  WriteFile(ansi, "K\xF6ln\r\n");
  const QString rtf = folder.filePath(QStringLiteral("brief.rtf"));
  WriteFile(rtf, "{\\rtf1 {\\b Fett} und\\par}");
  {
    SCOPED_TRACE("plain memo: UTF-8 and Windows-1252 files, inserted at the caret");
    TQelMemo* memo = Loose(QStringLiteral("[]"));
    QTextCursor cursor = memo->Editor()->textCursor();
    cursor.setPosition(1);
    memo->Editor()->setTextCursor(cursor);
    {
      ScopedFileChoice choice(utf8);
      memo->MenuAction(QStringLiteral("Text laden..."))->trigger();
      EXPECT_EQ(choice.Shown(), QStringList{QStringLiteral("LoadTextDialog")});
      EXPECT_EQ(choice.Filters().value(0), "Text (*.txt)|Alle Dateien (*.*)");
    }
    // The text lands between the brackets, as the caret was at 1. The file's final line break is
    // dropped, and the LF inside it reads as CR LF.
    EXPECT_EQ(memo->Text(), "[Grüße\r\nzweite]");
    ScopedFileChoice choice(ansi);
    memo->LoadText();
    // The caret stays behind the inserted text, so the second file continues right after "zweite".
    EXPECT_EQ(memo->Text(), "[Grüße\r\nzweiteKöln]");
  }
  {
    SCOPED_TRACE("rich memo: an RTF file loads as a document; saved as .txt it is text, as .RTF a document");
    TQelMemo* memo = Loose(QString(), true);
    {
      ScopedFileChoice choice(rtf);
      memo->LoadText();
      EXPECT_EQ(choice.Filters().value(0), "Rich Text (*.rtf)|Text (*.txt)|Alle Dateien (*.*)");
    }
    EXPECT_EQ(memo->Text(), "Fett und");
    const QString text = folder.filePath(QStringLiteral("out.txt"));
    {
      ScopedFileChoice choice(text);
      memo->MenuAction(QStringLiteral("Text speichern..."))->trigger();
    }
    // A saved text file ends in CR LF although the memo shows no final break. Loading drops one
    // such break, so a save and a load leave the text as it was.
    EXPECT_EQ(ReadFile(text), "Fett und\r\n");
    EXPECT_TRUE(memo->Formatting()) << "the memo stays in rich-text mode";
    // The upper-case ending is deliberate: the choice between text and RTF must not depend on the
    // case of the extension.
    const QString document = folder.filePath(QStringLiteral("out.RTF"));
    {
      ScopedFileChoice choice(document);
      memo->SaveText(false);
    }
    QTextDocument back;
    EXPECT_TRUE(ReadRtf(ReadFile(document), back));
    EXPECT_EQ(back.toPlainText(), "Fett und");
    EXPECT_GE(back.begin().begin().fragment().charFormat().fontWeight(), QFont::DemiBold);
  }
  {
    SCOPED_TRACE("plain text is written as Windows-1252 with CR LF; the selection alone, or all without one");
    TQelMemo* memo = Loose(QStringLiteral("Köln\nBonn"));
    const QString whole = folder.filePath(QStringLiteral("whole.txt"));
    {
      ScopedFileChoice choice(whole);
      memo->MenuAction(QStringLiteral("Markierten Text speichern..."))->trigger();
    }
    EXPECT_EQ(ReadFile(whole), "K\xF6ln\r\nBonn\r\n");
    QTextCursor cursor = memo->Editor()->textCursor();
    // A paragraph break counts as one position in the document. "Köln" takes 0 to 3 and the break
    // 4, so 5 to 9 selects "Bonn".
    cursor.setPosition(5);
    cursor.setPosition(9, QTextCursor::KeepAnchor);
    memo->Editor()->setTextCursor(cursor);
    const QString part = folder.filePath(QStringLiteral("part.txt"));
    {
      ScopedFileChoice choice(part);
      memo->SaveText(true);
    }
    EXPECT_EQ(ReadFile(part), "Bonn\r\n");
    // An existing file is replaced only when the user says so.
    {
      ScopedFileChoice choice(part);
      ScopedMessageAnswers answers({idNo});
      memo->SaveText(false);
      ASSERT_EQ(answers.Asked().size(), 1u);
    }
    // Saving everything would have written both lines. The file still holds only "Bonn", so the
    // answer No stopped the writing.
    EXPECT_EQ(ReadFile(part), "Bonn\r\n");
  }
  {
    SCOPED_TRACE("failures show the Fehler box");
    TQelMemo* memo = Loose(QStringLiteral("x"));
    const QString missing = folder.filePath(QStringLiteral("fehlt.txt"));
    {
      ScopedFileChoice choice(missing);
      ScopedMessageAnswers answers({idOK});
      memo->LoadText();
      ASSERT_EQ(answers.Asked().size(), 1u);
      EXPECT_EQ(answers.Asked()[0].caption, "Fehler");
      // Only the first line is compared. What follows the line break is left open, so the test
      // doesn't depend on the wording of the cause.
      EXPECT_TRUE(answers.Asked()[0].text.startsWith("Die Datei " + missing + " kann nicht gelesen werden.\n"))
          << answers.Asked()[0].text.toStdString();
    }
    EXPECT_EQ(memo->Text(), "x");
    // The folder "kein" doesn't exist, so the file can't be created and the save fails after the
    // dialog was accepted.
    const QString unwritable = folder.filePath(QStringLiteral("kein/ordner.txt"));
    ScopedFileChoice choice(unwritable);
    ScopedMessageAnswers answers({idOK});
    memo->SaveText(false);
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_TRUE(answers.Asked()[0].text.startsWith("Die Datei " + unwritable + " kann nicht gespeichert werden.\n"))
        << answers.Asked()[0].text.toStdString();
  }
  {
    SCOPED_TRACE("a bound memo passes the loaded text on to its field");
    TQelMemo* notiz = Memo("Notiz");
    notiz->Editor()->moveCursor(QTextCursor::End);
    ScopedFileChoice choice(ansi);
    notiz->LoadText();
    // The loaded text is in the field at once, with no UpdateRecord. The CR LF at the end of the
    // file has been dropped here too.
    EXPECT_EQ(table->FieldByName("Notiz")->AsString(), "erste Zeile\r\nzweite ZeileKöln");
    table->Cancel();
  }
}

TEST_F(MemoTableTest, FontOfAPlainMemoInBrowse) {
  host.Source.AutoEdit = false;
  TQelMemo* notiz = Memo("Notiz");
  notiz->UpdateEditActions();
  ASSERT_TRUE(notiz->MenuAction(QStringLiteral("Schriftart..."))->isEnabled());
  // The memo font lives in variables that outlast the test. They are saved before the dialog
  // changes them and put back at the end, so that later tests don't draw with another font.
  const std::string savedName = QelMemoFontName;
  const int savedSize = QelMemoFontSize;
  {
    ScopedDialogAnswerer answers([](QDialog& dialog) {
      auto* fonts = qobject_cast<QFontDialog*>(&dialog);
      ASSERT_NE(fonts, nullptr);
      fonts->setCurrentFont(QFont(QStringLiteral("Liberation Serif"), 14));
      fonts->accept();
    });
    notiz->MenuAction(QStringLiteral("Schriftart..."))->trigger();
  }
  EXPECT_EQ(notiz->Editor()->font().family(), "Liberation Serif");
  EXPECT_EQ(notiz->Editor()->font().pointSize(), 14);
  EXPECT_EQ(QelMemoFontName, "Liberation Serif");
  EXPECT_EQ(QelMemoFontSize, 14);
  // The font belongs to the display alone: neither the text nor the state of the table changes,
  // which is why the command may be used without edit mode.
  EXPECT_EQ(notiz->Text(), "erste Zeile\r\nzweite Zeile");
  EXPECT_EQ(table->State(), dsBrowse);
  QelMemoFontName = savedName;
  QelMemoFontSize = savedSize;
  host.Source.AutoEdit = true;
}

}  // namespace
