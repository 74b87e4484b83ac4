// Import and export through the flat engine interface: every column type
// into native tables, delimited text, dBase files and XML data packets,
// read back by independent readers (Python's csv and xml.etree, dbfread,
// xmllint); exports refused half-way on every target; the five import
// modes with kept record ids, rejected rows and the position texts; copy
// mode all or nothing; stops through the callback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/api/VlnApiDispatch.h"
#include "engine/api/testsupport/ApiTestSupport.h"
#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/cursor/VlnCursorTable.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/testsupport/DBaseTestSupport.h"
#include "engine/relations/testsupport/PythonOracle.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/hvCodePage.h"

namespace {

namespace fs = std::filesystem;

// Fixture for the transfer tests: tables and cursors are made through the flat calls, while
// records are filled in and read back through accessors, so a wrong export or import cannot hide
// behind the code that checks it. The handles depend on each other in the order session, relation,
// cursor. Results are judged by the returned count or status, by the session's last error and by
// the rows that Rows reads back.
class ImportExportTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    session = Connected(0);
  }

  // Creates and opens the table; its relation handle.  A column's text
  // (the values of an enumeration, the table of a link) goes to the column
  // record's type text.
  int32_t MakeTable(const std::string& name, const std::vector<ColumnSpec>& columns,
                    const std::vector<std::string>& typeTexts = {}) {
    const std::vector<uint8_t> header = HeaderRecord(name);
    std::vector<uint8_t> records = ColumnRecords(columns);
    // Entries are matched to columns by position, so columns without a type text need an empty
    // string before a later one. The list may be shorter than the columns but not longer, since
    // each entry is written into the record of the column with the same index.
    for (size_t i = 0; i < typeTexts.size(); ++i)
      PutTextAt(records.data() + i * kVlnColumnRecordSize, 300, typeTexts[i]);
    EXPECT_EQ(VlnCreateTable(session, header.data(), nullptr, static_cast<int16_t>(columns.size()), records.data(), 0,
                             nullptr, 0, nullptr, 0, nullptr),
              0)
        << LastError(session);
    const int32_t relation = VlnOpenTable(session, Wide(name).data(), nullptr, 15, 0, 0);
    EXPECT_GT(relation, 0) << LastError(session);
    return relation;
  }
  int32_t Cursor(int32_t relation) {
    const int32_t cursor = VlnOpenCursor(relation, "c");
    EXPECT_GT(cursor, 0);
    return cursor;
  }
  // This is the accessor the cursor itself reads through, so moving it moves the cursor. The
  // exports are not disturbed by that, because RunExport starts with First.
  static TVlnAccessor& AccessorOf(int32_t cursor) { return VlnGetCursor(cursor)->Accessor(); }

  // Appends a record: texts for the columns in order (empty: left as is).
  void AddRow(int32_t cursor, const std::vector<std::u16string>& texts) {
    TVlnAccessor& a = AccessorOf(cursor);
    // A failed ASSERT leaves this helper but not the test that called it, so the test goes on with
    // fewer rows than it asked for.
    ASSERT_GE(a.Append(), 0);
    for (size_t i = 0; i < texts.size(); ++i)
      if (!texts[i].empty()) {
        // Column numbers start at 1, hence i + 1. A skipped empty text leaves what Append put
        // there, which is how id columns keep their automatic number.
        ASSERT_GE(a.SetFieldAsWideString(static_cast<int>(i + 1), texts[i], true), 0) << i;
      }
    ASSERT_GE(a.Post(), 0) << LastError(session);
  }
  // Every record of the cursor's table in record order, columns as UTF-8
  // texts joined by "|".
  std::vector<std::string> Rows(int32_t cursor) {
    TVlnCursor* c = VlnGetCursor(cursor);
    // A separate accessor keeps the cursor's position and index out of the result: after
    // VlnSetIndex the rows still come in record order. It also leaves the cursor where it was.
    TVlnAccessor reader(c->Session()->GetSessionNumber(), "rows", c->Slot());
    std::vector<std::string> rows;
    // The loop ends on a negative status or when no record is current, so an empty table gives an
    // empty list and not an error.
    for (int16_t s = reader.First(); s >= 0 && reader.CurrentRecord() > 0; s = reader.Next()) {
      std::string row;
      for (int col = 1; col <= c->ColumnCount(); ++col) {
        std::u16string text;
        reader.GetFieldText(col, text);
        row += (col > 1 ? "|" : "") + hvWideToUtf8(text);
      }
      rows.push_back(row);
    }
    return rows;
  }
  std::string ErrorText() {
    // The call is told 299 units for a buffer of 300 zeroes, so the last unit stays zero and the
    // loop below finds an end even for a text that fills the space.
    std::vector<uint16_t> buffer(300, 0);
    VlnGetLastErrorText(session, buffer.data(), 299);
    std::u16string text;
    for (uint16_t u : buffer) {
      if (u == 0) break;
      text += static_cast<char16_t>(u);
    }
    return hvWideToUtf8(text);
  }
  // The number comes back negated: RunExport posts 7 for a bad condition and the tests expect -7
  // here.
  int16_t ErrorCode() {
    int16_t code = 0;
    char text[256] = {};
    VlnGetLastError(session, &code, text, 255);
    return code;
  }
  std::string File(const std::string& name) { return temp.File(name); }
  std::string Python(const std::string& python, const std::string& script, const std::string& path) {
    std::string out;
    // The script's output doubles as the failure message, so a reader that rejects the file shows
    // its Python error in the test log.
    EXPECT_EQ(RunPythonScript(python, File("reader.py"), script, {path}, out), 0) << out;
    return out;
  }

  int32_t session = 0;
};

