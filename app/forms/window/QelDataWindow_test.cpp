// The data window over a real table and scripting session: form files of
// every readable version and the refused ones, controls built from every
// element kind (reports for what cannot be built), fonts, bevels, default
// names, capture and save, the form's class and language object, formulas,
// conditions, the five events, clicks, the inspector protocol and the
// expression error dialog.
#include "app/forms/window/QelDataWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <fstream>
#include <functional>
#include <typeinfo>

#include "app/forms/controls/QelControlRoutines.h"
#include "app/forms/controls/QelLabel.h"
#include "app/forms/controls/QelLabeledBevel.h"
#include "app/forms/controls/QelPageControl.h"
#include "app/forms/controls/QelTabSheet.h"
#include "app/forms/controls/QelTimer.h"
#include "app/forms/dialogs/QelExpressionErrorDialog.h"
#include "app/forms/model/QelFormClass.h"
#include "app/forms/model/QelGeneratedForms.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/forms/window/testsupport/DataWindowFixture.h"
#include "app/shell/model/QelFileBytes.h"
#include "app/shell/model/QelHostCalls.h"
#include "app/ui/QelFormUnits.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/GoldenText.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "foundation/hvCodePage.h"
#include "foundation/testsupport/FuzzCorpus.h"
#include "foundation/testsupport/SourceTree.h"
#include "language/print/testsupport/RecordingPrintHooks.h"
#include "language/scanner/UserStackBuilder.h"

