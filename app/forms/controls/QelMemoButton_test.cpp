// The memo button and the memo editor window it opens: conformance, the
// factory's class for subtype 2 and the element written back, the window
// shown once per button and reopened at its last place, the memo font
// setting, typing and Ctrl+F4 leaving the text in the record, the
// editor's commands enabled whatever the table's state, and the DataField
// list of memo fields only.
#include "app/forms/controls/QelMemoButton.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>

#include "app/forms/controls/QelMemo.h"
#include "app/forms/controls/QelMemoGridButton.h"
#include "app/forms/controls/testsupport/QelControlConformance.h"
#include "app/forms/controls/testsupport/QelTestFormHost.h"
#include "app/forms/model/QelMask.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/forms/windows/QelMemoEditorForm.h"
#include "app/ui/QelMemoFont.h"
#include "components/table/VlnTable.h"
#include "components/testsupport/EngineDataSet.h"
#include "foundation/hvMemoryStream.h"

// Checks the memo button and the memo grid button on a table with one record. Both classes run
// through the shared conformance suite, with a scoped object that registers the control class and
// takes it out again. The fixture then describes a memo element of subtype 2 in a mask and lets
// the host build the control from it. The tests click the button or call ShowEditor and read the
// outcome from the editor window, the button and the record. Deferred deletions are sent by hand,
// as the tests run no event loop that would do it.
class ScopedMemoButtonClass {
 public:
  ScopedMemoButtonClass() { QelRegisterMemoButtonClass(); }
  ~ScopedMemoButtonClass() { QelUnregisterControlClass("TQelDBMemoButton"); }
};

// The suite gets its instance straight from the constructor, while Classes keeps the class name
// registered for whatever the suite creates by name.
template <>
struct QelConformanceTraits<TQelDBMemoButton> {
  static QWidget* Make(IQelFormHost* owner, QWidget* parent) {
    return new TQelDBMemoButton({owner, parent, nullptr, false});
  }
  static constexpr bool kWindowed = true;
  using Classes = ScopedMemoButtonClass;
};
INSTANTIATE_TYPED_TEST_SUITE_P(MemoButton, QelControlConformance, ::testing::Types<TQelDBMemoButton>);

// Unregistering in the destructor leaves the class registry as it was before, so the order of the
// tests does not matter.
class ScopedMemoGridButtonClass {
 public:
  ScopedMemoGridButtonClass() { QelRegisterMemoGridButtonClass(); }
  ~ScopedMemoGridButtonClass() { QelUnregisterControlClass("TQelMemoGridButton"); }
};

template <>
struct QelConformanceTraits<TQelMemoGridButton> {
  static QWidget* Make(IQelFormHost* owner, QWidget* parent) {
    return new TQelMemoGridButton({owner, parent, nullptr, false});
  }
  static constexpr bool kWindowed = true;
  using Classes = ScopedMemoGridButtonClass;
};
INSTANTIATE_TYPED_TEST_SUITE_P(MemoGridButton, QelControlConformance, ::testing::Types<TQelMemoGridButton>);

namespace {

using VlnDataSet::TVlnTable;

class MemoButtonTest : public EngineDataSetTest {
 protected:
  void SetUp() override {
    EngineDataSetTest::SetUp();
    table = std::make_unique<TVlnTable>();
    table->SetDatabaseName("Db");
    table->SetTableName("Kunden");
    auto& defs = table->FieldDefsVln();
    // Nr and Name are no memos, Breit is a wide memo and Akte a second ordinary one, so the
    // inspector's DataField list has something to leave out and must come to Notiz and Akte.
    defs.Add("Nr", dtInteger, false, 0);
    defs.Add("Name", dtString, false, 20);
    defs.Add("Notiz", dtMemo, false, 0);
    defs.Add("Breit", dtWideMemo, false, 0);
    defs.Add("Akte", dtMemo, false, 0);
    table->CreateTable();
    table->Open();
    table->Append();
    // The record is posted, so each test starts in browse state with "alt" in Notiz and can tell
    // an edit from the stored text.
    table->FieldByName("Nr")->SetAsInteger(1);
    table->FieldByName("Notiz")->SetAsString("alt");
    table->Post();
    table->First();
    host.Source.SetDataSet(table.get());
    auto page = QelCreateMaskPage(0);
    auto memo = std::make_unique<TQelMemoField>();
    memo->Name = "Knopf";
    memo->Subtype = 2;
    memo->DataField = "Notiz";
    memo->MemoText = "Notiz...";
    memo->Left = 20;
    memo->Top = 20;
    memo->Right = 220;
    memo->Bottom = 70;
    // Export is allowed by default, so a false AllowExport on the button proves that the element
    // was read. PlainText is the inverse of Formatting: 1 here means false there.
    memo->AllowExport = 0;
    memo->PlainText = 1;
    page->AddElement(std::move(memo));
    host.Mask.AddPage(std::move(page));
    host.BuildControls();
  }
  // The controls go first, while their data source still has its table; then the source lets go of
  // the table before it is freed, as it holds only a plain pointer to it.
  void TearDown() override {
    host.ClearControls();
    host.Source.SetDataSet(nullptr);
    table.reset();
    EngineDataSetTest::TearDown();
  }
  // The cast gives null both when no control has this name and when the factory chose another
  // class, which is why the first test asserts on it.
  TQelDBMemoButton* Button() { return dynamic_cast<TQelDBMemoButton*>(host.FindControl("Knopf")); }

