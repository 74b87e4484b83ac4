// The form designer in the frame's object inspector: the selection's rows
// (the shared rows of a multiple selection, the data window when nothing
// else is selected), a value typed in the grid reaching the controls and
// the changed flag and undo copy, the rows' dialog buttons going to the
// designer's editors, the clipboard keys in the grid's edit box acting on
// the text, and the grid following the active child window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "app/designers/form/QelFormEditorFactory.h"
#include "app/designers/form/QelFormEditorForm.h"
#include "app/designers/surface/QelDesignSurface.h"
#include "app/designers/form/testsupport/FormEditorFixture.h"
#include "app/designers/form/testsupport/FormEditorFrameFixture.h"
#include "app/designers/surface/testsupport/DesignWindowFixture.h"
#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/controls/QelControlRoutines.h"
#include "app/forms/window/QelDataWindowFrame.h"
#include "app/shell/QelProjectWindow.h"
#include "app/shell/testsupport/DemoFrame.h"
#include "app/ui/propertygrid/QelPropertyGrid.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/designers/form/QelFormEditorDialogs.h"
#include "app/ui/QelAnsiText.h"
#include "app/ui/QelFontRecord.h"
#include "foundation/hvCodePage.h"

namespace {

TQelPropertyRow RowOf(const std::string& property) {
  TQelPropertyRow row;
  row.Property = property;
  return row;
}

// Labels A and B and the edit Name on a form of 480 x 400 pixels, shown in
// a grid of its own.
class FormEditorGridTest : public FormEditorFixture {
 public:
  void SetUp() override {
    FormEditorFixture::SetUp();
    QApplication::clipboard()->clear();
    TQelMask mask;
    mask.CreateStandardFormats();
    auto page = std::make_unique<TQelMaskPage>();
    page->Width = 1200;
    page->Height = 1000;
    page->AddElement(DesignLabel("A", 100, 100, 350, 150));
    page->AddElement(DesignLabel("B", 100, 200, 350, 250));
    page->AddElement(DesignEdit("Name", "Name", 500, 100));
    mask.AddPage(std::move(page));
    OpenEditor(mask);
    if (HasFatalFailure()) return;
    grid = std::make_unique<TQelPropertyGrid>();
    grid->show();
    editor->SetInspector(grid.get());
  }
  void TearDown() override {
    editor.reset();
    grid.reset();
    QApplication::clipboard()->clear();
    FormEditorFixture::TearDown();
  }

  void SelectNames(const std::vector<std::string>& names) {
    surface->ClearSelection();
    for (const std::string& name : names) surface->Select(Control(name), true);
  }
  int Row(const std::string& property) { return grid->Model().FindRow(property); }
  void Type(const std::string& property, const QString& text) { TypeInInspector(*grid, property, text); }

