// The table key of a table with an auto-number column through a
// restructure: the record-id column's text names the key's columns, and
// the data file keeps the compiled key (10 entries of column, bytes, type
// below level 5, the column names at level 5).  A restructure that renames
// a key column carries the new name into the key, one that drops a key
// column is refused and leaves the table as it was, and one that changes
// nothing keeps the key's lengths, however often it runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

#include "engine/relations/testsupport/SchemaTestSupport.h"

namespace {

constexpr int kRows = 12;

// Id, Name, Ort, Plz; the table key's text as the engine's definition reads
// it: Ort's first ten characters are 11 bytes with the length byte.
TVlnFieldSpecList CustomerColumns() {
  return {VlnMakeFieldSpec("Id", kTypeRecordId, 1, 0, "Name, Ort:11"), VlnMakeFieldSpec("Name", kTypeString, 20),
          VlnMakeFieldSpec("Ort", kTypeString, 20), VlnMakeFieldSpec("Plz", kTypeString, 5)};
}

// The columns of the open table as a restructure that changes nothing
// takes them: each described by the table, numbered as its source.
TVlnFieldSpecList DescribedColumns(TVlnTable& table) {
  TVlnFieldSpecList columns;
  for (int c = 1; c <= table.ColumnCount(); ++c) {
    TVlnFieldSpec spec;
    VlnFillColumnInfo(static_cast<int16_t>(c), *table.ColumnDef(c), table.GetLevel(), spec);
    columns.push_back(spec);
  }
  return columns;
}

std::string TableKeyText(TVlnTable& table) {
  return dynamic_cast<TVlnRecordIdColumnDef&>(*table.ColumnDef(table.GetIdColumn())).TableKeyText;
}

// The table key's entries as "column:bytes".
std::vector<std::string> KeyEntries(TVlnTable& table) {
  TVlnKeyDescriptor key;
  table.GetTableKeyDescriptor(key);
  std::vector<std::string> entries;
  for (int e = 0; e < 10 && key.Column(e) != 0; ++e)
    entries.push_back(table.ColumnName(key.Column(e) & 0x7FFF) + ":" + std::to_string(key.Length(e)));
  return entries;
}

class TableKeyRestructureTest : public SchemaSessionTest {
 protected:
  // The table "Kunden" and the level, at that level.
  static std::string CustomersAt(int16_t level) { return "Kunden" + std::to_string(level); }
  int MakeCustomers(int16_t level) {
    SchemaTableBuild build{CustomersAt(level), CustomerColumns(), level};
    build.records = kRows;
    build.fill = [](TVlnTable& table, int32_t i, std::vector<uint8_t>& record, TVlnBlobDataList&) {
      PutText(table, record, "Name", "Kunde " + std::to_string(100 - i));
      PutText(table, record, "Ort", "Ortschaft Nummer " + std::to_string(i % 4));
      PutText(table, record, "Plz", std::to_string(10000 + i));
    };
    return Build(build);
  }
  // The contents of every file of the database by name (a single-file
  // database is one file).
  std::map<std::string, std::string> Contents() {
    std::map<std::string, std::string> contents;
    auto read = [](const std::string& path) {
      std::ifstream in(path, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    if (SingleFile()) {
      contents[location] = read(location);
    } else {
      for (const std::string& name : Files()) contents[name] = read(location + "/" + name);
    }
    return contents;
  }
  int Reopened(int16_t level) {
    session->CloseDatabase();
    OpenDatabase();
    return Open(CustomersAt(level));
  }
};

// Level 5 keeps the names only: there the key comes back over whole
// columns, and its text without lengths.
struct LevelCase {
  int16_t level;
  std::string text;
  std::string renamedText;
  std::string ortBytes;
};
const LevelCase kLevels[] = {{3, "Name, Ort:11", "Name, Stadt:11", "11"}, {5, "Name, Ort", "Name, Stadt", "21"}};

TEST_P(TableKeyRestructureTest, ARenamedKeyColumnIsCarriedIntoTheTableKey) {
  for (const LevelCase& c : kLevels) {
    SCOPED_TRACE(c.level);
    const int slot = MakeCustomers(c.level);
    ASSERT_GT(slot, 0);
    EXPECT_EQ(TableKeyText(*Table(slot)), c.text);
    const std::vector<SchemaRow> before = RowsByName(*Table(slot));

    // Ort becomes Stadt and moves before Name; the key text is the one
    // read back, in the old names.
    TVlnFieldSpecList columns = DescribedColumns(*Table(slot));
    columns[2] = VlnMakeFieldSpec("Stadt", kTypeString, 20, 0, "", "", 3);
    std::swap(columns[1], columns[2]);
    ASSERT_EQ(Alter(slot, columns, c.level), 0) << Services()->GetErrorText();
    EXPECT_EQ(TableKeyText(*Table(slot)), c.renamedText);

    const int again = Reopened(c.level);
    ASSERT_GT(again, 0);
    TVlnTable& table = *Table(again);
    EXPECT_EQ(TableKeyText(table), c.renamedText);
    EXPECT_EQ(KeyEntries(table), (std::vector<std::string>{"Name:21", "Stadt:" + c.ortBytes}));
    ASSERT_NO_FATAL_FAILURE(ExpectRowsCarriedOver(RowsByName(table), before,
                                                  {{"Id", "Id"}, {"Name", "Name"}, {"Stadt", "Ort"}, {"Plz", "Plz"}}));
    const auto problems = IntegrityProblems(table);
    EXPECT_TRUE(problems.empty()) << problems.front();
  }
}

// Two columns exchanging their names: the key text given already names the
// new columns and stays as it is.
TEST_P(TableKeyRestructureTest, AKeyTextInTheNewNamesIsTakenAsItIs) {
  const int slot = MakeCustomers(3);
  ASSERT_GT(slot, 0);
  TVlnFieldSpecList columns = DescribedColumns(*Table(slot));
  columns[0] = VlnMakeFieldSpec("Id", kTypeRecordId, 1, 0, "Ort, Name:11", "", 1);
  columns[1] = VlnMakeFieldSpec("Ort", kTypeString, 20, 0, "", "", 2);
  columns[2] = VlnMakeFieldSpec("Name", kTypeString, 20, 0, "", "", 3);
  ASSERT_EQ(Alter(slot, columns, 3), 0) << Services()->GetErrorText();
  const int again = Reopened(3);
  ASSERT_GT(again, 0);
  EXPECT_EQ(TableKeyText(*Table(again)), "Ort, Name:11");
  EXPECT_EQ(KeyEntries(*Table(again)), (std::vector<std::string>{"Ort:21", "Name:11"}));
}

// Without the column the key names the new table has no key to build: the
// restructure is refused with the error of an invalid definition element,
// and the table stays as it was, to the byte.
TEST_P(TableKeyRestructureTest, DroppingAKeyColumnIsRefusedAndChangesNothing) {
  for (const LevelCase& c : kLevels) {
    SCOPED_TRACE(c.level);
    const int slot = MakeCustomers(c.level);
    ASSERT_GT(slot, 0);
    const std::vector<SchemaRow> before = RowsByName(*Table(slot));
    TVlnFieldSpecList columns = DescribedColumns(*Table(slot));
    columns.erase(columns.begin() + 2);
    session->CloseDatabase();
    OpenDatabase();
    const int reopened = Open(CustomersAt(c.level));
    ASSERT_GT(reopened, 0);
    const auto contents = Contents();

    EXPECT_EQ(Alter(reopened, columns, c.level), -98);
    EXPECT_EQ(std::abs(Services()->ErrorNumber()), 98);
    TVlnTable& table = *Table(reopened);
    ASSERT_TRUE(table.IsOpen());
    EXPECT_EQ(table.GetOpenFlags(), 15);
    EXPECT_EQ(table.ColumnCount(), 4);
    EXPECT_EQ(TableKeyText(table), c.text);
    EXPECT_EQ(RowsByName(table), before);
    session->CloseDatabase();
    EXPECT_EQ(Contents(), contents);
    OpenDatabase();
    const int again = Open(CustomersAt(c.level));
    ASSERT_GT(again, 0);
    EXPECT_EQ(TableKeyText(*Table(again)), c.text);
  }
}

// The text the table describes its key with compiles to the same key: a
// restructure that takes the described columns (as ALTER TABLE and a copy
// of the table do) keeps every length, each time.
TEST_P(TableKeyRestructureTest, RestructuringWithTheDescribedColumnsKeepsTheKeysLengths) {
  const int slot = MakeCustomers(3);
  ASSERT_GT(slot, 0);
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(Alter(slot, DescribedColumns(*Table(slot)), 3), 0) << Services()->GetErrorText();
    EXPECT_EQ(TableKeyText(*Table(slot)), "Name, Ort:11");
    EXPECT_EQ(KeyEntries(*Table(slot)), (std::vector<std::string>{"Name:21", "Ort:11"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TableKeyRestructureTest, ::testing::Values(0, 1), DatabaseKindName);

}  // namespace
