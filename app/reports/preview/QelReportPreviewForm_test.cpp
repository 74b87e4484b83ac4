// The report preview window on a report of the generated demo application:
// one card per customer on A6 paper (five pages), made the way the frame
// makes it (its open tables, "Kunden" as primary table, the file loaded and
// run).  Its widget tree and pictures, the zoom steps and fitting modes in
// pixels at 96 dpi, paging, and printing from the window.
#include "app/reports/preview/QelReportPreviewForm.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QLabel>
#include <QPageSize>
#include <QPrinter>

#include <cmath>
#include <functional>

#include "app/print/QelCurrentPrinter.h"
#include "app/print/testsupport/PdfTools.h"
#include "app/reports/model/hvReport.h"
#include "app/reports/run/QelFrameReportRuns.h"
#include "app/shell/testsupport/DemoFrame.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "foundation/hvCodePage.h"

namespace {

// The current printer as a PDF file (A4 at 300 dpi, as the job preview's
// tests have it; a report prints each page on paper of its own size).
void UsePdfPrinter(const std::string& file) {
  QPrinter& printer = QelCurrentPrinter();
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(file));
  printer.setResolution(300);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

class ReportPreviewFormTest : public DemoFrameTest {
 protected:
  void SetUp() override {
    DemoFrameTest::SetUp();
    frame->SetReportRuns(&QelFrameReportRuns());
    AddCardReport();
    report = dynamic_cast<TQelProjectReport*>(frame->Project()->FindElementByName("Kunden.Karten"));
    ASSERT_NE(report, nullptr);
    form.reset(static_cast<TQelReportPreviewForm*>(QelFrameReportRuns().CreateReportPreview(*frame, *report)));
    form->WindowKind = 7;
    form->ElementName = "Kunden.Karten";
    form->setWindowTitle("Kunden.Karten");
    ASSERT_TRUE(QelFrameReportRuns().RunReportPreview(*frame, *form, *report, nullptr, false));
    form->resize(600, 500);
    form->show();
  }
  void TearDown() override {
    form.reset();
    DemoFrameTest::TearDown();
  }

  // A6 with 10 mm margins; a title on the first page; per customer a
  // framed card with name and town and a new page after it.
  void AddCardReport() {
    TfrReport r;
    ThvReport adapter;
    adapter.AttachReport(&r);
    TfrPage& page = r.AddPage();
    page.PaperSize = 70;
    page.PaperWidth = 1050;
    page.PaperHeight = 1480;
    page.MarginLeft = page.MarginTop = page.MarginRight = page.MarginBottom = 36;
    auto band = [&](TfrBandType type, int32_t top, int32_t height, const std::string& condition) {
      auto b = std::make_unique<TfrBandView>(type);
      b->Left = 0;
      b->Top = top;
      b->Width = 378;
      b->Height = height;
      b->Condition = condition;
      return &static_cast<TfrBandView&>(page.Add(std::move(b)));
    };
    auto memo = [&](int32_t top, int32_t height, std::vector<std::string> lines, uint8_t frame) {
      auto m = std::make_unique<TfrMemoView>();
      m->Left = 36;
      m->Top = top;
      m->Width = 300;
      m->Height = height;
      m->Flags = 0;
      m->FrameLines = frame;
      m->Memo = std::move(lines);
      page.Add(std::move(m));
    };
    band(btReportTitle, 36, 30, "");
    memo(36, 30, {"Kundenkarten"}, 0);
    // Bands name the frame's table components ("Table_" and the table).
    TfrBandView* card = band(btMasterData, 80, 60, "FR_Table_Kunden");
    card->Flags |= flBandNewPageAfter;
    memo(80, 60, {"Karte [Kunden.Nr]", "[Kunden.Name]", "[Kunden.Ort]"}, frbAll);
    adapter.SaveToFile(demo.File("Karten.ber"));
    TQelProjectFamily& kunden = Family("Kunden");
    auto element = std::make_unique<TQelProjectReport>(&kunden);
    element->Name = "Karten";
    element->FileName = hvUtf8ToAnsi(demo.File("Karten.ber"));
    kunden.AddElement(std::move(element));
  }

  std::string Panels() const {
    return form->StatusPanel(0)->text().toStdString() + " | " + form->StatusPanel(1)->text().toStdString();
  }
  QSize SheetSize() const { return form->Preview()->Sheet()->size(); }

