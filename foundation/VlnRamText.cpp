/*
 * Keeps one process-wide wide-character buffer and moves text between it and callers, files, the
 * clipboard and standard output. Writing appends at the used length and reading advances a
 * separate position, so text can be read back after a rewind. Characters past the used length are
 * spare room and must not leave the buffer. Reading at the end sets a status that stays until a
 * clear or rewind, whereas loading and saving return their result directly. The state field is
 * only recorded here; no function tests it.
 */
#include "foundation/VlnRamText.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "foundation/VlnCollation.h"
#include "foundation/VlnFileHelpers.h"
#include "foundation/VlnTextHelpers.h"
#include "foundation/hvCodePage.h"

namespace {

constexpr char16_t kCR = 13;
constexpr char16_t kLF = 10;
constexpr int16_t kStatusEnd = 2;
constexpr int kReadFault = 30;
constexpr int kWriteFault = 29;

IClipboard*& Clipboard() {
  static IClipboard* clipboard = nullptr;
  return clipboard;
}

int IoStatus(int err, int fallback) { return err != 0 ? IoResultFromErrno(err) : fallback; }

// The view points into the buffer and is good only until the text changes. A negative used length
// counts as 0, since as a size_t it would be huge and let the whole text through.
std::u16string_view UsedText() {
  const TRamText& t = VlnRamText();
  return std::u16string_view(t.text).substr(0, static_cast<size_t>(std::max(t.usedLength, 0)));
}

}  // namespace

void SetRamTextClipboard(IClipboard* clipboard) { Clipboard() = clipboard; }

TRamText& VlnRamText() {
  static TRamText buffer;
  return buffer;
}

int16_t& VlnRamTextStatus() {
  static int16_t status = 0;
  return status;
}

bool IsRamTextName(std::string_view name) { return VlnUpperCaseStr(name) == kRamTextName; }

void VlnRamTextClear() {
  TRamText& t = VlnRamText();
  t.state = 1;
  t.usedLength = 0;
  t.readPosition = 1;
  t.text.clear();
  VlnRamTextStatus() = 0;
}

// Text and used length stay, so what was written can now be read from the start.
void VlnRamTextRewind() {
  TRamText& t = VlnRamText();
  t.state = 0;
  t.readPosition = 1;
  VlnRamTextStatus() = 0;
}

void VlnRamTextMarkFilled() { VlnRamText().state = 2; }

int32_t VlnRamTextLength() { return VlnRamText().usedLength; }

void VlnRamTextWrite(std::u16string_view text) {
  if (text.empty()) return;
  TRamText& t = VlnRamText();
  size_t used = static_cast<size_t>(t.usedLength);
  // Enlarges the string itself instead of reserving, because the copy below overwrites existing
  // characters. Ten characters into an empty buffer make it 265 long, and the next 255 fit without
  // growing it again.
  if (t.text.size() < used + text.size()) t.text.resize(used + text.size() + 255);
  std::copy(text.begin(), text.end(), t.text.begin() + static_cast<std::ptrdiff_t>(used));
  t.usedLength += static_cast<int32_t>(text.size());
}

void VlnRamTextWriteLn(std::u16string_view text) {
  VlnRamTextWrite(text);
  // Writing leaves the status alone, so this tests what an earlier call left: after a read at the
  // end the line break is left out until a clear or rewind.
  if (VlnRamTextStatus() == 0) VlnRamTextWrite(u"\r\n");
}

void VlnRamTextRead(std::u16string& text, int32_t n) {
  TRamText& t = VlnRamText();
  text.clear();
  if (t.readPosition > t.usedLength) {
    VlnRamTextStatus() = kStatusEnd;
    return;
  }
  // The position is 1-based, hence the + 1: with 10 characters used and position 8, three remain.
  // A negative n reads nothing and leaves the status alone.
  int32_t count = std::min(std::max(n, 0), t.usedLength - t.readPosition + 1);
  text = t.text.substr(static_cast<size_t>(t.readPosition - 1), static_cast<size_t>(count));
  t.readPosition += count;
}

int VlnRamTextReadLn(std::u16string& text, int32_t n) {
  TRamText& t = VlnRamText();
  text.clear();
  if (t.readPosition > t.usedLength) {
    VlnRamTextStatus() = kStatusEnd;
    return 2;
  }
  size_t start = static_cast<size_t>(t.readPosition - 1);
  size_t used = static_cast<size_t>(t.usedLength);
  size_t limit = std::min(used, start + static_cast<size_t>(std::max(n, 0)));
  for (size_t i = start; i < limit; ++i) {
    // The LF is looked for up to the used length, not the limit, so a CR that is the nth character
    // still ends the line. For "abc" CR LF, n = 4 gives "abc" and 0. With n = 3 the result is 2,
    // and the next call finds the line end and returns an empty line with 0.
    if (t.text[i] == kCR && i + 1 < used && t.text[i + 1] == kLF) {
      text = t.text.substr(start, i - start);
      // The CR at index i has the 1-based position i + 1 and the LF i + 2, so reading goes on at i
      // + 3.
      t.readPosition = static_cast<int32_t>(i + 3);
      return 0;
    }
  }
  text = t.text.substr(start, limit - start);
  t.readPosition = static_cast<int32_t>(limit + 1);
  return 2;
}

