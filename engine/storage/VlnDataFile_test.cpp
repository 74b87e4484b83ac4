/*
 * Exercises TVlnDataFile1 from creation through reopening, record changes, refreshes and index
 * names to the opening of damaged files, and checks both what the object answers and the bytes
 * left on disk. The fixtures hold an environment with the file system and its failure switches,
 * the page manager and the list of reported errors. The usual path sets level, method and
 * password, adds columns, creates, appends, flushes and closes, then opens the same name through a
 * second object. Methods such as CreateFile return the negated error number while the error list
 * holds the positive one, and OpenFile throws EVlnEngine for a refused file. Changes sit in a page
 * cache first, so the tests flush or close before they look at raw bytes, and release tiles or
 * refresh before a read has to come from the file.
 */
#include "engine/storage/VlnDataFile1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/storage/hvOSFileSystem.h"
#include "engine/storage/testsupport/DataFileTestSupport.h"
#include "engine/storage/testsupport/DataFileFuzz.h"
#include "foundation/testsupport/FuzzCorpus.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

struct LevelMethod {
  int level;
  TVlnEncryptionMethod method;
  const char16_t* password;
};

// The text becomes part of a test name, so it must differ for each row of the table below; level
// and method together do, since no pair of them occurs there twice.
std::string Describe(const LevelMethod& p) {
  return "L" + std::to_string(p.level) + "M" + std::to_string(static_cast<int>(p.method));
}

// Every method each level accepts, with a password that fits it.
const LevelMethod kLevelMethods[] = {
    {1, temNone, u""},          {1, temProtection, u"Geheim"}, {1, temClassic, u"Geheim;4711"},
    {2, temNone, u""},          {2, temProtection, u"Geheim"}, {2, temClassic, u"Geheim;4711"},
    {3, temNone, u""},          {3, temProtection, u"Geheim"}, {3, temClassic, u"Geheim;-17"},
    {4, temNone, u""},          {4, temProtection, u"Geheim"}, {4, temClassic, u"Geheim;4711"},
    {4, temFastEncrypt, u"Gx"}, {4, temBlowfish, u"Gx"},       {4, temRijndael, u"Gx"},
    {5, temNone, u""},          {5, temProtection, u"Geheim"}, {5, temClassic, u"Geheim;4711"},
    {5, temFastEncrypt, u"Gx"}, {5, temBlowfish, u"Gx"},       {5, temRijndael, u"Gx"},
};

// Every test runs over the operating system's files and over a compound
// file's inner files; the level and password tests over every case as well.
class DataFileTest : public ::testing::TestWithParam<TestFileSystemKind> {
 protected:
  // GoogleTest builds a new fixture object for each test, so files, error list and failure
  // switches start afresh and a test may reuse a name such as "t.dat" without meeting another
  // test's file.
  DataFileEnv env{GetParam()};
};

// Serves the suites whose parameter is the file system alone; the suites that combine it with a
// case build their names in a lambda of their own.
std::string KindName(const ::testing::TestParamInfo<TestFileSystemKind>& i) { return TestFileSystemName(i.param); }

// Splits the combined parameter: the file system goes into the environment, the rest reaches the
// test through Param(). A new table of cases needs a struct, an empty class derived from this one
// and an instantiation with Combine.
template <class Case>
class DataFileCaseTest : public ::testing::TestWithParam<std::tuple<TestFileSystemKind, Case>> {
 protected:
  using Base = ::testing::TestWithParam<std::tuple<TestFileSystemKind, Case>>;
  // GetParam has to be named through Base, because the base class depends on the template argument
  // and its members are not found by an unqualified name.
  static Case Param() { return std::get<1>(Base::GetParam()); }
  DataFileEnv env{std::get<0>(Base::GetParam())};
};

// The empty class gives the suite a name of its own to which TEST_P and the instantiation refer.
class DataFileLevels : public DataFileCaseTest<LevelMethod> {};

// Hands back the file still open, with columns but no records. The checks inside are EXPECT, as
// ASSERT needs a function returning void; a failed creation is therefore recorded and the caller
// still gets the object.
std::unique_ptr<TVlnDataFile1> CreateSample(DataFileEnv& env, const std::string& name, int level,
                                            TVlnEncryptionMethod method, const std::u16string& password) {
  auto f = env.Make(name);
  // The level goes in before the columns, because AddField checks and sizes a column by it: a type
  // 13 column takes 2 bytes at level 3 and 4 bytes at level 4.
  f->SetLevel(static_cast<int16_t>(level));
  f->SetEncryptionMethod(method);
  f->SetPassword(password);
  EXPECT_EQ(AddSampleColumns(*f), 0);
  EXPECT_EQ(f->CreateFile(nullptr, nullptr), 0);
  return f;
}

// Opens through a new object, so level, method and columns have to come from the file and not from
// the object that wrote them. The status of OpenFile is not looked at here; the callers test
// IsOpen() before they go on. A refused password leaves this function as an EVlnEngine exception.
std::unique_ptr<TVlnDataFile1> OpenSample(DataFileEnv& env, const std::string& name, const std::u16string& password,
                                          bool exclusive = false) {
  auto f = env.Make(name);
  f->SetPassword(password);
  f->OpenFile(false, exclusive, nullptr, nullptr);
  return f;
}

// Three objects take turns on one file: f writes the structure, g reads it back and changes
// records, h reads what g left and empties the file. Each is closed before the next one opens, so
// nothing can be answered from an earlier object's memory.
TEST_P(DataFileLevels, CreateCloseReopenKeepsStructureAndRecords) {
  const LevelMethod p = Param();
  auto f = CreateSample(env, "t.dat", p.level, p.method, p.password);
  const uint16_t length = f->RecordLength();
  // A copy, because the comparison with g comes after f has been closed.
  const TTableDefinition written = f->Columns();
  // Level 4 keeps the classic method's key in the scrambler of method 4.
  const TVlnEncryptionMethod stored = p.level == 4 && p.method == temClassic ? temFastEncrypt : p.method;
  EXPECT_EQ(f->EncryptionMethod(), stored);
  f->CloseFile();
  EXPECT_FALSE(f->IsOpen());

  auto g = OpenSample(env, "t.dat", p.password);
  ASSERT_TRUE(g->IsOpen());
  EXPECT_EQ(g->Level(), p.level);
  EXPECT_EQ(g->EncryptionMethod(), stored);
  EXPECT_EQ(g->RecordLength(), length);
  EXPECT_EQ(g->RecordCount(), 0);
  ASSERT_EQ(g->Columns().size(), written.size());
  // The assertion on the sizes above has to hold first, since the loop indexes both definitions by
  // the length of the written one.
  for (size_t i = 0; i < written.size(); ++i) {
    const TColumnDefinition& a = written[i];
    const TColumnDefinition& b = g->Columns()[i];
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.type, a.type);
    EXPECT_EQ(b.size, a.size) << a.name;
    // Just the low four flag bits take part in the comparison, so a difference in the higher bits
    // between the written and the read definition does not fail the test.
    EXPECT_EQ(b.flags & 0x0F, a.flags & 0x0F) << a.name;
    EXPECT_EQ(b.enumValues, a.enumValues);
  }
  EXPECT_EQ(g->Columns()[3].enumValues, u"rot\ngrün\nblau");
  EXPECT_EQ(g->Columns()[4].width, p.level == 5 ? 3 : 4) << "time precision";
  EXPECT_EQ(g->RecordIdColumn(), 6);
  EXPECT_TRUE(g->HasRecordId());

  // Append, read, write, drop.
  for (int i = 1; i <= 3; ++i) {
    // The amounts are 10, 20 and 30. Record 2 is then overwritten with "Zwei" and 222 and record 3
    // is dropped, which leaves "Satz 1" with 10 and "Zwei" with 222 for h to find.
    std::vector<uint8_t> rec = SampleRecord(*g, "Satz " + std::to_string(i), static_cast<int16_t>(10 * i), i);
    EXPECT_EQ(g->AppendRecord(rec.data()), i);
  }
  std::vector<uint8_t> changed = SampleRecord(*g, "Zwei", 222, 2);
  EXPECT_EQ(g->WriteRecord(2, changed.data()), 0);
  EXPECT_EQ(g->DropLastRecord(), 0);
  EXPECT_EQ(g->RecordCount(), 2);
  EXPECT_EQ(g->Flush(), 0);
  const uint64_t header = g->HeaderSize();
  // Rebuilt with the same arguments as the first record appended, to be compared with the raw
  // bytes after closing. The header size above is also taken while g is open.
  const std::vector<uint8_t> plain = SampleRecord(*g, "Satz 1", 10, 1);
  g->CloseFile();

  // On disk: the count at its documented place, records in clear exactly
  // when the method does not encrypt.
  const std::vector<uint8_t> bytes = env.Bytes("t.dat");
  // The place of the record count in the header: byte 0 at level 1, 6 at level 2, 10 at levels 3
  // and 4, and 7 at level 5.
  const size_t countAt = p.level == 1 ? 0 : p.level == 2 ? 6 : p.level == 5 ? 7 : 10;
  EXPECT_EQ(ThvMemory::ReadInteger(bytes.data(), countAt), 2);
  // Guards the comparison below, which reads a whole record behind the header and would run past
  // the vector if the file were shorter.
  ASSERT_GE(bytes.size(), header + 2u * length);
  const bool clear = std::equal(plain.begin(), plain.end(), bytes.begin() + static_cast<std::ptrdiff_t>(header));
  // The comparison by order relies on temNone and temProtection having lower values than the
  // methods that encrypt; a method inserted between them would need another test here.
  EXPECT_EQ(clear, p.method <= temProtection);

  auto h = OpenSample(env, "t.dat", p.password);
  ASSERT_TRUE(h->IsOpen());
  ASSERT_EQ(h->RecordCount(), 2);
  std::vector<uint8_t> rec(h->RecordLength());
  ASSERT_EQ(h->ReadRecord(1, rec.data()), 0);
  EXPECT_EQ(NameOf(*h, rec), "Satz 1");
  EXPECT_EQ(AmountOf(*h, rec), 10);
  ASSERT_EQ(h->ReadRecord(2, rec.data()), 0);
  EXPECT_EQ(NameOf(*h, rec), "Zwei");
  EXPECT_EQ(AmountOf(*h, rec), 222);
  // Emptying must reach the disk too: after the flush the count at the same offset reads 0.
  EXPECT_EQ(h->DeleteAll(), 0);
  EXPECT_EQ(h->RecordCount(), 0);
  EXPECT_EQ(h->Flush(), 0);
  h->CloseFile();
  EXPECT_EQ(ThvMemory::ReadInteger(env.Bytes("t.dat").data(), countAt), 0);
  EXPECT_TRUE(env.errors.empty());
}

// The caller's buffer has to hold clear text after the call whether the record was stored or not,
// since tables go on using it. An encrypting method that worked in the buffer and returned early
// on an error would hand back cipher text.
TEST_P(DataFileLevels, WriteRecordHandsBackTheClearBuffer) {
  const LevelMethod p = Param();
  auto f = CreateSample(env, "t.dat", p.level, p.method, p.password);
  std::vector<uint8_t> rec = SampleRecord(*f, "Klartext", 7, 1);
  const std::vector<uint8_t> original = rec;
  EXPECT_EQ(f->AppendRecord(rec.data()), 1);
  EXPECT_EQ(rec, original);
  EXPECT_EQ(f->WriteRecord(1, rec.data()), 0);
  EXPECT_EQ(rec, original);

  // A write that fails half-way: the tile cannot be read back in.
  ASSERT_EQ(f->Flush(), 0);
  // With the tiles gone from the cache, a write that covers part of a tile has to read that tile
  // back first, and failReads makes this fail. The flush above comes before, so the appended
  // record is in the file when its tile is released.
  f->Storage().ReleaseTiles();
  env.fs.failReads = true;
  EXPECT_EQ(f->WriteRecord(1, rec.data()), -3);
  EXPECT_EQ(rec, original);
  env.fs.failReads = false;
}

