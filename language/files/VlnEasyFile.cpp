// Text file objects of the language; see VlnEasyFile.h.
#include "language/files/VlnEasyFile.h"

#include "foundation/VlnCommon.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"
#include "language/functions/VlnFunctionCall.h"
#include "platform/hvOSFile.h"

namespace {

// Reads and writes text at one position in a platform file. position_ is the only cursor and is
// passed to each platform read and write; buffer_ is a window of the file that starts at
// bufferStart_. Reading goes from ReadLine or ReadChars through NextChar and PeekChar to
// FillBuffer, writing from WriteLine or WriteText to WriteBytes, which discards the window. The
// encoding sets both the character width and the byte mapping.
constexpr int32_t kBufferSize = 4096;
constexpr char16_t kCtrlZ = 26;
constexpr char16_t kCR = 13;
constexpr char16_t kLF = 10;


}  // namespace

TVlnEasyFile::TVlnEasyFile(const std::string& name, uint8_t mode, uint8_t encoding)
    : name_(name), encoding_(encoding) {
  switch (mode) {
    case kVlnFileCreate:
      handle_ = hvFileCreate(name);
      break;
    case kVlnFileRead:
      handle_ = hvFileOpen(name, fmOpenRead | fmShareDenyWrite);
      break;
    case kVlnFileAppend:
      handle_ = hvFileOpen(name, fmOpenReadWrite | fmShareDenyWrite);
      break;
    default:
      break;
  }
  // An unknown mode leaves handle_ at -1 and so fails here like a refused open. The handle is
  // closed by hand because the destructor does not run when a constructor throws.
  if (handle_ < 0 || encoding > kVlnFileUtf16BE) {
    if (handle_ >= 0) hvFileClose(handle_);
    handle_ = -1;
    VlnRaiseEngineError(vleCannotOpenFile, name);
  }
  if (mode == kVlnFileAppend) {
    try {
      // Appending starts at the current size; the other modes start at 0.
      position_ = hvGetFileSize64(handle_);
    } catch (const Exception&) {
      hvFileClose(handle_);
      handle_ = -1;
      VlnRaiseEngineError(vleCannotOpenFile, name);
    }
  }
}

TVlnEasyFile::~TVlnEasyFile() {
  if (handle_ >= 0) hvFileClose(handle_);
}

void TVlnEasyFile::Close() {
  if (handle_ < 0) return;
  int32_t handle = handle_;
  // Cleared before closing, so that the destructor does not close the same handle again when the
  // error is raised.
  handle_ = -1;
  if (!hvFileClose(handle)) VlnRaiseEngineError(vleCloseError, name_);
}

bool TVlnEasyFile::EndOfFile() {
  // Inside the window there is no need to ask for the file size. position_ can lie before the
  // window when PeekChar refilled it for the second byte of a character.
  if (position_ < bufferStart_ + static_cast<int64_t>(buffer_.size()) && position_ >= bufferStart_) return false;
  try {
    return position_ >= hvGetFileSize64(handle_);
  } catch (const Exception&) {
    VlnRaiseEngineError(vleReadError, name_);
  }
}

bool TVlnEasyFile::FillBuffer() {
  buffer_.resize(kBufferSize);
  int32_t n = hvFileRead(handle_, buffer_.data(), position_, kBufferSize);
  if (n < 0) {
    buffer_.clear();
    VlnRaiseEngineError(vleReadError, name_);
  }
  // Shrinks to what was read, so the size of buffer_ is always the number of valid bytes.
  buffer_.resize(static_cast<size_t>(n));
  bufferStart_ = position_;
  return n > 0;
}

