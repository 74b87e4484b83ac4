// The designer's dialogs alone and as the window uses them: "Ausdruck" on a
// double click, "Farbauswahl", the report options with sort order and
// selection, the designer options and their settings, and the window's
// adapters in the frame's property grid.
#include "app/reports/designer/QelReportDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QFileDialog>
#include <QSpinBox>
#include <QListWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>
#include <QTest>
#include <QTreeWidget>

#include "app/reports/designer/QelReportForm.h"
#include "app/reports/designer/ReportDesignerSettings.h"
#include "app/ui/propertygrid/QelPropertyGrid.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "foundation/testsupport/TempDir.h"

#include <fstream>
#include "platform/hvUserSettings.h"

namespace {

// The brackets tell a selected row with an empty caption, "[]", from no selection at all, which
// gives an empty string.
std::string Selected(const QTreeWidget* view) {
  std::string out;
  for (const QTreeWidgetItem* item : view->selectedItems()) out += "[" + item->text(0).toStdString() + "]";
  return out;
}

// Each order opens a fresh dialog. Orders written in lower case must find their row, and "Nummer"
// and "GIBTSNICHT", which have no row, must leave the list without a selection.
TEST(ReportOptionsDialog, RowsAndTheCurrentOrder) {
  const std::vector<std::pair<std::string, std::string>> indexes = {{"NAME", "Name"}, {"ORT", "Ort;Name"}};
  const struct {
    const char* order;
    const char* selected;
  } cases[] = {{"", "[]"}, {"markierung", "[Markierung]"}, {"ort", "[ORT]"}, {"Nummer", ""}, {"GIBTSNICHT", ""}};
  for (const auto& c : cases) {
    TQelReportOptionsDialog dialog(nullptr, "Ort = 'Bonn'", c.order, indexes);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Bericht-Eigenschaften");
    QTreeWidget* view = dialog.SortOrderListView();
    // Two fixed rows and the two indexes. The ASSERT stops the test before the loop below would
    // read a row that isn't there.
    ASSERT_EQ(view->topLevelItemCount(), 4);
    std::string rows;
    for (int i = 0; i < 4; ++i)
      rows += view->topLevelItem(i)->text(0).toStdString() + "|" + view->topLevelItem(i)->text(1).toStdString() + "\n";
    EXPECT_EQ(rows, "|Vorhandene Sortierung verwenden\nMarkierung|Nur markierte Datensätze\nNAME|Name\nORT|Ort;Name\n");
    EXPECT_EQ(Selected(view), c.selected) << c.order;
    EXPECT_EQ(dialog.SelectionMemo()->toPlainText().toStdString(), "Ort = 'Bonn'");
  }
}

// Gives each test a form with one page: two memos one below the other, a group header band under
// them, and nothing selected by the fixture itself.
class ReportFormDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TQelReportForm>();
    form->ElementName = "Kunden.Liste";
    // The report belongs to the form, and the designer is later given a pointer to this same
    // object, so what the tests change through the designer is the form's report.
    TfrReport& r = form->frReport();
    r.Clear();
    TfrPage& page = r.AddPage();
    for (const char* name : {"Memo1", "Memo2"}) {
      auto m = std::make_unique<TfrMemoView>();
      m->Name = name;
      m->Left = 48;
      // name[4] is the digit after "Memo": '1' puts the memo at 48, the other one at 120, so the
      // two don't overlap and a click can tell them apart.
      m->Top = name[4] == '1' ? 48 : 120;
      m->Width = 100;
      m->Height = 18;
      m->Memo = {std::string("[Kunden.") + name + "]"};
      // The page takes the object over; m is empty afterwards, so its fields must be set before
      // this.
      page.Add(std::move(m));
    }
    auto band = std::make_unique<TfrBandView>(btGroupHeader);
    band->Name = "Gruppe";
    band->Top = 300;
    band->Width = 600;
    band->Height = 36;
    band->Condition = "[Kunden.Ort]";
    page.Add(std::move(band));
    // The designer is given the report once the page and its objects are in place.
    form->Designer()->SetReport(&r);
    form->resize(700, 500);
  }
  // Looks an object up by name on the current page. The page keeps ownership, and the tests fetch
  // the pointer anew at each use instead of holding it across edits.
  TfrView* Obj(const char* name) { return form->Designer()->CurrentPage()->FindObject(name); }
  std::unique_ptr<TQelReportForm> form;
};