  TQelProjectReport* report = nullptr;
  std::unique_ptr<TQelReportPreviewForm> form;
};

}  // namespace

TEST_F(ReportPreviewFormTest, LayoutAndPictures) {
  // The bars and the menu are hidden: the frame shows them as its own.
  EXPECT_EQ(DumpWidgetTree(form.get()),
            "TQelReportPreviewForm QelReportPreviewForm \"Kunden.Karten\" 600x500 visible enabled\n"
            "  TfrReportPreview frPreview 0,0 600x500 visible enabled\n"
            "  QStatusBar StatusBar 0,0 100x30 hidden enabled\n"
            "    QLabel StatusPanel0 \"Seite 1 von 5\" 2,3 100x25 visible enabled\n"
            "    QLabel StatusPanel1 \"Lupe 100%\" 37,3 100x25 visible enabled\n"
            "    QLabel StatusPanel2 \"\" 71,3 50x25 visible enabled\n"
            "  QToolBar ToolBar 0,0 100x30 hidden enabled\n"
            "    QToolButton - \"Vergrößern\" 0,0 100x30 hidden enabled\n"
            "    QToolButton - \"Verkleinern\" 0,0 100x30 hidden enabled\n"
            "    QToolButton - \"Fensterbreite\" 0,0 100x30 hidden enabled\n"
            "    QToolButton - \"Fensterhöhe\" 0,0 100x30 hidden enabled\n"
            "    QComboBox ComboBoxZoom 0,0 72x22 hidden enabled\n"
            "      QLineEdit - \"100%\" 2,2 49x18 visible enabled\n"
            "    QToolBarSeparator - 0,0 100x30 hidden enabled\n"
            "    QToolButton - \"Erste Seite\" 0,0 100x30 hidden enabled\n"
            "    QToolButton - \"Vorherige Seite\" 0,0 100x30 hidden enabled\n"
            "    QToolButton - \"Nächste Seite\" 0,0 100x30 hidden enabled\n"
            "    QToolButton - \"Letzte Seite\" 0,0 100x30 hidden enabled\n"
            "    QToolBarSeparator - 0,0 100x30 hidden enabled\n"
            "    QToolButton - \"Drucken\" 0,0 100x30 hidden enabled\n"
            "    QToolButton - \"Schließen\" 0,0 100x30 hidden enabled\n"
            "  QMenuBar MainMenu 0,0 100x30 hidden enabled\n");
  // The menu the frame takes into its bar, and the actions' texts.
  std::string menu;
  for (QAction* a : form->GetWindowMenu()->actions())
    menu += a->isSeparator() ? std::string("-\n")
                             : a->text().toStdString() + " | " + a->toolTip().toStdString() + " | " +
                                   a->shortcut().toString().toStdString() + "\n";
  EXPECT_EQ(form->GetMenuBar()->actions().size(), 1);
  EXPECT_EQ(form->GetWindowMenu()->title().toStdString(), "&Ansicht");
  EXPECT_EQ(form->GetWindowMenu()->menuAction()->property("GroupIndex").toInt(), 4);
  EXPECT_EQ(menu,
            "Vergrößern | Ansicht vergrößern | Ctrl+G\n"
            "Verkleinern | Ansicht verkleinern | Ctrl+K\n"
            "Fensterhöhe | An Fensterhöhe anpassen | \n"
            "Fensterbreite | An Fensterbreite anpassen | \n"
            "Zwei Seiten | Zwei Seiten nebeneinander anzeigen | \n"
            "-\n"
            "Erste Seite | Zur ersten Seite blättern | \n"
            "Vorherige Seite | Zur vorhergehenden Seite Blättern | \n"
            "Nächste Seite | Zur nächsten Seite blättern | \n"
            "Letzte Seite | Zur letzten Seite blättern | \n"
            "-\n"
            "&Schließen | Druckvorschau schließen | \n");
  EXPECT_EQ(form->ActionPrint->toolTip().toStdString(), "Den Bericht auf dem aktuellen Drucker ausdrucken");
  EXPECT_TRUE(MatchesGolden(GrabWidget(form->Preview()), "ReportPreviewZoom100"));
  form->ActionViewTwoPages->trigger();
  EXPECT_TRUE(MatchesGolden(GrabWidget(form->Preview()), "ReportPreviewTwoPages"));
}

