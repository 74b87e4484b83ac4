/*
 * Drives the preview window through its actions, combo and events, with a three-page job recorded
 * for a PDF printer of known size, so that zooms, positions and texts can be checked as exact
 * numbers. The fixture sets up the shared current printer, runs the job onto the form's renderer
 * and shows the form at page 1. The same job routine also prints directly to a second PDF, against
 * which the output of the preview is compared. A last test uses the preview control alone, without
 * a renderer.
 */
#include "app/print/QelJobPreviewForm.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QPageSize>
#include <QPrinter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "app/print/QelCurrentPrinter.h"
#include "app/print/testsupport/PdfTools.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "foundation/hvCodePage.h"
#include "foundation/testsupport/TempDir.h"

namespace {

// The current printer as a PDF file on A4 at 300 dpi without margins: a
// sheet of 2480 x 3508 pixels.
void UsePdfPrinter(const std::string& file) {
  // This is the program-wide printer, which the form's renderer already refers to when SetUp runs.
  // The settings must be in place before the job is recorded, since the expected sizes follow from
  // them.
  QPrinter& printer = QelCurrentPrinter();
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(file));
  printer.setResolution(300);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// UTF-8 text with umlauts and a euro sign, so that the conversion to wide strings is exercised
// too. The second line of each pair is what the printing test looks for on its page.
const char* const kPageLines[][2] = {
    {"Kundenliste", "Müller, Jürgen 12,50 €"},
    {"Seite 2", "Größe: Übermaß"},
    {"Seite 3", "Ende"},
};

// Runs a three-page job onto the renderer, as the frame does.
void RunJob(ThvRenderer& renderer) {
  // Puts the two lines of a page at y = 300 and 420 and a rule below them at y = 540. The rule
  // ends at 2180, which leaves 300 pixels on the right of the 2480 wide sheet, as on the left.
  renderer.BeginDoc();
  for (const auto& lines : kPageLines) {
    renderer.BeginPage();
    renderer.SetFontSize(24);
    int32_t y = 300;
    for (const char* line : lines) {
      renderer.MoveTo(300, y);
      renderer.TextOut(hvUtf8ToWide(line));
      y += 120;
    }
    renderer.MoveTo(300, y);
    renderer.LineTo(2180, y);
    renderer.EndPage();
  }
  renderer.EndDoc();
}

class JobPreview : public ::testing::Test {
 protected:
  void SetUp() override {
    UsePdfPrinter(dir.File("preview.pdf"));
    form.setWindowTitle("Kundenliste");
    RunJob(*form.GetRenderer());
    form.resize(600, 500);
    form.show();
    form.Preview()->SetPageNo(1);
    // SetPageNo goes straight to the control, so the form has to be refreshed by hand.
    form.UpdateState();
  }

  std::string Panels() const {
    return form.StatusPanel(0)->text().toStdString() + " | " + form.StatusPanel(1)->text().toStdString();
  }

  // Declared before the form and so destroyed after it: the directory of the PDF file outlives the
  // renderer that prints into it.
  TempDir dir;
  TQelJobPreviewForm form;
};

bool AllWhite(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != qRgb(255, 255, 255)) return false;
  return true;
}

}  // namespace

TEST_F(JobPreview, PageBoxIsTheSheetOverThreeZoomed) {
  EXPECT_EQ(form.Preview()->PageCount(), 3);
  EXPECT_EQ(form.Preview()->Zoom(), 50);
  // The sheet scaled from 300 dpi and cut to whole pixels: 2480 * 50 / 300 = 413 and 3508 * 50 /
  // 300 = 584.
  EXPECT_EQ(form.Preview()->PageBox()->size(), QSize(413, 584));
  EXPECT_EQ(form.Preview()->PageBox()->pos(), QPoint(20, 20));
  // The shadow has the size of the page and lies 5 pixels further right and down.
  EXPECT_EQ(form.Preview()->Shadow()->geometry(), QRect(25, 25, 413, 584));
  // The page plus the margin of 20 on both sides: 413 + 40 = 453 and 584 + 40 = 624.
  EXPECT_EQ(form.Preview()->widget()->size(), QSize(453, 624));
  EXPECT_EQ(Panels(), "Seite 1 von 3 | Lupe 50%");
  EXPECT_EQ(form.ZoomCombo()->currentText().toStdString(), "50%");
}

