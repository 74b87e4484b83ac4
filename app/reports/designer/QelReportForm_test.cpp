// The report designer window on a small report made here: a title band, a
// master-data band and three memos on an A4 page.  Its widget tree and
// menus, objects placed, moved and sized by mouse and keys, the alignment
// and size commands, undo, the clipboard, the inspector's adapters, and the
// save and close questions.
#include "app/reports/designer/QelReportForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <QComboBox>
#include <QListWidget>
#include <QDropEvent>

#include "app/ui/testsupport/GoldenText.h"
#include "app/reports/model/frReportStream.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "foundation/testsupport/TempDir.h"

namespace {

// Each test gets a fresh window over the same page of two bands and three memos, built in memory,
// so expected places and names can be written as constants. Tests drive it through the designer's
// actions or through mouse, key and drop events on the page widget. They read the outcome back as
// text from Place and AdapterTypes, or as a whole from SaveReportStream. The window stays hidden
// until ShowActive, which the tests with real input events call first.
class ReportFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clipboard belongs to the whole process, so objects copied in one test would still be
    // there for the next.
    QApplication::clipboard()->clear();
    form = std::make_unique<TQelReportForm>();
    form->ElementName = "Kunden.Liste";
    form->setWindowTitle("Kunden.Liste");
    TfrReport& r = form->frReport();
    // One page is added to an emptied report, and the page tests count on that: two more give
    // three.
    r.Clear();
    TfrPage& page = r.AddPage();
    page.MarginLeft = page.MarginTop = page.MarginRight = page.MarginBottom = 36;
    // Bands share one left edge and width, 36 to 720, and differ in vertical extent. The page
    // takes ownership of the view.
    auto band = [&](const char* name, TfrBandType type, int top, int height, const char* condition) {
      auto b = std::make_unique<TfrBandView>(type);
      b->Name = name;
      b->Left = 36;
      b->Top = top;
      b->Width = 684;
      b->Height = height;
      b->Condition = condition;
      page.Add(std::move(b));
    };
    // Places are in page coordinates, not relative to a band. Memo3 runs from 128 to 158 and so
    // ends below its band, which stops at 152.
    auto memo = [&](const char* name, int left, int top, int width, int height, const char* text) {
      auto m = std::make_unique<TfrMemoView>();
      m->Name = name;
      m->Left = left;
      m->Top = top;
      m->Width = width;
      m->Height = height;
      m->Memo = {text};
      m->FrameLines = frbAll;
      page.Add(std::move(m));
    };
    // The order of adding counts: a rubber band over Memo2 and Memo3 picks them up in this order.
    band("Titel", btReportTitle, 40, 48, "");
    band("Daten", btMasterData, 112, 40, "FR_Table_Kunden");
    memo("Memo1", 48, 48, 200, 24, "Kundenliste");
    memo("Memo2", 48, 120, 100, 18, "[Kunden.Name]");
    memo("Memo3", 200, 128, 150, 30, "[Kunden.Ort]");
    // The designer gets a pointer to the window's own report, after the page is filled.
    form->Designer()->SetReport(&r);
    form->resize(820, 600);
  }
  // The test body's locals are already gone at this point, while hooks such as RunHook may still
  // refer to them. Destroying the window must therefore not call a hook.
  void TearDown() override { form.reset(); }

  ThvReportDesigner& D() { return *form->Designer(); }
  // Looks on the current page only and gives null for a name that is not there, which the delete
  // tests rely on.
  TfrView* Obj(const char* name) { return D().CurrentPage()->FindObject(name); }
  QWidget* Page() { return D().PageWidget(); }
  // A failed ASSERT leaves only this helper, not the calling test, so the test's own steps still
  // run after a window that did not appear.
  void ShowActive() {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    Page()->setFocus();
  }
  // Gives "left,top widthxheight", for example "48,120 100x18" for the untouched Memo2. The object
  // must exist, as the pointer is not checked.
  std::string Place(const char* name) {
    const TfrView* v = Obj(name);
    return std::to_string(v->Left) + "," + std::to_string(v->Top) + " " + std::to_string(v->Width) + "x" +
           std::to_string(v->Height);
  }
  // Adapters stand in the reverse of the selection order: Memo2 clicked first and Memo3 added
  // gives "Text:Memo3 Text:Memo2 ". Each entry ends in a space, so expected strings do too. An
  // adapter that is not for a view counts as the page's.
  std::string AdapterTypes() {
    std::string types;
    for (const auto& a : D().Adapters) {
      if (auto* v = dynamic_cast<TfrViewAsInspectable*>(a.get())) types += v->GetElementType() + ":" + v->View()->Name + " ";
      else types += "Page ";
    }
    return types;
  }

  std::unique_ptr<TQelReportForm> form;
};

