// dBase files: the written layout byte for byte, hand-built files read back,
// memo files of both kinds, damaged headers, and whole-table export and
// import with their failure and abort paths.
#include "engine/relations/external/VlnDBase.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/relations/external/VlnDBaseTransfer.h"
#include "engine/relations/external/VlnExtTable.h"
#include "foundation/hvCodePage.h"
#include "engine/relations/testsupport/DBaseTestSupport.h"
#include "engine/storage/hvOSFileSystem.h"
#include "foundation/VlnErrors.h"
#include "engine/relations/testsupport/DBaseFuzz.h"
#include "foundation/testsupport/FuzzCorpus.h"
#include "foundation/testsupport/TempDir.h"

namespace {

std::string Repeat(char c, size_t n) { return std::string(n, c); }

class DBaseFileTest : public ::testing::Test {
 protected:
  // Tests give a table and its memo file the same base name in one directory, such as a.dbf and
  // a.dbt, because opening the table looks for the memo file beside it.
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = temp.File(name);
    WriteTestFile(path, bytes);
    return path;
  }
  int16_t Open(const std::string& path) { return VlnDBaseOpen(&fs, path, f); }
  // Runs even after a failed ASSERT has left a test early. It also runs when Open was refused or
  // the test has already closed f, so closing must tolerate a file that is not open.
  void TearDown() override { VlnDBaseClose(f); }

  // Members are destroyed in reverse order, so f and fs are gone before the directory object.
  TempDir temp;
  ThvOSFileSystem fs;
  TVlnDBaseFile f;
};

// --- reading hand-built files --------------------------------------------------------------

TEST_F(DBaseFileTest, ReadsEveryFieldKindFromTheDocumentedLayout) {
  // The lengths add up to 39, and the deletion mark in front makes each record 40 bytes. The
  // literals below must keep exactly these widths, or every later field shifts.
  const std::vector<DbfFieldSpec> fields = {
      {"NAME", 'C', 8}, {"ZAHL", 'N', 7, 2}, {"F", 'F', 5}, {"OK", 'L', 1}, {"TAG", 'D', 8}, {"NOTIZ", 'M', 10}};
  const std::string path = Write("a.dbf", DbfBytes(0x83, fields,
                                                   {std::string(" ") + "Meier   " + "  12.50" + "  3.5" + "J" +
                                                        "19990131" + "         1",
                                                    std::string("*") + "x       " + "     -1" + "     " + "n" +
                                                        "        " + "          "}));
  Write("a.dbt", DbtBytes({"Zeile eins\r\nZeile zwei"}));
  ASSERT_EQ(Open(path), 0);
  EXPECT_EQ(f.RecordCount(), 2);
  ASSERT_EQ(f.FieldCount(), 6);
  // The name comes back with the full 11 bytes of its descriptor slot, zero padding included. The
  // explicit length is needed because a plain literal would end at the first zero.
  EXPECT_EQ(VlnDBaseFieldName(f, 1), std::string("NAME\0\0\0\0\0\0\0", 11));
  ASSERT_EQ(VlnDBaseReadRecord(f, 1), 0);
  EXPECT_FALSE(VlnDBaseIsDeleted(f));
  // Text loses its trailing blanks and numbers their leading ones, while the stored decimals stay
  // as written. J reads as True, and the date 19990131 is turned round to 31.01.1999.
  const std::vector<std::string> first = {"Meier", "12.50", "3.5", "True", "31.01.1999", "Zeile eins\r\nZeile zwei"};
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(VlnDBaseFieldText(f, n), first[static_cast<size_t>(n - 1)]) << n;
  ASSERT_EQ(VlnDBaseReadRecord(f, 2), 0);
  EXPECT_TRUE(VlnDBaseIsDeleted(f));
  // Eight blanks are no date, a lower-case n no truth, a blank memo field
  // the empty memo.
  const std::vector<std::string> second = {"x", "-1", "", "False", "", ""};
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(VlnDBaseFieldText(f, n), second[static_cast<size_t>(n - 1)]) << n;
  // Record numbers are 1-based, so 3 is the first one past a table of two records and must be
  // refused.
  EXPECT_NE(VlnDBaseReadRecord(f, 3), 0);
}

