// Row images of a sorted result kept in a temporary file in row order,
// for a result whose images do not fit in memory: reading the rows back
// in order then reads the file front to back a block at a time, instead
// of each row's source records in sorted, that is random, order.
//
// Invariants:
// - Image n (from 0) lies at n times the image length; images are written
//   in row order, then read in any order.
// - The one block it holds (the write buffer, then the read block) is all
//   the memory it takes, whatever the number of images.
// - The file goes with the object; a failing file (no room, no temporary
//   directory) sets Failed(), and nothing is read from it after that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TVlnRowImageFile {
 public:
  // The block holds at least one image.
  TVlnRowImageFile(size_t imageLength, size_t blockBytes);
  ~TVlnRowImageFile();
  TVlnRowImageFile(const TVlnRowImageFile&) = delete;
  TVlnRowImageFile& operator=(const TVlnRowImageFile&) = delete;

  // The next image in row order; false when the file failed.
  bool Append(const uint8_t* image);
  // Ends appending; false when the file failed.
  bool Finish();
  // Image n (from 0) into `image`; false past the last one or on failure.
  bool Read(int64_t n, uint8_t* image);

  bool Failed() const { return failed_; }
  int64_t Count() const { return count_; }
  size_t BlockBytes() const { return block_.size(); }
  const std::string& FilePath() const { return path_; }

 private:
  bool WriteBlock();

  const size_t imageLength_;
  std::vector<uint8_t> block_;
  std::string path_;
  int32_t handle_ = -1;
  int64_t count_ = 0;
  size_t buffered_ = 0;  // images in the block while appending
  bool finished_ = false;
  int64_t blockFirst_ = -1;  // the first image the read block holds
  int64_t blockCount_ = 0;
  bool failed_ = false;
};