// Writes one line per action, a submenu's actions right below their parent and two spaces further
// in, so the golden text fixes order, nesting, captions and shortcuts together.
std::string MenuDump(const QMenu* menu, int depth = 0) {
  std::string out;
  for (const QAction* a : menu->actions()) {
    out += std::string(depth * 2, ' ');
    if (a->isSeparator()) {
      out += "-\n";
      continue;
    }
    out += a->text().toStdString();
    if (!a->shortcut().isEmpty()) out += " [" + a->shortcut().toString().toStdString() + "]";
    out += "\n";
    if (a->menu() != nullptr) out += MenuDump(a->menu(), depth + 1);
  }
  return out;
}

TEST_F(ReportFormTest, WindowMenusAndToolBars) {
  ShowActive();
  EXPECT_TRUE(MatchesGoldenText(DumpWidgetTree(form.get()), "ReportFormTree"));
  ASSERT_EQ(form->GetMenuBar()->actions().size(), 2);
  EXPECT_EQ(form->EditMenu()->title().toStdString(), "&Bearbeiten");
  // The number is a dynamic property of the menu's action. A missing property would read as 0 and
  // fail here.
  EXPECT_EQ(form->EditMenu()->menuAction()->property("GroupIndex").toInt(), 2);
  EXPECT_EQ(form->ReportMenu()->title().toStdString(), "&Bericht");
  EXPECT_EQ(form->ReportMenu()->menuAction()->property("GroupIndex").toInt(), 5);
  EXPECT_TRUE(MatchesGoldenText(MenuDump(form->EditMenu()) + "==\n" + MenuDump(form->ReportMenu()), "ReportFormMenus"));

  std::string tools;
  // Object names and separators are joined in order, so a moved, missing or extra button changes
  // the string.
  for (const QAction* a : form->GetToolBar()->actions())
    tools += a->isSeparator() ? "| " : a->objectName().toStdString() + " ";
  EXPECT_EQ(tools,
            "ActEditCut ActEditCopy ActEditPaste | ActAlignLeft ActAlignTop ActAlignRight ActAlignBottom "
            "ActAlignHorizontal ActAlignHorizontalCenter ActAlignVertical ActAlignVerticalCenter | ActSizeWidthMax "
            "ActSizeWidthMin ActSizeHeigthMax ActSizeHeigthMin | ActPreview ");
  EXPECT_FALSE(form->GetToolBar()->isVisible());  // the frame docks it

  std::string objects;
  // An action without data would also read 0, which is the first tool's own number, so the tool
  // tip beside it is needed to tell them apart.
  for (const QAction* a : form->ObjectToolBar()->actions())
    objects += std::to_string(a->data().toInt()) + " " + a->toolTip().toStdString() + "\n";
  EXPECT_EQ(objects,
            "0 Feld einfügen\n2 Band einfügen\n3 Subreport einfügen\n4 Linie einfügen\n10 Formatiertes Memo einfügen\n");
}

TEST_F(ReportFormTest, DemoReportLooksAsDesigned) {
  ShowActive();
  // One memo is selected so that the picture is taken with a selection. It also depends on the
  // window size set in SetUp.
  D().Select({Obj("Memo2")});
  EXPECT_TRUE(MatchesGolden(GrabWidget(form.get()), "ReportDesignerPage"));
}

TEST_F(ReportFormTest, InsertAMemoThenMoveAndSizeItByMouse) {
  ShowActive();
  // The first tool is the one with number 0, "Feld einfügen".
  QAction* memoTool = form->ObjectToolBar()->actions().front();
  memoTool->trigger();
  QTest::mouseClick(Page(), Qt::LeftButton, Qt::NoModifier, QPoint(403, 301));
  ASSERT_EQ(D().Selection().size(), 1u);
  TfrView* memo = D().Selection().front();
  EXPECT_EQ(memo->Kind, okMemo);
  // The names Memo1 to Memo3 are taken by the fixture, so the new object gets the next number.
  EXPECT_EQ(memo->Name, "Memo4");
  // Snapping goes to the nearest grid point, not down: 403 becomes 400, but 301 becomes 304 rather
  // than 296.
  EXPECT_EQ(memo->Left, 400);  // snapped to the grid of 8
  EXPECT_EQ(memo->Top, 304);
  EXPECT_EQ(AdapterTypes(), "Text:Memo4 ");
  EXPECT_TRUE(D().Modified());
  // A tool inserts once and is then put back. Without that the next press on the memo would insert
  // another instead of dragging this one.
  EXPECT_EQ(D().InsertTool(), itNone);

  // Dragged by (13, 5): snapped to 416, 312.
  QTest::mousePress(Page(), Qt::LeftButton, Qt::NoModifier, QPoint(410, 310));
  // The new place is rounded, not the distance: 400 + 13 = 413 goes to 416, and 304 + 5 = 309 goes
  // to 312.
  QTest::mouseMove(Page(), QPoint(423, 315));
  QTest::mouseRelease(Page(), Qt::LeftButton, Qt::NoModifier, QPoint(423, 315));
  EXPECT_EQ(memo->Left, 416);
  EXPECT_EQ(memo->Top, 312);

  // The bottom-right handle sizes it: the corner goes to the grid point nearest 544, 341.
  const QPoint corner(memo->Left + memo->Width, memo->Top + memo->Height);
  // The press must hit the corner exactly where the handle is, so the point is computed from the
  // memo's place after the drag.
  QTest::mousePress(Page(), Qt::LeftButton, Qt::NoModifier, corner);
  QTest::mouseMove(Page(), corner + QPoint(20, 11));
  QTest::mouseRelease(Page(), Qt::LeftButton, Qt::NoModifier, corner + QPoint(20, 11));
  // The corner starts at 524, 330 and is pulled to 544, 341, which snaps to 544, 344. With the top
  // left fixed at 416, 312 that leaves 128 by 32.
  EXPECT_EQ(memo->Width, 128);
  EXPECT_EQ(memo->Height, 32);
  EXPECT_EQ(memo->Left, 416);
}

