// Text on the page of the print output: the output targets (the hooks, a
// plain text file or an HTML file), text with embedded style and font
// switches, the style flags, font selection and line ends.  Text is never
// wrapped here: a segment passing the right margin is cut at it.
//
// Invariants:
// - Nothing is printed while no output is open (nesting count 0).
// - HTML files are UTF-8 and say so; printed text is escaped, only the
//   output's own tags are markup.  Plain text files are Windows-1252.
// - A file that cannot be created, written or closed fails the output with
//   engine error 3; the rest of the run writes nothing more to it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "language/print/VlnPageLayout.h"
#include "language/print/VlnPrintFonts.h"

constexpr int kVlnPrintModeHtml = 4;
// The engine error of a file that cannot be created or written.
constexpr int kVlnPrintFileError = 3;

// Control characters inside printed text.
enum : char16_t {
  kVlnPrintBoldOn = 6,
  kVlnPrintBoldOff = 7,
  kVlnPrintItalicOn = 11,
  kVlnPrintItalicOff = 12,
  kVlnPrintFontSwitch = 26,
};

struct TVlnPrintStyles {
  bool Italic = false;
  bool Bold = false;
  bool Underline = false;
};

class TVlnPrintText : public TVlnPageLayout {
 public:
  explicit TVlnPrintText(const TVlnFontTable& fonts) : fonts_(fonts) {}
  ~TVlnPrintText() override;
  TVlnPrintText(const TVlnPrintText&) = delete;
  TVlnPrintText& operator=(const TVlnPrintText&) = delete;

  // With a file name the file is created (overwritten): -3 when that
  // fails (FileError() then holds error 3); in mode 4 the HTML head is
  // written.  Without one the BeginDoc hook's answer.
  int16_t OpenOutput(int mode, const std::string& fileName);
  void CloseOutput();
  // The language counts the outputs it opened; text prints only above 0.
  void EnterOutput() { ++nesting_; }
  void LeaveOutput() { if (nesting_ > 0) --nesting_; }
  bool HasFile() const { return toFile_; }
  // 0, or kVlnPrintFileError once the file failed.
  int FileError() const { return fileFailed_ ? kVlnPrintFileError : 0; }
  const std::string& FileName() const { return fileName_; }

  void PrintText(std::u16string_view text);
  // Width of a text on the page (control characters not counted).
  int32_t TextWidth(std::u16string_view text) const { return Width(text); }
  // x := left margin when it is 0 (a file gets the indenting blanks).
  void StartLine() { LineStart(); }
  // Writes bytes into the open file as they are (HTML alignment).
  void WriteRaw(const std::string& bytes) { if (HasFile()) Write(bytes); }
  int Mode() const { return mode_; }
  // Writes a file's line end, then advances.
  void NewLine();
  // A form feed into a plain text file (the FF option at page breaks).
  void FormFeed();

  void BoldOn() { Bold(true); }
  void BoldOff() { Bold(false); }
  void ItalicOn() { Italic(true); }
  void ItalicOff() { Italic(false); }
  void UnderlineOn() { styles_.Underline = true; }
  TVlnPrintStyles Styles() const { return styles_; }
  TVlnPrintStyles SuspendStyles();
  void SetStyles(TVlnPrintStyles styles);

  // 1-based index of the font of that name, 0 when none.
  int FindFont(std::u16string_view name) const { return fonts_.FindFont(name) + 1; }
  void SelectFont(std::u16string_view name, bool apply);
  const std::u16string& CurrentFont() const { return currentFont_; }
  int32_t FontHeightEstimate() const { return fontHeight_; }

 protected:
  // No current font, estimate 100.
  void PageSetUp() override;

 private:
  void LineStart();
  void Segment(std::u16string_view text);
  void Bold(bool on);
  void Italic(bool on);
  void Write(const std::string& bytes);
  bool IsHtml() const { return mode_ == kVlnPrintModeHtml; }
  int32_t Width(std::u16string_view text) const;

  const TVlnFontTable& fonts_;
  int mode_ = 0;
  bool toFile_ = false;
  int32_t file_ = -1;
  int64_t filePos_ = 0;
  bool fileFailed_ = false;
  std::string fileName_;
  int nesting_ = 0;
  TVlnPrintStyles styles_;
  std::u16string currentFont_;
  int32_t fontHeight_ = 100;
};