// Records of every method, rewritten where they lie in one half of a tile
// or across the middle of one: over operating-system files a flush writes
// the changed halves alone, and every record, encrypted or not, reads back
// as written after the file was closed and opened again.
TEST_P(DataFileLevels, RecordsRewrittenInHalvesOfTilesReadBackAfterReopening) {
  const LevelMethod p = Param();
  auto f = CreateSample(env, "t.dat", p.level, p.method, p.password);
  // Three tiles of records past the one the header ends in.
  const uint64_t tile = (f->HeaderSize() / 8192 + 1) * 8192;
  // The division counts the whole records up to the end of the third tile, and the added one
  // reaches past it. With a header of 748 and records of 100 bytes that is (8192 + 24576 - 748) /
  // 100 + 1 = 321, ending at byte 32848, beyond 32768.
  const int32_t count = static_cast<int32_t>((tile + 3 * 8192 - f->HeaderSize()) / f->RecordLength()) + 1;
  for (int32_t i = 1; i <= count; ++i) {
    std::vector<uint8_t> rec = SampleRecord(*f, "Satz " + std::to_string(i), static_cast<int16_t>(i), i);
    ASSERT_EQ(f->AppendRecord(rec.data()), i);
  }
  // Stores all records first, so that the later flush has just the two rewritten ones to write.
  ASSERT_EQ(f->Flush(), 0);
  // Record numbers start at 1, so record 1 lies directly behind the header.
  auto positionOf = [&](int32_t n) { return f->HeaderSize() + static_cast<uint64_t>(n - 1) * f->RecordLength(); };
  // The record across the middle of a tile and one wholly in the second
  // half of the next.
  auto recordAt = [&](uint64_t byte) {
    for (int32_t i = 1; i <= count; ++i) {
      if (positionOf(i) + f->RecordLength() > byte) return i;
    }
    return count;
  };
  const int32_t across = recordAt(tile + 4096);
  // The record holding the middle byte may begin before it, so the next one is taken: it starts at
  // or after the middle. The two assertions below make sure that it also ends within the same
  // tile.
  const int32_t inHalf = recordAt(tile + 8192 + 4096) + 1;
  ASSERT_GE(positionOf(inHalf), tile + 8192 + 4096);
  ASSERT_LE(positionOf(inHalf) + f->RecordLength(), tile + 2 * 8192);
  for (const int32_t n : {across, inHalf}) {
    // The amount -7 cannot be mistaken for an original one, as those run from 1 upwards.
    std::vector<uint8_t> rec = SampleRecord(*f, "Neu " + std::to_string(n), -7, n);
    ASSERT_EQ(f->WriteRecord(n, rec.data()), 0);
  }
  // Remembers how many writes were logged so far, so that the writes of appending and of the first
  // flush do not count as proof.
  const size_t from = env.fs.writtenCounts.size();
  ASSERT_EQ(f->Flush(), 0);
  // The size of single writes is checked for operating-system files alone; the reading back below
  // applies to compound files as well.
  if (!env.IsCompound()) {
    const std::vector<int32_t> sizes(env.fs.writtenCounts.begin() + static_cast<std::ptrdiff_t>(from),
                                     env.fs.writtenCounts.end());
    // 4096 is half of the 8192-byte tile. The record in the second half changes nothing in the
    // first half of its tile, so a write of this size must be among those of the flush.
    EXPECT_NE(std::find(sizes.begin(), sizes.end(), 4096), sizes.end()) << "a half written alone";
  }
  f->CloseFile();

  auto g = OpenSample(env, "t.dat", p.password);
  ASSERT_TRUE(g->IsOpen());
  ASSERT_EQ(g->RecordCount(), count);
  std::vector<uint8_t> rec(g->RecordLength());
  // Reads all records and not just the two changed ones: a half written to the wrong place, or
  // encrypted over its neighbours, would show in a record that nobody touched.
  for (int32_t i = 1; i <= count; ++i) {
    ASSERT_EQ(g->ReadRecord(i, rec.data()), 0) << i;
    const bool changed = i == across || i == inHalf;
    EXPECT_EQ(NameOf(*g, rec), (changed ? "Neu " : "Satz ") + std::to_string(i));
    EXPECT_EQ(AmountOf(*g, rec), changed ? -7 : i);
  }
}

INSTANTIATE_TEST_SUITE_P(Every, DataFileLevels,
                         ::testing::Combine(AllTestFileSystems(), ::testing::ValuesIn(kLevelMethods)),
                         [](const auto& i) {
                           // Test names must be unique within a suite; file system, level and
                           // method together make them so.
                           return TestFileSystemName(std::get<0>(i.param)) + Describe(std::get<1>(i.param));
                         });

// --- passwords -------------------------------------------------------------------

struct PasswordCase {
  int level;
  TVlnEncryptionMethod method;
  // The password the file is created with; the one below is given to the object that opens it.
  const char16_t* created;
  const char16_t* opened;
  int error;  // 0: opens
};

class DataFilePasswords : public DataFileCaseTest<PasswordCase> {};

// Each case creates a file with one record, then opens it with the second password. Success has to
// be proved by reading the record, a refusal by the error number, and in both cases the file must
// keep its bytes and the password must stay out of the messages.
TEST_P(DataFilePasswords, OpenAnswersAsTheRulesSay) {
  const PasswordCase c = Param();
  {
    // The inner block ends the life of f, so the file is no longer held by it when the bytes are
    // taken and the second object opens it.
    auto f = CreateSample(env, "p.dat", c.level, c.method, c.created);
    // A record whose name length byte turns implausible under a wrong key.
    std::vector<uint8_t> rec = SampleRecord(*f, "ab", 1, 1);
    EXPECT_EQ(f->AppendRecord(rec.data()), 1);
    EXPECT_EQ(f->Flush(), 0);
  }
  const std::vector<uint8_t> before = env.Bytes("p.dat");
  // Drops what creating may have reported, so that the last loop looks at messages of the opening
  // alone.
  env.errors.clear();
  auto g = env.Make("p.dat");
  g->SetPassword(c.opened);
  if (c.error == 0) {
    EXPECT_EQ(g->OpenFile(false, false, nullptr, nullptr), 0);
    std::vector<uint8_t> rec(g->RecordLength());
    ASSERT_EQ(g->ReadRecord(1, rec.data()), 0);
    EXPECT_EQ(NameOf(*g, rec), "ab");
  } else {
    try {
      g->OpenFile(false, false, nullptr, nullptr);
      ADD_FAILURE() << "opened";
    } catch (const EVlnEngine& e) {
      EXPECT_EQ(e.ErrorNumber(), c.error);
      // Neither the password handed in nor the right one shows in the text.
      const std::string text = e.what();
      // An empty password has to be left out, because find("") matches at position 0 of any text
      // and the check would fail without a leak.
      if (!std::u16string(c.opened).empty()) {
        EXPECT_EQ(text.find(hvWideToUtf8(c.opened)), std::string::npos);
      }
      // Searching without the first letter finds "Geheim" and "geheim" alike.
      EXPECT_EQ(text.find("eheim"), std::string::npos);
    }
    EXPECT_FALSE(g->IsOpen());
  }
  // Closing belongs to the test: the bytes are compared after the object is gone, so a write made
  // while closing would show as well.
  g.reset();
  EXPECT_EQ(env.Bytes("p.dat"), before);
  for (const auto& e : env.errors) EXPECT_EQ(e.second.find("eheim"), std::string::npos);
}

// For the ten-character rule, "Zwoelf123456" and "zwoelf123457" both shorten to "ZWOELF1234", so
// the second opens the file; "zwoelf123x56" differs in the tenth character and is refused. Level 4
// and 5 cases show the opposite: there "GEHEIM" or an added blank is already wrong. The place of a
// row is part of the test's name, so new rows at the end keep the existing names.
const PasswordCase kPasswordCases[] = {
    // No password: any password opens, none is needed.
    {1, temNone, u"", u"", 0},
    {3, temNone, u"", u"irgendwas", 0},
    {5, temNone, u"", u"irgendwas", 0},
    // Levels 1 to 3 compare the first ten characters, upper-cased.
    {3, temProtection, u"Zwoelf123456", u"ZWOELF123456", 0},
    {3, temProtection, u"Zwoelf123456", u"zwoelf123457", 0},
    {3, temProtection, u"Zwoelf123456", u"zwoelf123x56", vleInvalidCredentials},
    {1, temProtection, u"Geheim", u"", vleInvalidCredentials},
    {2, temProtection, u"Geheim", u"Geheim;0", vleInvalidCredentials},
    // The classic method: the text before ";" and the numeric key.
    {2, temClassic, u"Geheim;4711", u"GEHEIM;4711", 0},
    {2, temClassic, u"Geheim;4711", u"Geheim;4712", vleInvalidCredentials},
    {2, temClassic, u"Geheim;4711", u"Geheim;zahl", vleInvalidCredentials},
    {2, temClassic, u"Geheim;4711", u"Geheim", vleInvalidCredentials},
    // Level 4: the marker is compared as written, the check text decides.
    {4, temProtection, u"Geheim", u"Geheim", 0},
    {4, temProtection, u"Geheim", u"GEHEIM", vleInvalidCredentials},
    {4, temFastEncrypt, u"Geheim", u"Geheim", 0},
    {4, temFastEncrypt, u"Geheim", u"Geheimx", vleInvalidCredentials},
    {4, temFastEncrypt, u"Geheim", u"", vleInvalidCredentials},
    {4, temBlowfish, u"Geheim", u"geheim", vleInvalidCredentials},
    {4, temRijndael, u"Geheim", u"", vleInvalidCredentials},
    // Level 5: the method byte decides what is needed.
    {5, temProtection, u"Geheim", u"Geheim", 0},
    {5, temProtection, u"Geheim", u"Geheim2", vleInvalidCredentials},
    {5, temProtection, u"Geheim", u"", vleInvalidCredentials},
    {5, temClassic, u"Geheim;4711", u"Geheim;4712", vleInvalidCredentials},
    {5, temClassic, u"Geheim;4711", u"Geheim", vleInvalidCredentials},
    {5, temFastEncrypt, u"Geheim", u"Falsch", vleInvalidCredentials},
    {5, temBlowfish, u"Geheim", u"", vleInvalidCredentials},
    {5, temBlowfish, u"Geheim", u"Geheim", 0},
    {5, temRijndael, u"Geheim", u"Geheim ", vleInvalidCredentials},
};

// Named by the file system and the case's place in the table.
INSTANTIATE_TEST_SUITE_P(Matrix, DataFilePasswords,
                         ::testing::Combine(AllTestFileSystems(), ::testing::ValuesIn(kPasswordCases)),
                         [](const auto& i) {
                           // Combine runs through the table once for each file system, with the
                           // case changing fastest. The table has 28 rows, so index 30 gives 30 %
                           // 28 = 2, the third case under the second file system.
                           return TestFileSystemName(std::get<0>(i.param)) + "_" +
                                  std::to_string(i.index % std::size(kPasswordCases));
                         });

// --- creating ----------------------------------------------------------------------

class DataFileCreate : public DataFileTest {};
INSTANTIATE_TEST_SUITE_P(FileSystems, DataFileCreate, AllTestFileSystems(), KindName);