TEST_F(ReportPreviewFormTest, ZoomStepsAndFits) {
  ASSERT_EQ(form->Preview()->viewport()->size(), QSize(584, 484));
  struct Case {
    const char* name;
    QSize windowSize;
    std::function<void(TQelReportPreviewForm&)> act;
    int zoom;            // rounded
    const char* box;     // the zoom box's text
    int boxIndex;
    QSize sheet;         // pixels at 96 dpi
  };
  const auto startAt = [](double zoom, QAction* TQelReportPreviewForm::*action) {
    return [zoom, action](TQelReportPreviewForm& f) {
      f.SetZoom(zoom);
      (f.*action)->trigger();
    };
  };
  // The window's viewport is 584 x 484 at 600 x 500 (the bars take 16);
  // fitting leaves 10 pixels around the page.  A6 at 100 % is 396.85 x
  // 559.37 pixels.
  const Case cases[] = {
      {"start", {600, 500}, [](TQelReportPreviewForm&) {}, 100, "100%", 3, {397, 560}},
      {"zoom in", {600, 500}, startAt(100, &TQelReportPreviewForm::ActionViewZoomIn), 125, "125%", 4, {496, 699}},
      {"zoom in at 200", {600, 500}, startAt(200, &TQelReportPreviewForm::ActionViewZoomIn), 200, "200%", 7,
       {794, 1119}},
      {"zoom out at 25", {600, 500}, startAt(25, &TQelReportPreviewForm::ActionViewZoomOut), 25, "25%", 0, {99, 140}},
      {"third entry",
       {600, 500},
       [](TQelReportPreviewForm& f) {
         f.ComboBoxZoom()->setCurrentIndex(2);
         emit f.ComboBoxZoom()->activated(2);
       },
       75, "75%", 2, {298, 420}},
      {"a zoom beyond the largest", {600, 500}, [](TQelReportPreviewForm& f) { f.SetZoom(201); }, 100, "100%", 3,
       {397, 560}},
      // (584 - 20) / 396.85: 142.1 %, shown in the box as its nearest entry.
      {"page width", {600, 500}, startAt(100, &TQelReportPreviewForm::ActionViewWindowWidth), 142, "150%", 5,
       {564, 795}},
      // (484 - 20) / 559.37: 82.9 %.
      {"whole page", {600, 500}, startAt(100, &TQelReportPreviewForm::ActionViewWindowHeight), 83, "75%", 2,
       {329, 464}},
      // Two pages and the gap in 564: 69.8 % each; the box is left as it
      // was (100 %).
      {"two pages", {600, 500}, startAt(100, &TQelReportPreviewForm::ActionViewTwoPages), 70, "100%", 3,
       {564, 391}},
      // Fits outside the entries are written into the box.
      {"page width above the list", {1200, 500}, startAt(100, &TQelReportPreviewForm::ActionViewWindowWidth), 293,
       "293%", -1, {1164, 1641}},
      {"whole page below the list", {200, 150}, startAt(100, &TQelReportPreviewForm::ActionViewWindowHeight), 20,
       "20%", -1, {81, 114}},
      // A fitting mode follows the window, and a zoom step leaves it.
      {"page width after a resize",
       {600, 500},
       [](TQelReportPreviewForm& f) {
         f.ActionViewWindowWidth->trigger();
         f.resize(1200, 500);
       },
       293, "293%", -1, {1164, 1641}},
      {"zoom in from a fit",
       {600, 500},
       [](TQelReportPreviewForm& f) {
         f.ActionViewWindowHeight->trigger();
         f.ActionViewZoomIn->trigger();
         f.resize(700, 600);
       },
       108, "100%", 3, {428, 604}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form->resize(c.windowSize);
    c.act(*form);
    EXPECT_EQ(std::lround(form->Preview()->Zoom()), c.zoom);
    EXPECT_EQ(form->ComboBoxZoom()->currentText().toStdString(), c.box);
    EXPECT_EQ(form->ComboBoxZoom()->currentIndex(), c.boxIndex);
    EXPECT_EQ(SheetSize(), c.sheet);
    EXPECT_EQ(Panels(), "Seite 1 von 5 | Lupe " + std::to_string(c.zoom) + "%");
    form->SetZoom(100);
  }
}

TEST_F(ReportPreviewFormTest, PagingAndTheStatus) {
  struct Step {
    QAction* TQelReportPreviewForm::*action;
    const char* panel;
  } steps[] = {
      {&TQelReportPreviewForm::ActionPagePrev, "Seite 1 von 5"},  // nothing before the first
      {&TQelReportPreviewForm::ActionPageNext, "Seite 2 von 5"},
      {&TQelReportPreviewForm::ActionPageLast, "Seite 5 von 5"},
      {&TQelReportPreviewForm::ActionPageNext, "Seite 5 von 5"},  // nothing after the last
      {&TQelReportPreviewForm::ActionPagePrev, "Seite 4 von 5"},
      {&TQelReportPreviewForm::ActionPageFirst, "Seite 1 von 5"},
  };
  for (const Step& s : steps) {
    (form.get()->*s.action)->trigger();
    EXPECT_EQ(form->StatusPanel(0)->text().toStdString(), s.panel);
  }
  // A page shows its customer's card; in two-page mode the last page
  // stands alone.
  form->ActionPageNext->trigger();
  ASSERT_EQ(form->Preview()->PageNo(), 2);
  const PreparedPage& second = form->Preview()->Report()->Pages[1];
  ASSERT_EQ(second.Objects.size(), 1u);
  // (The demo's record numbers count from 1, as its names do.)
  EXPECT_EQ(second.Objects[0].Lines, (std::vector<std::string>{"Karte 2", "Kunden 2", "Hamburg"}));
  EXPECT_EQ(form->Preview()->Report()->Pages[0].Objects.at(1).Lines,
            (std::vector<std::string>{"Karte 1", "Kunden 1", "Bremen"}));
  form->ActionViewTwoPages->trigger();
  const int both = SheetSize().width();
  form->ActionPageLast->trigger();
  EXPECT_EQ(SheetSize().width(), (both - TfrReportPreview::kGap) / 2);
  EXPECT_EQ(Panels(), "Seite 5 von 5 | Lupe 70%");
}

TEST_F(ReportPreviewFormTest, PrintingGivesTheTextOfADirectPrint) {
  if (!PdfToolsAvailable()) GTEST_SKIP() << "poppler-utils are not installed";
  // The frame's direct print of the element, then the preview's print.
  const std::string direct = demo.File("direct.pdf");
  const std::string previewed = demo.File("preview.pdf");
  UsePdfPrinter(direct);
  frame->RunElement("Kunden.Karten", nullptr, false, 1);
  UsePdfPrinter(previewed);
  form->ActionPageLast->trigger();  // prints all pages wherever it stands
  form->ActionPrint->trigger();
  ASSERT_EQ(PdfPageCount(direct), 5);
  ASSERT_EQ(PdfPageCount(previewed), 5);
  for (int page = 1; page <= 5; ++page) {
    SCOPED_TRACE(page);
    EXPECT_EQ(PdfPageText(previewed, page), PdfPageText(direct, page));
    EXPECT_NE(PdfPageText(previewed, page).find("Kunden " + std::to_string(page)), std::string::npos);
  }
  EXPECT_NE(PdfPageText(previewed, 1).find("Kundenkarten"), std::string::npos);
  // Titled with the element's name.
  EXPECT_NE(RunTool({"pdfinfo", previewed}).find("Kunden.Karten"), std::string::npos);
}

TEST_F(ReportPreviewFormTest, APrintFailureIsShownAndThePreviewStays) {
  UsePdfPrinter(demo.File("fehlt/nirgends/preview.pdf"));
  ScopedMessageAnswers answers;
  form->ActionPrint->trigger();
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_EQ(answers.Asked()[0].text.toStdString(),
            "Fehler beim Erstellen des Berichtes: Der Drucker kann den Druckauftrag nicht beginnen.");
  EXPECT_EQ(answers.Asked()[0].caption.toStdString(), "Fehler");
  EXPECT_EQ(answers.Asked()[0].buttons, mbOK);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->Preview()->PageCount(), 5);
}

TEST_F(ReportPreviewFormTest, ItUsesTheTablesItWasGiven) {
  EXPECT_TRUE(form->UsesTable(frame->FindOpenTable("Kunden")));
  EXPECT_TRUE(form->UsesTable(form->Report.GetPrimaryTable()));
  EXPECT_FALSE(form->UsesTable(nullptr));
  VlnDataSet::TVlnTable other;
  other.SetTableName(demo.File("Anderswo.vln"));
  EXPECT_FALSE(form->UsesTable(&other));
}
