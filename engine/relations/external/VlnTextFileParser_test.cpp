// Delimited text: the quoting and separator cases, line ends, empty files
// and files without a names line, code pages, and files exchanged with
// Python's csv module as an independent reader and writer.
#include "engine/relations/external/VlnTextFileParser.h"

#include <gtest/gtest.h>

#include "engine/relations/external/VlnExtTable.h"
#include "engine/relations/testsupport/DelimitedFuzz.h"
#include "engine/relations/testsupport/PythonOracle.h"
#include "engine/storage/hvOSFileSystem.h"
#include "foundation/hvCodePage.h"
#include "foundation/testsupport/FuzzCorpus.h"
#include "foundation/testsupport/TempDir.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Runs the parser through TPlainTextTable, the way imports and exports use it, so a case covers
// the table's handling of names, widths and code pages together with the parsing. Files live in
// the fixture's own temporary directory.
class DelimitedTest : public ::testing::Test {
 protected:
  // Every row of a text file read through the table.
  Rows Read(const std::string& bytes, char separator, char quote, bool names, std::vector<std::string>* columns = nullptr,
            uint8_t charSet = 0) {
    const std::string path = temp.File("in.txt");
    WriteTestFile(path, bytes);
    TPlainTextTable table(&fs);
    table.Separator = separator;
    table.Quote = quote;
    table.FirstLineNames = names;
    table.CharSet = charSet;
    table.SetFileName(path);
    table.Open();
    if (columns) {
      columns->clear();
      for (int i = 0; i < table.ColumnCount(); ++i) columns->push_back(table.ColumnName(i));
    }
    Rows rows;
    for (table.First(); !table.Eof(); table.Next()) {
      std::vector<std::string> row;
      // Values come out as wide text and are turned back into ANSI bytes, so that they compare
      // directly with the byte strings in the tests. The row is as wide as ColumnCount, which
      // means extra values of a longer row do not show up in this helper.
      for (int i = 0; i < table.ColumnCount(); ++i) row.push_back(hvWideToAnsi(table.GetValue(i)));
      rows.push_back(row);
    }
    table.Close();
    return rows;
  }
  std::string Write(const std::vector<std::string>& names, const Rows& rows, char separator, char quote, bool withNames,
                    uint8_t charSet = 0) {
    const std::string path = temp.File("out.txt");
    TPlainTextTable table(&fs);
    table.WritingMode = true;
    table.Separator = separator;
    table.Quote = quote;
    table.FirstLineNames = withNames;
    table.CharSet = charSet;
    // Type and size are the same for every column; the tests using this helper look only at the
    // text that reaches the file.
    for (const std::string& n : names) table.AddColumn(n, 1, 40);
    table.SetFileName(path);
    table.Open();
    for (const auto& row : rows) {
      table.Append();
      for (size_t i = 0; i < row.size(); ++i) table.SetValue(static_cast<int>(i), hvAnsiToWide(row[i]));
      table.Post();
    }
    // The table has to be closed before its bytes are read back. The file stays in place as
    // out.txt, and the Python test opens it under that name after calling this helper.
    table.Close();
    return ReadTestFile(path);
  }

  TempDir temp;
  ThvOSFileSystem fs;
};

