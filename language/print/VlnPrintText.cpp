// Text, styles, fonts and output files of the print output; see
// VlnPrintText.h.
#include "language/print/VlnPrintText.h"

#include <cmath>
#include <vector>

#include "foundation/VlnCollation.h"
#include "foundation/hvCodePage.h"
#include "language/print/VlnHtmlPrintFile.h"
#include "language/print/VlnPrintHooks.h"
#include "platform/hvOSFile.h"

namespace {

constexpr char kLineEnd[] = "\r\n";
// Turns a point size into the height estimate: 15 points give 85.5, rounded to 86.
constexpr double kFontHeightPerPoint = 5.7;
constexpr int32_t kFontHeightAfterSetup = 100;

// These characters split the text but are neither printed nor acted upon: "x\ty" prints x and then
// y directly behind it.
bool EndsSegment(char16_t c) { return c == 2 || c == 9 || c == 10 || c == 13; }

bool IsSwitch(char16_t c) {
  return c == kVlnPrintBoldOn || c == kVlnPrintBoldOff || c == kVlnPrintItalicOn || c == kVlnPrintItalicOff ||
         c == kVlnPrintFontSwitch;
}

// A string_view need not end in a zero, but the hooks are given no length to rely on. The caller
// has to keep the vector alive during the hook call.
std::vector<uint16_t> Terminated(std::u16string_view text) {
  std::vector<uint16_t> wide(text.begin(), text.end());
  wide.push_back(0);
  return wide;
}

// The table keeps the face as written after the "="; outputs want the bare name.
std::u16string Trimmed(std::u16string_view face) {
  const size_t first = face.find_first_not_of(u' ');
  if (first == std::u16string_view::npos) return {};
  return std::u16string(face.substr(first, face.find_last_not_of(u' ') - first + 1));
}

}  // namespace

// Covers an output that was never closed. The file is released as it stands, without the HTML end
// that CloseOutput writes.
TVlnPrintText::~TVlnPrintText() {
  if (file_ >= 0) hvFileClose(file_);
}

int16_t TVlnPrintText::OpenOutput(int mode, const std::string& fileName) {
  mode_ = mode;
  fileFailed_ = false;
  fileName_ = fileName;
  toFile_ = !fileName.empty();
  if (!toFile_) {
    SetFileOutput(false);
    return VlnPrintHooks().BeginDocument ? VlnPrintHooks().BeginDocument() : 0;
  }
  file_ = hvFileCreate(fileName);
  // Write keeps its own position, which has to restart because the same object can open one output
  // after another.
  filePos_ = 0;
  SetFileOutput(true);
  // toFile_ stays true on this path. Later text therefore still counts as file output and is
  // dropped in Write instead of going to the hooks.
  if (file_ < 0) {
    fileFailed_ = true;
    return -kVlnPrintFileError;
  }
  if (IsHtml())
    Write(std::string("<html>\r\n<head>\r\n") +
          "  <meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\">\r\n" +
          "</head>\r\n<body>\r\n");
  // Asked again because writing the head may itself have failed.
  return fileFailed_ ? -kVlnPrintFileError : 0;
}

void TVlnPrintText::CloseOutput() {
  if (!HasFile()) {
    if (VlnPrintHooks().EndDocument) VlnPrintHooks().EndDocument();
    return;
  }
  if (IsHtml()) Write("</body>\r\n</html>\r\n");
  // After a failed write file_ is already -1, so the file is not closed twice. fileFailed_
  // survives the closing, and FileError answers until the next OpenOutput.
  if (file_ >= 0 && !hvFileClose(file_)) fileFailed_ = true;
  file_ = -1;
  toFile_ = false;
}

void TVlnPrintText::Write(const std::string& bytes) {
  if (file_ < 0 || bytes.empty()) return;
  const int32_t written = hvFileWrite(file_, bytes.data(), filePos_, static_cast<int32_t>(bytes.size()));
  if (written != static_cast<int32_t>(bytes.size())) {
    // The rest of the run would only make a gap; the file is closed failed.
    fileFailed_ = true;
    hvFileClose(file_);
    file_ = -1;
    return;
  }
  filePos_ += written;
}

// Without the TextExtent hook each width is 0: nothing is cut and x does not advance.
int32_t TVlnPrintText::Width(std::u16string_view text) const {
  int32_t width = 0, height = 0;
  if (VlnPrintHooks().TextExtent) {
    const std::vector<uint16_t> wide = Terminated(text);
    VlnPrintHooks().TextExtent(wide.data(), -1, &width, &height);
  }
  return width;
}

// x = 0 stands for a line not yet started. With a left margin of 0 x stays 0 and this runs again,
// which does no harm as it then writes no blanks.
void TVlnPrintText::LineStart() {
  if (X() != 0) return;
  if (HasFile() && CellWidth() > 0) Write(std::string(static_cast<size_t>(LeftMargin() / CellWidth()), ' '));
  SetX(LeftMargin());
}

