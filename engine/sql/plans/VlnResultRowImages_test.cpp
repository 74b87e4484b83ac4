// Sorted results that keep their rows' records beside the sort, or carry
// them through a sort that spills into a file in row order: the rows read
// back agree with SQLite's (ties, NULLs, texts, memos, rows wider than a
// page, empty and one-row inputs, a sort that spills, rows read twice);
// the images and the sort together stay within the cache share; a row
// still shows its record as it is now once a source table changed after
// the fill; and no temporary file outlives its use, also when one fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/sql/plans/VlnResultSet.h"
#include "engine/sql/testsupport/SqliteOracleTest.h"
#include "platform/hvOSFile.h"

namespace {

class RowImageTest : public SqliteOracleTest {
 protected:
  void SetUp() override {
    SqliteOracleTest::SetUp();
    savedShare_ = session->CacheShare;
    r = MakeTable("r", {{"a", kTypeLongInt}, {"x", kTypeLongInt}, {"s", kTypeString, 12}, {"g", kTypeLargeInt}});
    Lite("CREATE TABLE r (a INTEGER, x INTEGER, s TEXT, g INTEGER)");
    uint32_t seed = 56;
    auto pick = [&](uint32_t n) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) % n;
    };
    for (int i = 1; i <= kRows; ++i) {
      const std::string x = pick(8) == 0 ? "NULL" : std::to_string(static_cast<int>(pick(50)) - 20);
      const std::string s =
          pick(9) == 0 ? "NULL" : "'" + std::string(1 + pick(5), static_cast<char>('a' + pick(4))) + "'";
      const std::string g = pick(7) == 0 ? "NULL" : std::to_string(static_cast<long long>(pick(1000)) * 4294967296LL);
      Insert(r, "r", std::to_string(i) + ", " + x + ", " + s + ", " + g);
    }
  }
  void TearDown() override {
    session->CacheShare = savedShare_;
    SqliteOracleTest::TearDown();
  }
  // The result of the last Run.
  TVlnResultSet* Last() { return dynamic_cast<TVlnResultSet*>(session->GetRelation(resultSlot)); }

  static constexpr int kRows = 3000;
  int r = 0;

 private:
  uint32_t savedShare_ = 0;
};

struct OrderCase {
  const char* ours;
  const char* lite;
};

// A temporary directory of the test's own, empty at the start, given to
// the sorts as TMPDIR for as long as the object lives.
class OwnTemporaryDirectory {
 public:
  OwnTemporaryDirectory()
      : path_(std::filesystem::temp_directory_path() / ("vln_row_images_" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    const char* old = std::getenv("TMPDIR");
    hadOld_ = old != nullptr;
    if (hadOld_) old_ = old;
    ::setenv("TMPDIR", (path_.string() + "/").c_str(), 1);
  }
  ~OwnTemporaryDirectory() {
    if (hadOld_)
      ::setenv("TMPDIR", old_.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
    std::filesystem::remove_all(path_);
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename());
    return names;
  }

 private:
  std::filesystem::path path_;
  std::string old_;
  bool hadOld_ = false;
};

// Reads and writes of the files whose names hold a given part fail, as on
// a failing disk, while the object lives.
class FailingFiles : public ThvFileReadHook, public ThvFileChangeHook {
 public:
  FailingFiles(const char* namePart, bool reads) : part_(namePart), reads_(reads) {
    if (reads_)
      hvSetFileReadHook(this);
    else
      hvSetFileChangeHook(this);
  }
  ~FailingFiles() override {
    if (reads_)
      hvSetFileReadHook(nullptr);
    else
      hvSetFileChangeHook(nullptr);
  }
  int BeforeRead(const std::string& path, int64_t, int32_t) override { return Fails(path) ? EIO : 0; }
  int Before(const ThvFileChangeEvent& event) override {
    return event.kind == ThvFileChange::Write && Fails(event.path) ? ENOSPC : 0;
  }