// Readers outside the engine: each prints one line per row.
const char* const kCsvReader = R"(
import sys, csv
with open(sys.argv[1], newline='', encoding='cp1252') as f:
    for row in csv.reader(f, delimiter=';', quotechar='"'):
        print('|'.join(row))
)";
// The field names are printed first, so the output has one line more than the file has records.
// Values go through repr, which keeps text apart from numbers and dates: a numeric field prints 7,
// a character field '7'. Strict decoding makes a byte outside the code page fail the script.
const char* const kDbfReader = R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], encoding='cp1252', char_decode_errors='strict')
print(','.join(t.field_names))
for r in t:
    print('|'.join(repr(v) for v in r.values()))
)";
// An XML parser turns a literal line break in an attribute into a space. A memo that comes out of
// this reader with its CR and LF therefore proves that the packet wrote them as character
// references.
const char* const kXmlReader = R"(
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
print(','.join(f.get('attrname') for f in root.iter('FIELD')))
for row in root.iter('ROW'):
    print('|'.join(k + '=' + v for k, v in row.attrib.items()))
)";

// A table of every column type but the relation (which needs a table of
// pairs): the link column points to "Orte".
class EveryTypeTest : public ImportExportTest {
 protected:
  void SetUp() override {
    ImportExportTest::SetUp();
    const int32_t places = MakeTable("Orte", {{"Ort", 1, 20}, {"OrtId", 9, 1}});
    AddRow(Cursor(places), {u"Bonn"});
    // The ninth type text belongs to E and the eleventh to L. "Orte" is created and filled first,
    // and the link text "1" in the first record is the id of its Bonn row.
    relation = MakeTable("Alle",
                         {{"C", 0}, {"S", 1, 12}, {"I16", 2}, {"F", 3, 2}, {"B", 4}, {"Ok", 5}, {"D", 6}, {"M", 7},
                          {"E", 8}, {"Id", 9, 1}, {"L", 10}, {"Blob", 11}, {"T", 13}, {"Li", 16}, {"DT", 17},
                          {"W", 18, 12}, {"WM", 19}, {"I64", 20}, {"G", 21}},
                         {"", "", "", "", "", "", "", "", "Rot,Gruen,Blau", "", "Orte"});
    cursor = Cursor(relation);
    // The first record carries what each format has to escape or could cut: the separator and
    // quote of the text format, markup characters, a line break, and -9000000000, which does not
    // fit in 32 bits. The second leaves nearly all columns untouched to show how each target
    // writes unset values, and the third adds negative numbers and the byte maximum 255.
    AddRow(cursor, {u"x", u"M\u00FCller; \"A\"", u"-12", u"3.25", u"7", u"True", u"24.12.2023", u"zwei\r\nZeilen",
                    u"Gruen", u"", u"1", u"", u"13:45", u"123456", u"01.02.2003 04:05:06", u"\u00E4<&>", u"wide memo",
                    u"-9000000000", u"{0F8FAD5B-D9CB-469F-A165-70867728950E}"});
    AddRow(cursor, {u"", u"", u"0", u"", u"", u"False", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"",
                    u""});
    AddRow(cursor, {u"z", u"Dritter", u"5", u"-0.5", u"255", u"", u"01.01.2000", u"m", u"Blau", u"", u"", u"", u"",
                    u"-1", u"", u"", u"", u"1", u""});
    // A picture in the first record's blob.
    TVlnAccessor& a = AccessorOf(cursor);
    // AddRow can set texts only, so the blob is added by editing the stored record. Column 12 is
    // Blob, counted from 1.
    ASSERT_EQ(a.First(), 0);
    ASSERT_GE(a.Edit(), 0);
    ASSERT_GE(a.WriteBlob(12, blob), 0);
    ASSERT_GE(a.Post(), 0);
  }

  int32_t relation = 0;
  int32_t cursor = 0;
  // Zero bytes in the middle would cut the value short if it were ever handled as a C string on
  // its way.
  const std::vector<uint8_t> blob = {1, 0, 'B', 'M', 0, 1, 2, 255, 0x1A};
};

