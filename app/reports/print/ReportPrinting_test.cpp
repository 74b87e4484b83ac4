// Prepared reports printed to PDF and read back by poppler: the texts of
// each page, the page count and size, copies and page texts, and the
// pictures of the pages against goldens.
#include "app/reports/print/ReportPrinting.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPageSize>
#include <QPrinter>

#include <cstdio>
#include <sstream>

#include "app/print/testsupport/PdfTools.h"
#include "app/reports/testsupport/CustomerReport.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "foundation/testsupport/TempDir.h"

namespace {

// Checks the page text parser and the copy order as plain functions, then prints a customer report
// to PDF files and reads them back. PrintToPdf sets up a fresh PDF printer, prints and hands back
// the file's path, which the tests pass to the PDF tools for page counts, texts and pictures.
// Words evens out the extracted text so that it can be compared line by line. The fixture supplies
// the directory for the files and skips its tests when the PDF tools are absent.
std::unique_ptr<QPrinter> PdfPrinter(const std::string& file) {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(QString::fromStdString(file));
  printer->setResolution(600);
  return printer;
}

// The page's text lines without their leading blanks, runs of blanks as one.
std::string Words(const std::string& text) {
  std::istringstream lines(text);
  std::string out;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string joined;
    for (std::string w; words >> w;) joined += (joined.empty() ? "" : " ") + w;
    // Lines of blanks alone are dropped, so vertical gaps in the extracted text do not count in a
    // comparison.
    if (!joined.empty()) out += joined + "\n";
  }
  return out;
}

// The printer lives only for this call and is gone before the caller opens the file.
std::string PrintToPdf(const PreparedReport& prepared, const std::string& file, const std::string& pages = "",
                       int copies = 1, bool collate = false) {
  auto printer = PdfPrinter(file);
  PrintPreparedReport(prepared, *printer, pages, copies, collate, "Kunden");
  return file;
}

}  // namespace

// The parts of "x,2,3-y,-1,2-3-4" fail in different ways: no leading digit, no number after the
// dash, or text left over after a range. Only 2 survives. The eleven-digit range end goes through
// the cap in the number reader and is then cut to the page count.
TEST(ReportPrinting, PageTextsNameNumbersAndRanges) {
  struct Case {
    const char* text;
    int count;
    std::vector<int> pages;
  } cases[] = {
      {"", 3, {1, 2, 3}},
      {"1,3-5", 6, {1, 3, 4, 5}},
      {" 2 , 1 ", 3, {2, 1}},
      {"4-", 6, {4, 5, 6}},
      {"0,7,2", 3, {2}},       // outside the report
      {"x,2,3-y,-1,2-3-4", 3, {2}},  // no number or range
      {"5-3", 6, {}},
      {"2-99999999999", 3, {2, 3}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReportPageList(c.text, c.count), c.pages) << c.text;
}

TEST(ReportPrinting, CopiesAreCollatedOrGroupedByPage) {
  EXPECT_EQ(ReportPrintSequence({1, 3}, 2, true), (std::vector<int>{1, 3, 1, 3}));
  EXPECT_EQ(ReportPrintSequence({1, 3}, 2, false), (std::vector<int>{1, 1, 3, 3}));
  // A copy count of 0 is raised to 1, so the page still prints once.
  EXPECT_EQ(ReportPrintSequence({2}, 0, false), (std::vector<int>{2}));
}

class ReportPdf : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip raised in SetUp keeps the test body from running.
    if (!PdfToolsAvailable()) GTEST_SKIP() << "poppler-utils are not installed";
  }
  TempDir dir;
};