TEST_F(DBaseFileTest, LongMemoLinesWrapAtBlanksAndJoinBack) {
  // The run of 100 x has no blank inside the 79-character limit, so it has to be cut in mid-word.
  // The a and b runs need 60 + 1 + 30 = 91 characters and can break at their blank.
  const std::string text = "Lorem ipsum dolor sit amet, " + Repeat('x', 100) + " consectetur " +
                           std::string(60, 'a') + " " + std::string(30, 'b') + "\r\nEnde";
  const std::string path = Write("w.dbf", DbfBytes(0x83, {{"M", 'M', 10}}, {"          1"}));
  Write("w.dbt", DbtBytes({text}));
  ASSERT_EQ(Open(path), 0);
  ASSERT_EQ(VlnDBaseReadRecord(f, 1), 0);
  PTextLine lines = VlnDBaseReadMemo(f, 1);
  for (PTextLine l = lines; l; l = l->next) EXPECT_LE(l->text.size(), 79u);
  EXPECT_GT(VlnLineListCount(lines), 3);
  // Joining must tell a wrap from a real line end: wrapped pieces close up again without gaining
  // or losing a blank, while the CR LF before "Ende" survives.
  EXPECT_EQ(VlnLineListToStr(lines), text);
  // The list returned by VlnDBaseReadMemo belongs to the caller, who frees it.
  VlnFreeLineList(lines);
}

TEST_F(DBaseFileTest, DBaseFourMemosStopAtTheirBlockHeadersLength) {
  const std::string path = Write("iv.dbf", DbfBytes(0x8B, {{"M", 'M', 10}}, {"          1", "          2"}));
  // Block 0 is the memo file's own header, so the memos start at block 1, offset 512.
  std::string dbt(512, '\0');
  PutLe(dbt, 0, 3, 4);
  std::string block(8, '\0');
  // Each memo block opens with eight bytes: FF FF 08 00, then the length as four little-endian
  // bytes. The length here counts only the text, so 5 cuts "hello world" to "hello".
  block[0] = '\xFF', block[1] = '\xFF', block[2] = 8;
  PutLe(block, 4, 5, 4);
  // Header, text and filler make 8 + 11 + 493 = 512 bytes, which puts the second memo exactly at
  // block 2.
  dbt += block + "hello world" + std::string(512 - 8 - 11, '\x1A');
  PutLe(block, 4, 600, 4);  // longer than the file: the file's end stops it
  dbt += block + "rest";
  Write("iv.dbt", dbt);
  ASSERT_EQ(Open(path), 0);
  ASSERT_EQ(VlnDBaseReadRecord(f, 1), 0);
  EXPECT_EQ(VlnDBaseFieldText(f, 1), "hello");
  ASSERT_EQ(VlnDBaseReadRecord(f, 2), 0);
  EXPECT_EQ(VlnDBaseFieldText(f, 1), "rest");
}

struct FptCase {
  uint32_t blockSize;
  bool withDbt;  // a .dbt beside it wins
};

// Combines the file fixture with a parameter, so each case runs with its own directory and its own
// f.
class FptMemoTest : public DBaseFileTest, public ::testing::WithParamInterface<FptCase> {};

