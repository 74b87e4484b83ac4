// The edit control: the factory's classes, the contracts' conformance, the
// widget tree and the picture of its states, element round trips and the
// write precedence of ranges, conditions and masks, binding on a real
// table (moving, typing, posting, reading back through a second
// component), the hot keys, DecNum and LineCount, the multi-line caret,
// the mask through a real line edit, the language member on a real
// session, and the inspector.
#include "app/forms/controls/QelEdit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>

#include <limits>

#include "app/forms/controls/QelInputTexts.h"
#include "app/forms/controls/QelPlaceholderControl.h"
#include "app/forms/controls/testsupport/QelControlConformance.h"
#include "app/forms/controls/testsupport/QelPropertyProbe.h"
#include "app/forms/controls/testsupport/QelTestFormHost.h"
#include "app/forms/model/QelMask.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/shell/model/QelControlScriptClasses.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "components/table/VlnTable.h"
#include "components/testsupport/EngineDataSet.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemoryStream.h"
#include "language/scripting/VlnEasyScripting.h"

// The edit classes stand in the factory for the length of a test only:
// other units of this executable register their own test edits.
class ScopedEditClasses {
 public:
  // As a fixture member this runs before SetUp, where BuildControls needs the classes, and the
  // destructor runs even when a test stops at a failed assertion.
  ScopedEditClasses() { QelRegisterEditClasses(); }
  ~ScopedEditClasses() {
    // Goes by name, so a class that QelRegisterEditClasses gains needs its own line here, or it
    // outlives the test.
    QelUnregisterControlClass("TQelEdit");
    QelUnregisterControlClass("TQelDBEdit");
  }
};

template <class T>
struct EditConformanceTraits {
  // Calls the constructor directly instead of asking the factory, so the conformance suite needs
  // no ScopedEditClasses.
  static QWidget* Make(IQelFormHost* owner, QWidget* parent) { return new T({owner, parent, nullptr, false}); }
  static constexpr bool kWindowed = true;
  static constexpr bool kAnswersQelEnabled = true;
};
// The specialisations have to stand before the suite is instantiated below, because a template
// can't be specialised after its first use.
template <>
struct QelConformanceTraits<TQelEdit> : EditConformanceTraits<TQelEdit> {};
template <>
struct QelConformanceTraits<TQelDBEdit> : EditConformanceTraits<TQelDBEdit> {};
using EditControls = ::testing::Types<TQelEdit, TQelDBEdit>;
INSTANTIATE_TYPED_TEST_SUITE_P(Edits, QelControlConformance, EditControls);

namespace {

using VlnDataSet::TVlnTable;

// Serialises an element with the form's own writer, so that comparing two strings compares every
// field the stream holds at once. A field the writer leaves out is not compared.
std::string Bytes(const TQelMaskElement& element) {
  ThvMemoryStream stream;
  QelWriteMaskElement(stream, element);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize()));
}

// Builds an element with the settings the fixture's four share; SetUp then changes what sets each
// one apart. An empty field name makes it unbound.
std::unique_ptr<TQelInputField> Input(const char* name, const char* field, int top, int lines = 1) {
  auto edit = std::make_unique<TQelInputField>();
  edit->Name = name;
  edit->DataField = field;
  // These are mask units, 2.5 to a pixel on this host: Left 20 and a width of 300 appear as 8 and
  // 120 in the expected widget tree.
  edit->Left = 20;
  edit->Top = static_cast<int16_t>(top);
  edit->Right = 320;
  edit->Bottom = static_cast<int16_t>(top + 50);
  edit->LineCount = static_cast<uint8_t>(lines);
  // Kind 1 is the common case; SetUp gives Frei the kinds 0 and 2, so the byte comparison of the
  // round trip sees three kinds.
  edit->OnChangeAction = {1, ""};
  edit->OnDblClickAction = {1, ""};
  edit->OnEnterAction = {1, ""};
  edit->OnExitAction = {1, ""};
  return edit;
}

