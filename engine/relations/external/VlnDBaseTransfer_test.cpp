// Whole-table dBase export and import: the exported bytes against the
// documented layout, round trips of every column type, files exchanged with
// an independent Python dBase library, and the error and abort paths that
// must leave nothing half-made behind.
#include "engine/relations/external/VlnDBaseTransfer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/relations/external/VlnDBase.h"
#include "engine/relations/testsupport/DBaseTestSupport.h"
#include "engine/relations/testsupport/PythonOracle.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"
#include "foundation/VlnTextHelpers.h"

namespace {

namespace fs = std::filesystem;

// Runs export and import on files in a test session. Exported bytes are compared with files
// composed by DbfBytes, or imported again and compared as rows; imports start from composed bytes
// or from files a Python library wrote. The failure tests check the returned number, in several
// cases also the number recorded in the services, and then look for files or open tables left
// behind.
class DBaseTransferTest : public DBaseSessionTest {
 protected:
  // The services hold the number negated, so it is turned round to compare with the returned one.
  int LastError() { return -Services()->ErrorNumber(); }
  bool Exists(const std::string& name) { return fs::exists(File(name)); }
  // Imports and opens the new table; its slot.
  int Import(const std::string& dbf, const std::string& table) {
    // EXPECT is used because the ASSERT macros need a function returning void.
    EXPECT_EQ(VlnImportDBaseFile(*session, File(dbf), table, 3, nullptr), 0);
    const int slot = session->OpenTable(table, u"", 15, false, 0, false, false);
    EXPECT_GT(slot, 0);
    return slot;
  }
};

// One filled and one nearly empty row are compared byte for byte, .dbf and .dbt.
TEST_F(DBaseTransferTest, ExportWritesTheDocumentedLayout) {
  const int slot = MakeTable("Kunde", {{"Name", kTypeString, 10}, {"Anzahl", kTypeSmallInt}, {"Preis", kTypeFloat, 2},
                                       {"Aktiv", kTypeBoolean}, {"Datum", kTypeDate}, {"Notiz", kTypeMemo}});
  AddRow(slot, {u"Meier", u"42", u"3.5", u"True", u"01.02.2020", u"Hallo"});
  // The empty values come out as 0.00 and as date 00010101, not as blanks.
  AddRow(slot, {u"", u"-7", u"", u"False", u"", u""});
  ASSERT_EQ(VlnExportDBaseFile(*session, "Kunde", File("out.txt"), 0, nullptr), 0);
  // The target's extension is replaced, not extended.
  EXPECT_FALSE(Exists("out.txt"));

  // 0x83 marks a dBase III table with a memo file. SmallInt gets 6 characters, enough for -32768.
  // Each record starts with its blank deletion mark, and the memo fields hold block numbers 1 and
  // 2 because each memo takes one block.
  std::string expected = DbfBytes(0x83, {{"NAME", 'C', 10}, {"ANZAHL", 'N', 6}, {"PREIS", 'N', 15, 2},
                                         {"AKTIV", 'L', 1}, {"DATUM", 'D', 8}, {"NOTIZ", 'M', 10}},
                                  {std::string(" ") + "Meier     " + "    42" + "           3.50" + "T" + "20200201" +
                                       "         1",
                                   std::string(" ") + "          " + "    -7" + "           0.00" + "F" + "00010101" +
                                       "         2"});
  EXPECT_EQ(ReadTestFile(File("out.dbf")), expected);
  // Block 0 holds the next free block and zeros; each memo (the empty one
  // too) starts at a block boundary and is padded with 0x1A.
  std::string dbt(512, '\0');
  // Memos fill blocks 1 and 2, so 3 is the next free one, stored with the low byte first.
  dbt[0] = 3;
  // "Hallo" takes 5 of 512 bytes and leaves 507 for padding; the empty memo is a whole block of
  // padding.
  dbt += "Hallo" + std::string(507, '\x1A') + std::string(512, '\x1A');
  EXPECT_EQ(ReadTestFile(File("out.dbt")), dbt);
}

TEST_F(DBaseTransferTest, TableWithoutMemosWritesVersion3AndNoMemoFile) {
  const int slot = MakeTable("Plain", {{"A", kTypeLongInt}});
  AddRow(slot, {u"5"});
  ASSERT_EQ(VlnExportDBaseFile(*session, "Plain", File("plain"), 0, nullptr), 0);
  // Without the memo bit the version byte is plain 0x03.
  EXPECT_EQ(ReadTestFile(File("plain.dbf"))[0], '\x03');
  EXPECT_FALSE(Exists("plain.dbt"));
}

TEST_F(DBaseTransferTest, MemoOfExactlyOneBlockPlusLineEndTakesTwoBlocks) {
  const int slot = MakeTable("Memo", {{"M", kTypeMemo}, {"N", kTypeMemo}});
  // 512 characters and the line end make 514 bytes, and 514 / 512 + 1 gives two blocks. The first
  // memo takes blocks 1 and 2, so the second starts at 3.
  AddRow(slot, {hvAnsiToWide(std::string(512, 'm') + "\r\n"), u"x"});
  ASSERT_EQ(VlnExportDBaseFile(*session, "Memo", File("memo"), 0, nullptr), 0);
  const std::string dbf = ReadTestFile(File("memo.dbf"));
  // The records start after the 32-byte header, two 32-byte field descriptors and one end byte. A
  // record is 21 bytes long: the deletion mark and two block numbers of 10 characters.
  EXPECT_EQ(dbf.substr(32 * 2 + 33, 21), std::string(" ") + "         1" + "         3");
  // The second memo takes block 3, which leaves 4 as the next free block.
  EXPECT_EQ(static_cast<uint8_t>(ReadTestFile(File("memo.dbt"))[0]), 4);
}

TEST_F(DBaseTransferTest, FieldNamesExpandUmlautsAndAreCut) {
  // The literal is split after \xDF because the following e is a hex digit and would be read into
  // the escape.
  const int slot = MakeTable("Namen", {{"Gr\xF6\xDF" "e-Neu", kTypeByte}, {"Sehr_langer_Name", kTypeByte}});
  (void)slot;
  ASSERT_EQ(VlnExportDBaseFile(*session, "Namen", File("namen"), 0, nullptr), 0);
  const std::string dbf = ReadTestFile(File("namen.dbf"));
  // The umlaut becomes OE and the sharp s becomes SS, while the hyphen is dropped. The length 11
  // is given so that the closing zero byte is compared too.
  EXPECT_EQ(dbf.substr(32, 11), std::string("GROESSENEU\0", 11));
  // The second descriptor starts at byte 64. A name keeps ten characters, followed by a zero byte.
  EXPECT_EQ(dbf.substr(64, 11), std::string("SEHR_LANGE\0", 11));
}

// Exports a row of wide-ranging values and an empty row, imports the file under another table name
// and compares columns and rows.
TEST_F(DBaseTransferTest, EveryColumnTypeRoundTrips) {
  const int slot = MakeTable(
      "Alle", {{"C", kTypeChar},        {"S", kTypeString, 12},   {"I16", kTypeSmallInt}, {"F", kTypeFloat, 3},
               {"B", kTypeByte},        {"Bool", kTypeBoolean},   {"D", kTypeDate},       {"M", kTypeMemo},
               {"E", kTypeEnum, 0, 0, u"Rot,Gr\u00FCn,Blau"},    {"Id", kTypeRecordId, 1},
               {"Blob", kTypeBlob},     {"T", kTypeTime},         {"Li", kTypeLongInt},   {"DT", kTypeDateTime},
               {"W", kTypeWideString, 8}, {"WM", kTypeWideMemo},  {"I64", kTypeLargeInt}, {"G", kTypeGuid}});
  // Several numbers lie at the edge of their type, such as -32768, 255 and 2147483647, to show
  // that the field widths suffice.
  AddRow(slot, {u"x", u"\u00C4pfel; \"gut\"", u"-32768", u"-1234.567", u"255", u"True", u"29.02.2024",
                u"Zeile 1\r\nZeile \u00FC2", u"Gr\u00FCn", u"", u"", u"12:34", u"2147483647", u"31.12.1999 23:59:58",
                u"wide\u00E9", u"breit\r\nmemo", u"-123456789012", u""});
  AddRow(slot, {});
  ASSERT_EQ(VlnExportDBaseFile(*session, "Alle", File("alle"), 0, nullptr), 0);
  const int back = Import("alle", "Zurueck");
  TVlnRelation* relation = session->GetRelation(back);
  // Column types come back from field letter and width, not from the source types. SmallInt was
  // written 6 wide and returns as LongInt, LongInt and the 64-bit type return as floats, and
  // enumeration, time and GUID return as strings. Names come back in capitals.
  const std::vector<std::pair<const char*, int>> columns = {
      {"C", kTypeChar},     {"S", kTypeString},     {"I16", kTypeLongInt},  {"F", kTypeFloat},
      {"B", kTypeSmallInt}, {"BOOL", kTypeBoolean}, {"D", kTypeDate},       {"M", kTypeMemo},
      {"E", kTypeString},   {"ID", kTypeFloat},     {"BLOB", kTypeString},  {"T", kTypeString},
      {"LI", kTypeFloat},   {"DT", kTypeDate},      {"W", kTypeString},     {"WM", kTypeMemo},
      {"I64", kTypeFloat},  {"G", kTypeString}};
  // Must hold before the loop, which uses the column number as an index into the expected list.
  ASSERT_EQ(relation->ColumnCount(), static_cast<int>(columns.size()));
  for (int c = 1; c <= relation->ColumnCount(); ++c) {
    EXPECT_EQ(relation->ColumnName(c), columns[static_cast<size_t>(c - 1)].first);
    EXPECT_EQ(relation->ColumnType(c), columns[static_cast<size_t>(c - 1)].second) << c;
  }
  const std::vector<std::string> rows = Rows(back);
  ASSERT_EQ(rows.size(), 2u);
  // The time of the date-time is gone and the blob is empty. The record id reads 1 although the
  // row gave none. The literal is split after \xFC because the 2 that follows would be read into
  // the escape.
  EXPECT_EQ(rows[0],
            "x|\xC4pfel; \"gut\"|-32768|-1234.567|255|True|29.02.2024|Zeile 1\r\nZeile \xFC"
            "2|Gr\xFCn|1||12:34|2147483647|31.12.1999|wide\xE9|breit\r\nmemo|-123456789012|"
            "{00000000-0000-0000-0000-000000000000}");
  // Without NULL flags the engine's empty values are zeros; the
  // enumeration and the memos stay empty.
  EXPECT_EQ(rows[1], " ||0|0.000|0|False|01.01.0001|||2||00:00|0|01.01.0001|||0|"
                     "{00000000-0000-0000-0000-000000000000}");
}

// --- failures and aborts -------------------------------------------------------------------

TEST_F(DBaseTransferTest, ImportRefusalsCreateNothing) {
  WriteTestFile(File("v30.dbf"), [] {
    std::string s = DbfBytes(0x03, {{"A", 'C', 2}}, {" ab"});
    // Byte 0 is the version; the open refuses 0x30, which the import reports as 129.
    s[0] = 0x30;
    return s;
  }());
  // Field type X has no engine column, so the refusal comes while the table is being set up, after
  // the dBase file was opened.
  WriteTestFile(File("odd.dbf"), DbfBytes(0x03, {{"A", 'C', 2}, {"B", 'X', 2}}, {" abcd"}));
  WriteTestFile(File("past.dbf"), [] {
    std::string s = DbfBytes(0x03, {{"A", 'C', 2}}, {" ab"});
    // Byte 16 of the first field descriptor is the field's length. With 9 the field reaches past
    // the 3-byte record.
    s[32 + 16] = 9;
    return s;
  }());
  WriteTestFile(File("ok.dbf"), DbfBytes(0x03, {{"A", 'C', 2}}, {" ab"}));
  // This table exists beforehand, so importing under its name must give 72.
  ASSERT_EQ(CreateSessionTable(*session, "Da", {{"A", kTypeLongInt}}), 0);
  struct Case {
    const char* file;
    const char* table;
    int error;
  };
  const Case cases[] = {{"v30", "T1", 129}, {"odd", "T2", vleUnknownFieldType}, {"past", "T3", 1},
                        {"fehlt", "T4", 1}, {"ok", "Da", 72}};
  for (const Case& c : cases) {
    EXPECT_EQ(VlnImportDBaseFile(*session, File(c.file), c.table, 3, nullptr), c.error) << c.file;
    EXPECT_EQ(LastError(), c.error) << c.file;
    // Da is left out because its file was there before the import.
    if (std::string(c.table) != "Da") {
      EXPECT_FALSE(Exists(std::string(c.table) + ".dat")) << c.file;
    }
  }
}

TEST_F(DBaseTransferTest, FailedOrAbortedImportDeletesTheNewTable) {
  // Forty records give a progress step of 2. Each string is the deletion mark, two digits for N
  // and a blank for C.
  std::vector<std::string> records(40, " 12 ");
  records[30] = " -5 ";  // N(2) becomes a byte column: -5 does not fit
  WriteTestFile(File("neg.dbf"), DbfBytes(0x03, {{"N", 'N', 2}, {"C", 'C', 1}}, records));
  // The refused value is in the 31st record, so the 30 rows appended before it must vanish with
  // the table.
  EXPECT_EQ(VlnImportDBaseFile(*session, File("neg"), "Neg", 3, nullptr), 81);
  EXPECT_FALSE(Exists("Neg.dat"));

  records[30] = " 12 ";
  WriteTestFile(File("ok.dbf"), DbfBytes(0x03, {{"N", 'N', 2}, {"C", 'C', 1}}, records));
  std::vector<std::pair<int32_t, int32_t>> calls;
  EXPECT_EQ(VlnImportDBaseFile(*session, File("ok"), "Halt", 3,
                               [&](int32_t position, int32_t total) {
                                 calls.emplace_back(position, total);
                                 return position >= 6 ? 1 : 0;
                               }),
            vleCancelled);
  EXPECT_EQ(LastError(), vleCancelled);
  // The abort at 6 ends the calls; the closing call with (40, 40) comes only after a complete
  // import.
  EXPECT_EQ(calls, (std::vector<std::pair<int32_t, int32_t>>{{2, 40}, {4, 40}, {6, 40}}));
  EXPECT_FALSE(Exists("Halt.dat"));
  // The aborted table must also be closed in the session, not just deleted from disk.
  EXPECT_LE(session->FindTable("Halt"), 0);

  // Deleted records are skipped; the callback ends with (total, total).
  records[3][0] = '*';
  WriteTestFile(File("ok.dbf"), DbfBytes(0x03, {{"N", 'N', 2}, {"C", 'C', 1}}, records));
  calls.clear();
  EXPECT_EQ(VlnImportDBaseFile(*session, File("ok"), "Voll", 3,
                               [&](int32_t position, int32_t total) {
                                 calls.emplace_back(position, total);
                                 return 0;
                               }),
            0);
  // Record 40 falls on a step, so the last two calls both carry (40, 40).
  EXPECT_EQ(calls.back(), std::make_pair(40, 40));
  const int slot = session->OpenTable("Voll", u"", 15, false, 0, false, false);
  ASSERT_GT(slot, 0);
  // Forty records less the one marked with an asterisk.
  EXPECT_EQ(session->GetRelation(slot)->GetRecordCount(), 39);
  // N with width 2 and no decimals becomes a byte column.
  EXPECT_EQ(session->GetRelation(slot)->ColumnType(1), kTypeByte);
}

TEST_F(DBaseTransferTest, BooleanLettersImport) {
  // The first character of each record is the deletion mark, the second is the logical value.
  WriteTestFile(File("l.dbf"), DbfBytes(0x03, {{"L", 'L', 1}}, {" T", " ?", " N", " F", " J", "  "}));
  const int slot = Import("l", "Logik");
  // Only N and F read as false; the question mark, J and the blank read as true.
  EXPECT_EQ(Rows(slot), (std::vector<std::string>{"True", "True", "False", "False", "True", "True"}));
}

TEST_F(DBaseTransferTest, AbortedOrRefusedExportErasesItsFiles) {
  const int slot = MakeTable("Viele", {{"N", kTypeLongInt}, {"M", kTypeMemo}});
  for (int i = 0; i < 30; ++i) AddRow(slot, {hvAsciiToWide(std::to_string(i)), u"memo"});
  // Thirty rows give a step of 1, so the callback is asked at each row and aborts at the third,
  // when two records with memos are already written.
  EXPECT_EQ(VlnExportDBaseFile(*session, "Viele", File("viele"), 0, [](int32_t k, int32_t) { return k >= 3 ? 1 : 0; }),
            vleCancelled);
  EXPECT_FALSE(Exists("viele.dbf"));
  EXPECT_FALSE(Exists("viele.dbt"));
  // A float that needs more than the field's 15 characters is refused.
  const int big = MakeTable("Gross", {{"F", kTypeFloat, 2}});
  AddRow(big, {u"1"});
  // The second row is the one that does not fit, so one valid record precedes the refusal.
  AddRow(big, {u"1e20"});
  EXPECT_EQ(VlnExportDBaseFile(*session, "Gross", File("gross"), 0, nullptr), 81);
  EXPECT_EQ(LastError(), 81);
  // The record before the refused one stays, in a file that counts it.
  EXPECT_EQ(ReadTestFile(File("gross.dbf")),
            DbfBytes(0x03, {{"F", 'N', 15, 2}}, {std::string(" ") + "           1.00"}));
}

TEST_F(DBaseTransferTest, ExportOpensAClosedTableAndClosesItAgain) {
  ASSERT_EQ(CreateSessionTable(*session, "Zu", {{"A", kTypeString, 3}}), 0);
  // Shows that the table is closed before the export, otherwise the same check afterwards would
  // prove nothing.
  EXPECT_LE(session->FindTable("Zu"), 0);
  EXPECT_EQ(VlnExportDBaseFile(*session, "Zu", File("zu"), 0, nullptr), 0);
  EXPECT_LE(session->FindTable("Zu"), 0);
  // An empty table: 32 bytes of header, one 32-byte field descriptor, the byte ending the
  // descriptors and the end-of-file byte.
  EXPECT_EQ(ReadTestFile(File("zu.dbf")).size(), 32u * 2 + 1 + 1);
  // A table that can be neither found nor opened gives error 1.
  EXPECT_EQ(VlnExportDBaseFile(*session, "Nirgends", File("x"), 0, nullptr), 1);
}

// --- an independent dBase library ----------------------------------------------------------

TEST_F(DBaseTransferTest, PythonReaderReadsOurFiles) {
  SKIP_WITHOUT_PYTHON(python, "dbfread");
  const int slot = MakeTable("Export", {{"Name", kTypeString, 12}, {"Zahl", kTypeLongInt}, {"Betrag", kTypeFloat, 2},
                                        {"Ok", kTypeBoolean}, {"Tag", kTypeDate}, {"Text", kTypeMemo}});
  AddRow(slot, {u"M\u00FCller", u"-17", u"1234.5", u"True", u"24.12.2023", u"zwei\r\nZeilen \u00E4"});
  // 700 characters need two blocks, so the reader has to follow a memo across a block boundary.
  AddRow(slot, {u"", u"0", u"-0.25", u"False", u"", hvAnsiToWide(std::string(700, 'q'))});
  ASSERT_EQ(VlnExportDBaseFile(*session, "Export", File("export"), 0, nullptr), 0);
  // Printing with repr shows the type of each value as well, so a number read as text would be
  // noticed. Strict decoding makes bytes that cp1252 does not define an error.
  const std::string script = R"(
import sys, dbfread
for r in dbfread.DBF(sys.argv[1], encoding='cp1252', char_decode_errors='strict'):
    print('|'.join(repr(v) for v in r.values()))
)";
  std::string out;
  ASSERT_EQ(RunPythonScript(python, File("read.py"), script, {File("export.dbf")}, out), 0) << out;
  EXPECT_EQ(out,
            "'Müller'|-17|1234.5|True|datetime.date(2023, 12, 24)|'zwei\\r\\nZeilen ä'\n"
            "''|0|-0.25|False|datetime.date(1, 1, 1)|'" + std::string(700, 'q') + "'\n");
}