namespace {

// Exercises the data window from the form file to the closed window. Most tests put a form
// together in memory with the helpers below, write it with WriteForm and load that file, so that
// the file format is part of what they check. Where formulas or conditions run, OpenDataSets comes
// first; where the script object is needed, the form class is registered before the window is
// shown or the object is registered by hand. Windows taken out of their unique_ptr free themselves
// after close, once the deferred deletes are sent. Message boxes and dialogs are answered by
// scoped helpers, which also record what was asked.
std::string ModelFixture(const std::string& name) { return (SourcePath("app/forms/model/testdata") / name).string(); }

// Puts an element of 300 by 60 mask units on the page. The page takes ownership and the reference
// lets the caller set further properties afterwards. Mask units are not pixels: left 24 comes out
// as 9 and the size as 120 by 24 in the tree dumps below.
template <typename T>
T& Add(TQelMaskPage& page, const std::string& name, int left = 24, int top = 24) {
  auto element = std::make_unique<T>();
  element->Name = name;
  element->Left = static_cast<int16_t>(left);
  element->Top = static_cast<int16_t>(top);
  element->Right = static_cast<int16_t>(left + 300);
  element->Bottom = static_cast<int16_t>(top + 60);
  T& e = *element;
  page.AddElement(std::move(element));
  return e;
}

// The formula text and its flag belong together, so this sets both. The formula is not checked
// here, which lets a test store one that does not compile.
TQelExpressionElement& AddFormula(TQelMaskPage& page, const std::string& name, const std::string& formula,
                                  int top = 24) {
  auto& element = Add<TQelExpressionElement>(page, name, 24, top);
  element.Formula = formula;
  element.HasFormula = 1;
  return element;
}

// Gives the mask its standard formats and a single page, whose 1200 by 800 units make a window of
// 480 by 320 pixels. The formats come first because elements refer to them by number. The
// reference points into the mask and is valid only as long as the mask is.
TQelMaskPage& OnePage(TQelMask& mask) {
  mask.CreateStandardFormats();
  auto page = std::make_unique<TQelMaskPage>();
  page->Width = 1200;
  page->Height = 800;
  TQelMaskPage& p = *page;
  mask.AddPage(std::move(page));
  return p;
}

// "I:<n>", "S:<text>", "null", or "E:" and the exception's text.
std::string EvaluateText(TVlnEasyScripting& scripting, const std::string& expression, int32_t self) {
  try {
    TVlnVariant value;
    // The expression is written in UTF-8 in the tests, while the language expects the ANSI code
    // page; without the conversion umlauts would arrive wrong.
    scripting.Evaluate(self, hvUtf8ToAnsi(expression), value, nullptr);
    if (VlnVarIsNull(value)) return "null";
    if (value.VType == ValueType::String) return "S:" + hvWideToUtf8(value.Str);
    // Whatever is neither null nor a string is read as a whole number, so the helper suits results
    // such as "I:9" for a control's Left.
    return "I:" + std::to_string(value.Num);
  } catch (const std::exception& e) {
    return std::string("E:") + e.what();
  }
}

// The widget has to be a mask control. Code that walks over arbitrary children, inner editors
// among them, tests QelMaskControlOf before it calls this.
std::string NameOf(QWidget* control) {
  std::string name;
  QelMaskControlOf(control)->GetQelName(name);
  return name;
}

// Joins caption and text with ": ", which is why the expected messages below begin with
// "Information: ".
std::vector<std::string> Texts(const ScopedMessageAnswers& answers) {
  std::vector<std::string> texts;
  for (const TQelMessageRequest& r : answers.Asked()) texts.push_back(r.caption.toStdString() + ": " + r.text.toStdString());
  return texts;
}

// ---- form files

TEST_F(DataWindowTest, ReadableVersionsLoad) {
  for (const char* name : {"form_v43.frm", "form_v58.frm", "form_v59.frm"}) {
    SCOPED_TRACE(name);
    ScopedMessageAnswers answers;
    auto window = NewWindow();
    window->LoadForm(ModelFixture(name));
    // The version stands in the file name: name + 6 skips "form_v", and atoi stops at the dot, so
    // "form_v43.frm" gives 43.
    EXPECT_EQ(window->FormFileVersion(), std::atoi(name + 6));
    EXPECT_GT(window->ControlList().size(), 0u);
  }
}

TEST_F(DataWindowTest, RefusedFilesNameTheBareFile) {
  // The file lies in a subdirectory so that a message with the path in it would differ from the
  // expected one, which has only "Alt.frm".
  std::filesystem::create_directories(temp.File("sub"));
  auto write = [&](const std::string& bytes) {
    const std::string file = temp.File("sub/Alt.frm");
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  };
  const std::string v59 = QelReadWholeFile(ModelFixture("form_v59.frm"));
  // Each case damages the head of a good version 59 file: six bytes of signature, then two of
  // version. 0x2A is version 42 and 0x3C is 60, one outside the readable range on the old and the
  // new side respectively, as 43 and 59 load. The explicit length 8 is needed because the
  // version's second byte is 0 and would end a plain C string.
  struct Case {
    std::string bytes;
    std::string message;
  } cases[] = {
      {"WVLNMX" + v59.substr(6), "Wrong form file type."},
      {std::string("WVLNMS\x2A\x00", 8) + v59.substr(8),
       "Alte Version der Formulardatei Alt.frm.\r\nVorlaneDB Studio setzt Formulardateien von QEL 3 voraus. Bitte "
       "öffnen Sie das Formular in QEL 3, ändern Sie es etwas ab und speichern Sie es dann wieder."},
      {std::string("WVLNMS\x3C\x00", 8) + v59.substr(8),
       "Das Formular Alt.frm wurde mit einer neueren VorlaneDB Studio Version bearbeitet und kann daher nicht "
       "geöffnet werden.\r\nInstallieren Sie bitte die aktuellste VorlaneDB Studio Version oder wenden Sie sich an "
       "den Hersteller."},
  };
  for (const Case& c : cases) {
    auto window = NewWindow();
    try {
      window->LoadForm(write(c.bytes));
      ADD_FAILURE() << "loaded";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    // A refused file leaves the window without a version and without controls, not with a
    // half-built form.
    EXPECT_EQ(window->FormFileVersion(), -1);
    EXPECT_TRUE(window->ControlList().empty());
  }
}

// ---- controls

// Every element kind a control is built for.
constexpr int16_t kEveryElementKind[] = {qtInput,      qtPicture,     qtYesNo,     qtSelection, qtRadio,     qtLink,
                                         qtDateTime,   qtAutoNo,      qtMemo,      qtRelation,  qtFrame,     qtLabel,
                                         qtExpression, qtLogo,        qtMacro,     qtLine,      qtReference, qtTimer,
                                         qtDateTime2,  qtPageControl, qtConnection};

TEST_F(DataWindowTest, EveryElementKindIsBuiltAndTheRestReported) {
  TQelMask mask;
  TQelMaskPage& page = OnePage(mask);
  const auto& kinds = kEveryElementKind;
  int n = 0;
  for (int16_t kind : kinds) {
    std::unique_ptr<TQelMaskElement> element = QelCreateMaskElement(kind);
    element->Name = "E" + std::to_string(n);
    // Kinds that show data are bound to an existing field of the table; the cast gives null for
    // the others, which have no DataField.
    if (auto* field = dynamic_cast<TQelMaskField*>(element.get())) field->DataField = "Name";
    element->Top = static_cast<int16_t>(20 + 70 * n);
    element->Bottom = static_cast<int16_t>(element->Top + 60);
    page.AddElement(std::move(element));
    ++n;
  }
  // No control exists for a format element, so it has to be reported. The label after it shows
  // that building goes on past an element that fails.
  Add<TQelFormatElement>(page, "Format");
  Add<TQelLabelElement>(page, "Danach");
  ScopedMessageAnswers answers;
  auto window = NewWindow();
  window->LoadForm(WriteForm(mask));
  // An element that no file can hold, put into the model: its control fails.
  TQelMaskPage& loaded = window->Mask().GetPage(0);
  auto broken = std::make_unique<TQelInputField>();
  broken->Name = "Kaputt";
  broken->EntryHelpKind = 9;
  // Inserted before the last element, so that "Danach" is again built after a failure. The change
  // is made to the loaded model because the form file would not carry it.
  loaded.Elements.insert(loaded.Elements.end() - 1, std::move(broken));
  // The second building of the same window. The grid and the format element, reported once by
  // LoadForm, are reported again, while the broken field, added in between, appears once.
  window->BuildControls();
  // A new grid element has no sub-form pages yet: the grid refuses its
  // structure, once per building, and stays without columns.
  const std::string grid =
      "Information: Element-Eigenschaften können nicht gelesen werden.\nIllegeal mask structure for data grid.";
  EXPECT_EQ(Texts(answers), (std::vector<std::string>{
                                grid,
                                "Information: Unbekannter Element-Typ im Fomular -8.",
                                grid,
                                "Information: Unbekannter Element-Typ im Fomular -8.",
                                "Information: Element Kaputt kann nicht eingefügt werden.\r\nUndefined entry help for "
                                "mask element Kaputt.",
                            }));
  // 21 kinds and the label "Danach" make 22 controls. The second building replaced the first, or
  // there would be twice as many, and the two elements that failed left no gap in the list.
  ASSERT_EQ(window->ControlList().size(), std::size(kinds) + 1);
  for (size_t i = 0; i < std::size(kinds); ++i) {
    QWidget* control = window->ControlList()[i];
    EXPECT_EQ(NameOf(control), "E" + std::to_string(i));
    EXPECT_EQ(control->parentWidget(), window.get());
  }
  EXPECT_EQ(NameOf(window->ControlList().back()), "Danach");
  EXPECT_EQ(window->size(), QSize(QelMaskToPixelX(1200), QelMaskToPixelY(800)));
}

TEST_F(DataWindowTest, FontNumberBeyondTheFormatsFallsBackToTheFirst) {
  TQelMask mask;
  TQelMaskPage& page = OnePage(mask);
  // Number 1 is the second of the standard formats, 24 points and bold; 40 lies beyond them and
  // must come out as format 0, 10 points and not bold.
  Add<TQelLabelElement>(page, "Gross").FontNo = 1;
  Add<TQelLabelElement>(page, "Weit").FontNo = 40;
  auto window = NewWindow();
  window->LoadForm(WriteForm(mask));
  QWidget* big = window->FindControlByName("Gross");
  QWidget* far = window->FindControlByName("Weit");
  ASSERT_TRUE(big && far);
  EXPECT_EQ(QelMaskControlOf(big)->GetFontNo(), 1);
  EXPECT_EQ(QelMaskControlOf(far)->GetFontNo(), 0);
  EXPECT_EQ(big->font().pointSize(), 24);
  EXPECT_TRUE(big->font().bold());
  EXPECT_EQ(far->font().pointSize(), 10);
  EXPECT_FALSE(far->font().bold());
}

TEST_F(DataWindowTest, BevelsGoBackAndComeForwardAgainAfterVersion58) {
  TQelMask mask;
  TQelMaskPage& page = OnePage(mask);
  Add<TQelLabelElement>(page, "Vorher");
  Add<TQelFrameElement>(page, "Rahmen");
  Add<TQelLabelElement>(page, "Nachher");
  auto window = NewWindow();
  window->LoadForm(WriteForm(mask));
  auto order = [&] {
    std::vector<std::string> names;
    // Qt keeps a widget's children in stacking order with the topmost last, so their order tells
    // which control covers which. Children that are no mask controls are left out.
    for (QObject* child : window->children())
      if (auto* w = qobject_cast<QWidget*>(child); w && QelMaskControlOf(w)) names.push_back(NameOf(w));
    return names;
  };
  // Version 59: brought to the front when built, after it was sent to the
  // back; the controls built after it come in front of it.
  EXPECT_EQ(order(), (std::vector<std::string>{"Vorher", "Rahmen", "Nachher"}));
  // Older forms leave it at the back.
  std::string bytes = TQelFormFile::ToBytes(mask);
  bytes[6] = 58;
  const std::string file = temp.File("Alt58.frm");
  std::ofstream(file, std::ios::binary) << bytes;
  auto old = NewWindow();
  old->LoadForm(file);
  // The lambda order refers to the variable window, so the older form's window is moved into it;
  // the second call then looks at the new window.
  window = std::move(old);
  EXPECT_EQ(window->FormFileVersion(), 58);
  EXPECT_EQ(order(), (std::vector<std::string>{"Rahmen", "Vorher", "Nachher"}));
}

TEST_F(DataWindowTest, DefaultNamesAreFieldTypeAndNumber) {
  TQelMask mask;
  TQelMaskPage& page = OnePage(mask);
  Add<TQelLabelElement>(page, "Titel");
  auto window = NewWindow();
  window->LoadForm(WriteForm(mask));
  QWidget* label = window->FindControlByName("Titel");
  // A control that has a name keeps it, and the call says so by returning false.
  EXPECT_FALSE(window->AssignDefaultControlName(label));
  QelMaskControlOf(label)->SetQelName("");
  EXPECT_TRUE(window->AssignDefaultControlName(label));
  EXPECT_EQ(NameOf(label), "Label1");
  QelMaskControlOf(label)->SetQelName("");
  // The control's own former "Label1" does not block the number: once the name is emptied, the
  // search for a free number finds 1 again.
  EXPECT_TRUE(window->AssignDefaultControlName(label));
  EXPECT_EQ(NameOf(label), "Label1");
}

TEST_F(DataWindowTest, GeneratedFormHasOneLabelAndOneControlPerField) {
  auto table = NewTable();
  // The form is generated from the field definitions of the open table; the table is closed again
  // before the window opens the data itself.
  table->Open();
  TQelMask mask;
  CreateDefaultForm(mask, &table->FieldDefsVln());
  table->Close();
  auto window = NewWindow();
  window->LoadForm(WriteForm(mask));
  // Four fields give a label and a control each, in turns: field i has its label at 2 * i and its
  // control at 2 * i + 1.
  ASSERT_EQ(window->ControlList().size(), 8u);
  for (int i = 0; i < 4; ++i) {
    QWidget* label = window->ControlList()[2 * i];
    QWidget* field = window->ControlList()[2 * i + 1];
    EXPECT_STREQ(label->metaObject()->className(), "TQelLabel");
    // Ties each control to its label: the label shows the field's name and the control is called
    // by it with "Edit" added.
    EXPECT_EQ(NameOf(field), qobject_cast<QLabel*>(label)->text().toStdString() + "Edit");
    // The stored bottom lies above the top: one line of the font.
    EXPECT_EQ(field->height(), QFontMetrics(field->font()).height());
  }
}

// ---- capture

TEST_F(DataWindowTest, CaptureWritesTabStopsInTabOrderAndLeavesParkedOut) {
  TQelMask mask;
  TQelMaskPage& page = OnePage(mask);
  // The two buttons are the tab stops of this form; the labels between them are not.
  Add<TQelMacroField>(page, "Erster").Visible = 1;
  Add<TQelLabelElement>(page, "Text");
  Add<TQelMacroField>(page, "Zweiter").Visible = 1;
  Add<TQelLabelElement>(page, "Weg");
  auto window = NewWindow();
  window->LoadForm(WriteForm(mask));
  QWidget* first = window->FindControlByName("Erster");
  // The child order changes, the tab order stays: Erster before Zweiter.
  first->raise();
  ASSERT_EQ(window->children().back(), first);
  // Deleting only parks the control, so the capture has to leave it out by itself.
  window->DeleteControl(window->FindControlByName("Weg"));
  window->CaptureMask();
  std::vector<std::string> names;
  for (auto& e : window->Mask().GetPage(0).Elements) names.push_back(e->Name);
  // The label, which is no tab stop, comes first, then the tab stops in tab order. Written in
  // child order, "Erster" would stand last after the raise.
  EXPECT_EQ(names, (std::vector<std::string>{"Text", "Erster", "Zweiter"}));
}

// A yes/no field on a text field is shown as a combo box, which writes an
// input field: the file keeps the yes/no field with its own values and
// takes what the user changed on the control: its place, hint, entry rule
// and actions.
TEST_F(DataWindowTest, CaptureKeepsTheClassOfAnElementItsControlWritesAsAnother) {
  TQelMask mask;
  TQelMaskPage& page = OnePage(mask);
  auto& loaded = Add<TQelYesNoField>(page, "Bezahlt", 24, 24);
  loaded.Subtype = 1;
  loaded.DataField = "Name";
  // A colour the test does not touch again. Finding it after the capture shows that the loaded
  // element was updated and not replaced by a new one.
  loaded.ColorFocused = 0x00ABCDEF;
  auto window = NewWindow();
  window->LoadForm(WriteForm(mask));
  QWidget* control = window->FindControlByName("Bezahlt");
  ASSERT_STREQ(control->metaObject()->className(), "TQelDBComboBox");
  // The same control seen through the mask interface, which carries the rules and actions a plain
  // QWidget does not know.
  IQelMaskControl* asMask = QelMaskControlOf(control);
  // Moved without a change of size, so after the capture the place must differ while the width
  // stays 300 units.
  control->move(control->x() + 30, control->y() + 40);
  control->setToolTip("Schon bezahlt?");
  asMask->SetEnableNewOnly(true);
  asMask->SetEnableCondition("Preis > 0");
  asMask->SetOnDblClickAction("Doppelt");
  asMask->SetOnEnterAction("Rein");
  asMask->SetOnChangeAction("Anders");
  asMask->SetOnExitAction("Raus");
  // The control's own element: another class, at the control's place.
  std::unique_ptr<TQelMaskElement> written = asMask->CreateMaskElement();
  asMask->WriteProperties(written);
  ASSERT_EQ(typeid(*written), typeid(TQelInputField));
  window->CaptureMask();
  const auto* kept = dynamic_cast<const TQelYesNoField*>(window->Mask().GetPage(0).FindElement("Bezahlt"));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->TypeCode, qtYesNo);
  EXPECT_EQ(kept->Subtype, 1);
  EXPECT_EQ(kept->ColorFocused, 0x00ABCDEFu);
  EXPECT_EQ(kept->DataField, "Name");
  // Pixels do not convert back to mask units exactly, so the place is compared with what the
  // control itself writes, not with a number worked out here.
  EXPECT_EQ(kept->Left, written->Left);
  EXPECT_EQ(kept->Top, written->Top);
  EXPECT_GT(kept->Top, 24);
  EXPECT_EQ(kept->Right - kept->Left, 300);
  EXPECT_EQ(kept->Hint, "Schon bezahlt?");
  EXPECT_NE(kept->EnableNewOnly, 0);
  EXPECT_EQ(kept->EnableCondition, "Preis > 0");
  EXPECT_EQ(kept->OnDblClickAction.Text, "Doppelt");
  EXPECT_EQ(kept->OnEnterAction.Text, "Rein");
  EXPECT_EQ(kept->OnChangeAction.Text, "Anders");
  EXPECT_EQ(kept->OnExitAction.Text, "Raus");
}

TEST_F(DataWindowTest, SavedAndReloadedGivesEqualModelAndTree) {
  TQelMask mask;
  TQelMaskPage& page = OnePage(mask);
  Add<TQelLabelElement>(page, "Titel").Caption = "Kunde";
  Add<TQelLineElement>(page, "Strich", 24, 200);
  AddFormula(page, "Summe", "Preis*2", 300);
  auto window = NewWindow();
  window->resize(QelMaskToPixelX(1200), QelMaskToPixelY(800));
  window->LoadForm(WriteForm(mask));
  const std::string tree = DumpWidgetTree(window.get());
  const std::string saved = temp.File("Gespeichert.frm");
  // Saving takes the controls' state into the window's mask first, so the mask compared below is
  // the one that was written.
  window->SaveFormFile(saved);
  auto again = NewWindow();
  again->LoadForm(saved);
  // The bytes cover what the format stores, the tree dump what the user sees. Either alone could
  // miss a property that is stored but not shown, or shown but not stored.
  EXPECT_EQ(TQelFormFile::ToBytes(again->Mask()), TQelFormFile::ToBytes(window->Mask()));
  EXPECT_EQ(DumpWidgetTree(again.get()), tree);
}

// ---- pages

// A page of the older several-page shape: caption, colour and enable
// condition, with a label and an edit on it.
TQelMaskPage& AddPage(TQelMask& mask, const std::string& caption, uint32_t color, const std::string& condition) {
  // Unlike OnePage this adds no formats; the caller creates the standard formats once, before the
  // first page.
  auto page = std::make_unique<TQelMaskPage>();
  page->Width = 1200;
  page->Height = 800;
  page->Caption = caption;
  page->Color = color;
  page->EnableCondition = condition;
  TQelMaskPage& p = *page;
  mask.AddPage(std::move(page));
  return p;
}

// Placed at 600 units, right of a label that ends at 324, so that a label and an edit with the
// same top form a row; in pixels the edit begins at 240.
TQelInputField& AddEdit(TQelMaskPage& page, const std::string& name, const std::string& field, int top) {
  auto& edit = Add<TQelInputField>(page, name, 600, top);
  edit.DataField = field;
  return edit;
}

// The designer's shape: one page with a title and a page-control element
// whose two pages hold a label and an edit each.
void DesignerPages(TQelMask& mask) {
  TQelMaskPage& page = OnePage(mask);
  Add<TQelLabelElement>(page, "Titel").Caption = "Kunde";
  // The page control spans 24 to 1150 by 120 to 760 units, which the dump below shows as 9,48 and
  // 450 by 256 pixels.
  auto pages = std::make_unique<TQelPageControlElement>();
  pages->Name = "Seiten";
  pages->Left = 24;
  pages->Top = 120;
  pages->Right = 1150;
  pages->Bottom = 760;
  for (const char* caption : {"Adresse", "Konto"}) {
    auto inner = QelCreateMaskPage(0);
    inner->Caption = caption;
    // Only "Konto" has a colour of its own. With 0xFF000000 a sheet reports the colour of its page
    // control instead, so the dump shows another value for "Adresse" than the one stored here.
    inner->Color = std::string(caption) == "Konto" ? 0x00C0FFC0u : 0xFF000000u;
    pages->AddPage(std::move(inner));
  }
  Add<TQelLabelElement>(pages->GetPage(0), "NameText").Caption = "Name";
  AddEdit(pages->GetPage(0), "NameEdit", "Name", 24);
  Add<TQelLabelElement>(pages->GetPage(1), "PreisText").Caption = "Preis";
  AddEdit(pages->GetPage(1), "PreisEdit", "Preis", 24);
  // Moved in last, because the calls above still reach the inner pages through this pointer, which
  // is empty afterwards.
  page.AddElement(std::move(pages));
}

// The window's tree, then each page control's sheets with their trees (a
// page control keeps its sheets in a widget of Qt's own, which the tree
// leaves out).
std::string DumpWithPages(TQelDataWindow& window) {
  std::string dump = DumpWidgetTree(&window);
  for (const QPointer<QWidget>& control : window.ControlList()) {
    auto* pages = qobject_cast<TQelPageControl*>(control.data());
    if (pages == nullptr) continue;
    for (int i = 0; i < pages->PageCount(); ++i) {
      TQelTabSheet* sheet = pages->Page(i);
      std::string condition;
      sheet->GetEnableCondition(condition);
      // Eight hexadecimal digits and the terminating 0 fit well into the 16 bytes.
      char color[16];
      std::snprintf(color, sizeof color, "%08X", sheet->GetColor());
      // The page control a window makes for a form of several pages has no name and shows as "-";
      // one that was drawn in the designer shows its own.
      dump += "page " + std::to_string(i) + " of " + (NameOf(pages).empty() ? "-" : NameOf(pages)) + ": \"" +
              sheet->CaptionText() + "\" " + color + " \"" + condition + "\"\n" + DumpWidgetTree(sheet);
    }
  }
  return dump;
}

// The control list by names, in list order. A page control without a name gets a placeholder, so
// that its position in the list can be checked too.
std::vector<std::string> ListNames(const TQelDataWindow& window) {
  std::vector<std::string> names;
  for (const QPointer<QWidget>& control : window.ControlList())
    names.push_back(qobject_cast<TQelPageControl*>(control.data()) != nullptr && NameOf(control).empty()
                        ? "<Seiten des Fensters>"
                        : NameOf(control));
  return names;
}

// Each control of the window as the form sees it: name, element type,
// colour, font and whether the form enables it.
std::string ControlLooks(TQelDataWindow& window) {
  std::string out;
  for (const QPointer<QWidget>& control : window.ControlList()) {
    IQelMaskControl* mask = QelMaskControlOf(control.data());
    if (mask == nullptr) continue;
    std::string type;
    mask->GetElementType(type);
    const QFont font = control->font();
    char line[256];
    // snprintf cuts a line that would not fit and still ends it with 0, so a very long font or
    // control name shortens the dump but does no harm to memory.
    std::snprintf(line, sizeof line, "%s %s color %08X font#%d %s %d%s %s\n", NameOf(control).c_str(), type.c_str(),
                  mask->GetColor(), mask->GetFontNo(), font.family().toStdString().c_str(), font.pointSize(),
                  font.bold() ? " bold" : "", mask->GetQelEnabled() ? "enabled" : "disabled");
    out += line;
  }
  return out;
}

// Every kind in a running window: its class, place, size, text, colours,
// font and state, pinned by a golden dump, and what it paints by a golden
// screenshot.  Odd elements carry a colour and the second format of their
// own; the rest keep the defaults.
TEST_F(DataWindowTest, EveryElementKindLooksAsItsTreeDump) {
  TQelMask mask;
  TQelMaskPage& page = OnePage(mask);
  int n = 0;
  for (int16_t kind : kEveryElementKind) {
    std::unique_ptr<TQelMaskElement> element = QelCreateMaskElement(kind);
    element->Name = "E" + std::to_string(n);
    // Two columns at 24 and 624 units with rows 130 apart: element 5 goes to the right column, at
    // top 20 + 130 * 2 = 280.
    element->Left = static_cast<int16_t>(n % 2 == 0 ? 24 : 624);
    element->Top = static_cast<int16_t>(20 + 130 * (n / 2));
    element->Right = static_cast<int16_t>(element->Left + 540);
    element->Bottom = static_cast<int16_t>(element->Top + 60);
    if (n % 2 == 1) {
      element->Color = 0x00C0FFFFu;
      element->FontNo = 1;
    }
    if (auto* field = dynamic_cast<TQelMaskField*>(element.get())) field->DataField = "Name";
    if (auto* label = dynamic_cast<TQelLabelElement*>(element.get())) label->Caption = "Beschriftung " + element->Name;
    if (auto* button = dynamic_cast<TQelMacroField*>(element.get())) button->Caption = "Knopf " + element->Name;
    if (auto* formula = dynamic_cast<TQelExpressionElement*>(element.get())) {
      formula->Formula = "Name + '!'";
      formula->HasFormula = 1;
    }
    // A grid takes its columns from two pages of its sub-form, the first with the headers and the
    // second with the editors. Without them it refuses its structure with a message, and the check
    // for no messages below would fail.
    if (auto* grid = dynamic_cast<TQelConnectionField*>(element.get())) {
      auto headers = QelCreateMaskPage(0);
      auto editors = QelCreateMaskPage(0);
      auto header = std::make_unique<TQelLabelElement>();
      header->Caption = "Name";
      headers->AddElement(std::move(header));
      auto edit = std::make_unique<TQelInputField>();
      edit->DataField = "Name";
      editors->AddElement(std::move(edit));
      grid->Mask->AddPage(std::move(headers));
      grid->Mask->AddPage(std::move(editors));
    }
    page.AddElement(std::move(element));
    ++n;
  }
  // The height follows the number of rows: 21 elements fill 11, which makes 20 + 130 * 11 = 1450
  // units, enough for the last row, which ends at 1380.
  page.Height = static_cast<int16_t>(20 + 130 * ((n + 1) / 2));
  ScopedMessageAnswers answers;
  auto window = NewWindow();
  window->LoadForm(WriteForm(mask));
  window->OpenDataSets();
  window->Open();
  // The class has to be there before show, which registers the window's script object.
  window->RegisterFormClass();
  window->show();
  QApplication::processEvents();
  // The text after the check is only evaluated when it fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(answers.Asked().empty()) << Texts(answers).front();
  ASSERT_EQ(window->ControlList().size(), std::size(kEveryElementKind));
  // One golden text holds both parts: the widget tree with the sheets, and below "==" the values
  // as the form sees them.
  EXPECT_TRUE(MatchesGoldenText(DumpWithPages(*window) + "==\n" + ControlLooks(*window), "DataWindowEveryElementKind"));
  EXPECT_TRUE(MatchesGolden(GrabWidget(window.get()), "DataWindowEveryElementKind"));
  window->close();
}

TEST_F(DataWindowTest, SeveralPagesAreTabSheetsOfTheWindowsPageControl) {
  TQelMask mask;
  mask.CreateStandardFormats();
  // These two settings belong to the mask, not to a page: the first shows the tabs and with them
  // the standard frame, the second picks format 1 for the tabs' font.
  mask.ShowTabs = -1;
  mask.TabFormat = 1;
  TQelMaskPage& adresse = AddPage(mask, "Adresse", 0x00FFE0C0u, "");
  Add<TQelLabelElement>(adresse, "NameText").Caption = "Name";
  AddEdit(adresse, "NameEdit", "Name", 24);
  TQelMaskPage& konto = AddPage(mask, "Konto", 0x00C0FFC0u, "Preis > 10");
  Add<TQelLabelElement>(konto, "PreisText").Caption = "Preis";
  AddEdit(konto, "PreisEdit", "Preis", 24);
  // A page without elements or a colour of its own, to show that it still gets its sheet and takes
  // over the page control's colour.
  AddPage(mask, "Leer", 0xFF000000u, "");
  auto window = NewWindow();
  window->LoadForm(WriteForm(mask));

  // The controls of the pages in order, the window's page control last.
  EXPECT_EQ(ListNames(*window), (std::vector<std::string>{"NameText", "NameEdit", "PreisText", "PreisEdit",
                                                          "<Seiten des Fensters>"}));
  TQelPageControl* pages = window->PageControl();
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages, window->ControlList().back());
  EXPECT_EQ(pages->parentWidget(), window.get());
  EXPECT_EQ(pages->geometry(), window->rect());
  EXPECT_TRUE(pages->GetShowTabs());
  EXPECT_EQ(pages->GetFrameType(), ftStandard);
  EXPECT_EQ(pages->GetFontNo(), 1);
  ASSERT_EQ(pages->PageCount(), 3);
  EXPECT_EQ(pages->currentIndex(), 0);
  // What each sheet must have. The third one's colour is asked of the page control at run time; in
  // the dump below it is 00FFE0C0.
  struct Expected {
    const char* caption;
    TColor color;
    const char* condition;
    std::vector<std::string> controls;
  };
  const Expected expected[] = {
      {"Adresse", 0x00FFE0C0u, "", {"NameText", "NameEdit"}},
      {"Konto", 0x00C0FFC0u, "Preis > 10", {"PreisText", "PreisEdit"}},
      {"Leer", pages->EffectiveColor(), "", {}},
  };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    TQelTabSheet* sheet = pages->Page(i);
    EXPECT_EQ(sheet->CaptionText(), expected[i].caption);
    EXPECT_EQ(pages->tabText(i).toStdString(), expected[i].caption);
    EXPECT_EQ(sheet->GetColor(), expected[i].color);
    std::string condition;
    sheet->GetEnableCondition(condition);
    EXPECT_EQ(condition, expected[i].condition);
    std::vector<std::string> names;
    // Only direct children count, since an edit contains a line editor that is a widget of its
    // own; what is left is filtered down to mask controls.
    for (QWidget* child : sheet->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (QelMaskControlOf(child) != nullptr) names.push_back(NameOf(child));
    EXPECT_EQ(names, expected[i].controls);
  }
  EXPECT_EQ(window->FindControlByName("PreisEdit")->parentWidget(), pages->Page(1));