// Sets up a real table with two records, an open scripting session and a form of four edits. Name
// and Preis are bound to fields; Frei and Notiz are not. Tests that need another field add an edit
// with BoundTo, and tests that need a second user or a fresh read open another component with
// OpenTable.
class EditTableTest : public EngineDataSetTest {
 protected:
  void SetUp() override {
    EngineDataSetTest::SetUp();
    table = OpenTable();
    auto& defs = table->FieldDefsVln();
    defs.Add("Nr", dtInteger, false, 0);
    defs.Add("Name", dtString, false, 20);
    defs.Add("Preis", dtFloat, false, 0);
    defs.Add("Datum", dtDate, false, 0);
    defs.Add("Zeit", dtTime, false, 0);
    defs.Add("Stempel", dtDateTime, false, 0);
    // The one field that InspectorAndCallbacks expects to be left out of the DataField choices.
    defs.Add("Bild", dtBlob, false, 0);
    table->CreateTable();
    table->Open();
    // 3.14159 has more digits than are shown, so a change of DecNum is visible: 3.14 with two
    // decimals, 3.142 with three.
    const std::pair<const char*, double> rows[] = {{"Anna", 3.14159}, {"Bernd", 2.5}};
    int nr = 0;
    for (const auto& [name, price] : rows) {
      table->Append();
      table->FieldByName("Nr")->SetAsInteger(++nr);
      table->FieldByName("Name")->SetAsString(name);
      table->FieldByName("Preis")->SetAsFloat(price);
      table->Post();
    }
    // The loop ends on Bernd's record; the tests count on starting at Anna's.
    table->First();
    scripting.DatabaseName = "Db";
    scripting.Open();
    // The session is open and knows the control classes before the host builds its controls;
    // LanguageMemberText relies on their script objects.
    RegisterControlScriptClasses(scripting);
    host.ScriptingSession = &scripting;
    host.Source.SetDataSet(table.get());
    // A fixed size, since the widget tree and the picture are compared exactly.
    host.resize(240, 200);
    auto page = QelCreateMaskPage(0);
    auto name = Input("Name", "Name", 20);
    name->FrameType = 5;
    // A colour of its own here and the parent's colour on Notiz give the round trip both cases.
    name->Color = 0x00E0FFFF;
    page->AddElement(std::move(name));
    // The 2 goes into the byte that holds lines or decimals depending on the field. Preis is a
    // float field, so it gets two decimals and stays at one line.
    auto price = Input("Preis", "Preis", 90, 2);
    price->Alignment = 2;
    price->ValidationKind = vkFloatRange;
    price->FloatMinValue = 0.5;
    price->FloatMaxValue = 99.5;
    page->AddElement(std::move(price));
    auto free = Input("Frei", "", 160);
    free->ValidationKind = vkEditMask;
    free->Pattern = ">LL00;1;_";
    free->Alignment = 1;
    // BindingOnARealTable types into this edit and expects the keys to be refused.
    free->ReadOnly = 1;
    // Action kinds as a form may store them: none, and an address.
    free->OnChangeAction = {0, ""};
    free->OnDblClickAction = {2, ""};
    page->AddElement(std::move(free));
    auto note = Input("Notiz", "", 230, 3);
    note->Color = kQelParentColor;
    // With this one the form holds a float range, a mask and a condition, so the round trip covers
    // each of these kinds.
    note->ValidationKind = vkCondition;
    note->Constraint = "Len(Notiz) < 10";
    note->ErrorMessage = "Zu lang";
    page->AddElement(std::move(note));
    host.Mask.AddPage(std::move(page));
    host.BuildControls();
  }
  // Takes things down against the order of SetUp: the controls go while source and session still
  // exist, the source lets go of the table before the table is destroyed, and the script classes
  // leave while the session is open.
  void TearDown() override {
    host.ClearControls();
    host.Source.SetDataSet(nullptr);
    UnregisterControlScriptClasses(scripting);
    scripting.Close();
    table.reset();
    EngineDataSetTest::TearDown();
  }
  // Returns a new component on the same stored table, not yet opened: the caller creates or opens
  // it. Two of them act like two users, each with its own position and editing state.
  std::unique_ptr<TVlnTable> OpenTable() {
    auto t = std::make_unique<TVlnTable>();
    t->SetDatabaseName("Db");
    t->SetTableName("Kunden");
    return t;
  }
  // Finds bound edits too, since TQelDBEdit is a TQelEdit. Gives null when the control is missing
  // or of another class, so a misspelt name crashes the test at its first use.
  TQelEdit* Edit(const char* name) { return dynamic_cast<TQelEdit*>(host.FindControl(name)); }
  // A bound edit on one more field of the table.
  TQelDBEdit* BoundTo(const char* field) {
    auto* edit = new TQelDBEdit({&host, &host, nullptr, false});
    edit->SetDataField(field);
    edit->SetDataSource(&host.Source);
    edit->setGeometry(0, 0, 150, 22);
    // The host is the parent and may delete the widget first; the QPointer then turns null.
    owned.emplace_back(edit);
    return edit;
  }
  // Evaluates an expression with the given script object as self and puts the type before the
  // value, so "S:Anna" checks both. What is neither null nor a string is read through Num.
  std::string Eval(const std::string& expression, int32_t self) {
    TVlnVariant value;
    scripting.Evaluate(self, expression, value, nullptr);
    if (VlnVarIsNull(value)) return "null";
    if (value.VType == ValueType::String) return "S:" + hvWideToUtf8(value.Str);
    return "I:" + std::to_string(value.Num);
  }

