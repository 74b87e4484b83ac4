// Records through the engine interface on real tables of both kinds of
// database: the insert and edit cycle, the record buffer with short
// buffers, ids and keys, columns, emptying a table, the usage record, and
// memos and blobs of many sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/api/testsupport/ApiCursorSupport.h"
#include "engine/storage/testsupport/FileFaultInjector.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

using ApiEditing = ApiCursorTest;

// The Name field: a length byte and the characters.
std::string NameOf(const std::vector<uint8_t>& record) {
  // Works for tables whose first column is the name, because it reads the length at byte 0 of the
  // record and not at the column's offset.
  return std::string(reinterpret_cast<const char*>(record.data()) + 1, record[0]);
}

// Walks one cursor through the whole cycle. Each step relies on the one before: two posted
// records, a cancelled copy that must not count, then an edit and a deletion of record 1.
TEST_P(ApiEditing, RecordsAreInsertedEditedAndDeleted) {
  const int32_t c = Cursor();
  const int32_t size = VlnGetRecordSize(c);
  ASSERT_GT(size, 0);
  EXPECT_EQ(VlnCanModify(c), 1);
  // No insert or edit is open yet. Posting or cancelling an insert is refused in that state, while
  // cancelling an edit is accepted.
  EXPECT_EQ(VlnPostInsert(c), kVlnStatusNotEditing);
  EXPECT_EQ(VlnCancelInsert(c), kVlnStatusNotEditing);
  EXPECT_EQ(VlnCancelEdit(c), 0) << "without an edit";
  for (const char* name : {"Anna", "Bert"}) {
    ASSERT_EQ(VlnAppendRecord(c), 0);
    EXPECT_EQ(VlnGetRecordNumber(c), 0) << "while inserting";
    const std::vector<uint8_t> record = Record(name, 30);
    ASSERT_EQ(VlnSetRecord(c, record.data(), size), 0);
    ASSERT_EQ(VlnPostInsert(c), 0) << LastError(session);
    EXPECT_GT(VlnGetRecordNumber(c), 0);
  }
  EXPECT_EQ(VlnGetRecordCount(c), 2);
  ASSERT_EQ(VlnAppendCopy(c), 0);
  ASSERT_EQ(VlnCancelInsert(c), 0);
  EXPECT_EQ(VlnGetRecordCount(c), 2);

  ASSERT_EQ(VlnGoToRecord(c, 1), 1);
  ASSERT_EQ(VlnEditRecord(c), 0);
  std::vector<uint8_t> record = Record("Anne", 31);
  ASSERT_EQ(VlnSetRecord(c, record.data(), size), 0);
  // The id is put while the edit is still open, so that VlnPostEdit stores it with the new name.
  // Reading both back afterwards shows that the one did not undo the other.
  ASSERT_EQ(VlnPutIdValue(c, 77), 0);
  ASSERT_EQ(VlnPostEdit(c), 0);
  std::vector<uint8_t> read(static_cast<size_t>(size));
  ASSERT_EQ(VlnGetRecord(c, read.data(), size), 0);
  EXPECT_EQ(NameOf(read), "Anne");
  EXPECT_EQ(VlnGetRecordId(c), 77);
  ASSERT_EQ(VlnDeleteRecord(c), 0);
  EXPECT_EQ(VlnGetRecordCount(c), 1);
  EXPECT_EQ(VlnGetTableLevel(c), 5);
}

// Reading into a short buffer gives a prefix and succeeds; setting a record from a short buffer is
// refused outright. Both directions are tried on the same record.
TEST_P(ApiEditing, ShortBuffersAreNeverOverrun) {
  Fill({{"Anna", 50}});
  const int32_t c = Cursor();
  const int32_t size = VlnGetRecordSize(c);
  ASSERT_EQ(VlnFirstRecord(c), 1);
  struct Case {
    int32_t given;
    size_t copied;
  };
  // The negative size has to behave like 0. Turned into an unsigned length it would be enormous,
  // and the guard bytes checked below would be overwritten.
  for (const Case& k : {Case{size, static_cast<size_t>(size)}, Case{3, 3}, Case{0, 0}, Case{-8, 0}}) {
    SCOPED_TRACE(k.given);
    // Eight bytes more than a record, all 0xEE, so that a write past the end shows up in the
    // buffer itself.
    std::vector<uint8_t> buffer(static_cast<size_t>(size) + 8, 0xEE);
    EXPECT_EQ(VlnGetRecord(c, buffer.data(), k.given), 0);
    // Everything from the copied length on must still be 0xEE. For a size of 3 this covers the
    // rest of the record as well as the eight extra bytes.
    for (size_t i = k.copied; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xEE) << "written at " << i;
    if (k.copied == static_cast<size_t>(size)) {
      EXPECT_EQ(NameOf(buffer), "Anna");
    }
  }
  EXPECT_EQ(VlnGetRecord(c, nullptr, size), 0);

  ASSERT_EQ(VlnEditRecord(c), 0);
  const std::vector<uint8_t> other = Record("Zoe", 1);
  // One byte too few is the closest size that must be refused.
  EXPECT_EQ(VlnSetRecord(c, other.data(), size - 1), kVlnStatusBadRecord);
  EXPECT_EQ(VlnSetRecord(c, nullptr, size), kVlnStatusBadRecord);
  EXPECT_EQ(VlnSetRecord(c, other.data(), -1), kVlnStatusBadRecord);
  std::vector<uint8_t> read(static_cast<size_t>(size));
  ASSERT_EQ(VlnGetRecord(c, read.data(), size), 0);
  EXPECT_EQ(NameOf(read), "Anna") << "a refused buffer changes nothing";
  ASSERT_EQ(VlnCancelEdit(c), 0);
}