  ScopedMessageAnswers answers;
  window->RegisterFormClass();
  window->show();
  QApplication::processEvents();
  EXPECT_EQ(DumpWithPages(*window), R"(TQelDataWindow DataWindow "" 480x320 visible enabled
  TQelPageControl - 0,0 480x320 visible enabled
    QTabBar - 0,0 361x48 visible enabled
      QToolButton ScrollLeftButton "" -31,0 16x0 hidden disabled
      QToolButton ScrollRightButton "" -16,0 16x0 hidden enabled
page 0 of -: "Adresse" 00FFE0C0 ""
TQelTabSheet TabSheet0 0,0 476x270 visible enabled
  TQelLabel NameText "Name" 9,9 120x24 visible enabled
  TQelDBEdit NameEdit 240,9 120x23 visible enabled
    QLineEdit - "" 3,2 114x19 visible enabled
page 1 of -: "Konto" 00C0FFC0 "Preis > 10"
TQelTabSheet TabSheet1 0,0 476x270 hidden enabled
  TQelLabel PreisText "Preis" 9,9 120x24 visible enabled
  TQelDBEdit PreisEdit 240,9 120x23 visible enabled
    QLineEdit - "" 3,2 114x20 visible enabled
page 2 of -: "Leer" 00FFE0C0 ""
TQelTabSheet TabSheet2 0,0 476x270 hidden enabled
)");