TEST_F(ReportFormDialogs, ADoubleClickOpensAusdruckAndOkSetsTheText) {
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  std::string shown;
  // Has to be in place before the double click, because the dialog runs modally inside that event
  // and is answered from here.
  ScopedDialogAnswerer answer([&](QDialog& d) {
    // Casting to a reference throws if a different kind of dialog opens, so the wrong dialog fails
    // the test.
    auto& dialog = dynamic_cast<TQelReportExpressionDialog&>(d);
    shown = dialog.windowTitle().toStdString() + ": " + dialog.Memo()->toPlainText().toStdString();
    EXPECT_TRUE(dialog.AssistantButton()->isEnabled());  // the formula assistant
    dialog.Memo()->setPlainText("Kunde: [Kunden.Name]\nOrt: [Kunden.Ort]");
    // Clicks the real button instead of calling accept(), which also covers its object name and
    // its connection.
    QTest::mouseClick(dialog.findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
  });
  QWidget* page = form->Designer()->PageWidget();
  // The point 60,125 lies in Memo2, which spans 48 to 148 across and 120 to 138 down. Memo1 ends
  // at 66, so it must keep its text.
  QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, QPoint(60, 125));
  QTest::mouseDClick(page, Qt::LeftButton, Qt::NoModifier, QPoint(60, 125));
  QTest::mouseRelease(page, Qt::LeftButton, Qt::NoModifier, QPoint(60, 125));
  EXPECT_EQ(shown, "Ausdruck: [Kunden.Memo2]");
  // The line break typed into the dialog becomes a boundary between two entries, and no line end
  // is left in either string.
  EXPECT_EQ(Obj("Memo2")->Memo, (std::vector<std::string>{"Kunde: [Kunden.Name]", "Ort: [Kunden.Ort]"}));
  EXPECT_EQ(Obj("Memo1")->Memo, std::vector<std::string>{"[Kunden.Memo1]"});
  EXPECT_TRUE(form->IsModified());
}

TEST_F(ReportFormDialogs, AusdruckOkSetsEverySelectedMemoAndCancelNone) {
  form->Designer()->Select({Obj("Memo1"), Obj("Memo2")});
  auto views = form->Designer()->ViewAdapters();
  ASSERT_EQ(views.size(), 2u);
  {
    // The inner scope ends this answerer before the next one, which accepts, is set up.
    ScopedDialogAnswerer cancel([](QDialog& d) { d.reject(); });
    EXPECT_FALSE(form->EditDataField(*views.front()));
    EXPECT_EQ(Obj("Memo1")->Memo, std::vector<std::string>{"[Kunden.Memo1]"});
  }
  ScopedDialogAnswerer ok([](QDialog& d) {
    auto& dialog = dynamic_cast<TQelReportExpressionDialog&>(d);
    // The first adapter's text is shown (the last selected).
    EXPECT_EQ(dialog.Memo()->toPlainText().toStdString(), "[Kunden.Memo2]");
    dialog.Memo()->setPlainText("[Kunden.Nr]");
    dialog.accept();
  });
  // The call gets one adapter, yet both selected memos must receive the text.
  EXPECT_TRUE(form->EditDataField(*views.front()));
  EXPECT_EQ(Obj("Memo1")->Memo, std::vector<std::string>{"[Kunden.Nr]"});
  EXPECT_EQ(Obj("Memo2")->Memo, std::vector<std::string>{"[Kunden.Nr]"});
  // One undo step brings both back.
  form->ActEditUndo->trigger();
  EXPECT_EQ(Obj("Memo1")->Memo, std::vector<std::string>{"[Kunden.Memo1]"});
}