TEST_F(ReportPdf, CustomersByCityWithPageNumbersAndAGrowingMemo) {
  CustomerReport r;
  const PreparedReport prepared = r.Prepare();
  const std::string pdf = PrintToPdf(prepared, dir.File("kunden.pdf"));
  // An assertion, not an expectation, because the code below reads four pages by number.
  ASSERT_EQ(PdfPageCount(pdf), 4);
  // A6: 105 x 148 mm, 297.6 x 419.5 points (the PDF writer rounds a size
  // of its own to whole points).
  double width = 0, height = 0;
  // Both numbers must be read before they are compared; the size text is shown on failure.
  ASSERT_EQ(std::sscanf(PdfPageSize(pdf).c_str(), "%lf x %lf", &width, &height), 2) << PdfPageSize(pdf);
  EXPECT_NEAR(width, 297.6, 1);
  EXPECT_NEAR(height, 419.5, 1);
  std::string pages[4];
  // The array counts from 0, the PDF pages from 1.
  for (int p = 0; p < 4; ++p) pages[p] = Words(PdfPageText(pdf, p + 1));
  EXPECT_EQ(pages[0],
            "Kundenliste\n"
            "Ort: Bonn\n"
            "1 Albrecht\n"
            "10,50\n"
            "1.234,50\n"
            "2 Berger\n"
            "Ende Bonn\n"
            "Seite 1 von 4\n");
  EXPECT_EQ(pages[1],
            "Kundenliste (Fortsetzung)\n"
            "Ort: K\u00f6ln\n"
            "3 Claasen\n"
            "-0,25\n"
            "4 D\u00fcrr\n"
            "99,00\n"
            "Ende K\u00f6ln\n"
            "Seite 2 von 4\n");
  // The closing memo starts on the page after the last city and, split at
  // the page end, goes on on the next one.
  std::string closing;
  for (int p = 2; p < 4; ++p) {
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // page opens with the header followed directly by a memo line.
    EXPECT_EQ(pages[p].rfind("Kundenliste (Fortsetzung)\nZeile ", 0), 0u) << pages[p];
    EXPECT_NE(pages[p].find("Seite " + std::to_string(p + 1) + " von 4\n"), std::string::npos) << pages[p];
    std::istringstream lines(pages[p]);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("Zeile ", 0) == 0) closing += line + "\n";
  }
  std::string expected;
  for (int i = 1; i <= r.closingLines; ++i) expected += "Zeile " + std::to_string(i) + "\n";
  // The lines of both pages are joined in order, so one lost, repeated or swapped at the page
  // break makes the texts differ.
  EXPECT_EQ(closing, expected);
  for (int p = 1; p <= 4; ++p)
    EXPECT_TRUE(MatchesGolden(PdfPageImage(pdf, p, 72), "CustomerReportPage" + std::to_string(p)));
}

TEST_F(ReportPdf, PageTextAndCopiesPickTheSheets) {
  CustomerReport r;
  const PreparedReport prepared = r.Prepare();
  // The sheets are the report's page numbers in the order expected in the PDF: "2,1" twice
  // collated gives 2, 1, 2, 1, and "3-" runs to page 4.
  struct Case {
    const char* pages;
    int copies;
    bool collate;
    std::vector<int> sheets;
  } cases[] = {
      {"2,1", 2, true, {2, 1, 2, 1}},
      {"1-2", 2, false, {1, 1, 2, 2}},
      {"3-", 1, false, {3, 4}},
  };
  // Numbers the files, so that each case reads its own PDF.
  int n = 0;
  for (const Case& c : cases) {
    const std::string pdf = PrintToPdf(prepared, dir.File("s" + std::to_string(n++) + ".pdf"), c.pages, c.copies,
                                       c.collate);
    ASSERT_EQ(PdfPageCount(pdf), static_cast<int>(c.sheets.size())) << c.pages;
    for (size_t i = 0; i < c.sheets.size(); ++i) {
      // The footer identifies the prepared page behind a sheet. Its total stays 4 however many
      // sheets are printed, since the text was fixed when the report was prepared.
      const std::string footer = "Seite " + std::to_string(c.sheets[i]) + " von 4";
      EXPECT_NE(PdfPageText(pdf, static_cast<int>(i + 1)).find(footer), std::string::npos) << c.pages << " " << i;
    }
  }
}

TEST_F(ReportPdf, APageTextNamingNoPagePrintsNothing) {
  CustomerReport r;
  const PreparedReport prepared = r.Prepare();
  // Page 9 lies outside the four pages, so the sheet list is empty and printing returns before the
  // painter begins; no file appears.
  PrintToPdf(prepared, dir.File("none.pdf"), "9");
  EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.File("none.pdf"))));
}

TEST_F(ReportPdf, ThePrinterKeepsItsPageLayoutForTheNextJob) {
  CustomerReport r;
  const PreparedReport prepared = r.Prepare();
  auto printer = PdfPrinter(dir.File("a.pdf"));
  // A4, margins and three copies all differ from what printing sets for an A6 page, so a setting
  // not put back would show.
  printer->setPageSize(QPageSize(QPageSize::A4));
  printer->setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
  printer->setCopyCount(3);
  const QPageLayout before = printer->pageLayout();
  // The one copy asked for here is separate from the printer's own count of 3.
  PrintPreparedReport(prepared, *printer, "1", 1, false, "Kunden");
  EXPECT_TRUE(printer->pageLayout().isEquivalentTo(before));
  EXPECT_FALSE(printer->fullPage());
  EXPECT_EQ(printer->copyCount(), 3);
  // A single page shows that the printer's count of 3 did not multiply the sheet.
  EXPECT_EQ(PdfPageCount(dir.File("a.pdf")), 1);
}
