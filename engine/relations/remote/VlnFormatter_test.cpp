// The wire encoding against hand-written bytes: every field kind written,
// and reads that stop at the end of the message.
#include "engine/relations/remote/VlnFormatter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/hvMemoryStream.h"

namespace {

// Takes the whole contents whatever the current position, which stands at the end after writing.
std::string Bytes(ThvMemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize()));
}

// A stream holding the bytes, positioned at 0.
void Load(ThvMemoryStream& stream, const std::string& bytes) {
  // Sized first, so that the address taken for the copy belongs to a buffer of the full length.
  // The position goes back to 0 last, ready for reading.
  stream.SetSize(static_cast<int64_t>(bytes.size()));
  if (!bytes.empty()) std::memcpy(stream.Memory(), bytes.data(), bytes.size());
  stream.SetPosition(0);
}

TEST(RemoteFormatter, WritesEveryFieldKindLittleEndianWithoutPadding) {
  ThvMemoryStream stream;
  TVlnFormatter out(stream);
  out.WriteWord(0x1234);
  out.WriteSmallInt(-2);
  out.WriteInteger(-100000);
  out.WriteString("ab");
  out.WriteWideString(u"\u00e4z");
  const uint8_t block[3] = {7, 8, 9};
  out.WriteBlock(block, 3);
  // The explicit length keeps the NUL and "zz" in the argument; without it the string would
  // already end at "xy" and the cut would go untested.
  out.WritePChar(std::string("xy\0zz", 5));
  out.WriteBytes(block, 2);
  out.WriteWideString(u"");
  out.WriteBlock(nullptr, 5);
  // The expected bytes contain NULs, so their length is given: 2+2+4+6+8+7+3+2+4+4 = 42. The
  // literals are split where a letter after a hex escape would be taken as part of it.
  EXPECT_EQ(Bytes(stream), std::string("\x34\x12"
                                       "\xFE\xFF"
                                       "\x60\x79\xFE\xFF"
                                       "\x02\x00\x00\x00" "ab"
                                       "\x02\x00\x00\x00" "\xE4\x00" "z\x00"
                                       "\x03\x00\x00\x00" "\x07\x08\x09"
                                       "xy\x00"
                                       "\x07\x08"
                                       "\x00\x00\x00\x00"
                                       "\x00\x00\x00\x00",
                                       42));
}

TEST(RemoteFormatter, LongFieldsFillTheBufferAndKeepTheNextFieldInStep) {
  ThvMemoryStream stream;
  TVlnFormatter in(stream);
  Load(stream, std::string("\x05\x00\x00\x00" "Hallo" "\x02\x00\x00\x00" "W\x00" "e\x00"
                           "\x04\x00\x00\x00" "\x01\x02\x03\x04" "\x2A\x00", 27));
  char text[4];
  // Filled beforehand, so that the terminator found at the end must come from the read.
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(in.ReadString(text, 3), 5);
  EXPECT_STREQ(text, "Hal");
  uint16_t wide[2] = {0xFFFF, 0xFFFF};
  EXPECT_EQ(in.ReadWideString(wide, 1), 2);
  EXPECT_EQ(wide[0], u'W');
  EXPECT_EQ(wide[1], 0);
  // Two of the block's four bytes fit, and the last byte of the record is data, since a block gets
  // no terminator.
  uint8_t record[2] = {};
  EXPECT_EQ(in.ReadBlock(record, 2), 4);
  EXPECT_EQ(record[1], 2);
  // Comes out as 42 only if the uncopied rest of all three fields before it was skipped.
  EXPECT_EQ(in.ReadWord(), 42);
  EXPECT_TRUE(in.AtEnd());
}

TEST(RemoteFormatter, ReadsPastTheEndOfTheMessageThrow) {
  // The buffers used below are larger than the data, so it is the end of the message that makes a
  // read fail, not the caller's room. A wide count of 2 needs four bytes where three are left, and
  // the count of 2147483647 would overflow if doubled in 32 bits.
  struct Case {
    const char* name;
    std::string bytes;
    int field;  // 0 word, 1 integer, 2 text, 3 wide text, 4 block, 5 bytes(3)
  } cases[] = {
      {"one byte of a word", std::string("\x01", 1), 0},
      {"three bytes of an integer", std::string("\x01\x02\x03", 3), 1},
      {"a text longer than the rest", std::string("\x05\x00\x00\x00" "abc", 7), 2},
      {"a negative text count", std::string("\xFF\xFF\xFF\xFF", 4), 2},
      {"a wide count of odd bytes", std::string("\x02\x00\x00\x00" "abc", 7), 3},
      {"a wide count beyond any message", std::string("\xFF\xFF\xFF\x7F", 4), 3},
      {"a block count beyond the rest", std::string("\x10\x00\x00\x00" "abc", 7), 4},
      {"raw bytes beyond the rest", std::string("ab", 2), 5},
  };
  for (const Case& c : cases) {
    // A new stream for each case, since a failed read may leave the position inside the message.
    ThvMemoryStream stream;
    TVlnFormatter in(stream);
    Load(stream, c.bytes);
    char text[8];
    uint16_t wide[8];
    uint8_t bytes[8];
    EXPECT_THROW(
        {
          switch (c.field) {
            case 0: in.ReadWord(); break;
            case 1: in.ReadInteger(); break;
            case 2: in.ReadString(text, 7); break;
            case 3: in.ReadWideString(wide, 7); break;
            case 4: in.ReadBlock(bytes, 8); break;
            default: in.ReadBytes(bytes, 3); break;
          }
        },
        EVlnRemoteProtocol)
        << c.name;
  }
}

TEST(RemoteFormatter, NullBuffersSkipTheirField) {
  ThvMemoryStream stream;
  TVlnFormatter in(stream);
  Load(stream, std::string("\x02\x00\x00\x00" "ab" "\x07\x00", 8));
  // The capacity is ignored for a null buffer: nothing is copied, the count is still returned and
  // the next word is read in step.
  EXPECT_EQ(in.ReadString(nullptr, 10), 2);
  EXPECT_EQ(in.ReadWord(), 7);
}

}  // namespace
