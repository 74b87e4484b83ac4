// Running the poppler tools (see PdfTools.h).
#include "app/print/testsupport/PdfTools.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <sstream>

// One missing tool is enough for false, so a test that asks this may use the whole set.
bool PdfToolsAvailable() {
  for (const char* tool : {"pdfinfo", "pdftotext", "pdftoppm"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) return false;
  return true;
}

// The first word is the program, so the list must not be empty. The exit code is not looked at.
std::string RunTool(const std::vector<std::string>& words) {
  QProcess process;
  QStringList arguments;
  for (size_t i = 1; i < words.size(); ++i) arguments << QString::fromStdString(words[i]);
  process.start(QString::fromStdString(words[0]), arguments);
  // A program that does not start, or runs longer than 60 seconds, gives the same empty text as
  // one without output.
  if (!process.waitForFinished(60000)) return {};
  return process.readAllStandardOutput().toStdString();
}

namespace {

std::string InfoField(const std::string& pdf, const std::string& field) {
  std::istringstream lines(RunTool({"pdfinfo", pdf}));
  for (std::string line; std::getline(lines, line);) {
    // The colon belongs to the match, so a field whose name merely starts alike is passed over.
    if (line.rfind(field + ":", 0) != 0) continue;
    const size_t value = line.find_first_not_of(' ', field.size() + 1);
    return value == std::string::npos ? std::string() : line.substr(value);
  }
  return {};
}

}  // namespace

int PdfPageCount(const std::string& pdf) {
  const std::string pages = InfoField(pdf, "Pages");
  // -1 tells an unreadable file from a real page count.
  return pages.empty() ? -1 : std::stoi(pages);
}

std::string PdfPageSize(const std::string& pdf) { return InfoField(pdf, "Page size"); }

std::string PdfPageText(const std::string& pdf, int page) {
  const std::string n = std::to_string(page);
  // Equal first and last page numbers select one page, and the final "-" sends the text to stdout.
  std::istringstream lines(RunTool({"pdftotext", "-layout", "-enc", "UTF-8", "-f", n, "-l", n, pdf, "-"}));
  std::string out;
  for (std::string line; std::getline(lines, line);) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\f')) line.pop_back();
    out += line + "\n";
  }
  while (out.size() >= 2 && out.substr(out.size() - 2) == "\n\n") out.pop_back();
  // Runs of line ends at the bottom have shrunk to one, so expected texts end in a single line
  // break.
  return out;
}

QImage PdfPageImage(const std::string& pdf, int page, int dpi) {
  const std::string n = std::to_string(page);
  const std::string png = RunTool({"pdftoppm", "-r", std::to_string(dpi), "-f", n, "-l", n, "-png", "-singlefile", pdf});
  // Output that is no PNG, such as an empty one, gives a null image.
  return QImage::fromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG")
      .convertToFormat(QImage::Format_RGB32);
}