TEST_P(FptMemoTest, ReadsMemosAtTheFilesBlockSize) {
  const FptCase c = GetParam();
  // These 271 characters exceed both a 64-byte block and the wrap width, so the memo must be read
  // across block borders and its wrapped lines joined again.
  const std::string longMemo = Repeat('z', 70) + " " + Repeat('y', 200);
  std::vector<uint32_t> blocks;
  // The third memo holds a zero byte and needs the explicit length 8 to keep what follows it.
  // Reading stops at the zero, hence the expected "mit". FptBytes fills blocks with the number at
  // which each memo starts.
  const std::string fpt = FptBytes(c.blockSize, {"kurz", longMemo, std::string("mit\0Ende", 8)}, blocks);
  std::vector<std::string> records;
  // A memo field holds its block number as decimal text, right-aligned in ten characters. The
  // leading blank is the deletion mark of a live record.
  for (uint32_t b : blocks) records.push_back(" " + std::string(10 - std::to_string(b).size(), ' ') + std::to_string(b));
  const std::string path = Write("fox.dbf", DbfBytes(0xF5, {{"MEMO", 'M', 10}}, records));
  Write("fox.fpt", fpt);
  if (c.withDbt) Write("fox.dbt", DbtBytes({"aus dbt"}));
  ASSERT_EQ(Open(path), 0);
  EXPECT_EQ(f.DBaseMemoStyle, c.withDbt);
  if (!c.withDbt) {
    EXPECT_EQ(f.BlockSize, c.blockSize);
  }
  // The FoxPro block numbers lie past the end of the small .dbt: with it
  // beside the table every memo reads empty.
  const std::vector<std::string> expected = {"kurz", longMemo, "mit"};
  for (int k = 1; k <= 3; ++k) {
    ASSERT_EQ(VlnDBaseReadRecord(f, k), 0);
    EXPECT_EQ(VlnDBaseFieldText(f, 1), c.withDbt ? "" : expected[static_cast<size_t>(k - 1)]) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, FptMemoTest,
                         ::testing::Values(FptCase{64, false}, FptCase{512, false}, FptCase{64, true}));

// A lost memo file does not keep the table from opening; the memo field just reads as empty
// although it names block 1.
TEST_F(DBaseFileTest, MissingMemoFileGivesEmptyMemos) {
  const std::string path = Write("n.dbf", DbfBytes(0x83, {{"M", 'M', 10}}, {"          1"}));
  ASSERT_EQ(Open(path), 0);
  ASSERT_EQ(VlnDBaseReadRecord(f, 1), 0);
  EXPECT_EQ(VlnDBaseFieldText(f, 1), "");
}

// --- damaged files -------------------------------------------------------------------------

struct DamageCase {
  const char* what;
  std::function<void(std::string&)> damage;
  int16_t status;
};

// Each case patches one spot of an otherwise valid file, so the expected status can be traced to
// that single change.
class DBaseDamageTest : public DBaseFileTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DBaseDamageTest, OpenRefusesWithoutReadingOutsideTheFile) {
  // The intact file has two fields and records of 1 + 4 + 3 = 8 bytes. The damage cases are
  // measured against these numbers.
  std::string bytes = DbfBytes(0x03, {{"A", 'C', 4}, {"B", 'N', 3}}, {" abcd  1", " efgh  2"});
  GetParam().damage(bytes);
  const std::string path = Write("d.dbf", bytes);
  EXPECT_EQ(Open(path), GetParam().status) << GetParam().what;
  // A refused open must leave no stream behind, so the caller has nothing to close.
  EXPECT_EQ(f.Stream, nullptr);
}

// The patched offsets are 0 for the version, 4 for the record count, 8 for the header length and
// 10 for the record length, all little-endian. Offset 32 + 32 + 16 is the length byte of the
// second field descriptor. A record length of 5 is below the 8 bytes the fields need, and
// 0x80000000 is negative as a signed 32-bit count. Files too short for the header give the negated
// read error instead of a kDBase code.
INSTANTIATE_TEST_SUITE_P(
    Headers, DBaseDamageTest,
    ::testing::Values(
        DamageCase{"version 0x30", [](std::string& s) { s[0] = 0x30; }, kDBaseUnknownVersion},
        DamageCase{"version 0x00", [](std::string& s) { s[0] = 0; }, kDBaseUnknownVersion},
        DamageCase{"short header", [](std::string& s) { s.resize(20); }, -vseRead},
        DamageCase{"empty file", [](std::string& s) { s.clear(); }, -vseRead},
        DamageCase{"header length past the file", [](std::string& s) { PutLe(s, 8, 0xFFF1, 2); }, kDBaseDamaged},
        DamageCase{"header length below one field", [](std::string& s) { PutLe(s, 8, 10, 2); }, kDBaseDamaged},
        DamageCase{"record length 0", [](std::string& s) { PutLe(s, 10, 0, 2); }, kDBaseDamaged},
        DamageCase{"field past the record length", [](std::string& s) { s[32 + 32 + 16] = 100; }, kDBaseDamaged},
        DamageCase{"record length below the fields", [](std::string& s) { PutLe(s, 10, 5, 2); }, kDBaseDamaged},
        DamageCase{"record count past the file", [](std::string& s) { PutLe(s, 4, 0x7FFFFFFF, 4); }, kDBaseDamaged},
        DamageCase{"negative record count", [](std::string& s) { PutLe(s, 4, 0x80000000u, 4); }, kDBaseDamaged}));