  // Declared first, so destroyed last: the classes stay registered until the host and its controls
  // are gone.
  ScopedEditClasses classes;
  std::unique_ptr<TVlnTable> table;
  TVlnEasyScripting scripting;
  TQelTestFormHost host;
  // Host-owned: the host frees what is left of them at the end.
  std::vector<QPointer<QWidget>> owned;
  // Frees the added edits before the host would. An entry whose widget is already gone is null,
  // and deleting null does nothing.
  void DropBound() {
    for (QPointer<QWidget>& w : owned) delete w.data();
    owned.clear();
  }
};

TEST_F(EditTableTest, FactoryClassesTreeAndPicture) {
  ASSERT_NE(dynamic_cast<TQelDBEdit*>(host.FindControl("Name")), nullptr);
  // Compares the exact class: a dynamic_cast to TQelEdit would also accept a TQelDBEdit and miss a
  // wrong choice by the factory.
  EXPECT_EQ(typeid(*host.FindControl("Frei")), typeid(TQelEdit));
  EXPECT_TRUE(Edit("Notiz")->MultiLine());
  EXPECT_FALSE(Edit("Preis")->MultiLine()) << "a float field gets one line";
  // Puts a disabled edit into the tree and the picture beside the enabled ones.
  host.FindControl("Frei")->setEnabled(false);
  host.show();
  QApplication::processEvents();
  // No blinking caret in the picture.
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  QApplication::processEvents();
  // Preis and Notiz take their heights from the font, not from the 50 units stored: with a line
  // height of 14 they are 14 + 8 = 22 and 3 * 14 + 8 = 50. Another test font changes these
  // numbers.
  EXPECT_EQ(DumpWidgetTree(&host),
            "QWidget TestFormHost \"\" 240x200 visible enabled\n"
            "  TQelDBEdit Name 8,8 120x20 visible enabled\n"
            "    QLineEdit - \"Anna\" 2,1 116x18 visible enabled\n"
            "  TQelDBEdit Preis 8,36 120x22 visible enabled\n"
            "    QLineEdit - \"3.14\" 3,2 114x18 visible enabled\n"
            "  TQelEdit Frei 8,64 120x22 visible disabled\n"
            "    QLineEdit - \"\" 3,2 114x18 visible disabled\n"
            "  TQelEdit Notiz 8,92 120x50 visible enabled\n"
            "    QPlainTextEdit - \"\" 3,2 114x46 visible enabled\n");
  EXPECT_TRUE(MatchesGolden(GrabWidget(&host), "Edits"));
  host.hide();
}

// Loads each element into its control, writes it back and compares the streams, so a property that
// gets lost on either way shows up. Elements are paired by index, which needs CaptureMask to keep
// their order.
TEST_F(EditTableTest, ReadThenWriteGivesTheElementBack) {
  std::unique_ptr<TQelMask> captured = host.CaptureMask();
  for (int i = 0; i < host.Mask.GetPage(0).GetElementCount(); ++i) {
    const TQelMaskElement& original = host.Mask.GetPage(0).GetElement(i);
    const TQelMaskElement& written = captured->GetPage(0).GetElement(i);
    // The height follows the font and LineCount: the one field that may
    // change; and the edit stores its colour, never the parent's.
    std::unique_ptr<TQelMaskElement> expected = original.Clone();
    expected->Bottom = written.Bottom;
    if (original.Color == kQelParentColor) {
      EXPECT_EQ(written.Color, kQelNoColor);
      expected->Color = written.Color;
    }
    EXPECT_EQ(Bytes(written), Bytes(*expected)) << original.Name;
  }
  // An autonumber element stays one, read-only.
  TQelAutoNoField autoNo;
  autoNo.DataField = "Nr";
  TQelDBEdit edit({&host, &host, nullptr, false});
  edit.ReadProperties(autoNo);
  EXPECT_FALSE(edit.GetQelEnabled());
  std::unique_ptr<TQelMaskElement> element = edit.CreateMaskElement();
  edit.WriteProperties(element);
  // The same edit class serves input and autonumber elements, so the type has to survive the
  // write.
  EXPECT_EQ(element->TypeCode, qtAutoNo);
}