  std::unique_ptr<TQelPropertyGrid> grid;
};

TEST_F(FormEditorGridTest, TheGridShowsTheSelectionAndTheSharedRowsOfSeveral) {
  // Nothing else selected: the data window.
  ASSERT_EQ(grid->Model().Objects().size(), 1u);
  EXPECT_EQ(grid->Model().Objects()[0].Inspectable, static_cast<IQelInspectable*>(&Window()));

  SelectNames({"A"});
  ASSERT_EQ(grid->Model().Objects().size(), 1u);
  ASSERT_GE(Row("Caption"), 0);
  EXPECT_EQ(grid->Model().Rows()[Row("Caption")].Value, "A");
  EXPECT_EQ(grid->Model().Rows()[Row("Left")].Value, std::to_string(Control("A")->x()));

  // A label and an edit share their position but not the caption.
  SelectNames({"A", "Name"});
  ASSERT_EQ(grid->Model().Objects().size(), 2u);
  EXPECT_EQ(Row("Caption"), -1);
  EXPECT_EQ(Row("DataField"), -1);
  ASSERT_GE(Row("Top"), 0);
  EXPECT_EQ(grid->Model().Rows()[Row("Top")].Value, std::to_string(Control("A")->y()));
  EXPECT_TRUE(grid->Model().Rows()[Row("Left")].Mixed);

  // The two labels: a value typed reaches both.
  SelectNames({"A", "B"});
  Type("Left", QStringLiteral("33"));
  EXPECT_EQ(Control("A")->x(), 33);
  EXPECT_EQ(Control("B")->x(), 33);
}

TEST_F(FormEditorGridTest, AValueTypedInTheGridMarksTheFormAndUndoRestoresIt) {
  SelectNames({"A"});
  Window().CaptureMask();
  const std::string before = ModelBytes();
  EXPECT_FALSE(editor->IsModified());
  Type("Left", QStringLiteral("41"));
  EXPECT_EQ(Control("A")->x(), 41);
  EXPECT_TRUE(editor->IsModified());
  EXPECT_NE(ModelBytes(), before);
  ASSERT_NE(editor->UndoMask(), nullptr);
  EXPECT_EQ(TQelFormFile::ToBytes(*editor->UndoMask()), before);
  editor->Undo();
  EXPECT_EQ(ModelBytes(), before);
  EXPECT_NE(Control("A")->x(), 41);
  // Undo cleared the selection: the grid shows the data window, not the
  // controls undo rebuilt.
  ASSERT_EQ(grid->Model().Objects().size(), 1u);
  EXPECT_EQ(grid->Model().Objects()[0].Inspectable, static_cast<IQelInspectable*>(&Window()));

  // A text that is no value is refused and changes nothing.
  SelectNames({"A"});
  editor->SetModified(false);
  const std::string kept = ModelBytes();
  {
    ScopedMessageAnswers answers;
    Type("Left", QStringLiteral("links"));
    EXPECT_FALSE(answers.Asked().empty());
  }
  EXPECT_FALSE(editor->IsModified());
  EXPECT_EQ(ModelBytes(), kept);
}

TEST_F(FormEditorGridTest, ARowsDialogButtonOpensTheDesignersEditor) {
  SelectNames({"A"});
  const int row = Row("Color");
  ASSERT_GE(row, 0);
  EXPECT_EQ(grid->Model().Rows()[row].Button, btDialog);
  EXPECT_TRUE(grid->Model().Rows()[row].DialogEnabled);
  Window().CaptureMask();
  const std::string before = ModelBytes();
  {
    ScopedDialogAnswerer answer([](QDialog& dialog) { dialog.reject(); });
    EXPECT_FALSE(grid->Model().CallEditor(row));
  }
  EXPECT_FALSE(editor->IsModified());
  int asked = 0;
  {
    ScopedDialogAnswerer answer([&](QDialog& dialog) {
      auto* colours = dynamic_cast<QColorDialog*>(&dialog);
      ASSERT_NE(colours, nullptr);
      ++asked;
      colours->setCurrentColor(QColor(0, 0, 255));
      dialog.accept();
    });
    grid->SelectRow(row);
    ASSERT_NE(grid->DialogButton(), nullptr);
    QTest::mouseClick(grid->DialogButton(), Qt::LeftButton);
  }
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(QelMaskControlOf(Control("A"))->GetColor(), 0x00FF0000u);
  EXPECT_TRUE(editor->IsModified());
  // The dialog marked the form once: the undo copy is the model before it.
  ASSERT_NE(editor->UndoMask(), nullptr);
  EXPECT_EQ(TQelFormFile::ToBytes(*editor->UndoMask()), before);

  // A typed caption marks the form itself.
  editor->SetModified(false);
  Type("Caption", QStringLiteral("Neu"));
  EXPECT_EQ(Control("A")->property("Caption").toString().toStdString(), "Neu");
  EXPECT_TRUE(editor->IsModified());
}

TEST_F(FormEditorGridTest, TheDataWindowShowsTheFormsOwnRows) {
  // Nothing else selected: the form's settings under their German names,
  // the events and the condition with the macro list.
  const struct {
    const char* property;
    const char* shown;
    TQelRowButton button;
  } rows[] = {
      {"Color", "Farbe", btDialog},
      {"EasyOnOpen", "BeimÖffnen", btDropDown},
      {"EasyOnClose", "BeimSchließen", btDropDown},
      {"EasyOnEnter", "BeimBetreten", btDropDown},
      {"EasyOnExit", "BeimVerlassen", btDropDown},
      {"EasyAfterExit", "NachVerlassen", btDropDown},
      {"ValidityCondition", "Gültigkeitsbedingung", btDropDown},
      {"ValidityErrorMessage", "Ungültigkeitsmeldung", btNone},
      {"TablePage", "TabellarischeSicht", btNone},
      {"Width", "Breite", btNone},
      {"Height", "Höhe", btNone},
  };
  for (const auto& expected : rows) {
    SCOPED_TRACE(expected.property);
    const int row = Row(expected.property);
    ASSERT_GE(row, 0) << grid->Model().Dump();
    const TQelPropertyRow& shown = grid->Model().Rows()[row];
    EXPECT_EQ(shown.DisplayName, hvUtf8ToAnsi(expected.shown));
    EXPECT_EQ(grid->ItemOfRow(row)->text(0), QString::fromUtf8(expected.shown));
    EXPECT_EQ(shown.Button, expected.button);
    EXPECT_FALSE(shown.ReadOnly);
    if (expected.button == btDropDown) {
      EXPECT_EQ(shown.Values, (std::vector<std::string>{"", "<Neues Makro>", "<Formel-Assistent>"}));
    }
  }
  EXPECT_EQ(grid->Model().Rows().size(), std::size(rows)) << grid->Model().Dump();
  EXPECT_TRUE(grid->Model().Rows()[Row("Color")].DialogEnabled);
  EXPECT_EQ(grid->Model().Rows()[Row("Width")].Value, std::to_string(Window().width()));
  EXPECT_EQ(grid->Model().Rows()[Row("TablePage")].Value, std::to_string(Window().TablePage));
}

TEST_F(FormEditorGridTest, TheFormsSettingsTypedInTheGridAndUndoneByteForByte) {
  std::vector<std::string> errors;
  Window().OnExpressionError = [&](TQelDataWindow&, const EVorlaneDBExpressionError&, const std::string& element,
                                   const std::string& property) { errors.push_back(element + "." + property); };
  // A size: the window follows and the form is marked.
  Window().CaptureMask();
  const std::string before = ModelBytes();
  Type("Width", QStringLiteral("517"));
  EXPECT_EQ(Window().width(), 517);
  EXPECT_EQ(Window().pos(), QPoint(kQelSurfaceMargin, kQelSurfaceMargin));
  EXPECT_TRUE(editor->IsModified());
  EXPECT_NE(ModelBytes(), before);
  editor->Undo();
  EXPECT_EQ(ModelBytes(), before);
  EXPECT_NE(Window().width(), 517);

  // An event that compiles: the setter writes the model itself, and the
  // undo copy is still the model before it.
  editor->SetModified(false);
  const std::string unset = ModelBytes();
  Type("EasyAfterExit", QStringLiteral("1 + 1"));
  EXPECT_EQ(Window().Mask().OnAfterLeave, "1 + 1");
  EXPECT_TRUE(editor->IsModified());
  ASSERT_NE(editor->UndoMask(), nullptr);
  EXPECT_EQ(TQelFormFile::ToBytes(*editor->UndoMask()), unset);
  editor->Undo();
  EXPECT_EQ(ModelBytes(), unset);
  EXPECT_EQ(Window().Mask().OnAfterLeave, "");

  // One that does not compile is refused with the form's element and the
  // property's German name, and changes nothing.
  editor->SetModified(false);
  Type("EasyOnOpen", QStringLiteral("1 *"));
  EXPECT_EQ(errors, std::vector<std::string>{"Formular.BeimÖffnen"});
  EXPECT_EQ(Window().Mask().OnOpen, "");
  EXPECT_EQ(grid->Model().Rows()[Row("EasyOnOpen")].Value, "");
  EXPECT_FALSE(editor->IsModified());
  EXPECT_EQ(ModelBytes(), unset);
}

TEST_F(FormEditorGridTest, TheWindowsColourRowOpensTheColourDialog) {
  const int row = Row("Color");
  ASSERT_GE(row, 0);
  const uint start = Window().WindowColor();
  Window().CaptureMask();
  const std::string before = ModelBytes();
  // The same colour again leaves an unchanged form unmarked.
  {
    ScopedDialogAnswerer answer([](QDialog& dialog) { dialog.accept(); });
    EXPECT_TRUE(grid->Model().CallEditor(row));
  }
  EXPECT_EQ(Window().WindowColor(), start);
  EXPECT_FALSE(editor->IsModified());
  int asked = 0;
  {
    ScopedDialogAnswerer answer([&](QDialog& dialog) {
      auto* colours = dynamic_cast<QColorDialog*>(&dialog);
      ASSERT_NE(colours, nullptr);
      ++asked;
      EXPECT_EQ(dialog.windowTitle().toStdString(), "Farbauswahl");
      colours->setCurrentColor(QColor(0, 0, 255));
      dialog.accept();
    });
    grid->SelectRow(row);
    ASSERT_NE(grid->DialogButton(), nullptr);
    QTest::mouseClick(grid->DialogButton(), Qt::LeftButton);
  }
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Window().WindowColor(), 0x00FF0000u);
  EXPECT_EQ(Window().palette().color(QPalette::Window), QColor(0, 0, 255));
  EXPECT_TRUE(editor->IsModified());
  EXPECT_EQ(Window().Mask().GetPage(0).Color, 0x00FF0000u);
  editor->Undo();
  EXPECT_EQ(ModelBytes(), before);
  EXPECT_EQ(Window().WindowColor(), start);
}