TEST_F(EveryTypeTest, ExportsReadBackByIndependentReaders) {
  SKIP_WITHOUT_PYTHON(python, "csv, dbfread, xml.etree.ElementTree");
  // Taken before the exports as the reference for the native copy, which is compared with it at
  // the end.
  const std::vector<std::string> engineRows = Rows(cursor);

  ASSERT_EQ(VlnExportText(cursor, File("alle").c_str(), '"', ';', 1, 0, nullptr, "", nullptr), 3) << LastError(session);
  // The target was named without an extension and is read back as alle.txt. Blob is empty here and
  // in the next two formats, because CopyRow carries blob bytes into a native target only.
  EXPECT_EQ(Python(python, kCsvReader, File("alle.txt")),
            "C|S|I16|F|B|Ok|D|M|E|Id|L|Blob|T|Li|DT|W|WM|I64|G\n"
            "x|M\u00FCller; \"A\"|-12|3.25|7|True|24.12.2023|zwei\r\nZeilen|Gruen|1|1||13:45:00.000|123456|"
            "01.02.2003_04:05:06.000|\u00E4<&>|wide memo|-9000000000|{0F8FAD5B-D9CB-469F-A165-70867728950E}\n"
            "||0|0.00|0|False|01.01.0001|||2|0||00:00:00.000|0|01.01.0001_00:00:00.000|||0|"
            "{00000000-0000-0000-0000-000000000000}\n"
            "z|Dritter|5|-0.50|255|False|01.01.2000|m|Blau|3|0||00:00:00.000|-1|01.01.0001_00:00:00.000|||1|"
            "{00000000-0000-0000-0000-000000000000}\n");

  ASSERT_EQ(VlnExportDBase(cursor, File("alle").c_str(), 0, nullptr, "", nullptr), 3) << LastError(session);
  // Compared with the text file, dBase shows its own limits: names are in capitals, T loses its
  // seconds and DT keeps just the date.
  EXPECT_EQ(Python(python, kDbfReader, File("alle.dbf")),
            "C,S,I16,F,B,OK,D,M,E,ID,L,BLOB,T,LI,DT,W,WM,I64,G\n"
            "'x'|'M\u00FCller; \"A\"'|-12|3.25|7|True|datetime.date(2023, 12, 24)|'zwei\\r\\nZeilen'|'Gruen'|1|1|''|"
            "'13:45'|123456|datetime.date(2003, 2, 1)|'\u00E4<&>'|'wide memo'|-9000000000|"
            "'{0F8FAD5B-D9CB-469F-A165-70867728950E}'\n"
            "''|''|0|0.0|0|False|datetime.date(1, 1, 1)|''|''|2|0|''|'00:00'|0|datetime.date(1, 1, 1)|''|''|0|"
            "'{00000000-0000-0000-0000-000000000000}'\n"
            "'z'|'Dritter'|5|-0.5|255|False|datetime.date(2000, 1, 1)|'m'|'Blau'|3|0|''|'00:00'|-1|"
            "datetime.date(1, 1, 1)|''|''|1|'{00000000-0000-0000-0000-000000000000}'\n");

  ASSERT_EQ(VlnExportXml(cursor, File("alle.xml").c_str(), nullptr, "", nullptr), 3) << LastError(session);
  // xmllint checks that the packet is well formed with a second parser, apart from the Python
  // reader below.
  EXPECT_EQ(std::system(("xmllint --noout '" + File("alle.xml") + "'").c_str()), 0);
  EXPECT_EQ(Python(python, kXmlReader, File("alle.xml")),
            "C,S,I16,F,B,Ok,D,M,E,Id,L,Blob,T,Li,DT,W,WM,I64,G\n"
            "RowState=4|C=x|S=M\u00FCller; \"A\"|I16=-12|F=3.25|B=7|Ok=TRUE|D=20231224|M=zwei\r\nZeilen|E=Gruen|Id=1|"
            "L=1|Blob=|T=13:45:00.000:00000|Li=123456|DT=20030201T04:05:06000|W=\u00E4<&>|WM=wide memo|"
            "I64=-9000000000|G={0F8FAD5B-D9CB-469F-A165-70867728950E}\n"
            "RowState=4|C=|S=|I16=0|F=0.00|B=0|Ok=FALSE|D=00010101|M=|E=|Id=2|L=0|Blob=|T=00:00:00.000:00000|Li=0|"
            "DT=00010101T00:00:00000|W=|WM=|I64=0|G={00000000-0000-0000-0000-000000000000}\n"
            "RowState=4|C=z|S=Dritter|I16=5|F=-0.50|B=255|Ok=FALSE|D=20000101|M=m|E=Blau|Id=3|L=0|Blob=|"
            "T=00:00:00.000:00000|Li=-1|DT=00010101T00:00:00000|W=|WM=|I64=1|G={00000000-0000-0000-0000-000000000000}\n");

  // The native copy holds the same values, the blob byte for byte.
  ASSERT_EQ(VlnExportNative(cursor, "Kopie", nullptr, "", nullptr), 3) << LastError(session);
  const int32_t copy = Cursor(VlnOpenTable(session, Wide("Kopie").data(), nullptr, 15, 0, 0));
  // The ids match as well, although the new table numbers its records itself: the source ids are 1
  // to 3 without a gap and no row is left out.
  EXPECT_EQ(Rows(copy), engineRows);
  std::vector<uint8_t> bytes;
  TVlnAccessor& a = AccessorOf(copy);
  ASSERT_EQ(a.First(), 0);
  a.ReadBlob(12, bytes, -1);
  std::vector<uint8_t> original;
  // The exports ran the source cursor to its end, so it has to be put back on the first record
  // before its blob can be read.
  ASSERT_EQ(AccessorOf(cursor).First(), 0);
  AccessorOf(cursor).ReadBlob(12, original, -1);
  EXPECT_EQ(bytes, original);
  // Two failed reads would leave two empty vectors that compare equal; this line rules that out.
  EXPECT_FALSE(bytes.empty());
}


