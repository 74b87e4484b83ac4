#include "engine/relations/relation/VlnIndexFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/relations/testsupport/IndexHeaderFuzz.h"
#include "engine/storage/VlnClientStorage.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "engine/storage/VlnPageMan.h"
#include "engine/storage/hvOSFileSystem.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvMemory.h"
#include "foundation/testsupport/FuzzCorpus.h"
#include "foundation/testsupport/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kNodeSize = 1024;
// Where the tree keeps its user area in the header page.
constexpr size_t kWideUserArea = 30;
constexpr size_t kShortUserArea = 14;

// The order the relation gives keys: the parts byte by byte, then the
// record number.  Meeting equal parts clears the tree's flag.
bool KeyLess(void*, const uint8_t* a, const uint8_t* b, void* context, uint8_t& flag) {
  const TVlnKeyDescriptor* d = static_cast<const TVlnKeyComparePlan*>(context)->Descriptor();
  int c = std::memcmp(a + 4, b + 4, static_cast<size_t>(VlnKeyDataLength(*d)));
  if (c != 0) return c < 0;
  flag = 0;
  return ThvMemory::ReadInteger(a, 0) < ThvMemory::ReadInteger(b, 0);
}

TVlnKeyDescriptor Descriptor(std::initializer_list<std::array<int, 3>> entries) {
  TVlnKeyDescriptor d;
  int i = 0;
  for (const auto& e : entries) {
    d.SetEntry(i++, static_cast<uint16_t>(e[0]), static_cast<uint16_t>(e[1]), static_cast<uint8_t>(e[2]));
  }
  return d;
}

TVlnKeyDescriptor ExpressionDescriptor(const std::string& text, uint16_t length, uint8_t type) {
  TVlnKeyDescriptor d;
  d.SetEntry(0, kVlnKeyExpressionColumn, length, type);
  ThvMemory::WriteShortStr(d.Data(), 10, text, 255);
  return d;
}

Bytes ReadWholeFile(const std::string& path) {
  std::string s = ReadTestFile(path);
  return Bytes(s.begin(), s.end());
}

void WriteWholeFile(const std::string& path, const Bytes& bytes) {
  WriteTestFile(path, std::string(bytes.begin(), bytes.end()));
}

Bytes Slice(const Bytes& b, size_t at, size_t n) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