TEST_P(ApiEditing, ColumnsAreDescribedAndFound) {
  const int32_t c = Cursor();
  EXPECT_EQ(VlnGetColumnCount(c), 3);
  struct TypeCase {
    int32_t column, type;
  };
  for (const TypeCase& k : {TypeCase{1, 1}, TypeCase{2, 16}, TypeCase{3, 9}, TypeCase{0, kVlnStatusUnknownColumn},
                            TypeCase{4, kVlnStatusUnknownColumn}, TypeCase{-1, kVlnStatusUnknownColumn}})
    EXPECT_EQ(VlnGetColumnType(c, k.column), k.type) << k.column;

  // The record is filled with 0xEE so that the refused call for column 0 can be seen to have
  // written nothing. The same buffer then receives column 2.
  std::vector<uint8_t> info(kVlnColumnRecordSize, 0xEE);
  EXPECT_EQ(VlnGetColumnInfo(c, 0, info.data()), kVlnStatusUnknownColumn);
  EXPECT_EQ(info, std::vector<uint8_t>(kVlnColumnRecordSize, 0xEE)) << "left untouched";
  ASSERT_EQ(VlnGetColumnInfo(c, 2, info.data()), 0);
  EXPECT_EQ(info[0] | info[1] << 8, 2) << "column number at 0";
  EXPECT_EQ(std::string(reinterpret_cast<char*>(info.data()) + 2), "Age") << "name at 2";
  EXPECT_EQ(info[556] | info[557] << 8, 16) << "type at 556";
  std::vector<uint8_t> name(kVlnColumnRecordSize);
  ASSERT_EQ(VlnGetColumnInfo(c, 1, name.data()), 0);
  // At this point info describes column 2 and name column 1. Fields lie one after another, so the
  // second offset is the first offset plus the first size.
  EXPECT_EQ(info[564] | info[565] << 8, (name[564] | name[565] << 8) + (name[566] | name[567] << 8))
      << "field offset at 564: after Name's field";
  EXPECT_EQ(info[566] | info[567] << 8, 4) << "field size at 566";

  struct NameCase {
    const char* text;
    int32_t column;
  };
  // Covers the ways a text can be read: a name in either case, a number within the table's three
  // columns, a number outside them, a qualified name, and a name that does not exist.
  for (const NameCase& k : {NameCase{"Age", 2}, NameCase{"age", 2}, NameCase{"2", 2}, NameCase{"3", 3},
                            NameCase{"9", 0}, NameCase{"0", 0}, NameCase{"People.Age", 0}, NameCase{"Nope", 0},
                            NameCase{"", 0}})
    EXPECT_EQ(VlnGetColumnNumber(c, k.text), k.column) << k.text;
  EXPECT_EQ(VlnGetColumnNumber(c, nullptr), 0);
  // The 43 characters are cut to forty times 'x', so the "Age" at the end is never seen by the
  // lookup.
  EXPECT_EQ(VlnGetColumnNumber(c, (std::string(40, 'x') + "Age").c_str()), 0) << "cut to 40 characters";
}

TEST_P(ApiEditing, EmptyingATableNeedsWriteAccess) {
  Fill({{"Anna", 50}, {"Bert", 40}});
  const int32_t c = Cursor();
  ASSERT_EQ(VlnEmptyTable(c), 0) << LastError(session);
  EXPECT_EQ(VlnGetRecordCount(c), 0);
  // The cursor is closed before its relation, and the table is then opened again with 0 where the
  // other tests here pass 15. That makes the new cursor read-only.
  ASSERT_EQ(VlnCloseCursor(c), 0);
  ASSERT_EQ(VlnCloseRelation(relation), 0);
  relation = VlnOpenTable(session, Wide("People").data(), nullptr, 0, 0, 0);
  ASSERT_GT(relation, 0);
  const int32_t readOnly = Cursor();
  EXPECT_EQ(VlnCanModify(readOnly), 0);
  EXPECT_EQ(VlnEmptyTable(readOnly), kVlnStatusReadOnly);
  // Appending through a read-only cursor answers another status than emptying does, so callers
  // cannot test for one value in both cases.
  EXPECT_EQ(VlnAppendRecord(readOnly), kVlnStatusCannotWriteRecord);
}

