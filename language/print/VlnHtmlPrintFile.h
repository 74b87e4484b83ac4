// The HTML file a job's print output goes to in output mode 4: each page
// one preformatted block of its lines, pages separated by a rule that
// breaks the page when the file is printed.
//
// Invariants:
// - Every printed text is escaped ("&", "<", ">", quotes): a value of the
//   data never becomes markup.
// - The file is UTF-8 and declares it; Close writes the end of the document
//   exactly once, also when no line was printed.
// - Writes go to the file as they come; a write that fails marks the file
//   failed and the rest is dropped.
#pragma once

#include <cstdint>
#include <string>

// The text with the characters that mean markup in HTML replaced by their
// entities.
std::string VlnHtmlEscape(const std::u16string& text);

class TVlnHtmlPrintFile {
 public:
  TVlnHtmlPrintFile() = default;
  ~TVlnHtmlPrintFile();
  TVlnHtmlPrintFile(const TVlnHtmlPrintFile&) = delete;
  TVlnHtmlPrintFile& operator=(const TVlnHtmlPrintFile&) = delete;

  // Creates (or truncates) the file and writes the document's start; false
  // when it cannot be created.
  bool Open(const std::string& fileName);
  bool IsOpen() const { return handle_ >= 0; }
  bool Failed() const { return failed_; }
  void BeginPage();
  void EndPage();
  void WriteLine(const std::u16string& text);
  // Ends an open page and the document and closes the file.
  void Close();

 private:
  void Write(const std::string& bytes);

  int32_t handle_ = -1;
  int64_t position_ = 0;
  bool pageOpen_ = false;
  bool failed_ = false;
  int pages_ = 0;
};
