// The delimited-text parser (TTextFileParser): records of values separated
// by one separator character, optionally enclosed in a quote character
// (a doubled quote inside stands for one), ended by CR, LF or both.
//
// Reading keeps one byte of look-ahead (NUL at the end of the file; a NUL
// byte of the file reads as a blank).  A plain value loses its leading and
// trailing blanks and control characters; text after a closing quote up to
// the next separator or line end is dropped.  A record that cannot be
// parsed sets state kParseFailed instead of raising.  Memory per record is
// bounded by the record's bytes.
//
// Writing quotes every non-empty value (unless the quote character is NUL),
// doubles quotes inside it, writes empty values as nothing and ends each
// record with CR LF.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/relations/external/VlnExtFile.h"
#include "foundation/hvObject.h"

class ThvFileSystem;

class ETextFileParser : public Exception {
 public:
  using Exception::Exception;
};

enum : uint8_t {
  kParseRecord = 0,
  kParseEnd = 1,
  kParseFailed = 255,
};

class TTextFileParser : public TObject {
 public:
  explicit TTextFileParser(ThvFileSystem* fs, bool write) : fs_(fs), write_(write) {}

  // Opens (reading) or creates (writing) the file; a NUL separator raises
  // ETextFileParser, a file that cannot be opened EVlnEngine.
  void Open(const std::string& name, char quote, char separator, bool oem);
  void Close();
  void Rewind();
  // The next record's values; State() tells whether one was read.
  void ReadRecord(std::vector<std::string>& values);
  void WriteRecord(const std::vector<std::string>& values);

  uint8_t State() const { return state_; }
  int64_t Position() const;
  int64_t Size() const;
  const std::string& FileName() const { return fileName_; }

 private:
  void Advance();
  std::string ReadValue();
  void SkipLineEnds();

  ThvFileSystem* fs_;
  bool write_;
  std::string fileName_;
  std::unique_ptr<TExtFileReader> reader_;
  std::unique_ptr<TExtFileWriter> writer_;
  char separator_ = ';';
  char quote_ = '"';
  bool oem_ = false;
  char lookAhead_ = 0;
  bool atEnd_ = true;
  uint8_t state_ = kParseEnd;
};