TEST_F(ReportFormDialogs, GroupConditionAndColours) {
  form->Designer()->Select({Obj("Gruppe")});
  {
    ScopedDialogAnswerer ok([](QDialog& d) {
      auto& dialog = dynamic_cast<TQelReportExpressionDialog&>(d);
      EXPECT_EQ(dialog.Memo()->toPlainText().toStdString(), "[Kunden.Ort]");
      dialog.Memo()->setPlainText("[Kunden.PLZ]");
      dialog.accept();
    });
    // The band's condition is edited in the same dialog as a memo's text, and the result goes to
    // Condition.
    EXPECT_TRUE(form->EditGroupCondition(*form->Designer()->ViewAdapters().front()));
  }
  EXPECT_EQ(static_cast<TfrBandView*>(Obj("Gruppe"))->Condition, "[Kunden.PLZ]");

  form->Designer()->Select({Obj("Memo1"), Obj("Memo2")});
  Obj("Memo2")->FillColor = 0x0000FF;  // red, the first adapter's
  // One answerer serves two nested dialogs. ChooseOther() opens the QColorDialog while the outer
  // call is still running, so the lambda is entered a second time and takes the branch where the
  // cast gives null.
  ScopedDialogAnswerer colour([](QDialog& d) {
    auto* dialog = dynamic_cast<TQelReportColorDialog*>(&d);
    if (dialog == nullptr) {
      // The platform's chooser, opened by "Weitere...".
      auto& chooser = dynamic_cast<QColorDialog&>(d);
      chooser.setCurrentColor(QColor(0x12, 0x34, 0x56));
      chooser.accept();
      return;
    }
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Farbauswahl");
    EXPECT_EQ(dialog->Colour(), 0x0000FFu);
    // The report's 0x0000FF has red in its low byte, which Qt names "#ff0000".
    EXPECT_EQ(dialog->ColourBox()->currentText().toStdString(), "#ff0000");
    dialog->ChooseOther();
    dialog->accept();
  });
  // With true the fill colour is edited. Both memos get 0x563412, that is red 0x12, green 0x34 and
  // blue 0x56, and the frame colour must stay black.
  EXPECT_TRUE(form->EditColour(*form->Designer()->ViewAdapters().front(), true));
  EXPECT_EQ(Obj("Memo1")->FillColor, 0x563412u);
  EXPECT_EQ(Obj("Memo2")->FillColor, 0x563412u);
  EXPECT_EQ(Obj("Memo1")->FrameColor, kfrBlack);
}

TEST_F(ReportFormDialogs, ReportOptionsSetOrderAndSelection) {
  form->Report.SortOrder = "Nummer";
  form->Report.Selection = "Ort = 'Bonn'";
  {
    // "Nummer" is no row: none is selected; OK without a row keeps it.
    ScopedDialogAnswerer ok([](QDialog& d) {
      auto& dialog = dynamic_cast<TQelReportOptionsDialog&>(d);
      EXPECT_TRUE(dialog.SortOrderListView()->selectedItems().isEmpty());
      dialog.SelectionMemo()->setPlainText("Ort = 'Köln'");
      dialog.accept();
    });
    form->ActReportOptions->trigger();
  }
  EXPECT_EQ(form->Report.SortOrder, "Nummer");
  // The source text is UTF-8, but the report keeps one byte, 0xF6, for the "ö". The escape ends
  // before the "l", which is not a hex digit.
  EXPECT_EQ(form->Report.Selection, "Ort = 'K\xF6ln'");
  EXPECT_TRUE(form->IsModified());
  // Clears the flag, so the next IsModified() check speaks for the following step alone.
  form->Designer()->SetModified(false);
  {
    ScopedDialogAnswerer ok([](QDialog& d) {
      auto& dialog = dynamic_cast<TQelReportOptionsDialog&>(d);
      // Row 1 is "Markierung". Selecting it is enough, because the dialog's SortOrder() reads the
      // selection and not the current item.
      dialog.SortOrderListView()->topLevelItem(1)->setSelected(true);
      dialog.accept();
    });
    form->ActReportOptions->trigger();
  }
  EXPECT_EQ(form->Report.SortOrder, "Markierung");
  EXPECT_TRUE(form->IsModified());
  form->Designer()->SetModified(false);
  {
    ScopedDialogAnswerer cancel([](QDialog& d) {
      auto& dialog = dynamic_cast<TQelReportOptionsDialog&>(d);
      // Choosing another row before cancelling shows that reject drops the choice and leaves the
      // modified flag off.
      dialog.SortOrderListView()->topLevelItem(0)->setSelected(true);
      dialog.reject();
    });
    form->ActReportOptions->trigger();
  }
  EXPECT_EQ(form->Report.SortOrder, "Markierung");
  EXPECT_FALSE(form->IsModified());
}

