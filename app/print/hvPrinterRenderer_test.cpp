/*
 * Drives the renderer against PDF printers writing to a temporary folder. In record mode the tests
 * draw between BeginPage and EndPage and compare the page's text dump, so coordinates, font sizes
 * and pen widths are checked as exact pixel numbers. The jobs that really print are read back with
 * the poppler tools for page count, title, text and, in the direct job, an image; those tests skip
 * themselves where the tools are missing. Failure cases compare the raised message or require that
 * there is one.
 */
#include "app/print/hvPrinterRenderer.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPageSize>
#include <QPrinter>

#include "app/print/testsupport/PdfTools.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "foundation/hvCodePage.h"
#include "foundation/testsupport/TempDir.h"

namespace {

// A PDF printer on A4 with 10 mm margins (so the printable area has an
// offset) at the resolution asked.
std::unique_ptr<QPrinter> PdfPrinter(const std::string& file, int dpi, double marginMm = 10) {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(QString::fromStdString(file));
  // The resolution decides the pixel numbers in the expected dumps, so changing a test's dpi means
  // working them out again.
  printer->setResolution(dpi);
  printer->setPageSize(QPageSize(QPageSize::A4));
  printer->setPageMargins(QMarginsF(marginMm, marginMm, marginMm, marginMm), QPageLayout::Millimeter);
  return printer;
}

ThvPicture BitmapPicture(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "BMP");
  // Kind 1 goes with the bytes of an encoded bitmap file, not with raw pixels.
  return ThvPicture{1, std::vector<uint8_t>(bytes.begin(), bytes.end())};
}