  // A sheet that is not enabled is not shown by its tab.
  pages->Page(1)->SetQelEnabled(false);
  QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(1).center());
  EXPECT_EQ(pages->currentIndex(), 0);
  // The same click now changes the page, which proves that the first one did hit the tab and was
  // refused because of the sheet's state.
  pages->Page(1)->SetQelEnabled(true);
  QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(1).center());
  EXPECT_EQ(pages->currentIndex(), 1);
  window->close();
}

TEST_F(DataWindowTest, SeveralPagesWithoutTabsAreFlat) {
  TQelMask mask;
  mask.CreateStandardFormats();
  // The counterpart to the test before: no tabs give a flat frame, and a negative tab format falls
  // back to font 0.
  mask.ShowTabs = 0;
  mask.TabFormat = -1;
  AddPage(mask, "Eins", 0xFF00000Fu, "");
  AddPage(mask, "Zwei", 0xFF00000Fu, "");
  auto window = NewWindow();
  window->LoadForm(WriteForm(mask));
  TQelPageControl* pages = window->PageControl();
  ASSERT_NE(pages, nullptr);
  EXPECT_FALSE(pages->GetShowTabs());
  EXPECT_EQ(pages->GetFrameType(), ftFlat);
  EXPECT_EQ(pages->GetFontNo(), 0);
}

TEST_F(DataWindowTest, PageControlElementBuildsItsPagesControlsOnItsSheets) {
  TQelMask mask;
  DesignerPages(mask);
  auto window = NewWindow();
  window->LoadForm(WriteForm(mask));
  // Each page's controls right after the page control.
  EXPECT_EQ(ListNames(*window),
            (std::vector<std::string>{"Titel", "Seiten", "NameText", "NameEdit", "PreisText", "PreisEdit"}));
  auto* pages = qobject_cast<TQelPageControl*>(window->FindControlByName("Seiten"));
  ASSERT_NE(pages, nullptr);
  // PageControl() also returns a page control that was drawn in the designer, not just the one a
  // window makes for itself.
  EXPECT_EQ(window->PageControl(), pages);
  EXPECT_EQ(pages->parentWidget(), window.get());
  ASSERT_EQ(pages->PageCount(), 2);
  EXPECT_EQ(window->FindControlByName("NameEdit")->parentWidget(), pages->Page(0));
  EXPECT_EQ(window->FindControlByName("PreisText")->parentWidget(), pages->Page(1));
  // The walk reaches the sheets too.
  EXPECT_EQ(window->FindControlByName(NameOf(pages->Page(1))), pages->Page(1));
  ScopedMessageAnswers answers;
  window->RegisterFormClass();
  window->show();
  QApplication::processEvents();
  EXPECT_EQ(DumpWithPages(*window), R"(TQelDataWindow DataWindow "" 480x320 visible enabled
  TQelLabel Titel "Kunde" 9,9 120x24 visible enabled
  TQelPageControl Seiten 9,48 450x256 visible enabled
    QTabBar - 0,0 130x27 visible enabled
      QToolButton ScrollLeftButton "" -31,0 16x0 hidden disabled
      QToolButton ScrollRightButton "" -16,0 16x0 hidden enabled
page 0 of Seiten: "Adresse" FF00000F ""
TQelTabSheet SeitenTabSheet0 0,0 446x227 visible enabled
  TQelLabel NameText "Name" 9,9 120x24 visible enabled
  TQelDBEdit NameEdit 240,9 120x23 visible enabled
    QLineEdit - "" 3,2 114x19 visible enabled
page 1 of Seiten: "Konto" 00C0FFC0 ""
TQelTabSheet SeitenTabSheet1 0,0 446x227 hidden enabled
  TQelLabel PreisText "Preis" 9,9 120x24 visible enabled
  TQelDBEdit PreisEdit 240,9 120x23 visible enabled
    QLineEdit - "" 3,2 114x20 visible enabled
)");
  window->close();
}

TEST_F(DataWindowTest, DeletingAPageControlParksTheControlsOfItsPagesAndFreesItsSheets) {
  TQelMask mask;
  DesignerPages(mask);
  auto window = NewWindow();
  window->LoadForm(WriteForm(mask));
  auto* pages = qobject_cast<TQelPageControl*>(window->FindControlByName("Seiten"));
  ASSERT_NE(pages, nullptr);
  // A QPointer turns null when its widget is freed, so the test can tell a freed control from a
  // parked one without touching freed memory.
  QPointer<QWidget> preis = window->FindControlByName("PreisEdit");
  window->DeleteControl(pages);
  EXPECT_EQ(ListNames(*window), (std::vector<std::string>{"Titel"}));
  EXPECT_EQ(window->PageControl(), nullptr);
  // The page control itself is only parked, under the name "_Deleted_", so pages may still be used
  // here; its sheets are gone.
  EXPECT_EQ(pages->PageCount(), 0);
  // Freed with its sheet, the control no longer stands in the list.
  EXPECT_TRUE(preis.isNull());
  EXPECT_EQ(NameOf(pages), "_Deleted_");
  // Neither the parked page control nor what stood on its sheets may get into the file; the title
  // alone is left.
  window->CaptureMask();
  ASSERT_EQ(window->Mask().GetPage(0).GetElementCount(), 1);
}

TEST_F(DataWindowTest, OnePageHasNoPageControl) {
  TQelMask mask;
  TQelMaskPage& page = OnePage(mask);
  Add<TQelLabelElement>(page, "NameText").Caption = "Name";
  AddEdit(page, "NameEdit", "Name", 24);
  auto window = NewWindow();
  window->LoadForm(WriteForm(mask));
  // Null is a normal answer for a form of one page without a page-control element, so callers have
  // to expect it. The controls then stand directly on the window.
  EXPECT_EQ(window->PageControl(), nullptr);
  EXPECT_EQ(ListNames(*window), (std::vector<std::string>{"NameText", "NameEdit"}));
  ScopedMessageAnswers answers;
  window->RegisterFormClass();
  window->show();
  QApplication::processEvents();
  EXPECT_EQ(DumpWithPages(*window), R"(TQelDataWindow DataWindow "" 480x320 visible enabled
  TQelLabel NameText "Name" 9,9 120x24 visible enabled
  TQelDBEdit NameEdit 240,9 120x23 visible enabled
    QLineEdit - "" 3,2 114x19 visible enabled
)");
  window->close();
}

TEST_F(DataWindowTest, PagesSavedAndReloadedGiveEqualModelAndTree) {
  TQelMask mask;
  DesignerPages(mask);
  auto window = NewWindow();
  window->LoadForm(WriteForm(mask));
  // The tree leaves out the sheets, so what lies on the pages is compared through the bytes of the
  // two masks further down.
  const std::string tree = DumpWidgetTree(window.get());
  const std::string saved = temp.File("Seiten.frm");
  window->SaveFormFile(saved);
  // The pages' elements are written into the page-control element.
  const auto& pagesElement = dynamic_cast<const TQelPageControlElement&>(*window->Mask().GetPage(0).FindElement("Seiten"));
  ASSERT_EQ(pagesElement.GetPageCount(), 2);
  EXPECT_EQ(pagesElement.GetPage(1).GetElementCount(), 2);
  EXPECT_EQ(pagesElement.GetPage(1).Color, 0x00C0FFC0u);
  auto again = NewWindow();
  again->LoadForm(saved);
  EXPECT_EQ(TQelFormFile::ToBytes(again->Mask()), TQelFormFile::ToBytes(window->Mask()));
  EXPECT_EQ(DumpWidgetTree(again.get()), tree);
}