// Each case sets a zoom, triggers one action and checks the zoom and the combo text that result.
TEST_F(JobPreview, ReduceAndEnlargeStepToMultiplesOf25) {
  struct Case {
    int32_t from;
    QAction* TQelJobPreviewForm::*action;
    int32_t to;
  };
  const Case cases[] = {
      {60, &TQelJobPreviewForm::ReduceAct, 50},    {60, &TQelJobPreviewForm::EnlargeAct, 75},
      {25, &TQelJobPreviewForm::ReduceAct, 25},    {26, &TQelJobPreviewForm::ReduceAct, 25},
      {199, &TQelJobPreviewForm::EnlargeAct, 200}, {200, &TQelJobPreviewForm::EnlargeAct, 200},
      {100, &TQelJobPreviewForm::EnlargeAct, 125},
  };
  for (const Case& c : cases) {
    form.Preview()->SetZoom(c.from);
    // Needed before the trigger, because a disabled action ignores it. The case from 25 leaves
    // ReduceAct disabled, and without this call the next one, from 26, would do nothing. The cases
    // that start at a limit therefore test the disabled action, not the check inside Reduce or
    // Enlarge.
    form.UpdateState();
    (form.*c.action)->trigger();
    EXPECT_EQ(form.Preview()->Zoom(), c.to) << c.from;
    EXPECT_EQ(form.ZoomCombo()->currentText().toStdString(), std::to_string(c.to) + "%") << c.from;
  }
  form.Preview()->SetZoom(25);
  form.UpdateState();
  EXPECT_FALSE(form.ReduceAct->isEnabled());
  EXPECT_TRUE(form.EnlargeAct->isEnabled());
  form.Preview()->SetZoom(200);
  form.UpdateState();
  EXPECT_TRUE(form.ReduceAct->isEnabled());
  EXPECT_FALSE(form.EnlargeAct->isEnabled());
  form.Preview()->SetZoom(-5);  // taken as 1
  EXPECT_EQ(form.Preview()->Zoom(), 1);
}

TEST_F(JobPreview, ComboChoosesAndFollowsTheZoom) {
  form.ZoomCombo()->setFocus();
  form.ZoomCombo()->showPopup();
  // End goes to the last entry, index 7, and Return activates it, which takes the path of a real
  // choice through ZoomChosen: 25 * 8 = 200.
  QTest::keyClick(form.ZoomCombo()->view(), Qt::Key_End);
  QTest::keyClick(form.ZoomCombo()->view(), Qt::Key_Return);
  EXPECT_EQ(form.Preview()->Zoom(), 200);
  EXPECT_EQ(Panels(), "Seite 1 von 3 | Lupe 200%");
  // The widths: (600 - 100) * 300 / 2480 = 60; the heights of the
  // control: (500 - 100) * 300 / 3508 = 34.
  form.FitToWidthAct->trigger();
  EXPECT_EQ(form.Preview()->Zoom(), 60);
  // 60 is no multiple of 25, so no entry is selected and the combo shows the plain text.
  EXPECT_EQ(form.ZoomCombo()->currentIndex(), -1);
  EXPECT_EQ(form.ZoomCombo()->currentText().toStdString(), "60%");
  form.FitToHeightAct->trigger();
  EXPECT_EQ(form.Preview()->Zoom(), 34);
  EXPECT_EQ(form.ZoomCombo()->currentText().toStdString(), "34%");
  EXPECT_EQ(Panels(), "Seite 1 von 3 | Lupe 34%");
  // A window too small to fit in still shows the page at 1 %.
  form.resize(80, 80);
  form.FitToHeightAct->trigger();
  EXPECT_EQ(form.Preview()->Zoom(), 1);
}

