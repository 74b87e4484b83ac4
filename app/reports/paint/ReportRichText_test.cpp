// Rich text in reports through the whole chain: RTF read by the forms'
// reader, laid out by the engine with the printing fonts, printed to PDF and
// read back by poppler (text per page, the fonts used, the colours, goldens),
// and the text and HTML exports.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPrinter>

#include <sstream>

#include "app/print/testsupport/PdfTools.h"
#include "app/reports/model/frReportEngine.h"
#include "app/reports/model/frReportExport.h"
#include "app/reports/paint/ReportPagePainter.h"
#include "app/reports/print/ReportPrinting.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "foundation/testsupport/TempDir.h"

namespace {

// Bold, italic, both, two sizes, two colours, a Euro sign by "\u", umlauts
// by "\'xx" and a second font, written the way word processors write it.
const char* const kFormatted =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fmodern Courier New;}}"
    "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\n"
    "\\pard\\fs20 Normal {\\b fett} {\\i kursiv} {\\b\\i beides}\\par\n"
    "{\\fs36 Gro\\'df} {\\fs16 klein}\\par\n"
    "{\\cf1 rot} {\\cf2 blau} \\u8364?uro\\par\n"
    "K\\'f6ln, M\\'fcnchen, \\'c4rger, Stra\\'dfe\\par\n"
    "{\\f1 Schreibmaschine}\\par\n}";

// A document of `paragraphs` paragraphs "Absatz N", every fifth one large.
std::string LongDocument(int paragraphs) {
  std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\fs20 ";
  for (int i = 1; i <= paragraphs; ++i)
    rtf += (i % 5 == 0 ? "{\\fs32 Absatz " + std::to_string(i) + "}" : "Absatz " + std::to_string(i)) + "\\par\n";
  return rtf + "}";
}

// An A6 report with 10 mm margins: a title holding the formatted document,
// and a summary whose rich text grows over the page end.
struct RichReport {
  TfrReport report;
  ReportEngineEvents events;
  int paragraphs = 30;

  explicit RichReport(const std::string& title = kFormatted) {
    TfrPage& page = report.AddPage();
    page.PaperSize = 70;
    page.PaperWidth = 1050;
    page.PaperHeight = 1480;
    page.MarginLeft = page.MarginTop = page.MarginRight = page.MarginBottom = 36;
    Band(btReportTitle, "Titel", 36, 40);
    Rich("Formatiert", 36, 40, title).FrameLines = frbAll;
    Band(btReportSummary, "Summe", 90, 20);
    Rich("Lang", 90, 20, LongDocument(paragraphs));
  }
  void Band(TfrBandType type, const std::string& name, int32_t top, int32_t height) {
    auto band = std::make_unique<TfrBandView>(type);
    band->Name = name;
    band->Top = top;
    band->Width = 378;
    band->Height = height;
    report.GetPage(0).Add(std::move(band));
  }
  TfrRichView& Rich(const std::string& name, int32_t top, int32_t height, const std::string& rtf) {
    auto rich = std::make_unique<TfrRichView>();
    rich->Name = name;
    rich->Left = 36;
    rich->Top = top;
    rich->Width = 300;
    rich->Height = height;
    rich->RichText = rtf;
    return static_cast<TfrRichView&>(report.GetPage(0).Add(std::move(rich)));
  }
  PreparedReport Prepare() {
    PrepareReportForRun(report);
    QtReportTextMeasure measure;
    return PrepareReportPages(report, events, measure);
  }
};

std::string PrintToPdf(const PreparedReport& prepared, const std::string& file) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(file));
  printer.setResolution(600);
  PrintPreparedReport(prepared, printer, "", 1, false, "Rich");
  return file;
}

// The page's text lines without their leading blanks, runs of blanks as one.
std::string Words(const std::string& text) {
  std::istringstream lines(text);
  std::string out;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string joined;
    for (std::string w; words >> w;) joined += (joined.empty() ? "" : " ") + w;
    if (!joined.empty()) out += joined + "\n";
  }
  return out;
}

std::string Paragraphs(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out += "Absatz " + std::to_string(i) + "\n";
  return out;
}

int CountPixels(const QImage& image, bool (*wanted)(QColor)) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += wanted(image.pixelColor(x, y)) ? 1 : 0;
  return n;
}

class ReportRichText : public ::testing::Test {
 protected:
  TempDir dir;
};

}  // namespace