TEST_F(ReportFormTest, SelectionByClickShiftAndRubberBand) {
  ShowActive();
  // The point lies inside Memo2 (48 to 148 across, 120 to 138 down) and also inside the band Daten
  // beneath it; the memo wins.
  QTest::mouseClick(Page(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 125));
  EXPECT_EQ(AdapterTypes(), "Text:Memo2 ");
  QTest::mouseClick(Page(), Qt::LeftButton, Qt::ShiftModifier, QPoint(210, 140));
  EXPECT_EQ(AdapterTypes(), "Text:Memo3 Text:Memo2 ");
  // Shift on an object that is already selected takes it out and keeps the rest.
  QTest::mouseClick(Page(), Qt::LeftButton, Qt::ShiftModifier, QPoint(60, 125));
  EXPECT_EQ(AdapterTypes(), "Text:Memo3 ");
  // A click on a band outside its objects selects the band.
  QTest::mouseClick(Page(), Qt::LeftButton, Qt::NoModifier, QPoint(600, 150));
  EXPECT_EQ(AdapterTypes(), "Band:Daten ");
  // Empty paper: the page.
  QTest::mouseClick(Page(), Qt::LeftButton, Qt::NoModifier, QPoint(600, 600));
  EXPECT_EQ(AdapterTypes(), "Page ");
  // A rubber band over the two lower memos (bands are not caught).
  QTest::mousePress(Page(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 500));
  // Pulled upwards from empty paper, so the area is 40 to 300 across and 119 to 500 down. Memo3
  // reaches to 350 and is still caught: touching is enough. Memo1 ends at 72 and stays out.
  QTest::mouseMove(Page(), QPoint(300, 119));
  QTest::mouseRelease(Page(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 119));
  EXPECT_EQ(AdapterTypes(), "Text:Memo3 Text:Memo2 ");
}

TEST_F(ReportFormTest, KeysMoveByTheGridOrByOneAndNotThePage) {
  ShowActive();
  // One key press on Memo2 or on the page: Ctrl moves, Shift changes the size. The step is the
  // grid size with snapping on and 1 with it off.
  struct Case {
    bool snap;
    int grid;
    bool select;
    Qt::Key key;
    Qt::KeyboardModifier modifier;
    const char* place;  // of Memo2, from 48,120 100x18
  };
  // The step is added without rounding the result to the grid: width 100 grows to 108 with a grid
  // of 8, although 108 is not a multiple of 8. Left and Up shrink, Right and Down grow.
  const Case cases[] = {
      {true, 8, true, Qt::Key_Right, Qt::ControlModifier, "56,120 100x18"},
      {false, 8, true, Qt::Key_Right, Qt::ControlModifier, "49,120 100x18"},
      {true, 18, true, Qt::Key_Down, Qt::ControlModifier, "48,138 100x18"},
      {true, 4, true, Qt::Key_Left, Qt::ControlModifier, "44,120 100x18"},
      {false, 8, true, Qt::Key_Up, Qt::ControlModifier, "48,119 100x18"},
      {true, 8, false, Qt::Key_Right, Qt::ControlModifier, "48,120 100x18"},  // the page is selected
      {true, 8, true, Qt::Key_Right, Qt::ShiftModifier, "48,120 108x18"},
      {true, 8, true, Qt::Key_Left, Qt::ShiftModifier, "48,120 92x18"},
      {false, 8, true, Qt::Key_Down, Qt::ShiftModifier, "48,120 100x19"},
      {true, 8, true, Qt::Key_Up, Qt::ShiftModifier, "48,120 100x10"},
      {true, 8, false, Qt::Key_Down, Qt::ShiftModifier, "48,120 100x18"},
  };
  for (const Case& c : cases) {
    TfrView* m = Obj("Memo2");
    // The fields are written directly so that each row starts from the same place, whatever the
    // row before did.
    m->Left = 48;
    m->Top = 120;
    m->Width = 100;
    m->Height = 18;
    D().GridAlign = c.snap;
    D().GridSize = c.grid;
    // An empty list selects the page, and then the keys must leave Memo2 where it is.
    D().Select(c.select ? std::vector<TfrView*>{m} : std::vector<TfrView*>{});
    Page()->setFocus();
    QTest::keyClick(Page(), c.key, c.modifier);
    EXPECT_EQ(Place("Memo2"), c.place) << c.snap << " " << c.grid << " " << c.key << " " << c.modifier;
  }
}