// Each case is read without a names line, so its first line is already a row.
TEST_F(DelimitedTest, QuotingAndSeparatorCases) {
  struct Case {
    const char* what;
    std::string bytes;
    char separator;
    char quote;
    Rows rows;
  };
  // Some cases depend on details of ReadValue. In "ab"cd;e the c after the quote ends the value,
  // and cd is skipped up to the separator. A quote that is never closed takes in the comma and the
  // CR LF too, giving nine bytes. The tab case works because the scan stops at the separator
  // before trimming, although a tab is itself a control character. The NUL case passes its length
  // of 5, since a plain literal would end at the NUL.
  const Case cases[] = {
      {"doubled quote, blanks around a plain value", "A;\"x\"\"y\";  z\r\n", ';', '"', {{"A", "x\"y", "z"}}},
      {"text after a closing quote is dropped", "\"ab\"cd;e\r\n", ';', '"', {{"ab", "e"}}},
      {"no final line end", "a,b\r\nc,d", ',', '"', {{"a", "b"}, {"c", "d"}}},
      {"LF only, blank lines skipped", "a,b\n\n\nc,d\n", ',', '"', {{"a", "b"}, {"c", "d"}}},
      {"line break and separator inside quotes", "\"x\r\ny,z\",2\r\n", ',', '"', {{"x\r\ny,z", "2"}}},
      {"quote never closed runs to the end", "\"abc,def\r\n", ',', '"', {{"abc,def\r\n"}}},
      {"empty values", ",,\r\n", ',', '"', {{"", "", ""}}},
      {"no quote character", "\"a\";b\r\n", ';', '\0', {{"\"a\"", "b"}}},
      {"tab separator, control characters trimmed", "\x01 a\x02\tb\r\n", '\t', '"', {{"a", "b"}}},
      {"NUL bytes read as blanks", std::string("a\0b;c", 5), ';', '"', {{"a b", "c"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.bytes, c.separator, c.quote, false), c.rows) << c.what;
  }
}

TEST_F(DelimitedTest, ShortRowsArePaddedAndLongRowsKept) {
  // The first line names three columns; the rows below it have one value and four.
  WriteTestFile(temp.File("pad.txt"), "a;b;c\r\n1\r\n1;2;3;4\r\n");
  TPlainTextTable table(&fs);
  table.SetFileName(temp.File("pad.txt"));
  table.Open();
  ASSERT_EQ(table.First(), 0);
  EXPECT_EQ(table.GetValue(0), u"1");
  // The row holds only one value, and the columns without one read as empty instead of failing.
  EXPECT_EQ(table.GetValue(2), u"");
  ASSERT_EQ(table.Next(), 0);
  // Index 3 lies beyond the three named columns, but the fourth value of the row can still be
  // fetched.
  EXPECT_EQ(table.GetValue(3), u"4");
  table.Next();
  EXPECT_TRUE(table.Eof());
  table.Close();
}

TEST_F(DelimitedTest, EmptyFileHasNoRows) {
  std::vector<std::string> columns;
  // Three cases that must not be confused: no bytes with names expected, no bytes without names,
  // and a names line alone. The last has columns but still no rows.
  EXPECT_EQ(Read("", ';', '"', true, &columns), Rows{});
  EXPECT_TRUE(columns.empty());
  EXPECT_EQ(Read("", ';', '"', false, &columns), Rows{});
  EXPECT_EQ(Read("a;b\r\n", ';', '"', true, &columns), Rows{});
  EXPECT_EQ(columns, (std::vector<std::string>{"a", "b"}));
}

TEST_F(DelimitedTest, WithoutNamesLineColumnsAreNumberedAndTheFirstLineIsARow) {
  std::vector<std::string> columns;
  // The second line has no line end and must count as a row all the same.
  EXPECT_EQ(Read("1;2;3\r\n4;5;6", ';', '"', false, &columns), (Rows{{"1", "2", "3"}, {"4", "5", "6"}}));
  EXPECT_EQ(columns, (std::vector<std::string>{"Column1", "Column2", "Column3"}));
}

TEST_F(DelimitedTest, WritingQuotesEveryNonEmptyValue) {
  EXPECT_EQ(Write({"A", "B", "C"}, {{"a", "", "x\"y"}}, ',', '"', false), "\"a\",,\"x\"\"y\"\r\n");
  // Without a quote character the value goes out unchanged, so its inner quote is not doubled.
  EXPECT_EQ(Write({"A", "B", "C"}, {{"a", "", "x\"y"}}, ',', '\0', false), "a,,x\"y\r\n");
  // The names line is quoted like any row, which keeps the separator inside N;2 from splitting the
  // name.
  EXPECT_EQ(Write({"N1", "N;2"}, {{"1", "2"}}, ';', '"', true), "\"N1\";\"N;2\"\r\n\"1\";\"2\"\r\n");
}

TEST_F(DelimitedTest, NulSeparatorIsRefused) {
  TPlainTextTable table(&fs);
  table.Separator = '\0';
  // The file exists, so the exception can come only from the separator and not from a failed open.
  WriteTestFile(temp.File("x.txt"), "a");
  table.SetFileName(temp.File("x.txt"));
  EXPECT_THROW(table.Open(), ETextFileParser);
}

TEST_F(DelimitedTest, NameWithoutExtensionGetsTxt) {
  WriteTestFile(temp.File("plain.txt"), "a\r\n1\r\n");
  TPlainTextTable table(&fs);
  // Opened without the extension, while the file on disk has it; the column name proves that the
  // right file was found.
  table.SetFileName(temp.File("plain"));
  table.Open();
  EXPECT_EQ(table.ColumnName(0), "a");
  table.Close();
}

TEST_F(DelimitedTest, OemFilesConvertBothWays) {
  // cp850: 0x84 is ä, 0xE1 ß; in the engine's ANSI text they are 0xE4 and 0xDF.
  EXPECT_EQ(Read("\x84;\xE1\r\n", ';', '"', false, nullptr, 1), (Rows{{"\xE4", "\xDF"}}));
  // The names line is converted too: 0xC4 becomes 0x8E, just as 0xE4 in the row becomes 0x84.
  EXPECT_EQ(Write({"\xC4"}, {{"\xE4\xDF"}}, ';', '"', true, 1), "\"\x8E\"\r\n\"\x84\xE1\"\r\n");
}

// --- Python's csv module as the independent side -------------------------------------------

const Rows kTricky = {
    {"plain", "with,comma", "with;semicolon", "say \"hi\""},
    {"line\r\nbreak", "", "\xE4\xF6\xFC\xDF \x80 \xE9", "tab\there"},
    {"\"", "\"\"", "a\nb", "end"},
};

// Each value as hex of its bytes, values joined by "," and rows by lines:
// what the Python side prints.
std::string HexRows(const Rows& rows) {
  std::string out;
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) {
      if (i) out += ',';
      // The unsigned type keeps the shift below from giving a negative index: 0xE4 yields 14 and
      // 4, thus "e4", in the lower case that Python's hex prints.
      for (unsigned char c : row[i]) {
        static const char* digits = "0123456789abcdef";
        out += digits[c >> 4];
        out += digits[c & 15];
      }
    }
    out += '\n';
  }
  return out;
}