// A condition beats a range, and a range beats a mask: "X > 1" with limits 1 to 9 and pattern 00
// is stored as a condition. Two whole limits give an integer range; one fraction makes both
// floats, so 1 to 9.5 is a float range. A comma is read as a decimal point, and "1,5" comes back
// as "1.5". An empty limit is stored as the type's extreme and reads back empty.
TEST_F(EditTableTest, WritePrecedenceOfConditionRangeAndMask) {
  constexpr int32_t kIntLow = std::numeric_limits<int32_t>::min(), kIntHigh = std::numeric_limits<int32_t>::max();
  const struct {
    const char *constraint, *min, *max, *pattern;
    // In this table 7 marks a row whose validation must stay as it was. The limit "abc" is no
    // number, yet the pattern 00 does not step in.
    int16_t kind;
    int32_t intMin, intMax;
    double floatMin, floatMax;
    const char *readMin, *readMax;
  } cases[] = {
      {"", "1", "9", "", vkIntRange, 1, 9, 0, 0, "1", "9"},
      {"", "1", "9.5", "", vkFloatRange, 0, 0, 1, 9.5, "1", "9.5"},
      {"", "1.5", "9.5", "", vkFloatRange, 0, 0, 1.5, 9.5, "1.5", "9.5"},
      {"", "1,5", "10", "", vkFloatRange, 0, 0, 1.5, 10, "1.5", "10"},
      {"", "", "9", "", vkIntRange, kIntLow, 9, 0, 0, "", "9"},
      {"", "-2.5", "", "", vkFloatRange, 0, 0, -2.5, std::numeric_limits<double>::max(), "-2.5", ""},
      {"", "1", "abc", "00", 7, 0, 0, 0, 0, "", ""},  // kind as it was: the previous element's
      {"X > 1", "1", "9", "00", vkCondition, 0, 0, 0, 0, "", ""},
      {"", "", "", "00", vkEditMask, 0, 0, 0, 0, "", ""},
      {"", "", "", "", vkNone, 0, 0, 0, 0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.min) + " " + c.max + " " + c.constraint);
    TQelEdit edit({&host, &host, nullptr, false});
    edit.SetConstraint(c.constraint);
    edit.SetMinValue(c.min);
    edit.SetMaxValue(c.max);
    edit.SetPattern(c.pattern);
    auto previous = std::make_unique<TQelInputField>();
    // The limits 3 and 4 occur in no row, so finding them afterwards proves that nothing was
    // written.
    previous->ValidationKind = vkIntRange;
    previous->IntMinValue = 3;
    previous->IntMaxValue = 4;
    std::unique_ptr<TQelMaskElement> element = std::move(previous);
    edit.WriteProperties(element);
    // The cast to a reference throws when the element is no input field, which fails the test at
    // once.
    auto& input = dynamic_cast<TQelInputField&>(*element);
    if (c.kind == 7) {
      EXPECT_EQ(input.ValidationKind, vkIntRange);
      EXPECT_EQ(input.IntMinValue, 3);
      EXPECT_EQ(input.IntMaxValue, 4);
      continue;
    }
    EXPECT_EQ(input.ValidationKind, c.kind);
    if (c.kind == vkIntRange) {
      EXPECT_EQ(input.IntMinValue, c.intMin);
      EXPECT_EQ(input.IntMaxValue, c.intMax);
    }
    if (c.kind == vkFloatRange) {
      EXPECT_EQ(input.FloatMinValue, c.floatMin);
      EXPECT_EQ(input.FloatMaxValue, c.floatMax);
    }
    // Stored and read back through the stream.
    ThvMemoryStream stream;
    QelWriteMaskElement(stream, input);
    // Writing leaves the position at the end of the stream; reading has to start at 0.
    stream.SetPosition(0);
    std::unique_ptr<TQelMaskElement> reread = QelReadMaskElement(stream, kQelMaskVersion, 0);
    TQelEdit back({&host, &host, nullptr, false});
    back.ReadProperties(*reread);
    std::string text;
    if (c.kind == vkIntRange || c.kind == vkFloatRange) {
      back.GetMinValue(text);
      EXPECT_EQ(text, c.readMin);
      back.GetMaxValue(text);
      EXPECT_EQ(text, c.readMax);
    }
    back.GetPattern(text);
    // The pattern is stored only when the mask wins. In the row with "X > 1" the pattern 00 is
    // gone after the write.
    EXPECT_EQ(text, c.kind == vkEditMask ? c.pattern : "") << "the pattern is what the element holds";
  }
  (void)kIntHigh;
}