// Makes the stored memo reference of a record point far past the memo
// file: reading the column then fails.
void DamageMemo(int32_t cursor, int column, int32_t record) {
  TVlnRelation* relation = VlnGetCursor(cursor)->GetRelation();
  std::vector<uint8_t> old(static_cast<size_t>(relation->GetRecordSize()) + 1), damaged;
  ASSERT_GE(relation->WriteLock(), 0);
  ASSERT_GE(relation->ReadRecord(record, old.data()), 0);
  // ModifyRecord takes the new and the old image of the record, so the original is kept and the
  // damage goes into a copy.
  damaged = old;
  PutIntAt(damaged.data(), static_cast<size_t>(relation->ColumnOffset(column)), 0x00077777);
  ASSERT_EQ(relation->ModifyRecord(damaged.data(), old.data(), nullptr, record), 0);
  relation->ReleaseWriteLock();
}

// Fixture with one small table and an index on Name. The cursor starts in natural order, so a test
// that needs imports to match records must first select "ByName" with VlnSetIndex.
class TransferTest : public ImportExportTest {
 protected:
  void SetUp() override {
    ImportExportTest::SetUp();
    relation = MakeTable("Leute", {{"Name", 1, 10}, {"Age", 16}, {"Id", 9, 1}});
    ASSERT_EQ(VlnCreateIndex(relation, "ByName", "Name", 0, 0, nullptr), 0) << LastError(session);
    cursor = Cursor(relation);
  }
  void Fill(const std::vector<std::pair<std::u16string, std::u16string>>& rows) {
    for (const auto& [name, age] : rows) AddRow(cursor, {name, age});
  }
  int32_t ImportText(const std::string& content, int32_t mode, const int16_t* map, const char* condition = "",
                     uint8_t keepIds = 0, TVlnApiProgressCallback progress = nullptr) {
    WriteTestFile(File("in.txt"), content);
    // The importer sets this to 0 before it opens the source, so a -1 left afterwards means that
    // the call returned earlier.
    rejected = -1;
    return VlnImportText(cursor, File("in.txt").c_str(), mode, '"', ';', 1, 0, map, condition, 0, keepIds, progress,
                         &rejected);
  }

  int32_t relation = 0;
  int32_t cursor = 0;
  int32_t rejected = 0;
  // One entry per engine column, holding the file column counted from 1: Name comes from file
  // column 1, Age from 2, and 0 leaves out Id. The array needs as many entries as the table has
  // columns, because MapEntry reads one for each of them.
  const int16_t nameAge[3] = {1, 2, 0};
};

TEST_F(TransferTest, TextExportWithMapConditionNoQuotesAndOemText) {
  Fill({{u"M\u00FCller", u"30"}, {u"Meier", u"40"}, {u"\u00C4rger", u"50"}});
  // Name goes to file column 2 and Age to 1, so Meier with 40 is written as 40;Meier. The
  // condition drops the row with age 30, which leaves a count of 2.
  const int16_t swapped[3] = {2, 1, 0};
  ASSERT_EQ(VlnExportText(cursor, File("oem").c_str(), 0, ';', 0, 1, swapped, "Age >= 40", nullptr), 2)
      << LastError(session);
  // Code page 850: "Ä" is 0x8E.
  EXPECT_EQ(ReadTestFile(File("oem.txt")), "40;Meier\r\n50;\x8Erger\r\n");
  // An empty table gives an empty file and 0.
  const int32_t empty = Cursor(MakeTable("Leer", {{"A", 1, 5}}));
  // The loop finds no record, but the target is opened and closed all the same, so the file
  // exists. No header is written because the column name flag is 0.
  EXPECT_EQ(VlnExportText(empty, File("leer").c_str(), '"', ';', 0, 0, nullptr, "", nullptr), 0);
  EXPECT_EQ(ReadTestFile(File("leer.txt")), "");
}