Bytes Utf16(const std::string& s) {
  Bytes b;
  for (char c : s) {
    b.push_back(static_cast<uint8_t>(c));
    b.push_back(0);
  }
  return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class IndexTest : public ::testing::Test {
 protected:
  std::unique_ptr<TVlnIndexFile> Make(int level, const std::string& name = "k.ind") {
    auto index = std::make_unique<TVlnIndexFile>(std::make_unique<TVlnClientStorage>(pm, 1, &fs));
    VlnIndexSetLevel(*index, static_cast<int16_t>(level));
    index->IndexName = "Idx";
    index->FileName = dir.File(name);
    index->Lock = [this](bool write) -> int16_t {
      calls += write ? "W" : "R";
      return lockResult;
    };
    index->Unlock = [this](bool write) { calls += write ? "w" : "r"; };
    index->OnError = [this](int number, const std::string& text) { errors.push_back({number, text}); };
    index->Compare = KeyLess;
    return index;
  }

  std::unique_ptr<TVlnIndexFile> Create(int level, const TVlnKeyDescriptor& d, bool unique = false,
                                        const std::string& name = "k.ind") {
    auto index = Make(level, name);
    EXPECT_EQ(VlnIndexSetDescriptor(*index, d), 0);
    if (unique) VlnIndexMarkUnique(*index);
    EXPECT_EQ(VlnIndexCreateStorage(*index, kNodeSize), 0);
    return index;
  }

  // Closes and hands back the file's bytes.
  Bytes Written(TVlnIndexFile& index, const std::string& name = "k.ind") {
    EXPECT_EQ(VlnIndexFlush(index), 0);
    EXPECT_EQ(VlnIndexClose(index), 0);
    return ReadWholeFile(dir.File(name));
  }

  // A key of the 18-byte layout used below: record number, a 4-byte and a
  // 10-byte part.
  static Bytes Key(int32_t recordNo, uint32_t a, const std::string& b = "") {
    Bytes k(18, 0);
    ThvMemory::WriteInteger(k.data(), 0, recordNo);
    k[4] = static_cast<uint8_t>(a >> 24);
    k[5] = static_cast<uint8_t>(a >> 16);
    k[6] = static_cast<uint8_t>(a >> 8);
    k[7] = static_cast<uint8_t>(a);
    std::memcpy(k.data() + 8, b.data(), std::min<size_t>(b.size(), 10));
    return k;
  }
  static TVlnKeyDescriptor TwoParts() { return Descriptor({{2, 4, kTypeLongInt}, {0x8003, 10, kTypeString}}); }

  struct Error {
    int number;
    std::string text;
  };

  TempDir dir;
  ThvOSFileSystem fs;
  TVlnPageManager pm;
  std::string calls;
  int16_t lockResult = 0;
  std::vector<Error> errors;
};

// --- key descriptor routines ------------------------------------------------------------

TEST(KeyDescriptor, Routines) {
  TVlnKeyDescriptor d = Descriptor({{2, 4, 16}, {0x8003, 10, 1}, {7, 21, 1}});
  EXPECT_TRUE(VlnKeyHasColumn(d, 3));
  EXPECT_TRUE(VlnKeyHasColumn(d, 7));
  EXPECT_FALSE(VlnKeyHasColumn(d, 0x8003));
  EXPECT_FALSE(VlnKeyHasColumn(d, 4));
  EXPECT_EQ(VlnDescriptorColumn(d, 2), 3);
  EXPECT_EQ(VlnDescriptorColumn(d, 0), 0);
  EXPECT_EQ(VlnDescriptorColumn(d, 257), 0);
  EXPECT_EQ(VlnKeyFieldColumn(d, 1), 3);
  EXPECT_EQ(VlnKeyDataLength(d), 35);
  EXPECT_EQ(VlnKeyDataLength(d, 1), 14);
  EXPECT_EQ(VlnKeyDataLength(d, 0), 4);
  EXPECT_EQ(VlnKeyPartCount(d), 3);
  EXPECT_EQ(VlnKeyPartCount(d, 1), 2);
  EXPECT_EQ(VlnKeyLength(d), 39);

  VlnKeyEntrySetDescending(d, 1, true);
  VlnKeyEntrySetDescending(d, 2, false);
  EXPECT_EQ(d.Column(0), 0x8002);
  EXPECT_EQ(d.Column(1), 3);
  EXPECT_EQ(d.Length(1), 10);
  VlnKeyEntrySetDescending(d, 0, true);  // no entry 0: nothing happens
  VlnKeyEntrySetDescending(d, 300, true);

  // An entry past the terminator does not count.
  d.SetEntry(4, 9, 100, 1);
  EXPECT_EQ(VlnKeyPartCount(d), 3);
  EXPECT_FALSE(VlnKeyHasColumn(d, 9));

  TVlnKeyDescriptor e = ExpressionDescriptor("Preis*2", 8, 3);
  EXPECT_TRUE(VlnKeyIsExpression(e));
  EXPECT_EQ(VlnKeyDataLength(e), 256);
  EXPECT_EQ(VlnKeyPartCount(e), 1);
  EXPECT_EQ(VlnKeyLength(e), 260);
  EXPECT_EQ(VlnKeyExpressionText(e), "Preis*2");

  // The short form: 10 entries, never read beyond them.
  TVlnShortKeyDescriptor s;
  for (int i = 0; i < 10; ++i) s.SetEntry(i, static_cast<uint16_t>(i + 1), 2, 2);
  EXPECT_EQ(VlnKeyPartCount(s), 10);
  EXPECT_EQ(VlnKeyPartCount(s, 255), 10);
  EXPECT_EQ(VlnKeyDataLength(s, 4), 10);
  EXPECT_EQ(VlnKeyLength(s), 24);

  Bytes key = {1, 2, 3, 4, 5, 6, 7};
  VlnClearKey(key.data(), 7);
  EXPECT_EQ(key, (Bytes{1, 2, 3, 4, 0, 0, 0}));
  Bytes to(7, 9);
  VlnCopyKey(to.data(), key.data(), 5);
  EXPECT_EQ(to, (Bytes{1, 2, 3, 4, 0, 9, 9}));
}

// --- headers, byte for byte ----------------------------------------------------------------

TEST_F(IndexTest, Level5ColumnKeyHeaderByteForByte) {
  auto index = Create(5, TwoParts(), true);
  EXPECT_EQ(VlnIndexHeaderSize(*index), 21);
  for (int i = 1; i <= 3; ++i) ASSERT_EQ(VlnIndexInsert(*index, Key(i, 10u * i).data()), 0);
  Bytes file = Written(*index);
  const Bytes expected = {3,  0,    0,  0,      // entry count
                          1,                    // status byte
                          0,                    // no expression
                          1,                    // unique
                          2,  0,                // parts
                          2,  0,    4,  0, 16,  // column 2, 4 bytes, LongInt
                          3,  0x80, 10, 0, 1,   // column 3 descending, 10 bytes, String
                          18, 0};               // key length
  EXPECT_EQ(Slice(file, kWideUserArea, expected.size()), expected);
  // The tree itself holds the key length too.
  EXPECT_EQ(ThvMemory::ReadWord(file.data(), 10), 18);

  auto back = Make(5);
  ASSERT_EQ(VlnIndexOpen(*back), 0);
  EXPECT_EQ(back->Descriptor(), TwoParts());
  EXPECT_TRUE(VlnIndexIsUnique(*back));
  EXPECT_EQ(back->KeyLength(), 18);
  EXPECT_EQ(back->PartCount(), 2);
  EXPECT_EQ(VlnIndexEntryCount(*back), 3);
  EXPECT_EQ(VlnIndexStatusByte(*back), 1);
  EXPECT_TRUE(VlnIndexPartAscending(*back, 1));
  EXPECT_FALSE(VlnIndexPartAscending(*back, 2));
  EXPECT_EQ(VlnIndexPartLength(*back, 2), 10);
  EXPECT_EQ(VlnIndexPartType(*back, 1), kTypeLongInt);
  EXPECT_EQ(VlnIndexPartType(*back, 3), 0);
  EXPECT_FALSE(VlnIndexHasExpressionKey(*back));
}

TEST_F(IndexTest, Level5ExpressionHeaderByteForByte) {
  auto index = Create(4, ExpressionDescriptor("Preis*2", 8, kTypeFloat));
  EXPECT_EQ(index->KeyLength(), 260);
  EXPECT_EQ(VlnIndexHeaderSize(*index), 16 + 2 * 7);
  Bytes file = Written(*index);
  const Bytes expected = Cat({{0, 0, 0, 0, 1, 1, 0, 1, 0},  // count, status, expression, not unique, 1 part
                              {kTypeFloat, 8, 0},           // value type and length
                              {7, 0},                       // text length
                              Utf16("Preis*2"),
                              {0x04, 0x01}});  // key length 260
  EXPECT_EQ(Slice(file, kWideUserArea, expected.size()), expected);

  auto back = Make(4);
  ASSERT_EQ(VlnIndexOpen(*back), 0);
  EXPECT_TRUE(VlnIndexHasExpressionKey(*back));
  EXPECT_EQ(back->ExpressionText(), u"Preis*2");
  EXPECT_EQ(back->Descriptor().Column(0), kVlnKeyExpressionColumn);
  EXPECT_EQ(back->Descriptor().Length(0), 8);
  EXPECT_EQ(back->Descriptor().Type(0), kTypeFloat);
  EXPECT_EQ(VlnKeyExpressionText(back->Descriptor()), "Preis*2");
  EXPECT_FALSE(VlnIndexIsUnique(*back));
  EXPECT_EQ(VlnIndexHeaderSize(*back), 30);
}

TEST_F(IndexTest, Level3HeadersByteForByte) {
  TVlnKeyDescriptor d = Descriptor({{1, 21, kTypeString}, {2, 4, kTypeLongInt}});
  auto unique = Create(3, d, true, "u.ind");
  EXPECT_EQ(VlnIndexHeaderSize(*unique), 57);
  Bytes file = Written(*unique, "u.ind");
  Bytes expected(57, 0);
  const Bytes entries = {1, 0, 21, 0, 1, 2, 0, 4, 0, 16};
  std::copy(entries.begin(), entries.end(), expected.begin());
  expected[49] = 255;  // entry 10: column 0, length 0, type 255
  expected[50] = 1;    // status byte
  expected[55] = 29;   // key length
  EXPECT_EQ(Slice(file, kShortUserArea, 57), expected);

  auto plain = Create(3, d, false, "p.ind");
  file = Written(*plain, "p.ind");
  expected[49] = 0;
  EXPECT_EQ(Slice(file, kShortUserArea, 57), expected);

  auto expression = Create(2, ExpressionDescriptor("Name+Ort", 20, kTypeString), false, "e.ind");
  file = Written(*expression, "e.ind");
  Bytes e(57, 0);
  const Bytes head = {0xFF, 0xFF, 20, 0, 1, 0, 0, 0, 0, 0, 8, 'N', 'a', 'm', 'e', '+', 'O', 'r', 't'};
  std::copy(head.begin(), head.end(), e.begin());
  e[50] = 1;
  e[55] = 0x04;
  e[56] = 0x01;
  EXPECT_EQ(Slice(file, kShortUserArea, 57), e);

  auto back = Make(3, "u.ind");
  ASSERT_EQ(VlnIndexOpen(*back), 0);
  EXPECT_TRUE(VlnIndexIsUnique(*back));
  EXPECT_EQ(back->PartCount(), 2);
  EXPECT_EQ(back->KeyLength(), 29);
  auto backPlain = Make(3, "p.ind");
  ASSERT_EQ(VlnIndexOpen(*backPlain), 0);
  EXPECT_FALSE(VlnIndexIsUnique(*backPlain));
  auto backExpression = Make(2, "e.ind");
  ASSERT_EQ(VlnIndexOpen(*backExpression), 0);
  EXPECT_EQ(backExpression->ExpressionText(), u"Name+Ort");
  EXPECT_EQ(backExpression->KeyLength(), 260);
}

// Unique exactly when entry 10 is column 0, length 0, type 255.
TEST_F(IndexTest, Level3UniqueMarkerMustBeExact) {
  const std::pair<Bytes, bool> markers[] = {{{0, 0, 0, 0, 255}, true},
                                            {{0, 0, 0, 0, 254}, false},
                                            {{0, 0, 1, 0, 255}, false},
                                            {{1, 0, 0, 0, 255}, false},
                                            {{0, 0, 0, 0, 0}, false}};
  for (const auto& [marker, unique] : markers) {
    {
      auto index = Create(3, Descriptor({{1, 4, kTypeLongInt}}));
      Bytes file = Written(*index);
      std::copy(marker.begin(), marker.end(), file.begin() + static_cast<std::ptrdiff_t>(kShortUserArea + 45));
      WriteWholeFile(dir.File("k.ind"), file);
    }
    auto back = Make(3);
    ASSERT_EQ(VlnIndexOpen(*back), 0);
    EXPECT_EQ(VlnIndexIsUnique(*back), unique) << int{marker[0]} << " " << int{marker[2]} << " " << int{marker[4]};
  }
}

// --- descriptors by level --------------------------------------------------------------------

TEST_F(IndexTest, PartLimitsOfTheShortDescriptor) {
  TVlnKeyDescriptor ten;
  for (int i = 0; i < 10; ++i) ten.SetEntry(i, static_cast<uint16_t>(i + 1), 2, kTypeSmallInt);
  TVlnKeyDescriptor eleven = ten;
  eleven.SetEntry(10, 11, 2, kTypeSmallInt);

  auto index = Make(3);
  EXPECT_EQ(VlnIndexSetDescriptor(*index, ten), 0);
  EXPECT_EQ(index->PartCount(), 10);
  EXPECT_EQ(VlnIndexSetDescriptor(*index, eleven), -61);
  EXPECT_EQ(index->Descriptor(), ten) << "unchanged";
  EXPECT_EQ(index->PartCount(), 10);

  auto wide = Make(4);
  EXPECT_EQ(VlnIndexSetDescriptor(*wide, eleven), 0);
  EXPECT_EQ(wide->PartCount(), 11);

  // Ten parts and the unique marker do not fit into ten entries: refused
  // before anything is written.
  VlnIndexMarkPrimary(*index);
  EXPECT_TRUE(VlnIndexIsUnique(*index));
  EXPECT_EQ(VlnIndexCreateStorage(*index, kNodeSize), -61);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].number, 61);
  EXPECT_FALSE(index->IsOpen());
  EXPECT_FALSE(std::filesystem::exists(dir.File("k.ind")));

  // Expression texts must end inside the 50 bytes, before the marker when
  // unique.
  struct Case {
    size_t length;
    bool unique;
    int16_t status;
  };
  const Case cases[] = {{34, true, 0}, {35, true, -60}, {39, false, 0}, {40, false, -60}};
  for (const Case& c : cases) {
    auto e = Make(3, "x" + std::to_string(c.length) + ".ind");
    ASSERT_EQ(VlnIndexSetDescriptor(*e, ExpressionDescriptor(std::string(c.length, 'x'), 8, kTypeFloat)), 0);
    if (c.unique) VlnIndexMarkUnique(*e);
    EXPECT_EQ(VlnIndexCreateStorage(*e, kNodeSize), c.status) << c.length;
    if (c.status == 0) {
      Written(*e, "x" + std::to_string(c.length) + ".ind");
      auto back = Make(3, "x" + std::to_string(c.length) + ".ind");
      ASSERT_EQ(VlnIndexOpen(*back), 0) << c.length;
      EXPECT_EQ(back->ExpressionText(), std::u16string(c.length, u'x'));
      EXPECT_EQ(VlnIndexIsUnique(*back), c.unique);
    }
  }
}

