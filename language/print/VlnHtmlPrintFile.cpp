// The HTML file of the print output (see VlnHtmlPrintFile.h).
#include "language/print/VlnHtmlPrintFile.h"

#include "foundation/hvCodePage.h"
#include "platform/hvOSFile.h"

// Writes print output as one HTML document, with all bytes passing through Write at a running
// offset. WriteLine escapes its text and opens a page if none is open, so lines stand inside a
// preformatted block. Close ends page and document, and also runs from Open and the destructor.
std::string VlnHtmlEscape(const std::u16string& text) {
  // Escaped in UTF-16 and converted once, so that surrogate pairs stay whole.
  std::u16string out;
  for (char16_t c : text) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"': out += u"&quot;"; break;
      case u'\'': out += u"&#39;"; break;
      default: out += c;
    }
  }
  return hvWideToUtf8(out);
}

TVlnHtmlPrintFile::~TVlnHtmlPrintFile() { Close(); }

bool TVlnHtmlPrintFile::Open(const std::string& fileName) {
  Close();
  handle_ = hvFileCreate(fileName);
  if (handle_ < 0) return false;
  position_ = 0;
  // Reset only here: Failed still answers for the last document after Close.
  failed_ = false;
  pages_ = 0;
  Write("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Druckausgabe</title>\n</head>\n<body>\n");
  // When only the start fails to be written, the handle stays open until Close.
  return !failed_;
}

void TVlnHtmlPrintFile::BeginPage() {
  if (!IsOpen() || pageOpen_) return;
  // Written before the second and later pages, so no break follows the last one.
  if (pages_ > 0) Write("<hr style=\"page-break-after: always\">\n");
  Write("<pre>\n");
  pageOpen_ = true;
  ++pages_;
}

void TVlnHtmlPrintFile::EndPage() {
  if (!IsOpen() || !pageOpen_) return;
  Write("</pre>\n");
  pageOpen_ = false;
}

void TVlnHtmlPrintFile::WriteLine(const std::u16string& text) {
  if (!IsOpen()) return;
  BeginPage();
  Write(VlnHtmlEscape(text) + "\n");
}

void TVlnHtmlPrintFile::Close() {
  if (!IsOpen()) return;
  EndPage();
  Write("</body>\n</html>\n");
  hvFileClose(handle_);
  // Makes a second Close, such as the destructor's, do nothing.
  handle_ = -1;
}

void TVlnHtmlPrintFile::Write(const std::string& bytes) {
  if (failed_ || bytes.empty()) return;
  const int32_t written = hvFileWrite(handle_, bytes.data(), position_, static_cast<int32_t>(bytes.size()));
  // A short write counts as a failure too.
  if (written != static_cast<int32_t>(bytes.size())) {
    failed_ = true;
    return;
  }
  position_ += written;
}
