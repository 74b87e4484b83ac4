// The handle table of the language's text files; see VlnFileHandles.h.
#include "language/files/VlnFileHandles.h"

#include <limits>
#include <memory>
#include <vector>

#include "foundation/VlnCommon.h"
#include "foundation/VlnErrors.h"
#include "foundation/VlnRamText.h"
#include "foundation/hvCodePage.h"
#include "language/files/VlnEasyFile.h"
#include "platform/hvOSPath.h"

namespace {

// Keeps the open text files in one growing table and sends an operation either to a file or, for
// handle 255, to the RAM text. Opening registers a file and returns its position plus 1; later
// calls go through FileOf, which turns the handle back into its file or raises the error.
// CheckRamText turns the status that a RAM text call leaves behind into an exception.
constexpr size_t kReuseFrom = 1000;
constexpr size_t kRamTextPosition = kVlnRamTextHandle - 1;
constexpr int64_t kFileCount = 100;

std::vector<std::unique_ptr<TVlnEasyFile>>& Files() {
  static std::vector<std::unique_ptr<TVlnEasyFile>> files;
  return files;
}

// Takes over the file and returns its handle. Below 1000 positions it appends, and at 254 it first
// adds an empty one, so the file gets 256. From 1000 on it takes the lowest empty position other
// than index 254 and appends when there is none.
int64_t Register(std::unique_ptr<TVlnEasyFile> file) {
  auto& files = Files();
  if (files.size() >= kReuseFrom) {
    for (size_t i = 0; i < files.size(); ++i)
      if (i != kRamTextPosition && !files[i]) {
        files[i] = std::move(file);
        return static_cast<int64_t>(i) + 1;
      }
  } else if (files.size() == kRamTextPosition) {
    files.emplace_back();
  }
  files.push_back(std::move(file));
  return static_cast<int64_t>(files.size());
}

// The reference stays valid until the handle is closed, even if the table grows, as the table
// holds pointers.
TVlnEasyFile& FileOf(int64_t handle) {
  auto& files = Files();
  if (handle < 1 || handle > static_cast<int64_t>(files.size()) || !files[static_cast<size_t>(handle - 1)])
    VlnRaiseEngineError(vleFileNotFoundOrDenied);
  return *files[static_cast<size_t>(handle - 1)];
}

void CheckRamText() {
  int16_t status = VlnRamTextStatus();
  if (status > 0) VlnRaiseEngineError(status, kRamTextName);
}

int32_t RamTextRemaining() {
  const TRamText& t = VlnRamText();
  // The read position counts from 1: with 13 characters used and position 10, 13 - 10 + 1 = 4
  // remain. Past the end the result is 0.
  return std::max(t.usedLength - t.readPosition + 1, 0);
}

int32_t RamTextCount(int64_t count) {
  return static_cast<int32_t>(std::min<int64_t>(count, std::numeric_limits<int32_t>::max()));
}

}  // namespace

int64_t VlnEasyFileOpen(const std::string& name, uint8_t encoding, uint8_t mode) {
  if (IsRamTextName(name)) {
    // A mode other than reading empties the RAM text, so appending starts over too.
    if (mode == kVlnFileRead)
      VlnRamTextRewind();
    else
      VlnRamTextClear();
    CheckRamText();
    return kVlnRamTextHandle;
  }
  return Register(std::make_unique<TVlnEasyFile>(name, mode, encoding));
}

std::u16string VlnEasyFileRead(int64_t count, int64_t handle) {
  if (handle == kVlnRamTextHandle) {
    std::u16string text;
    VlnRamTextRead(text, count < 1 ? RamTextRemaining() : RamTextCount(count));
    CheckRamText();
    return text;
  }
  TVlnEasyFile& file = FileOf(handle);
  return file.ReadChars(count < 1 ? std::numeric_limits<int64_t>::max() : count);
}

std::u16string VlnEasyFileReadLn(int64_t handle) {
  if (handle == kVlnRamTextHandle) {
    std::u16string text;
    VlnRamTextReadLn(text, std::numeric_limits<int32_t>::max());
    CheckRamText();
    return text;
  }
  return FileOf(handle).ReadLine();
}

void VlnEasyFileWrite(const std::u16string& text, int64_t handle) {
  if (handle == kVlnRamTextHandle) {
    VlnRamTextWrite(text);
    CheckRamText();
    return;
  }
  FileOf(handle).WriteText(text);
}

void VlnEasyFileWriteLn(const std::u16string& text, int64_t handle) {
  if (handle == kVlnRamTextHandle) {
    VlnRamTextWriteLn(text);
    CheckRamText();
    return;
  }
  FileOf(handle).WriteLine(text);
}

int64_t VlnEasyFileEof(int64_t handle) {
  if (handle == kVlnRamTextHandle) return VlnRamTextEof() ? 1 : 0;
  return FileOf(handle).EndOfFile() ? 1 : 0;
}

void VlnEasyFileClose(int64_t handle) {
  if (handle == kVlnRamTextHandle) {
    VlnRamTextMarkFilled();
    CheckRamText();
    return;
  }
  TVlnEasyFile& file = FileOf(handle);
  // The position is emptied even when closing fails: the descriptor is gone
  // either way, and a second Close must not find it again.
  std::unique_ptr<TVlnEasyFile> owned = std::move(Files()[static_cast<size_t>(handle - 1)]);
  // The reference still holds, because owned keeps the file until this function ends, also when
  // Close throws.
  file.Close();
}

int64_t VlnEasyFileFreeCount() {
  int64_t open = 0;
  for (const auto& f : Files())
    if (f) ++open;
  return kFileCount - open;
}

int64_t VlnFileSize(const std::string& name) {
  if (IsRamTextName(name)) return VlnRamTextLength();
  // The part after the last slash or backslash is the mask; a name that ends in one of them leaves
  // no mask and gives -1.
  size_t cut = name.find_last_of("/\\");
  std::string directory = cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
  std::string mask = cut == std::string::npos ? name : name.substr(cut + 1);
  std::vector<ThvDirEntry> entries;
  if (mask.empty() || !hvListDirectory(directory, mask, entries)) return -1;
  for (const ThvDirEntry& e : entries)
    if (!(e.attr & faDirectory)) return e.size;
  return -1;
}

void VlnEasyFilesCloseAll() {
  auto& files = Files();
  for (auto& f : files)
    if (f) f.reset();
  files.clear();
}