TEST_F(FormEditorGridTest, AFontRowShowsTheFormatAndItsButtonChoosesAnother) {
  SelectNames({"A"});
  const int row = Row("Font");
  ASSERT_GE(row, 0) << grid->Model().Dump();
  const TQelMask& mask = Window().Mask();
  ASSERT_GT(mask.GetFormatCount(), 2);
  IQelMaskControl* a = QelMaskControlOf(Control("A"));
  EXPECT_EQ(grid->Model().Rows()[row].DisplayName, "Schriftart");
  EXPECT_EQ(grid->Model().Rows()[row].Value, mask.GetFormat(a->GetFontNo()).Name);
  EXPECT_TRUE(grid->Model().Rows()[row].ReadOnly);
  EXPECT_EQ(grid->Model().Rows()[row].Button, btDialog);
  ASSERT_TRUE(grid->Model().Rows()[row].DialogEnabled);
  Window().CaptureMask();
  const std::string before = ModelBytes();
  int asked = 0;
  {
    ScopedDialogAnswerer answer([&](QDialog& dialog) {
      auto* fonts = dynamic_cast<TQelFontListDialog*>(&dialog);
      ASSERT_NE(fonts, nullptr);
      ++asked;
      EXPECT_EQ(fonts->Selected(), a->GetFontNo());
      fonts->List()->setCurrentRow(2);
      dialog.accept();
    });
    grid->SelectRow(row);
    ASSERT_NE(grid->DialogButton(), nullptr);
    QTest::mouseClick(grid->DialogButton(), Qt::LeftButton);
  }
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(a->GetFontNo(), 2);
  EXPECT_EQ(a->GetFont(), QelFontFromRecord(mask.GetFormat(2).Font.Bytes));
  EXPECT_EQ(grid->Model().Rows()[Row("Font")].Value, mask.GetFormat(2).Name);
  EXPECT_TRUE(editor->IsModified());
  ASSERT_NE(editor->UndoMask(), nullptr);
  EXPECT_EQ(TQelFormFile::ToBytes(*editor->UndoMask()), before);

  // A control keeping its own font shows the font itself.
  a->SetFontNo(-1);
  a->SetFont(QFont(QStringLiteral("Courier New"), 13));
  grid->Refresh();
  EXPECT_EQ(grid->Model().Rows()[Row("Font")].Value, QelQStringToAnsi(a->GetFont().family()) + ", 13 pt");
}

