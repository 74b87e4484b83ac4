// The temporary file of a sorted result's row images; see VlnRowImageFile.h.
#include "engine/sql/plans/VlnRowImageFile.h"

#include <algorithm>
#include <cstring>

#include "engine/sql/plans/VlnExternalSort.h"
#include "platform/hvOSFile.h"
#include "platform/hvOSPath.h"

// Appended images gather in one block, written out when the next one has no room; Finish writes
// the rest, and from then on the same block holds the stretch of rows Read last fetched. All
// images have one length, so a row's offset is computed and no index is kept. When the file cannot
// be created, Append, Finish and Read return false.
TVlnRowImageFile::TVlnRowImageFile(size_t imageLength, size_t blockBytes)
    : imageLength_(std::max<size_t>(1, imageLength)),
      block_(std::max<size_t>(1, blockBytes / imageLength_) * imageLength_) {
  path_ = VlnSortFilePath("vln_rows_");
  handle_ = hvFileCreate(path_);
  if (handle_ < 0) {
    path_.clear();
    failed_ = true;
  }
}

TVlnRowImageFile::~TVlnRowImageFile() {
  if (handle_ >= 0) {
    hvFileClose(handle_);
    hvDeleteFile(path_);
  }
}

bool TVlnRowImageFile::WriteBlock() {
  if (buffered_ == 0) return true;
  // count_ already includes the buffered images: with 14 appended and 7 waiting, the block starts
  // at row 7.
  const int64_t first = count_ - static_cast<int64_t>(buffered_);
  const int32_t bytes = static_cast<int32_t>(buffered_ * imageLength_);
  if (hvFileWrite(handle_, block_.data(), first * static_cast<int64_t>(imageLength_), bytes) != bytes) {
    failed_ = true;
    return false;
  }
  buffered_ = 0;
  return true;
}

bool TVlnRowImageFile::Append(const uint8_t* image) {
  if (failed_ || finished_) return false;
  if ((buffered_ + 1) * imageLength_ > block_.size() && !WriteBlock()) return false;
  std::memcpy(block_.data() + buffered_ * imageLength_, image, imageLength_);
  ++buffered_;
  ++count_;
  return true;
}

bool TVlnRowImageFile::Finish() {
  if (failed_) return false;
  if (!finished_ && !WriteBlock()) return false;
  finished_ = true;
  return true;
}

bool TVlnRowImageFile::Read(int64_t n, uint8_t* image) {
  if ((!finished_ && !Finish()) || n < 0 || n >= count_) return false;
  if (n < blockFirst_ || n >= blockFirst_ + blockCount_) {
    // Rows are mostly read in order, forwards or backwards: the block
    // starts at the row asked for, or ends there when it comes before.
    const int64_t blockImages = static_cast<int64_t>(block_.size() / imageLength_);
    // Going backwards from a block at row 21, with 7 images to a block, row 20 loads rows 14 to
    // 20.
    const int64_t first = n < blockFirst_ ? std::max<int64_t>(0, n - blockImages + 1) : n;
    // Cut at the last row, because a short read counts as a failure.
    const int64_t count = std::min(blockImages, count_ - first);
    const int32_t bytes = static_cast<int32_t>(count * static_cast<int64_t>(imageLength_));
    blockFirst_ = -1;
    if (hvFileRead(handle_, block_.data(), first * static_cast<int64_t>(imageLength_), bytes) != bytes) {
      failed_ = true;
      return false;
    }
    blockFirst_ = first;
    blockCount_ = count;
  }
  std::memcpy(image, block_.data() + static_cast<size_t>(n - blockFirst_) * imageLength_, imageLength_);
  return true;
}