 private:
  bool Fails(const std::string& path) const { return path.find(part_) != std::string::npos; }
  std::string part_;
  bool reads_;
};

// Ties are broken by SQLite's row id, our record order.
TEST_F(RowImageTest, SortedRowsAgreeWithSqlite) {
  const OrderCase cases[] = {
      {"SELECT a, x, s, g FROM r ORDER BY x", "SELECT a, x, s, g FROM r ORDER BY x, rowid"},
      {"SELECT a, x, s, g FROM r ORDER BY x DESC", "SELECT a, x, s, g FROM r ORDER BY x DESC, rowid"},
      {"SELECT s, a, x FROM r ORDER BY s, x DESC", "SELECT s, a, x FROM r ORDER BY s, x DESC, rowid"},
      {"SELECT g, s, x FROM r ORDER BY g DESC, s", "SELECT g, s, x FROM r ORDER BY g DESC, s, rowid"},
      {"SELECT x, a FROM r WHERE x > 25 ORDER BY x", "SELECT x, a FROM r WHERE x > 25 ORDER BY x, rowid"},
      {"SELECT a, x FROM r WHERE a = 17 ORDER BY x", "SELECT a, x FROM r WHERE a = 17 ORDER BY x, rowid"},
      {"SELECT a, x FROM r WHERE a < 0 ORDER BY x", "SELECT a, x FROM r WHERE a < 0 ORDER BY x, rowid"},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.ours);
    EXPECT_EQ(Run(c.ours), LiteRows(c.lite));
    ASSERT_NE(Last(), nullptr);
    EXPECT_TRUE(Last()->HoldsRowImages());
    EXPECT_LE(Last()->LastSort().PeakBytes, Last()->LastSort().Budget);
  }
}

// A share that the images fit in half of and the keys overflow in the
// rest: the sort spills, and both stay within the share.
TEST_F(RowImageTest, ASpillingSortKeepsTheImagesWithinTheShare) {
  session->CacheShare = 144;  // KiB
  const char* ours = "SELECT s, x FROM r ORDER BY s DESC, x";
  EXPECT_EQ(Run(ours), LiteRows("SELECT s, x FROM r ORDER BY s DESC, x, rowid"));
  const TVlnResultSortStats& sort = Last()->LastSort();
  EXPECT_GT(sort.Runs, 0) << "the sort must spill";
  EXPECT_TRUE(Last()->HoldsRowImages());
  EXPECT_LE(sort.PeakBytes, sort.Budget);
}

// Rows wider than a page: carried where they fit half the share; where
// they do not, the rows are read from their records and the sort alone
// stays within the share.
TEST_F(RowImageTest, RowsWiderThanAPageAgreeWithAndWithoutImages) {
  std::vector<std::string> names;
  for (int c = 1; c <= 20; ++c) names.push_back("t" + std::to_string(c));
  std::vector<SqlTestColumn> columns{{"n", kTypeLongInt}};
  std::string liteColumns = "n INTEGER";
  for (const std::string& name : names) {
    columns.push_back({name.c_str(), kTypeString, 250});
    liteColumns += ", " + name + " TEXT";
  }
  const int wide = MakeTable("breit", columns);
  Lite("CREATE TABLE breit (" + liteColumns + ")");
  for (int i = 1; i <= 200; ++i) {
    std::string values = i % 11 == 0 ? "NULL" : std::to_string((i * 37) % 23);
    for (int c = 1; c <= 20; ++c)
      values += ", '" + std::string(240, static_cast<char>('a' + (i + c) % 26)) + std::to_string(i) + "'";
    Insert(wide, "breit", values);
  }
  ASSERT_GT(Relation(wide).GetRecordSize(), 4096);
  const std::string lite = "SELECT * FROM breit ORDER BY n DESC, rowid";
  for (const uint32_t share : {40960u, 512u}) {
    SCOPED_TRACE(share);
    session->CacheShare = share;
    EXPECT_EQ(Run("SELECT * FROM breit ORDER BY n DESC"), LiteRows(lite));
    EXPECT_EQ(Last()->HoldsRowImages(), share == 40960u);
    EXPECT_LE(Last()->LastSort().PeakBytes, Last()->LastSort().Budget);
  }
}