TEST_F(DataWindowTest, SeveralPagesSavedBecomeOnePageWithTheirPageControl) {
  TQelMask mask;
  mask.CreateStandardFormats();
  mask.ShowTabs = -1;
  // AddPage returns the new page, so the page and its edit are added in one step; the edits get no
  // labels here.
  AddEdit(AddPage(mask, "Adresse", 0x00FFE0C0u, ""), "NameEdit", "Name", 24);
  AddEdit(AddPage(mask, "Konto", 0x00C0FFC0u, "Preis > 10"), "PreisEdit", "Preis", 24);
  auto window = NewWindow();
  window->LoadForm(WriteForm(mask));
  const std::string saved = temp.File("Gespeichert.frm");
  window->SaveFormFile(saved);
  auto again = NewWindow();
  again->LoadForm(saved);
  // Loaded from two pages, the form is saved in the designer's shape: one page holding a
  // page-control element with both pages inside.
  ASSERT_EQ(again->Mask().GetPageCount(), 1);
  ASSERT_NE(again->PageControl(), nullptr);
  // The page control now stands before the controls of its pages, because it is an element of the
  // page. Built from a form of several pages it stands last in the list.
  EXPECT_EQ(ListNames(*again), (std::vector<std::string>{"<Seiten des Fensters>", "NameEdit", "PreisEdit"}));
  TQelPageControl* pages = again->PageControl();
  ASSERT_EQ(pages->PageCount(), 2);
  EXPECT_EQ(pages->Page(1)->CaptionText(), "Konto");
  EXPECT_EQ(pages->Page(1)->GetColor(), 0x00C0FFC0u);
  std::string condition;
  pages->Page(1)->GetEnableCondition(condition);
  EXPECT_EQ(condition, "Preis > 10");
  EXPECT_EQ(again->FindControlByName("PreisEdit")->parentWidget(), pages->Page(1));
  EXPECT_EQ(pages->geometry(), again->rect());
}

TEST_F(DataWindowTest, WindowOfSeveralPagesLooksAsItsGolden) {
  TQelMask mask;
  mask.CreateStandardFormats();
  mask.ShowTabs = -1;
  TQelMaskPage& adresse = AddPage(mask, "Adresse", 0x00FFE0C0u, "");
  Add<TQelLabelElement>(adresse, "NameText").Caption = "Name";
  AddEdit(adresse, "NameEdit", "Name", 24);
  AddPage(mask, "Konto", 0x00C0FFC0u, "");
  auto window = NewWindow();
  window->LoadForm(WriteForm(mask));
  window->OpenDataSets();
  window->Open();
  ScopedMessageAnswers answers;
  window->RegisterFormClass();
  window->show();
  QApplication::processEvents();
  // Compares a picture, which also covers what no property tells, such as how the tabs and the
  // sheet's colour are painted.
  EXPECT_TRUE(MatchesGolden(GrabWidget(window.get()), "DataWindowPages"));
  window->close();
}

// ---- the language

// A form with a name that is no identifier before the others: member ids
// follow the registered members, and each reaches its own control.
class ScriptClassTest : public DataWindowTest {
 protected:
  // Builds the form of the script tests: a label whose name begins with a digit, a label, a
  // formula that compiles and one that breaks off after the operator. The bad name comes first on
  // purpose, so that member numbers and control positions differ by one.
  void SetUp() override {
    DataWindowTest::SetUp();
    TQelMaskPage& page = OnePage(mask);
    Add<TQelLabelElement>(page, "2Falsch");
    Add<TQelLabelElement>(page, "Titel").Caption = "Kunde";
    auto& summe = Add<TQelExpressionElement>(page, "Summe", 24, 100);
    summe.Formula = "Preis*2";
    summe.HasFormula = 1;
    auto& kaputt = Add<TQelExpressionElement>(page, "Kaputt", 24, 200);
    kaputt.Formula = "Preis*";
    kaputt.HasFormula = 1;
  }
  TQelMask mask;
};

TEST_F(ScriptClassTest, MembersSkipANameThatIsNoIdentifier) {
  ScopedMessageAnswers answers;
  auto window = NewWindow();
  window->LoadForm(WriteForm(mask));
  EXPECT_GT(window->RegisterFormClass(), 0);

  // Exactly one message: the three valid names are registered without a word, and the bad one does
  // not stop them.
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_EQ(answers.Asked()[0].text.toStdString(),
            "Im Formular 'Eingabe' kann das Formularelement '2Falsch' nicht registriert werden, da es sich bei dem "
            "Namen um keinen gültigen Bezeichner handelt.\n\rUm das Element in VorlanePL verwenden zu können, muss "
            "es umbenannt werden.");
  // The object needs the class registered above; only with the object can statements name the
  // form's controls.
  window->RegisterScriptObject();
  ASSERT_GT(window->ScriptObject(), 0);
  // Member 1500 is Titel, not the first control.
  IQelMaskControl* titel = window->GetMemberControl(1500);
  ASSERT_NE(titel, nullptr);
  std::string name;
  titel->GetQelName(name);
  EXPECT_EQ(name, "Titel");
  // The three registered members have the numbers 1500 to 1502, for Titel, Summe and Kaputt, so
  // 1503 reaches nothing and gives null.
  EXPECT_EQ(window->GetMemberControl(1503), nullptr);
  // The language sees pixels: the 24 units of the form are 9 here.
  EXPECT_EQ(EvaluateText(scripting, "Titel.Left", window->ScriptObject()), "I:9");
  scripting.ExecuteStatement(window->ScriptObject(), "Summe.Hint := \"neu\"", nullptr);
  EXPECT_EQ(window->FindControlByName("Summe")->toolTip().toStdString(), "neu");

  // An id whose control is gone fails with a last error text.
  window->DeleteControl(window->FindControlByName("Titel"));
  // The property is read by hand, without the language, to reach a member whose control is gone.
  // The frame is filled with a 0 and then with the window's object, before the command is run.
  TUserStackBuilder frame;
  frame.NewFrame();
  frame.PushInt64(0);
  frame.PushInt64(window->ScriptObject());
  int16_t status = 0;
  window->ExecuteCommand(kQelPropertyRead, 1500, status, &frame, true);
  // The failure is told by the status and the last error text and not by an exception, so a caller
  // has to look at the status.
  EXPECT_NE(status, 0);
  EXPECT_FALSE(window->LastErrorText().empty());
  // Without the call flag nothing runs.
  status = 5;
  window->ExecuteCommand(kQelPropertyRead, 1500, status, &frame, false);
  // The 5 was set beforehand as a marker: even without running anything the command writes 0 to
  // the status.
  EXPECT_EQ(status, 0);
  window->UnregisterScriptObject();
  EXPECT_EQ(window->ScriptObject(), 0);
}

// A page-control element's members are followed by those of its pages'
// elements, and each id reaches the control on its sheet.
TEST_F(DataWindowTest, MembersOfAFormWithAPageControl) {
  TQelMask mask;
  DesignerPages(mask);
  ScopedMessageAnswers answers;
  auto window = NewWindow();
  window->LoadForm(WriteForm(mask));
  ASSERT_GT(window->RegisterFormClass(), 0);
  window->RegisterScriptObject();
  ASSERT_GT(window->ScriptObject(), 0);
  const char* const members[] = {"Titel", "Seiten", "NameText", "NameEdit", "PreisText", "PreisEdit"};
  for (int i = 0; i < 6; ++i) {
    // Member numbers follow the order of the form's elements, a page control before what lies on
    // its pages: "Seiten" is the second, "NameText" the third and "PreisText" the fifth.
    IQelMaskControl* control = window->GetMemberControl(kQelFirstFormMember + i);
    ASSERT_NE(control, nullptr) << i;
    std::string name;
    control->GetQelName(name);
    EXPECT_EQ(name, members[i]);
  }
  EXPECT_EQ(window->GetMemberControl(kQelFirstFormMember + 6), nullptr);
  EXPECT_EQ(EvaluateText(scripting, "PreisEdit.Left", window->ScriptObject()), "I:240");
  // Pages count from 1 in the language and from 0 in Qt, so ViewPage(2) leads to index 1.
  scripting.ExecuteStatement(window->ScriptObject(), "Seiten.ViewPage(2)", nullptr);
  EXPECT_EQ(window->PageControl()->currentIndex(), 1);
  // The sheets have their objects as well.
  EXPECT_GT(QelMaskControlOf(window->PageControl()->Page(1))->GetScriptObject(), 0);
  window->UnregisterScriptObject();
  // Unregistering the window takes back the objects of its sheets too, so none of them outlives
  // the window's own.
  EXPECT_EQ(QelMaskControlOf(window->PageControl()->Page(1))->GetScriptObject(), 0);
}

// A module the project binds to the form names the form's controls by
// their bare names; run in the window's context, its procedure reaches the
// window's own control.
TEST_F(DataWindowTest, AFormContextProcedureSetsAControlOfItsForm) {
  TQelMask mask;
  DesignerPages(mask);
  ScopedMessageAnswers answers;
  auto window = NewWindow();
  window->LoadForm(WriteForm(mask));
  // The class comes first, since the module is bound to it by name and the compiler looks up
  // NameEdit in it.
  ASSERT_GT(window->RegisterFormClass(), 0);
  window->RegisterScriptObject();
  ASSERT_GT(window->ScriptObject(), 0);
  const std::string source = temp.File("Eingabe.mod");
  // The stream is a temporary and closes at the end of this statement, so the source is complete
  // on disk before it is compiled.
  std::ofstream(source) << "procedure Setze\n  NameEdit.Text := \"Zeller\"\nendproc\n";
  scripting.AddProjectModule("Kunden", FormClassName, source);
  // Catching the exception here puts the compiler's text into the test's report.
  try {
    scripting.CompileProject(temp.File("Projekt.prg"));
  } catch (const std::exception& e) {
    FAIL() << e.what();
  }
  scripting.LoadProgram(temp.File("Projekt.prg"));
  TVlnEasyModule module;
  module.Scripting = &scripting;
  // The same path the module was added to the project under; with it the statement finds the
  // procedure "Setze" in the loaded program.
  module.FileName = source;
  module.ExecuteStatement(window->ScriptObject(), "Setze");
  // The edit is a widget around a QLineEdit. Looking at the inner one shows that the text reached
  // the screen and not only the script property.
  auto* line = window->FindControlByName("NameEdit")->findChild<QLineEdit*>();
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text().toStdString(), "Zeller");
  EXPECT_EQ(EvaluateText(scripting, "NameEdit.Text", window->ScriptObject()), "S:Zeller");
  scripting.UnloadProgram();
  window->UnregisterScriptObject();
}