TEST_F(ReportFormTest, AlignmentAndSizeCommandsOverThreeObjects) {
  // Memo1 48,48 200x24; Memo2 48,120 100x18; Memo3 200,128 150x30.  Selected
  // in the order 2, 3, 1: the first is Memo2.
  struct Case {
    QAction* TQelReportForm::*action;
    const char* places;
  };
  // Edges line up on the outermost edge of the selection, not on the first object: right on
  // Memo3's 350, bottom on its 158. Centre lines do follow the first object, so Memo1, 200 wide,
  // goes to 98 - 100 = -2; places left of the page's edge are not held back. Size commands take
  // the largest or smallest value and keep the top left corner.
  const Case cases[] = {
      {&TQelReportForm::ActAlignLeft, "48,48 200x24 | 48,120 100x18 | 48,128 150x30"},
      {&TQelReportForm::ActAlignTop, "48,48 200x24 | 48,48 100x18 | 200,48 150x30"},
      {&TQelReportForm::ActAlignRight, "150,48 200x24 | 250,120 100x18 | 200,128 150x30"},
      {&TQelReportForm::ActAlignBottom, "48,134 200x24 | 48,140 100x18 | 200,128 150x30"},
      // Centres on Memo2's: horizontal line at 129, vertical line at 98.
      {&TQelReportForm::ActAlignHorizontal, "48,117 200x24 | 48,120 100x18 | 200,114 150x30"},
      {&TQelReportForm::ActAlignVertical, "-2,48 200x24 | 48,120 100x18 | 23,128 150x30"},
      // Centred in Memo2's band (Daten: 36,112 684x40): the selection's box
      // 48..350 x 48..158 moves by 179 across and by 29 down.
      {&TQelReportForm::ActAlignHorizontalCenter, "227,48 200x24 | 227,120 100x18 | 379,128 150x30"},
      {&TQelReportForm::ActAlignVerticalCenter, "48,77 200x24 | 48,149 100x18 | 200,157 150x30"},
      {&TQelReportForm::ActSizeWidthMax, "48,48 200x24 | 48,120 200x18 | 200,128 200x30"},
      {&TQelReportForm::ActSizeWidthMin, "48,48 100x24 | 48,120 100x18 | 200,128 100x30"},
      {&TQelReportForm::ActSizeHeigthMax, "48,48 200x30 | 48,120 100x30 | 200,128 150x30"},
      {&TQelReportForm::ActSizeHeigthMin, "48,48 200x18 | 48,120 100x18 | 200,128 150x18"},
  };
  for (const Case& c : cases) {
    // One undo must bring back all three objects, so a command has to record its whole change as a
    // single step; otherwise the next row would start from wrong places.
    D().Undo();  // back to the fixture's places (nothing to undo the first time)
    // Cleared after the undo, so that the check at the end of the row sees the mark set by the
    // command itself.
    D().SetModified(false);
    // The objects are looked up again after the undo, and the order matters because the first one
    // gives the centre lines and the band.
    D().Select({Obj("Memo2"), Obj("Memo3"), Obj("Memo1")});
    (form.get()->*c.action)->trigger();
    EXPECT_EQ(Place("Memo1") + " | " + Place("Memo2") + " | " + Place("Memo3"), c.places)
        << (form.get()->*c.action)->objectName().toStdString();
    EXPECT_TRUE(D().Modified());
  }
  // With the page in the inspector they do nothing.
  D().Undo();
  D().Select({});
  // The whole report is compared as a stream, so a change to any stored property of any object
  // would show, not only to places.
  const std::string before = SaveReportStream(form->frReport());
  form->ActAlignLeft->trigger();
  form->ActSizeWidthMax->trigger();
  EXPECT_EQ(SaveReportStream(form->frReport()), before);
}

TEST_F(ReportFormTest, UndoRestoresThePageAndTheSelection) {
  const std::string original = SaveReportStream(form->frReport());
  // Three changes follow, each with another selection before it: a move, a delete and an added
  // page. Selecting is no step of its own, as the three undos below show.
  D().Select({Obj("Memo3"), Obj("Memo1")});
  D().MoveSelection(8, 0);
  D().Select({Obj("Memo2")});
  form->ActEditDelete->trigger();
  EXPECT_EQ(Obj("Memo2"), nullptr);
  form->ActEditAddPage->trigger();
  EXPECT_EQ(D().PageTabs()->count(), 2);
  // The added page becomes the current one at once.
  EXPECT_EQ(D().CurrentPageIndex(), 1);

  form->ActEditUndo->trigger();
  EXPECT_EQ(D().PageTabs()->count(), 1);
  EXPECT_EQ(AdapterTypes(), "Page ");  // nothing was selected when the page was added
  form->ActEditUndo->trigger();
  ASSERT_NE(Obj("Memo2"), nullptr);
  EXPECT_EQ(AdapterTypes(), "Text:Memo2 ");
  // Undo brings back the selection that was there before the move, not the later one of Memo2.
  form->ActEditUndo->trigger();
  EXPECT_EQ(AdapterTypes(), "Text:Memo1 Text:Memo3 ");
  EXPECT_EQ(SaveReportStream(form->frReport()), original);
  // False tells that no step is left; the report is already back at its first state.
  EXPECT_FALSE(D().Undo());
}

