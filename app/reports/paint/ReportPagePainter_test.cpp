// Pictures and frames of prepared pages: pictures written by netpbm decode
// to netpbm's pixels, unprintable ones print the placeholder text, an empty
// one prints nothing; colours and frame lines land where the units say.
#include "app/reports/paint/ReportPagePainter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QStandardPaths>

#include <cstdlib>

#include "app/print/testsupport/PdfTools.h"
#include "app/reports/model/ReportPictureLoader.h"
#include "app/reports/print/ReportPrinting.h"
#include "foundation/testsupport/TempDir.h"

namespace {

// 32 x 32 pixels in four flat quadrants: red, green, blue, yellow.
const QRgb kQuadrant[4] = {qRgb(220, 30, 30), qRgb(30, 200, 60), qRgb(40, 50, 210), qRgb(240, 230, 40)};

QRgb QuadrantColor(int x, int y) { return kQuadrant[(y >= 16 ? 2 : 0) + (x >= 16 ? 1 : 0)]; }

std::string Ppm() {
  std::string ppm = "P6\n32 32\n255\n";
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const QRgb c = QuadrantColor(x, y);
      ppm += static_cast<char>(qRed(c));
      ppm += static_cast<char>(qGreen(c));
      ppm += static_cast<char>(qBlue(c));
    }
  return ppm;
}

bool NetpbmAvailable() {
  for (const char* tool : {"ppmtobmp", "pamtogif", "pnmtojpeg", "ppmtopcx"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) return false;
  return true;
}

// The words of a text, one blank between them (a placeholder wraps in its box).
std::string Flat(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\f';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

int MaxDifference(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

struct PictureFixture {
  TfrPictureView view;
  PreparedObject object;
  PreparedPage page{200, 200, {}};
  PictureFixture(std::string bytes, uint32_t flags = flStretched) {
    view.Flags = flags;
    object.Source = &view;
    object.Left = 18;
    object.Top = 36;
    object.Width = 72;
    object.Height = 72;
    object.Picture = std::move(bytes);
  }
  PreparedPage& Page() {
    page.Objects = {object};
    return page;
  }
};

class ReportPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!NetpbmAvailable()) GTEST_SKIP() << "netpbm is not installed";
    QFile file(QString::fromStdString(dir.File("q.ppm")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const std::string ppm = Ppm();
    file.write(ppm.data(), static_cast<qint64>(ppm.size()));
  }
  std::string Convert(const std::string& tool) { return RunTool({tool, dir.File("q.ppm")}); }
  TempDir dir;
};

}  // namespace

TEST_F(ReportPictures, BitmapGifAndJpegDecodeToNetpbmsPixels) {
  struct Case {
    const char* tool;
    int tolerance;
  } cases[] = {{"ppmtobmp", 0}, {"pamtogif", 0}, {"pnmtojpeg", 40}};
  for (const Case& c : cases) {
    PictureFixture f(Convert(c.tool));
    ASSERT_FALSE(f.object.Picture.empty()) << c.tool;
    const QImage image = ReportPictureImage(f.object);
    ASSERT_EQ(image.size(), QSize(32, 32)) << c.tool;
    int worst = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        // JPEG blurs the quadrants' edges: compare inside them.
        if (c.tolerance > 0 && (std::abs(x - 16) < 3 || std::abs(y - 16) < 3)) continue;
        worst = std::max(worst, MaxDifference(image.pixel(x, y), QuadrantColor(x, y)));
      }
    EXPECT_LE(worst, c.tolerance) << c.tool;
    // Stretched over its 72 x 72 units (20 x 20 mm) on the page.
    const QImage page = RenderPreparedPage(f.Page(), 254);  // 10 pixels per millimetre
    for (int q = 0; q < 4; ++q) {
      const int x = 50 + (q % 2 ? 150 : 50), y = 100 + (q / 2 ? 150 : 50);
      EXPECT_LE(MaxDifference(page.pixel(x, y), kQuadrant[q]), c.tolerance + 8) << c.tool << " quadrant " << q;
    }
    EXPECT_EQ(page.pixel(48, 98), qRgb(255, 255, 255)) << c.tool;
    EXPECT_EQ(page.pixel(252, 302), qRgb(255, 255, 255)) << c.tool;
  }
}