TEST_F(TransferTest, ConditionOnATableTheCursorDoesNotUseFails) {
  Fill({{u"Anna", u"1"}});
  // A condition may use the cursor's own table and those its table links to. "Leute" has no link
  // to "Orte", so the same text that works on a cursor of "Orte" is refused on this one, before
  // RunExport opens the target.
  const int32_t places = MakeTable("Orte", {{"Ort", 1, 20}});
  AddRow(Cursor(places), {u"Bonn"});
  EXPECT_EQ(VlnExportText(Cursor(places), File("ok").c_str(), '"', ';', 0, 0, nullptr, "Orte.Ort = \"Bonn\"", nullptr),
            1)
      << LastError(session);
  EXPECT_EQ(VlnExportText(cursor, File("x").c_str(), '"', ';', 0, 0, nullptr, "Orte.Ort = \"Bonn\"", nullptr), -204);
  EXPECT_EQ(ErrorCode(), -7);
  EXPECT_EQ(VlnExportDBase(cursor, File("x").c_str(), 0, nullptr, "Age = ", nullptr), -204);
  EXPECT_EQ(ErrorCode(), -7);
}

// The callback is a plain function without a context argument, so its threshold and its record of
// calls live at namespace scope. 0 never stops; a test that sets another value puts it back to 0
// and clears the calls itself if it looks at them.
int32_t stopAt = 0;
std::vector<std::pair<int32_t, int32_t>> calls;
// Returning 1 asks for the stop. The loops ignore the answer to the opening call with 0 done and
// look at those made after rows.
int16_t StopAt(int32_t done, int32_t total) {
  calls.emplace_back(done, total);
  return stopAt > 0 && done >= stopAt ? 1 : 0;
}

TEST_F(TransferTest, CallbackStopKeepsTheRowsWritten) {
  SKIP_WITHOUT_PYTHON(python, "csv, dbfread");
  for (int i = 0; i < 250; ++i) AddRow(cursor, {u"N" + hvAsciiToWide(std::to_string(i)), u"1"});
  stopAt = 100;
  calls.clear();
  // With 250 records the step is 250 / 100 = 2, so the callback sees 2, 4 and so on up to 100,
  // where it asks for the stop. The export then returns the 100 rows written, not a failure
  // status, and reports the stop through the last error alone.
  EXPECT_EQ(VlnExportText(cursor, File("halt").c_str(), '"', ';', 0, 0, nullptr, "", StopAt), 100);
  EXPECT_EQ(ErrorCode(), -114);
  EXPECT_EQ(calls.front(), std::make_pair(0, 250));
  EXPECT_EQ(calls[1], std::make_pair(2, 250));
  std::string out = Python(python, kCsvReader, File("halt.txt"));
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 100);
  EXPECT_EQ(VlnExportDBase(cursor, File("halt").c_str(), 0, nullptr, "", StopAt), 100);
  out = Python(python, kDbfReader, File("halt.dbf"));
  // The 100 records plus the reader's line of field names.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 101);
  stopAt = 0;
}

TEST_F(TransferTest, ExportRefusedHalfWayKeepsTheRowsBeforeOnEveryTarget) {
  SKIP_WITHOUT_PYTHON(python, "csv, dbfread, xml.etree.ElementTree");
  // A number dBase cannot hold in its field: refused, never cut.
  const int32_t numbers = Cursor(MakeTable("Zahlen", {{"F", 3, 2}}));
  for (const char16_t* value : {u"1", u"2", u"1e20", u"4"}) AddRow(numbers, {value});
  EXPECT_EQ(VlnExportDBase(numbers, File("zahlen").c_str(), 0, nullptr, "", nullptr), -204);
  // The number comes from the exception itself. ErrorOf would give the general write error 3 if
  // the exception carried none.
  EXPECT_EQ(ErrorCode(), -81);
  EXPECT_EQ(ErrorText(), "Erfolgreich exportiert: 2");
  EXPECT_EQ(Python(python, kDbfReader, File("zahlen.dbf")), "F\n1.0\n2.0\n");

  // A column that cannot be read ends the export on every target.
  const int32_t memos = Cursor(MakeTable("Memos", {{"N", 16}, {"M", 7}}));
  for (const char16_t* n : {u"1", u"2", u"3", u"4"}) AddRow(memos, {n, u"memo"});
  // Damages column M of record 3. By the time CopyRow fails on it, the target has already begun a
  // row and taken N, so the expected two rows also show that a half-filled row never reaches the
  // file.
  DamageMemo(memos, 2, 3);
  EXPECT_EQ(VlnExportText(memos, File("m").c_str(), '"', ';', 0, 0, nullptr, "", nullptr), -204);
  EXPECT_EQ(ErrorText(), "Erfolgreich exportiert: 2");
  EXPECT_EQ(Python(python, kCsvReader, File("m.txt")), "1|memo\n2|memo\n");
  EXPECT_EQ(VlnExportDBase(memos, File("m").c_str(), 0, nullptr, "", nullptr), -204);
  EXPECT_EQ(ErrorText(), "Erfolgreich exportiert: 2");
  EXPECT_EQ(Python(python, kDbfReader, File("m.dbf")), "N,M\n1|'memo'\n2|'memo'\n");
  EXPECT_EQ(VlnExportXml(memos, File("m.xml").c_str(), nullptr, "", nullptr), -204);
  EXPECT_EQ(ErrorText(), "Erfolgreich exportiert: 2");
  EXPECT_EQ(std::system(("xmllint --noout '" + File("m.xml") + "'").c_str()), 0);
  EXPECT_EQ(Python(python, kXmlReader, File("m.xml")), "N,M\nRowState=4|N=1|M=memo\nRowState=4|N=2|M=memo\n");
  EXPECT_EQ(VlnExportNative(memos, "MemoKopie", nullptr, "", nullptr), -204);
  EXPECT_EQ(ErrorText(), "Erfolgreich exportiert: 2");
  // The partial copy must open as an ordinary table, which shows that the failed export closed it
  // properly.
  const int32_t copy = Cursor(VlnOpenTable(session, Wide("MemoKopie").data(), nullptr, 15, 0, 0));
  EXPECT_EQ(Rows(copy), (std::vector<std::string>{"1|memo", "2|memo"}));
}