TEST_F(DBaseFileTest, AbsurdMemoBlocksReadAsEmptyMemos) {
  // Block numbers past the memo file, beyond 32 bits, or no number at all.
  const std::string path = Write("b.dbf", DbfBytes(0x83, {{"M", 'M', 10}},
                                                   {" 2147483647", " 9999999999", " 12abc     ", "-        -1"}));
  // The one memo present must not turn up for any of the four records. In the last record the
  // first minus is the deletion mark, and the field itself reads -1.
  Write("b.dbt", DbtBytes({"eins"}));
  ASSERT_EQ(Open(path), 0);
  for (int k = 1; k <= 4; ++k) {
    ASSERT_EQ(VlnDBaseReadRecord(f, k), 0);
    EXPECT_EQ(VlnDBaseFieldText(f, 1), "") << k;
  }
  // A FoxPro block header claiming 4 GB reads no further than the file.
  VlnDBaseClose(f);
  std::vector<uint32_t> blocks;
  std::string fpt = FptBytes(64, {"abc"}, blocks);
  // The length field lies four bytes into the block and is big-endian, unlike the little-endian
  // one of a .dbt.
  PutBe(fpt, blocks[0] * 64 + 4, 0xFFFFFFFF, 4);
  // Cuts the file right behind the text, 8 header bytes plus the 3 of "abc", so that no padding
  // can hide a read past the end.
  fpt.resize(blocks[0] * 64 + 11);
  // Ten blanks and the number fill the 11-byte record only while the block number has a single
  // digit.
  const std::string fox = Write("c.dbf", DbfBytes(0xF5, {{"M", 'M', 10}}, {"          " + std::to_string(blocks[0])}));
  Write("c.fpt", fpt);
  ASSERT_EQ(Open(fox), 0);
  ASSERT_EQ(VlnDBaseReadRecord(f, 1), 0);
  EXPECT_EQ(VlnDBaseFieldText(f, 1), "abc");
}

// --- writing fields ------------------------------------------------------------------------

TEST_F(DBaseFileTest, SetFieldFormatsAndRefusesWhatDoesNotFit) {
  // The descriptor is prepared by hand as a copied structure would be.
  const std::vector<DbfFieldSpec> specs = {{"N", 'N', 6, 2}, {"D", 'D', 8}, {"L", 'L', 1}, {"C", 'C', 3}};
  std::string header = DbfBytes(0x03, specs, {});
  std::copy_n(header.begin(), 32, f.Header.begin());
  // Byte 0 of a record is the deletion mark, so fields start at 1. The lengths 6, 8, 1 and 3 give
  // positions 1, 7, 15 and 16 and a record of 19 bytes.
  int32_t position = 1;
  for (size_t i = 0; i < specs.size(); ++i) {
    TDBaseField field;
    std::copy_n(header.begin() + static_cast<std::ptrdiff_t>(32 * (i + 1)), 32, field.bytes.begin());
    field.position = position;
    position += specs[i].length;
    f.Fields.push_back(field);
  }
  const std::string path = temp.File("s.dbf");
  ASSERT_EQ(VlnDBaseCreateFile(&fs, path, f), 0);
  struct Case {
    int field;
    const char* text;
    int16_t status;
    const char* bytes;
  };
  // The cases run in order on one record buffer, so the last accepted value of each field is what
  // gets written below. "1000" would need the seven characters of 1000.00 in a field of six and is
  // refused, whereas overlong text is simply cut.
  const Case cases[] = {
      {1, "3,5", 0, "  3.50"},     {1, "-12.345", 0, "-12.35"}, {1, "", 0, "      "},
      {1, "1000", kDBaseValueTooLarge, nullptr},                {1, "abc", kDBaseNotANumber, nullptr},
      {2, "1.2.2021", 0, "20210201"}, {2, "", 0, "        "},    {2, "2021-02-01", kDBaseNotANumber, nullptr},
      {3, "ja", 0, "T"},           {3, "", 0, "F"},             {3, "x", 0, "F"},
      {4, "abcdef", 0, "abc"},     {4, "a", 0, "a  "}};
  for (const Case& c : cases) {
    const TDBaseField& field = f.Fields[static_cast<size_t>(c.field - 1)];
    // Kept for the refused cases, which have no expected bytes: the field must then be unchanged.
    const std::string before(f.Record.begin() + field.position, f.Record.begin() + field.position + field.Length());
    EXPECT_EQ(VlnDBaseSetField(f, c.field, c.text), c.status) << c.text;
    const std::string after(f.Record.begin() + field.position, f.Record.begin() + field.position + field.Length());
    EXPECT_EQ(after, c.bytes ? std::string(c.bytes) : before) << c.text;
  }
  // Record number -1 appends. The same buffer goes out twice, so the count in the header must
  // become 2.
  ASSERT_EQ(VlnDBaseWriteRecord(f, -1), 0);
  ASSERT_EQ(VlnDBaseWriteRecord(f, -1), 0);
  ASSERT_EQ(VlnDBaseCloseWrite(f), 0);
  const std::string bytes = ReadTestFile(path);
  // The header built without records already contains the closing 0x1A, so only the two records of
  // 19 bytes are added. For the same reason the first record starts at header.size() - 1.
  ASSERT_EQ(bytes.size(), header.size() + 2 * 19);
  EXPECT_EQ(bytes.substr(0, 4), header.substr(0, 4));
  EXPECT_EQ(static_cast<uint8_t>(bytes[4]), 2);
  EXPECT_EQ(bytes.substr(8, header.size() - 9), header.substr(8, header.size() - 9));
  EXPECT_EQ(bytes.substr(header.size() - 1, 19), std::string(15, ' ') + "Fa  ");
  EXPECT_EQ(bytes.back(), '\x1A');
}