TEST_F(ReportFormTest, CutCopyPasteAndDelete) {
  D().Select({Obj("Memo2"), Obj("Memo3")});
  form->ActEditCopy->trigger();
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_TRUE(data->hasFormat(kReportObjectsMime));
  // Two bands and three memos: copying takes nothing off the page.
  EXPECT_EQ(D().CurrentPage()->Objects().size(), 5u);

  form->ActEditPaste->trigger();
  EXPECT_EQ(D().CurrentPage()->Objects().size(), 7u);
  // Pasted objects get the next free names, keep the place of their originals and become the
  // selection.
  EXPECT_EQ(AdapterTypes(), "Text:Memo5 Text:Memo4 ");
  EXPECT_EQ(Place("Memo4"), Place("Memo2"));
  EXPECT_EQ(Obj("Memo5")->Memo, Obj("Memo3")->Memo);

  // The pasted pair is still selected, so the cut removes it and leaves the originals.
  form->ActEditCut->trigger();
  EXPECT_EQ(D().CurrentPage()->Objects().size(), 5u);
  EXPECT_EQ(AdapterTypes(), "Page ");
  form->ActEditPaste->trigger();
  EXPECT_EQ(AdapterTypes(), "Text:Memo5 Text:Memo4 ");  // the freed names again

  D().Select({Obj("Titel")});
  form->ActEditDelete->trigger();
  EXPECT_EQ(Obj("Titel"), nullptr);
  EXPECT_EQ(AdapterTypes(), "Page ");

  // Bytes of another kind or damaged ones paste nothing.
  for (const QByteArray& bytes : {QByteArray("VLNRS\x01\x00\x07\x00\xff\xff\xff\x7f", 13), QByteArray("Unsinn")}) {
    // Allocated with new because the clipboard takes ownership of the data. Some of the bytes are
    // zero, which is why the array above is built with an explicit length.
    auto* mime = new QMimeData;
    mime->setData(kReportObjectsMime, bytes);
    QApplication::clipboard()->setMimeData(mime);
    // Taken again in each round, so that a paste which fails halfway and leaves objects behind is
    // noticed.
    const std::string before = SaveReportStream(form->frReport());
    EXPECT_FALSE(D().Paste());
    EXPECT_EQ(SaveReportStream(form->frReport()), before);
  }
  // Plain text does not carry the report objects' format at all, unlike the two cases above, which
  // carry it with unusable content.
  QApplication::clipboard()->setText("Text");
  EXPECT_FALSE(D().Paste());
}

TEST_F(ReportFormTest, PagesAddedAndDeleted) {
  form->ActEditAddPage->trigger();
  form->ActEditAddPage->trigger();
  EXPECT_EQ(form->frReport().GetPageCount(), 3);
  // Tab captions count from 1, so index 2 reads "Seite3".
  EXPECT_EQ(D().PageTabs()->tabText(2).toStdString(), "Seite3");
  EXPECT_EQ(AdapterTypes(), "Page ");
  // The fixture's page is the only one with objects. Finding an empty page after the delete shows
  // that it was this page that went.
  D().SetCurrentPage(0);
  form->ActEditDeletePage->trigger();
  EXPECT_EQ(form->frReport().GetPageCount(), 2);
  EXPECT_EQ(D().CurrentPage()->Objects().size(), 0u);
  // Two pages are left: the first delete leaves one, the second must do nothing.
  form->ActEditDeletePage->trigger();
  form->ActEditDeletePage->trigger();  // the last page stays
  EXPECT_EQ(form->frReport().GetPageCount(), 1);
}

