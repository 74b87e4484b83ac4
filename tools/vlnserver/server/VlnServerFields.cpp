// The request fields as the server reads them (see VlnServerFields.h).
#include "tools/vlnserver/server/VlnServerFields.h"

#include <algorithm>
#include <cstring>

namespace VlnServerFields {

namespace {

// Borrowed, never freed here. With no request set, Left reports 0, so NeedLeft throws for every
// count but 0.
thread_local ThvMemoryStream* tRequest = nullptr;

int64_t Left() { return tRequest == nullptr ? 0 : tRequest->GetSize() - tRequest->GetPosition(); }

}  // namespace

void SetRequest(ThvMemoryStream* request) { tRequest = request; }

// Throws for a negative n too, so callers may cast a count to size_t once this has returned.
void NeedLeft(int64_t n) {
  if (n < 0 || n > Left()) throw EVlnRemoteProtocol("Count beyond the message");
}

std::u16string WideText(TVlnFormatter& in) {
  const int32_t n = in.ReadInteger();
  // The count is in 16-bit units, so it is doubled in 64 bits: n = 0x7FFFFFFF must not wrap before
  // the check.
  NeedLeft(static_cast<int64_t>(n) * 2);
  std::u16string text(static_cast<size_t>(n), u'\0');
  // ReadBytes refuses a count beyond the message before it copies.
  in.ReadBytes(text.data(), n * 2);
  return text;
}

const uint16_t* W(const std::u16string& text) { return reinterpret_cast<const uint16_t*>(text.c_str()); }

std::string ZText(TVlnFormatter& in) {
  std::string text;
  for (char c = 0;;) {
    in.ReadBytes(&c, 1);
    if (c == '\0') return text;
    text += c;
  }
}

// A count of 3 with size 20 needs 60 unread bytes before the vector is made. A count of 0 gives an
// empty vector, which OrNull turns into a null pointer.
std::vector<uint8_t> Records(TVlnFormatter& in, int32_t size, uint16_t& count) {
  count = in.ReadWord();
  NeedLeft(static_cast<int64_t>(count) * size);
  std::vector<uint8_t> records(static_cast<size_t>(count) * size);
  for (uint16_t i = 0; i < count; ++i) {
    if (in.ReadBlock(records.data() + static_cast<size_t>(i) * size, size) != size)
      throw EVlnRemoteProtocol("Short record");
  }
  return records;
}

const uint8_t* OrNull(const std::vector<uint8_t>& records) { return records.empty() ? nullptr : records.data(); }

std::vector<uint8_t> Record(TVlnFormatter& in, int32_t size, bool& given) {
  std::vector<uint8_t> record(static_cast<size_t>(size), 0);
  given = in.ReadBlock(record.data(), size) > 0;
  return record;
}

int32_t Room(int32_t n) { return std::clamp(n, 0, 1 << 20); }

// The buffer must hold a NUL, since the view's length is found by scanning for one; WriteWideText
// stops at the buffer's end instead.
void WriteText(TVlnFormatter& out, const std::vector<char>& buffer) {
  out.WriteString(std::string_view(buffer.data()));
}

void WriteWideText(TVlnFormatter& out, const std::vector<uint16_t>& buffer) {
  size_t n = 0;
  while (n < buffer.size() && buffer[n] != 0) ++n;
  out.WriteWideString(std::u16string_view(reinterpret_cast<const char16_t*>(buffer.data()), n));
}

// With status -1, a record of zeros goes out with length 0, but one nonzero byte sends it whole.
// With status 0 or more it is sent whole even if all zero.
void WriteFilled(TVlnFormatter& out, int32_t status, const std::vector<uint8_t>& record) {
  const bool untouched = std::all_of(record.begin(), record.end(), [](uint8_t b) { return b == 0; });
  out.WriteBlock(record.data(), status < 0 && untouched ? 0 : static_cast<int32_t>(record.size()));
}

void WriteCode(TVlnFormatter& out, int32_t status, const std::vector<uint8_t>& code) {
  int32_t written = 0;
  if (status == 0 && code.size() >= 4) {
    int32_t length = 0;
    std::memcpy(&length, code.data(), 4);
    // In a 4096-byte buffer, length 10 sends 14 bytes, 5000 sends 4096 and -10 sends none. The sum
    // is 64-bit so a huge length cannot wrap.
    written = static_cast<int32_t>(std::clamp<int64_t>(4 + static_cast<int64_t>(length), 0,
                                                       static_cast<int64_t>(code.size())));
  }
  out.WriteBlock(code.data(), written);
}

// Each session spans 256 handles: session 1, slot 5 gives 5, and session 3, slot 5 gives 517.
int32_t RelationOfSlot(int32_t session, int16_t slot) { return slot > 0 ? (session - 1) * 256 + slot : slot; }

}  // namespace VlnServerFields