TEST_F(ScriptClassTest, FindScriptObjectGivesTheWindowsOrAControls) {
  ScopedMessageAnswers answers;
  auto window = NewWindow();
  window->LoadForm(WriteForm(mask));
  window->RegisterFormClass();
  window->RegisterScriptObject();
  ASSERT_GT(window->ScriptObject(), 0);
  // An empty name stands for the window itself; an unknown one gives 0, which is no object.
  EXPECT_EQ(window->FindScriptObject(""), window->ScriptObject());
  EXPECT_EQ(window->FindScriptObject("Titel"), QelMaskControlOf(window->FindControlByName("Titel"))->GetScriptObject());
  EXPECT_GT(window->FindScriptObject("Titel"), 0);
  EXPECT_EQ(window->FindScriptObject("Fehlt"), 0);
  window->UnregisterScriptObject();
}

TEST_F(ScriptClassTest, ObjectRegisteredOnShowAndFreedOnClose) {
  ScopedMessageAnswers answers;
  // Taken out of the unique_ptr, because the window deletes itself after closing and must not be
  // freed a second time.
  auto* window = NewWindow().release();
  window->LoadForm(WriteForm(mask));
  window->RegisterFormClass();
  QPointer<TQelDataWindow> guard(window);
  window->show();
  // Nothing here registered the object by hand: show did it.
  const int32_t object = window->ScriptObject();
  ASSERT_GT(object, 0);
  EXPECT_EQ(EvaluateText(scripting, "Titel.Left", object), "I:9");
  window->close();
  // The object is gone as soon as close returns, although the window still exists until the
  // deferred delete is carried out.
  EXPECT_EQ(EvaluateText(scripting, "Titel.Left", object).substr(0, 2), "E:");
  // No event loop runs in the test, so the deferred delete has to be sent explicitly before the
  // pointer can turn null.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(guard.isNull());
}

TEST_F(ScriptClassTest, FormulasShowTheirValueOrTheErrorText) {
  ScopedMessageAnswers answers;
  auto window = NewWindow();
  window->LoadForm(WriteForm(mask));
  // The formulas read fields of the main table, so the data sets are opened first and Open then
  // fills in the values.
  window->OpenDataSets();
  window->Open();
  auto* summe = qobject_cast<QLabel*>(window->FindControlByName("Summe"));
  auto* kaputt = qobject_cast<QLabel*>(window->FindControlByName("Kaputt"));
  ASSERT_TRUE(summe && kaputt);
  // The first record has a price of 21, the next one 5, hence 42 here and 10 after the move and
  // RefreshFormulas.
  EXPECT_EQ(summe->text().toStdString(), "42");
  // The expression error's message: its status message, the expression,
  // "Hinter" the text compiled up to the error, and the error's detail.
  EXPECT_EQ(kaputt->text().toStdString(),
            "Ungültiger Ausdruck\r\nPreis*\r\nHinter\r\n$Kunden.Preis * \r\nAusdruck nicht vollständig");
  window->MainTable()->Next();
  window->RefreshFormulas();
  EXPECT_EQ(summe->text().toStdString(), "10");
}

// ---- events

class EventTest : public DataWindowTest {
 protected:
  // The frame's part: runs the text in the module and records the context.
  void Install(TQelDataWindow& window) {
    // Replaces the handler that runs macros, so each run leaves one line in runs: the text, "@",
    // then the context, then what was open at that moment. A closing action in form context gives
    // for example "Summe.Left := 1@self+cache+open+42". The last part is the shown value of
    // "Summe" and is missing when the form has no such control.
    window.OnRunMacro = [this](TQelDataWindow& w, TVlnEasyModule& module, bool, bool, int32_t context,
                               const std::string& text) {
      QWidget* summe = w.FindControlByName("Summe");
      runs.push_back(text + "@" + (context == 0 ? "0" : context == w.ScriptObject() ? "self" : "?") +
                     (w.CachedValuesCreated() ? "+cache" : "") + (w.MainTable()->Active() ? "+open" : "+closed") +
                     (summe != nullptr ? "+" + qobject_cast<QLabel*>(summe)->text().toStdString() : ""));
      // The texts name the form's controls: they compile only in context.
      if (context != 0) module.ExecuteStatement(context, text);
    };
  }
  // One entry per run, in the order they came; a test that checks several steps clears it in
  // between.
  std::vector<std::string> runs;
};

TEST_F(EventTest, OpenAndCloseRunInOrderAndInContextOnlyWithTheFlag) {
  for (bool formContext : {false, true}) {
    SCOPED_TRACE(formContext);
    runs.clear();
    // The first round has registered this class already, so the second takes it back before the
    // form registers it anew.
    if (formContext) scripting.UnregisterClass("FormClass_Kunden_Eingabe");
    TQelMask mask;
    TQelMaskPage& page = OnePage(mask);
    AddFormula(page, "Summe", "Preis*2");
    mask.OnOpen = "Summe.Hint := \"offen\"";
    mask.OnClose = "Summe.Left := 1";
    auto* window = NewWindow().release();
    window->FormContext = formContext;
    Install(*window);
    window->LoadForm(WriteForm(mask));
    window->RegisterFormClass();
    window->OpenDataSets();
    window->show();
    window->Open();
    // Without the flag the handler gets context 0. It then records the text but does not run it,
    // so the hint stays empty.
    const std::string self = formContext ? "self" : "0";
    // ONOPEN saw the formulas' values, before the cached values existed.
    EXPECT_EQ(window->FindControlByName("Summe")->toolTip().toStdString(), formContext ? "offen" : "");
    EXPECT_TRUE(window->CachedValuesCreated());
    window->close();
    // The closing action still finds the table open, the cached values in place and the formula's
    // value, so it has to run before any of these are taken down.
    EXPECT_EQ(runs, (std::vector<std::string>{"Summe.Hint := \"offen\"@" + self + "+open+42",
                                              "Summe.Left := 1@" + self + "+cache+open+42"}));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(EventTest, EmptyTextRunsNothingAndSettersRefuseWhatDoesNotCompile) {
  ScopedMessageAnswers answers;
  auto window = NewWindow();
  Install(*window);
  TQelMask mask;
  OnePage(mask);
  window->LoadForm(WriteForm(mask));
  window->OpenDataSets();
  window->Open();
  // The form has no opening text, so opening it must not call the handler at all, not even with an
  // empty string.
  EXPECT_TRUE(runs.empty());
  std::vector<std::string> shown;
  window->OnExpressionError = [&](TQelDataWindow&, const EVorlaneDBExpressionError&, const std::string& element,
                                  const std::string& property) { shown.push_back(element + "." + property); };
  // Each setter compiles the text before it stores it. Of the three only the complete expression
  // is kept; the other two properties stay as empty as they were.
  window->SetEasyOnOpen("Preis *");
  window->SetEasyAfterExit("Preis + 1");
  window->SetValidityCondition("Preis >");
  EXPECT_EQ(window->Mask().OnOpen, "");
  EXPECT_EQ(window->Mask().OnAfterLeave, "Preis + 1");
  EXPECT_EQ(window->Mask().ValidityCondition, "");
  // One entry only: the refused opening text comes through this handler, the refused condition
  // through a message box.
  EXPECT_EQ(shown, (std::vector<std::string>{"Formular.BeimÖffnen"}));
  // The engine refuses the condition before the language sees it.
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_EQ(answers.Asked()[0].caption.toStdString(), "Fehler");
}

// Each text property, written as the inspector writes it: a text that
// compiles is kept, one that does not is refused with the error named by
// the property and the text before stays; the error message is no text
// to compile and is kept as given.
TEST_F(EventTest, EveryTextPropertyRefusesWhatDoesNotCompileAndKeepsTheText) {
  // One row per property, with a pointer to the mask member it is stored in, so that the loop can
  // check the stored text of every property in the same way.
  struct Case {
    const char* property;
    std::string TQelMask::*slot;
    const char* good;
    const char* bad;
    // What the refusal shows: the dialog's element and property, or the
    // message box's caption; empty when the text is kept as given.
    const char* shown;
  };
  const Case cases[] = {
      {"EasyOnOpen", &TQelMask::OnOpen, "Preis + 1", "Preis *", "Formular.BeimÖffnen"},
      {"EasyOnClose", &TQelMask::OnClose, "Preis + 1", "Preis *", "Formular.BeimSchließen"},
      {"EasyOnEnter", &TQelMask::OnEnter, "Preis + 1", "Preis *", "Formular.BeimBetreten"},
      {"EasyOnExit", &TQelMask::OnLeave, "Preis + 1", "(Preis", "Formular.BeimVerlassen"},
      {"EasyAfterExit", &TQelMask::OnAfterLeave, "Preis + 1", "Preis *", "Formular.NachVerlassen"},
      // The engine refuses the condition before the language sees it.
      {"ValidityCondition", &TQelMask::ValidityCondition, "Preis > 1", "Preis >", "box Fehler"},
      {"ValidityErrorMessage", &TQelMask::ValidityErrorMessage, "Zu teuer", "Preis >", ""},
  };
  auto window = NewWindow();
  TQelMask mask;
  OnePage(mask);
  window->LoadForm(WriteForm(mask));
  window->OpenDataSets();
  std::vector<std::string> shown;
  window->OnExpressionError = [&](TQelDataWindow&, const EVorlaneDBExpressionError&, const std::string& element,
                                  const std::string& property) { shown.push_back(element + "." + property); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.property);
    // A new recorder for each case, so that a message box is counted for the property that caused
    // it.
    ScopedMessageAnswers answers;
    shown.clear();
    ASSERT_TRUE(window->setProperty(c.property, QString::fromUtf8(c.good)));
    EXPECT_EQ(window->Mask().*c.slot, c.good);
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(answers.Asked().empty());
    // The result is not checked: setProperty returns true for a declared property even when its
    // setter refuses the value.
    window->setProperty(c.property, QString::fromUtf8(c.bad));
    for (const TQelMessageRequest& r : answers.Asked()) shown.push_back("box " + r.caption.toStdString());
    EXPECT_EQ(shown, *c.shown != 0 ? std::vector<std::string>{c.shown} : std::vector<std::string>{});
    // An entry in shown means the text was refused, and then the good text must still be there.
    // Without one, as for the error message, the "bad" text is stored like any other.
    EXPECT_EQ(window->Mask().*c.slot, *c.shown != 0 ? c.good : c.bad);
    EXPECT_EQ(window->property(c.property).toString().toStdString(), window->Mask().*c.slot);
  }
}

TEST_F(EventTest, ConditionsEmptyTrueAndAnErrorShownAndTrue) {
  auto window = NewWindow();
  TQelMask mask;
  OnePage(mask);
  window->LoadForm(WriteForm(mask));
  window->OpenDataSets();
  std::vector<std::string> shown;
  window->OnExpressionError = [&](TQelDataWindow&, const EVorlaneDBExpressionError&, const std::string& element,
                                  const std::string& property) { shown.push_back(element + "." + property); };
  // An empty condition means that there is none, so it holds. The price of the first record is 21,
  // which is why 20 is passed and 30 is not.
  EXPECT_TRUE(window->EvaluateCondition("", "Name", "Bedingung"));
  EXPECT_TRUE(window->EvaluateCondition("Preis > 20", "Name", "Bedingung"));
  EXPECT_FALSE(window->EvaluateCondition("Preis > 30", "Name", "Bedingung"));
  EXPECT_TRUE(shown.empty());
  // An expression that cannot be evaluated counts as fulfilled after its error was shown, so a
  // typing error in a condition does not lock the user out of the field.
  EXPECT_TRUE(window->EvaluateCondition("Preis >", "Name", "Bedingung"));
  EXPECT_EQ(shown, (std::vector<std::string>{"Name.Bedingung"}));
}

TEST_F(EventTest, ButtonActionRunsAfterTheClickAndNotForAGoneButton) {
  TQelMask mask;
  TQelMaskPage& page = OnePage(mask);
  auto& button = Add<TQelMacroField>(page, "Los");
  button.Action.Kind = 1;
  // The action names its own button, so running it in context after the button is gone would fail.
  button.Action.Text = "Los.Hint := \"geklickt\"";
  button.Caption = "Los";
  auto window = NewWindow();
  Install(*window);
  window->LoadForm(WriteForm(mask));
  window->RegisterFormClass();
  window->OpenDataSets();
  auto* control = qobject_cast<QPushButton*>(window->FindControlByName("Los"));
  ASSERT_NE(control, nullptr);
  window->show();
  QTest::mouseClick(control, Qt::LeftButton);
  // The click only queues the action; it runs from the event loop, after the button has finished
  // handling the click. Code that follows a click must not expect its effect before events are
  // processed.
  EXPECT_TRUE(runs.empty());
  QApplication::processEvents();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].substr(0, runs[0].find('@')), "Los.Hint := \"geklickt\"");
  // A click whose button is freed before the action would run runs nothing.
  QTest::mouseClick(control, Qt::LeftButton);
  // Freed between the click and the queued action: the action has to notice that its button is
  // gone rather than use it.
  delete control;
  QApplication::processEvents();
  EXPECT_EQ(runs.size(), 1u);
}