TEST_F(FormEditorGridTest, ClipboardKeysInTheGridsEditBoxActOnTheText) {
  SelectNames({"A"});
  Window().CaptureMask();
  const std::string before = ModelBytes();
  grid->SelectRow(Row("Caption"));
  QLineEdit* edit = grid->ValueEdit();
  ASSERT_NE(edit, nullptr);
  edit->setFocus();
  QApplication::setActiveWindow(grid.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(grid.get()));
  edit->setFocus();
  ASSERT_TRUE(edit->hasFocus());
  edit->setText(QStringLiteral("Anfang"));
  edit->setSelection(0, 3);

  // Copy and paste go through the commands the designer's menu and keys run.
  editor->CopySelection();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "Anf");
  edit->setCursorPosition(6);
  editor->Paste();
  EXPECT_EQ(edit->text().toStdString(), "AnfangAnf");
  edit->setSelection(0, 2);
  editor->DeleteSelection();
  EXPECT_EQ(edit->text().toStdString(), "fangAnf");
  editor->CutSelection();
  EXPECT_EQ(SelectedNames(*surface), std::vector<std::string>{"A"});
  EXPECT_NE(Control("A"), nullptr);
  EXPECT_EQ(ModelBytes(), before);
  EXPECT_FALSE(editor->IsModified());

  // Out of the edit box the commands act on the controls again.
  edit->clearFocus();
  editor->DeleteSelection();
  EXPECT_EQ(Control("A"), nullptr);
}