TEST_F(DelimitedTest, PythonCsvReadsWhatWeWrite) {
  SKIP_WITHOUT_PYTHON(python, "csv");
  // The tricky rows contain each of these separators within a value, so every round depends on the
  // quoting.
  for (char separator : {',', ';', '\t'}) {
    Write({"A", "B", "C", "D"}, kTricky, separator, '"', true);
    // With newline='' Python leaves CR LF inside a value as it is, and strict=True makes it raise
    // on malformed quoting instead of guessing. Such an error ends the script with a nonzero
    // status, which the assertion below catches.
    const std::string script = R"(
import csv, sys
with open(sys.argv[1], newline='', encoding='cp1252') as f:
    for row in csv.reader(f, delimiter=sys.argv[2], quotechar='"', strict=True):
        print(','.join(v.encode('cp1252').hex() for v in row))
)";
    std::string out;
    ASSERT_EQ(RunPythonScript(python, temp.File("r.py"), script, {temp.File("out.txt"), std::string(1, separator)}, out),
              0)
        << out;
    // The script prints the names line like any other row, so it comes first in the expected
    // output.
    Rows expected = {{"A", "B", "C", "D"}};
    expected.insert(expected.end(), kTricky.begin(), kTricky.end());
    EXPECT_EQ(out, HexRows(expected)) << separator;
  }
}

TEST_F(DelimitedTest, WeReadWhatPythonCsvWrites) {
  SKIP_WITHOUT_PYTHON(python, "csv");
  // QUOTE_MINIMAL quotes only where needed, so one file mixes plain and quoted values, which our
  // own writer does not produce. The single quote character arrives as four quotes: opening, a
  // pair for one, closing.
  const std::string script = R"(
import csv, sys
rows = [bytes.fromhex(v).decode('cp1252') for v in sys.argv[3].split(',')]
rows = [rows[i:i + 4] for i in range(0, len(rows), 4)]
with open(sys.argv[1], 'w', newline='', encoding='cp1252') as f:
    w = csv.writer(f, delimiter=sys.argv[2], quotechar='"', quoting=csv.QUOTE_MINIMAL, lineterminator='\r\n')
    w.writerows(rows)
)";
  std::string hex = HexRows(kTricky);
  // The rows travel as one flat argument of twelve values, which the script cuts into groups of
  // four. Each row of kTricky must therefore keep exactly four values.
  for (char& c : hex)
    if (c == '\n') c = ',';
  // Removes the comma made from the last line end; it would otherwise add a thirteenth, empty
  // value and with it a fourth row.
  hex.pop_back();
  for (char separator : {',', ';'}) {
    std::string out;
    ASSERT_EQ(RunPythonScript(python, temp.File("w.py"), script, {temp.File("py.txt"), std::string(1, separator), hex},
                              out),
              0)
        << out;
    EXPECT_EQ(Read(ReadTestFile(temp.File("py.txt")), separator, '"', false), kTricky) << separator;
  }
}

// --- the fuzz target's corpus --------------------------------------------------------------

TEST(DelimitedFuzzCorpus, EveryInputParsesWithinItsBytes) {
  int files = 0;
  for (const FuzzInput& input : ReadFuzzCorpus("fuzz_delimited")) {
    SCOPED_TRACE(input.name);
    ++files;
    const delimited_fuzz::Outcome outcome = delimited_fuzz::Run(input.bytes.data(), input.bytes.size());
    // Each byte of a value comes from one byte of the input, and quoting, trimming and dropped
    // text only take bytes away, so the values together cannot outgrow the file.
    EXPECT_LE(outcome.valueBytes, input.bytes.size());
  }
  // Without a minimum the test would pass on an empty corpus, having checked nothing.
  EXPECT_GE(files, 5);
}

}  // namespace