TEST_F(IndexTest, NodeSizesThatCannotHoldTheIndex) {
  auto index = Make(5);
  VlnIndexSetDescriptor(*index, ExpressionDescriptor(std::string(255, 'x'), 8, kTypeFloat));
  EXPECT_EQ(VlnIndexCreateStorage(*index, 512), -98) << "a header of 526 bytes";
  EXPECT_FALSE(std::filesystem::exists(dir.File("k.ind")));
  EXPECT_EQ(VlnIndexCreateStorage(*index, 100), -98);
  EXPECT_EQ(VlnIndexCreateStorage(*index, 1000), -98) << "does not nest with the file system's pages";
  EXPECT_EQ(VlnIndexCreateStorage(*index, 1024), 0);
}

// --- searching and changing --------------------------------------------------------------------

class IndexLevelTest : public IndexTest, public ::testing::WithParamInterface<int> {};

INSTANTIATE_TEST_SUITE_P(Levels, IndexLevelTest, ::testing::Values(1, 3, 4, 5),
                         [](const auto& info) { return "Level" + std::to_string(info.param); });

TEST_P(IndexLevelTest, SeekStepInsertAndDeleteUnderTheLocks) {
  auto index = Create(GetParam(), TwoParts());
  Bytes k(18, 0);

  // An empty index answers 1 without taking a lock.
  EXPECT_EQ(VlnIndexFirst(*index, k.data()), 1);
  EXPECT_EQ(VlnIndexSeekFirst(*index, k.data()), 1);
  EXPECT_EQ(VlnIndexSeekNext(*index, k.data()), 1);
  EXPECT_EQ(VlnIndexDelete(*index, k.data()), 1);
  EXPECT_EQ(calls, "");

  // Plain inserts take the read lock, flagged ones the write lock.
  EXPECT_EQ(VlnIndexInsert(*index, Key(1, 30, "c").data()), 0);
  EXPECT_EQ(calls, "Rr");
  EXPECT_EQ(VlnIndexInsertFlagged(*index, Key(2, 10, "a").data()), 0);
  EXPECT_EQ(calls, "RrWw");
  EXPECT_EQ(VlnIndexInsert(*index, Key(3, 20, "b").data()), 0);
  EXPECT_EQ(VlnIndexEntryCount(*index), 3);
  EXPECT_EQ(VlnIndexStatusByte(*index), 1) << "no equal key values met";

  calls.clear();
  EXPECT_EQ(VlnIndexFirst(*index, k.data()), 0);
  EXPECT_EQ(k, Key(2, 10, "a"));
  EXPECT_EQ(VlnIndexSeekNext(*index, k.data()), 0);
  EXPECT_EQ(k, Key(3, 20, "b"));
  EXPECT_EQ(VlnIndexSeekNext(*index, k.data()), 0);
  EXPECT_EQ(k, Key(1, 30, "c"));
  EXPECT_EQ(VlnIndexSeekNext(*index, k.data()), 1);
  EXPECT_EQ(VlnIndexSeekLast(*index, k.data()), 0);
  EXPECT_EQ(k, Key(1, 30, "c"));
  EXPECT_EQ(VlnIndexSeekPrior(*index, k.data()), 0);
  EXPECT_EQ(k, Key(3, 20, "b"));
  k = Key(0, 15);
  EXPECT_EQ(VlnIndexSeekFirst(*index, k.data()), 0) << "the first key not below";
  EXPECT_EQ(k, Key(3, 20, "b"));
  EXPECT_EQ(calls, "RrRrRrRrRrRrRr");

  // A key already present: 1, count unchanged.
  EXPECT_EQ(VlnIndexInsert(*index, Key(3, 20, "b").data()), 1);
  EXPECT_EQ(VlnIndexEntryCount(*index), 3);

  calls.clear();
  EXPECT_EQ(VlnIndexDelete(*index, Key(3, 20, "b").data()), 0);
  EXPECT_EQ(calls, "Ww");
  EXPECT_EQ(VlnIndexEntryCount(*index), 2);
  EXPECT_EQ(VlnIndexDelete(*index, Key(3, 20, "b").data()), 1);
  EXPECT_EQ(VlnIndexEntryCount(*index), 2);

  // The key buffers are key-length bytes.
  for (int i = 0; i < 5; ++i) ASSERT_NE(VlnIndexKeyBuffer(*index, i), nullptr);
  EXPECT_EQ(VlnIndexKeyBuffer(*index, 5), nullptr);
  EXPECT_EQ(VlnIndexKeyBuffer(*index, -1), nullptr);
  std::memset(VlnIndexKeyBuffer(*index, 4), 0xAB, 18);

  // Everything survives closing and opening again.
  Bytes file = Written(*index);
  auto back = Make(GetParam());
  calls.clear();
  EXPECT_EQ(VlnIndexFirst(*back, k.data()), 0) << "opened on first use";
  EXPECT_EQ(calls, "RrRr");
  EXPECT_EQ(k, Key(2, 10, "a"));
  EXPECT_EQ(VlnIndexEntryCount(*back), 2);
  EXPECT_TRUE(errors.empty());
}