TEST_F(DBaseFileTest, DBaseTableReadsRowsWithOemConversion) {
  // cp850 0x84 is \xE4 and 0xE1 \xDF in the engine's ANSI text.
  const std::string path = Write("oem.dbf", DbfBytes(0x83, {{"C", 'C', 3}, {"L", 'L', 1}, {"D", 'D', 8}, {"M", 'M', 10}},
                                                     {std::string(" \x84\xE1x") + "J" + "        " + "         1",
                                                      std::string("*abc") + "?" + "20240101" + "          "}));
  Write("oem.dbt", DbtBytes({"\x84\r\n\xE1"}));
  TDBaseTable table(&fs);
  table.CharSet = 1;
  // The name is given without an extension, and the table must add .dbf itself.
  table.SetFileName(temp.File("oem"));
  EXPECT_EQ(table.FileName, path);
  table.Open();
  EXPECT_EQ(table.ColumnCount(), 4);
  std::vector<std::vector<std::u16string>> rows;
  // The loop ends on Eof alone, so First must already have loaded the first record when it
  // returns.
  for (table.First(); !table.Eof(); table.Next()) {
    rows.emplace_back();
    for (int i = 0; i < table.ColumnCount(); ++i) rows.back().push_back(table.GetValue(i));
  }
  table.Close();
  // Deleted records come back like any other.
  EXPECT_EQ(rows, (std::vector<std::vector<std::u16string>>{{u"\u00E4\u00DFx", u"True", u"", u"\u00E4\r\n\u00DF"},
                                                            {u"abc", u"False", u"01.01.2024", u""}}));
  TDBaseTable missing(&fs);
  missing.SetFileName(temp.File("fehlt.dbf"));
  try {
    missing.Open();
    FAIL();
  } catch (const ETable& e) {
    EXPECT_EQ(e.Message(), hvAnsiToWide("Cannot open dBase file \"" + temp.File("fehlt.dbf") + "\"."));
    // The exception carries the positive storage code, while the open statuses in the corpus test
    // below use the negated one.
    EXPECT_EQ(e.Code, vseOpen);
  }
}

// The fuzz target's corpus, replayed in every build.
TEST(DBaseFuzzCorpus, EveryInputOpensAndReadsOrIsRefused) {
  int files = 0, opened = 0;
  for (const FuzzInput& input : ReadFuzzCorpus("fuzz_dbase")) {
    SCOPED_TRACE(input.name);
    ++files;
    const dbase_fuzz::Outcome outcome = dbase_fuzz::Run(input.bytes.data(), input.bytes.size());
    EXPECT_TRUE(outcome.status == 0 || outcome.status == kDBaseUnknownVersion || outcome.status == kDBaseDamaged ||
                outcome.status == -vseRead || outcome.status == -vseOpen);
    if (outcome.status == 0) ++opened;
    // Bounds the text produced by the input's size, so a false memo length cannot inflate it. An
    // input of 100 bytes with 2 records read may yield at most 200 + 48 = 248 bytes.
    EXPECT_LE(outcome.textBytes, input.bytes.size() * 2 + 16 * static_cast<size_t>(outcome.recordsRead + 1));
  }
  EXPECT_GE(files, 5);
  // Without these minimums, a missing or empty corpus would pass, because the loop would never
  // run.
  EXPECT_GE(opened, 5);
}

}  // namespace