  // Declared first, this registers the class before SetUp builds the controls and is destroyed
  // last, after the host and the table.
  ScopedMemoButtonClass classes;
  std::unique_ptr<TVlnTable> table;
  TQelTestFormHost host;
};

TEST_F(MemoButtonTest, FactoryClassAndElement) {
  TQelDBMemoButton* button = Button();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "Notiz...");
  EXPECT_FALSE(button->AllowExport());
  EXPECT_FALSE(button->Formatting());
  std::string text;
  button->GetElementType(text);
  EXPECT_EQ(text, "Button");
  button->GetQualifiedFieldName(text);
  EXPECT_EQ(text, "Kunden.Notiz");
  // Written back it is a memo element of subtype 2 again, byte for byte.
  std::unique_ptr<TQelMask> captured = host.CaptureMask();
  // Comparing the serialized bytes covers every field the element writes, including ones this test
  // does not name.
  ThvMemoryStream a, b;
  QelWriteMaskElement(a, captured->GetPage(0).GetElement(0));
  QelWriteMaskElement(b, host.Mask.GetPage(0).GetElement(0));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.Memory()), static_cast<size_t>(a.GetSize())),
            std::string(reinterpret_cast<const char*>(b.Memory()), static_cast<size_t>(b.GetSize())));
  // The element pointer starts out empty, so WriteProperties has to create the element itself;
  // Formatting true must then come out as PlainText 0.
  button->SetFormatting(true);
  std::unique_ptr<TQelMaskElement> element;
  button->WriteProperties(element);
  EXPECT_EQ(element->Subtype, 2);
  EXPECT_EQ(dynamic_cast<TQelMemoField&>(*element).PlainText, 0);
  // The inspector: memo fields only; no glyph and no click action.
  EXPECT_EQ(button->GetPropertyValues("DataField"), (std::vector<std::string>{"Notiz", "Akte"}));
  EXPECT_TRUE(button->SetPropertyValue("DataField", "Akte"));
  button->GetDataField(text);
  EXPECT_EQ(text, "Akte");
  EXPECT_FALSE(button->IsPropertyVisible("Glyph"));
  EXPECT_FALSE(button->IsPropertyVisible("OnClickAction"));
  EXPECT_TRUE(button->IsPropertyVisible("Formatting"));
  EXPECT_TRUE(button->IsPropertyVisible("Caption"));
}

TEST_F(MemoButtonTest, OneWindowPerButtonReopenedAtItsPlace) {
  // The memo font is a global setting which the window takes when it is created, so it is set
  // before the first click and put back at the end.
  const std::string savedName = QelMemoFontName;
  const int savedSize = QelMemoFontSize;
  QelMemoFontName = "Liberation Mono";
  QelMemoFontSize = 13;
  host.show();
  TQelDBMemoButton* button = Button();
  QTest::mouseClick(button, Qt::LeftButton);
  TQelMemoEditorForm* first = button->Editor();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->windowTitle(), "Notiz");
  EXPECT_TRUE(first->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(first->Memo()->Text(), "alt");
  EXPECT_FALSE(first->Memo()->Formatting()) << "a plain-text editor";
  EXPECT_FALSE(first->Memo()->AllowExport());
  EXPECT_EQ(first->Memo()->Editor()->font().family(), "Liberation Mono");
  EXPECT_EQ(first->Memo()->Editor()->font().pointSize(), 13);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(button->Editor(), first) << "the same window";
  // The geometry is read back instead of reusing the four numbers, since the window system may
  // adjust what was asked for.
  first->setGeometry(300, 200, 350, 250);
  const QRect place = first->geometry();
  // The guarded pointer turns null when the window is destroyed, so it can be tested where the
  // plain pointer would dangle.
  QPointer<TQelMemoEditorForm> gone(first);
  first->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(gone.isNull()) << "the window frees itself";
  EXPECT_EQ(button->Editor(), nullptr);
  EXPECT_EQ(button->EditorBounds(), place);
  // The earlier window is gone by now, so this click must build a new one and give it the
  // remembered geometry.
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_NE(button->Editor(), nullptr);
  EXPECT_EQ(button->Editor()->geometry(), place);
  button->Editor()->close();
  QelMemoFontName = savedName;
  QelMemoFontSize = savedSize;
  host.hide();
}