TEST_F(DBaseTransferTest, FilesOfThePythonWriterImport) {
  SKIP_WITHOUT_PYTHON(python, "dbf");
  const std::string script = R"(
import sys, dbf, datetime
kind, memo_size, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
t = dbf.Table(path, 'name C(20); n N(8,0); f N(10,3); l L; d D; m M', dbf_type=kind, memo_size=memo_size, codepage='cp1252')
t.open(dbf.READ_WRITE)
t.append(('Gr\u00fc\u00dfe', 123, -4.125, True, datetime.date(2001, 2, 3), 'kurz'))
t.append(('zwei', -9, 0, False, None, 'lang ' * 60))
t.append(('drei', 0, 1.5, None, datetime.date(1999, 12, 31), ''))
t.close()
)";
  const std::string longMemo = [] {
    std::string s;
    for (int i = 0; i < 60; ++i) s += "lang ";
    return s;
  }();
  struct Case {
    const char* kind;
    int memoSize;
  };
  // Covers plain .dbt memos without a block header and FoxPro memos whose first 8 bytes are a
  // header. At 64 bytes a block, the 300 characters and the header spread over five blocks.
  for (const Case& c : {Case{"db3", 512}, Case{"fp", 64}, Case{"fp", 512}}) {
    // Kind and block size go into the file and table names, so the three passes do not collide.
    const std::string base = std::string("py_") + c.kind + std::to_string(c.memoSize);
    std::string out;
    ASSERT_EQ(RunPythonScript(python, File("write.py"), script,
                              {c.kind, std::to_string(c.memoSize), File(base + ".dbf")}, out),
              0)
        << out;
    const int slot = Import(base, "T" + base);
    TVlnRelation* relation = session->GetRelation(slot);
    // N(8,0) is the widest number field that still becomes an integer column; N(10,3) becomes a
    // float for its decimals.
    EXPECT_EQ(relation->ColumnType(2), kTypeLongInt);
    EXPECT_EQ(relation->ColumnType(3), kTypeFloat);
    EXPECT_EQ(relation->ColumnType(6), kTypeMemo);
    const std::vector<std::string> rows = Rows(slot);
    ASSERT_EQ(rows.size(), 3u) << base;
    EXPECT_EQ(rows[0], "Gr\xFC\xDF" "e|123|-4.125|True|03.02.2001|kurz") << base;
    // The library ends long memos with its own padding: trailing blanks may
    // differ, the text may not.
    EXPECT_EQ(rows[1].substr(0, rows[1].find("|lang")), "zwei|-9|0.000|False|") << base;
    // The + 1 steps over the column separator so that the comparison starts with the memo text.
    EXPECT_EQ(VlnTrimRightChar(rows[1].substr(rows[1].find("|lang") + 1), ' '), VlnTrimRightChar(longMemo, ' '))
        << base;
    // Compares only the first 11 characters, which leaves out the unset logical value and what
    // follows it.
    EXPECT_EQ(rows[2].substr(0, 11), "drei|0|1.50") << base;
    session->CloseTable(slot, false, true);
  }
}

}  // namespace
