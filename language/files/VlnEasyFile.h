// One sequential text file of a program: its name, its encoding and the open
// platform file, read through a small buffer and written at the position.
//
// Characters are UTF-16 inside the language.  The one-byte encodings map each
// byte through Windows-1252 (the OEM encoding through code page 850 first), so
// a character outside the code page is written as "?" rather than as an
// unrelated byte; the two-byte encodings hold UTF-16 code units, 3 little
// endian and 4 big endian.  Every failure raises the engine exception with
// the file name: 1 cannot open, 2 read (and write of a text), 3 write of a
// line, 10 close.  The file is closed by Close (which may raise) or, at the
// latest and silently, by the destructor.  A line longer than a text result
// may be is error 99 rather than read whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/hvObject.h"

// Encodings.
enum : uint8_t {
  kVlnFileAnsiEof = 0,  // one byte per character, Ctrl-Z skipped on reading
  kVlnFileOem = 1,      // code page 850 on disk
  kVlnFileAnsi = 2,     // one byte per character, every byte read
  kVlnFileUtf16LE = 3,
  kVlnFileUtf16BE = 4,
};

// Open modes.
enum : uint8_t {
  kVlnFileCreate = 0,  // an existing file is truncated
  kVlnFileRead = 1,    // others may read, not write
  kVlnFileAppend = 2,  // read and write at the end; others may read, not write
};

class TVlnEasyFile : public TObject {
 public:
  // Raises error 1 with the name when the file cannot be created or opened.
  TVlnEasyFile(const std::string& name, uint8_t mode, uint8_t encoding);
  ~TVlnEasyFile() override;
  TVlnEasyFile(const TVlnEasyFile&) = delete;
  TVlnEasyFile& operator=(const TVlnEasyFile&) = delete;

  const std::string& FileName() const { return name_; }
  uint8_t Encoding() const { return encoding_; }

  // Error 10 when the platform cannot close the file.
  void Close();
  bool EndOfFile();
  // At most n characters up to the end of the file (a skipped Ctrl-Z counts
  // as one of them).
  std::u16string ReadChars(int64_t n);
  // The characters up to LF, CR LF or a lone CR, without the line end; the
  // rest of the file when none follows.
  std::u16string ReadLine();
  void WriteText(const std::u16string& text);
  void WriteLine(const std::u16string& text);

 private:
  // The next character, false at the end of the file.
  bool NextChar(char16_t& c);
  // Peeks the next character without consuming it.
  bool PeekChar(char16_t& c);
  bool FillBuffer();
  void WriteBytes(const std::string& bytes, int errorNumber);
  int CharBytes() const { return encoding_ >= kVlnFileUtf16LE ? 2 : 1; }

  std::string name_;
  uint8_t encoding_;
  int32_t handle_ = -1;
  int64_t position_ = 0;   // of the next byte to read or write
  int64_t bufferStart_ = 0;
  std::vector<unsigned char> buffer_;
  std::string writeBuffer_;
};
