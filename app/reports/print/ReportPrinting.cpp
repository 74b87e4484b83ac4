// Printing prepared reports (see ReportPrinting.h).
#include "app/reports/print/ReportPrinting.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cctype>

#include "app/reports/paint/ReportPagePainter.h"
#include "foundation/hvObject.h"

namespace {

// A number at s[i] (digits only); -1 when none stands there.
int ReadNumber(const std::string& s, size_t& i) {
  // The cast matters because std::isdigit is undefined for negative char values. On -1 the index
  // has not moved.
  if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return -1;
  long long n = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
    // The cap keeps the value inside int and the next multiplication inside long long, while the
    // remaining digits are still consumed: 99999999999 reads as 1000000000.
    n = std::min<long long>(n * 10 + (s[i] - '0'), 1000000000);
    ++i;
  }
  return static_cast<int>(n);
}

// Pages are appended only after the whole part has been read, so a malformed part adds nothing,
// not even its first number.
void AddRange(std::vector<int>& pages, const std::string& part, int pageCount) {
  size_t i = 0;
  const int first = ReadNumber(part, i);
  if (first < 0) return;
  int last = first;
  if (i < part.size()) {
    if (part[i] != '-') return;
    ++i;
    // An open end runs to the last page: "4-" of 6 pages gives 4, 5, 6.
    last = i == part.size() ? pageCount : ReadNumber(part, i);
    // Leftover text rejects the part: in "2-3-4" the index stops at the second dash.
    if (last < 0 || i != part.size()) return;
  }
  // Clipping both ends drops page 0 and pages past the end; a backward range such as "5-3" never
  // enters the loop.
  for (int p = std::max(first, 1); p <= std::min(last, pageCount); ++p) pages.push_back(p);
}

QPageLayout LayoutOf(const PreparedPage& page) {
  // Report units are 5/18 mm.
  const QSizeF mm(page.Width * 5.0 / kfrUnitsPer5mm, page.Height * 5.0 / kfrUnitsPer5mm);
  // The size is given upright and the orientation turns it: 297 x 210 mm becomes 210 x 297 with
  // Landscape.
  const bool landscape = mm.width() > mm.height();
  const QPageSize size(landscape ? mm.transposed() : mm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
  return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}

}  // namespace

std::vector<int> ReportPageList(const std::string& pageNumbers, int pageCount) {
  std::vector<int> pages;
  std::string text;
  for (char c : pageNumbers)
    if (c != ' ' && c != '\t') text.push_back(c);
  if (text.empty()) {
    for (int p = 1; p <= pageCount; ++p) pages.push_back(p);
    return pages;
  }
  size_t start = 0;
  // With "1," the last round starts at the text's end and yields an empty part, which AddRange
  // drops.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    AddRange(pages, text.substr(start, comma - start), pageCount);
    start = comma + 1;
  }
  return pages;
}

std::vector<int> ReportPrintSequence(const std::vector<int>& pages, int copies, bool collate) {
  std::vector<int> sheets;
  copies = std::max(copies, 1);
  if (collate) {
    for (int c = 0; c < copies; ++c) sheets.insert(sheets.end(), pages.begin(), pages.end());
  } else {
    for (int p : pages) sheets.insert(sheets.end(), static_cast<size_t>(copies), p);
  }
  return sheets;
}

void PrintPreparedReport(const PreparedReport& report, QPrinter& printer, const std::string& pageNumbers,
                         int copies, bool collate, const std::string& title) {
  const std::vector<int> sheets =
      ReportPrintSequence(ReportPageList(pageNumbers, static_cast<int>(report.Pages.size())), copies, collate);
  if (sheets.empty()) return;
  // The printer is the application's: what a report sets on it for its
  // paper goes back afterwards, so that the next job prints as before.
  struct Restore {
    // The members read the printer when restore is created, so this must precede the first setter.
    // The destructor also runs when begin fails and the exception leaves.
    QPrinter& printer;
    const QPageLayout layout = printer.pageLayout();
    const bool fullPage = printer.fullPage();
    const int copies = printer.copyCount();
    ~Restore() {
      printer.setFullPage(fullPage);
      printer.setPageLayout(layout);
      printer.setCopyCount(copies);
    }
  } restore{printer};
  printer.setDocName(QString::fromStdString(title));
  printer.setFullPage(true);
  // The copies are already in the sheet list; a printer count of 3 would multiply them again.
  printer.setCopyCount(1);
  // Set before begin, which opens the first page; the loop therefore calls newPage only from the
  // second sheet on.
  printer.setPageLayout(LayoutOf(report.Pages[static_cast<size_t>(sheets.front() - 1)]));
  QPainter painter;
  if (!painter.begin(&printer)) throw Exception("Der Drucker kann den Druckauftrag nicht beginnen.");
  painter.setRenderHint(QPainter::Antialiasing);
  const double dpi = printer.resolution();
  for (size_t i = 0; i < sheets.size(); ++i) {
    const PreparedPage& page = report.Pages[static_cast<size_t>(sheets[i] - 1)];
    if (i > 0) {
      // A new layout applies from the next page, so it has to be set before newPage.
      printer.setPageLayout(LayoutOf(page));
      printer.newPage();
    }
    PaintPreparedPage(painter, page, dpi);
  }
  painter.end();
}