// A caller that holds the table's lock already (an accessor stepping inside
// its relation's lock): searches and steps take none of their own, changes
// still take theirs, and once the caller's scope ends reads lock again.
TEST_F(IndexTest, ReadsUnderTheCallersLockTakeNoLockOfTheirOwn) {
  auto index = Create(1, TwoParts());
  ASSERT_EQ(VlnIndexInsert(*index, Key(1, 30, "c").data()), 0);
  ASSERT_EQ(VlnIndexInsert(*index, Key(2, 10, "a").data()), 0);
  Bytes k(18, 0);
  calls.clear();
  {
    const TVlnIndexFile::TLockHeld held(*index);
    EXPECT_EQ(VlnIndexFirst(*index, k.data()), 0);
    EXPECT_EQ(VlnIndexSeekNext(*index, k.data()), 0);
    EXPECT_EQ(k, Key(1, 30, "c"));
    k = Key(0, 15);
    EXPECT_EQ(VlnIndexSeekFirst(*index, k.data()), 0);
    EXPECT_EQ(VlnIndexSeekPrior(*index, k.data()), 0);
    EXPECT_EQ(k, Key(2, 10, "a"));
    EXPECT_EQ(calls, "");
    {
      const TVlnIndexFile::TLockHeld inner(*index);
      EXPECT_EQ(VlnIndexSeekLast(*index, k.data()), 0);
    }
    EXPECT_EQ(VlnIndexSeekFirst(*index, k.data()), 0) << "an inner scope leaves the outer one's hold";
    EXPECT_EQ(calls, "");
    EXPECT_EQ(VlnIndexInsert(*index, Key(3, 20, "b").data()), 0);
    EXPECT_EQ(VlnIndexDelete(*index, Key(3, 20, "b").data()), 0);
    EXPECT_EQ(calls, "RrWw") << "changes lock as ever";
  }
  calls.clear();
  EXPECT_EQ(VlnIndexFirst(*index, k.data()), 0);
  EXPECT_EQ(calls, "Rr");
  EXPECT_TRUE(errors.empty());
}

TEST_P(IndexLevelTest, StatusByteRecordsEqualKeyValues) {
  auto index = Create(GetParam(), TwoParts());
  ASSERT_EQ(VlnIndexInsert(*index, Key(1, 5, "x").data()), 0);
  ASSERT_EQ(VlnIndexInsert(*index, Key(2, 6, "x").data()), 0);
  EXPECT_EQ(VlnIndexStatusByte(*index), 1);
  ASSERT_EQ(VlnIndexInsert(*index, Key(3, 5, "x").data()), 0);
  EXPECT_EQ(VlnIndexStatusByte(*index), 0);
  ASSERT_EQ(VlnIndexDelete(*index, Key(3, 5, "x").data()), 0);
  EXPECT_EQ(VlnIndexStatusByte(*index), 0) << "deleting never sets it back";
  ASSERT_EQ(VlnIndexInsertFlagged(*index, Key(4, 7, "x").data()), 0);
  EXPECT_EQ(VlnIndexStatusByte(*index), 0);

  EXPECT_EQ(VlnIndexReset(*index), 0);
  EXPECT_EQ(VlnIndexStatusByte(*index), 1);
  EXPECT_EQ(VlnIndexEntryCount(*index), 0);
  Bytes k(18, 0);
  EXPECT_EQ(VlnIndexFirst(*index, k.data()), 1);
}