TEST_F(ReportFormDialogs, DesignerOptionsRoundTripAndMillimetresInTheInspector) {
  TempDir dir;
  const std::string settings = dir.File("settings.ini");
  // Set before the options are edited, so they are stored in the temporary directory's file.
  form->SetSettingsFile(settings);
  EXPECT_EQ(form->Designer()->GridSize, 8);
  auto* grid = new TQelPropertyGrid(form.get());
  form->SetInspector(grid);
  form->Designer()->Select({Obj("Memo1")});
  ScopedDialogAnswerer options([](QDialog& d) {
    auto& dialog = dynamic_cast<TQelReportDesignerOptionsDialog&>(d);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Berichteditor-Einstellungen");
    EXPECT_TRUE(dialog.GridButton(8)->isChecked());
    EXPECT_TRUE(dialog.UnitsButton(0)->isChecked());
    // Checking 18 also unchecks 8, as both buttons sit in the same group box; the units in the
    // other box are not affected.
    dialog.GridButton(18)->setChecked(true);
    dialog.UnitsButton(1)->setChecked(true);
    dialog.ShowGridBox()->setChecked(false);
    dialog.accept();
  });
  form->ActEditorOptions->trigger();
  EXPECT_EQ(form->Designer()->GridSize, 18);
  EXPECT_FALSE(form->Designer()->ShowGrid);
  // The answerer did not touch this box, so its value must pass through the dialog unchanged.
  EXPECT_TRUE(form->Designer()->GridAlign);
  // Memo1 at 48,48 100x18 units: 13, 13, 28 and 5 whole millimetres.
  const std::string rows = grid->Model().Dump();
  // At 3.6 units to the millimetre, 48 is 13.3, 100 is 27.8 and 18 is exactly 5. The bar after the
  // number closes the value, so "13" can't match the start of "130".
  for (const char* row : {"Links = 13 |", "Oben = 13 |", "Breite = 28 |", "Höhe = 5 |"})
    EXPECT_NE(rows.find(row), std::string::npos) << row << "\n" << rows;

  // Kept across runs: the next window starts with them.
  TQelReportForm next;
  // The first form is still alive here, so the options must have reached the file when the dialog
  // was accepted and not when the window is destroyed.
  next.SetSettingsFile(settings);
  EXPECT_EQ(next.Designer()->GridSize, 18);
  EXPECT_FALSE(next.Designer()->ShowGrid);
  EXPECT_EQ(next.Designer()->Units, 1);
  form->SetInspector(nullptr);
}

TEST(ReportDesignerSettings, TheSixDefaultsAreWrittenEveryTime) {
  TempDir dir;
  const std::string file = dir.File("settings.ini");
  {
    ThvRegistry registry(file);
    // Starts with the opposite of the default, so the "1" expected below proves that an existing
    // value is overwritten. ObjInspVisible is not among the six and must survive the write.
    registry.WriteString(kReportDesignerFormKey, "BandTitles", "0");
    registry.WriteString(kReportDesignerFormKey, "ObjInspVisible", "1");  // the designer's own
    ASSERT_TRUE(registry.Save());
  }
  ASSERT_TRUE(SaveReportDesignerDefaults(file));
  // A new registry object is loaded from the file, so the checks see what was really written to
  // disk.
  const ThvRegistry registry(file);
  const struct {
    const char* name;
    const char* value;
  } values[] = {{"GrayButtons", "0"}, {"EditAfterInsert", "0"},    {"PagePosition", "3"},
                {"BandTitles", "1"},  {"LocalizedPropNames", "0"}, {"DisableUndo", "0"}, {"ObjInspVisible", "1"}};
  for (const auto& v : values) {
    std::string got;
    // The key is spelled out instead of using kReportDesignerFormKey, so a change of the constant
    // that would lose users' stored settings fails here.
    ASSERT_EQ(registry.ReadString("Software\\Halvane\\VorlaneDB Studio 4\\ReportDesigner\\Form\\ThvReportDesigner",
                                  v.name, got),
              ThvRegistryRead::Ok)
        << v.name;
    EXPECT_EQ(got, v.value) << v.name;
  }
}

