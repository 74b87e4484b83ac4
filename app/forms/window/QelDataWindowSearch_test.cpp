// Finding and replacing in a data window over a generated table: record
// numbers, automatic numbers, keys in an index order and the next record
// in it, and replacements, each against SQLite over the same rows; marking
// duplicates; the status bar's texts and hints.
#include "app/forms/window/QelDataWindowSearch.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "app/forms/controller/QelDataController.h"
#include "app/forms/dialogs/QelReplacementList.h"
#include "app/forms/window/QelDataWindowReplace.h"
#include "app/forms/window/QelDataWindowStatus.h"
#include "app/forms/window/testsupport/DataWindowFixture.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "foundation/hvCodePage.h"

namespace {

// Runs the window's search, replacement, marking and status functions on small tables and checks
// them against results obtained another way. WindowSearchTest writes the same generated rows to a
// table and to an in-memory SQLite database, so that searches can be compared with ordered queries
// and replacements with an UPDATE. The SQLite column rec ties the two together: it is the row's
// place in rows plus one, the table's record number. Duplicate marks, list splitting and hints are
// checked against values written out by hand. The row count is 300 unless VLN_WINDOW_SEARCH_ROWS
// holds a positive number.
int RowCount() {
  const char* env = std::getenv("VLN_WINDOW_SEARCH_ROWS");
  const int rows = env != nullptr ? std::atoi(env) : 0;
  return rows > 0 ? rows : 300;
}

// One generated record. The id stays 0 until the record is posted and its automatic number can be
// read back.
struct Row {
  int id;
  std::string name, group;
  int price;
};

// "Artikel": an automatic number, a name (duplicates on purpose), a group
// and a price; SQLite holds the same rows under their record numbers.
class WindowSearchTest : public DataWindowTest {
 protected:
  void SetUp() override {
    DataWindowTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so the failure has to be
    // checked here before going on.
    if (HasFatalFailure()) return;
    auto table = NewTable("Artikel");
    table->FieldDefsVln().Add("Id", dtAutoInc, false, 0);
    table->FieldDefsVln().Add("Name", dtString, false, 30);
    table->FieldDefsVln().Add("Gruppe", dtString, false, 10);
    table->FieldDefsVln().Add("Preis", dtInteger, false, 0);
    table->CreateTable();
    table->Open();
    table->AddIndex("ByName", "Name", 0);
    // The fixed seed gives the same rows on each run with the same row count, so a failure can be
    // repeated.
    std::mt19937 random(78);
    const int count = RowCount();
    for (int i = 0; i < count; ++i) {
      // With 300 rows the name number is 100 plus 0 to 150, at most 151 names for 300 records, so
      // some must repeat. Braces evaluate left to right, which fixes the order of the three draws.
      Row row{0, "N" + std::to_string(100 + static_cast<int>(random() % (count / 2 + 1))),
              std::string(1, static_cast<char>('A' + random() % 4)), static_cast<int>(random() % 100)};
      table->Append();
      table->FieldByName("Name")->SetAsString(row.name);
      table->FieldByName("Gruppe")->SetAsString(row.group);
      table->FieldByName("Preis")->SetAsInteger(row.price);
      table->Post();
      // The table assigns the automatic number, so it is read back for the SQLite copy instead of
      // being computed.
      row.id = table->FieldByName("Id")->AsInteger();
      rows.push_back(row);
    }
    table->Close();
    ASSERT_EQ(sqlite3_open(":memory:", &oracle), SQLITE_OK);
    Exec("CREATE TABLE Artikel(rec INTEGER PRIMARY KEY, Id INTEGER, Name TEXT, Gruppe TEXT, Preis INTEGER)");
    // Records were appended in this order, so i + 1 is the record number. The generated names and
    // groups hold no quotes and can be pasted into the SQL as they are.
    for (size_t i = 0; i < rows.size(); ++i)
      Exec("INSERT INTO Artikel VALUES(" + std::to_string(i + 1) + ", " + std::to_string(rows[i].id) + ", '" +
           rows[i].name + "', '" + rows[i].group + "', " + std::to_string(rows[i].price) + ")");
    window = std::make_unique<TQelDataWindow>();
    // No index name is set, so the window starts without one; the key test expects an empty index
    // name again after each step.
    window->SetTable(NewTable("Artikel"));
    window->SetScripting(&scripting);
    window->OpenDataSets();
  }
  void TearDown() override {
    // The window holds a table and a pointer to the fixture's scripting object, so it goes before
    // the base class tears down.
    window.reset();
    if (oracle != nullptr) sqlite3_close(oracle);
    DataWindowTest::TearDown();
  }