// Records deleted from the front, the last record filling each gap as a
// table does: its key takes the new number in place under one write lock
// where it can, else the caller deletes and inserts it.  Entry count, status
// byte and file come out as with a delete and a flagged insert every time.
TEST_P(IndexLevelTest, RenumberingAKeyLeavesTheIndexAsItsDeleteAndInsertWould) {
  auto renumbered = Create(GetParam(), TwoParts(), false, "renumbered.ind");
  auto plain = Create(GetParam(), TwoParts(), false, "plain.ind");
  EXPECT_EQ(VlnIndexRenumber(*renumbered, Key(1, 1).data(), 2), 1) << "an empty index";
  int32_t count = 400;
  std::vector<Bytes> keyOf(static_cast<size_t>(count) + 1);
  for (int32_t n = 1; n <= count; ++n) {
    keyOf[static_cast<size_t>(n)] = Key(n, static_cast<uint32_t>(n * 7919 % 1000), "r");
    ASSERT_EQ(VlnIndexInsert(*renumbered, keyOf[static_cast<size_t>(n)].data()), 0);
    ASSERT_EQ(VlnIndexInsert(*plain, keyOf[static_cast<size_t>(n)].data()), 0);
  }
  calls.clear();
  EXPECT_EQ(VlnIndexRenumber(*renumbered, Key(401, 1).data(), 2), 1) << "a key that is not there";
  EXPECT_EQ(calls, "Ww");
  int inPlace = 0, deletedAndInserted = 0;
  for (int32_t n = 1; n <= 200; ++n, --count) {
    const Bytes& gone = keyOf[static_cast<size_t>(n)];
    ASSERT_EQ(VlnIndexDelete(*renumbered, gone.data()), 0);
    ASSERT_EQ(VlnIndexDelete(*plain, gone.data()), 0);
    const Bytes& last = keyOf[static_cast<size_t>(count)];
    Bytes moved = last;
    ThvMemory::WriteInteger(moved.data(), 0, n);
    calls.clear();
    const int result = VlnIndexRenumber(*renumbered, last.data(), n);
    ASSERT_GE(result, 0);
    EXPECT_EQ(calls, "Ww");
    if (result == 0) {
      ++inPlace;
    } else {
      ++deletedAndInserted;
      ASSERT_EQ(VlnIndexDelete(*renumbered, last.data()), 0);
      ASSERT_EQ(VlnIndexInsertFlagged(*renumbered, moved.data()), 0);
    }
    ASSERT_EQ(VlnIndexDelete(*plain, last.data()), 0);
    ASSERT_EQ(VlnIndexInsertFlagged(*plain, moved.data()), 0);
    keyOf[static_cast<size_t>(n)] = moved;
    EXPECT_EQ(VlnIndexEntryCount(*renumbered), count - 1);
    EXPECT_EQ(VlnIndexStatusByte(*renumbered), 1) << "the values are all different, step " << n;
  }
  EXPECT_GT(inPlace, 100);
  EXPECT_GT(deletedAndInserted, 0);
  EXPECT_EQ(Written(*renumbered, "renumbered.ind"), Written(*plain, "plain.ind"));
  EXPECT_TRUE(errors.empty());
}

// Keys that may wait go in at the index's next use of any kind, sorted, and
// make the same tree as the same keys inserted at once in key order.
TEST_P(IndexLevelTest, WaitingKeysGoInBeforeAnyOtherUse) {
  struct Use {
    const char* name;
    std::function<void(TVlnIndexFile&)> run;
  };
  Bytes k(18, 0);
  const std::vector<Use> uses = {
      {"first", [&](TVlnIndexFile& i) { EXPECT_EQ(VlnIndexFirst(i, k.data()), 0); }},
      {"seek",
       [&](TVlnIndexFile& i) {
         k = Key(0, 0);
         EXPECT_EQ(VlnIndexSeekFirst(i, k.data()), 0);
       }},
      {"last", [&](TVlnIndexFile& i) { EXPECT_EQ(VlnIndexSeekLast(i, k.data()), 0); }},
      {"count", [&](TVlnIndexFile& i) { EXPECT_EQ(VlnIndexEntryCount(i), 40); }},
      {"status", [&](TVlnIndexFile& i) { EXPECT_EQ(VlnIndexStatusByte(i), 0); }},
      {"insert", [&](TVlnIndexFile& i) { EXPECT_EQ(VlnIndexInsertFlagged(i, Key(99, 1000).data()), 0); }},
      {"delete", [&](TVlnIndexFile& i) { EXPECT_EQ(VlnIndexDelete(i, Key(99, 1000).data()), 1); }},
      {"flush", [&](TVlnIndexFile& i) { EXPECT_EQ(VlnIndexFlush(i), 0); }},
      {"tree",
       [&](TVlnIndexFile& i) {
         int64_t total = 0, disorder = 0;
         EXPECT_EQ(i.Tree().CountEntries(total, disorder), 0);
       }},
  };
  // 40 keys in a scrambled order; two share their values (the status byte).
  std::vector<Bytes> keys;
  for (int32_t n = 1; n <= 40; ++n) keys.push_back(Key(n, static_cast<uint32_t>((n * 17) % 40), "w"));
  keys.push_back(Key(41, 3, "w"));
  keys.erase(keys.begin());  // 40 keys: 1 is gone, 41 has 3's values
  std::vector<Bytes> sorted = keys;
  // The parts byte by byte, then the record number (KeyLess's order).
  std::sort(sorted.begin(), sorted.end(), [](const Bytes& a, const Bytes& b) {
    const int c = std::memcmp(a.data() + 4, b.data() + 4, 14);
    return c != 0 ? c < 0 : ThvMemory::ReadInteger(a.data(), 0) < ThvMemory::ReadInteger(b.data(), 0);
  });

  for (const Use& use : uses) {
    SCOPED_TRACE(use.name);
    auto index = Create(GetParam(), TwoParts(), false, std::string("w_") + use.name + ".ind");
    calls.clear();
    for (const Bytes& key : keys) ASSERT_EQ(VlnIndexInsertLater(*index, key.data()), 0);
    EXPECT_EQ(calls, "") << "nothing reached the tree yet";
    use.run(*index);
    const bool inserted = std::string(use.name) == "insert";
    const bool changes = inserted || std::string(use.name) == "delete";
    EXPECT_EQ(calls.substr(0, 2), "Ww");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), 'W'), changes ? 2 : 1) << "the 40 keys under one write lock";
    std::vector<Bytes> expected = sorted;
    if (inserted) expected.push_back(Key(99, 1000));
    EXPECT_EQ(VlnIndexEntryCount(*index), static_cast<int32_t>(expected.size()));
    Bytes got(18, 0);
    int step = VlnIndexFirst(*index, got.data());
    for (const Bytes& want : expected) {
      ASSERT_EQ(step, 0);
      EXPECT_EQ(got, want);
      step = VlnIndexSeekNext(*index, got.data());
    }
    EXPECT_EQ(step, 1);
    Bytes waited = Written(*index, std::string("w_") + use.name + ".ind");

    // The oracle: the same keys inserted at once, in key order.
    auto direct = Create(GetParam(), TwoParts(), false, "direct.ind");
    for (const Bytes& key : expected) ASSERT_EQ(VlnIndexInsertFlagged(*direct, key.data()), 0);
    EXPECT_EQ(waited, Written(*direct, "direct.ind"));
  }
  EXPECT_TRUE(errors.empty());
}