// A record another user edits cannot go into editing: the key is dropped
// and the reason shown, and the event loop goes on.
TEST_F(EditTableTest, ARecordEditedElsewhereDropsTheKeyAndShowsTheReason) {
  auto other = OpenTable();
  other->Open();
  other->First();
  // Holds the first record in editing through a second component, while the form's own table
  // stands on the same record.
  other->Edit();
  // Must be alive before the keys are sent: it answers the message, which would otherwise wait for
  // a user.
  ScopedMessageAnswers answers({idOK});
  TQelEdit* name = Edit("Name");
  host.show();
  name->InnerEdit()->setFocus();
  QTest::keyClicks(name->InnerEdit(), "x");
  // Stops the test here when no message came, since the next line reads the first entry.
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_NE(answers.Asked()[0].text.indexOf("bereits editiert"), -1) << answers.Asked()[0].text.toStdString();
  EXPECT_EQ(name->ShownText(), "Anna");
  EXPECT_EQ(table->State(), dsBrowse);
  host.hide();
  other->Cancel();
}

// The steps build on each other: each starts from the table state, text and focus that the one
// before left behind, so they can't be reordered freely.
TEST_F(EditTableTest, BindingOnARealTable) {
  TQelEdit* name = Edit("Name");
  EXPECT_EQ(name->ShownText(), "Anna");
  table->Next();
  EXPECT_EQ(name->ShownText(), "Bernd");
  table->First();
  std::string qualified;
  name->GetQualifiedFieldName(qualified);
  EXPECT_EQ(qualified, "Kunden.Name");

  // Typing puts the table into editing; UpdateRecord and Post store it.
  host.show();
  name->InnerEdit()->setFocus();
  // Puts the caret behind "Anna", so that typing "lena" gives "Annalena".
  name->LineEdit()->end(false);
  QTest::keyClicks(name->InnerEdit(), "lena");
  EXPECT_EQ(name->ShownText(), "Annalena");
  EXPECT_EQ(table->State(), dsEdit);
  EXPECT_TRUE(name->Link().IsModified());
  // Typing changes only the edit and marks the link as modified; UpdateRecord hands the text to
  // the field, and it has to come before Post.
  name->UpdateRecord();
  table->Post();
  // Reads through a fresh component, so the value must come from the stored table and not from the
  // first component's record.
  auto second = OpenTable();
  second->Open();
  second->First();
  EXPECT_EQ(second->FieldByName("Name")->AsString(), "Annalena");

  // Return in a one-line edit changes nothing and starts no editing.
  QTest::keyClick(name->InnerEdit(), Qt::Key_Return);
  EXPECT_EQ(table->State(), dsBrowse);

  // Without automatic editing a browsing table refuses the keys.
  host.Source.AutoEdit = false;
  QTest::keyClicks(name->InnerEdit(), "x");
  EXPECT_EQ(name->ShownText(), "Annalena");
  EXPECT_EQ(table->State(), dsBrowse);
  // Restored because the steps below share this source: the unbound edit must leave the table
  // browsing even though automatic editing is on.
  host.Source.AutoEdit = true;

  // An unbound edit given the data source never writes.
  TQelEdit* note = Edit("Notiz");
  note->SetDataField("Name");
  note->SetDataSource(&host.Source);
  note->GetQualifiedFieldName(qualified);
  EXPECT_EQ(qualified, "");
  QTest::keyClicks(note->InnerEdit(), "neu");
  EXPECT_EQ(note->ShownText(), "neu");
  EXPECT_EQ(table->State(), dsBrowse);
  note->UpdateRecord();
  EXPECT_EQ(table->State(), dsBrowse);
  // A read-only element refuses keys.
  TQelEdit* free = Edit("Frei");
  EXPECT_FALSE(free->GetQelEnabled());
  QTest::keyClicks(free->InnerEdit(), "ab12");
  // The four blanks are the two letters and two digits of >LL00; the > takes no place of its own.
  EXPECT_EQ(free->LineEdit()->displayText(), "____");
  host.hide();
}