// An empty result means that nothing was raised. Exceptions of other types pass through and fail
// the test.
std::string Raised(const std::function<void()>& call) {
  try {
    call();
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(hvPrinterRenderer, LowMetricMapsTenthsOfMillimetresFromThePaperCorner) {
  TempDir dir;
  auto printer = PdfPrinter(dir.File("a.pdf"), 600);
  ThvPrinterRenderer renderer(*printer);
  renderer.MapMode = drmLowMetric;
  renderer.BeginDoc();
  renderer.BeginPage();
  int32_t ox = 0, oy = 0;
  renderer.GetPhysicalOffset(ox, oy);
  ASSERT_GT(ox, 0);  // 10 mm at 600 dpi
  // 254 units are one inch, so 600 pixels from the paper's edge. The y of 0 lies above the
  // printable area and becomes -oy.
  renderer.MoveTo(254, 0);
  renderer.LineTo(508, 254);
  // The page is still being recorded and cannot be fetched before EndPage.
  EXPECT_EQ(renderer.GetPage(1), nullptr);
  renderer.EndPage();
  // The line ends at 508 * 600 / 254 = 1200 across and 600 down, both less the offset. The final 2
  // is the pen width, 600 / 254 truncated.
  const std::string expected = "line " + std::to_string(600 - ox) + "," + std::to_string(-oy) + "-" +
                               std::to_string(1200 - ox) + "," + std::to_string(600 - oy) + " 2\n";
  ASSERT_EQ(renderer.GetPageCount(), 1);
  EXPECT_EQ(renderer.GetPage(1)->Dump(), expected);
  int32_t x = 0, y = 0;
  // EndPage leaves the pen alone. These values come back exactly, as 1200 * 254 / 600 is 508
  // without remainder.
  renderer.GetPosition(x, y);
  EXPECT_EQ(x, 508);
  EXPECT_EQ(y, 254);
  renderer.GetResolution(x, y);
  EXPECT_EQ(x, 600);
  EXPECT_EQ(y, 600);
  // The sheet in map units is the printable area plus the offset: A4's
  // 2100 x 2970 less what the margins on the far sides take.
  renderer.GetSheetSizeMapped(1, x, y);
  // 2100 less the right margin of 100; the tolerance takes up the rounding to whole pixels.
  EXPECT_NEAR(x, 2000, 2);
  EXPECT_NEAR(y, 2870, 2);
}

TEST(hvPrinterRenderer, ScaleShrinksMapSizesAndFonts) {
  TempDir dir;
  auto printer = PdfPrinter(dir.File("a.pdf"), 300, 0);
  ThvPrinterRenderer renderer(*printer);
  renderer.SetScale(50);
  renderer.BeginDoc();
  renderer.BeginPage();
  // Without low metric the map factors are 1, so the scale alone halves the size.
  EXPECT_EQ(renderer.MapToDeviceSizeX(100), 50);
  EXPECT_EQ(renderer.DeviceToMapSizeY(50), 100);
  renderer.SetFontSize(20);
  renderer.TextOut(u"x");
  renderer.EndPage();
  // 20 points at 50 % is 10 points: 42 pixels at 300 dpi.
  EXPECT_EQ(renderer.GetPage(1)->Dump(), "font Arial 42 0\ntext 0,0 \"x\"\n");
  // A scale of 0 is taken as 1 instead of dividing by zero.
  renderer.SetScale(0);
  EXPECT_EQ(renderer.Scale(), 1);
}

TEST(hvPrinterRenderer, PicturesKeepTheirAspectRatio) {
  TempDir dir;
  auto printer = PdfPrinter(dir.File("a.pdf"), 300, 0);
  ThvPrinterRenderer renderer(*printer);
  renderer.BeginDoc();
  renderer.BeginPage();
  renderer.MoveTo(10, 20);
  renderer.DrawGraphic(BitmapPicture(200, 100), 100, 100);  // wide: height shrinks
  int32_t x = 0, y = 0;
  renderer.GetPosition(x, y);
  // The box shrinks to 100 x 50, and the pen moves from 10,20 by that size.
  EXPECT_EQ(x, 110);
  EXPECT_EQ(y, 70);
  renderer.MoveTo(0, 0);
  renderer.DrawGraphic(BitmapPicture(100, 200), 100, 100);  // tall: width shrinks
  // This call and the next must leave no entry in the dump.
  renderer.DrawGraphic(BitmapPicture(100, 200), 0, 100);    // no area: nothing
  renderer.DrawGraphic(ThvPicture{1, {}}, 100, 100);        // empty: nothing
  renderer.MoveTo(0, 500);
  // The placeholder also grows to fill its box: a width of 240 gives a height of 240 * 50 / 120 =
  // 100.
  renderer.DrawGraphic(ThvPicture{4, {1, 2, 3, 4}}, 240, 240);  // metafile: the 120 x 50 placeholder
  renderer.MoveTo(0, 800);
  renderer.DrawGraphic(ThvPicture{3, {1, 2, 3, 4}}, 120, 50);  // wave content
  renderer.EndPage();
  EXPECT_EQ(renderer.GetPage(1)->Dump(),
            "picture 10,20 100x50\n"
            "picture 0,0 50x100\n"
            "picture 0,500 240x100\n"
            "picture 0,800 120x50\n");
  // A damaged bitmap raises, unlike an empty one. The page before it was closed, so BeginPage
  // itself succeeds and the message comes from the picture.
  EXPECT_FALSE(Raised([&] {
                 renderer.BeginPage();
                 renderer.DrawGraphic(ThvPicture{1, {'B', 'M', 0, 0}}, 10, 10);
               }).empty());
}

TEST(hvPrinterRenderer, RecordModeChecksThePagePairs) {
  TempDir dir;
  auto printer = PdfPrinter(dir.File("a.pdf"), 300);
  ThvPrinterRenderer renderer(*printer);
  renderer.BeginDoc();
  // BeginDoc opens no page, so both EndPage and drawing are refused here.
  EXPECT_EQ(Raised([&] { renderer.EndPage(); }), "Must call BeginPage before a call to EndPage.");
  EXPECT_EQ(Raised([&] { renderer.TextOut(u"x"); }), "Canvas does not allow drawing");
  renderer.BeginPage();
  EXPECT_EQ(Raised([&] { renderer.BeginPage(); }), "Must call EndPage between two calls of BeginPage.");
  renderer.EndPage();
  EXPECT_EQ(renderer.GetPageCount(), 1);
  // The next document starts without the old pages.
  renderer.BeginDoc();
  EXPECT_EQ(renderer.GetPageCount(), 0);
  EXPECT_EQ(renderer.GetPage(0), nullptr);
}

TEST(hvPrinterRenderer, RecordingKeepsFontsStylesAndLines) {
  TempDir dir;
  auto printer = PdfPrinter(dir.File("a.pdf"), 300, 0);
  ThvPrinterRenderer renderer(*printer);
  renderer.BeginDoc();
  renderer.BeginPage();
  renderer.MoveTo(100, 100);
  renderer.TextOut(u"Kopf");
  // Style, name and size change together but give a single font operation, since the comparison
  // waits for the next text.
  renderer.SetFontStyle(hvStyleBold | hvStyleItalic);
  renderer.SetFontName("Courier New");
  renderer.SetFontSize(12);
  renderer.MoveTo(100, 200);
  renderer.TextOut(u"fett");
  renderer.TextOut(u"weiter");  // same font: no font operation
  renderer.MoveTo(0, 300);
  renderer.LineTo(1000, 300);
  renderer.EndPage();
  // The font settings outlive EndPage; the next BeginPage resets them.
  EXPECT_EQ(renderer.GetFontName(), "Courier New");
  EXPECT_EQ(renderer.GetFontStyle(), 3);
  const std::string dump = renderer.GetPage(1)->Dump();
  // 12 points at 300 dpi are (3600 + 36) / 72 = 50 pixels, and bold with italic is style 3.
  const std::string head =
      "font Arial 42 0\n"
      "text 100,100 \"Kopf\"\n"
      "font Courier New 50 3\n"
      "text 100,200 \"fett\"\n"
      "text ";
  EXPECT_EQ(dump.substr(0, head.size()), head) << dump;
  // The x of "weiter" depends on the width of the text before it, so the search starts at its y.
  EXPECT_NE(dump.find(",200 \"weiter\"\nline 0,300-1000,300 1\n"), std::string::npos) << dump;
}

TEST(hvPrinterRenderer, ThreeRecordedPagesPrintAsOneDocument) {
  if (!PdfToolsAvailable()) GTEST_SKIP() << "poppler-utils missing (scripts/setup)";
  TempDir dir;
  const std::string pdf = dir.File("three.pdf");
  auto printer = PdfPrinter(pdf, 300);
  ThvPrinterRenderer renderer(*printer);
  renderer.Title = "Drei Seiten";
  renderer.BeginDoc();
  for (int page = 1; page <= 3; ++page) {
    renderer.BeginPage();
    renderer.MoveTo(400, 400);
    renderer.TextOut(u"Seite " + hvAsciiToWide(std::to_string(page)));
    renderer.EndPage();
  }
  // Keeps the recorded pages; the file is written by the next call.
  renderer.EndDoc();
  renderer.PrintRecordedPages();
  EXPECT_EQ(PdfPageCount(pdf), 3);
  const std::string info = RunTool({"pdfinfo", pdf});
  EXPECT_NE(info.find("Drei Seiten"), std::string::npos) << info;
  for (int page = 1; page <= 3; ++page)
    EXPECT_NE(PdfPageText(pdf, page).find("Seite " + std::to_string(page)), std::string::npos) << page;
}

TEST(hvPrinterRenderer, DirectJobPrintsItsLinesOnPdf) {
  if (!PdfToolsAvailable()) GTEST_SKIP() << "poppler-utils missing (scripts/setup)";
  TempDir dir;
  const std::string pdf = dir.File("direct.pdf");
  auto printer = PdfPrinter(pdf, 300);
  ThvPrinterRenderer renderer(*printer);
  renderer.RecordMode = 0;
  renderer.MapMode = drmLowMetric;
  renderer.Title = "Kundenliste";
  renderer.BeginDoc();
  int32_t w = 0, h = 0;
  renderer.BeginPage();
  // Asked after BeginPage, which sets the map factors and the font. The height is therefore in map
  // units and can be added to y.
  renderer.GetCharMetrics(w, h);
  ASSERT_GT(h, 0);
  const char* lines[] = {"Kundenliste", "Müller, Jürgen   12,50 €", "Größe: Übermaß"};
  int32_t y = 200;
  for (const char* line : lines) {
    renderer.MoveTo(200, y);
    renderer.TextOut(hvUtf8ToWide(line));
    y += h;
  }
  renderer.MoveTo(200, y);
  renderer.LineTo(1800, y);
  renderer.EndPage();
  renderer.BeginPage();
  renderer.SetFontStyle(hvStyleBold);
  // BeginPage has put the pen back to the corner, so the second page needs its own position.
  renderer.MoveTo(200, 200);
  renderer.TextOut(u"Seite 2");
  renderer.EndPage();
  // Ending the document completes the PDF, so the readers below must come after it.
  renderer.EndDoc();
  EXPECT_EQ(renderer.GetPageCount(), 0);  // nothing recorded
  EXPECT_EQ(PdfPageCount(pdf), 2);
  EXPECT_EQ(PdfPageSize(pdf), "595 x 842 pts (A4)");
  EXPECT_EQ(PdfPageText(pdf, 1), "Kundenliste\nMüller, Jürgen 12,50 €\nGröße: Übermaß\n");
  EXPECT_EQ(PdfPageText(pdf, 2), "Seite 2\n");
  EXPECT_TRUE(MatchesGolden(PdfPageImage(pdf, 1, 96), "DirectJobPage1"));
}

TEST(hvPrinterRenderer, DirectModeNeedsAStartedDocument) {
  TempDir dir;
  auto printer = PdfPrinter(dir.File("none/x.pdf"), 300);  // folder missing: cannot start
  ThvPrinterRenderer renderer(*printer);
  renderer.RecordMode = 0;
  EXPECT_FALSE(Raised([&] { renderer.BeginDoc(); }).empty());
  // The failed start left no painter, so a page cannot begin either.
  EXPECT_FALSE(Raised([&] { renderer.BeginPage(); }).empty());
  EXPECT_EQ(Raised([&] { renderer.TextOut(u"x"); }), "Canvas does not allow drawing");
}