  // ASSERT needs a function returning void and leaves only this helper: after a failed statement
  // the calling test still runs on.
  void Exec(const std::string& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(oracle, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << sql;
  }
  // One string per result row, its columns joined by "|" and NULL shown as empty. It returns a
  // value, so it can only use EXPECT, not ASSERT.
  std::vector<std::string> OracleColumn(const std::string& sql) {
    std::vector<std::string> values;
    sqlite3_stmt* query = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(oracle, sql.c_str(), -1, &query, nullptr), SQLITE_OK) << sql;
    while (sqlite3_step(query) == SQLITE_ROW) {
      std::string line;
      for (int c = 0; c < sqlite3_column_count(query); ++c) {
        const unsigned char* text = sqlite3_column_text(query, c);
        line += (c > 0 ? "|" : "") + std::string(text != nullptr ? reinterpret_cast<const char*>(text) : "");
      }
      values.push_back(line);
    }
    sqlite3_finalize(query);
    return values;
  }
  // Every row of the window's table in record order, as SQLite lists them.
  std::vector<std::string> TableRows() {
    // Walks the window's own table and leaves it on the last record, so a test that cares about
    // the position must set it again afterwards. The field order has to match the SELECT it is
    // compared with.
    VlnDataSet::TVlnTable& table = *window->MainTable();
    std::vector<std::string> values;
    for (int32_t record = 1; record <= static_cast<int32_t>(rows.size()); ++record) {
      table.GotoRecordNo(record);
      values.push_back(std::to_string(record) + "|" + table.FieldByName("Id")->AsString() + "|" +
                       table.FieldByName("Name")->AsString() + "|" + table.FieldByName("Gruppe")->AsString() + "|" +
                       table.FieldByName("Preis")->AsString());
    }
    return values;
  }
  int32_t Current() { return window->MainTable()->GetCurrentRecordNo(); }