TEST_F(TransferTest, ImportAppendsAndRejectsTheRowThatDoesNotFit) {
  EXPECT_EQ(ImportText("Name;Age\r\nAnna;1\r\nBernd;2\r\n", kVlnBatchAppend, nameAge), 2) << LastError(session);
  EXPECT_EQ(rejected, 0);
  EXPECT_EQ(Rows(cursor), (std::vector<std::string>{"Anna|1|1", "Bernd|2|2"}));
  // Emil's age is refused, which ends the loop: Carl and Dora stay because append mode starts no
  // transaction of its own, and Fritz is never read. The count of 2 appears in the error text,
  // since the call itself returns the failure status.
  EXPECT_EQ(ImportText("Name;Age\r\nCarl;3\r\nDora;4\r\nEmil;x\r\nFritz;6\r\n", kVlnBatchAppend, nameAge), -205);
  EXPECT_EQ(rejected, 1);
  EXPECT_EQ(ErrorText(), "Erfolgreich importiert: 2, Feld: x");
  EXPECT_EQ(Rows(cursor), (std::vector<std::string>{"Anna|1|1", "Bernd|2|2", "Carl|3|3", "Dora|4|4"}));
  // Rows that do not satisfy the condition are skipped.
  EXPECT_EQ(ImportText("Name;Age\r\nGabi;7\r\nHans;70\r\n", kVlnBatchAppend, nameAge, "Age > 10"), 1);
  // Ids given back by the refused and the skipped rows are used again.
  EXPECT_EQ(Rows(cursor).back(), "Hans|70|5");
}

TEST_F(TransferTest, ImportUpdatesAndDeletesByTheCurrentIndex) {
  Fill({{u"Anna", u"1"}, {u"Bernd", u"2"}, {u"Carl", u"3"}});
  const std::string file = "Name;Age\r\nAnna;11\r\nZoe;99\r\n";
  // Natural order: no key, nothing matches.
  EXPECT_EQ(ImportText(file, kVlnBatchUpdate, nameAge), 0);
  EXPECT_EQ(Rows(cursor), (std::vector<std::string>{"Anna|1|1", "Bernd|2|2", "Carl|3|3"}));
  // The importer takes over the cursor's order and builds its search accessor only for an index,
  // so from here on rows are matched by Name.
  ASSERT_EQ(VlnSetIndex(cursor, "ByName", 0), 0) << LastError(session);
  // Anna matches and gets her new age but keeps id 1. Zoe has no match, which update mode passes
  // over without counting or rejecting her.
  EXPECT_EQ(ImportText(file, kVlnBatchUpdate, nameAge), 1);
  EXPECT_EQ(Rows(cursor), (std::vector<std::string>{"Anna|11|1", "Bernd|2|2", "Carl|3|3"}));
  // Both rows count, one changed and one added. Zoe gets id 4 because the new record first begun
  // for Bernd was cancelled and gave its number back.
  EXPECT_EQ(ImportText("Name;Age\r\nBernd;22\r\nZoe;99\r\n", kVlnBatchAppendUpdate, nameAge), 2);
  EXPECT_EQ(Rows(cursor), (std::vector<std::string>{"Anna|11|1", "Bernd|22|2", "Carl|3|3", "Zoe|99|4"}));
  // The key alone decides the deletion: Carl is removed although the file gives age 0 and the
  // table holds 3.
  EXPECT_EQ(ImportText("Name;Age\r\nCarl;0\r\nNiemand;0\r\n", kVlnBatchDelete, nameAge), 1);
  EXPECT_EQ(Rows(cursor), (std::vector<std::string>{"Anna|11|1", "Bernd|22|2", "Zoe|99|4"}));
}

