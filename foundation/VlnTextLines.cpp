/*
 * Splits 8-bit text, RAM files and the text buffer into chains of short lines, and turns such
 * chains back into strings, caller buffers, files or the text buffer. The readers collect their
 * lines in a LineListBuilder and hand the finished chain to the caller, who then owns it. The
 * line-end code kept with a line decides what joining writes behind it, so splitting and joining
 * must agree on its meaning. File names are first compared with the text buffer's name; other
 * files go through a TRamFile or stdio.
 */
#include "foundation/VlnTextLines.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "foundation/VlnFileHelpers.h"
#include "foundation/VlnRamText.h"
#include "foundation/hvCodePage.h"

namespace {

constexpr char kCR = 13;
constexpr char kLF = 10;
constexpr int kFileNotReadable = 37;
constexpr int kWriteFault = 29;

// Appends lines at the end of a list under construction.
class LineListBuilder {
 public:
  void Add(std::string text, uint8_t lineEnd) {
    auto* line = new TTextLine;
    line->text = std::move(text);
    line->lineEnd = lineEnd;
    if (tail_)
      tail_->next = line;
    else
      head_ = line;
    tail_ = line;
  }
  // Gives the chain away and clears both pointers, so that the destructor has nothing left to
  // free.
  PTextLine Release() {
    PTextLine head = head_;
    head_ = tail_ = nullptr;
    return head;
  }
  ~LineListBuilder() { VlnFreeLineList(head_); }

 private:
  PTextLine head_ = nullptr;
  PTextLine tail_ = nullptr;
};

// Joining, measuring and the limited copy take their line ends from here, which keeps their
// lengths in step. An unknown code adds no characters.
const char* LineEndText(uint8_t lineEnd) {
  switch (lineEnd) {
    case kLineEndHard:
      return "\r\n";
    case kLineEndSoft:
      return " ";
    default:
      return "";
  }
}

}  // namespace

PTextLine VlnTextToLineList(std::string_view text) {
  LineListBuilder lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t start = pos;
    while (pos < text.size() && pos - start < kMaxLineLength && text[pos] != kCR && text[pos] != kLF) ++pos;
    std::string line(text.substr(start, pos - start));
    if (pos < text.size() && (text[pos] == kCR || text[pos] == kLF)) {
      // CR LF must be passed as one break, or it would produce an extra empty line.
      if (text[pos] == kCR && pos + 1 < text.size() && text[pos + 1] == kLF) ++pos;
      ++pos;
      lines.Add(std::move(line), kLineEndHard);
    } else if (pos < text.size() && text[pos] == ' ') {  // full line, a blank next
      ++pos;
      lines.Add(std::move(line), kLineEndSoft);
    } else {
      // Reached at the end of the text or when a full line runs straight on: 600 characters
      // without a break give lines of 255, 255 and 90.
      lines.Add(std::move(line), kLineEndNone);
    }
  }
  return lines.Release();
}

std::string VlnLineListToStr(PTextLine list) {
  std::string out;
  for (PTextLine line = list; line; line = line->next) {
    out += line->text;
    out += LineEndText(line->lineEnd);
  }
  return out;
}

int32_t VlnLineListTextLength(PTextLine list) {
  int32_t n = 0;
  for (PTextLine line = list; line; line = line->next)
    n += static_cast<int32_t>(line->text.size() + std::strlen(LineEndText(line->lineEnd)));
  return n;
}

int32_t VlnLineListJoin(PTextLine list, char* buffer, int32_t n) {
  // A negative n means no room; converted directly to size_t it would become a huge limit.
  size_t room = n < 0 ? 0 : static_cast<size_t>(n);
  size_t done = 0;
  for (PTextLine line = list; line; line = line->next) {
    size_t count = std::min(line->text.size(), room - done);
    std::memcpy(buffer + done, line->text.data(), count);
    done += count;
    if (count < line->text.size()) break;
    const char* end = LineEndText(line->lineEnd);
    size_t endLength = std::strlen(end);
    // Stopping here keeps the next line from closing up to this one: for "abc", hard end, "de" and
    // n = 4 the result is "abc", not "abcd".
    if (room - done < endLength) break;
    std::memcpy(buffer + done, end, endLength);
    done += endLength;
  }
  return static_cast<int32_t>(done);
}

int32_t VlnLineListCount(PTextLine list) {
  int32_t n = 0;
  for (PTextLine line = list; line; line = line->next) ++n;
  return n;
}

std::string VlnLineListItem(PTextLine list, int32_t n) {
  if (n < 1) return std::string();
  for (PTextLine line = list; line; line = line->next)
    if (--n == 0) return line->text;
  return std::string();
}

void VlnFreeLineList(PTextLine& list) {
  while (list) {
    PTextLine next = list->next;
    delete list;
    list = next;
  }
}