TEST_P(ApiEditing, TheUsageRecordHasAHeadAndOneEntryPerSlot) {
  const int32_t c = Cursor();
  // Room for 64 entries, 28 + 276 * 64 = 17692 bytes. The 0xEE fill shows later where the writing
  // stopped.
  std::vector<uint8_t> usage(28 + 276 * 64, 0xEE);
  ASSERT_EQ(VlnGetTableUsage(c, usage.data(), static_cast<int32_t>(usage.size())), 0);
  const int32_t slots = static_cast<int32_t>(usage[0] | usage[1] << 8 | usage[2] << 16 | usage[3] << 24);
  ASSERT_GE(slots, 1);
  ASSERT_LE(slots, 64);
  // No field covers these bytes of the head. They are 0 and not 0xEE because the record is cleared
  // before it is filled.
  EXPECT_EQ(usage[24], 0);
  EXPECT_EQ(usage[25], 0);
  int inUse = 0;
  // Byte 260 of an entry is 1 for a slot in use and 0 otherwise, so the sum is the number of
  // users.
  for (int32_t i = 0; i < slots; ++i) inUse += usage[28 + 276 * static_cast<size_t>(i) + 260];
  EXPECT_EQ(inUse, 1) << "this session";
  EXPECT_EQ(usage[28 + 276 * static_cast<size_t>(slots)], 0xEE) << "nothing past the last entry";
  // Exactly one byte short of what the slots need; with one slot that is 303 bytes in place of
  // 304. The comparison below shows that not even the head was written.
  std::vector<uint8_t> small(28 + 276 * static_cast<size_t>(slots) - 1, 0xEE);
  EXPECT_EQ(VlnGetTableUsage(c, small.data(), static_cast<int32_t>(small.size())), kVlnStatusBufferTooSmall);
  EXPECT_EQ(small, std::vector<uint8_t>(small.size(), 0xEE));
  EXPECT_EQ(VlnGetTableUsage(c, nullptr, 0), kVlnStatusBufferTooSmall);
}

INSTANTIATE_TEST_SUITE_P(BothKinds, ApiEditing, ::testing::Values(0, 1), KindName);

// The usage record while this process and a second real one, each under a
// connection name and session id of its own, hold the table's read lock:
// byte for byte what the lock file holds, read here from its documented
// layout (the directory kind keeps it as a file beside the table).
using ApiUsage = ApiCursorTest;

// Starts from the session's defaults so that the other parameters keep valid values. The cleared
// range, 388 up to but not including 433, is the four bytes of the id and the 41 bytes of the
// name, so nothing of a longer earlier name is left behind a shorter one.
std::vector<uint8_t> NamedParams(int32_t session, const std::string& name, int32_t id) {
  std::vector<uint8_t> params(kVlnSessionParamsSize, 0);
  EXPECT_EQ(VlnGetDefaultSessionParams(session, params.data()), 0);
  std::fill(params.begin() + 388, params.begin() + 433, 0);
  PutIntAt(params.data(), 388, id);
  PutTextAt(params.data(), 392, name);
  return params;
}

// The usage record as the documented lock-file layout gives it.
std::vector<uint8_t> UsageOfLockFile(const std::string& bytes) {
  // Numbers are put together low byte first. The step through uint8_t matters where char is
  // signed: a byte of 0x80 would otherwise extend its sign into the upper bits.
  auto u16 = [&](size_t at) { return static_cast<int32_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8); };
  auto u32 = [&](size_t at) { return static_cast<int32_t>(u16(at) | u16(at + 2) << 16); };
  // Takes the smaller of the slot count in the head and the whole slots that the bytes can hold,
  // so no read goes past the end. A file of 138 bytes holds (138 - 26) / 56 = 2 slots.
  const int32_t slots = std::min<int32_t>(u16(22), static_cast<int32_t>((bytes.size() - 26) / 56));
  std::vector<uint8_t> usage(28 + 276 * static_cast<size_t>(slots), 0);
  PutIntAt(usage.data(), 0, u16(22));
  PutIntAt(usage.data(), 4, u16(24));
  // The lock state is a signed 16-bit number, so it is narrowed before it is widened: 0xFFFF has
  // to become -1, not 65535.
  PutIntAt(usage.data(), 8, static_cast<int16_t>(u16(16)));
  PutIntAt(usage.data(), 12, u16(18));
  PutIntAt(usage.data(), 16, u16(20));
  PutIntAt(usage.data(), 20, u32(6));
  for (int32_t i = 0; i < slots; ++i) {
    const size_t slot = 26 + 56 * static_cast<size_t>(i);
    uint8_t* entry = usage.data() + 28 + 276 * static_cast<size_t>(i);
    // A slot has room for 40 characters after its length byte, since byte 49 already holds the
    // lock. A larger length is cut so that the name does not take in the fields behind it.
    const size_t length = std::min<size_t>(static_cast<uint8_t>(bytes[slot + 8]), 40);
    entry[0] = static_cast<uint8_t>(length);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(slot + 9), length, entry + 1);
    PutIntAt(entry, 256, u32(slot));
    // A slot counts as in use as soon as one of its first eight bytes is not zero.
    entry[260] = std::any_of(bytes.begin() + static_cast<std::ptrdiff_t>(slot),
                             bytes.begin() + static_cast<std::ptrdiff_t>(slot + 8), [](char b) { return b != 0; });
    const uint8_t held = static_cast<uint8_t>(bytes[slot + 49]);
    // The slot's lock byte has another coding than the usage record: 1 stays 1, 2 becomes -1, and
    // anything else is 0.
    PutIntAt(entry, 264, held == 1 ? 1 : held == 2 ? -1 : 0);
    PutIntAt(entry, 272, u32(slot + 51));
  }
  return usage;
}