TEST_F(TransferTest, CopyReplacesTheRecordsAllOrNothing) {
  Fill({{u"Alt1", u"1"}, {u"Alt2", u"2"}});
  const std::vector<std::string> old = Rows(cursor);
  EXPECT_EQ(ImportText("Name;Age\r\nNeu;5\r\nKaputt;x\r\n", kVlnBatchCopy, nameAge), -205);
  // The refused row is still counted, although the rollback also takes back the row imported
  // before it.
  EXPECT_EQ(rejected, 1);
  EXPECT_EQ(Rows(cursor), old);
  // Imports report the position in the source, not a row count, so a threshold of 1 asks for the
  // stop as soon as the reading has moved on. A stop rolls a copy back just as a refused value
  // does.
  stopAt = 1;
  EXPECT_EQ(ImportText("Name;Age\r\nNeu;5\r\nNeu2;6\r\n", kVlnBatchCopy, nameAge, "", 0, StopAt), -205);
  stopAt = 0;
  EXPECT_EQ(ErrorCode(), -114);
  EXPECT_EQ(Rows(cursor), old);
  EXPECT_EQ(ImportText("Name;Age\r\nNeu;5\r\nNeu2;6\r\n", kVlnBatchCopy, nameAge), 2);
  // The ids the rolled-back copies took are not given out again.
  EXPECT_EQ(Rows(cursor), (std::vector<std::string>{"Neu|5|5", "Neu2|6|6"}));
}

TEST_F(TransferTest, KeptRecordIdsMoveTheAutoNumberAboveThem) {
  // The third entry maps the file's Id column. It takes effect only when ids are kept; otherwise
  // SetMappedColumns skips the id column in spite of the map.
  const int16_t all[3] = {1, 2, 3};
  EXPECT_EQ(ImportText("Name;Age;Id\r\nX;1;10\r\nY;2;20\r\n", kVlnBatchAppend, all, "", 1), 2) << LastError(session);
  AddRow(cursor, {u"Z", u"3"});
  EXPECT_EQ(Rows(cursor), (std::vector<std::string>{"X|1|10", "Y|2|20", "Z|3|21"}));
  // Without kept ids the file's ids are not used.
  EXPECT_EQ(ImportText("Name;Age;Id\r\nW;4;99\r\n", kVlnBatchAppend, all), 1);
  EXPECT_EQ(Rows(cursor).back(), "W|4|22");
  // The ids kept before a failure count too.
  EXPECT_EQ(ImportText("Name;Age;Id\r\nV;5;50\r\nBad;x;60\r\n", kVlnBatchAppend, all, "", 1), -205);
  AddRow(cursor, {u"U", u"6"});
  // V was stored with id 50 before the failure. The row with 60 was refused at its age and never
  // posted, so the numbering continues at 51.
  EXPECT_EQ(Rows(cursor).back(), "U|6|51");
}

TEST_F(TransferTest, ImportsFromDBaseAndNativeTables) {
  // Hand-made dBase file: code page 850 text ("Ä" is 0x8E).
  WriteTestFile(File("quelle.dbf"),
                DbfBytes(0x03, {{"NAME", 'C', 10}, {"AGE", 'N', 4}},
                         {std::string(" \x8Erger") + "       12", " Meier       -3", "*Weg          1"}));
  // All three records arrive, including the one whose leading * marks it as deleted in dBase.
  // Character set 1 selects the code page 850 text, and the name is given without its extension.
  EXPECT_EQ(VlnImportDBase(cursor, File("quelle").c_str(), kVlnBatchAppend, 1, nameAge, "", 0, 0, nullptr, &rejected),
            3)
      << LastError(session);
  const std::vector<std::string> rows = Rows(cursor);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], "\u00C4rger|12|1");
  EXPECT_EQ(rows[1], "Meier|-3|2");

  // Native to native with the ids kept (the native target numbers its
  // records itself).
  ASSERT_EQ(VlnExportNative(cursor, "Nativ", nullptr, "Age > 0", nullptr), 2) << LastError(session);
  // Meier with -3 fails the condition. Weg had id 3 in the source but is the second row written,
  // so the new table numbers it 2.
  EXPECT_EQ(Rows(Cursor(VlnOpenTable(session, Wide("Nativ").data(), nullptr, 15, 0, 0))),
            (std::vector<std::string>{"\u00C4rger|12|1", "Weg|1|2"}));
  const int32_t target = Cursor(MakeTable("Ziel", {{"Name", 1, 10}, {"Age", 16}, {"Id", 9, 1}}));
  const int16_t all[3] = {1, 2, 3};
  EXPECT_EQ(VlnImportNative(target, "Nativ", nullptr, 0, kVlnBatchAppend, all, "", 0, 1, nullptr, &rejected), 2)
      << LastError(session);
  EXPECT_EQ(Rows(target), (std::vector<std::string>{"\u00C4rger|12|1", "Weg|1|2"}));
}