TEST_F(EditTableTest, DecNumAndLineCountByFieldType) {
  TQelEdit* price = Edit("Preis");
  EXPECT_EQ(price->ShownText(), "3.14");
  EXPECT_EQ(price->FieldDisplayFormat(), "0.00");
  EXPECT_EQ(price->DecNum(), 2);
  EXPECT_EQ(price->LineCount(), 1);
  EXPECT_EQ(Edit("Name")->DecNum(), 0);
  EXPECT_EQ(Edit("Notiz")->LineCount(), 3);
  EXPECT_EQ(Edit("Notiz")->DecNum(), 0);
  // The same byte that sets the lines of a text field sets the decimals here, and the shown text
  // is formatted anew: 3.14159 becomes 3.142.
  price->SetValueByte(3);
  EXPECT_EQ(price->ShownText(), "3.142");
  EXPECT_EQ(price->FieldDisplayFormat(), "0.000");
  // Read-only in the inspector where the field type has no use for them.
  const struct {
    const char* field;
    bool lineCountReadOnly, decNumReadOnly;
    int lineCount, decNum;
  } cases[] = {
      {"Nr", true, true, 1, 0},
      {"Name", false, true, 2, 0},
      {"Preis", true, false, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    TQelDBEdit* edit = BoundTo(c.field);
    // Each field gets the same 2 and reads it its own way: Nr ignores it, Name takes two lines,
    // Preis two decimals.
    edit->SetValueByte(2);
    EXPECT_EQ(edit->IsPropertyReadOnly("LineCount"), c.lineCountReadOnly);
    EXPECT_EQ(edit->IsPropertyReadOnly("DecNum"), c.decNumReadOnly);
    EXPECT_EQ(edit->LineCount(), c.lineCount);
    EXPECT_EQ(edit->DecNum(), c.decNum);
  }
  // A byte of 0 reads as one line on a text field.
  TQelDBEdit* text = BoundTo("Name");
  text->SetValueByte(0);
  EXPECT_EQ(text->LineCount(), 1);
}

// A hot key counts only where the field type has a use for it: t fills a date but is an ordinary
// letter in a time or integer field. A comma becomes a point in a date, so "1,2" shows as "1.2",
// and stays a comma in Nr.
TEST_F(EditTableTest, HotKeysForDateTimeAndTimestamp) {
  const std::string today = QelTodayText();
  const struct {
    const char* field;
    bool inserting, autoEdit;
    const char* keys;
    const char* shown;  // "today", "now", "stamp" or the typed text
  } cases[] = {
      {"Datum", true, true, "t", "today"},      {"Datum", true, true, "H", "today"},
      {"Datum", false, true, "h", "today"},     {"Datum", true, true, "1,2", "1.2"},
      {"Datum", false, false, "T", ""},         // browsing without automatic editing: an ordinary, refused key
      {"Datum", true, false, "T", "today"},     // inserting: the hot key works
      {"Zeit", true, true, "n", "now"},         {"Zeit", true, true, "t", "t"},
      {"Stempel", true, true, "J", "stamp"},    {"Stempel", true, true, "h", "stamp"},
      {"Nr", true, true, "t", "t"},             {"Nr", true, true, ",", ","},
  };
  host.show();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.keys);
    // Drops the record that the case before appended or edited, so each case starts from a
    // browsing table.
    table->Cancel();
    table->First();
    host.Source.AutoEdit = c.autoEdit;
    if (c.inserting) table->Append();
    // Made after Append, so it starts on the record the case is about. The stored rows have no
    // date, which is why a refused key leaves the text empty.
    TQelDBEdit* edit = BoundTo(c.field);
    edit->InnerEdit()->setFocus();
    QTest::keyClicks(edit->InnerEdit(), c.keys);
    const QString shown = edit->ShownText();
    const std::string kind = c.shown;
    if (kind == "today") {
      EXPECT_EQ(shown.toStdString(), today);
      // Nothing has called UpdateRecord: the hot key itself puts the value into the field.
      EXPECT_EQ(table->FieldByName(c.field)->AsString(), today);
    } else if (kind == "now") {
      // Only the form is checked, because the minute may change between the key and this line.
      EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d$").match(shown).hasMatch()) << shown.toStdString();
    } else if (kind == "stamp") {
      EXPECT_TRUE(shown.startsWith(QString::fromStdString(today))) << shown.toStdString();
      EXPECT_FALSE(table->FieldByName(c.field)->IsNull());
    } else {
      EXPECT_EQ(shown.toStdString(), kind);
    }
    // Without this the edits of earlier cases would stay bound to the same source and follow the
    // next ones.
    DropBound();
  }
  table->Cancel();
  host.Source.AutoEdit = true;
  host.hide();
}