TEST_P(ApiUsage, TwoProcessesUnderTheirOwnNamesShowInTheUsageRecordByteForByte) {
  const std::vector<uint8_t> alpha = NamedParams(session, "Kasse Alpha", 1111);
  ASSERT_EQ(VlnSetSessionParams(session, alpha.data()), 0);
  // Opened again, so that the table's slot carries the name.
  ASSERT_EQ(VlnCloseRelation(relation), 0);
  relation = VlnOpenTable(session, Wide("People").data(), nullptr, 15, 0, 0);
  ASSERT_GT(relation, 0) << LastError(session);
  const std::string path = DatabasePath(GetParam());
  // The child has a session and a table of its own and answers a different number for each step
  // that can fail. The parent's Join therefore tells where it stopped, with 0 for a complete run.
  ThvChildProcess child([&](ThvChildProcess& self) {
    const int32_t other = VlnCreateSession(path.c_str());
    const std::vector<uint8_t> beta = NamedParams(other, "Kasse Beta", 2222);
    if (VlnSetSessionParams(other, beta.data()) != 0) return 1;
    if (VlnConnectDatabase(other, path.c_str(), nullptr, nullptr, 0, 0) != 0) return 2;
    const int32_t table = VlnOpenTable(other, Wide("People").data(), nullptr, 15, 0, 0);
    if (table <= 0) return 3;
    TVlnRelation* held = VlnApi::LocalSession(other)->GetRelation(table & 0xFF);
    if (held == nullptr || held->ReadLock() < 0) return 4;
    // Tells the parent that the read lock is held. The child then waits for 'E' with the lock
    // still in place, so the parent has time to read the usage and the lock file.
    self.Send('L');
    if (self.Receive() != 'E') return 5;
    held->ReleaseReadLock();
    VlnFreeSession(other);
    return 0;
  });
  // The parent goes on only after the child reports its lock. Otherwise the usage could be taken
  // with just one user holding the table.
  ASSERT_EQ(child.Receive(), 'L');
  ASSERT_GE(Table().ReadLock(), 0);
  const int32_t c = Cursor();
  std::vector<uint8_t> usage(28 + 276 * 64, 0xEE);
  // The usage record and the lock file are both read before either process lets go of its lock. If
  // a release came between them, the two would describe different states and the bytes would not
  // match.
  ASSERT_EQ(VlnGetTableUsage(c, usage.data(), static_cast<int32_t>(usage.size())), 0);
  const std::vector<uint8_t> expected = UsageOfLockFile(hvTestReadFile(path + "/People.net"));
  Table().ReleaseReadLock();
  child.Send('E');
  EXPECT_EQ(child.Join(), 0);

  ASSERT_LE(expected.size(), usage.size());
  EXPECT_EQ(std::vector<uint8_t>(usage.begin(), usage.begin() + static_cast<std::ptrdiff_t>(expected.size())),
            expected);
  EXPECT_EQ(usage[expected.size()], 0xEE) << "nothing past the last entry";
  // What the two sessions left in it.
  auto int32At = [&](size_t at) {
    return static_cast<int32_t>(usage[at] | usage[at + 1] << 8 | usage[at + 2] << 16 | usage[at + 3] << 24);
  };
  EXPECT_EQ(int32At(4), 2) << "users";
  EXPECT_EQ(int32At(8), 2) << "two readers";
  std::vector<std::string> names;
  for (int32_t i = 0; i < int32At(0); ++i) {
    const size_t entry = 28 + 276 * static_cast<size_t>(i);
    // Slots that are not in use have no name or lock to check.
    if (usage[entry + 260] != 1) continue;
    names.emplace_back(reinterpret_cast<const char*>(usage.data()) + entry + 1, usage[entry]);
    EXPECT_EQ(int32At(entry + 264), 1) << names.back() << " holds the read lock";
    EXPECT_EQ(int32At(entry + 256), names.back() == "Kasse Alpha" ? 1111 : 2222) << names.back();
  }
  // Which process got which slot is not part of the test, so the names are sorted before they are
  // compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Kasse Alpha", "Kasse Beta"}));
}

// Runs for the directory kind alone, because the expected bytes come from the People.net file
// beside the table.
INSTANTIATE_TEST_SUITE_P(Directory, ApiUsage, ::testing::Values(0), KindName);

// A table with a memo, a blob and a wide memo.
class ApiBlobs : public ApiCursorTest {
 protected:
  // The base class goes first, since the session used here comes from it. The columns are numbered
  // in the order given: 1 Title, 2 Notes, 3 Data, 4 Wide. The tests below address them by these
  // numbers.
  void SetUp() override {
    ApiCursorTest::SetUp();
    const std::vector<uint8_t> header = HeaderRecord("Media");
    const std::vector<uint8_t> columns = ColumnRecords({{"Title", 1, 20}, {"Notes", 7}, {"Data", 11}, {"Wide", 19}});
    ASSERT_EQ(VlnCreateTable(session, header.data(), nullptr, 4, columns.data(), 0, nullptr, 0, nullptr, 0, nullptr),
              0)
        << LastError(session);
    media = VlnOpenTable(session, Wide("Media").data(), nullptr, 15, 0, 0);
    ASSERT_GT(media, 0);
    c = VlnOpenCursor(media, "media");
    ASSERT_GT(c, 0);
  }
  int32_t media = 0, c = 0;
};