TEST_F(TransferTest, EveryModeFromEverySource) {
  WriteTestFile(File("q.txt"), "Name;Age\r\nAnna;11\r\nZoe;99\r\n");
  WriteTestFile(File("q.dbf"), DbfBytes(0x03, {{"NAME", 'C', 10}, {"AGE", 'N', 4}},
                                        {" Anna        11", " Zoe         99"}));
  const int32_t native = Cursor(MakeTable("QuelleNativ", {{"Name", 1, 10}, {"Age", 16}}));
  AddRow(native, {u"Anna", u"11"});
  AddRow(native, {u"Zoe", u"99"});
  struct Mode {
    int32_t mode;
    int32_t result;
    std::vector<std::string> rows;
  };
  // Each target starts with Anna 1 and Bernd 2, and each source brings Anna 11 and Zoe 99. Append
  // therefore leaves two Annas, update changes one and ignores Zoe, and delete removes Anna.
  const std::vector<Mode> modes = {
      {kVlnBatchAppend, 2, {"Anna|1", "Bernd|2", "Anna|11", "Zoe|99"}},
      {kVlnBatchUpdate, 1, {"Anna|11", "Bernd|2"}},
      {kVlnBatchAppendUpdate, 2, {"Anna|11", "Bernd|2", "Zoe|99"}},
      {kVlnBatchCopy, 2, {"Anna|11", "Zoe|99"}},
      {kVlnBatchDelete, 1, {"Bernd|2"}},
  };
  int table = 0;
  for (const char* source : {"text", "dBase", "native"}) {
    for (const Mode& m : modes) {
      // A fresh table for each of the 15 combinations keeps one mode's changes from reaching the
      // next.
      const std::string name = "Z" + std::to_string(++table);
      const int32_t target = MakeTable(name, {{"Name", 1, 10}, {"Age", 16}, {"Id", 9, 1}});
      ASSERT_EQ(VlnCreateIndex(target, "ByName", "Name", 0, 0, nullptr), 0);
      const int32_t c = Cursor(target);
      AddRow(c, {u"Anna", u"1"});
      AddRow(c, {u"Bernd", u"2"});
      // Without a current index the update and delete modes would match nothing and return 0.
      ASSERT_EQ(VlnSetIndex(c, "ByName", 0), 0);
      int32_t result = 0;
      if (std::string(source) == "text")
        result = VlnImportText(c, File("q.txt").c_str(), m.mode, '"', ';', 1, 0, nameAge, "", 0, 0, nullptr, &rejected);
      else if (std::string(source) == "dBase")
        result = VlnImportDBase(c, File("q").c_str(), m.mode, 0, nameAge, "", 0, 0, nullptr, &rejected);
      else
        result = VlnImportNative(c, "QuelleNativ", nullptr, 0, m.mode, nameAge, "", 0, 0, nullptr, &rejected);
      EXPECT_EQ(result, m.result) << source << " mode " << m.mode << " " << LastError(session);
      std::vector<std::string> rows;
      // Cuts off the id after the last separator, since ids depend on the mode: a copied Anna is a
      // new record and does not keep the old number 1.
      for (const std::string& row : Rows(c)) rows.push_back(row.substr(0, row.rfind('|')));
      EXPECT_EQ(rows, m.rows) << source << " mode " << m.mode;
    }
  }
}

TEST_F(TransferTest, InvalidCursorAndMissingSource) {
  // None of these numbers is an open cursor. The remote check must not let an exception out for
  // them, so that each call can answer with the invalid cursor status.
  for (int32_t bad : {0, 300, -5, 70000}) {
    EXPECT_EQ(VlnExportNative(bad, "x", nullptr, "", nullptr), kVlnStatusInvalidCursor);
    EXPECT_EQ(VlnExportText(bad, "x", 0, ';', 0, 0, nullptr, "", nullptr), kVlnStatusInvalidCursor);
    EXPECT_EQ(VlnExportDBase(bad, "x", 0, nullptr, "", nullptr), kVlnStatusInvalidCursor);
    EXPECT_EQ(VlnExportXml(bad, "x", nullptr, "", nullptr), kVlnStatusInvalidCursor);
    EXPECT_EQ(VlnImportNative(bad, "x", nullptr, 0, 0, nullptr, "", 0, 0, nullptr, nullptr), kVlnStatusInvalidCursor);
    EXPECT_EQ(VlnImportText(bad, "x", 0, 0, ';', 0, 0, nullptr, "", 0, 0, nullptr, nullptr), kVlnStatusInvalidCursor);
    EXPECT_EQ(VlnImportDBase(bad, "x", 0, 0, nullptr, "", 0, 0, nullptr, nullptr), kVlnStatusInvalidCursor);
  }
  // The cursor is valid here, so the failure comes from opening the source. That happens before
  // the transaction, the write lock and the first record change, which is why the table stays
  // empty.
  EXPECT_EQ(VlnImportDBase(cursor, File("fehlt").c_str(), 0, 0, nullptr, "", 0, 0, nullptr, &rejected), -205);
  EXPECT_EQ(VlnImportText(cursor, File("fehlt").c_str(), 0, 0, ';', 0, 0, nullptr, "", 0, 0, nullptr, &rejected),
            -205);
  EXPECT_TRUE(Rows(cursor).empty());
}

}  // namespace