TEST_P(IndexLevelTest, WaitingKeysGoWithTheirChangesAndWhenTheirRoomIsFull) {
  auto index = Create(GetParam(), TwoParts());
  // Discarded changes and a reset take the waiting keys with them.
  ASSERT_EQ(VlnIndexFlush(*index), 0);
  ASSERT_EQ(VlnIndexInsertLater(*index, Key(1, 1).data()), 0);
  VlnIndexDiscardChanges(*index);
  EXPECT_EQ(VlnIndexEntryCount(*index), 0);
  ASSERT_EQ(VlnIndexInsertLater(*index, Key(2, 2).data()), 0);
  EXPECT_EQ(VlnIndexReset(*index), 0);
  EXPECT_EQ(VlnIndexEntryCount(*index), 0);
  ASSERT_EQ(VlnIndexInsertLater(*index, Key(3, 3).data()), 0);
  Written(*index);
  auto back = Make(GetParam());
  Bytes k(18, 0);
  EXPECT_EQ(VlnIndexFirst(*back, k.data()), 0) << "written by the flush";
  EXPECT_EQ(k, Key(3, 3));
  EXPECT_EQ(VlnIndexEntryCount(*back), 1);
  ASSERT_EQ(VlnIndexClose(*back), 0);

  // About a megabyte of keys waits at most: the key that fills the room
  // puts them all in.
  auto big = Create(GetParam(), TwoParts(), false, "big.ind");
  calls.clear();
  int32_t n = 0;
  while (calls.empty() && n < 200000) {
    ++n;
    ASSERT_EQ(VlnIndexInsertLater(*big, Key(n, static_cast<uint32_t>(n * 7919 % 100003)).data()), 0);
  }
  EXPECT_GT(n, 50000);
  EXPECT_LT(n, 70000);
  const std::string drained = calls;
  // A write lock for every run of 64 keys: a spill, which comes as the
  // lock goes, finds only so many more pages than a single insert leaves.
  EXPECT_EQ(drained.size(), static_cast<size_t>(2 * ((n + 63) / 64))) << "all of them, nothing left waiting";
  calls.clear();
  EXPECT_EQ(VlnIndexEntryCount(*big), n);
  EXPECT_EQ(VlnIndexStatusByte(*big), 1) << "no two keys of equal values";
  EXPECT_EQ(calls, "") << "nothing waited any more";
  EXPECT_TRUE(errors.empty());
}

// A session's unlock thread flushes an idle table under the table's lock
// while its owner steps through an index, each step taking that lock: what
// a step looks at before it has the lock must not be what the flush
// changes.  The thread sanitizer shows a step that does.
TEST_F(IndexTest, StepsRunBesideAnIdleFlushUnderTheTablesLock) {
  auto index = Create(1, TwoParts());
  for (int32_t n = 1; n <= 20; ++n) ASSERT_EQ(VlnIndexInsert(*index, Key(n, static_cast<uint32_t>(n)).data()), 0);
  // Keys that waited and went in leave their room behind for a flush to
  // give back.
  ASSERT_EQ(VlnIndexInsertLater(*index, Key(21, 21).data()), 0);
  ASSERT_EQ(VlnIndexEntryCount(*index), 21);
  std::mutex tableLock;
  index->Lock = [&tableLock](bool) -> int16_t {
    tableLock.lock();
    return 0;
  };
  index->Unlock = [&tableLock](bool) { tableLock.unlock(); };
  std::atomic<bool> stepping{true};
  std::thread unlockThread([&] {
    while (stepping) {
      const std::lock_guard<std::mutex> held(tableLock);
      EXPECT_EQ(VlnIndexFlush(*index), 0);
    }
  });
  for (int walk = 0; walk < 50; ++walk) {
    Bytes k(18, 0);
    int steps = 0;
    for (int step = VlnIndexFirst(*index, k.data()); step == 0; step = VlnIndexSeekNext(*index, k.data())) ++steps;
    EXPECT_EQ(steps, 21);
  }
  stepping = false;
  unlockThread.join();
  EXPECT_TRUE(errors.empty());
}