// The bytes run from 32 to 126, because the remainder is at most 94. The step of 7 alone would
// repeat after 95 bytes; adding i / 251 shifts the sequence as it goes on, so a part read from the
// wrong place is likely to differ. Byte 0 is 32 and byte 1 is 39.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  // Printable characters: a memo is text, which a zero or a Ctrl-Z ends.
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(32 + (i * 7 + i / 251) % 95);
  return bytes;
}

TEST_P(ApiBlobs, ValuesOfEverySizeComeBackWhole) {
  struct Case {
    int32_t column;
    size_t bytes;       // written, the content code of a blob included
    int32_t size;       // as VlnOpenBlob tells it
    int16_t code;
  };
  // A blob in column 3 begins with a two-byte content code that the reported size leaves out, so
  // 32768 bytes written come back as 32766. A single byte is too short for a code and reads as
  // size 0 with code 0. Memos have no code and keep their full size.
  const Case cases[] = {
      {2, 0, 0, 0},          {2, 1, 1, 0},         {2, 4096, 4096, 0},     {2, 70000, 70000, 0},
      {3, 2, 0, 0x0201},     {3, 1, 0, 0},         {3, 32768, 32766, 0x0100}, {3, 32769, 32767, 0x0100},
      {3, 1000000, 999998, 0x0100}, {4, 4, 4, 0},  {4, 70000, 70000, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.column) + " " + std::to_string(k.bytes));
    std::vector<uint8_t> value = Pattern(k.bytes);
    // The code is stored low byte first: 0x0201 becomes the bytes 01 and 02. A blob of one byte
    // has no room for it and keeps its pattern.
    if (k.column == 3 && k.bytes >= 2) {
      value[0] = static_cast<uint8_t>(k.code);
      value[1] = static_cast<uint8_t>(k.code >> 8);
    }
    ASSERT_EQ(VlnAppendRecord(c), 0);
    ASSERT_EQ(VlnWriteBlob(c, k.column, value.data(), static_cast<int32_t>(value.size())), 0) << LastError(session);
    ASSERT_EQ(VlnPostInsert(c), 0) << LastError(session);
    // Starts at -1, which no case expects, so a code that was never stored would be noticed.
    int16_t code = -1;
    ASSERT_EQ(VlnOpenBlob(c, k.column, -1, &code), k.size) << LastError(session);
    EXPECT_EQ(code, k.code);
    std::vector<uint8_t> read(static_cast<size_t>(k.size) + 16, 0xEE);
    ASSERT_EQ(VlnReadBlobData(c, read.data(), k.size), k.size);
    // The content code is not part of the data read back. The minimum handles the one-byte blob,
    // where skipping two would pass the end of the value; skipping one leaves an empty range to
    // compare.
    const size_t skip = k.column == 3 ? std::min<size_t>(k.bytes, 2) : 0;
    EXPECT_TRUE(std::equal(value.begin() + static_cast<std::ptrdiff_t>(skip), value.end(), read.begin()));
    EXPECT_EQ(read[static_cast<size_t>(k.size)], 0xEE) << "nothing past the count";
  }
}

TEST_P(ApiBlobs, WritesAreRefusedOutsideAnEditAndForTheWrongColumn) {
  const std::vector<uint8_t> value = Pattern(3);
  // Nothing is being inserted or edited yet, so even a proper memo column refuses the write.
  EXPECT_EQ(VlnWriteBlob(c, 2, value.data(), 3), kVlnStatusNotEditing);
  ASSERT_EQ(VlnAppendRecord(c), 0);
  struct Case {
    int32_t column, count, status;
  };
  // Column 4 is the wide memo, whose characters take two bytes: three bytes are refused and two
  // accepted. Column 1 is neither memo nor blob, and 0 and 9 lie outside the table. A negative
  // count for column 2 is accepted with status 0.
  for (const Case& k : {Case{4, 3, kVlnStatusUnknownColumn}, Case{1, 3, kVlnStatusUnknownColumn},
                        Case{0, 3, kVlnStatusUnknownColumn}, Case{9, 3, kVlnStatusUnknownColumn},
                        Case{4, 2, 0}, Case{2, 3, 0}, Case{2, -5, 0}})
    EXPECT_EQ(VlnWriteBlob(c, k.column, value.data(), k.count), k.status) << k.column << " " << k.count;
  int16_t code = 0;
  EXPECT_EQ(VlnOpenBlob(c, 0, -1, &code), kVlnStatusUnknownColumn);
  EXPECT_EQ(VlnOpenBlob(c, 5, -1, nullptr), kVlnStatusUnknownColumn);
}