TEST_F(ReportRichText, PrintsItsFormattingAndGrowsOverThePageEnd) {
  if (!PdfToolsAvailable()) GTEST_SKIP() << "poppler-utils are not installed";
  RichReport r;
  const PreparedReport prepared = r.Prepare();
  const std::string pdf = PrintToPdf(prepared, dir.File("rich.pdf"));
  ASSERT_EQ(PdfPageCount(pdf), 2);
  const std::string first = Words(PdfPageText(pdf, 1)), second = Words(PdfPageText(pdf, 2));
  const std::string formatted =
      "Normal fett kursiv beides\n"
      "Gro\u00df klein\n"
      "rot blau \u20acuro\n"
      "K\u00f6ln, M\u00fcnchen, \u00c4rger, Stra\u00dfe\n"
      "Schreibmaschine\n";
  // The long text starts under the title and goes on on the next page: no
  // paragraph lost, none twice, none cut in half.
  ASSERT_EQ(first.rfind(formatted, 0), 0u) << first;
  const std::string rest = first.substr(formatted.size());
  int last = 0;
  ASSERT_EQ(std::sscanf(rest.substr(rest.rfind("Absatz ")).c_str(), "Absatz %d", &last), 1) << rest;
  EXPECT_GT(last, 5);
  EXPECT_LT(last, r.paragraphs);
  EXPECT_EQ(rest, Paragraphs(1, last));
  EXPECT_EQ(second, Paragraphs(last + 1, r.paragraphs));

  // The fonts the text was set in: regular, bold, italic, bold italic and
  // the fixed-width face.
  const std::string fonts = RunTool({"pdffonts", pdf});
  for (const char* face : {"LiberationSans ", "LiberationSans-Bold ", "LiberationSans-Italic ",
                           "LiberationSans-BoldItalic ", "LiberationMono"})
    EXPECT_NE(fonts.find(face), std::string::npos) << face << "\n" << fonts;

  const QImage page1 = PdfPageImage(pdf, 1, 72), page2 = PdfPageImage(pdf, 2, 72);
  EXPECT_GT(CountPixels(page1, [](QColor c) { return c.red() > 200 && c.green() < 90 && c.blue() < 90; }), 5);
  EXPECT_GT(CountPixels(page1, [](QColor c) { return c.blue() > 200 && c.red() < 90 && c.green() < 90; }), 5);
  EXPECT_EQ(CountPixels(page2, [](QColor c) { return c.red() > 200 && c.green() < 90 && c.blue() < 90; }), 0);
  EXPECT_TRUE(MatchesGolden(page1, "RichTextPage1"));
  EXPECT_TRUE(MatchesGolden(page2, "RichTextPage2"));
}

// The exports give the rich texts' laid-out lines as plain text, never the
// RTF: Windows-1252 and code page 850 byte for byte, HTML in UTF-8.
TEST_F(ReportRichText, ExportsTakeItsPlainText) {
  RichReport r;
  r.paragraphs = 3;
  static_cast<TfrRichView*>(r.report.GetPage(0).FindObject("Lang"))->RichText = LongDocument(3);
  const PreparedReport prepared = r.Prepare();
  EXPECT_EQ(ExportReportText(prepared, false),
            "Normal fett kursiv beides\r\n"
            "Gro\xdf klein\r\n"
            "rot blau \x80uro\r\n"
            "K\xf6ln, M\xfcnchen, \xc4rger, Stra\xdf" "e\r\n"
            "Schreibmaschine\r\n"
            "Absatz 1\r\nAbsatz 2\r\nAbsatz 3\r\n");
  const std::string dos = ExportReportText(prepared, true);
  EXPECT_NE(dos.find("K\x94ln, M\x81nchen, \x8erger, Stra\xe1" "e\r\n"), std::string::npos);
  const std::string html = ExportReportHtml(prepared);
  EXPECT_NE(html.find("<p>Gro\u00df klein</p>\n<p>rot blau \u20acuro</p>\n"), std::string::npos) << html;
  EXPECT_EQ(html.find("rtf"), std::string::npos);
  EXPECT_EQ(html.find('\\'), std::string::npos);
}

// A damaged document never stops the run: the page shows what the reader
// read up to the damage, and a document of nothing but groups shows nothing.
TEST_F(ReportRichText, ADamagedDocumentShowsWhatTheReaderRead) {
  struct Case {
    const char* name;
    std::string rtf;
    std::string shown;  // the export's lines of the title
  } cases[] = {
      {"cut in a group", "{\\rtf1\\ansi {\\b fett} weiter {\\i kursiv", "fett weiter kursiv\r\n"},
      {"cut in an escape", "{\\rtf1\\ansi Stra\\'d", "Stra\r\n"},
      {"too many closings", "{\\rtf1 eins}}}} zwei", "eins\r\n"},
      {"deep nesting", "{\\rtf1 " + std::string(100000, '{') + "tief", "tief\r\n"},
      {"only groups", "{\\rtf1 " + std::string(5000, '{') + std::string(5000, '}') + "}", ""},
      {"a bad number", "{\\rtf1\\fs-99999999999 gro\\u-99999999999?\\par}", "gro\r\n"},
  };
  for (const Case& c : cases) {
    RichReport r(c.rtf);
    r.paragraphs = 0;
    static_cast<TfrRichView*>(r.report.GetPage(0).FindObject("Lang"))->RichText.clear();
    const PreparedReport prepared = r.Prepare();
    ASSERT_EQ(prepared.Pages.size(), 1u) << c.name;
    EXPECT_EQ(ExportReportText(prepared, false), c.shown) << c.name;
    // Drawn without a fault, at the preview's and the printer's resolution.
    for (double dpi : {96.0, 600.0}) EXPECT_FALSE(RenderPreparedPage(prepared.Pages[0], dpi).isNull()) << c.name;
  }
}