// Memos read through a carried row reach the text of their own record.
TEST_F(RowImageTest, MemosOfSortedRowsAreTheirRecordsTexts) {
  const int notes = MakeTable("notiz", {{"k", kTypeLongInt}, {"m", kTypeMemo, 0, 0}});
  const int keys[] = {5, 2, 9, 2, 7};
  for (int i = 0; i < 5; ++i) {
    TVlnAccessor& a = Accessor(notes);
    ASSERT_EQ(a.Append(), 0);
    ASSERT_EQ(a.SetFieldValue(1, SqlInt(keys[i])), 0);
    ASSERT_EQ(a.WriteMemo(2, "Notiz " + std::to_string(i + 1)), 0);
    ASSERT_EQ(a.Post(), 0);
  }
  Run("SELECT m, k FROM notiz ORDER BY k");
  ASSERT_TRUE(Last()->HoldsRowImages());
  std::vector<std::string> texts;
  for (int16_t s = held->First(); s == 0; s = held->Next()) {
    std::string text;
    held->ReadMemo(1, text, -1);
    texts.push_back(text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Notiz 2", "Notiz 4", "Notiz 1", "Notiz 5", "Notiz 3"}));
}

// The same sorts read three ways: at the default share the records are
// kept in memory beside the sort; at 16 KiB they do not fit there and
// ride behind their keys through a sort that spills, into a file in row
// order; at 4 KiB a key with its record is too long for that and the rows
// are built from their records.  The same rows as SQLite's each time
// (ties, NULLs, both directions, texts in the engine's case-blind order,
// wide whole numbers, two tables), within the share.
TEST_F(RowImageTest, SortsAgreeWithSqliteWhereverTheRecordsAreKept) {
  const int w = MakeTable("wort", {{"nr", kTypeLongInt}, {"w", kTypeString, 10}});
  Lite("CREATE TABLE wort (nr INTEGER, w TEXT)");
  const char* const words[] = {"Berg", "berg", "BERG", "apfel", "Apfel", "zebra", "Zebra", "mitte", "NULL"};
  for (int i = 1; i <= 2500; ++i) {
    const std::string word = words[(i * 7) % 9];
    Insert(w, "wort", std::to_string(i) + ", " + (word == "NULL" ? word : "'" + word + "'"));
  }
  const OrderCase cases[] = {
      {"SELECT a, x FROM r ORDER BY x", "SELECT a, x FROM r ORDER BY x, rowid"},
      {"SELECT a, x, s, g FROM r ORDER BY x DESC", "SELECT a, x, s, g FROM r ORDER BY x DESC, rowid"},
      {"SELECT s, a, x FROM r ORDER BY s, x DESC", "SELECT s, a, x FROM r ORDER BY s, x DESC, rowid"},
      {"SELECT g, s, x FROM r ORDER BY g DESC, s", "SELECT g, s, x FROM r ORDER BY g DESC, s, rowid"},
      {"SELECT x, a FROM r WHERE x > -10 ORDER BY x", "SELECT x, a FROM r WHERE x > -10 ORDER BY x, rowid"},
      {"SELECT w, nr FROM wort ORDER BY w", "SELECT w, nr FROM wort ORDER BY w COLLATE NOCASE, rowid"},
      {"SELECT w, nr FROM wort ORDER BY w DESC", "SELECT w, nr FROM wort ORDER BY w COLLATE NOCASE DESC, rowid"},
      // Two tables: both records of a row are where the row is.
      {"SELECT r.a, wort.w, r.x FROM r, wort WHERE r.a = wort.nr ORDER BY wort.w DESC, r.a",
       "SELECT r.a, wort.w, r.x FROM r, wort WHERE r.a = wort.nr ORDER BY wort.w COLLATE NOCASE DESC, r.a"},
  };
  enum class Kept { InMemory, CarriedThroughTheSort, NotAtAll };
  const struct {
    uint32_t share;  // KiB; 0: the default
    Kept kept;
  } shares[] = {{0, Kept::InMemory}, {16, Kept::CarriedThroughTheSort}, {4, Kept::NotAtAll}};
  const uint32_t byDefault = session->CacheShare;
  for (const auto& at : shares) {
    session->CacheShare = at.share == 0 ? byDefault : at.share;
    for (const OrderCase& c : cases) {
      SCOPED_TRACE(std::string(c.ours) + ", share " + std::to_string(session->CacheShare) + " KiB");
      EXPECT_EQ(Run(c.ours), LiteRows(c.lite));
      const TVlnResultSortStats& sort = Last()->LastSort();
      EXPECT_EQ(Last()->HoldsRowImages(), at.kept != Kept::NotAtAll);
      if (at.kept == Kept::InMemory)
        EXPECT_EQ(sort.Runs, 0);
      else
        EXPECT_GT(sort.Runs, 1) << "the sort must spill";
      EXPECT_LE(sort.PeakBytes, sort.Budget);
    }
  }
}

// Records too many to keep beside the sort (more than a processor's
// cache holds) that the sort still holds in memory: they ride behind
// their keys through a sort of several cache-sized pieces that never
// spills.  The rows agree with SQLite's (ties across the pieces, NULLs
// first and last, both directions, a text key without images, TOP).
TEST_F(RowImageTest, RecordsCarriedThroughASortInMemoryAgreeWithSqlite) {
  const int wide = MakeTable("lang", {{"n", kTypeLongInt},
                                      {"k", kTypeString, 8},
                                      {"t", kTypeString, 250},
                                      {"u", kTypeString, 250},
                                      {"v", kTypeString, 250},
                                      {"w", kTypeString, 250}});
  Lite("CREATE TABLE lang (n INTEGER, k TEXT, t TEXT, u TEXT, v TEXT, w TEXT)");
  constexpr int kWideRows = 2400;
  for (int i = 1; i <= kWideRows; ++i) {
    const std::string n = i % 13 == 0 ? "NULL" : std::to_string((i * 37) % 29 - 14);
    const std::string k = i % 17 == 0 ? "NULL" : "'k" + std::to_string((i * 11) % 97) + "'";
    const std::string text = "'" + std::string(240, static_cast<char>('a' + i % 26)) + std::to_string(i) + "'";
    Insert(wide, "lang", n + ", " + k + ", " + text + ", " + text + ", " + text + ", " + text);
  }
  const OrderCase cases[] = {
      {"SELECT n, k, t, u, v, w FROM lang ORDER BY n", "SELECT n, k, t, u, v, w FROM lang ORDER BY n, rowid"},
      {"SELECT n, k, t, u, v, w FROM lang ORDER BY n DESC", "SELECT n, k, t, u, v, w FROM lang ORDER BY n DESC, rowid"},
      {"SELECT k, n, t, u, v, w FROM lang ORDER BY k DESC, n",
       "SELECT k, n, t, u, v, w FROM lang ORDER BY k DESC, n, rowid"},
      {"SELECT TOP 40 n, t, u, v, w FROM lang ORDER BY n DESC",
       "SELECT n, t, u, v, w FROM lang ORDER BY n DESC, rowid LIMIT 40"},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.ours);
    EXPECT_EQ(Run(c.ours), LiteRows(c.lite));
    const TVlnResultSortStats& sort = Last()->LastSort();
    EXPECT_EQ(sort.Runs, 0);
    EXPECT_LE(sort.PeakBytes, sort.Budget);
    if (std::string(c.ours).find("TOP") == std::string::npos) {
      EXPECT_TRUE(Last()->HoldsRowImages());
      EXPECT_GT(static_cast<size_t>(Last()->GetRecordSize()) * kWideRows, size_t{2} << 20)
          << "the records must outgrow what is kept beside the sort";
    }
  }
}

// Records carried through a sort, kept where the share allows: in memory
// in row order when the sort stayed in memory and they fit beside it (no
// file), in a file when the sort stayed in memory but they do not fit
// beside it, and in a file behind a sort that spilled.  Each road gives
// SQLite's rows (ties, NULLs, both directions, a text key), read forwards,
// backwards and by number, within the share; after a change to a source
// table the rows show their records as they are.
TEST_F(RowImageTest, CarriedRecordsAgreeWithSqliteInMemoryAndInAFile) {
  const int wide = MakeTable("lang", {{"n", kTypeLongInt}, {"t", kTypeString, 250}, {"u", kTypeString, 250}});
  Lite("CREATE TABLE lang (n INTEGER, t TEXT, u TEXT)");
  constexpr int kWideRows = 6000;
  for (int i = 1; i <= kWideRows; ++i) {
    const std::string n = i % 13 == 0 ? "NULL" : std::to_string((i * 37) % 101 - 50);
    const std::string text = "'" + std::string(200, static_cast<char>('a' + i % 26)) + std::to_string(i) + "'";
    Insert(wide, "lang", n + ", " + text + ", 'u" + std::to_string(i) + "'");
  }
  const OrderCase cases[] = {
      {"SELECT n, t, u FROM lang ORDER BY n", "SELECT n, t, u FROM lang ORDER BY n, rowid"},
      {"SELECT n, t, u FROM lang ORDER BY n DESC", "SELECT n, t, u FROM lang ORDER BY n DESC, rowid"},
      // A text key: a sort without images.
      {"SELECT u, n, t FROM lang ORDER BY u DESC", "SELECT u, n, t FROM lang ORDER BY u COLLATE NOCASE DESC, rowid"},
  };
  enum class Road { InMemory, FileBesideASortInMemory, FileBehindASpill };
  const struct {
    uint32_t share;  // KiB
    Road road;
  } shares[] = {{40960, Road::InMemory}, {5120, Road::FileBesideASortInMemory}, {1024, Road::FileBehindASpill}};
  for (const auto& at : shares) {
    session->CacheShare = at.share;
    for (const OrderCase& c : cases) {
      SCOPED_TRACE(std::string(c.ours) + ", share " + std::to_string(at.share) + " KiB");
      const OwnTemporaryDirectory directory;
      const std::vector<std::string> expected = LiteRows(c.lite);
      ASSERT_EQ(Run(c.ours), expected);
      ASSERT_TRUE(Last()->HoldsRowImages());
      const TVlnResultSortStats& sort = Last()->LastSort();
      EXPECT_LE(sort.PeakBytes, sort.Budget);
      EXPECT_EQ(sort.Runs > 0, at.road == Road::FileBehindASpill) << sort.Runs << " runs";
      EXPECT_EQ(directory.Files().size(), at.road == Road::InMemory ? 0u : 1u);
      std::vector<std::string> backwards;
      for (int16_t s = held->Last(); s == 0; s = held->Prior()) backwards.push_back(RowText(*held));
      std::reverse(backwards.begin(), backwards.end());
      EXPECT_EQ(backwards, expected);
      const int32_t count = static_cast<int32_t>(expected.size());
      for (int32_t n : {count, 1, count / 2, 17, count - 1}) {
        ASSERT_EQ(held->GoToRecord(n), 0) << n;
        EXPECT_EQ(RowText(*held), expected[static_cast<size_t>(n - 1)]) << "row " << n;
      }
      EXPECT_TRUE(Last()->HoldsRowImages());
    }
  }
  // A change after the fill: the rows are built from their records.
  session->CacheShare = 40960;
  ASSERT_EQ(Run("SELECT u, n FROM lang ORDER BY n, u"), LiteRows("SELECT u, n FROM lang ORDER BY n, u, rowid"));
  ASSERT_TRUE(Last()->HoldsRowImages());
  TVlnAccessor& table = Accessor(wide);
  ASSERT_EQ(table.GoToRecord(5), 0);
  ASSERT_EQ(table.Edit(), 0);
  ASSERT_EQ(table.SetFieldValue(3, SqlText(u"geaendert")), 0);
  ASSERT_EQ(table.Post(), 0) << session->Services()->GetErrorText();
  const std::vector<std::string> rows = Rows(*held);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "geaendert|" + LiteRows("SELECT n FROM lang WHERE rowid = 5")[0]), 1);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "u5|" + LiteRows("SELECT n FROM lang WHERE rowid = 5")[0]), 0);
  EXPECT_FALSE(Last()->HoldsRowImages());
}