// Waiting keys under a compare that goes by the compare plan sort by their
// first part's image before they compare in full: the tree is still the one
// the same keys make inserted at once in key order, across runs of equal
// images, a descending part, negative values and several write locks.
TEST_P(IndexLevelTest, WaitingKeysSortedByTheirFirstPartsImageMakeTheSameTree) {
  const auto byPlan = [](void*, const uint8_t* a, const uint8_t* b, void* context, uint8_t& flag) {
    auto* plan = static_cast<TVlnKeyComparePlan*>(context);
    if (plan->ColumnsStamp() == 0) plan->Build([](int) { return false; }, 1);
    return plan->Less(a, b, nullptr, flag);
  };
  const TVlnKeyDescriptor descriptor = Descriptor({{2 | kVlnKeyDescending, 4, kTypeLongInt}, {3, 10, kTypeString}});
  const auto key = [](int32_t recordNo, int32_t value, const std::string& text) {
    Bytes k(18, 0);
    ThvMemory::WriteInteger(k.data(), 0, recordNo);
    ThvMemory::WriteInteger(k.data(), 4, value);
    std::memcpy(k.data() + 8, text.data(), std::min<size_t>(text.size(), 10));
    return k;
  };
  // 200 keys of 13 values either side of zero; the texts run against the
  // record numbers, so a run of equal images is out of order.
  std::vector<Bytes> keys;
  for (int32_t n = 1; n <= 200; ++n) {
    const int32_t value = (n * 7 % 13 - 6) * 1000003;
    keys.push_back(key(n, value, std::string(1, static_cast<char>('z' - n % 26))));
  }
  std::vector<Bytes> sorted = keys;
  TVlnKeyComparePlan oracle;
  oracle.Follow(&descriptor, static_cast<int16_t>(GetParam()));
  oracle.Build([](int) { return false; }, 1);
  std::stable_sort(sorted.begin(), sorted.end(), [&](const Bytes& a, const Bytes& b) {
    uint8_t flag = 1;
    return oracle.Less(a.data(), b.data(), nullptr, flag);
  });
  ASSERT_GT(ThvMemory::ReadInteger(sorted.front().data(), 4), ThvMemory::ReadInteger(sorted.back().data(), 4));

  // The tree takes its compare when its storage is made.
  const auto make = [&](const std::string& name) {
    auto index = Make(GetParam(), name);
    index->Compare = byPlan;
    EXPECT_EQ(VlnIndexSetDescriptor(*index, descriptor), 0);
    EXPECT_EQ(VlnIndexCreateStorage(*index, kNodeSize), 0);
    return index;
  };
  auto waiting = make("waiting.ind");
  for (const Bytes& k : keys) ASSERT_EQ(VlnIndexInsertLater(*waiting, k.data()), 0);
  calls.clear();
  EXPECT_EQ(VlnIndexEntryCount(*waiting), 200);
  EXPECT_EQ(calls, "WwWwWwWw") << "four runs of at most 64 keys";
  EXPECT_EQ(VlnIndexStatusByte(*waiting), 0) << "equal values met";
  Bytes got(18, 0);
  int step = VlnIndexFirst(*waiting, got.data());
  for (const Bytes& want : sorted) {
    ASSERT_EQ(step, 0);
    EXPECT_EQ(got, want);
    step = VlnIndexSeekNext(*waiting, got.data());
  }
  EXPECT_EQ(step, 1);

  auto direct = make("direct.ind");
  for (const Bytes& k : sorted) ASSERT_EQ(VlnIndexInsertFlagged(*direct, k.data()), 0);
  EXPECT_EQ(Written(*waiting, "waiting.ind"), Written(*direct, "direct.ind"));
  EXPECT_TRUE(errors.empty());
}

// A load's waiting keys fill the cache no further than the same keys put in
// one at a time: the lock over a run of them goes, and with it the cache
// spills, at the key after which the cache asked for a spill.
TEST_F(IndexTest, WaitingKeysLetAFullCacheSpillAsSoonAsSingleInserts) {
  // 30,000 keys already in, then 600 spread thinly between them: a run of
  // 64 keys reaches many tiles, each a key or two.
  std::vector<Bytes> base, load;
  for (int32_t n = 30600; n >= 1; --n) (n % 51 == 0 ? load : base).push_back(Key(n, static_cast<uint32_t>(n)));
  std::vector<Bytes> sorted(load.rbegin(), load.rend());

  struct Peak {
    int64_t usage = 0;  // the cache's largest use when a lock went
    int64_t limit = 0;
    int spills = 0;
  };
  const auto run = [&](bool waiting) {
    TVlnPageManager cache;
    auto index = std::make_unique<TVlnIndexFile>(std::make_unique<TVlnClientStorage>(cache, 1, &fs));
    VlnIndexSetLevel(*index, 5);
    index->IndexName = "Idx";
    index->FileName = dir.File(waiting ? "waiting.ind" : "single.ind");
    index->Compare = KeyLess;
    EXPECT_EQ(VlnIndexSetDescriptor(*index, TwoParts()), 0);
    EXPECT_EQ(VlnIndexCreateStorage(*index, kNodeSize), 0);
    for (const Bytes& k : base) EXPECT_EQ(VlnIndexInsertFlagged(*index, k.data()), 0);
    EXPECT_EQ(VlnIndexFlush(*index), 0);
    VlnIndexReleaseCache(*index);

    cache.AddCacheLimit(32);
    Peak peak;
    peak.limit = cache.CacheLimit();
    // As a table does: the release of a write lock spills.
    index->Lock = [](bool) -> int16_t { return 0; };
    index->Unlock = [&](bool) {
      peak.usage = std::max(peak.usage, cache.CacheUsage());
      if (!cache.TakeSpillRequest()) return;
      ++peak.spills;
      EXPECT_EQ(VlnIndexFlush(*index, false), 0);
    };
    if (waiting) {
      for (const Bytes& k : load) EXPECT_EQ(VlnIndexInsertLater(*index, k.data()), 0);
      EXPECT_EQ(VlnIndexPutWaitingKeys(*index), 0);
    } else {
      for (const Bytes& k : sorted) EXPECT_EQ(VlnIndexInsertFlagged(*index, k.data()), 0);
    }
    EXPECT_EQ(VlnIndexEntryCount(*index), 30600);
    EXPECT_EQ(VlnIndexClose(*index), 0);
    return peak;
  };
  const Peak single = run(false);
  const Peak waiting = run(true);
  ASSERT_GT(single.spills, 10) << "the cache must fill up many times";
  EXPECT_EQ(waiting.spills, single.spills);
  EXPECT_EQ(waiting.usage, single.usage) << "limit " << waiting.limit;
  EXPECT_EQ(ReadWholeFile(dir.File("waiting.ind")), ReadWholeFile(dir.File("single.ind")));
  EXPECT_TRUE(errors.empty());
}

TEST_F(IndexTest, AFailingLockEndsTheOperation) {
  auto index = Create(5, TwoParts());
  ASSERT_EQ(VlnIndexInsert(*index, Key(1, 1).data()), 0);
  lockResult = -104;
  calls.clear();
  Bytes k(18, 0);
  EXPECT_EQ(VlnIndexFirst(*index, k.data()), -104);
  EXPECT_EQ(VlnIndexInsert(*index, Key(2, 2).data()), -104);
  EXPECT_EQ(VlnIndexDelete(*index, Key(1, 1).data()), -104);
  EXPECT_EQ(calls, "RRW") << "never unlocked what was not locked";
  lockResult = 0;
  EXPECT_EQ(VlnIndexEntryCount(*index), 1);
  VlnIndexClose(*index);

  auto other = Make(5);
  lockResult = -104;
  EXPECT_EQ(VlnIndexOpen(*other), -104);
  EXPECT_FALSE(other->IsOpen());
  EXPECT_FALSE(other->NeedsRebuild());
  EXPECT_EQ(VlnIndexFirst(*other, k.data()), -1) << "an index that cannot be opened";
}