TEST_F(ReportFormTest, ADoubleClickOnAMemoAsksForItsText) {
  ShowActive();
  int asked = 0;
  // Takes the place of the handler that would open a dialog, so the requests can be counted
  // without one.
  D().OnEditDataField = [&] { ++asked; };
  // A person's double click: a click, then the double click and its release.
  auto doubleClick = [&](QPoint at) {
    QTest::mouseClick(Page(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(Page(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(Page(), Qt::LeftButton, Qt::NoModifier, at);
  };
  // The first click selects the memo, and the double click then asks once, not a second time on
  // the release.
  doubleClick(QPoint(60, 125));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(AdapterTypes(), "Text:Memo2 ");
  doubleClick(QPoint(600, 150));  // a band
  EXPECT_EQ(asked, 1);
}

TEST_F(ReportFormTest, RunsAskToSaveFirst) {
  TempDir dir;
  // Saving needs a file name. The file does not exist yet, so its presence later shows that a save
  // took place.
  form->Report.FileName = dir.File("liste.ber");
  std::vector<std::pair<int, int>> runs;
  form->RunHook = [&](TQelReportForm&, int preview, int debug) { runs.emplace_back(preview, debug); };
  // One command, the answer to the save question and the runs expected from it, as pairs of
  // preview and debug.
  struct Case {
    QAction* TQelReportForm::*action;
    int answer;
    std::vector<std::pair<int, int>> runs;
  };
  const Case cases[] = {
      {&TQelReportForm::ActPreview, idNo, {}},
      {&TQelReportForm::ActPreview, idYes, {{1, 0}}},
      {&TQelReportForm::ActDebug, idYes, {{1, 1}}},
      {&TQelReportForm::ActPrint, idYes, {{0, 0}}},
  };
  for (const Case& c : cases) {
    runs.clear();
    // The file of the row before is removed and the report marked as changed, so each row proves
    // its own save.
    std::filesystem::remove(form->Report.FileName);
    D().SetModified(true);
    ScopedMessageAnswers answers({c.answer});
    (form.get()->*c.action)->trigger();
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].text.toStdString(), kReportSaveBeforeRun);
    EXPECT_EQ(answers.Asked()[0].caption.toStdString(), "Bestätigen");
    // Answering no means no run at all, not a run of the older file: the list stays empty, nothing
    // is written and the report stays modified.
    EXPECT_EQ(runs, c.runs);
    EXPECT_EQ(std::filesystem::exists(form->Report.FileName), c.answer == idYes);
    EXPECT_EQ(D().Modified(), c.answer != idYes);
  }
  // Not modified: no question.
  ScopedMessageAnswers none;
  // The last row answered yes, so the report is saved and unmodified from here on.
  runs.clear();
  form->ActPreview->trigger();
  EXPECT_TRUE(none.Asked().empty());
  EXPECT_EQ(runs, (std::vector<std::pair<int, int>>{{1, 0}}));
}

TEST_F(ReportFormTest, CloseQueryYesNoCancel) {
  TempDir dir;
  form->Report.FileName = dir.File("liste.ber");
  // Only cancel keeps the window open. No closes it without writing and also drops the modified
  // mark; yes writes first and then closes.
  const struct {
    int answer;
    bool closes, saved, modifiedAfter;
  } cases[] = {{idCancel, false, false, true}, {idNo, true, false, false}, {idYes, true, true, false}};
  for (const auto& c : cases) {
    std::filesystem::remove(form->Report.FileName);
    D().SetModified(true);
    ScopedMessageAnswers answers({c.answer});
    EXPECT_EQ(form->CloseQuery(), c.closes) << c.answer;
    ASSERT_EQ(answers.Asked().size(), 1u);
    // The question carries the name SetUp gives the window.
    EXPECT_EQ(answers.Asked()[0].text.toStdString(), "Änderungen an Kunden.Liste speichern?");
    EXPECT_EQ(std::filesystem::exists(form->Report.FileName), c.saved) << c.answer;
    EXPECT_EQ(D().Modified(), c.modifiedAfter) << c.answer;
  }
  ScopedMessageAnswers none;
  // The last row saved the report, so closing goes through without a question.
  EXPECT_TRUE(form->CloseQuery());
  EXPECT_TRUE(none.Asked().empty());
}

TEST_F(ReportFormTest, FieldPaletteTablesFieldsAndDrop) {
  ShowActive();
  // Set before the palette is opened, which preselects this table although it is second in the
  // list.
  form->Report.PrimaryTableName = "Orte";
  // The three hooks replace the report's own tables, so no data set is needed.
  form->PaletteTableNames = [] { return std::vector<std::string>{"Kunden", "Orte", "Artikel"}; };
  // The first field carries its table's name, so one look at the list tells which table it was
  // filled for.
  form->PaletteFieldNames = [](const std::string& table) {
    return std::vector<std::string>{table + "Nr", "Name"};
  };
  form->PaletteTableOfDataSet = [](const std::string& dataSet) {
    return dataSet == "FR_Table_Kunden" ? std::string("Kunden") : std::string();
  };
  EXPECT_FALSE(form->ActToolsDBFieldsPalette->isChecked());
  // The same action opens and closes the palette, and its check mark follows.
  form->ActToolsDBFieldsPalette->trigger();
  ReportFieldPalette* palette = form->FieldPalette();
  ASSERT_NE(palette, nullptr);
  EXPECT_TRUE(form->ActToolsDBFieldsPalette->isChecked());
  EXPECT_EQ(palette->windowTitle().toStdString(), "Datenfelder");
  std::string tables;
  for (int i = 0; i < palette->DataSets()->count(); ++i) tables += palette->DataSets()->itemText(i).toStdString() + " ";
  EXPECT_EQ(tables, "Kunden Orte Artikel ");
  EXPECT_EQ(palette->DataSets()->currentText().toStdString(), "Orte");
  ASSERT_EQ(palette->Fields()->count(), 2);
  EXPECT_EQ(palette->Fields()->item(0)->text().toStdString(), "OrteNr");

  // The field list's drag, dropped on the page.
  std::unique_ptr<QMimeData> dragged(
      palette->Fields()->model()->mimeData({palette->Fields()->model()->index(1, 0)}));
  // The model hands over a new object that the caller owns, and it must outlive both events below,
  // which only point to it.
  ASSERT_NE(dragged, nullptr);
  EXPECT_EQ(dragged->text().toStdString(), "[\"Orte\".\"Name\"]");
  // The drag enters the page first: a drop goes to the widget that took it.
  QDragEnterEvent enter(QPoint(403, 500), Qt::CopyAction, dragged.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Page(), &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(403, 500), Qt::CopyAction, dragged.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Page(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  ASSERT_EQ(D().Selection().size(), 1u);
  // The drag's text has the names in quotes, and the memo gets them without: ["Orte"."Name"]
  // becomes [Orte.Name].
  EXPECT_EQ(D().Selection().front()->Memo, std::vector<std::string>{"[Orte.Name]"});
  EXPECT_EQ(D().Selection().front()->Left, 400);
  EXPECT_EQ(AdapterTypes(), "Text:Memo4 ");

  // A band shows its data set's fields.
  D().Select({Obj("Daten")});
  // Selecting the band switches the palette: its condition FR_Table_Kunden goes through
  // PaletteTableOfDataSet, which answers Kunden, and the fields are filled anew.
  EXPECT_EQ(palette->DataSets()->currentText().toStdString(), "Kunden");
  EXPECT_EQ(palette->Fields()->item(0)->text().toStdString(), "KundenNr");

  // Closing leaves the window's pointer null, so the local pointer to the palette must not be used
  // after this.
  form->ActToolsDBFieldsPalette->trigger();
  EXPECT_EQ(form->FieldPalette(), nullptr);
  EXPECT_FALSE(form->ActToolsDBFieldsPalette->isChecked());
}

// A report file as another report component leaves it: our header (of the
// given version, with the two strings from 56 on) before a stream that is
// not ours.
std::string ForeignReportFile(int16_t version, const std::string& sortOrder) {
  std::string bytes = "WVLNRP";
  // The version is two bytes, low byte first: 59 becomes 3B 00.
  bytes += static_cast<char>(version & 0xFF);
  bytes += static_cast<char>((version >> 8) & 0xFF);
  if (version >= 56) {
    for (const std::string& text : {sortOrder, std::string("Ort = 'Bonn'")}) {
      // Each string has a two-byte length before it, low byte first, and no end mark: "Nummer" is
      // 06 00 and six characters.
      bytes += static_cast<char>(text.size() & 0xFF);
      bytes += static_cast<char>(text.size() >> 8);
      bytes += text;
    }
  }
  // The length is given because the text contains zero bytes, at which a plain literal would end:
  // 6 + 6 + 5 + 2 = 19. "Band1" stands in a literal of its own, since B and a are hex digits and
  // would be read as part of the \x10 before them.
  bytes += std::string(
      "FRF2.4\x01\x00\x00\x02\xff\x10"
      "Band1"
      "\x00\x00",
      19);
  return bytes;
}

TEST_F(ReportFormTest, AForeignReportOpensReadOnlyAndItsFileIsNeverWritten) {
  TempDir dir;
  const struct {
    // The versions lie on both sides of 56. Below it the file has no sort order, so the expected
    // one is empty.
    int16_t version;
    const char* sortOrder;
  } cases[] = {{44, ""}, {55, ""}, {56, "Nummer"}, {59, ""}, {60, "Markierung"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    const std::string file = dir.File("fremd" + std::to_string(c.version) + ".ber");
    const std::string original = ForeignReportFile(c.version, c.sortOrder);
    WriteTestFile(file, original);
    // Each round needs a new window, as the last one is read-only by now. D() and Page() look
    // through form and so reach the new one.
    form = std::make_unique<TQelReportForm>();
    form->ElementName = "Kunden.Fremd";
    form->resize(820, 600);
    {
      // The block ends this set of answers before the one further down is installed, so the load's
      // message is counted apart from those of the edits.
      ScopedMessageAnswers answers;
      form->LoadReport(file);
      EXPECT_EQ(answers.Asked().size(), 1u);
      for (const TQelMessageRequest& told : answers.Asked()) {
        EXPECT_EQ(told.text.toStdString(), kReportForeignReadOnly);
        EXPECT_EQ(told.caption.toStdString(), "Information");
      }
    }
    EXPECT_TRUE(form->ReadOnly());
    ShowActive();

    // Every way a person changes a report: an object tool and a click, the
    // keys, the edit and report commands, a field dropped on the page.
    int dialogs = 0;
    // Counts dialogs that open during the attempts below; the expected number is zero.
    ScopedDialogAnswerer countDialogs([&](QDialog&) { ++dialogs; });
    ScopedMessageAnswers none;
    form->ObjectToolBar()->actions().front()->trigger();
    QTest::mouseClick(Page(), Qt::LeftButton, Qt::NoModifier, QPoint(403, 301));
    QTest::mouseDClick(Page(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
    auto* mime = new QMimeData;
    mime->setData(kReportObjectsMime, QByteArray::fromStdString(ForeignReportFile(59, "")));
    QApplication::clipboard()->setMimeData(mime);
    for (QAction* a : {form->ActEditPaste, form->ActEditAddPage, form->ActEditDeletePage, form->ActPageProperties,
                       form->ActReportOptions, form->ActEditUndo, form->ActMoveRight, form->ActBroadenElement})
      a->trigger();
    // Sent straight to the page widget, so the key is tried as well as the menu's actions.
    QTest::keyClick(Page(), Qt::Key_Right, Qt::ControlModifier);
    // May live on the stack, since events do not take ownership of their data.
    QMimeData field;
    field.setText("[Kunden.Name]");
    QDragEnterEvent enter(QPoint(403, 500), Qt::CopyAction, &field, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Page(), &enter);
    QDropEvent drop(QPointF(403, 500), Qt::CopyAction, &field, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Page(), &drop);

    EXPECT_EQ(dialogs, 0);
    // A foreign report shows as one empty page, because its stream is held and not read.
    EXPECT_EQ(form->frReport().GetPageCount(), 1);
    EXPECT_TRUE(D().CurrentPage()->Objects().empty());
    EXPECT_FALSE(D().Modified());
    // The header is still read, so the sort order is there even though the objects are not.
    EXPECT_EQ(form->Report.SortOrder, c.sortOrder);
    // Nothing changed: no question, and saving leaves the file alone.
    EXPECT_TRUE(form->CloseQuery());
    // With nothing changed, Save returns quietly; with a change it raises, as the next test shows.
    form->Save();
    EXPECT_TRUE(none.Asked().empty());
    EXPECT_EQ(ReadTestFile(file), original);
  }
}

TEST_F(ReportFormTest, AChangedForeignReportIsNotSavedAndTheUserIsTold) {
  TempDir dir;
  const std::string file = dir.File("fremd.ber");
  const std::string original = ForeignReportFile(59, "");
  WriteTestFile(file, original);
  {
    ScopedMessageAnswers answers;
    form->LoadReport(file);
  }
  D().SetModified(true);  // whatever changed it, the file keeps what it holds
  {
    // Yes answers the save question and OK the error that follows. The refused save must also keep
    // the window open.
    ScopedMessageAnswers answers({idYes, idOK});
    EXPECT_FALSE(form->CloseQuery());
    ASSERT_EQ(answers.Asked().size(), 2u);
    EXPECT_EQ(answers.Asked()[1].text.toStdString(), kReportForeignNotSaved);
    EXPECT_EQ(answers.Asked()[1].caption.toStdString(), "Fehler");
  }
  {
    std::vector<std::pair<int, int>> runs;
    form->RunHook = [&](TQelReportForm&, int preview, int debug) { runs.emplace_back(preview, debug); };
    // The same two answers, but through a run: the save fails, so the hook is never reached.
    ScopedMessageAnswers answers({idYes, idOK});
    form->ActPreview->trigger();
    ASSERT_EQ(answers.Asked().size(), 2u);
    EXPECT_EQ(answers.Asked()[1].text.toStdString(), kReportForeignNotSaved);
    EXPECT_TRUE(runs.empty());
  }
  // Called directly, Save raises the error; closing and running turn it into a message for the
  // user.
  EXPECT_THROW(form->Save(), std::exception);
  EXPECT_EQ(ReadTestFile(file), original);
  // A copy under another name is the held report as it is.
  D().SetModified(false);
  // The bytes held since loading are written out unchanged, which works only for an unmodified
  // report, hence the cleared mark.
  form->SaveReportAs(dir.File("kopie.ber"));
  EXPECT_EQ(ReadTestFile(dir.File("kopie.ber")), original);
  ScopedMessageAnswers answers({idNo});
  EXPECT_TRUE(form->CloseQuery());
  EXPECT_EQ(ReadTestFile(file), original);
}

TEST_F(ReportFormTest, AReportOfOursOpensForEditing) {
  TempDir dir;
  const std::string file = dir.File("liste.ber");
  // Writes the fixture's page to a file of the program's own kind, which the same window then
  // loads back.
  form->Report.SaveToFile(file);
  ScopedMessageAnswers answers;
  form->LoadReport(file);
  EXPECT_TRUE(answers.Asked().empty());
  EXPECT_FALSE(form->ReadOnly());
  EXPECT_TRUE(form->ActEditPaste->isEnabled());
  EXPECT_TRUE(D().isEnabled());
  // All five objects came through the file, in contrast to the empty page of a foreign report.
  EXPECT_EQ(D().CurrentPage()->Objects().size(), 5u);
}

}  // namespace