// Memos through rows whose records rode through a spilling sort: each
// reaches the text of its own record.
TEST_F(RowImageTest, MemosOfCarriedRowsAreTheirRecordsTexts) {
  const int notes = MakeTable("notiz", {{"k", kTypeLongInt}, {"m", kTypeMemo, 0, 0}});
  constexpr int kNotes = 1200;
  for (int i = 1; i <= kNotes; ++i) {
    TVlnAccessor& a = Accessor(notes);
    ASSERT_EQ(a.Append(), 0);
    ASSERT_EQ(a.SetFieldValue(1, SqlInt((i * 37) % 101)), 0);
    ASSERT_EQ(a.WriteMemo(2, "Notiz " + std::to_string(i) + std::string(static_cast<size_t>(i % 300), '+')), 0);
    ASSERT_EQ(a.Post(), 0);
  }
  session->CacheShare = 16;  // KiB
  Run("SELECT k, m FROM notiz ORDER BY k DESC");
  ASSERT_TRUE(Last()->HoldsRowImages());
  ASSERT_GT(Last()->LastSort().Runs, 1);
  // Record i holds key (i * 37) % 101; equal keys in record order.
  std::vector<int> expected(kNotes);
  for (int i = 0; i < kNotes; ++i) expected[static_cast<size_t>(i)] = i + 1;
  std::stable_sort(expected.begin(), expected.end(), [](int a, int b) { return (a * 37) % 101 > (b * 37) % 101; });
  std::vector<std::string> texts;
  for (int16_t s = held->First(); s == 0; s = held->Next()) {
    std::string text;
    held->ReadMemo(2, text, -1);
    texts.push_back(text);
  }
  ASSERT_EQ(texts.size(), expected.size());
  for (size_t n = 0; n < expected.size(); ++n)
    ASSERT_EQ(texts[n],
              "Notiz " + std::to_string(expected[n]) + std::string(static_cast<size_t>(expected[n] % 300), '+'))
        << "row " << n + 1;
}