TEST(ReportDesignerSettings, DamagedValuesKeepTheDefaults) {
  TempDir dir;
  const std::string file = dir.File("settings.ini");
  {
    ThvRegistry registry(file);
    // None of the three values is one the designer offers: 7 is no grid size, 3 lies past the
    // units 0 to 2, and "ja" is not taken as a flag.
    registry.WriteInteger(kReportDesignerFormKey, "GridSize", 7);
    registry.WriteInteger(kReportDesignerFormKey, "Units", 3);
    registry.WriteString(kReportDesignerFormKey, "ShowGrid", "ja");
    ASSERT_TRUE(registry.Save());
  }
  const ReportDesignerOptions o = LoadReportDesignerOptions(file);
  // A damaged size falls back to the default of 8 here, whereas GridButton() in the dialog would
  // turn a 7 into 4.
  EXPECT_EQ(o.GridSize, 8);
  EXPECT_EQ(o.Units, 0);
  EXPECT_TRUE(o.ShowGrid);
}

TEST_F(ReportFormDialogs, TheInspectorShowsTheAdaptersAndItsTextBoxTakesTheClipboardKeys) {
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  // The grid is a window of its own here, so the focus can move between it and the form. It is
  // destroyed at the end of the test, before the fixture's form.
  auto owner = std::make_unique<TQelPropertyGrid>();
  TQelPropertyGrid* grid = owner.get();
  form->SetInspector(grid);
  // Nothing selected: the page.
  EXPECT_NE(grid->Model().Dump().find("Papierformat = A4"), std::string::npos);
  form->Designer()->Select({Obj("Memo1")});
  EXPECT_NE(grid->Model().Dump().find("Name = Memo1"), std::string::npos);

  owner->show();
  grid->SelectRow(grid->Model().FindRow("Name"));
  QLineEdit* edit = grid->ValueEdit();
  ASSERT_NE(edit, nullptr);
  owner->activateWindow();
  edit->setFocus();
  // A widget has the keyboard focus only in an active window, so the test must wait for that
  // before the clipboard actions can be expected to reach the text box.
  ASSERT_TRUE(QTest::qWaitForWindowActive(owner.get()));
  ASSERT_TRUE(edit->hasFocus());
  // Marks "Memo" in "Memo1". Copy keeps the text, cut leaves "1", paste at the start restores
  // "Memo1", and delete then removes the one character after the cursor.
  edit->setSelection(0, 4);
  form->ActEditCopy->trigger();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "Memo");
  form->ActEditCut->trigger();
  EXPECT_EQ(edit->text().toStdString(), "1");
  edit->setCursorPosition(0);
  form->ActEditPaste->trigger();
  EXPECT_EQ(edit->text().toStdString(), "Memo1");
  edit->setCursorPosition(0);
  form->ActEditDelete->trigger();
  EXPECT_EQ(edit->text().toStdString(), "emo1");
  // The objects stayed.
  EXPECT_NE(Obj("Memo1"), nullptr);
  // Both memos and the band are still there, so none of the four commands reached the page.
  EXPECT_EQ(form->Designer()->CurrentPage()->Objects().size(), 3u);

  // With the focus on the page the commands work on the objects, and the
  // grid shows the adapters anew after each.
  owner->hide();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  form->Designer()->PageWidget()->setFocus();
  form->Designer()->Select({Obj("Memo2")});
  form->ActEditCopy->trigger();
  form->ActEditPaste->trigger();
  EXPECT_EQ(form->Designer()->CurrentPage()->Objects().size(), 4u);
  // The pasted copy is the new selection, and its name is read from there because the test does
  // not presume what it is called.
  const std::string pasted = form->Designer()->Selection().front()->Name;
  EXPECT_NE(grid->Model().Dump().find("Name = " + pasted + " |"), std::string::npos) << grid->Model().Dump();
  form->ActEditDelete->trigger();
  EXPECT_EQ(form->Designer()->CurrentPage()->Objects().size(), 3u);
  // Deleting the pasted object leaves nothing selected, so the grid goes back to the page's
  // properties.
  EXPECT_NE(grid->Model().Dump().find("Papierformat"), std::string::npos) << grid->Model().Dump();
  // The grid is about to be destroyed while the form lives on, so the form must let go of it
  // first.
  form->SetInspector(nullptr);
}