bool VlnRamTextEof() { return VlnRamTextStatus() == kStatusEnd || VlnRamText().readPosition > VlnRamText().usedLength; }

int VlnRamTextLoad(const std::string& fileName) {
  std::string native = NativeFileName(fileName);
  std::error_code ec;
  if (std::filesystem::is_directory(native, ec)) return IoResultFromErrno(EISDIR);
  errno = 0;
  // This mode neither creates nor empties the file, but it fails for one that may not be written.
  std::FILE* file = std::fopen(native.c_str(), "r+b");
  if (!file) return IoStatus(errno, kReadFault);
  std::string bytes;
  int result = 0;
  char chunk[65536];
  for (;;) {
    size_t n = std::fread(chunk, 1, sizeof chunk, file);
    bytes.append(chunk, n);
    // A short chunk means the end or an error, and only ferror tells which. A file of exactly
    // 65536 bytes takes a second round that reads nothing.
    if (n < sizeof chunk) {
      if (std::ferror(file)) result = IoStatus(errno, kReadFault);
      break;
    }
  }
  errno = 0;
  if (std::fclose(file) != 0 && result == 0) result = IoStatus(errno, kReadFault);
  if (result != 0) return result;
  // The buffer is first touched here, after reading and closing have both succeeded. Clearing also
  // leaves it in the writing state, so a later write appends to the loaded text.
  VlnRamTextClear();
  TRamText& t = VlnRamText();
  t.text = hvAnsiToWide(bytes);
  t.usedLength = static_cast<int32_t>(t.text.size());
  return 0;
}

int VlnRamTextSave(const std::string& fileName) {
  if (VlnUpperCaseStr(fileName) == "CON") {
    std::string utf8 = hvWideToUtf8(UsedText());
    errno = 0;
    bool ok = std::fwrite(utf8.data(), 1, utf8.size(), stdout) == utf8.size();
    // Flushing brings out errors that buffered output would hide until later. This path does not
    // rewind, so the read position stays where it was.
    if (std::fflush(stdout) != 0) ok = false;
    return ok ? 0 : IoStatus(errno, kWriteFault);
  }
  errno = 0;
  std::FILE* file = std::fopen(NativeFileName(fileName).c_str(), "wb");
  if (!file) return IoStatus(errno, kWriteFault);
  // Comes after the open, so a file that cannot be created leaves position and status as they
  // were.
  VlnRamTextRewind();
  std::string ansi = hvWideToAnsi(UsedText());
  int result = 0;
  if (std::fwrite(ansi.data(), 1, ansi.size(), file) != ansi.size()) result = IoStatus(errno, kWriteFault);
  errno = 0;
  if (std::fclose(file) != 0 && result == 0) result = IoStatus(errno, kWriteFault);
  return result;
}

int VlnRamTextReplace(std::u16string_view oldText, std::u16string_view newText, int mode) {
  if (oldText.empty()) return 1;
  std::u16string_view used = UsedText();
  size_t p = used.find(oldText);
  if (p == std::u16string_view::npos) return 1;
  std::u16string replacement = mode == 1 ? VlnHtmlEncodeW(newText, std::u16string_view()) : std::u16string(newText);
  TRamText& t = VlnRamText();
  // The searched view points into t.text, so the result is built in a string of its own and moved
  // in last. The spare room is gone afterwards, and the read position keeps its number even when
  // the text before it changes length.
  std::u16string text(used.substr(0, p));
  text += replacement;
  text += used.substr(p + oldText.size());
  t.text = std::move(text);
  t.usedLength = static_cast<int32_t>(t.text.size());
  return 0;
}

void VlnRamTextToClipboard() {
  if (IClipboard* clipboard = Clipboard()) clipboard->SetUnicodeText(std::u16string(UsedText()));
}

void VlnRamTextFromClipboard() {
  IClipboard* clipboard = Clipboard();
  // Without Unicode text on the clipboard the buffer keeps its content, position and state.
  if (!clipboard || !clipboard->HasUnicodeText()) return;
  TRamText& t = VlnRamText();
  t.text = clipboard->GetUnicodeText();
  t.usedLength = static_cast<int32_t>(t.text.size());
  t.readPosition = 1;
  t.state = 2;
}

// Callers get the table itself, so what they add or change stays until it is cleared.
std::vector<TRamTextEntry>& VlnTextEntries() {
  static std::vector<TRamTextEntry> entries;
  return entries;
}

void VlnClearTextEntries() { VlnTextEntries().clear(); }