TEST_P(ApiBlobs, APendingValueShowsAsMinusOneAndSurvivesTheBufferComingBack) {
  ASSERT_EQ(VlnAppendRecord(c), 0);
  const std::vector<uint8_t> value = Pattern(5000);
  ASSERT_EQ(VlnWriteBlob(c, 2, value.data(), 5000), 0);
  const int32_t size = VlnGetRecordSize(c);
  std::vector<uint8_t> record(static_cast<size_t>(size));
  // Fetches the record while the memo is written but not yet posted, so its field holds the mark
  // of a pending value and no place in the memo file.
  ASSERT_EQ(VlnGetRecord(c, record.data(), size), 0);
  std::vector<uint8_t> info(kVlnColumnRecordSize);
  ASSERT_EQ(VlnGetColumnInfo(c, 2, info.data()), 0);
  // The field's place is taken from the column description and not worked out by hand, so the test
  // does not depend on the width of Title.
  const size_t offset = static_cast<size_t>(info[564] | info[565] << 8);
  int32_t reference = 0;
  std::memcpy(&reference, record.data() + offset, 4);
  EXPECT_EQ(reference, -1);
  std::memcpy(record.data(), "Title", 6);
  // The whole buffer goes back with the -1 still in the memo's field. The 5000 bytes written
  // earlier must stay attached to the insert, or the post would store a record without its memo.
  ASSERT_EQ(VlnSetRecord(c, record.data(), size), 0);
  ASSERT_EQ(VlnPostInsert(c), 0) << LastError(session);
  ASSERT_EQ(VlnOpenBlob(c, 2, -1, nullptr), 5000);
  std::vector<uint8_t> read(5000);
  ASSERT_EQ(VlnReadBlobData(c, read.data(), 5000), 5000);
  EXPECT_EQ(read, value);
}

// A disk whose reads fail: the record read answers the read failure, the
// blob read the blob family's failure, each with the engine's error
// recorded; once the disk is back the same reads succeed.
constexpr int kFarRecord = 20000;

TEST_P(ApiBlobs, ReadsThatFailOnTheDiskAnswerTheirFamilyStatus) {
  const std::vector<uint8_t> value = Pattern(10000);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(VlnAppendRecord(c), 0);
    ASSERT_EQ(VlnWriteBlob(c, 3, value.data(), static_cast<int32_t>(value.size())), 0) << LastError(session);
    ASSERT_EQ(VlnPostInsert(c), 0) << LastError(session);
  }
  // Records enough that the last lies in a part of the file the reads
  // below have to fetch from the disk.
  auto* table = dynamic_cast<TVlnTable*>(VlnApi::LocalSession(session)->GetRelation(media & 0xFF));
  ASSERT_NE(table, nullptr);
  std::vector<uint8_t> plain(static_cast<size_t>(table->GetRecordSize()), 0);
  // The many plain records are appended through the table directly, under one write lock that
  // spans the whole loop. They follow the three records with blobs, so the table ends with 20003
  // records.
  ASSERT_GE(table->WriteLock(), 0);
  for (int i = 0; i < kFarRecord; ++i) ASSERT_GT(table->AppendRecord(plain.data(), nullptr), 0);
  table->ReleaseWriteLock();
  const int32_t size = VlnGetRecordSize(c);
  // Cursor, relation and session are closed in this order, from the inside out, before the session
  // is replaced.
  ASSERT_EQ(VlnCloseCursor(c), 0);
  ASSERT_EQ(VlnCloseRelation(media), 0);
  // A session of its own, so that no page of the table is still cached.
  ASSERT_EQ(VlnFreeSession(session), 0);
  const std::string path = DatabasePath(GetParam());
  session = VlnCreateSession(path.c_str());
  ASSERT_EQ(VlnConnectDatabase(session, path.c_str(), nullptr, nullptr, 0, 0), 0) << LastError(session);
  media = VlnOpenTable(session, Wide("Media").data(), nullptr, 15, 0, 0);
  ASSERT_GT(media, 0) << LastError(session);
  c = VlnOpenCursor(media, "media");
  ASSERT_GT(c, 0);
  // The single-file kind keeps records and blobs in one file, while the directory kind has a file
  // for each. The fault has to be aimed at the file that the read in question uses.
  const bool single = GetParam() == 1;
  struct Case {
    const char* what;
    std::string file;
    int32_t status;
    std::function<int32_t()> read;
  };
  std::vector<uint8_t> record(static_cast<size_t>(size), 0xAB);
  std::vector<uint8_t> data(value.size() - 2, 0);  // after the content code
  // Both lambdas take their variables by reference, so the same read can be run twice and leaves
  // its bytes in record and data. The first moves to the far record itself; the second reads the
  // blob of whatever record the cursor is on.
  const Case cases[] = {
      {"record", single ? ".vlnd" : "Media.dat", kVlnStatusReadError,
       [&] {
         VlnGoToRecord(c, kFarRecord);
         return VlnGetRecord(c, record.data(), size);
       }},
      {"blob", single ? ".vlnd" : "Media.blb", kVlnStatusEngineFailure,
       [&] {
         int32_t status = VlnOpenBlob(c, 3, -1, nullptr);
         if (status >= 0) status = VlnReadBlobData(c, data.data(), static_cast<int32_t>(data.size()));
         return status;
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    {
      // The faults last as long as this object. The block around it ends before the second read,
      // which is then expected to succeed.
      FileReadFaultInjector faults(k.file, 1, 5, true);
      VlnGoToRecord(c, 2);  // a blob's record, away from the far one
      EXPECT_EQ(k.read(), k.status);
      // Makes sure that the read really went to the disk. A page served from memory would pass by
      // the fault and prove nothing.
      EXPECT_TRUE(faults.Fired());
      int16_t code = 0;
      VlnGetLastError(session, &code, nullptr, 0);
      EXPECT_LT(code, 0) << "the engine's error is recorded";
    }
    // Runs the same read again without faults. For the blob case the cursor is still on record 2,
    // one of the three that carry a blob.
    EXPECT_GE(k.read(), 0) << "the disk is back: " << LastError(session);
  }
  // The data comes from the repeated blob read. It is compared from the third byte of the value
  // on, since the first two are the content code.
  EXPECT_TRUE(std::equal(data.begin(), data.end(), value.begin() + 2));
}

INSTANTIATE_TEST_SUITE_P(BothKinds, ApiBlobs, ::testing::Values(0, 1), KindName);

}  // namespace