// A value the user changes runs its control's change action, for each kind
// of editor; a program's write to the value runs none.
TEST_F(EventTest, ChangeActionRunsForAValueTheUserChanges) {
  TQelMask mask;
  TQelMaskPage& page = OnePage(mask);
  // Gives each field an action text made of "Changed" and its name, so that a run tells which
  // control caused it.
  auto withAction = [](TQelMaskField& field) { field.OnChangeAction = {1, "Changed" + field.Name}; };
  withAction(Add<TQelInputField>(page, "NameEdit", 24, 24));
  auto& paid = Add<TQelYesNoField>(page, "Bezahlt", 24, 100);
  paid.Caption = "Bezahlt";
  withAction(paid);
  auto& town = Add<TQelSelectionField>(page, "Ort", 24, 180);
  town.Values = {"Bonn", "Bad Ems"};
  withAction(town);
  withAction(Add<TQelDateTimePickerField>(page, "Datum", 24, 260));
  withAction(Add<TQelMemoField>(page, "Notiz", 24, 340));
  auto window = NewWindow();
  Install(*window);
  window->LoadForm(WriteForm(mask));
  ASSERT_GT(window->RegisterFormClass(), 0);
  window->OpenDataSets();
  window->show();
  window->Open();
  ASSERT_GT(window->ScriptObject(), 0);
  struct Case {
    const char* control;
    // Does one change as a user would, by key or by mouse, on whichever inner widget takes the
    // input.
    std::function<void(QWidget*)> change;
  };
  const std::vector<Case> cases = {
      {"NameEdit", [](QWidget* c) { QTest::keyClicks(c->findChild<QLineEdit*>(), "Z"); }},
      {"Bezahlt", [](QWidget* c) { QTest::mouseClick(c->findChild<QCheckBox*>(), Qt::LeftButton); }},
      {"Ort",
       [](QWidget* c) {
         auto* box = qobject_cast<QComboBox*>(c);
         // A fatal check in a lambda returns only from the lambda; the count of runs in the loop
         // then fails as well.
         ASSERT_NE(box, nullptr);
         box->setFocus();
         QTest::keyClick(box, Qt::Key_Down);
       }},
      {"Datum", [](QWidget* c) { QTest::keyClicks(c->findChild<QLineEdit*>(), "1"); }},
      {"Notiz", [](QWidget* c) { QTest::keyClicks(c->findChild<QTextEdit*>(), "Z"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    QWidget* control = window->FindControlByName(c.control);
    ASSERT_NE(control, nullptr);
    runs.clear();
    c.change(control);
    // One key or one click must give exactly one run. Two would mean that the editor reports the
    // same change by more than one way.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].substr(0, runs[0].find('@')), std::string("Changed") + c.control);
  }
  runs.clear();
  // Written by a program, the new text shows in the editor but starts no action; otherwise an
  // action that sets its own field would start itself again.
  scripting.ExecuteStatement(window->ScriptObject(), "NameEdit.Text := \"Zeller\"", nullptr);
  scripting.ExecuteStatement(window->ScriptObject(), "Notiz.Text := \"Zeller\"", nullptr);
  EXPECT_EQ(window->FindControlByName("NameEdit")->findChild<QLineEdit*>()->text().toStdString(), "Zeller");
  EXPECT_TRUE(runs.empty());
  window->close();
}

// A double click lands on an edit's inner editor: it is the edit's all the
// same, one line or several.
TEST_F(EventTest, DoubleClickOnAnEditsInnerEditorRunsItsAction) {
  TQelMask mask;
  TQelMaskPage& page = OnePage(mask);
  Add<TQelInputField>(page, "NameEdit", 24, 24).OnDblClickAction = {1, "Doppelt"};
  auto& lines = Add<TQelInputField>(page, "OrtEdit", 24, 100);
  lines.OnDblClickAction = {1, "Mehrzeilig"};
  // More than one line turns the inner editor from a QLineEdit into a QPlainTextEdit, whose mouse
  // events take another path.
  lines.LineCount = 3;
  auto window = NewWindow();
  Install(*window);
  window->LoadForm(WriteForm(mask));
  ASSERT_GT(window->RegisterFormClass(), 0);
  window->OpenDataSets();
  window->show();
  window->Open();
  QWidget* inner = window->FindControlByName("NameEdit")->findChild<QLineEdit*>();
  ASSERT_NE(inner, nullptr);
  QTest::mouseDClick(inner, Qt::LeftButton);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].substr(0, runs[0].find('@')), "Doppelt");
  auto* several = window->FindControlByName("OrtEdit")->findChild<QPlainTextEdit*>();
  ASSERT_NE(several, nullptr);
  // A QPlainTextEdit gets its mouse events through its viewport, so the double click is sent there
  // and not to the editor.
  QTest::mouseDClick(several->viewport(), Qt::LeftButton);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].substr(0, runs[1].find('@')), "Mehrzeilig");
  window->close();
}

// A timer's tick runs its action, except while a program is being
// debugged: a tick that comes while the program stands at a breakpoint
// runs nothing.
TEST_F(EventTest, TimerActionRunsUnlessAProgramIsBeingDebugged) {
  TQelMask mask;
  TQelMaskPage& page = OnePage(mask);
  auto& element = Add<TQelTimerElement>(page, "Uhr");
  element.Action = {1, "Uhr.Hint := \"tick\""};
  auto window = NewWindow();
  Install(*window);
  window->LoadForm(WriteForm(mask));
  window->RegisterFormClass();
  window->OpenDataSets();
  auto* timer = dynamic_cast<TQelTimer*>(window->FindControlByName("Uhr"));
  ASSERT_NE(timer, nullptr);
  ASSERT_TRUE(timer->OnTimer);
  // The tick is given by calling the handler, so the test need not wait for the timer's interval.
  timer->OnTimer(timer);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].substr(0, runs[0].find('@')), "Uhr.Hint := \"tick\"");

  const std::string job = temp.File("probe.job");
  // The job's lines are printed: a page to print on, as the frame's
  // renderer gives one.
  RecordingPrintHooksScope printHooks;
  WriteTestFile(job, "Erste\nZweite\n");
  scripting.CompileFile(nullptr, job);
  scripting.LoadProgram(job);
  // Stops the job at its first line, which gives the test a moment in which a program is surely
  // being debugged.
  scripting.AddBreakpoint("probe.job", 1);
  int paused = 0;
  // Called while the program stands at the breakpoint. The tick is given from here, and DebugRun
  // then lets the job go on; without it the program would stay stopped.
  scripting.OnDebugMessageLoop = [&] {
    ++paused;
    EXPECT_NE(scripting.DebugState(), TEasyDebugState::edsNone);
    timer->OnTimer(timer);
    scripting.DebugRun();
  };
  try {
    scripting.RunJob(window->MainTable()->ScriptingTable(), false, job);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
  // The handler refers to local variables of this test, so it is taken out before they go.
  scripting.OnDebugMessageLoop = nullptr;
  // Without at least one stop the tick would not have been given, and the unchanged number of runs
  // below would prove nothing.
  EXPECT_GE(paused, 1);
  EXPECT_EQ(runs.size(), 1u);
}

// ---- lifecycle

TEST_F(DataWindowTest, AllowCloseOffRefusesInUserModeOnly) {
  auto window = NewWindow();
  window->SetAllowClose(false);
  // The refusal needs both: closing forbidden and user mode on. In design mode the form can be
  // closed whatever the setting.
  window->UserModeFlag = 1;
  EXPECT_FALSE(window->CloseQuery());
  window->UserModeFlag = 0;
  EXPECT_TRUE(window->CloseQuery());
  window->SetAllowClose(true);
  window->UserModeFlag = 1;
  EXPECT_TRUE(window->CloseQuery());
}