// A result whose records rode through the sort is read forwards, then
// backwards, then by row numbers out of order, then forwards again: the
// same rows each time.
TEST_F(RowImageTest, CarriedRowsReadTheSameForwardsBackwardsAndAgain) {
  session->CacheShare = 16;  // KiB
  const std::vector<std::string> expected = LiteRows("SELECT a, x, s FROM r ORDER BY x DESC, s, rowid");
  ASSERT_EQ(Run("SELECT a, x, s FROM r ORDER BY x DESC, s"), expected);
  ASSERT_TRUE(Last()->HoldsRowImages());
  std::vector<std::string> backwards;
  for (int16_t s = held->Last(); s == 0; s = held->Prior()) backwards.push_back(RowText(*held));
  std::reverse(backwards.begin(), backwards.end());
  EXPECT_EQ(backwards, expected);
  for (int32_t n : {2999, 1, 1500, 17, 3000, 1499, 2}) {
    ASSERT_EQ(held->GoToRecord(n), 0) << n;
    EXPECT_EQ(RowText(*held), expected[static_cast<size_t>(n - 1)]) << "row " << n;
  }
  EXPECT_EQ(Rows(*held), expected);
  EXPECT_TRUE(Last()->HoldsRowImages());
}

// The file of carried records lives as long as it can be read: the sort's
// own file goes when the fill ends, the records' file at the first change
// to a source table (the row then shows the record as it is now) or when
// the result closes.
TEST_F(RowImageTest, TheCarriedRecordsFileGoesWithAChangeAndWithTheResult) {
  const OwnTemporaryDirectory directory;
  session->CacheShare = 16;  // KiB
  ASSERT_EQ(Run("SELECT a, x FROM r ORDER BY x DESC, a"), LiteRows("SELECT a, x FROM r ORDER BY x DESC, a"));
  ASSERT_TRUE(Last()->HoldsRowImages());
  const std::vector<std::string> files = directory.Files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].rfind("vln_rows_", 0), 0u) << files[0];

  TVlnAccessor& table = Accessor(r);
  ASSERT_EQ(table.GoToRecord(3), 0);
  ASSERT_EQ(table.Edit(), 0);
  ASSERT_EQ(table.SetFieldValue(2, SqlInt(4711)), 0);
  ASSERT_EQ(table.Post(), 0) << session->Services()->GetErrorText();
  // The row stays where the fill sorted it.
  const std::vector<std::string> rows = Rows(*held);
  const auto third =
      std::find_if(rows.begin(), rows.end(), [](const std::string& row) { return row.rfind("3|", 0) == 0; });
  ASSERT_NE(third, rows.end());
  EXPECT_EQ(*third, "3|4711");
  EXPECT_FALSE(Last()->HoldsRowImages());
  EXPECT_TRUE(directory.Files().empty());

  ASSERT_EQ(Last()->Fill(), 0);
  ASSERT_TRUE(Last()->HoldsRowImages());
  EXPECT_EQ(directory.Files().size(), 1u);
  held.reset();
  session->CloseTable(resultSlot, false, true);
  EXPECT_TRUE(directory.Files().empty());
}