namespace {

// A data file cut short behind the engine's back: the record that lay
// past the new end reads as a failure with the engine's error recorded,
// never a crash, and the records before it still read.
TEST_F(ApiTest, ARecordOfATruncatedDataFileReadsAsAFailure) {
  const int32_t session = Connected(0);
  const std::vector<uint8_t> header = HeaderRecord("Cut");
  const std::vector<uint8_t> columns = ColumnRecords({{"Name", 1, 200}});
  ASSERT_EQ(VlnCreateTable(session, header.data(), nullptr, 1, columns.data(), 0, nullptr, 0, nullptr, 0, nullptr), 0);
  int32_t relation = VlnOpenTable(session, Wide("Cut").data(), nullptr, 15, 0, 0);
  int32_t c = VlnOpenCursor(relation, "cut");
  const int32_t size = VlnGetRecordSize(c);
  std::vector<uint8_t> record(static_cast<size_t>(size), 0);
  for (int i = 0; i < 3; ++i) {
    // The name field starts with its length, 4, followed by the characters; the rest of the 200
    // stays zero. This gives each record the same five bytes to search for in the file.
    record[0] = 4;
    std::memcpy(record.data() + 1, "Name", 4);
    ASSERT_EQ(VlnAppendRecord(c), 0);
    ASSERT_EQ(VlnSetRecord(c, record.data(), size), 0);
    ASSERT_EQ(VlnPostInsert(c), 0);
  }
  ASSERT_EQ(VlnCloseCursor(c), 0);
  ASSERT_EQ(VlnCloseRelation(relation), 0);
  const std::string file = DatabasePath(0) + "/Cut.dat";
  const auto length = std::filesystem::file_size(file);
  // Cut inside the third record: just past the start of its name.
  const std::string bytes = hvTestReadFile(file);
  // The innermost search finds the first record's name, and each further one starts a byte behind
  // the last hit, so the result is the third. The escape ends after 04 because 'N' is not a
  // hexadecimal digit.
  const size_t third = bytes.find("\x04Name", bytes.find("\x04Name", bytes.find("\x04Name") + 1) + 1);
  ASSERT_NE(third, std::string::npos);
  ASSERT_LT(third + 3, static_cast<size_t>(length));
  // Leaves the length byte and two letters of the third name, so the first two records are whole
  // and the third is cut.
  std::filesystem::resize_file(file, third + 3);
  relation = VlnOpenTable(session, Wide("Cut").data(), nullptr, 15, 0, 0);
  ASSERT_GT(relation, 0) << LastError(session);
  c = VlnOpenCursor(relation, "cut");
  ASSERT_GT(c, 0);
  // Going to the third record still succeeds after the cut. The damage shows when its bytes are
  // read.
  ASSERT_EQ(VlnGoToRecord(c, 3), 3);
  std::vector<uint8_t> read(static_cast<size_t>(size), 0);
  EXPECT_EQ(VlnGetRecord(c, read.data(), size), kVlnStatusReadError) << "the cut record";
  int16_t code = 0;
  char text[256] = {};
  VlnGetLastError(session, &code, text, 255);
  EXPECT_LT(code, 0) << "the engine's error is recorded";
  ASSERT_EQ(VlnGoToRecord(c, 1), 1);
  EXPECT_EQ(VlnGetRecord(c, read.data(), size), 0) << LastError(session);
  ASSERT_EQ(VlnCloseCursor(c), 0);
  ASSERT_EQ(VlnCloseRelation(relation), 0);
  // The size is taken after cursor and relation are closed, so that anything written on closing
  // would be noticed too.
  EXPECT_EQ(std::filesystem::file_size(file), third + 3) << "nothing written after the damage was found";
}

// Low byte first, as the files store their numbers: 00 10 00 00 gives 4096.
uint32_t Int32At(const std::string& bytes, size_t offset) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[offset + i])) << (8 * i);
  return value;
}

// The counterpart of Int32At. The value is made unsigned before it is shifted, and each cast to
// char keeps the lowest eight bits.
void PutInt32At(std::string& bytes, size_t offset, int32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
}