TEST_F(ReportFormDialogs, DisplayFormatSetsEveryMemo) {
  // Gives the two memos different formats at the start, so equal results afterwards show that both
  // were written.
  static_cast<TfrMemoView*>(Obj("Memo2"))->FormatKind = fmtNumber;
  static_cast<TfrMemoView*>(Obj("Memo2"))->FormatText = "#,##0.00";
  form->Designer()->Select({Obj("Memo1"), Obj("Memo2")});
  const struct {
    int kind;
    const char* text;
    const char* stored;
  } cases[] = {{fmtDate, "dd.mm.yyyy", "dd.mm.yyyy"}, {fmtNone, "bleibt nicht", ""}};
  for (const auto& c : cases) {
    ScopedDialogAnswerer answer([&](QDialog& d) {
      auto& dialog = dynamic_cast<TQelReportFormatDialog&>(d);
      EXPECT_EQ(dialog.windowTitle().toStdString(), "Format");
      // A change made by code also sends currentIndexChanged, so the text box is enabled or
      // disabled before the checks below.
      dialog.KindBox()->setCurrentIndex(c.kind);
      // setText works on a disabled box too. In the fmtNone case "bleibt nicht" really stands in
      // it, and the dialog has to leave it out of the result.
      dialog.TextEdit()->setText(c.text);
      EXPECT_EQ(dialog.TextEdit()->isEnabled(), c.kind != fmtNone);
      dialog.accept();
    });
    form->Designer()->SetModified(false);
    EXPECT_TRUE(form->EditDisplayFormat(*form->Designer()->ViewAdapters().front()));
    for (const char* name : {"Memo1", "Memo2"}) {
      EXPECT_EQ(static_cast<TfrMemoView*>(Obj(name))->FormatKind, c.kind) << name;
      EXPECT_EQ(static_cast<TfrMemoView*>(Obj(name))->FormatText, c.stored) << name;
    }
    EXPECT_TRUE(form->IsModified());
  }
}

TEST_F(ReportFormDialogs, PictureDialogFilterAndLoadFailure) {
  TempDir dir;
  auto picture = std::make_unique<TQelPictureView>();
  picture->Name = "Bild1";
  picture->Width = picture->Height = 36;
  form->Designer()->CurrentPage()->Add(std::move(picture));
  form->Designer()->Select({Obj("Bild1")});
  const std::string bad = dir.File("kaputt.bmp");
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // dialog picks it.
  std::ofstream(bad) << "kein Bild";
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  const std::string good = dir.File("rot.bmp");
  ASSERT_TRUE(image.save(QString::fromStdString(good)));

  std::string chosen;
  // Captures chosen by reference, so the same answerer picks the broken file first and the good
  // one later.
  ScopedDialogAnswerer files([&](QDialog& d) {
    auto& dialog = dynamic_cast<QFileDialog&>(d);
    EXPECT_EQ(dialog.nameFilters().join("|").toStdString(), "All (*.gif *.bmp *.wmf *.jpg *.jpeg)");
    dialog.selectFile(QString::fromStdString(chosen));
    d.accept();
  });
  {
    chosen = bad;
    ScopedMessageAnswers answers;
    form->Designer()->SetModified(false);
    EXPECT_FALSE(form->EditPicture(*form->Designer()->ViewAdapters().front()));
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].caption.toStdString(), "Fehler");
    EXPECT_EQ(answers.Asked()[0].text.toStdString(), "Fehler beim Laden des Bildes.\r\nDas Bildformat wird nicht unterstützt.");
    // A failed load must leave the picture empty and the report unmodified.
    EXPECT_TRUE(static_cast<TfrPictureView*>(Obj("Bild1"))->Picture.empty());
    EXPECT_FALSE(form->IsModified());
  }
  chosen = good;
  ScopedMessageAnswers none;
  EXPECT_TRUE(form->EditPicture(*form->Designer()->ViewAdapters().front()));
  EXPECT_TRUE(none.Asked().empty());
  // "BM" are the first two bytes of a BMP file, so the view holds encoded image data and not a
  // path.
  EXPECT_EQ(static_cast<TfrPictureView*>(Obj("Bild1"))->Picture.substr(0, 2), "BM");
  EXPECT_TRUE(form->IsModified());
}