// The refusal has to come before anything is written: the five bytes stay, the write counter is
// still 0, and one error with the positive number and the file's name is reported.
TEST_P(DataFileCreate, RefusesAnExistingFileAndLeavesItUntouched) {
  env.SetBytes("da.dat", {1, 2, 3, 4, 5});
  auto f = env.Make("da.dat");
  f->SetLevel(4);
  ASSERT_EQ(AddSampleColumns(*f), 0);
  EXPECT_EQ(f->CreateFile(nullptr, nullptr), -vleTableFileExists);
  EXPECT_EQ(env.Bytes("da.dat"), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(env.fs.writes, 0);
  ASSERT_EQ(env.errors.size(), 1u);
  EXPECT_EQ(env.errors[0], std::make_pair(static_cast<int>(vleTableFileExists), std::string("da.dat")));
}

// The cases share the name "c.dat". That works because a refused creation leaves nothing behind; a
// leftover file would also turn the next case's status into vleTableFileExists.
TEST_P(DataFileCreate, FailuresLeaveNoFile) {
  struct Case {
    int level;
    TVlnEncryptionMethod method;
    const char16_t* password;
    int status;
  } cases[] = {
      {3, temFastEncrypt, u"Geheim", -vleLevelUnsupported},
      {2, temBlowfish, u"Geheim", -vleLevelUnsupported},
      {5, temDefault, u"Geheim", -vleLevelUnsupported},
      {4, temProtection, u"", -vleBadPassword},
      {2, temClassic, u"Geheim", -vleBadPassword},       // no ";"
      {2, temClassic, u"Geheim;zahl", -vleBadPassword},  // key not a number
      {2, temProtection, u"Ge;heim", -vleBadPassword},   // would read back as classic
      {5, temBlowfish, u"", -vleBadPassword},
      {5, temClassic, u"Geheim", -vleBadPassword},
      // 41 characters do not fit the level 5 password field.
      {5, temProtection, u"12345678901234567890123456789012345678901", -vleBadPassword},
  };
  for (const Case& c : cases) {
    // A new object for each case, so no columns, level or password carry over from the one before.
    auto f = env.Make("c.dat");
    f->SetLevel(static_cast<int16_t>(c.level));
    f->SetEncryptionMethod(c.method);
    f->SetPassword(c.password);
    ASSERT_EQ(AddSampleColumns(*f), 0);
    EXPECT_EQ(f->CreateFile(nullptr, nullptr), c.status) << c.level << "/" << static_cast<int>(c.method);
    EXPECT_FALSE(f->IsOpen());
    EXPECT_FALSE(env.fs.FileExists("c.dat"));
  }
  // Without columns nothing could be read back.
  auto f = env.Make("c.dat");
  EXPECT_EQ(f->CreateFile(nullptr, nullptr), -vleNoDefinition);
  EXPECT_FALSE(env.fs.FileExists("c.dat"));
}

// The same object is used for both failures, so a creation that failed must leave it closed and
// ready for another try. In the second round the file can be created but not filled, and it has to
// be removed again.
TEST_P(DataFileCreate, FileSystemFailuresGiveWriteError) {
  env.fs.failCreates = true;
  auto f = env.Make("w.dat");
  ASSERT_EQ(AddSampleColumns(*f), 0);
  EXPECT_EQ(f->CreateFile(nullptr, nullptr), -vleWriteError);
  EXPECT_FALSE(f->IsOpen());
  env.fs.failCreates = false;

  env.fs.failWrites = true;
  EXPECT_EQ(f->CreateFile(nullptr, nullptr), -vleWriteError);
  EXPECT_FALSE(f->IsOpen());
  env.fs.failWrites = false;
  EXPECT_FALSE(env.fs.FileExists("w.dat"));
}

// Each case adds one field to a table that already has "Name". The limits are tested from both
// sides: 16 enumeration values are refused and 15 accepted, and at level 3 an expression of 256
// characters is refused and one of 255 accepted, while level 5 takes 300. A range such as "1;5"
// with flag 2 is good at level 3 but not at level 5.
TEST_P(DataFileCreate, AddFieldChecksInOrder) {
  struct Case {
    int level;
    const char* name;
    int type;
    // An owning string, since some rows build their text at run time from repeated digits; a
    // pointer would outlive it.
    std::u16string expression;
    const char16_t* specification;
    uint32_t flags;
    int32_t size;
    // 0 means accepted; otherwise the negated error number that AddField has to return.
    int status;
  } cases[] = {
      {4, "A", 22, u"", u"", 0, 0, -vleUnknownFieldType},
      {4, "A", -1, u"", u"", 0, 0, -vleUnknownFieldType},
      {4, "A", 14, u"", u"", 0, 0, -vleUnknownFieldType},
      {3, "A", 1, u"", u"", 0, 256, -vleLevelUnsupported},
      {4, "A", 1, u"", u"", 0, 32766, -vleLevelUnsupported},
      {4, "A", 18, u"", u"", 0, 16383, -vleLevelUnsupported},
      {3, "A", 18, u"", u"", 0, 256, -vleLevelUnsupported},
      {4, "A", 1, u"", u"", 0, 0, -vleFieldSizeZero},
      {4, "A", 18, u"", u"", 0, -3, -vleFieldSizeZero},
      {2, "A", 16, u"", u"", 0, 0, -vleLevelUnsupported},
      {2, "A", 21, u"", u"", 0, 0, -vleLevelUnsupported},
      {3, "A", 2, u"1+1", u"", 0, 0, -vleLevelUnsupported},
      {4, "A", 7, u"x", u"", 0, 0, -vleLevelUnsupported},
      {4, "A", 12, u"x", u"", 0, 0, -vleLevelUnsupported},
      {5, "A", 2, u"1;5", u"", 2, 0, -vleLevelUnsupported},
      {4, "A", 8, u"", u"a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p", 0, 0, -vleLevelUnsupported},
      {3, "1A", 2, u"", u"", 0, 0, -vleInvalidIdentifier},
      {3, "A B", 2, u"", u"", 0, 0, -vleInvalidIdentifier},
      {4, "", 2, u"", u"", 0, 0, -vleInvalidIdentifier},
      {4, "A\x1f", 2, u"", u"", 0, 0, -vleInvalidIdentifier},
      {4, "Name", 2, u"", u"", 0, 0, -vleDuplicateIdentifier},
      {4, "NAME", 2, u"", u"", 0, 0, -vleDuplicateIdentifier},
      {4, "A", 2, u"1;", u"", 2, 0, -vleInvalidRange},
      {4, "A", 2, u"x;5", u"", 2, 0, -vleInvalidRange},
      {3, "A", 2, std::u16string(256, u'1'), u"", 1, 0, -vleExpressionTooLong},
      // accepted
      {4, "1 A", 2, u"", u"", 0, 0, 0},
      {3, "\xC4pfel_1-x@\xDF", 2, u"", u"", 0, 0, 0},
      {4, "A", 8, u"", u"a,b,c,d,e,f,g,h,i,j,k,l,m,n,o", 0, 0, 0},
      {3, "A", 2, u"1;5", u"", 2, 0, 0},
      {3, "A", 2, std::u16string(255, u'1'), u"", 1, 0, 0},
      {5, "A", 2, std::u16string(300, u'1'), u"", 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The environment serves all rows, and each refused row expects exactly one error in the list.
    env.errors.clear();
    auto f = env.Make("x.dat");
    f->SetLevel(static_cast<int16_t>(c.level));
    // Needed for the duplicate cases: "NAME" must clash with it, so names are compared without
    // regard to case.
    ASSERT_EQ(f->AddField("Name", 1, u"", u"", 0, 10), 0);
    const uint16_t before = f->RecordLength();
    EXPECT_EQ(f->AddField(c.name, c.type, c.expression, c.specification, c.flags, c.size), c.status)
        << c.level << " " << c.name << " " << c.type;
    // A refused field must leave the definition as it was, in the number of fields and in the
    // record length. Otherwise the columns added after it would get wrong offsets.
    if (c.status < 0) {
      EXPECT_EQ(f->GetFieldCount(), 1);
      EXPECT_EQ(f->RecordLength(), before);
      ASSERT_EQ(env.errors.size(), 1u);
      EXPECT_EQ(env.errors[0].first, -c.status);
      EXPECT_EQ(env.errors[0].second, c.name);
    } else {
      EXPECT_EQ(f->GetFieldCount(), 2);
    }
  }
}

// Follows the layout from the arguments of AddField to the offsets in the record, then tries the
// limits on links, columns and record length from both sides.
TEST_P(DataFileCreate, ColumnSizesAndLimits) {
  auto f = env.Make("s.dat");
  f->SetLevel(4);
  ASSERT_EQ(f->AddField("Lang", 1, u"", u"", 0, 256), 0);
  ASSERT_EQ(f->AddField("LangNull", 1, u"", u"", 0x20, 256), 0);
  ASSERT_EQ(f->AddField("Kurz", 1, u"", u"", 0, 255), 0);
  ASSERT_EQ(f->AddField("Breit", 18, u"", u"", 0, 10), 0);
  ASSERT_EQ(f->AddField("Wann", 13, u"", u"", 0, 0), 0);
  ASSERT_EQ(f->AddField("Datum", 6, u"", u"", 0x28, 0), 0);
  ASSERT_EQ(f->AddField("Bezug", 12, u"", u"Dir/Adressen.dat", 0, 0), 0);
  ASSERT_EQ(f->AddField("Kunde", 10, u"", u"C:\\Daten\\Kunden.dat", 0, 0), 0);
  TColumnDefinition c;
  ASSERT_TRUE(f->GetColumnDef(1, c));
  // Strings longer than 255 characters carry a two-byte length, shorter ones a single byte: 256 +
  // 2 = 258 here, and 255 + 1 = 256 for the third column.
  EXPECT_EQ(c.OccupiedBytes(), 258);
  EXPECT_EQ(c.width, 40);
  EXPECT_EQ(VlnFieldCharCapacity(c), 256);
  ASSERT_TRUE(f->GetColumnDef(2, c));
  // One byte more than "Lang" for the null flag: 1 + 2 + 256. Asking with 0x20 alone is enough, as
  // the column then reports 0x28.
  EXPECT_EQ(c.OccupiedBytes(), 259);
  EXPECT_EQ(c.flags, 0x28u);
  EXPECT_EQ(VlnFieldCharCapacity(c), 256);
  ASSERT_TRUE(f->GetColumnDef(3, c));
  EXPECT_EQ(c.OccupiedBytes(), 256);
  EXPECT_EQ(VlnFieldCharCapacity(c), 255);
  ASSERT_TRUE(f->GetColumnDef(4, c));
  // Type 18 stores two bytes for each character behind a two-byte length: 2 + 2 * 10 = 22, for a
  // capacity of 10 characters.
  EXPECT_EQ(c.OccupiedBytes(), 22);
  EXPECT_EQ(VlnFieldCharCapacity(c), 10);
  ASSERT_TRUE(f->GetColumnDef(5, c));
  EXPECT_EQ(c.width, 3);
  EXPECT_EQ(c.OccupiedBytes(), 4);
  ASSERT_TRUE(f->GetColumnDef(6, c));
  EXPECT_EQ(c.flags, 0x20u) << "a date needs no null-flag byte";
  EXPECT_EQ(c.OccupiedBytes(), 4);
  ASSERT_TRUE(f->GetColumnDef(7, c));
  EXPECT_EQ(c.size, -1);
  // Directory and extension are taken off the specification; the last column shows the same for a
  // path with a drive and backslashes.
  EXPECT_EQ(c.linkedTable, "Adressen");
  ASSERT_TRUE(f->GetColumnDef(8, c));
  EXPECT_EQ(c.linkedTable, "Kunden");
  // The running sum of the occupied bytes: 258, then + 259 = 517, + 256 = 773, + 22 = 795, + 4 =
  // 799, + 4 = 803. The seventh column takes no room in the record, so the eighth starts at 803
  // too.
  EXPECT_EQ(f->ColumnOffsets(), (std::vector<int16_t>{0, 258, 517, 773, 795, 799, 803, 803}));
  // Column numbers run from 1 to 8; a number on either side of that answers false.
  EXPECT_FALSE(f->GetColumnDef(9, c));
  EXPECT_FALSE(f->GetColumnDef(0, c));

  // Below level 4 a string cannot be NULL: no byte, no flag.
  auto g = env.Make("t.dat");
  g->SetLevel(3);
  ASSERT_EQ(g->AddField("S", 1, u"", u"", 0x28, 10), 0);
  ASSERT_EQ(g->AddField("T", 13, u"", u"", 0, 0), 0);
  ASSERT_EQ(g->AddField("F", 3, u"", u"", 0, 0x13), 0);
  ASSERT_TRUE(g->GetColumnDef(1, c));
  EXPECT_EQ(c.flags, 0u);
  EXPECT_EQ(c.OccupiedBytes(), 11);
  ASSERT_TRUE(g->GetColumnDef(2, c));
  EXPECT_EQ(c.width, 2);
  EXPECT_EQ(c.OccupiedBytes(), 2);
  ASSERT_TRUE(g->GetColumnDef(3, c));
  EXPECT_EQ(c.width, 3);
  // For type 3 the size argument is no byte count: 0x13 leads to a width of 3 and to 8 occupied
  // bytes.
  EXPECT_EQ(c.OccupiedBytes(), 8);

  // Nine indexed links; a tenth only without an index of its own.
  auto h = env.Make("l.dat");
  for (int i = 0; i < 9; ++i) ASSERT_EQ(h->AddField("L" + std::to_string(i), 10, u"", u"T", 0, 0), 0);
  EXPECT_EQ(h->AddField("L9", 10, u"", u"T", 0, 0), -vleTooManyLinks);
  EXPECT_EQ(h->AddField("L9", 10, u"", u"T", 0x40, 0), 0);

  // 1000 columns, and a record of at most 32767 bytes.
  auto m = env.Make("m.dat");
  // Columns of type 4 take one byte each, so a thousand of them stay far below the record limit
  // and the next refusal is due to the number alone.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(m->AddField("C" + std::to_string(i), 4, u"", u"", 0, 0), 0);
  env.errors.clear();
  EXPECT_EQ(m->AddField("Zuviel", 4, u"", u"", 0, 0), -vleTooManyColumns);
  // The text is empty here, unlike the refusals tested above, which report the name of the field.
  EXPECT_EQ(env.errors.at(0).second, "");
  auto r = env.Make("r.dat");
  // The string takes 32764 + 2 = 32766 bytes, which leaves one. A type 2 column needs more than
  // that and is refused, while the one-byte type 4 column fills the record to exactly 32767.
  ASSERT_EQ(r->AddField("A", 1, u"", u"", 0, 32764), 0);
  EXPECT_EQ(r->AddField("B", 2, u"", u"", 0, 0), -vleTooManyColumns);
  EXPECT_EQ(r->AddField("B", 4, u"", u"", 0, 0), 0);
  EXPECT_EQ(r->RecordLength(), 32767);
}

// Walks the counter through its rules at levels 2, 4 and 5 and looks for it in the stored header.
// In between it covers tables with no record-id column, where the counter calls must not take
// other header bytes for a number.
TEST_P(DataFileCreate, RecordIdColumnAndCounter) {
  // A record id added with a negative size is no record-id column.
  auto f = env.Make("n.dat");
  f->SetLevel(4);
  ASSERT_EQ(f->AddField("Nr", 9, u"", u"", 0, -1), 0);
  ASSERT_EQ(f->AddField("Name", 1, u"", u"", 0, 10), 0);
  std::vector<uint8_t> rec(f->RecordLength(), 0x11);
  // Starts at a value that the failing call has to replace, so the INT32_MIN below is known to
  // come from GetRecordId.
  int32_t id = 5;
  EXPECT_EQ(f->GetRecordId(rec.data(), id), -1);
  EXPECT_EQ(id, INT32_MIN);
  EXPECT_EQ(f->SetRecordId(rec.data(), 3), -1);
  EXPECT_FALSE(f->HasRecordId());

  for (int level : {2, 4, 5}) {
    const std::string name = "id" + std::to_string(level) + ".dat";
    auto g = env.Make(name);
    g->SetLevel(static_cast<int16_t>(level));
    ASSERT_EQ(g->AddField("Name", 1, u"", u"", 0, 10), 0);
    // The size of a record-id column is the first number to give out, so the counter starts at
    // 100.
    ASSERT_EQ(g->AddField("Nr", 9, u"", u"", 0, 100), 0);
    ASSERT_EQ(g->CreateFile(nullptr, nullptr), 0);
    EXPECT_EQ(g->GetIdCounter(), 100);
    std::vector<uint8_t> r(g->RecordLength(), 0);
    g->SetRecordId(r.data(), 7);
    g->AssignNextId(r.data());  // below the counter: takes it
    g->GetRecordId(r.data(), id);
    EXPECT_EQ(id, 100);
    EXPECT_EQ(g->GetIdCounter(), 101);
    g->SetRecordId(r.data(), 500);
    g->AssignNextId(r.data());  // above: kept
    EXPECT_EQ(g->GetIdCounter(), 501);
    // A number is taken back just when it was the last one given out: the counter stands at 501,
    // so 499 changes nothing and 500 lowers it to 500.
    g->ReturnId(499);
    EXPECT_EQ(g->GetIdCounter(), 501);
    g->ReturnId(500);
    EXPECT_EQ(g->GetIdCounter(), 500);
    g->SetRecordId(r.data(), 800);
    // Raising moves the counter behind the number in the record, 800 + 1 = 801, and never down
    // again, as the record with number 3 shows.
    g->RaiseIdCounter(r.data());
    EXPECT_EQ(g->GetIdCounter(), 801);
    g->SetRecordId(r.data(), 3);
    g->RaiseIdCounter(r.data());
    EXPECT_EQ(g->GetIdCounter(), 801);
    const uint64_t header = g->HeaderSize();
    EXPECT_EQ(g->Flush(), 0);
    g->CloseFile();
    const std::vector<uint8_t> bytes = env.Bytes(name);
    // Level 5 has the counter at a fixed place, levels 2 and 4 in the last four bytes of the
    // header. The header size is therefore taken before the file is closed.
    const size_t at = level == 5 ? 15 : static_cast<size_t>(header - 4);
    EXPECT_EQ(ThvMemory::ReadInteger(bytes.data(), at), 801) << level;
    auto h = OpenSample(env, name, u"");
    ASSERT_TRUE(h->IsOpen());
    EXPECT_EQ(h->GetIdCounter(), 801);
    EXPECT_EQ(h->AutoIncrementStart(), 801);
  }

  // Without a record-id column the last header bytes are not a counter.
  auto k = env.Make("k.dat");
  k->SetLevel(2);
  ASSERT_EQ(k->AddField("Name", 1, u"", u"", 0, 10), 0);
  ASSERT_EQ(k->CreateFile(nullptr, nullptr), 0);
  env.errors.clear();
  EXPECT_EQ(k->GetIdCounter(), 0);
  EXPECT_EQ(k->SetIdCounter(9), -vleNoRecordIdColumn);
  // Reading the counter of such a table gives 0 in silence; trying to set it is what reports the
  // one error.
  EXPECT_EQ(env.errors.size(), 1u);
}

// --- records -------------------------------------------------------------------------

class DataFileRecords : public DataFileTest {};
INSTANTIATE_TEST_SUITE_P(FileSystems, DataFileRecords, AllTestFileSystems(), KindName);

// Checks the answers at both ends of an empty and of a filled table, and that reading and writing
// go by the place in the file rather than by the record count.
TEST_P(DataFileRecords, NavigationAndBounds) {
  auto f = CreateSample(env, "n.dat", 4, temNone, u"");
  EXPECT_EQ(f->FirstRecord(), -vleRecordNotFound);
  EXPECT_EQ(f->LastRecord(), -vleRecordNotFound);
  EXPECT_EQ(f->DropLastRecord(), -vleRecordNotFound);
  for (int i = 1; i <= 3; ++i) {
    std::vector<uint8_t> rec = SampleRecord(*f, "x", 1, i);
    ASSERT_EQ(f->AppendRecord(rec.data()), i);
  }
  EXPECT_EQ(f->FirstRecord(), 1);
  EXPECT_EQ(f->LastRecord(), 3);
  EXPECT_EQ(f->NextRecord(0), 1);
  EXPECT_EQ(f->NextRecord(2), 3);
  EXPECT_EQ(f->NextRecord(3), -vleRecordNotFound);
  EXPECT_EQ(f->PriorRecord(2), 1);
  EXPECT_EQ(f->PriorRecord(1), -vleRecordNotFound);
  EXPECT_EQ(f->DataEnd(), static_cast<int64_t>(f->HeaderSize()) + 3 * f->RecordLength());
  EXPECT_TRUE(f->CanAppend());

  env.errors.clear();
  std::vector<uint8_t> rec(f->RecordLength());
  // Three calls fail but two errors are reported: reading record 0 is an ordinary "not found"
  // answer, while writing it and reading past the file's end count as errors.
  EXPECT_EQ(f->ReadRecord(0, rec.data()), -vleRecordNotFound);
  EXPECT_EQ(f->WriteRecord(0, rec.data()), -vleWriteError);
  EXPECT_EQ(f->ReadRecord(1000, rec.data()), -vleReadError);  // past the file's end
  ASSERT_EQ(env.errors.size(), 2u);
  EXPECT_EQ(env.errors[0], std::make_pair(static_cast<int>(vleWriteError), std::string("n.dat")));
  EXPECT_EQ(env.errors[1], std::make_pair(static_cast<int>(vleReadError), std::string("n.dat")));

  // A write past the end grows the file; the count is the caller's.
  std::vector<uint8_t> far = SampleRecord(*f, "weit", 5, 5);
  // Record 100 lies beyond the count of 3 and can still be written and read. Callers therefore
  // have to compare a record number with RecordCount() themselves.
  EXPECT_EQ(f->WriteRecord(100, far.data()), 0);
  EXPECT_EQ(f->RecordCount(), 3);
  EXPECT_EQ(f->ReadRecord(100, rec.data()), 0);
  EXPECT_EQ(NameOf(*f, rec), "weit");
}

TEST_P(DataFileRecords, RecordsAcrossPageEndsAreStoredByteForByte) {
  // Written and read with the pages a new file gets (a power of two), then
  // read and rewritten through pages of 3000 bytes; records lie across page
  // ends in both.
  auto f = CreateSample(env, "p.dat", 5, temNone, u"");
  const size_t header = f->HeaderSize(), length = static_cast<size_t>(f->RecordLength());
  constexpr int kRecords = 600;
  // The round changes name and amount, so the second pass cannot succeed on bytes left by the
  // first: record 5 is "n5" with amount 6 in round 1 and "n10" with amount 7 in round 2.
  auto record = [&](TVlnDataFile1& file, int i, int round) {
    return SampleRecord(file, "n" + std::to_string(i * round), static_cast<int16_t>(i + round), i);
  };
  // Every record read back and as stored, byte for byte.
  auto expectStored = [&](TVlnDataFile1& file, int round) {
    ASSERT_EQ(file.Flush(), 0);
    const std::vector<uint8_t> bytes = env.Bytes("p.dat");
    ASSERT_GE(bytes.size(), header + kRecords * length);
    // Forces the reads below to load the pages again; without this they could be answered from the
    // cache and would say nothing about the file.
    file.Storage().ReleaseTiles();
    std::vector<uint8_t> back(length);
    for (int i = 1; i <= kRecords; ++i) {
      const std::vector<uint8_t> expected = record(file, i, round);
      const auto at = bytes.begin() + static_cast<std::ptrdiff_t>(header + static_cast<size_t>(i - 1) * length);
      ASSERT_EQ(std::vector<uint8_t>(at, at + static_cast<std::ptrdiff_t>(length)), expected) << i;
      ASSERT_EQ(file.ReadRecord(i, back.data()), 0);
      ASSERT_EQ(back, expected) << i;
    }
  };
  // Ensures that the test tests something: if the record length divided the page size, records
  // might never lie across a page end.
  ASSERT_NE(static_cast<size_t>(f->Storage().PageSize()) % length, 0u);
  for (int i = 1; i <= kRecords; ++i) ASSERT_EQ(f->AppendRecord(record(*f, i, 1).data()), i);
  ASSERT_NO_FATAL_FAILURE(expectStored(*f, 1));
  // The first object has to go before the page size changes, so that no pages of the old size are
  // in use by it.
  f.reset();

  env.fs.SetPageSize(3000);
  auto g = OpenSample(env, "p.dat", u"");
  ASSERT_TRUE(g->IsOpen());
  ASSERT_EQ(g->Storage().PageSize(), 3000);
  ASSERT_NO_FATAL_FAILURE(expectStored(*g, 1));
  for (int i = 1; i <= kRecords; ++i) ASSERT_EQ(g->WriteRecord(i, record(*g, i, 2).data()), 0);
  ASSERT_NO_FATAL_FAILURE(expectStored(*g, 2));
  g.reset();
  env.fs.SetPageSize(8192);
}

// The file grows in steps of whole 8192-byte pages and is cut back at a flush when the count has
// dropped. The cut must still leave room for the header and the records that remain.
TEST_P(DataFileRecords, StoredCountSizesTheFile) {
  auto f = CreateSample(env, "g.dat", 3, temNone, u"");
  const uint64_t header = f->HeaderSize();
  std::vector<uint8_t> rec = SampleRecord(*f, "x", 1, 1);
  for (int i = 0; i < 500; ++i) ASSERT_GT(f->AppendRecord(rec.data()), 0);
  ASSERT_EQ(f->Flush(), 0);
  const uint64_t full = env.Bytes("g.dat").size();
  EXPECT_GE(full, header + 500u * f->RecordLength());
  EXPECT_EQ(full % 8192, 0u);
  while (f->RecordCount() > 1) ASSERT_EQ(f->DropLastRecord(), 0);
  ASSERT_EQ(f->Flush(), 0);
  const uint64_t cut = env.Bytes("g.dat").size();
  EXPECT_LT(cut, full);
  EXPECT_GE(cut, header + f->RecordLength());
}

TEST_P(DataFileRecords, FlushFailureIsAWriteError) {
  auto f = CreateSample(env, "f.dat", 5, temNone, u"");
  std::vector<uint8_t> rec = SampleRecord(*f, "x", 1, 1);
  ASSERT_EQ(f->AppendRecord(rec.data()), 1);
  env.errors.clear();
  env.fs.failWrites = true;
  EXPECT_EQ(f->Flush(), -vleWriteError);
  env.fs.failWrites = false;
  ASSERT_EQ(env.errors.size(), 1u);
  EXPECT_EQ(env.errors[0].first, vleWriteError);
  // The failed flush must not have marked the pages as written; the same call succeeds as soon as
  // the file system writes again.
  EXPECT_EQ(f->Flush(), 0);
}

// Two objects with separate caches hold the same file. What one stores stays unseen by the other
// until Refresh() reads the count and the pages anew.
TEST_P(DataFileRecords, RefreshSeesWhatAnotherCacheStored) {
  CreateSample(env, "r.dat", 4, temBlowfish, u"pw")->CloseFile();
  auto f = OpenSample(env, "r.dat", u"pw");
  ASSERT_TRUE(f->IsOpen());
  // A second page manager stands for another process with its own cache.
  TVlnPageManager other;
  auto storage = std::make_unique<TVlnClientStorage>(other, 2, &env.fs);
  storage->SetName("r.dat");
  TVlnDataFile1 g(std::move(storage), nullptr);
  g.SetPassword(u"pw");
  ASSERT_EQ(g.OpenFile(false, false, nullptr, nullptr), 0);
  std::vector<uint8_t> rec = SampleRecord(g, "von g", 3, 1);
  ASSERT_EQ(g.AppendRecord(rec.data()), 1);
  ASSERT_EQ(g.Flush(), 0);
  // Still the count from opening, as f has not looked at the file since.
  EXPECT_EQ(f->RecordCount(), 0);
  ASSERT_EQ(f->Refresh(), 0);
  EXPECT_EQ(f->RecordCount(), 1);
  std::vector<uint8_t> seen(f->RecordLength());
  ASSERT_EQ(f->ReadRecord(1, seen.data()), 0);
  EXPECT_EQ(NameOf(*f, seen), "von g");
  g.CloseFile();
}

// Appends not yet flushed when the file is read again: the release of the
// cached pages must not take them along, nor the count they raised.
TEST_P(DataFileRecords, RefreshKeepsAppendsNotYetFlushed) {
  auto f = CreateSample(env, "p.dat", 5, temNone, u"");
  std::vector<uint8_t> first = SampleRecord(*f, "eins", 1, 1);
  ASSERT_EQ(f->AppendRecord(first.data()), 1);
  ASSERT_EQ(f->Flush(), 0);
  for (int i = 2; i <= 3; ++i) {
    std::vector<uint8_t> rec = SampleRecord(*f, "Satz " + std::to_string(i), static_cast<int16_t>(i), i);
    ASSERT_EQ(f->AppendRecord(rec.data()), i);
  }
  // The raised count exists in memory alone at this point. Refresh() has to write it and the two
  // records before it lets go of the pages, or reading the header again would bring the count back
  // to 1.
  ASSERT_TRUE(f->CountPending());
  ASSERT_EQ(f->Refresh(), 0);
  EXPECT_EQ(f->RecordCount(), 3);
  std::vector<uint8_t> seen(f->RecordLength());
  for (int i = 2; i <= 3; ++i) {
    ASSERT_EQ(f->ReadRecord(i, seen.data()), 0);
    EXPECT_EQ(NameOf(*f, seen), "Satz " + std::to_string(i));
  }
  f->CloseFile();
  // A second object proves that the records reached the file and did not just survive in the cache
  // of the first.
  auto g = OpenSample(env, "p.dat", u"");
  ASSERT_TRUE(g->IsOpen());
  EXPECT_EQ(g->RecordCount(), 3);
  ASSERT_EQ(g->ReadRecord(3, seen.data()), 0);
  EXPECT_EQ(NameOf(*g, seen), "Satz 3");
}

// A refresh that cannot write the pending appends says so and keeps them
// for the next flush.
TEST_P(DataFileRecords, RefreshThatCannotWriteThePendingAppendsFailsAndKeepsThem) {
  auto f = CreateSample(env, "q.dat", 4, temNone, u"");
  std::vector<uint8_t> rec = SampleRecord(*f, "zwei", 2, 1);
  ASSERT_EQ(f->AppendRecord(rec.data()), 1);
  env.errors.clear();
  env.fs.failWrites = true;
  EXPECT_EQ(f->Refresh(), -vleWriteError);
  // The repeated call tells a kept change from a lost one: had the first failure dropped the
  // pending append, there would be nothing to write and the second refresh would succeed.
  EXPECT_EQ(f->Refresh(), -vleWriteError) << "still pending after the first failure";
  env.fs.failWrites = false;
  ASSERT_EQ(env.errors.size(), 2u);
  EXPECT_EQ(env.errors[0].first, vleWriteError);
  EXPECT_EQ(f->RecordCount(), 1);
  ASSERT_EQ(f->Refresh(), 0);
  EXPECT_EQ(f->RecordCount(), 1);
  std::vector<uint8_t> seen(f->RecordLength());
  ASSERT_EQ(f->ReadRecord(1, seen.data()), 0);
  EXPECT_EQ(NameOf(*f, seen), "zwei");
}

// Discarding throws away what was written since the last flush. The record "eins" is flushed first
// for that reason, and the overwriting "zwei" is not.
TEST_P(DataFileRecords, ReopenAndDiscard) {
  auto f = CreateSample(env, "d.dat", 4, temNone, u"");
  std::vector<uint8_t> rec = SampleRecord(*f, "eins", 1, 1);
  ASSERT_EQ(f->AppendRecord(rec.data()), 1);
  ASSERT_EQ(f->Flush(), 0);
  std::vector<uint8_t> other = SampleRecord(*f, "zwei", 2, 1);
  ASSERT_EQ(f->WriteRecord(1, other.data()), 0);
  f->DiscardChanges();
  std::vector<uint8_t> seen(f->RecordLength());
  ASSERT_EQ(f->ReadRecord(1, seen.data()), 0);
  EXPECT_EQ(NameOf(*f, seen), "eins");
  f->ReopenFile();
  ASSERT_EQ(f->ReadRecord(1, seen.data()), 0);
  EXPECT_EQ(NameOf(*f, seen), "eins");
}

// A delete reads the last record to fill the gap, writes it there and drops
// the last place; the last record is read through a site of its own.  Every
// read must still give what the records are now, whatever moved the end
// (appends, drops, a write to the last place, emptying, a discard, another
// process's change, a reopen), over tile ends.
TEST_P(DataFileRecords, TheLastRecordReadsAsItStandsWhateverMovedTheEnd) {
  CreateSample(env, "l.dat", 5, temBlowfish, u"Gx")->CloseFile();
  auto f = OpenSample(env, "l.dat", u"Gx");
  ASSERT_TRUE(f->IsOpen());
  // The expected contents, changed alongside the file by the helpers below; place n of the file is
  // element n - 1 here.
  std::vector<std::vector<uint8_t>> kept;  // the records as they stand
  std::vector<std::vector<uint8_t>> flushed;
  int made = 0;
  // Numbers the records consecutively so that no two are alike and a stale one is recognised. The
  // remainder keeps the amount within 16 bits.
  auto fresh = [&](TVlnDataFile1& file) {
    ++made;
    return SampleRecord(file, "S" + std::to_string(made), static_cast<int16_t>(made % 30000), made);
  };
  // The record goes into the model first, so its new size is also the record number that
  // AppendRecord must return. The buffer passed is the model's own, which relies on the file
  // handing it back in clear.
  auto append = [&](int count) {
    for (int i = 0; i < count; ++i) {
      kept.push_back(fresh(*f));
      ASSERT_EQ(f->AppendRecord(kept.back().data()), static_cast<int32_t>(kept.size()));
    }
  };
  std::vector<uint8_t> seen(f->RecordLength());
  auto readLast = [&](const char* step) {
    ASSERT_EQ(f->RecordCount(), static_cast<int32_t>(kept.size())) << step;
    if (kept.empty()) return;
    ASSERT_EQ(f->ReadRecord(f->RecordCount(), seen.data()), 0) << step;
    ASSERT_EQ(seen, kept.back()) << step;
  };
  // The delete as the table makes it: the last record fills record n's place.
  auto remove = [&](int32_t n) {
    const int32_t count = f->RecordCount();
    std::vector<uint8_t> last(f->RecordLength());
    if (n < count) {
      ASSERT_EQ(f->ReadRecord(count, last.data()), 0);
      ASSERT_EQ(last, kept.back()) << "last of " << count;
      ASSERT_EQ(f->WriteRecord(n, last.data()), 0);
      kept[static_cast<size_t>(n - 1)] = kept.back();
    }
    ASSERT_EQ(f->DropLastRecord(), 0);
    kept.pop_back();
  };
  // Whole records in a tile, used to choose step sizes that are sure to cross tile ends.
  const int32_t perTile = static_cast<int32_t>(8192 / f->RecordLength());
  // A fixed start value makes the sequence the same on each run, so a failure can be repeated. The
  // generator below drops the low eight bits of its state, which in such generators repeat after
  // short periods.
  uint32_t seed = 7;
  auto random = [&](int32_t below) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(below));
  };

  struct Step {
    const char* name;
    std::function<void()> run;
  };
  // The order matters, because each step goes on from the records the one before it left. The
  // discard, for instance, returns to the state saved by the step "flushed" and would have nothing
  // to return to without it.
  const std::vector<Step> steps = {
      {"appends over three tiles", [&] { append(3 * perTile + 5); }},
      {"deletes of random records", [&] { for (int i = 0; i < perTile + 3; ++i) remove(1 + random(f->RecordCount())); }},
      {"the last record deleted itself", [&] { remove(f->RecordCount()); }},
      {"a write into the last place", [&] {
         kept.back() = fresh(*f);
         ASSERT_EQ(f->WriteRecord(f->RecordCount(), kept.back().data()), 0);
       }},
      {"drops back over a tile end", [&] { for (int i = 0; i < perTile; ++i) remove(f->RecordCount()); }},
      {"appends after the drops", [&] { append(perTile / 2); }},
      {"flushed", [&] {
         ASSERT_EQ(f->Flush(), 0);
         flushed = kept;
       }},
      {"deletes and appends discarded", [&] {
         for (int i = 0; i < 5; ++i) remove(1 + random(f->RecordCount()));
         append(perTile + 1);
         readLast("before the discard");
         // Drops the unflushed deletes and appends from the cache. The object's count still
         // includes them at this moment, hence the refresh before the model is set back.
         f->DiscardChanges();
         // The count is the header's again once read.
         ASSERT_EQ(f->Refresh(), 0);
         kept = flushed;
       }},
      {"the last record changed by another process", [&] {
         // A page manager of its own keeps this object from sharing cached pages with f. It drops
         // one record and rewrites the new last one, so both the end and the contents of the last
         // place change behind f.
         TVlnPageManager other;
         auto storage = std::make_unique<TVlnClientStorage>(other, 2, &env.fs);
         storage->SetName("l.dat");
         TVlnDataFile1 g(std::move(storage), nullptr);
         g.SetPassword(u"Gx");
         ASSERT_EQ(g.OpenFile(false, false, nullptr, nullptr), 0);
         ASSERT_EQ(g.DropLastRecord(), 0);
         kept.pop_back();
         kept.back() = fresh(g);
         ASSERT_EQ(g.WriteRecord(g.RecordCount(), kept.back().data()), 0);
         ASSERT_EQ(g.Flush(), 0);
         g.CloseFile();
         ASSERT_EQ(f->Refresh(), 0);
         flushed = kept;
       }},
      {"emptied and filled again", [&] {
         ASSERT_EQ(f->DeleteAll(), 0);
         kept.clear();
         readLast("emptied");
         append(perTile + 2);
       }},
      {"reopened", [&] {
         // Flushed before the reopen, so the file holds what the model expects when it is read
         // again.
         ASSERT_EQ(f->Flush(), 0);
         f->ReopenFile();
       }},
      {"deleted down to none", [&] { while (f->RecordCount() > 0) remove(1 + random(f->RecordCount())); }},
      {"one record again", [&] { append(1); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // A failed assertion inside a step or helper returns from that lambda alone; this macro stops
    // the test there, before later steps run on a model that no longer fits the file.
    ASSERT_NO_FATAL_FAILURE(step.run());
    ASSERT_NO_FATAL_FAILURE(readLast(step.name));
    // Reads the whole table after each step, since the record moved into a gap may lie anywhere
    // and not just at the end.
    for (int32_t i = 1; i <= f->RecordCount(); ++i) {
      ASSERT_EQ(f->ReadRecord(i, seen.data()), 0) << i;
      ASSERT_EQ(seen, kept[static_cast<size_t>(i - 1)]) << i;
    }
  }
}

// --- index names ----------------------------------------------------------------------

class DataFileIndexNames : public DataFileTest {};
INSTANTIATE_TEST_SUITE_P(FileSystems, DataFileIndexNames, AllTestFileSystems(), KindName);

// Fills the list to the limit of each level, tries one name more, then removes two and compares
// what a second object loads.
TEST_P(DataFileIndexNames, SaveAndLoadPerLevel) {
  for (int level = 1; level <= 5; ++level) {
    const std::string name = "i" + std::to_string(level) + ".dat";
    auto f = env.Make(name);
    f->SetLevel(static_cast<int16_t>(level));
    ASSERT_EQ(f->AddField("Name", 1, u"", u"", 0, 10), 0);
    ASSERT_EQ(f->CreateFile(nullptr, nullptr), 0);
    // 15 names at levels 1 to 3 and 50 at levels 4 and 5.
    const size_t capacity = level == 1 ? 15 : level <= 3 ? 15 : 50;
    for (size_t i = 0; i < capacity; ++i) f->IndexNames().push_back("Ind" + std::to_string(i) + "\xC4\xD6");
    EXPECT_EQ(f->SaveIndexList(), 0) << level;
    f->IndexNames().push_back("zuviel");
    EXPECT_EQ(f->SaveIndexList(), -vleTooManyIndexes) << level;
    // Positions count from 1: the first call takes off "zuviel" at the end, the second removes
    // "Ind1". That leaves one name fewer than the capacity, and "Ind2" moves up behind "Ind0".
    f->DeleteIndexName(static_cast<int>(capacity) + 1);
    f->DeleteIndexName(2);
    EXPECT_EQ(f->SaveIndexList(), 0);
    ASSERT_EQ(f->Flush(), 0);
    f->CloseFile();
    // Closing empties the list, so names needed later must be copied before it.
    EXPECT_TRUE(f->IndexNames().empty());

    auto g = OpenSample(env, name, u"");
    ASSERT_TRUE(g->IsOpen());
    ASSERT_EQ(g->IndexNames().size(), capacity - 1) << level;
    EXPECT_EQ(g->IndexNames()[0], "Ind0\xC4\xD6");
    EXPECT_EQ(g->IndexNames()[1], "Ind2\xC4\xD6");
    EXPECT_EQ(g->IndexNames().back(), "Ind" + std::to_string(capacity - 1) + "\xC4\xD6");
  }
  // Level 1 keeps names 6 and up in the side file; without it five remain.
  const std::vector<uint8_t> side = env.Bytes("i1.cin");
  // Ten places of 13 bytes, a length byte and up to 12 characters, for names 6 to 15.
  ASSERT_EQ(side.size(), 130u);
  // "Ind1" is gone, so the sixth name is "Ind6" with its two umlauts, 6 characters in all. The
  // umlauts are stored as other byte values than in memory, because the side file uses a different
  // code page.
  EXPECT_EQ(side[0], 6);
  EXPECT_EQ(std::string(side.begin() + 1, side.begin() + 7), "Ind6\x8E\x99");  // code page 850
  // Taken away beneath the test's file system wrapper. The table must still open, with the names
  // its own header holds.
  ASSERT_TRUE(env.Base().DeleteFile("i1.cin"));
  auto h = OpenSample(env, "i1.dat", u"");
  ASSERT_TRUE(h->IsOpen());
  EXPECT_EQ(h->IndexNames().size(), 5u);
}

// Creating has to store names already in the list, with no call of SaveIndexList: five in the
// table's header and the last two in the side file.
TEST_P(DataFileIndexNames, Level1CreateWritesTheSideFile) {
  auto f = env.Make("s.dat");
  f->SetLevel(1);
  ASSERT_EQ(f->AddField("Name", 1, u"", u"", 0, 10), 0);
  f->IndexNames() = {"a", "b", "c", "d", "e", "f6", "g7"};
  ASSERT_EQ(f->CreateFile(nullptr, nullptr), 0);
  f->CloseFile();
  const std::vector<uint8_t> side = env.Bytes("s.cin");
  ASSERT_EQ(side.size(), 130u);
  // The literal is split because a hexadecimal escape takes in all hex digits that follow; written
  // together, the "f6" would become part of the escape and not text.
  EXPECT_EQ(std::string(side.begin(), side.begin() + 3), "\x02" "f6");
  EXPECT_EQ(std::string(side.begin() + 13, side.begin() + 16), "\x02" "g7");
  // The header counts all seven names, including the two that lie in the side file.
  EXPECT_EQ(ThvMemory::ReadWord(env.Bytes("s.dat").data(), 8), 7);
  auto g = OpenSample(env, "s.dat", u"");
  ASSERT_TRUE(g->IsOpen());
  EXPECT_EQ(g->IndexNames(), (std::vector<std::string>{"a", "b", "c", "d", "e", "f6", "g7"}));

  // Sixteen names fit no level 1 table.
  auto h = env.Make("t.dat");
  h->SetLevel(1);
  ASSERT_EQ(h->AddField("Name", 1, u"", u"", 0, 10), 0);
  // One name above the limit. The check has to come before either file is made, as the two lines
  // after the creation show.
  h->IndexNames().assign(16, "x");
  EXPECT_EQ(h->CreateFile(nullptr, nullptr), -vleTooManyIndexes);
  EXPECT_FALSE(env.fs.FileExists("t.dat"));
  EXPECT_FALSE(env.fs.FileExists("t.cin"));
}

// --- old files ---------------------------------------------------------------------------

class DataFileRepairs : public DataFileTest {};
INSTANTIATE_TEST_SUITE_P(FileSystems, DataFileRepairs, AllTestFileSystems(), KindName);

// Opens one damaged file four times, from the ways that must not write to the one that may. The
// exclusive, writable opening comes last because it changes the bytes the others are compared
// with.
TEST_P(DataFileRepairs, CountBeyondTheRecordsIsLoweredAndStoredOnlyWhenExclusive) {
  // A level 2 file of 8192 bytes holding 60 whole records of 123 bytes after
  // its 748-byte header, whose count says 100.
  auto f = env.Make("c.dat");
  f->SetLevel(2);
  f->SetEncryptionMethod(temProtection);
  f->SetPassword(u"pw");
  ASSERT_EQ(f->AddField("Name", 1, u"", u"", 0, 122), 0);
  ASSERT_EQ(f->CreateFile(nullptr, nullptr), 0);
  // Pins the layout that the numbers rest on: (8192 - 748) / 123 = 60 whole records, each of 122
  // characters and a length byte.
  ASSERT_EQ(f->HeaderSize(), 748u);
  f->CloseFile();
  std::vector<uint8_t> bytes = env.Bytes("c.dat");
  ASSERT_EQ(bytes.size(), 8192u);
  ThvMemory::WriteInteger(bytes.data(), 6, 100);
  env.SetBytes("c.dat", bytes);

  // Shared: another process may be appending, so only memory is corrected.
  auto shared = OpenSample(env, "c.dat", u"pw");
  ASSERT_TRUE(shared->IsOpen());
  EXPECT_EQ(shared->RecordCount(), 60);
  // The lowered count must not be treated as a change, or this flush would store it.
  EXPECT_EQ(shared->Flush(), 0);
  shared->CloseFile();
  EXPECT_EQ(env.Bytes("c.dat"), bytes);

  // A wrong password writes nothing, exclusive or not.
  auto wrong = env.Make("c.dat");
  wrong->SetPassword(u"falsch");
  EXPECT_THROW(wrong->OpenFile(false, true, nullptr, nullptr), EVlnEngine);
  EXPECT_EQ(env.Bytes("c.dat"), bytes);

  // Read-only and exclusive: still nothing.
  auto readOnly = env.Make("c.dat");
  readOnly->SetPassword(u"pw");
  ASSERT_EQ(readOnly->OpenFile(true, true, nullptr, nullptr), 0);
  EXPECT_EQ(readOnly->RecordCount(), 60);
  readOnly->CloseFile();
  EXPECT_EQ(env.Bytes("c.dat"), bytes);

  // Exclusive and writable: the count is stored.
  auto exclusive = OpenSample(env, "c.dat", u"pw", true);
  ASSERT_TRUE(exclusive->IsOpen());
  EXPECT_EQ(exclusive->RecordCount(), 60);
  EXPECT_EQ(exclusive->Flush(), 0);
  exclusive->CloseFile();
  EXPECT_EQ(ThvMemory::ReadInteger(env.Bytes("c.dat").data(), 6), 60);
}

// A reader that stored its own lowered count would lose the record that the other process is about
// to finish. The child and the parent take turns by single letters: 'o' for opened, 'g' for go on,
// 'd' for done.
TEST_P(DataFileRepairs, AnAppendInAnotherProcessIsNeverCutOff) {
  // Two records on disk, the count already saying three: what a reader sees
  // while another process is half-way through its append.
  // A child forked while the parent has a compound file open would share the
  // parent's open file; the compound file's own tests fork before opening.
  if (env.IsCompound()) GTEST_SKIP() << "operating-system files only";
  std::vector<uint8_t> third;
  uint64_t end = 0;
  {
    auto f = CreateSample(env, "a.dat", 4, temNone, u"");
    for (int i = 1; i <= 3; ++i) {
      std::vector<uint8_t> rec = SampleRecord(*f, "Satz " + std::to_string(i), 1, i);
      ASSERT_EQ(f->AppendRecord(rec.data()), i);
    }
    third = SampleRecord(*f, "Satz 3", 1, 3);
    // The end of the second record, where the file is cut below while its header keeps the count
    // of three.
    end = f->HeaderSize() + 2u * f->RecordLength();
    ASSERT_EQ(f->Flush(), 0);
  }
  std::vector<uint8_t> bytes = env.Bytes("a.dat");
  bytes.resize(end);
  env.SetBytes("a.dat", bytes);

  ThvChildProcess writer([&](ThvChildProcess& self) {
    // The child builds its own page manager and file system on the same directory, so the two
    // processes meet in the file and nowhere else.
    TVlnPageManager pm;
    ThvOSFileSystem os;
    os.SetRootDir(env.dir.Path().string());
    auto storage = std::make_unique<TVlnClientStorage>(pm, 2, &os);
    storage->SetName("a.dat");
    TVlnDataFile1 f(std::move(storage), nullptr);
    // Each failing step returns a number of its own, which the parent sees through Join().
    if (f.OpenFile(false, false, nullptr, nullptr) != 0) return 1;
    self.Send('o');
    if (self.Receive() != 'g') return 2;
    // The rest of the append: the third record's bytes.
    std::vector<uint8_t> rec = third;
    // Writing record 3 fills in the bytes and leaves the count alone; the count of three is
    // already in the header.
    if (f.WriteRecord(3, rec.data()) != 0 || f.Flush() != 0) return 3;
    f.CloseFile();
    self.Send('d');
    return 0;
  });
  // Waits until the child has the file open; tried earlier, the exclusive opening below might
  // succeed.
  ASSERT_EQ(writer.Receive(), 'o');

  // The other process holds the file: no exclusive open, so no repair.
  auto exclusive = env.Make("a.dat");
  EXPECT_THROW(exclusive->OpenFile(false, true, nullptr, nullptr), EVlnEngine);
  auto reader = OpenSample(env, "a.dat", u"");
  ASSERT_TRUE(reader->IsOpen());
  // Two whole records are there, so the reader shows two in memory. After its flush the stored
  // count must still be three.
  EXPECT_EQ(reader->RecordCount(), 2);
  EXPECT_EQ(reader->Flush(), 0);
  EXPECT_EQ(ThvMemory::ReadInteger(env.Bytes("a.dat").data(), 10), 3);

  writer.Send('g');
  ASSERT_EQ(writer.Receive(), 'd');
  ASSERT_EQ(writer.Join(), 0);
  // The reader takes up the stored count again, which now matches the length of the file.
  ASSERT_EQ(reader->Refresh(), 0);
  ASSERT_EQ(reader->RecordCount(), 3);
  std::vector<uint8_t> rec(reader->RecordLength());
  ASSERT_EQ(reader->ReadRecord(3, rec.data()), 0);
  EXPECT_EQ(NameOf(*reader, rec), "Satz 3");
}

// The same rule as for opening, reached through Refresh(): the count shown is the number of whole
// records that fit between header and file end, and the stored 1000 stays.
TEST_P(DataFileRepairs, RefreshLowersACountBeyondTheFileInMemoryOnly) {
  auto f = CreateSample(env, "r.dat", 3, temNone, u"");
  ASSERT_EQ(f->Flush(), 0);
  std::vector<uint8_t> bytes = env.Bytes("r.dat");
  ThvMemory::WriteInteger(bytes.data(), 10, 1000);
  env.SetBytes("r.dat", bytes);
  ASSERT_EQ(f->Refresh(), 0);
  EXPECT_EQ(f->RecordCount(), static_cast<int32_t>((8192 - f->HeaderSize()) / f->RecordLength()));
  ASSERT_EQ(f->Flush(), 0);
  EXPECT_EQ(ThvMemory::ReadInteger(env.Bytes("r.dat").data(), 10), 1000);
}

// A level 3 file with the columns A, B, C, D (strings of 5) and no
// password, as the writer makes it; tests damage it by the offsets of its
// descriptors (54 bytes each from 695, name at +2).
std::vector<uint8_t> Level3Names(DataFileEnv& env) {
  auto f = env.Make("n.dat");
  f->SetLevel(3);
  // The first two names differ in one letter, so patching the stored bytes is enough to make the
  // second repeat the first; AddField itself would refuse the repetition.
  for (const char* n : {"Name", "Nbme", "C", "D"}) EXPECT_EQ(f->AddField(n, 1, u"", u"", 0, 5), 0);
  EXPECT_EQ(f->CreateFile(nullptr, nullptr), 0);
  f->CloseFile();
  return env.Bytes("n.dat");
}

TEST_P(DataFileRepairs, RepeatedAndEmptyNames) {
  std::vector<uint8_t> bytes = Level3Names(env);
  // The length byte of the second name: 695 for the first descriptor, 54 to the next, 2 to the
  // name. The letters begin one byte later.
  const size_t second = 695 + 54 + 2;
  ASSERT_EQ(std::string(bytes.begin() + second + 1, bytes.begin() + second + 5), "Nbme");
  // Turns "Nbme" into "NAME", which repeats "Name" once case is ignored.
  bytes[second + 2] = 'A';
  bytes[second + 3] = 'M';
  bytes[second + 4] = 'E';
  bytes[695 + 2 * 54 + 2] = 0;  // the third column loses its name
  bytes[695 + 3 * 54 + 2] = 7;  // "NAME_2" once cut at the blank
  std::memcpy(&bytes[695 + 3 * 54 + 3], "NAME_2 ", 7);
  env.SetBytes("n.dat", bytes);
  auto f = OpenSample(env, "n.dat", u"");
  ASSERT_TRUE(f->IsOpen());
  std::vector<std::string> names;
  for (const TColumnDefinition& c : f->Columns()) names.push_back(c.name);
  // "NAME_2" is taken by the last column, so the second one gets "_3".
  EXPECT_EQ(names, (std::vector<std::string>{"Name", "NAME_3", "Column4", "NAME_2"}));
}

TEST_P(DataFileRepairs, OldNameFieldsAreCleaned) {
  std::vector<uint8_t> bytes = Level3Names(env);
  const size_t first = 695 + 2;
  // The new length covers the whole text copied in below. Opening keeps "Na.me" and drops
  // everything from the underscores on.
  bytes[first] = 9;
  std::memcpy(&bytes[first + 1], "Na.me__!x", 9);
  env.SetBytes("n.dat", bytes);
  auto f = OpenSample(env, "n.dat", u"");
  ASSERT_TRUE(f->IsOpen());
  EXPECT_EQ(f->Columns()[0].name, "Na.me");
}

TEST_P(DataFileRepairs, SelfLinksNameTheTable) {
  auto f = env.Make("Kunden.dat");
  f->SetLevel(3);
  // "@" in the specification links the column to its own table. When the file is opened the link
  // gets the table's name, taken from the file name without its extension.
  ASSERT_EQ(f->AddField("Chef", 10, u"", u"@", 0, 0), 0);
  ASSERT_EQ(f->CreateFile(nullptr, nullptr), 0);
  f->CloseFile();
  auto g = OpenSample(env, "Kunden.dat", u"");
  ASSERT_TRUE(g->IsOpen());
  EXPECT_EQ(g->Columns()[0].linkedTable, "Kunden");
}

// --- damaged files --------------------------------------------------------------------------

// Opening must fail with the engine error and leave the file as it was,
// without one write to the file system.
void ExpectRefused(DataFileEnv& env, const std::string& name, const std::vector<uint8_t>& bytes, int error,
                   const char* what) {
  // Stored before the write counter is read, so that placing the damaged file does not count.
  env.SetBytes(name, bytes);
  const int writes = env.fs.writes;
  auto f = env.Make(name);
  // Fits the encrypted level 4 sample, so its damage is reached behind the password check; the
  // samples without encryption open with any password.
  f->SetPassword(u"pw");
  try {
    // Exclusive and writable is the mode in which opening may store repairs, so it is the one
    // where a refused file must be shown to stay unwritten.
    f->OpenFile(false, true, nullptr, nullptr);
    ADD_FAILURE() << what << ": opened";
  } catch (const EVlnEngine& e) {
    EXPECT_EQ(e.ErrorNumber(), error) << what;
  }
  EXPECT_FALSE(f->IsOpen()) << what;
  // Columns read before the damage was found must not remain in the object.
  EXPECT_EQ(f->GetFieldCount(), 0) << what;
  // The object is destroyed before the last checks, so a write made while closing is caught as
  // well.
  f.reset();
  EXPECT_EQ(env.fs.writes, writes) << what;
  EXPECT_EQ(env.Bytes(name), bytes) << what;
}

struct Damage {
  // Names the damage in the messages, since all cases of a test run in one loop.
  const char* what;
  int level;
  // Changes a private copy of a good file; it may also shorten it.
  std::function<void(std::vector<uint8_t>&)> apply;
  int error;
};

// The offset is not compared with the vector's size, so a patch has to lie within the good file.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { ThvMemory::WriteWord(b.data(), at, v); }
void Put32(std::vector<uint8_t>& b, size_t at, int32_t v) { ThvMemory::WriteInteger(b.data(), at, v); }

// Each case starts from a file that opens and spoils one thing in it, so the expected error can be
// put down to that one change. Levels have different header layouts, hence a sample for each.
TEST_P(DataFileRepairs, DamagedHeadersGiveEngineErrors) {
  // Sample files of levels 1 to 5 as the writer makes them (level 4 with a
  // password, so the check text is encrypted).
  std::vector<uint8_t> good[6];
  uint64_t headers[6] = {};
  for (int level = 1; level <= 5; ++level) {
    const std::string name = "g" + std::to_string(level) + ".dat";
    auto f = CreateSample(env, name, level, level == 4 ? temBlowfish : temNone, level == 4 ? u"pw" : u"");
    std::vector<uint8_t> rec = SampleRecord(*f, "x", 1, 1);
    EXPECT_EQ(f->AppendRecord(rec.data()), 1);
    EXPECT_EQ(f->Flush(), 0);
    headers[level] = f->HeaderSize();
    f->CloseFile();
    good[level] = env.Bytes(name);
  }
  // A plain local value for the one case that depends on the header's real length; its lambda
  // takes it by copy.
  const size_t h4 = headers[4];
  // Level 3 descriptors start at 695 and take 54 bytes, so 695 + 47 is the first column's type and
  // 695 + 2 * 54 + 43 the third one's size. At level 5 the block length is the four bytes at 4525
  // and the block starts at 4529; cutting at 4527 leaves half of the length. The check text there
  // is a count word and two-byte characters, so 4529 + 2 + 2 * 7 changes its eighth character.
  // Wrong lengths give a version or read error, a wrong check text the credentials error.
  const Damage cases[] = {
      {"empty file", 2, [](auto& b) { b.clear(); }, vleReadError},
      {"three bytes", 2, [](auto& b) { b.resize(3); }, vleReadError},
      {"magic only", 2, [](auto& b) { b.resize(5); }, vleReadError},
      {"level word 6", 2, [](auto& b) { Put16(b, 4, 6); }, vleUnknownTableVersion},
      {"level word 1", 2, [](auto& b) { Put16(b, 4, 1); }, vleUnknownTableVersion},
      {"level word 0xFFFF", 5, [](auto& b) { Put16(b, 4, 0xFFFF); }, vleUnknownTableVersion},
      {"level 2 cut inside the descriptors", 2, [](auto& b) { b.resize(700); }, vleReadError},
      {"level 1 negative count", 1, [](auto& b) { Put32(b, 0, -5); }, vleUnknownTableVersion},
      {"level 1 no columns", 1, [](auto& b) { Put16(b, 6, 0); }, vleUnknownTableVersion},
      {"level 2 1001 columns", 2, [](auto& b) { Put16(b, 12, 1001); }, vleUnknownTableVersion},
      {"level 2 column count past the end", 2, [](auto& b) { Put16(b, 12, 999); }, vleReadError},
      {"level 3 record length 0", 3, [](auto& b) { Put16(b, 14, 0); }, vleUnknownTableVersion},
      {"level 3 record length 40000", 3, [](auto& b) { Put16(b, 14, 40000); }, vleUnknownTableVersion},
      {"level 3 record length below the columns", 3, [](auto& b) { Put16(b, 14, 10); }, vleUnknownTableVersion},
      {"level 4 capacity 0", 4, [](auto& b) { Put32(b, 18, 0); }, vleUnknownTableVersion},
      {"level 2 sixteen index names", 2, [](auto& b) { Put16(b, 14, 16); }, vleUnknownTableVersion},
      {"level 4 fifty-one index names", 4, [](auto& b) { Put16(b, 22, 51); }, vleUnknownTableVersion},
      {"level 3 unknown type", 3, [](auto& b) { b[695 + 47] = 30; }, vleUnknownTableVersion},
      {"level 3 float of three bytes", 3,
       [](auto& b) { Put16(b, 695 + 2 * 54 + 43, 2); }, vleUnknownTableVersion},
      {"level 2 memo of two bytes", 2, [](auto& b) { b[691 + 45] = 0x07; b[691 + 43] = 1; }, vleUnknownTableVersion},
      {"level 4 name length past the end", 4, [](auto& b) { Put16(b, 2274, 0xFFFF); }, vleReadError},
      {"level 4 memo of the old size", 4, [](auto& b) { Put16(b, 2274, 1); b[2276] = 'A';
         b[2277] = 2; b[2278] = 0; b[2279] = 7; }, vleOutdatedTable},
      {"level 4 cut in the keys", 4, [h4](auto& b) { b.resize(h4 - 20); }, vleReadError},
      {"level 5 method 0", 5, [](auto& b) { b[6] = 0; }, vleUnknownTableVersion},
      {"level 5 method 7", 5, [](auto& b) { b[6] = 7; }, vleUnknownTableVersion},
      {"level 5 negative count", 5, [](auto& b) { Put32(b, 7, -1); }, vleUnknownTableVersion},
      {"level 5 block length past the end", 5, [](auto& b) { Put32(b, 4525, 0x7FFFFFFF); }, vleUnknownTableVersion},
      {"level 5 block length 0", 5, [](auto& b) { Put32(b, 4525, 0); }, vleUnknownTableVersion},
      {"level 5 block length negative", 5, [](auto& b) { Put32(b, 4525, -8); }, vleUnknownTableVersion},
      {"level 5 block shorter than its content", 5, [](auto& b) { Put32(b, 4525, 100); }, vleUnknownTableVersion},
      {"level 5 cut before the block", 5, [](auto& b) { b.resize(4527); }, vleReadError},
      {"level 5 check text count", 5, [](auto& b) { Put16(b, 4529, 39); }, vleInvalidCredentials},
      {"level 5 check letters", 5, [](auto& b) { Put16(b, 4529 + 2 + 2 * 7, 'x'); }, vleInvalidCredentials},
      {"level 5 password field count", 5, [](auto& b) { Put16(b, 4529 + 82, 41); }, vleUnknownTableVersion},
      {"level 5 index names", 5, [](auto& b) { Put16(b, 23, 51); }, vleUnknownTableVersion},
  };
  for (const Damage& d : cases) {
    // Copied anew, so the damages do not add up.
    std::vector<uint8_t> bytes = good[d.level];
    d.apply(bytes);
    ExpectRefused(env, "d.dat", bytes, d.error, d.what);
  }
}

// Each patch hits one field inside the block, whose length stays right. The error has to come from
// the check of that field and not from the block's outer limits.
TEST_P(DataFileRepairs, DamagedLevel5BlockFields) {
  // The block of a level 5 file in clear (method 1), patched field by field
  // from its documented layout.
  auto f = env.Make("b.dat");
  f->SetLevel(5);
  ASSERT_EQ(f->AddField("Art", 8, u"", u"a,b", 0, 0), 0);
  ASSERT_EQ(f->CreateFile(nullptr, nullptr), 0);
  f->CloseFile();
  const std::vector<uint8_t> good = env.Bytes("b.dat");
  // Content: check text (82), password (82), driver (2), capacity (4),
  // zero (4), record length (2), zero (2), key text (2), column count (2),
  // then the column: type, name (2 + 6), flags, size, expression, values.
  const size_t content = 4529;
  // The check text and the password take 82 bytes each, a count word and 40 characters of two
  // bytes. The driver's two bytes follow, so the capacity lies at 4529 + 82 + 82 + 2 = 4695.
  const size_t capacity = content + 82 + 82 + 2;
  const size_t length = capacity + 8;
  const size_t count = length + 2 + 2 + 2;
  const size_t type = count + 2;
  // Skips the type byte, the name (2 + 6), four bytes of flags and two each for size and empty
  // expression: 4711 + 17 = 4728.
  const size_t values = type + 1 + 8 + 4 + 2 + 2;
  // These three checks prove the computed offsets on the undamaged file: one column, of type 8,
  // whose value text "a", line break, "b" has 3 characters. If the layout moved, they would fail
  // before the patches went to wrong places.
  ASSERT_EQ(ThvMemory::ReadWord(good.data(), count), 1);
  ASSERT_EQ(good[type], 8);
  ASSERT_EQ(ThvMemory::ReadWord(good.data(), values), 3);
  // The sixteen values are written as 31 characters, 16 letters "v" with 15 line breaks between
  // them, one value above the 15 that a column may have.
  const Damage cases[] = {
      {"capacity 0", 5, [&](auto& b) { Put32(b, capacity, 0); }, vleUnknownTableVersion},
      {"record length 0", 5, [&](auto& b) { Put16(b, length, 0); }, vleUnknownTableVersion},
      {"no columns", 5, [&](auto& b) { Put16(b, count, 0); }, vleUnknownTableVersion},
      {"1001 columns", 5, [&](auto& b) { Put16(b, count, 1001); }, vleUnknownTableVersion},
      {"more columns than the block holds", 5, [&](auto& b) { Put16(b, count, 1000); }, vleUnknownTableVersion},
      {"type 14", 5, [&](auto& b) { b[type] = 14; }, vleUnknownTableVersion},
      {"name past the block", 5, [&](auto& b) { Put16(b, type + 1, 0xFFFF); }, vleUnknownTableVersion},
      {"sixteen values", 5, [&](auto& b) { Put16(b, values, 31);
         for (int i = 0; i < 31; ++i) Put16(b, values + 2 + 2 * i, i % 2 ? '\n' : 'v'); }, vleUnknownTableVersion},
      {"field of two bytes", 5, [&](auto& b) { Put16(b, type + 1 + 8 + 4, 2); }, vleUnknownTableVersion},
  };
  for (const Damage& d : cases) {
    std::vector<uint8_t> bytes = good;
    d.apply(bytes);
    ExpectRefused(env, "d.dat", bytes, d.error, d.what);
  }
}

// Three ways for the file itself to be unusable, each with its own error number: it is missing,
// the file system refuses to open it, or the page sizes do not fit each other.
TEST_P(DataFileRepairs, OpenFailuresOfTheFile) {
  auto f = env.Make("fehlt.dat");
  try {
    f->OpenFile(false, false, nullptr, nullptr);
    ADD_FAILURE();
  } catch (const EVlnEngine& e) {
    EXPECT_EQ(e.ErrorNumber(), vleFileNotFoundOrDenied);
    // The description carries the file's name, so a message can say which table is meant.
    EXPECT_EQ(e.Description(), u"fehlt.dat");
  }
  CreateSample(env, "da.dat", 4, temNone, u"")->CloseFile();
  env.fs.failOpens = true;
  auto g = env.Make("da.dat");
  try {
    g->OpenFile(false, false, nullptr, nullptr);
    ADD_FAILURE();
  } catch (const EVlnEngine& e) {
    // The file exists this time, and the refusal gets another number than the missing file above.
    EXPECT_EQ(e.ErrorNumber(), vleNoWriteRight);
  }
  env.fs.failOpens = false;
  // A page size that does not nest with the file system's.
  auto storage = std::make_unique<TVlnClientStorage>(env.pm, 1, &env.fs);
  storage->SetName("da.dat");
  storage->SetPageSize(4096);
  TVlnDataFile1 h(std::move(storage), nullptr);
  // Changed after the storage got its own page size: 3000 and 4096 do not divide each other, so no
  // opening can map one onto the other.
  env.fs.SetPageSize(3000);
  try {
    h.OpenFile(false, false, nullptr, nullptr);
    ADD_FAILURE();
  } catch (const EVlnEngine& e) {
    EXPECT_EQ(e.ErrorNumber(), vleCannotOpenFile);
  }
  env.fs.SetPageSize(8192);
  EXPECT_FALSE(h.IsOpen());
}

// The fuzz target's corpus, replayed in every build: every header opens or
// is refused, and nothing is written to the file either way.
TEST(DataFileFuzzCorpus, EveryInputOpensOrIsRefusedWithoutAWrite) {
  int files = 0, opened = 0;
  for (const FuzzInput& entry : ReadFuzzCorpus("fuzz_datafile")) {
    ++files;
    const datafile_fuzz::Outcome outcome = datafile_fuzz::RunOne(entry.bytes.data(), entry.bytes.size());
    EXPECT_FALSE(outcome.written) << entry.name;
    if (outcome.opened) ++opened;
  }
  // Without a lower limit the test would also pass with an empty corpus, having checked nothing.
  EXPECT_GE(files, 10);
  // At least one input has to open, or a reader that refused everything would pass as well.
  EXPECT_GE(opened, 1);
}

}  // namespace