TEST_F(JobPreview, PagingAndTheStatusPanels) {
  EXPECT_FALSE(form.PriorPageAct->isEnabled());
  EXPECT_TRUE(form.NextPageAct->isEnabled());
  form.NextPageAct->trigger();
  EXPECT_EQ(Panels(), "Seite 2 von 3 | Lupe 50%");
  EXPECT_TRUE(form.PriorPageAct->isEnabled());
  form.LastPageAct->trigger();
  EXPECT_EQ(Panels(), "Seite 3 von 3 | Lupe 50%");
  EXPECT_FALSE(form.NextPageAct->isEnabled());
  form.PriorPageAct->trigger();
  form.FirstPageAct->trigger();
  form.PriorPageAct->trigger();  // nothing before page 1
  EXPECT_EQ(Panels(), "Seite 1 von 3 | Lupe 50%");
  // Past the last page the sheet is white.
  EXPECT_FALSE(AllWhite(form.Preview()->PageBox()->grab().toImage()));
  // The control accepts a page number beyond the three recorded pages.
  form.Preview()->SetPageNo(4);
  EXPECT_TRUE(AllWhite(form.Preview()->PageBox()->grab().toImage()));
}

TEST_F(JobPreview, WheelScrollsBy40) {
  // At 100 % the page is 3508 * 100 / 300 = 1169 pixels high, far more than the window, so there
  // is room to scroll.
  form.Preview()->SetZoom(100);
  QScrollBar* bar = form.Preview()->verticalScrollBar();
  // The steps go as far as 80; with a shorter range the bar would cap the value and the checks
  // would fail for the wrong reason.
  ASSERT_GT(bar->maximum(), 100);
  const QPointF at(50, 50);
  // Sends a real wheel event to the viewport, so that it passes through the form's event filter.
  auto wheel = [&](int delta) {
    QWheelEvent event(at, form.Preview()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(form.Preview()->viewport(), &event);
    return event.isAccepted();
  };
  EXPECT_TRUE(wheel(-120));
  EXPECT_EQ(bar->value(), 40);
  wheel(-120);
  EXPECT_EQ(bar->value(), 80);
  wheel(120);
  EXPECT_EQ(bar->value(), 40);
}

TEST_F(JobPreview, LayoutAndPictures) {
  // The bars are hidden: the frame shows them as its own.
  EXPECT_EQ(DumpWidgetTree(&form),
            "TQelJobPreviewForm QelJobPreviewForm \"Kundenliste\" 600x500 visible enabled\n"
            "  ThvPreviewControl PreviewControl 0,0 600x500 visible enabled\n"
            "  QStatusBar StatusBar 0,0 100x30 hidden enabled\n"
            "    QLabel StatusPanel0 \"Seite 1 von 3\" 2,3 7x25 visible enabled\n"
            "    QLabel StatusPanel1 \"Lupe 50%\" 15,3 7x25 visible enabled\n"
            "    QLabel StatusPanel2 \"\" 28,3 72x25 visible enabled\n"
            "  QToolBar ToolBar 0,0 100x30 hidden enabled\n"
            "    QToolButton - \"Erste Seite\" 0,0 100x30 hidden enabled\n"
            "    QToolButton - \"Vorherige Seite\" 0,0 100x30 hidden disabled\n"
            "    QToolButton - \"Nächste Seite\" 0,0 100x30 hidden enabled\n"
            "    QToolButton - \"Letzte Seite\" 0,0 100x30 hidden enabled\n"
            "    QToolBarSeparator - 0,0 100x30 hidden enabled\n"
            "    QToolButton - \"Verkleinern\" 0,0 100x30 hidden enabled\n"
            "    QComboBox ZoomCombo 0,0 72x22 hidden enabled\n"
            "      QLineEdit - \"50%\" 2,2 49x18 visible enabled\n"
            "    QToolButton - \"Vergrößern\" 0,0 100x30 hidden enabled\n"
            "    QToolBarSeparator - 0,0 100x30 hidden enabled\n"
            "    QToolButton - \"Drucken\" 0,0 100x30 hidden enabled\n");
  EXPECT_TRUE(MatchesGolden(GrabWidget(form.Preview()), "JobPreviewZoom50"));
  form.Preview()->SetZoom(100);
  form.UpdateState();
  EXPECT_TRUE(MatchesGolden(GrabWidget(form.Preview()), "JobPreviewZoom100"));
}

// Compares the extracted text of each page and not the files, which may differ in other ways.
TEST_F(JobPreview, PrintingGivesTheDirectPrintsText) {
  if (!PdfToolsAvailable()) GTEST_SKIP() << "poppler-utils missing (scripts/setup)";
  const std::string direct = dir.File("direct.pdf");
  {
    // The block ends the life of renderer and printer before the direct file is read. The settings
    // repeat those of UsePdfPrinter, so that both prints use the same sheet.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(direct));
    printer.setResolution(300);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    ThvPrinterRenderer renderer(printer);
    // Mode 0 prints without recording, in contrast to the form's renderer.
    renderer.RecordMode = 0;
    RunJob(renderer);
  }
  const std::string previewed = dir.File("preview.pdf");
  form.PrintAct->trigger();
  // Stops the test here if pages are missing, since the loop reads pages 1 to 3.
  ASSERT_EQ(PdfPageCount(previewed), 3);
  EXPECT_EQ(PdfPageCount(direct), 3);
  for (int page = 1; page <= 3; ++page) {
    EXPECT_EQ(PdfPageText(previewed, page), PdfPageText(direct, page)) << page;
    // Guards against two pages that are equal because both came out empty.
    EXPECT_NE(PdfPageText(previewed, page).find(kPageLines[page - 1][1]), std::string::npos) << page;
  }
  // The window title from SetUp must arrive in the PDF as the document title, by way of Print.
  EXPECT_NE(RunTool({"pdfinfo", previewed}).find("Kundenliste"), std::string::npos);
}

TEST_F(JobPreview, ClickingThePageActivatesTheWindow) {
  QSignalSpy activated(form.Preview(), &ThvPreviewControl::Activated);
  QTest::mouseClick(form.Preview()->PageBox(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(activated.count(), 1);
}

TEST(hvPreviewControl, PagingNeedsARenderer) {
  ThvPreviewControl control;
  // Without a renderer the page has a default size; the integer divisions give 66 x 100.
  EXPECT_EQ(control.PageBox()->size(), QSize(400 / 3 / 2, 600 / 3 / 2));
  for (void (ThvPreviewControl::*op)() : {&ThvPreviewControl::FirstPage, &ThvPreviewControl::LastPage,
                                          &ThvPreviewControl::NextPage, &ThvPreviewControl::PriorPage}) {
    try {
      (control.*op)();
      // Reached if the call did not throw; the failure is recorded and the loop goes on with the
      // next operation.
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Need renderer to perform this operation.");
    }
  }
  control.SetMargin(10);
  EXPECT_EQ(control.PageBox()->pos(), QPoint(10, 10));
  control.SetShadowOffset(8);  // only stored
  // The margin took effect at once, while the shadow still uses the old offset: 10 + 5 = 15.
  // UpdatePageSize applies the new one: 10 + 8 = 18.
  EXPECT_EQ(control.Shadow()->pos(), QPoint(15, 15));
  control.UpdatePageSize();
  EXPECT_EQ(control.Shadow()->pos(), QPoint(18, 18));
}