void TVlnPrintText::PrintText(std::u16string_view text) {
  if (nesting_ <= 0) return;
  LineStart();
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (!EndsSegment(c) && !IsSwitch(c)) {
      ++i;
      continue;
    }
    // The text before the switch goes out first, while the old style and font still hold.
    Segment(text.substr(start, i - start));
    ++i;
    switch (c) {
      case kVlnPrintBoldOn: BoldOn(); break;
      case kVlnPrintBoldOff: BoldOff(); break;
      case kVlnPrintItalicOn: ItalicOn(); break;
      case kVlnPrintItalicOff: ItalicOff(); break;
      case kVlnPrintFontSwitch: {
        // A length unit, then the name; a switch cut short takes what is there.
        const size_t length = i < text.size() ? text[i++] : 0;
        // In "\x05GROSSb" the length 5 takes GROSS and leaves b to be printed. With length 9 and
        // only "Gross" left, take is 5. The name is skipped even when no such font exists.
        const size_t take = std::min(length, text.size() - i);
        SelectFont(text.substr(i, take), true);
        i += take;
        break;
      }
      default: break;
    }
    start = i;
  }
  Segment(text.substr(start));
}

void TVlnPrintText::Segment(std::u16string_view raw) {
  if (raw.empty()) return;
  std::u16string text(raw);
  for (char16_t& c : text)
    if (c == u'^') c = u' ';
  if (HasFile()) {
    std::u16string printable;
    for (char16_t c : text)
      if (c > 31) printable += c;
    Write(IsHtml() ? VlnHtmlEscape(printable) : hvWideToAnsi(printable));
  } else {
    // With page width 2480, right margin 60 and x 2340 there is room for 80, so two characters of
    // width 30 stay. One character is kept even when it does not fit.
    const int64_t room = static_cast<int64_t>(PageWidth()) - RightMargin() - X();
    while (text.size() > 1 && Width(text) > room) text.pop_back();
    if (VlnPrintHooks().TextOut) {
      // The column offset is added just for drawing; x itself stays relative to the column.
      const std::vector<uint16_t> wide = Terminated(text);
      VlnPrintHooks().TextOut(X() + ColumnOffset(), Y(), wide.data());
    }
  }
  SetX(X() + Width(text));
}

void TVlnPrintText::NewLine() {
  if (HasFile()) Write(IsHtml() ? std::string("<br>") + kLineEnd : std::string(kLineEnd));
  TVlnPageLayout::NewLine();
}

void TVlnPrintText::FormFeed() {
  if (HasFile() && !IsHtml()) Write("\f");
}

void TVlnPrintText::Bold(bool on) {
  if (!HasFile()) {
    if (VlnPrintHooks().Bold) VlnPrintHooks().Bold(on ? 1 : 0);
  } else if (IsHtml()) {
    Write(on ? "<b>" : "</b>");
  }
  // The flag is kept for each target, also for plain text, where the switch writes nothing.
  styles_.Bold = on;
}

void TVlnPrintText::Italic(bool on) {
  if (!HasFile()) {
    if (VlnPrintHooks().Italic) VlnPrintHooks().Italic(on ? 1 : 0);
  } else if (IsHtml()) {
    Write(on ? "<i>" : "</i>");
  }
  styles_.Italic = on;
}

TVlnPrintStyles TVlnPrintText::SuspendStyles() {
  // Copied first, because the calls below clear the flags they would be read from.
  const TVlnPrintStyles was = styles_;
  if (was.Italic) ItalicOff();
  if (was.Bold) BoldOff();
  styles_ = TVlnPrintStyles{};
  return was;
}

// Switches styles on but none off at the output, so call SuspendStyles before it. Underline is
// left as it is.
void TVlnPrintText::SetStyles(TVlnPrintStyles styles) {
  if (styles.Italic) ItalicOn();
  if (styles.Bold) BoldOn();
  styles_.Italic = styles.Italic;
  styles_.Bold = styles.Bold;
}

void TVlnPrintText::PageSetUp() {
  // With the name forgotten, the next SelectFont writes its HTML tag even for the font used
  // before.
  currentFont_.clear();
  fontHeight_ = kFontHeightAfterSetup;
}

void TVlnPrintText::SelectFont(std::u16string_view name, bool apply) {
  const int index = FindFont(name);
  // An unknown name changes nothing; the current font and its height stay.
  if (index <= 0) return;
  const TVlnPrintFont& font = fonts_.Font(static_cast<size_t>(index - 1));
  if (apply && PageOpen()) {
    if (!HasFile()) {
      if (VlnPrintHooks().SetFont)
        VlnPrintHooks().SetFont(hvWideToAnsi(Trimmed(font.Face).substr(0, 255)).c_str(), font.Size, font.Italic, font.Bold,
                                font.Underline);
      // Must follow SetFont, since the new font changes the character width and line height the
      // layout works with.
      MeasureFont();
    } else if (IsHtml() && VlnCompareWStr(name, currentFont_) != 0) {
      // Steps of three points around 12: 15 gives +1, 9 gives -1, and 14 gives +0 because the
      // division cuts towards zero. to_string writes no plus sign, so it is added by hand.
      const int d = (font.Size - 12) / 3;
      const std::string face = VlnHtmlEscape(Trimmed(font.Face));
      Write("<font face=\"" + face + "\" size=\"" + (d >= 0 ? "+" : "") + std::to_string(d) + "\">");
      if (font.Italic) ItalicOn();
      if (font.Bold) BoldOn();
    }
  }
  // Done even when nothing was applied. The name is kept in the caller's spelling, not the
  // table's.
  currentFont_ = std::u16string(name);
  fontHeight_ = static_cast<int32_t>(std::lround(font.Size * kFontHeightPerPoint));
}