int VlnReadTextFileLines(const std::string& fileName, PTextLine& list, int mode, int width) {
  // Cleared first, so that the failure return leaves an empty list.
  list = nullptr;
  if (IsRamTextName(fileName)) return VlnRamTextToLineList(list, mode);
  TRamFile f;
  VlnRamLoadFile(f, fileName);
  if (VlnRamFileStatus() != 0 || !f.open) {
    VlnRamClose(f, false);
    return kFileNotReadable;
  }
  LineListBuilder lines;
  std::string line;
  while (!VlnRamEof(f)) {
    int lineEnd = VlnRamReadLine(f, line, width);
    lines.Add(line, static_cast<uint8_t>(lineEnd));
  }
  VlnRamClose(f, false);
  list = lines.Release();
  return 0;
}

int VlnWriteTextFile(const std::string& fileName, std::string_view text) {
  if (IsRamTextName(fileName)) {
    PTextLine lines = VlnTextToLineList(text);
    int status = VlnLineListToRamText(lines);
    VlnFreeLineList(lines);
    return status;
  }
  // Cleared so that a value of 0 after a failure means no reason was given, and kWriteFault stands
  // in.
  errno = 0;
  std::FILE* file = std::fopen(NativeFileName(fileName).c_str(), "wb");
  if (!file) return errno ? IoResultFromErrno(errno) : kWriteFault;
  int result = 0;
  // The flush brings write errors of buffered data to light here, while errno still belongs to
  // them.
  if (std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fflush(file) != 0)
    result = errno ? IoResultFromErrno(errno) : kWriteFault;
  errno = 0;
  // The file is closed even after a failed write, but the first error is the one returned.
  if (std::fclose(file) != 0 && result == 0) result = errno ? IoResultFromErrno(errno) : kWriteFault;
  return result;
}

int VlnRamTextToLineList(PTextLine& list, int /*mode*/) {
  const TRamText& t = VlnRamText();
  size_t used = static_cast<size_t>(std::max(t.usedLength, 0));
  LineListBuilder lines;
  std::u16string pending;
  for (size_t i = 0; i < used; ++i) {
    char16_t c = t.text[i];
    if (c == 0 || c == 26) break;
    if (c == u'\r') {
      lines.Add(hvWideToAnsi(pending), kLineEndHard);
      pending.clear();
      if (i + 1 < used && t.text[i + 1] == u'\n') ++i;
      continue;
    }
    if (c == u'\n') {
      lines.Add(hvWideToAnsi(pending), kLineEndSoft);
      pending.clear();
      continue;
    }
    // The line is closed only when a further character arrives. A text of 255 characters followed
    // by CR thus stays one hard-ended line, with no empty line behind it.
    if (pending.size() == kMaxLineLength) {
      lines.Add(hvWideToAnsi(pending), kLineEndNone);
      pending.clear();
    }
    pending += c;
  }
  if (!pending.empty()) lines.Add(hvWideToAnsi(pending), kLineEndNone);
  list = lines.Release();
  return 0;
}

int VlnLineListToRamText(PTextLine list) {
  VlnRamTextClear();
  for (PTextLine line = list; line && VlnRamTextStatus() == 0; line = line->next) {
    // A copy, so that dropping blanks leaves the caller's list unchanged.
    std::string text = line->text;
    if (line->lineEnd == kLineEndHard)
      while (!text.empty() && text.back() == ' ') text.pop_back();
    VlnRamTextWrite(hvAnsiToWide(text));
    if (line->lineEnd == kLineEndHard)
      VlnRamTextWriteLn(u"");
    else if (line->lineEnd == kLineEndSoft)
      VlnRamTextWrite(u" ");
  }
  // Also runs when a write has failed and ended the loop early.
  VlnRamTextMarkFilled();
  return VlnRamTextStatus();
}

int VlnRamReadLine(TRamFile& f, std::string& line, int width) {
  line.clear();
  // A width of at least 1 makes sure that a call before the end of the file moves the position on.
  width = std::clamp(width, 1, kMaxLineLength);
  // The end of the file looks like an empty hard-ended line, so callers must test VlnRamEof before
  // reading.
  if (!f.memory || f.position < 0 || f.position >= f.size) return kLineEndHard;
  const char* m = reinterpret_cast<const char*>(f.memory.get());
  int32_t start = f.position;
  int32_t i = start;
  while (i < f.size && i - start < width && m[i] != kCR) ++i;
  // Tested before wrapping, so a CR right behind a line of full width ends it hard.
  if (i < f.size && m[i] == kCR) {
    line.assign(m + start, static_cast<size_t>(i - start));
    ++i;
    if (i < f.size && m[i] == kLF) ++i;
    f.position = i;
    return kLineEndHard;
  }
  if (i >= f.size) {
    line.assign(m + start, static_cast<size_t>(i - start));
    f.position = i;
    return kLineEndHard;
  }
  // Searches backwards for the last blank within the width. For "aaaa bbbb cccc" and width 10 it
  // is at index 9: the line is "aaaa bbbb" and reading goes on at index 10.
  for (int32_t j = i - 1; j >= start; --j) {
    if (m[j] == ' ') {
      line.assign(m + start, static_cast<size_t>(j - start));
      f.position = j + 1;
      return kLineEndSoft;
    }
  }
  // No blank within the width: cut without losing a character.
  line.assign(m + start, static_cast<size_t>(i - start));
  f.position = i;
  return kLineEndNone;
}