bool TVlnEasyFile::PeekChar(char16_t& c) {
  unsigned char bytes[2];
  for (int i = 0; i < CharBytes(); ++i) {
    int64_t at = position_ + i;
    if (at < bufferStart_ || at >= bufferStart_ + static_cast<int64_t>(buffer_.size())) {
      int64_t keep = position_;
      // FillBuffer reads at position_, so it is moved to the missing byte for the read and then
      // put back. The first byte of a split character is already in bytes and survives the refill.
      position_ = at;
      bool any = FillBuffer();
      position_ = keep;
      if (!any) return false;  // a half character at the end is no character
    }
    bytes[i] = buffer_[static_cast<size_t>(at - bufferStart_)];
  }
  switch (encoding_) {
    case kVlnFileUtf16LE:
      // Bytes AC 20 give 0x20AC; big endian stores the same character as 20 AC.
      c = static_cast<char16_t>(bytes[0] | (bytes[1] << 8));
      break;
    case kVlnFileUtf16BE:
      c = static_cast<char16_t>((bytes[0] << 8) | bytes[1]);
      break;
    case kVlnFileOem:
      c = hvAnsiCharToWide(VlnOemToAnsiChar(bytes[0]));
      break;
    default:
      c = hvAnsiCharToWide(bytes[0]);
      break;
  }
  return true;
}

bool TVlnEasyFile::NextChar(char16_t& c) {
  if (!PeekChar(c)) return false;
  position_ += CharBytes();
  return true;
}

std::u16string TVlnEasyFile::ReadChars(int64_t n) {
  std::u16string text;
  char16_t c;
  for (int64_t i = 0; i < n && NextChar(c); ++i)
    if (!(c == kCtrlZ && encoding_ == kVlnFileAnsiEof)) text += c;
  return text;
}

std::u16string TVlnEasyFile::ReadLine() {
  std::u16string line;
  char16_t c;
  while (NextChar(c)) {
    if (c == kLF) break;
    if (c == kCR) {
      char16_t next;
      // Only an LF is consumed after the CR. With "a", CR, "b" the b stays for the next read.
      if (PeekChar(next) && next == kLF) position_ += CharBytes();
      break;
    }
    if (!(c == kCtrlZ && encoding_ == kVlnFileAnsiEof)) line += c;
    if (line.size() > kVlnMaxTextResult)  // refused rather than read whole
      VlnRaiseEngineError(vleOutOfMemory, name_);
  }
  return line;
}

void TVlnEasyFile::WriteBytes(const std::string& bytes, int errorNumber) {
  buffer_.clear();  // what was read ahead may now be stale
  size_t done = 0;
  while (done < bytes.size()) {
    // The platform call takes a 32-bit count, so long texts go out in pieces of at most 1 GiB.
    int32_t chunk = static_cast<int32_t>(std::min<size_t>(bytes.size() - done, size_t(1) << 30));
    int32_t n = hvFileWrite(handle_, bytes.data() + done, position_, chunk);
    // A short write continues with the rest, but 0 has to count as an error or the loop would
    // never end.
    if (n <= 0) VlnRaiseEngineError(errorNumber, name_);
    done += static_cast<size_t>(n);
    position_ += n;
  }
}

void TVlnEasyFile::WriteText(const std::u16string& text) {
  writeBuffer_.clear();
  switch (encoding_) {
    case kVlnFileUtf16LE:
    case kVlnFileUtf16BE:
      writeBuffer_.reserve(text.size() * 2);
      for (char16_t c : text) {
        char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
        if (encoding_ == kVlnFileUtf16LE) {
          writeBuffer_ += lo;
          writeBuffer_ += hi;
        } else {
          writeBuffer_ += hi;
          writeBuffer_ += lo;
        }
      }
      break;
    case kVlnFileOem:
      writeBuffer_ = hvWideToAnsi(text);
      VlnAnsiToOemStr(writeBuffer_);
      break;
    default:
      writeBuffer_ = hvWideToAnsi(text);
      break;
  }
  WriteBytes(writeBuffer_, vleReadError);
}

void TVlnEasyFile::WriteLine(const std::u16string& text) {
  try {
    WriteText(text + u"\r\n");
  } catch (const EVlnEngine&) {
    // WriteText reports a failed write as vleReadError; for a line it is replaced by
    // vleWriteError.
    VlnRaiseEngineError(vleWriteError, name_);
  }
}