  // Holds the values as generated, in record order. Replacements are not carried over into it;
  // after one, only SQLite has the expected values.
  std::vector<Row> rows;
  sqlite3* oracle = nullptr;
  std::unique_ptr<TQelDataWindow> window;
};

// Puts the caption before the text, so that the expected strings check both.
std::vector<std::string> Asked(const ScopedMessageAnswers& answers) {
  std::vector<std::string> texts;
  for (const TQelMessageRequest& r : answers.Asked()) texts.push_back(r.caption.toStdString() + ": " + r.text.toStdString());
  return texts;
}

TEST_F(WindowSearchTest, RecordNumbersInsideMoveAndOutsideAreRefused) {
  const int count = static_cast<int>(rows.size());
  const std::string refused = "Information: Die Satznummer muss zwischen 1 und " + std::to_string(count) + " liegen.";
  struct Case {
    std::string typed;
    bool moved;
    int32_t after;
    std::string message;
  } cases[] = {
      {"1", true, 1, ""},
      {std::to_string(count), true, count, ""},
      {"0", false, 7, refused},
      {std::to_string(count + 1), false, 7, refused},
      {"-3", false, 7, refused},
      {"4294967297", false, 7, refused},  // beyond 32 bits: outside, not record 1
      {"zwei", false, 7, ""},
      {"", false, 7, ""},
      {"5x", false, 7, ""},
  };
  // Each case starts on record 7 with its own message recorder: a refused text shows as still
  // being on 7, and messages of earlier cases do not count.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ScopedMessageAnswers answers;
    window->MainTable()->GotoRecordNo(7);
    EXPECT_EQ(QelGotoRecordNumber(*window, c.typed), c.moved);
    EXPECT_EQ(Current(), c.after);
    EXPECT_EQ(Asked(answers), c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
  }
}

TEST_F(WindowSearchTest, AutomaticNumbersFoundAndNotFound) {
  // The first row, one inside and the last, so the table needs at least 42 rows. With 300 rows the
  // targets are records 1, 42 and 300; starting from record 3 shows that the search really moved.
  for (const int index : {0, 41, static_cast<int>(rows.size()) - 1}) {
    ScopedMessageAnswers answers;
    window->MainTable()->GotoRecordNo(3);
    const std::string id = std::to_string(rows[static_cast<size_t>(index)].id);
    EXPECT_TRUE(QelSearchAutoNumber(*window, hvAnsiToWide(id))) << id;
    EXPECT_EQ(Current(), index + 1);
    EXPECT_EQ(window->MainTable()->FieldByName("Id")->AsString(), id);
    EXPECT_TRUE(answers.Asked().empty());
  }
  ScopedMessageAnswers answers;
  // Must lie above the generated automatic numbers, as a key search may otherwise land on the next
  // higher one.
  EXPECT_FALSE(QelSearchAutoNumber(*window, u"99999999"));
  EXPECT_EQ(Asked(answers), std::vector<std::string>{"Information: Kein passender Datensatz gefunden."});
}

// The key search lands on the first record of the index order whose name
// is not below the key; the next record in that order follows it, and the
// table keeps its own order.
TEST_F(WindowSearchTest, KeysInAnIndexOrderAndTheNextRecordInIt) {
  // Equal names are ordered by record number, the order expected of the index among duplicates.
  // Read once, since this test changes no rows.
  const std::vector<std::string> order =
      OracleColumn("SELECT rec FROM Artikel ORDER BY Name, rec");
  // Besides names taken from the rows there are two prefixes: "N" sorts before the generated names
  // and lands on the first record of the order, "N15" on the first name from there on. The
  // remainder keeps the place valid in smaller tables: with 150 rows, 200 becomes 50.
  for (const std::string& key : {std::string("N100"), rows[17].name, rows[200 % rows.size()].name, std::string("N15"),
                                 std::string("N")}) {
    SCOPED_TRACE(key);
    const std::vector<std::string> first =
        OracleColumn("SELECT rec FROM Artikel WHERE Name >= '" + key + "' ORDER BY Name, rec LIMIT 1");
    ASSERT_EQ(first.size(), 1u);
    const int32_t found = QelSearchInIndex(*window, "ByName", hvAnsiToWide(key));
    EXPECT_EQ(std::to_string(found), first[0]);
    EXPECT_EQ(std::to_string(Current()), first[0]);
    // Continues from the record the search has just made current, so the two calls have to stay in
    // this order.
    QelFindNextInOrder(*window, "ByName");
    const auto at = std::find(order.begin(), order.end(), first[0]);
    // The key must not land on the last record of the order, which has no successor to compare
    // with.
    ASSERT_NE(at + 1, order.end());
    EXPECT_EQ(std::to_string(Current()), *(at + 1));
    EXPECT_EQ(window->MainTable()->IndexName(), "");
  }
  // Not found and an unknown index leave the record.
  window->MainTable()->GotoRecordNo(5);
  // "Z" sorts above the generated names, which all begin with "N", so no record is at or above it.
  EXPECT_EQ(QelSearchInIndex(*window, "ByName", u"Z"), 0);
  EXPECT_EQ(Current(), 5);
  EXPECT_EQ(QelSearchInIndex(*window, "Fehlt", u"N1"), kVlnStatusNoIndex);
  EXPECT_EQ(Current(), 5);
}

// The list the dialog joins comes apart into exactly its entries.
TEST(ReplacementList, TheSplitUndoesTheDialogsJoin) {
  // Entries with the separator, blanks or quotes inside them. Quoted, Gruppe := "Z" reads "Gruppe
  // := ""Z""", and the split turns each doubled quote back into one.
  const std::vector<std::vector<std::u16string>> lists = {
      {u"Preis := Preis + 1"},
      {u"Name := 'X;Y'", u"Preis := 0"},
      {u"Gruppe := \"Z\"", u"Name := \"a\"\"b\""},
      {u"A:=1", u"B:=2"},
      {u"Name := ';'", u"Name := \" ; \"", u"X := '\"'"},
  };
  for (const auto& entries : lists) {
    TQelReplacementList list;
    list.Assign(entries);
    const std::string joined = hvWideToAnsi(list.DelimitedText());
    std::vector<std::string> expected;
    for (const std::u16string& e : entries) expected.push_back(hvWideToAnsi(e));
    EXPECT_EQ(QelSplitReplacementList(joined), expected) << joined;
  }
  // The blank after A:=1 is dropped, the blanks between two separators make no entry, the quoted
  // entry keeps its inner blanks, and the closing separator adds nothing.
  EXPECT_EQ(QelSplitReplacementList("  A:=1 ;  ; \"B := 2\"  ;"), (std::vector<std::string>{"A:=1", "B := 2"}));
}

TEST_F(WindowSearchTest, ReplacementsChangeWhatSqlitesUpdateChanges) {
  // The cases build on each other, so their order matters. A row of group B gets price 0 in the
  // second case, which makes it match Preis <= 5 in the third and become group "Z Z"; still at 0,
  // it matches Preis < 3 later and ends at 3. The group Q of the last case exists only through the
  // one that assigns it. Prices start at 99 at most and reach 100, so Preis > 1000 matches nothing
  // and both counts must be 0.
  struct Case {
    const char* condition;
    std::vector<std::u16string> entries;
    const char* where;
    const char* set;
  } cases[] = {
      {"Preis > 50", {u"Preis := Preis + 1"}, "Preis > 50", "Preis = Preis + 1"},
      {"Gruppe = 'B'", {u"Name := 'X;Y'", u"Preis := 0"}, "Gruppe = 'B'", "Name = 'X;Y', Preis = 0"},
      {"Preis <= 5", {u"Gruppe := \"Z Z\"", u"Preis := Preis * 2"}, "Preis <= 5", "Gruppe = 'Z Z', Preis = Preis * 2"},
      {"Preis > 1000", {u"Preis := 1"}, "Preis > 1000", "Preis = 1"},
      {"Name = 'N100'", {u"Name := Gruppe"}, "Name = 'N100'", "Name = Gruppe"},
      // Entries holding double quotes: the dialog's join doubles them, the
      // split must give the engine each entry as it was typed.
      {"Gruppe = 'A'", {u"Name := 'a\"b'"}, "Gruppe = 'A'", "Name = 'a\"b'"},
      {"Gruppe = 'C'", {u"Name := '\";\"'", u"Gruppe := \"Q\""}, "Gruppe = 'C'", "Name = '\";\"', Gruppe = 'Q'"},
      {"Preis < 3", {u"Name := \"it's\"", u"Preis := 3"}, "Preis < 3", "Name = 'it''s', Preis = 3"},
      {"Gruppe = 'Q'", {u"Name := '\"\"'"}, "Gruppe = 'Q'", "Name = '\"\"'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    TQelReplacementList list;
    list.Assign(c.entries);
    const int32_t changed = QelReplaceFields(*window, c.condition, hvWideToAnsi(list.DelimitedText()));
    Exec(std::string("UPDATE Artikel SET ") + c.set + " WHERE " + c.where);
    // SQLite counts the rows the WHERE matched, even if their values stay the same, so the
    // engine's number is held to the same meaning. It has to be read before another statement
    // changes rows.
    EXPECT_EQ(changed, sqlite3_changes(oracle));
    // Compares the whole table, so a change to a record outside the condition shows up as well.
    EXPECT_EQ(TableRows(), OracleColumn("SELECT rec, Id, Name, Gruppe, Preis FROM Artikel ORDER BY rec"));
  }
}

TEST_F(WindowSearchTest, ReplacementErrorsCarryTheirContextAndChangeNothing) {
  const std::vector<std::string> before = TableRows();
  // The first two cases fail in the check of the assignments, the last two in that of the
  // condition; both checks come before the update, so no record is touched. The split strips the
  // blank at the end of "Preis := ", so the expected text ends at the equals sign.
  struct Case {
    const char* condition;
    const char* replacement;
    const char* context;
  } cases[] = {
      {"Preis > 1", "Fehlt := 1", "Fehler in der Ersetzungvorschrift Fehlt := 1"},
      {"Preis > 1", "Preis := ", "Fehler in der Ersetzungvorschrift Preis :="},
      {"Preis >", "Preis := 1", "Fehler in der Filterbedingung Preis >"},
      {"Fehlt = 3", "Preis := 1", "Fehler in der Filterbedingung Fehlt = 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replacement);
    try {
      QelReplaceFields(*window, c.condition, c.replacement);
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      // Looks for the context inside the message, as the error may carry more text around it.
      EXPECT_NE(std::string(e.what()).find(c.context), std::string::npos) << e.what();
    }
    EXPECT_EQ(TableRows(), before);
  }
}

TEST_F(WindowSearchTest, StatusBarTextsFollowMarksAndTheMarkedOrder) {
  VlnDataSet::TVlnTable& table = *window->MainTable();
  const int32_t cursor = table.CursorHandle();
  table.GotoRecordNo(4);
  const std::string count = "Datensätze " + std::to_string(rows.size());
  // Without an index the sequence number equals the record number, hence 4 twice.
  EXPECT_EQ(QelStatusBarTexts(&table), (TQelStatusTexts{"", "Sequenznummer 4", "Satznummer 4", count, "Alle"}));
  // Record 4 is the current one and among the marked, so the first panel turns to "*".
  const int32_t marks[] = {4, 9, 2};
  ASSERT_EQ(VlnMarkRecords(cursor, marks, 3), 0);
  EXPECT_EQ(QelStatusBarTexts(&table)[0], "*");
  EXPECT_TRUE(QelCurrentRecordMarked(*window));
  // The order is set on the engine's cursor behind the data set's back; Resync brings the data set
  // level before First moves in it.
  ASSERT_EQ(VlnSetIndex(cursor, "Markierung", 1), 0);
  table.Resync(0);
  table.First();
  const TQelStatusTexts marked = QelStatusBarTexts(&table);
  // In the marked order the count covers the three marked records, not the whole table.
  EXPECT_EQ(marked[3], "Datensätze 3");
  EXPECT_EQ(marked[4], "Auswahl");
  EXPECT_EQ(QelStatusBarTexts(nullptr), TQelStatusTexts{});
}

// The names A A B B B, stored in two orders: in the name index each name's
// first record stays unmarked and its repeats are marked, whatever order
// they were stored in.
class DuplicatesTest : public DataWindowTest {};

// Gemischt stores B A B A B, which the name index lists as records 2, 4, 1, 3, 5. The first A is
// record 2 and the first B record 1, leaving 3, 4 and 5 to be marked. In Folge the stored order is
// already the index order, so records 1 and 3 stay unmarked.
TEST_F(DuplicatesTest, EachNamesRepeatsAreMarkedButNotItsFirstRecord) {
  struct Case {
    const char* table;
    std::vector<const char*> names;
    std::vector<int32_t> marked;
  } cases[] = {
      {"Folge", {"A", "A", "B", "B", "B"}, {2, 4, 5}},
      {"Gemischt", {"B", "A", "B", "A", "B"}, {3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    auto table = NewTable(c.table);
    table->FieldDefsVln().Add("Name", dtString, false, 10);
    table->CreateTable();
    table->Open();
    table->AddIndex("ByName", "Name", 0);
    for (const char* name : c.names) {
      table->Append();
      table->FieldByName("Name")->SetAsString(name);
      table->Post();
    }
    table->Close();
    auto ordered = NewTable(c.table);
    // Set before the window opens the table, so that duplicates are marked in name order, where
    // equal names are neighbours.
    ordered->SetIndexName("ByName");
    TQelDataWindow window;
    window.SetTable(std::move(ordered));
    window.SetScripting(&scripting);
    window.OpenDataSets();
    const int32_t cursor = window.MainTable()->CursorHandle();
    EXPECT_EQ(window.DataController().MarkDuplicates(), static_cast<int32_t>(c.marked.size()));
    // A negative count would turn into a huge size in the cast, so it is raised to 0 first.
    std::vector<int32_t> marks(static_cast<size_t>(std::max(VlnGetMarkCount(cursor), 0)));
    if (!marks.empty()) VlnGetMarkedRecords(cursor, marks.data(), static_cast<int32_t>(marks.size()));
    // The expected numbers are ascending; sorting keeps the test independent of the order in which
    // the engine lists marks.
    std::sort(marks.begin(), marks.end());
    EXPECT_EQ(marks, c.marked);
  }
}

TEST(StatusBarHints, EachPanelByTheMousePosition) {
  // The widths add up to right edges at 20, 140, 260, 380 and 460. A position on an edge still
  // belongs to the panel on its left, so 20 is the first panel and 21 the second; beyond the last
  // edge the last panel's hint stays, as 5000 shows.
  const TQelStatusWidths widths{20, 120, 120, 120, 80};
  struct Case {
    int x;
    const char* hint;
  } cases[] = {
      {0, "Aktueller Datensatz markiert (*)"},
      {20, "Aktueller Datensatz markiert (*)"},
      {21, "Position des selektierten Datensatzes in Abhängigkeit zur eingestellten Sortierung"},
      {260, "Physikalische Satznummer des selektierten Datensatzes (unabhängig von der eingestellten Sortierung)"},
      {380, "Anzahl der angezeigten Datensätze"},
      {381, "Ansicht - Alle oder Auswahl (nur markierte Datensätze)"},
      {5000, "Ansicht - Alle oder Auswahl (nur markierte Datensätze)"},
  };
  for (const Case& c : cases) EXPECT_EQ(QelStatusBarHint(widths, c.x), c.hint) << c.x;
}

}  // namespace