// Checks that Up and Down keep the column, or go to the line's end when the line is shorter. The
// lines start at 0, 7 and 10: position 4 is column 4, "xy" has only two characters, so Down lands
// on 7 + 2 = 9.
TEST_F(EditTableTest, MultiLineCaretKeepsItsColumn) {
  TQelEdit* note = Edit("Notiz");
  TQelScrollableInnerEdit* memo = note->MultiLineEdit();
  ASSERT_NE(memo, nullptr);
  note->SetShownText("abcdef\nxy\nlonger line");
  const struct {
    int start;
    Qt::Key key;
    int end;
  } cases[] = {
      {4, Qt::Key_Up, 4},     // first line: stays
      {4, Qt::Key_Down, 9},   // column 4 beyond "xy": its end
      {8, Qt::Key_Down, 11},  // column 1 of "xy" to column 1 of the last line
      {14, Qt::Key_Up, 9},    // column 4 of the last line to the end of "xy"
      {14, Qt::Key_Down, 14}, // last line: stays
      {9, Qt::Key_Up, 2},
  };
  for (const auto& c : cases) {
    QTextCursor cursor = memo->textCursor();
    cursor.setPosition(c.start);
    memo->setTextCursor(cursor);
    QTest::keyClick(memo, c.key);
    EXPECT_EQ(memo->textCursor().position(), c.end) << c.start;
    EXPECT_FALSE(memo->textCursor().hasSelection());
  }
  EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

// Types through Qt's own input mask. The > turns "ab" into "AB", the slashes of the date show as
// points, and the backslash makes D a fixed letter, so the keys 123 give "D-123".
TEST_F(EditTableTest, MaskThroughARealLineEdit) {
  const struct {
    const char* pattern;
    const char* keys;
    const char* text;
  } cases[] = {
      {">LL00;1;_", "ab12", "AB12"},
      {"00/00/0000;1;_", "24122026", "24.12.2026"},
      {"\\D-000", "123", "D-123"},
      {"", "frei", "frei"},
  };
  for (const auto& c : cases) {
    TQelEdit edit({&host, &host, nullptr, false});
    edit.SetPattern(c.pattern);
    edit.LineEdit()->setFocus();
    // A masked line edit fills from the caret on, so typing has to start at the first place.
    edit.LineEdit()->home(false);
    QTest::keyClicks(edit.LineEdit(), c.keys);
    EXPECT_EQ(edit.ShownText().toStdString(), c.text) << c.pattern;
  }
}

TEST_F(EditTableTest, LanguageMemberText) {
  const int32_t bound = QelMaskControlOf(host.FindControl("Name"))->GetScriptObject();
  // The calls below need a real script object as self.
  ASSERT_GT(bound, 0);
  EXPECT_EQ(Eval("Text", bound), "S:Anna");
  scripting.ExecuteStatement(bound, "Text := \"Berta\"", nullptr);
  EXPECT_EQ(Edit("Name")->ShownText(), "Berta");
  EXPECT_EQ(table->State(), dsEdit);
  // A script's assignment reaches the field at once, without UpdateRecord, but leaves the link
  // modified and not yet validated.
  EXPECT_EQ(table->FieldByName("Name")->AsString(), "Berta");
  EXPECT_TRUE(Edit("Name")->Link().IsModified());
  EXPECT_FALSE(Edit("Name")->Link().IsValidated());
  // Brings the table back to browsing, so the last check can tell that the unbound edit started no
  // editing.
  table->Post();
  const int32_t unbound = QelMaskControlOf(host.FindControl("Notiz"))->GetScriptObject();
  scripting.ExecuteStatement(unbound, "Text := \"frei\"", nullptr);
  EXPECT_EQ(Eval("Text", unbound), "S:frei");
  EXPECT_EQ(table->State(), dsBrowse);
}

TEST_F(EditTableTest, InspectorAndCallbacks) {
  const std::pair<const char*, const char*> controls[] = {{"Name", "PropertiesDBEdit"}, {"Frei", "PropertiesEdit"}};
  for (const auto& [name, golden] : controls) {
    std::string message;
    EXPECT_TRUE(QelMatchesGoldenText(QelInspectorProbe(host.FindControl(name)), golden, message)) << message;
  }
  TQelEdit* edit = Edit("Frei");
  // Property texts are in the ANSI code page while the literals here are UTF-8, so those with
  // umlauts are converted before comparing.
  EXPECT_EQ(edit->GetPropertyValues("Alignment"),
            (std::vector<std::string>{hvUtf8ToAnsi("Linksbündig"), "Zentriert", hvUtf8ToAnsi("Rechtsbündig")}));
  // An unknown text is not refused: the call answers true and the alignment is right-justified
  // afterwards.
  EXPECT_TRUE(edit->SetPropertyValue("Alignment", "irgendwas"));
  EXPECT_EQ(edit->Alignment(), taRightJustify);
  EXPECT_EQ(Edit("Name")->GetPropertyValues("DataField"),
            (std::vector<std::string>{"Nr", "Name", "Preis", "Datum", "Zeit", "Stempel"}));
  EXPECT_FALSE(edit->IsPropertyVisible("Height"));

  std::vector<std::string> calls;
  bool answer = false;
  // The editor changes the text even when it answers false, so the test shows that a refused
  // dialog's text is thrown away.
  edit->SetTextEditor([&](QObject*, std::string& text) {
    calls.push_back(text);
    text = "000";
    return answer;
  });
  edit->SetErrorMessage("Falsch");
  for (const char* property : {"Pattern", "ErrorMessage"}) {
    bool doDefault = true, hasDialog = false;
    EXPECT_TRUE(edit->HasPropertyDialog(property, hasDialog));
    EXPECT_TRUE(hasDialog);
    EXPECT_EQ(edit->GetPropertyEditorKind(property), 3);
    answer = false;
    EXPECT_FALSE(edit->EditPropertyInDialog(property, doDefault));
    EXPECT_FALSE(doDefault);
    answer = true;
    EXPECT_TRUE(edit->EditPropertyInDialog(property, doDefault));
  }
  // Each property's old text appears twice: the second call still gets it, because the first one
  // was refused.
  EXPECT_EQ(calls, (std::vector<std::string>{">LL00;1;_", ">LL00;1;_", "Falsch", "Falsch"}));
  std::string text;
  edit->GetPattern(text);
  EXPECT_EQ(text, "000");
  // The pattern's 0 becomes 9, Qt's sign for a required digit.
  EXPECT_EQ(edit->LineEdit()->inputMask(), "999;_") << "taken over through the mask setter";
}

// On a form the edit sets its own height from font and lines; with a line height of 23, three
// lines need 3 * 23 + 8 = 77. On a grid it keeps the 17 it was given.
TEST_F(EditTableTest, HeightOnAFormAndOnAGridSite) {
  // Stands in for a grid by its class name and serves as the parent. Declared before the edits, so
  // it outlives them.
  TQelPlaceholderControl grid("TQelDataGrid", {&host, &host, nullptr, false});
  QFont font("Arial");
  font.setPixelSize(20);
  const int line = QFontMetrics(font).height();
  const struct {
    bool onGrid;
    int lines;
    int height;
  } cases[] = {{false, 1, line + 8}, {false, 3, 3 * line + 8}, {true, 3, 17}};
  for (const auto& c : cases) {
    TQelEdit edit({&host, c.onGrid ? static_cast<QWidget*>(&grid) : &host, nullptr, true});
    edit.resize(60, 17);
    edit.SetValueByte(c.lines);
    edit.SetFont(font);
    EXPECT_EQ(edit.height(), c.height) << c.onGrid << " " << c.lines;
  }
}

}  // namespace