TEST_F(MemoButtonTest, TypedTextIsInTheRecordAfterCtrlF4) {
  host.show();
  TQelDBMemoButton* button = Button();
  button->ShowEditor();
  TQelMemoEditorForm* editor = button->Editor();
  ASSERT_NE(editor, nullptr);
  TQelMemoEditorForm* told = nullptr;
  // The button's own handler is wrapped, not replaced: it still has to run so that the button
  // learns of the closing.
  auto previous = editor->OnCloseEditor;
  editor->OnCloseEditor = [&](TQelMemoEditorForm* sender) {
    told = sender;
    previous(sender);
  };
  QTextEdit* text = editor->Memo()->Editor();
  text->setFocus();
  text->moveCursor(QTextCursor::End);
  QTest::keyClicks(text, " und neu");
  // Return and Tab must reach the text as characters and not move the focus; the record then holds
  // them as "\r\n" and "\t".
  QTest::keyClick(text, Qt::Key_Return);
  QTest::keyClick(text, Qt::Key_Tab);
  QTest::keyClicks(text, "x");
  // The release of F4 with Ctrl held is enough to close the editor; no key press is sent.
  QTest::keyRelease(text, Qt::Key_F4, Qt::ControlModifier);
  EXPECT_EQ(told, editor);
  EXPECT_EQ(table->State(), dsEdit) << "moved into the record, not posted";
  EXPECT_EQ(table->FieldByName("Notiz")->AsString(), "alt und neu\r\n\tx");
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(button->Editor(), nullptr);
  // The edit was never posted, so cancelling it returns the table to browse state before it is
  // torn down.
  table->Cancel();
  host.hide();
}

TEST_F(MemoButtonTest, TheEditorsCommandsStayEnabledInBrowse) {
  // Without AutoEdit a memo that found this source would count as read-only in browse state. The
  // editor's memo stops its search at its own window, finds no source and stays editable.
  host.Source.AutoEdit = false;
  TQelDBMemoButton* button = Button();
  // "Fett" is enabled only in a formatted memo, so formatting has to be on before the window is
  // created.
  button->SetFormatting(true);
  button->ShowEditor();
  TQelMemo* memo = button->Editor()->Memo();
  memo->UpdateEditActions();
  for (const char* caption : {"Fett", "Einfügen", "Text laden...", "Ersetzen"})
    EXPECT_TRUE(memo->MenuAction(QString::fromUtf8(caption))->isEnabled()) << caption;
  button->Editor()->close();
  host.Source.AutoEdit = true;
}

TEST_F(MemoButtonTest, AButtonFreedWithItsWindowOpenTakesItAlong) {
  TQelDBMemoButton* button = Button();
  button->ShowEditor();
  QPointer<TQelMemoEditorForm> editor(button->Editor());
  // No deferred deletions are sent after this, so the window must be destroyed together with the
  // button and not merely scheduled for it.
  host.ClearControls();
  EXPECT_TRUE(editor.isNull());
}

// The grid button is built here on the form's host, which plays the grid
// around it: the grid itself is another unit's.
TEST_F(MemoButtonTest, GridButtonOpensTheEditorOnTheSurroundingSource) {
  // Formatting is on here, unlike in the fixture's element, so both values of PlainText get
  // tested.
  TQelMemoField element;
  element.Name = "Zelle";
  element.DataField = "Notiz";
  element.MemoText = "(Memo)";
  element.PlainText = 0;
  element.AllowExport = 0;
  // The host serves as owner and as parent widget, and through the parent the button finds the
  // data source.
  TQelMemoGridButton grid({&host, &host, nullptr, false});
  grid.ReadProperties(element);
  EXPECT_EQ(grid.Edit()->text(), "(Memo)");
  EXPECT_TRUE(grid.Formatting());
  std::string text;
  grid.GetElementType(text);
  EXPECT_EQ(text, "MemoGridButton");
  grid.GetQualifiedFieldName(text);
  EXPECT_EQ(text, "Kunden.Notiz");
  std::unique_ptr<TQelMaskElement> written;
  grid.WriteProperties(written);
  EXPECT_EQ(written->Subtype, 2);
  EXPECT_EQ(dynamic_cast<TQelMemoField&>(*written).PlainText, 0);
  EXPECT_EQ(dynamic_cast<TQelMemoField&>(*written).AllowExport, 0);
  // Its language object answers no member.
  int16_t status = 77;
  grid.ScriptDispatch(233, 1, status, nullptr, 1);
  EXPECT_EQ(status, 77);
  grid.EditButton()->click();
  ASSERT_NE(grid.Editor(), nullptr);
  EXPECT_EQ(grid.Editor()->Memo()->Text(), "alt");
  EXPECT_TRUE(grid.Editor()->Memo()->Formatting());
  grid.Editor()->setGeometry(250, 150, 300, 200);
  const QRect place = grid.Editor()->geometry();
  grid.Editor()->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(grid.Editor(), nullptr);
  // This second window stays open at the end of the test, so the grid button's destructor has to
  // dispose of it.
  grid.EditButton()->click();
  ASSERT_NE(grid.Editor(), nullptr);
  EXPECT_EQ(grid.Editor()->geometry(), place);
  EXPECT_TRUE(grid.IsPropertyVisible("Formatting"));
  EXPECT_FALSE(grid.IsPropertyVisible("OnClickAction"));
}

}  // namespace