TEST_F(IndexTest, ClosedIndexesAnswerWithoutTheirDescriptor) {
  auto index = Make(5);
  VlnIndexSetDescriptor(*index, TwoParts());
  EXPECT_EQ(VlnIndexPartType(*index, 1), 157);
  EXPECT_EQ(VlnIndexPartLength(*index, 1), -1);
  EXPECT_FALSE(VlnIndexPartAscending(*index, 1));
  EXPECT_FALSE(VlnIndexHasExpressionKey(*index));
  EXPECT_EQ(VlnIndexStatusByte(*index), 0);
  EXPECT_EQ(VlnIndexClose(*index), 0);

  // A missing file: -2, marked for rebuild, no engine error.
  EXPECT_EQ(VlnIndexOpen(*index), -2);
  EXPECT_TRUE(index->NeedsRebuild());
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(calls, "Rr");

  VlnIndexSetKind(*index, 3);
  EXPECT_TRUE(VlnIndexIsSystem(*index));
  VlnIndexSetKind(*index, 2);
  EXPECT_FALSE(VlnIndexIsSystem(*index));
  EXPECT_EQ(VlnIndexLevel(*index), 5);
}

// --- damaged files -------------------------------------------------------------------------------

struct Damage {
  const char* what;
  int level;
  bool expression;
  size_t offset;  // from the start of the user area
  Bytes bytes;
};

const Damage kDamages[] = {
    {"expression flag 2", 5, false, 5, {2}},
    {"no parts", 5, false, 7, {0, 0}},
    {"300 parts", 5, false, 7, {0x2C, 0x01}},
    {"3 parts", 5, false, 7, {3, 0}},
    {"key length", 5, false, 19, {19, 0}},
    {"part length", 5, false, 11, {5, 0}},
    {"part column 0", 5, false, 14, {0, 0}},
    {"expression key: part count 2", 5, true, 7, {2, 0}},
    {"expression key: text of 300", 5, true, 12, {0x2C, 0x01}},
    {"expression key: text of 255 without key length behind", 5, true, 12, {0xFF, 0x00}},
    {"expression key: key length", 5, true, 28, {0x03, 0x01}},
    {"expression key: flag cleared", 5, true, 5, {0}},
    {"short: key length", 3, false, 55, {30, 0}},
    {"short: part length", 3, false, 2, {22, 0}},
    {"short: expression text of 40", 3, true, 10, {40}},
    {"short: expression key length", 3, true, 55, {0x05, 0x01}},
    {"short: expression marker gone", 3, true, 0, {1, 0}},
};

TEST_F(IndexTest, DamagedHeadersMarkTheIndexForRebuild) {
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.what);
    TVlnKeyDescriptor descriptor =
        d.expression ? ExpressionDescriptor("Preis*2", 8, kTypeFloat)
                     : (d.level >= 4 ? TwoParts() : Descriptor({{1, 21, kTypeString}, {2, 4, kTypeLongInt}}));
    Bytes file;
    {
      auto index = Create(d.level, descriptor);
      Bytes k(index->KeyLength(), 0);
      k[0] = 1;
      ASSERT_EQ(VlnIndexInsert(*index, k.data()), 0);
      file = Written(*index);
    }
    size_t at = (d.level >= 4 ? kWideUserArea : kShortUserArea) + d.offset;
    std::copy(d.bytes.begin(), d.bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
    WriteWholeFile(dir.File("k.ind"), file);

    auto back = Make(d.level);
    errors.clear();
    EXPECT_EQ(VlnIndexOpen(*back), -2);
    EXPECT_TRUE(back->NeedsRebuild());
    EXPECT_FALSE(back->IsOpen());
    Bytes k(300, 0);
    EXPECT_EQ(VlnIndexFirst(*back, k.data()), -1);
    EXPECT_EQ(VlnIndexInsert(*back, k.data()), -1);
    EXPECT_EQ(VlnIndexDelete(*back, k.data()), -1);
    EXPECT_EQ(VlnIndexFlush(*back), 0);
    EXPECT_EQ(VlnIndexClose(*back), 0);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(ReadWholeFile(dir.File("k.ind")), file) << "nothing written";
  }
}

// A node that is damaged is met by a search: engine error 91 with the
// index's name, the tree's status negated; a change that meets it reports
// 90; closing then reports 10.  Nothing is written after the damage.
TEST_F(IndexTest, TreeFailuresBecomeEngineErrors) {
  Bytes file;
  {
    auto index = Create(5, TwoParts());
    for (int i = 1; i <= 3; ++i) ASSERT_EQ(VlnIndexInsert(*index, Key(i, static_cast<uint32_t>(i)).data()), 0);
    file = Written(*index);
  }
  // The root node's entry count beyond its maximum.
  file[kNodeSize + 4] = 0xFF;
  file[kNodeSize + 5] = 0x7F;
  WriteWholeFile(dir.File("k.ind"), file);

  auto index = Make(5);
  calls.clear();
  Bytes k(18, 0);
  EXPECT_EQ(VlnIndexFirst(*index, k.data()), -1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].number, 91);
  EXPECT_EQ(errors[0].text, "Idx");
  EXPECT_EQ(VlnIndexInsert(*index, Key(9, 9).data()), -1);
  EXPECT_EQ(VlnIndexDelete(*index, Key(1, 1).data()), -1);
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[1].number, 90);
  EXPECT_EQ(errors[2].number, 90);
  EXPECT_EQ(calls, "RrRrRrWw") << "the lock is released after a failure too";
  EXPECT_EQ(VlnIndexEntryCount(*index), 3);
  VlnIndexFlush(*index);
  EXPECT_EQ(VlnIndexClose(*index), -1);
  ASSERT_EQ(errors.size(), 4u);
  EXPECT_EQ(errors[3].number, vleCloseError);
  EXPECT_EQ(ReadWholeFile(dir.File("k.ind")), file);
}

// The fuzz target's corpus, replayed in every build; the seeds written by
// the engine's own index code all open.
TEST(IndexHeaderFuzzCorpus, EveryInputOpensOrIsRefusedCleanly) {
  int files = 0;
  for (const FuzzInput& entry : ReadFuzzCorpus("fuzz_index_header")) {
    SCOPED_TRACE(entry.name);
    ++files;
    const index_header_fuzz::Outcome outcome = index_header_fuzz::RunOne(entry.bytes.data(), entry.bytes.size());
    EXPECT_TRUE(outcome.ok);
    if (entry.name.rfind("ok_", 0) == 0) {
      EXPECT_TRUE(outcome.opened);
    }
  }
  EXPECT_GE(files, 5);
}

}  // namespace