// Files that fail: the sort's own ends the fill with error 99 and no rows;
// the records' file, written or read, is given up and the rows are built
// from their records.  No temporary file stays behind either way.
TEST_F(RowImageTest, FailingSortFilesEndTheFillOrAreGivenUpAndNoneStays) {
  const OwnTemporaryDirectory directory;
  session->CacheShare = 16;  // KiB
  const std::string ours = "SELECT a, x, s FROM r ORDER BY s DESC, x";
  const std::vector<std::string> expected = LiteRows("SELECT a, x, s FROM r ORDER BY s DESC, x, rowid");
  ASSERT_EQ(Run(ours), expected);
  {
    const FailingFiles failing("vln_sort_", true);
    EXPECT_EQ(Last()->Fill(), -99);
    EXPECT_EQ(Last()->GetRecordCount(), 0) << "no partial result";
    EXPECT_FALSE(Last()->HoldsRowImages());
    EXPECT_TRUE(directory.Files().empty());
  }
  {
    const FailingFiles failing("vln_rows_", false);
    ASSERT_EQ(Last()->Fill(), 0);
    EXPECT_FALSE(Last()->HoldsRowImages());
    EXPECT_TRUE(directory.Files().empty());
    EXPECT_EQ(Rows(*held), expected);
  }
  {
    ASSERT_EQ(Last()->Fill(), 0);
    ASSERT_TRUE(Last()->HoldsRowImages());
    const FailingFiles failing("vln_rows_", true);
    EXPECT_EQ(Rows(*held), expected);
    EXPECT_FALSE(Last()->HoldsRowImages());
    EXPECT_TRUE(directory.Files().empty());
  }
}

