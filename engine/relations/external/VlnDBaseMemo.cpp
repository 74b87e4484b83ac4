// Memo files of dBase tables: reading .dbt and FoxPro memo files into line
// lists and writing .dbt memos.  A memo is read block by block from its
// first block and ends at 0x00 or 0x1A, at the length its block header gives
// (dBase IV and FoxPro), or at the memo file's end; nothing past the file is
// read and lines grow only by bytes actually read.
#include <algorithm>

#include "engine/relations/external/VlnDBase.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"

namespace {

constexpr int kWrapWidth = 78;

// Collects memo bytes into lines, wrapping long lines at a blank.
class MemoLines {
 public:
  explicit MemoLines(bool oem) : oem_(oem) {}
  ~MemoLines() { VlnFreeLineList(first_); }

  void Take(uint8_t c) {
    if (c == 0x0A) return;
    if (c == 0x0D) {
      Emit(current_, kLineEndHard);
      current_.clear();
      return;
    }
    current_ += static_cast<char>(c);
    if (static_cast<int>(current_.size()) > kWrapWidth) Wrap();
  }
  PTextLine Finish() {
    if (!current_.empty()) Emit(current_, kLineEndNone);
    current_.clear();
    PTextLine list = first_;
    first_ = last_ = nullptr;
    return list;
  }

 private:
  // The line is cut before its last blank, which becomes the line end, so
  // that joining the lines gives the memo's text back.
  void Wrap() {
    const size_t blank = current_.rfind(' ');
    if (blank == std::string::npos || blank == 0) {
      Emit(current_, kLineEndNone);
      current_.clear();
      return;
    }
    Emit(current_.substr(0, blank), kLineEndSoft);
    current_.erase(0, blank + 1);
  }
  void Emit(std::string text, uint8_t mark) {
    if (oem_) VlnOemToAnsiStr(text);
    auto* line = new TTextLine;
    line->text = std::move(text);
    line->lineEnd = mark;
    if (last_) last_->next = line;
    else first_ = line;
    last_ = line;
  }

  bool oem_;
  std::string current_;
  PTextLine first_ = nullptr;
  PTextLine last_ = nullptr;
};

}  // namespace

PTextLine VlnDBaseReadMemo(TVlnDBaseFile& f, int64_t block) {
  MemoLines lines(f.Oem);
  if (block <= 0 || !f.MemoFile || f.BlockSize == 0) return lines.Finish();
  const int64_t size = f.MemoFile->Size();
  if (size <= 0 || block > (size - 1) / f.BlockSize) return lines.Finish();
  int64_t pos = block * f.BlockSize;
  const bool hasHeader = (f.Version() & 0x7F) == 0x0B || !f.DBaseMemoStyle;
  int64_t limit = INT64_MAX;
  int64_t taken = 0;
  bool first = true;
  std::vector<uint8_t> buffer(f.BlockSize);
  while (pos < size) {
    const auto count = static_cast<int32_t>(std::min<int64_t>(f.BlockSize, size - pos));
    if (f.MemoFile->ReadAt(count, buffer.data(), pos, false) != 0) break;
    pos += count;
    int32_t i = 0;
    if (first && hasHeader) {
      if (count < 8) break;
      limit = f.DBaseMemoStyle ? ThvMemory::ReadCardinal(buffer.data(), 4)
                               : static_cast<int64_t>(buffer[4]) << 24 | buffer[5] << 16 | buffer[6] << 8 | buffer[7];
      i = 8;
    }
    first = false;
    for (; i < count; ++i) {
      const uint8_t c = buffer[static_cast<size_t>(i)];
      if (taken >= limit || c == 0x00 || c == 0x1A) return lines.Finish();
      lines.Take(c);
      ++taken;
    }
  }
  return lines.Finish();
}

int16_t VlnDBaseWriteMemoHeader(TVlnDBaseFile& f) {
  if (!f.MemoFile) return static_cast<int16_t>(-vseWrite);
  std::vector<uint8_t> block(kDBaseMemoBlock, 0);
  ThvMemory::WriteInteger(block.data(), 0, f.NextFreeBlock);
  return f.MemoFile->WriteAt(kDBaseMemoBlock, block.data(), 0, false);
}

int32_t VlnDBaseWriteMemo(PTextLine lines, TVlnDBaseFile& f) {
  if (!f.MemoFile || !f.MemoOpen) return -vseWrite;
  std::string bytes;
  for (PTextLine line = lines; line; line = line->next) {
    std::string text = line->text;
    if (f.Oem) VlnAnsiToOemStr(text);
    bytes += text;
    if (line->lineEnd == kLineEndHard) bytes += "\r\n";
    else if (line->lineEnd == kLineEndSoft) bytes += ' ';
  }
  // The rest of the last block is 0x1A; a memo that fills its blocks gets
  // one more so that it always ends in 0x1A.
  const size_t blocks = bytes.size() / kDBaseMemoBlock + 1;
  bytes.resize(blocks * kDBaseMemoBlock, '\x1A');
  const int32_t first = f.NextFreeBlock;
  for (size_t b = 0; b < blocks; ++b) {
    const int16_t s = f.MemoFile->WriteAt(kDBaseMemoBlock, bytes.data() + b * kDBaseMemoBlock,
                                          static_cast<int64_t>(f.NextFreeBlock) * kDBaseMemoBlock, false);
    if (s != 0) return s;
    ++f.NextFreeBlock;
  }
  const int16_t s = VlnDBaseWriteMemoHeader(f);
  return s != 0 ? s : first;
}

int16_t VlnDBaseCloseMemoFile(TVlnDBaseFile& f) {
  int16_t s = 0;
  if (f.MemoFile) {
    s = VlnDBaseWriteMemoHeader(f);
    f.MemoFile->CloseFile();
  }
  f.MemoFile.reset();
  f.MemoOpen = false;
  return s;
}