TEST_F(DataWindowTest, EmbeddedWindowSitsAt10x10WithoutBorderIcons) {
  QWidget host;
  host.resize(600, 400);
  // The host is the window's parent and frees it as Qt does with children, so the plain pointer
  // must not be deleted here.
  TQelDataWindow* window = TQelDataWindow::CreateEmbedded(&host);
  EXPECT_TRUE(window->Embedded);
  EXPECT_EQ(window->parentWidget(), &host);
  EXPECT_EQ(window->pos(), QPoint(10, 10));
  EXPECT_FALSE(window->isWindow());
  EXPECT_FALSE(window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
}

TEST_F(DataWindowTest, OpenAndFreeLeaveNothing) {
  // The number of rounds can be raised from outside, since a leak per round is easier to see the
  // more rounds there are. A value that is no number gives 0 rounds.
  const char* env = std::getenv("VLN_WINDOW_ROUNDS");
  const int rounds = env != nullptr ? std::atoi(env) : 10;  // 100 under AddressSanitizer
  // One page, the designer's page control, and the older several pages.
  TQelMask single;
  TQelMaskPage& page = OnePage(single);
  Add<TQelLabelElement>(page, "Titel");
  AddFormula(page, "Summe", "Preis*2");
  Add<TQelMacroField>(page, "Los").Action.Text = "x";
  TQelMask designer;
  DesignerPages(designer);
  TQelMask several;
  several.CreateStandardFormats();
  AddEdit(AddPage(several, "Adresse", 0xFF00000Fu, ""), "NameEdit", "Name", 24);
  AddFormula(AddPage(several, "Konto", 0xFF00000Fu, ""), "Summe", "Preis*2");
  int form = 0;
  for (TQelMask* mask : {&single, &designer, &several}) {
    SCOPED_TRACE(form);
    // The counter goes up inside this call, so the file "Runde0.frm" belongs to the class
    // "FormClass_Runde1" on the next line. Each form gets a class name of its own, as the classes
    // have different members.
    const std::string file = WriteForm(*mask, "Runde" + std::to_string(form++) + ".frm");
    FormClassName = "FormClass_Runde" + std::to_string(form);
    for (int i = 0; i < rounds; ++i) {
      auto* window = NewWindow().release();
      window->LoadForm(file);
      // The class stays registered when a window closes, so the first round registers it and the
      // later windows of the same form find it there.
      if (i == 0) {
        EXPECT_GT(window->RegisterFormClass(), 0);
      }
      window->OpenDataSets();
      window->show();
      window->Open();
      window->close();
      // The window frees itself only when this event is delivered; without it the windows would
      // pile up until the end of the test.
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
}

// ---- inspector and error dialog

TEST_F(DataWindowTest, InspectorProtocol) {
  auto window = NewWindow();
  // One row per property: its name, the display name in UTF-8, the number of its editor and
  // whether the inspector lists it. The expression texts have editor 1, the colour 3 and the rest
  // 0.
  struct Row {
    const char* name;
    const char* display;
    int kind;
    bool visible;
  } rows[] = {
      {"Color", "Farbe", 3, true},
      {"EasyAfterExit", "NachVerlassen", 1, true},
      {"EasyOnClose", "BeimSchließen", 1, true},
      {"EasyOnEnter", "BeimBetreten", 1, true},
      {"EasyOnExit", "BeimVerlassen", 1, true},
      {"EasyOnOpen", "BeimÖffnen", 1, true},
      {"Height", "Höhe", 0, true},
      {"TablePage", "TabellarischeSicht", 0, true},
      {"ValidityCondition", "Gültigkeitsbedingung", 1, true},
      {"ValidityErrorMessage", "Ungültigkeitsmeldung", 0, true},
      {"Width", "Breite", 0, true},
      {"Caption", "Caption", 0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string display;
    window->GetPropertyDisplayName(r.name, display);
    // Display names come in the ANSI code page, so the expected text is converted before the
    // comparison.
    EXPECT_EQ(display, hvUtf8ToAnsi(r.display));
    EXPECT_EQ(window->GetPropertyEditorKind(r.name), r.kind);
    EXPECT_EQ(window->IsPropertyVisible(r.name), r.visible);
    EXPECT_FALSE(window->IsPropertyReadOnly(r.name));
    // Preset to true, so that the check fails if the call leaves the variable alone.
    bool hasDialog = true;
    window->HasPropertyDialog(r.name, hasDialog);
    EXPECT_FALSE(hasDialog);
    bool doDefault = false;
    EXPECT_FALSE(window->EditPropertyInDialog(r.name, doDefault));
  }
  ScopedMessageAnswers answers;
  window->OnExpressionError = [](TQelDataWindow&, const EVorlaneDBExpressionError&, const std::string&,
                                 const std::string&) {};
  std::vector<std::string> proposed;
  // Only notes the proposed name and leaves it unchanged, as if the user had accepted the
  // proposal.
  window->OnNewMacro = [&](TQelDataWindow&, std::string& name) { proposed.push_back(name); };
  window->OnGetPropertyValues = [](TQelDataWindow&, const std::string&, std::vector<std::string>& values) {
    values = {"<Neues Makro>", "A"};
  };
  for (const char* p : {"EasyOnOpen", "EasyOnClose", "EasyOnEnter", "EasyOnExit", "EasyAfterExit",
                        "ValidityCondition"})
    EXPECT_TRUE(window->SetPropertyValue(p, "<Neues Makro>"));
  // The proposal is "Form" and the property's name without its first four characters. That turns
  // "EasyOnOpen" into "FormOnOpen" and, by the same cut, "ValidityCondition" into
  // "FormdityCondition".
  EXPECT_EQ(proposed, (std::vector<std::string>{"FormOnOpen", "FormOnClose", "FormOnEnter", "FormOnExit",
                                                "FormAfterExit", "FormdityCondition"}));
  // False means that the value was not handled here and the inspector has to set it in the usual
  // way. That is so for a property without macros and for ordinary text.
  EXPECT_FALSE(window->SetPropertyValue("Width", "<Neues Makro>"));
  EXPECT_FALSE(window->SetPropertyValue("EasyOnOpen", "Irgendwas"));
  EXPECT_EQ(window->GetPropertyValues("EasyOnOpen").size(), 2u);
  // The handler is set and would give two values for any name, so the empty list shows that it is
  // not asked for a property without macros.
  EXPECT_TRUE(window->GetPropertyValues("Width").empty());
  // The assistant's formula goes through the setter; cancelled, handled all the same.
  window->OnFormulaAssistant = [](TQelDataWindow&, const std::string&, std::string& text) {
    text = "Preis + 2";
    return true;
  };
  EXPECT_TRUE(window->SetPropertyValue("EasyOnEnter", "<Formel-Assistent>"));
  EXPECT_EQ(window->Mask().OnEnter, "Preis + 2");
  // False stands for a cancelled assistant. The call still counts as handled, since otherwise the
  // entry's own text would be stored as the formula; the formula set before stays.
  window->OnFormulaAssistant = [](TQelDataWindow&, const std::string&, std::string&) { return false; };
  EXPECT_TRUE(window->SetPropertyValue("EasyOnEnter", "<Formel-Assistent>"));
  EXPECT_EQ(window->Mask().OnEnter, "Preis + 2");
}

TEST_F(DataWindowTest, ExpressionErrorDialogCaptionAndHelp) {
  auto window = NewWindow();
  TQelMask mask;
  OnePage(mask);
  window->LoadForm(WriteForm(mask));
  window->OpenDataSets();
  std::vector<std::string> topics;
  // Catches the help topic the dialog's button asks for, so no help viewer is needed.
  window->OnHelpTopic = [&](const std::string& context) { topics.push_back(context); };
  QString caption, element;
  ScopedDialogAnswerer answerer([&](QDialog& dialog) {
    auto& errorDialog = dynamic_cast<TQelVorlaneExpressionErrorDialog&>(dialog);
    caption = dialog.windowTitle();
    element = errorDialog.ElementEdit()->text();
    // A number of the test's own choice replaces that of the real error, so that the topic does
    // not depend on which error the engine reports.
    errorDialog.SetErrorNumber(-12);
    QTest::mouseClick(errorDialog.HelpButton(), Qt::LeftButton);
    dialog.accept();
  });
  // No error handler is set on this window, so the built-in dialog appears; the answerer fills in
  // the captions and closes it before the call returns.
  EXPECT_TRUE(window->EvaluateCondition("Preis >", "Name", "Bedingung"));
  EXPECT_TRUE(caption.startsWith(QStringLiteral("Fehler im Audruck [")));
  EXPECT_EQ(element.toStdString(), "Name.Bedingung");
  ASSERT_EQ(topics.size(), 1u);
  // The topic is made from the number without its sign, padded to three digits: -12 gives "012".
  EXPECT_EQ(topics[0], "ctxErr012");
  TQelVorlaneExpressionErrorDialog dialog;
  dialog.SetCaption(QStringLiteral("Fehler im Audruck"));
  // The number goes into the title without its sign and in brackets, after the caption set before.
  dialog.SetErrorNumber(-12);
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Fehler im Audruck [12]");
  EXPECT_EQ(dialog.GetHelpContext(), "ctxErr012");
}

}  // namespace

namespace {

// Every form of the form-file fuzz corpus that loads is built into
// controls; the others give their error.  Nothing crashes or hangs.
TEST_F(DataWindowTest, FuzzCorpusFormsBuildOrAreRefused) {
  int built = 0;
  for (const FuzzInput& input : ReadFuzzCorpus("fuzz_form_file")) {
    SCOPED_TRACE(input.name);
    ScopedMessageAnswers answers;
    // The same file name is written anew for each input, so a failure is told apart by the trace
    // and not by the file.
    const std::string file = temp.File("Fuzz.frm");
    WriteTestFile(file, input.Text());
    // Each input gets a window of its own, so nothing left from a refused form can influence the
    // next one.
    auto window = NewWindow();
    try {
      window->LoadForm(file);
      ++built;
    } catch (const std::exception& e) {
      // A refusal must carry a text, because that text is all the user gets to see of it.
      EXPECT_NE(std::string(e.what()), "");
    }
  }
  // At least one input has to load, or the test would also pass with a reader that refuses
  // everything and never builds a control.
  EXPECT_GT(built, 0);
}

}  // namespace
