// Buffered sequential files of the external tables (delimited text and XML
// data packets) over one file of a ThvFileSystem.  A failed open, read or
// write raises EVlnEngine with engine error 1, 2 or 3 and the file's name;
// the reader never hands out bytes past the file's end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class ThvFileSystem;

class TExtFileReader {
 public:
  TExtFileReader(ThvFileSystem* fs, const std::string& name);
  ~TExtFileReader();
  TExtFileReader(const TExtFileReader&) = delete;
  TExtFileReader& operator=(const TExtFileReader&) = delete;

  // The next byte, or -1 at the end of the file.
  int Get() {
    if (next_ < filled_) return buffer_[next_++];
    return Refill() ? buffer_[next_++] : -1;
  }
  // Bytes handed out so far.
  int64_t Position() const { return start_ + static_cast<int64_t>(next_); }
  int64_t Size() const { return size_; }
  void Rewind();

 private:
  bool Refill();

  ThvFileSystem* fs_;
  std::string name_;
  int32_t handle_ = -1;
  int64_t size_ = 0;
  int64_t start_ = 0;  // file position of buffer_[0]
  std::vector<uint8_t> buffer_;
  size_t next_ = 0;
  size_t filled_ = 0;
};

class TExtFileWriter {
 public:
  // Creates the file, replacing an existing one.
  TExtFileWriter(ThvFileSystem* fs, const std::string& name);
  ~TExtFileWriter();  // flushes; a failure there is lost, call Close first
  TExtFileWriter(const TExtFileWriter&) = delete;
  TExtFileWriter& operator=(const TExtFileWriter&) = delete;

  void Write(std::string_view bytes);
  void Flush();
  void Close();
  int64_t Position() const { return written_ + static_cast<int64_t>(buffer_.size()); }

 private:
  ThvFileSystem* fs_;
  std::string name_;
  int32_t handle_ = -1;
  int64_t written_ = 0;
  std::string buffer_;
};