// Memo and blob chains damaged behind the engine's back: the read answers
// the blob family's status with the engine's error recorded, never a crash,
// and the damaged file is left byte for byte as it was found.
TEST_F(ApiTest, DamagedMemoAndBlobChainsReadAsFailuresAndAreLeftAlone) {
  const int32_t session = Connected(0);
  const std::vector<uint8_t> header = HeaderRecord("Side");
  const std::vector<uint8_t> columns = ColumnRecords({{"Name", 1, 20}, {"Notes", 7}, {"Data", 11}});
  ASSERT_EQ(VlnCreateTable(session, header.data(), nullptr, 3, columns.data(), 0, nullptr, 0, nullptr, 0, nullptr), 0);
  int32_t relation = VlnOpenTable(session, Wide("Side").data(), nullptr, 15, 0, 0);
  int32_t c = VlnOpenCursor(relation, "side");
  // Three memo blocks and three blob blocks, the first chains of their files.
  const std::string text(700, 'm');
  const std::vector<uint8_t> data(10000, 0x5B);
  ASSERT_EQ(VlnAppendRecord(c), 0);
  ASSERT_EQ(VlnWriteBlob(c, 2, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size())), 0);
  ASSERT_EQ(VlnWriteBlob(c, 3, data.data(), static_cast<int32_t>(data.size())), 0);
  ASSERT_EQ(VlnPostInsert(c), 0) << LastError(session);
  ASSERT_EQ(VlnCloseCursor(c), 0);
  ASSERT_EQ(VlnCloseRelation(relation), 0);

  const std::string folder = DatabasePath(0) + "/";
  struct Case {
    const char* what;
    const char* file;
    int32_t column;
    // The damage done to the file's bytes, given its block size.
    void (*damage)(std::string& bytes, size_t blockSize);
  };
  // Each damage is written at one block size into the file, the start of block 1, where the chain
  // begins with the number of its next block. Pointing it at 1 leads the chain back to itself, 0
  // ends it at a free block, and the block count plus 1000 lies far beyond the end.
  const Case cases[] = {
      {"memo chain in a circle", "Side.mmo", 2,
       [](std::string& bytes, size_t block) { PutInt32At(bytes, block, 1); }},
      {"memo chain cut at a free block number", "Side.mmo", 2,
       [](std::string& bytes, size_t block) { PutInt32At(bytes, block, 0); }},
      {"blob block number past the file", "Side.blb", 3,
       [](std::string& bytes, size_t block) {
         PutInt32At(bytes, block, static_cast<int32_t>(bytes.size() / block) + 1000);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string path = folder + k.file;
    // Kept so that the file can be put back after the case. Two of the cases damage Side.mmo, and
    // the second must start from a sound chain.
    const std::string original = hvTestReadFile(path);
    // The block size is read from bytes 8 to 11, so the file has to be longer than twelve bytes.
    ASSERT_GT(original.size(), 12u);
    const uint32_t stored = Int32At(original, 8);
    // A stored size of 0 stands for 4096.
    const size_t blockSize = stored == 0 ? 4096 : stored;
    // Block 0 and the three blocks of the chain have to be there, or the damage would not hit a
    // chain of the expected length.
    ASSERT_GE(original.size(), 4 * blockSize);
    std::string damaged = original;
    k.damage(damaged, blockSize);
    // The file is changed while the table is closed, so the engine meets the damage when it opens
    // the table again.
    hvTestWriteFile(path, damaged);

    relation = VlnOpenTable(session, Wide("Side").data(), nullptr, 15, 0, 0);
    ASSERT_GT(relation, 0) << LastError(session);
    c = VlnOpenCursor(relation, "side");
    ASSERT_EQ(VlnGoToRecord(c, 1), 1);
    // Larger than either stored value, so the read has to follow the whole chain.
    std::vector<uint8_t> read(20000, 0);
    // Damage may be noticed when the value is opened or not until it is read. Either place is
    // accepted, as long as the final status is the engine failure.
    int32_t status = VlnOpenBlob(c, k.column, -1, nullptr);
    if (status >= 0) status = VlnReadBlobData(c, read.data(), static_cast<int32_t>(read.size()));
    EXPECT_EQ(status, kVlnStatusEngineFailure);
    int16_t code = 0;
    VlnGetLastError(session, &code, nullptr, 0);
    EXPECT_LT(code, 0) << "the engine's error is recorded";
    // The record itself still reads; editing it may be refused, but
    // whatever is tried, the damaged file is not written.
    const int32_t size = VlnGetRecordSize(c);
    std::vector<uint8_t> record(static_cast<size_t>(size), 0);
    EXPECT_EQ(VlnGetRecord(c, record.data(), size), 0) << LastError(session);
    // The results of these calls are not checked, because refusing and accepting the edit are both
    // allowed. What counts is the comparison after closing, which also covers anything written
    // late.
    if (VlnEditRecord(c) == 0) {
      const std::vector<uint8_t> more(300, 'x');
      VlnWriteBlob(c, k.column, more.data(), static_cast<int32_t>(more.size()));
      VlnPostEdit(c);
    }
    ASSERT_EQ(VlnCloseCursor(c), 0);
    ASSERT_EQ(VlnCloseRelation(relation), 0);
    EXPECT_TRUE(hvTestReadFile(path) == damaged) << "nothing written after the damage was found";
    hvTestWriteFile(path, original);
  }
}

}  // namespace