TEST_F(ReportFormDialogs, PageOptionsWriteThePage) {
  TfrPage& page = *form->Designer()->CurrentPage();
  // 36 units are exactly 10 mm, a margin that can go through the dialog without rounding.
  page.MarginLeft = 36;
  ScopedDialogAnswerer answer([](QDialog& d) {
    auto& dialog = dynamic_cast<TQelReportPageDialog&>(d);
    EXPECT_EQ(dialog.PaperBox()->currentText().toStdString(), "A4");
    EXPECT_EQ(dialog.PaperBox()->count(), 20);
    EXPECT_EQ(dialog.Margin(0)->value(), 10);
    dialog.PaperBox()->setCurrentText("A5");
    dialog.LandscapeButton()->setChecked(true);
    dialog.Margin(1)->setValue(15);
    dialog.OwnMarginsBox()->setChecked(false);
    dialog.ColumnsBox()->setValue(2);
    dialog.GapBox()->setValue(5);
    dialog.accept();
  });
  form->ActPageProperties->trigger();
  EXPECT_EQ(page.PaperSize, 11);
  EXPECT_EQ(page.Orientation, poLandscape);
  // The left margin was not touched, but Apply() writes it all the same: 36 units became 10 mm and
  // then 36 again.
  EXPECT_EQ(page.MarginLeft, 36);
  // 15 mm at 3.6 units each make 54; the gap of 5 mm below makes 18 in the same way.
  EXPECT_EQ(page.MarginTop, 54);
  EXPECT_FALSE(page.UseMargins);
  EXPECT_EQ(page.Columns, 2);
  EXPECT_EQ(page.ColumnGap, 18);
  EXPECT_TRUE(form->IsModified());
}

TEST_F(ReportFormDialogs, BandEditorChoosesTheDataSet) {
  auto band = std::make_unique<TfrBandView>(btMasterData);
  band->Name = "Daten";
  band->Condition = "FR_Table_Kunden";
  form->Designer()->CurrentPage()->Add(std::move(band));
  // The report's names carry the prefix "FR_", which the list shows without. Choosing "Table_Orte"
  // must put "FR_Table_Orte", prefix included, into the band's condition.
  form->Report.ReportDataSetNames = {"FR_Table_Kunden", "FR_Table_Orte"};
  form->Designer()->Select({Obj("Daten")});
  EXPECT_TRUE(form->InspectorHasEditor("DataSet"));
  ScopedDialogAnswerer answer([](QDialog& d) {
    auto& dialog = dynamic_cast<TQelReportBandDialog&>(d);
    EXPECT_EQ(dialog.List()->currentItem()->text().toStdString(), "Table_Kunden");
    dialog.List()->setCurrentRow(1);
    dialog.accept();
  });
  EXPECT_FALSE(form->InspectorCallEditor("DataSet"));  // the grid's own editor is not wanted after it
  EXPECT_EQ(static_cast<TfrBandView*>(Obj("Daten"))->Condition, "FR_Table_Orte");
  form->Designer()->Select({Obj("Memo1")});
  // Which editors are offered depends on the selected object: a memo has one for its data field
  // but none for a data set.
  EXPECT_FALSE(form->InspectorHasEditor("DataSet"));
  EXPECT_TRUE(form->InspectorHasEditor("DataField"));
}

}  // namespace