class FormEditorGridFrameTest : public FormEditorFrameFixture {};

TEST_F(FormEditorGridFrameTest, TheGridFollowsTheActiveChildWindow) {
  ScopedMessageAnswers answers;
  TQelPropertyGrid* inspector = frame->ProjectWindow()->Inspector();
  ASSERT_NE(inspector, nullptr);
  auto* editor = dynamic_cast<TQelFormEditorForm*>(frame->OpenElementWindow("Kunden.Kunden", 4, 1));
  ASSERT_NE(editor, nullptr);
  frame->show();
  QApplication::setActiveWindow(frame.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
  frame->ChildWindowActivate(editor);
  editor->Designer()->Select(editor->DataWindow()->FindControlByName("NameEdit"));
  ASSERT_EQ(inspector->Model().Objects().size(), 1u);
  EXPECT_NE(inspector->Model().FindRow("DataField"), -1) << inspector->Model().Dump();
  EXPECT_TRUE(inspector->Model().OnEnableExternalEditor(RowOf("Font")));

  // Keys typed in the grid's edit box edit its text; the designer's
  // commands leave the selected control alone meanwhile.
  QWidget* nameEdit = editor->DataWindow()->FindControlByName("NameEdit");
  const int nameRow = inspector->Model().FindRow("QelName");
  ASSERT_GE(nameRow, 0) << inspector->Model().Dump();
  inspector->SelectRow(nameRow);
  QLineEdit* edit = inspector->ValueEdit();
  ASSERT_NE(edit, nullptr);
  edit->setFocus();
  ASSERT_TRUE(edit->hasFocus());
  QApplication::clipboard()->clear();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "NameEdit");
  QTest::keyClick(edit, Qt::Key_End);
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Home);
  QTest::keyClick(edit, Qt::Key_Delete);
  EXPECT_EQ(edit->text().toStdString(), "ameEditNameEdit");
  editor->Action("ActEditDelete")->trigger();
  editor->Action("ActEditPaste")->trigger();
  EXPECT_EQ(SelectedNames(*editor->Designer()), std::vector<std::string>{"NameEdit"});
  EXPECT_EQ(editor->DataWindow()->FindControlByName("NameEdit"), nameEdit);
  EXPECT_FALSE(editor->IsModified());
  edit->setText(QStringLiteral("NameEdit"));
  edit->setModified(false);

  // Another child: the designer's rows leave the grid with its events.
  TQelStandardForm* data = frame->OpenElementWindow("Kunden.Kunden", 4, 0);
  ASSERT_NE(data, nullptr);
  frame->ChildWindowActivate(data);
  EXPECT_TRUE(inspector->Model().Objects().empty());
  EXPECT_TRUE(!inspector->Model().OnEnableExternalEditor || !inspector->Model().OnEnableExternalEditor(RowOf("Font")));

  // Back in the designer the selection shows again.
  frame->ChildWindowActivate(editor);
  ASSERT_EQ(inspector->Model().Objects().size(), 1u);
  EXPECT_NE(inspector->Model().FindRow("DataField"), -1);
  editor->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(inspector->Model().Objects().empty());
}

}  // namespace