// After the fill a record changes, through the table or through the
// result: the row shows it, as a row of a result without images does.
TEST_F(RowImageTest, ARowShowsItsRecordAsItIsAfterAChange) {
  TVlnResultSet* result = MakeResult({r}, {{r, 1}, {r, 2}}, u"a <= 4");
  ASSERT_EQ(result->SetSortOrder(u"-a"), 0);
  ASSERT_EQ(result->Fill(), 0);
  ASSERT_TRUE(result->HoldsRowImages());
  auto reader = Reader();
  const std::vector<std::string> before = Rows(*reader);
  ASSERT_EQ(before.size(), 4u);
  ASSERT_EQ(before[1], "3|" + LiteRows("SELECT x FROM r WHERE a = 3")[0]);

  TVlnAccessor& table = Accessor(r);
  ASSERT_EQ(table.GoToRecord(3), 0);
  ASSERT_EQ(table.Edit(), 0);
  ASSERT_EQ(table.SetFieldValue(2, SqlInt(4711)), 0);
  ASSERT_EQ(table.Post(), 0) << session->Services()->GetErrorText();
  std::vector<std::string> after = Rows(*reader);
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[1], "3|4711");
  EXPECT_FALSE(result->HoldsRowImages());

  // A refill carries images again; a change through the result reaches
  // the row as well.
  ASSERT_EQ(result->Fill(), 0);
  ASSERT_TRUE(result->HoldsRowImages());
  ASSERT_EQ(reader->GoToRecord(4), 0);
  ASSERT_EQ(reader->Edit(), 0);
  ASSERT_EQ(reader->SetFieldValue(2, SqlInt(-5)), 0);
  ASSERT_EQ(reader->Post(), 0) << session->Services()->GetErrorText();
  after = Rows(*reader);
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[3], "1|-5");
}

}  // namespace