TEST_F(ReportPictures, UnprintablePicturesPrintThePlaceholderAndAnEmptyOneNothing) {
  if (!PdfToolsAvailable()) GTEST_SKIP() << "poppler-utils are not installed";
  PictureFixture pcx(Convert("ppmtopcx"));
  PictureFixture metafile("\xd7\xcd\xc6\x9a placeable metafile");
  metafile.view.BlobType = 3;
  PictureFixture marked("");
  marked.object.Unprintable = true;  // the blob loader's verdict on PCX, sound, metafiles
  PictureFixture empty("");
  PreparedReport report;
  for (PictureFixture* f : {&pcx, &metafile, &marked, &empty}) report.Pages.push_back(f->Page());
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(dir.File("p.pdf")));
  PrintPreparedReport(report, printer, "", 1, false, "Bilder");
  ASSERT_EQ(PdfPageCount(dir.File("p.pdf")), 4);
  for (int p = 1; p <= 3; ++p)
    EXPECT_NE(Flat(PdfPageText(dir.File("p.pdf"), p)).find("Bildformat nicht druckbar"), std::string::npos) << p;
  EXPECT_EQ(Flat(PdfPageText(dir.File("p.pdf"), 4)), "");
  const QImage blank = RenderPreparedPage(empty.Page(), 96);
  EXPECT_EQ(blank.convertToFormat(QImage::Format_RGB32).pixel(blank.width() / 3, blank.height() / 3), qRgb(255, 255, 255));
}

TEST(ReportPagePainter, FillAndFrameLinesFollowTheUnitsAndColours) {
  TfrMemoView memo;
  memo.FillColor = 0x0000FF;        // $00BBGGRR: red
  memo.FrameColor = 0xFF0000;       // blue
  memo.FrameLines = frbLeft | frbBottom;
  memo.FrameWidth = 2;
  PreparedObject o;
  o.Source = &memo;
  o.Left = 36;  // 10 mm
  o.Top = 36;
  o.Width = 72;  // 20 mm
  o.Height = 36;
  PreparedPage page{200, 200, {o}};
  const QImage image = RenderPreparedPage(page, 254);  // 10 pixels per millimetre
  EXPECT_EQ(image.pixel(200, 150), qRgb(255, 0, 0));      // inside: filled
  EXPECT_EQ(image.pixel(100, 150), qRgb(0, 0, 255));      // left line at 10 mm
  EXPECT_EQ(image.pixel(200, 200), qRgb(0, 0, 255));      // bottom line at 20 mm
  EXPECT_EQ(image.pixel(305, 150), qRgb(255, 255, 255));  // no right line, outside
  EXPECT_EQ(image.pixel(200, 95), qRgb(255, 255, 255));   // no top line, outside
  // No colour: neither fill nor frame.
  memo.FillColor = kfrNoColor;
  memo.FrameColor = kfrNoColor;
  const QImage none = RenderPreparedPage(page, 254);
  EXPECT_EQ(none.pixel(200, 150), qRgb(255, 255, 255));
  EXPECT_EQ(none.pixel(100, 150), qRgb(255, 255, 255));
}

TEST(ReportPagePainter, RichTextShowsNoRtfSource) {
  TfrRichView rich;
  rich.FillColor = 0x00FF00;  // green
  PreparedObject o;
  o.Source = &rich;
  o.Left = 36;
  o.Top = 36;
  o.Width = 180;
  o.Height = 36;
  o.Lines = {"{\\rtf1\\ansi Hallo}"};
  PreparedPage page{300, 200, {o}};
  const QImage image = RenderPreparedPage(page, 254);
  // Filled, and nothing but the fill inside the box.
  for (int y = 105; y < 195; y += 5)
    for (int x = 105; x < 595; x += 5) ASSERT_EQ(image.pixel(x, y), qRgb(0, 255, 0)) << x << "," << y;
}
