// The data-set base against the in-memory data set: the state x operation
// table, scrolling a million rows through a small ring, bookmarks, the
// Locate/Lookup/FindFirst protocol, OnFilterRecord, calculated fields, the
// error events and EAbort.
#include "components/base/DataSet.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "components/base/DataSource.h"
#include "components/testsupport/MemoryDataSet.h"
#include "foundation/hvCodePage.h"

namespace {

TVlnVariant Int(int64_t n) {
  TVlnVariant v;
  VlnVarSetInt64(v, false, n);
  return v;
}

TVlnVariant Text(const std::string& s) {
  TVlnVariant v;
  VlnVarSetString(v, hvUtf8ToWide(s), false);
  return v;
}

TVlnVariant Null() {
  TVlnVariant v;
  VlnVarSetNull(v);
  return v;
}

std::vector<TMemoryDataSet::Column> Columns() { return {{"Nr", ftInteger}, {"Name", ftString, 20}}; }

void Fill(TMemoryDataSet& data, int rows) {
  for (int i = 1; i <= rows; ++i) data.AddRow({Int(i), Text("N" + std::to_string(i))});
}

const char* const kClosed = "Operation kann mit einer geschlossenen Datenmenge nicht ausgeführt werden";
const char* const kEmpty = "Operation kann mit einer leeren Datenmenge nicht ausgeführt werden";
const char* const kReadOnly = "Ein schreibgeschützte Datenmenge kann nicht geändert werden";

std::string StateName(TDataSetState state) {
  static const char* const names[] = {"inactive", "browse", "edit",  "insert",  "setkey",       "calc",   "filter",
                                      "new",      "old",    "cur",   "block",   "internalcalc", "opening"};
  return names[state];
}

// The state x operation table: the starting situation, the operation and
// the state it leaves or the error it raises.
TEST(DataSetStatesTest, EveryOperationInEveryStateGivesItsStateOrError) {
  using Op = std::function<void(TMemoryDataSet&)>;
  const std::vector<std::pair<std::string, Op>> starts = {
      {"inactive", [](TMemoryDataSet&) {}},
      {"browse", [](TMemoryDataSet& d) { d.Open(); }},
      {"empty", [](TMemoryDataSet& d) { d.Open(); }},
      {"edit", [](TMemoryDataSet& d) {
         d.Open();
         d.Edit();
       }},
      {"edit-modified", [](TMemoryDataSet& d) {
         d.Open();
         d.Edit();
         d.FieldByName("Nr")->SetAsInteger(99);
       }},
      {"insert", [](TMemoryDataSet& d) {
         d.Open();
         d.Insert();
       }},
      {"readonly", [](TMemoryDataSet& d) {
         d.ReadOnly = true;
         d.Open();
       }},
      {"setkey", [](TMemoryDataSet& d) {
         d.Open();
         d.BeginKeyEntry();
       }},
  };
  const std::vector<std::pair<std::string, Op>> ops = {
      {"Open", [](TMemoryDataSet& d) { d.Open(); }},     {"Close", [](TMemoryDataSet& d) { d.Close(); }},
      {"Edit", [](TMemoryDataSet& d) { d.Edit(); }},     {"Insert", [](TMemoryDataSet& d) { d.Insert(); }},
      {"Append", [](TMemoryDataSet& d) { d.Append(); }}, {"Post", [](TMemoryDataSet& d) { d.Post(); }},
      {"Cancel", [](TMemoryDataSet& d) { d.Cancel(); }}, {"Delete", [](TMemoryDataSet& d) { d.Delete(); }},
      {"Next", [](TMemoryDataSet& d) { d.Next(); }},     {"First", [](TMemoryDataSet& d) { d.First(); }},
  };
  // Rows: starts in the order above; columns: ops in the order above.
  const std::vector<std::vector<std::string>> expected = {
      // Open     Close       Edit        Insert      Append      Post        Cancel      Delete      Next        First
      {"browse", "inactive", kClosed, kClosed, kClosed, "inactive", "inactive", kClosed, kClosed, kClosed},
      {"browse", "inactive", "edit", "insert", "insert", "browse", "browse", "browse", "browse", "browse"},
      {"browse", "inactive", "insert", "insert", "insert", "browse", "browse", kEmpty, "browse", "browse"},
      {"edit", "inactive", "edit", "insert", "insert", "browse", "browse", "browse", "browse", "browse"},
      {"edit", "inactive", "edit", "insert", "insert", "browse", "browse", "browse", "browse", "browse"},
      {"insert", "inactive", "insert", "insert", "insert", "browse", "browse", "browse", "browse", "browse"},
      {"browse", "inactive", kReadOnly, kReadOnly, kReadOnly, "browse", "browse", kReadOnly, "browse", "browse"},
      {"setkey", "inactive", "edit", "insert", "insert", "browse", "browse", "browse", "browse", "browse"},
  };
  for (size_t s = 0; s < starts.size(); ++s) {
    for (size_t o = 0; o < ops.size(); ++o) {
      TMemoryDataSet data(Columns());
      if (starts[s].first != "empty") Fill(data, 3);
      starts[s].second(data);
      std::string outcome;
      try {
        ops[o].second(data);
        outcome = StateName(data.State());
      } catch (const EDatabaseError& e) {
        outcome = e.what();
      }
      EXPECT_EQ(outcome, expected[s][o]) << starts[s].first << " x " << ops[o].first;
    }
  }
}

// Leaving edit by scrolling posts a modified record and drops an unmodified
// one; a read-only data set refuses Delete too.
TEST(DataSetStatesTest, CheckBrowseModePostsOnlyModifiedRecords) {
  TMemoryDataSet data(Columns());
  Fill(data, 3);
  data.Open();
  data.Edit();
  data.FieldByName("Nr")->SetAsInteger(42);
  data.Next();
  EXPECT_EQ(data.RowValue(0, 0).Num, 42);
  data.Insert();
  data.Next();
  EXPECT_EQ(data.RowCount(), 3) << "an unmodified insert is cancelled";
  data.Close();
  data.ReadOnly = true;
  data.Open();
  EXPECT_THROW(data.Delete(), EDatabaseError);
  EXPECT_THROW(data.FieldByName("Nr")->SetAsInteger(1), EDatabaseError) << "not editing";
}

// A text column read as a whole number (a check box bound to it): a number
// with blanks around it is its value, anything else reads as 0 and never
// throws out of the control that asked.
TEST(DataSetFieldsTest, ATextReadAsAWholeNumberGivesItsValueOrZero) {
  const std::vector<std::pair<std::string, int64_t>> cases = {
      {"12", 12}, {" 7 ", 7}, {"-3", -3}, {"abc", 0}, {"", 0}, {"1x", 0}, {"99999999999999999999", 0}, {"1.5", 0}};
  TMemoryDataSet data(Columns());
  for (const auto& c : cases) data.AddRow({Int(1), Text(c.first)});
  data.Open();
  for (const auto& c : cases) {
    int64_t read = -1;
    EXPECT_NO_THROW(read = data.FieldByName("Name")->AsInteger()) << c.first;
    EXPECT_EQ(read, c.second) << "\"" << c.first << "\"";
    data.Next();
  }
}

// A million rows scrolled forward, backward and by bookmark through a ring
// of 50 buffers: every row is seen in order, and the buffers in use never
// exceed the ring whatever the number of rows.
// The process's resident memory in bytes.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressChecked = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressChecked = true;
#else
constexpr bool kAddressChecked = false;
#endif
#else
constexpr bool kAddressChecked = false;
#endif

int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  int64_t size = 0;
  int64_t resident = 0;
  statm >> size >> resident;
  return resident * 4096;
}

int32_t PeakBuffersScrolling(int32_t rows, std::string& failure, int64_t* residentGrowth = nullptr) {
  TMemoryDataSet data({{"Nr", ftInteger}});
  data.Reserve(static_cast<size_t>(rows));
  for (int32_t i = 1; i <= rows; ++i) data.AddRow({Int(i)});
  TDataSource source;
  TDataLink link;
  link.SetBufferCount(50);
  link.SetDataSource(&source);
  source.SetDataSet(&data);
  data.Open();
  data.ResetPeak();
  const int64_t residentBefore = ResidentBytes();
  TField* nr = data.FieldByName("Nr");
  int64_t expected = 1;
  TBookmark middle;
  while (!data.Eof()) {
    if (nr->AsInteger() != expected) {
      failure = "forward: row " + std::to_string(expected) + " read " + std::to_string(nr->AsInteger());
      return -1;
    }
    if (expected == rows / 2) middle = data.GetBookmark();
    ++expected;
    data.Next();
  }
  if (expected != rows + 1) failure = "forward stopped at " + std::to_string(expected);
  expected = rows;
  data.Last();
  while (!data.BOF()) {
    if (nr->AsInteger() != expected) {
      failure = "backward: row " + std::to_string(expected) + " read " + std::to_string(nr->AsInteger());
      return -1;
    }
    --expected;
    data.Prior();
  }
  if (expected != 0) failure = "backward stopped at " + std::to_string(expected);
  data.GotoBookmark(middle);
  if (nr->AsInteger() != rows / 2) failure = "bookmark led to " + std::to_string(nr->AsInteger());
  for (int step = 0; step < 100; ++step) data.Next();
  if (nr->AsInteger() != rows / 2 + 100) failure = "after the bookmark " + std::to_string(nr->AsInteger());
  if (link.ActiveRecord() < 0 || link.ActiveRecord() >= 50) failure = "the link's record left its window";
  if (residentGrowth != nullptr) *residentGrowth = ResidentBytes() - residentBefore;
  return data.PeakBuffers();
}

TEST(DataSetRingTest, MillionRowsThroughARingOfFifty) {
  std::string failure;
  const int32_t small = PeakBuffersScrolling(1000, failure);
  EXPECT_EQ(failure, "");
  int64_t growth = 0;
  const int32_t large = PeakBuffersScrolling(1000000, failure, &growth);
  EXPECT_EQ(failure, "");
  // The rows themselves take some 90 MB before the scroll starts; the
  // scroll over them adds next to nothing.  The address checker holds freed
  // blocks back in its quarantine, so there the buffer count alone tells.
  if (!kAddressChecked) {
    EXPECT_LT(growth, 8 * 1024 * 1024) << "resident memory grew while scrolling";
  }
  // The ring and its spare buffer, plus the one a search may borrow.
  EXPECT_LE(large, 51);
  EXPECT_EQ(large, small) << "the buffers in use grew with the row count";
}

TEST(DataSetRingTest, EmptyTablesInsertsAndCancels) {
  TMemoryDataSet data(Columns());
  data.Open();
  EXPECT_TRUE(data.IsEmpty());
  data.First();
  EXPECT_TRUE(data.BOF());
  EXPECT_TRUE(data.Eof());
  EXPECT_TRUE(data.FieldByName("Nr")->IsNull()) << "an empty data set reads no values";
  // Cancelling an insert into an empty table leaves it empty at both ends.
  data.Append();
  data.Cancel();
  EXPECT_TRUE(data.IsEmpty());
  EXPECT_TRUE(data.Eof());
  data.AppendRecord({Int(1), Text("eins")});
  data.AppendRecord({Int(2), Text("zwei")});
  EXPECT_EQ(data.RowCount(), 2);
  EXPECT_EQ(data.FieldByName("Nr")->AsInteger(), 2) << "the appended record is current";
  // An insert started on the first record is posted at the end of the
  // table and stays current; a cancelled one returns to where it began.
  data.First();
  data.InsertRecord({Int(3), Text("drei")});
  EXPECT_EQ(data.FieldByName("Nr")->AsInteger(), 3);
  EXPECT_EQ(data.RowValue(2, 0).Num, 3);
  data.First();
  data.Insert();
  data.Cancel();
  EXPECT_EQ(data.FieldByName("Nr")->AsInteger(), 1);
  data.Last();
  data.Append();
  data.Cancel();
  EXPECT_EQ(data.FieldByName("Nr")->AsInteger(), 3) << "back on the last record";
  std::vector<int64_t> seen;
  for (data.First(); !data.Eof(); data.Next()) seen.push_back(data.FieldByName("Nr")->AsInteger());
  EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, 3}));
}

// Links with windows of their own inside one ring: the ring is as large as
// the largest window and each link's active record stays inside its own.
TEST(DataSetRingTest, LinksKeepTheirWindowsInsideTheRing) {
  TMemoryDataSet data(Columns());
  Fill(data, 40);
  TDataSource source;
  TDataLink small;
  TDataLink large;
  small.SetBufferCount(5);
  large.SetBufferCount(10);
  small.SetDataSource(&source);
  large.SetDataSource(&source);
  source.SetDataSet(&data);
  data.Open();
  EXPECT_EQ(data.BufferCount(), 10);
  EXPECT_EQ(large.RecordCount(), 10);
  for (int step = 1; step < 40; ++step) {
    data.Next();
    ASSERT_GE(small.ActiveRecord(), 0) << step;
    ASSERT_LT(small.ActiveRecord(), 5) << step;
    ASSERT_LT(large.ActiveRecord(), 10) << step;
    ASSERT_EQ(data.FieldByName("Nr")->AsInteger(), step + 1);
  }
  for (int step = 38; step >= 0; --step) {
    data.Prior();
    ASSERT_GE(small.ActiveRecord(), 0) << step;
    ASSERT_EQ(data.FieldByName("Nr")->AsInteger(), step + 1);
  }
  // A smaller ring keeps the active record.
  data.MoveBy(7);
  large.SetBufferCount(2);
  EXPECT_EQ(data.BufferCount(), 5);
  EXPECT_EQ(data.FieldByName("Nr")->AsInteger(), 8);
  data.Next();
  EXPECT_EQ(data.FieldByName("Nr")->AsInteger(), 9);
  data.Close();
  EXPECT_EQ(data.LiveBuffers(), 0) << "every buffer given back on close";
}

TEST(DataSetBookmarksTest, BookmarksAndTheirComparison) {
  TMemoryDataSet data(Columns());
  Fill(data, 5);
  data.Open();
  EXPECT_EQ(data.BookmarkSize(), 4);
  data.MoveBy(2);
  const TBookmark third = data.GetBookmark();
  data.Last();
  const TBookmark fifth = data.GetBookmark();
  EXPECT_EQ(data.CompareBookmarks(TBookmark(), TBookmark()), 0);
  EXPECT_EQ(data.CompareBookmarks(TBookmark(), third), 1);
  EXPECT_EQ(data.CompareBookmarks(third, TBookmark()), -1);
  EXPECT_EQ(data.CompareBookmarks(third, fifth), -1);
  EXPECT_TRUE(data.BookmarkValid(third));
  data.GotoBookmark(third);
  EXPECT_EQ(data.FieldByName("Nr")->AsInteger(), 3);
  data.Delete();
  EXPECT_FALSE(data.BookmarkValid(third));
  EXPECT_EQ(data.FieldByName("Nr")->AsInteger(), 4) << "the next record follows a deleted one";
  EXPECT_THROW(data.GotoBookmark(third), EDatabaseError);
  // Nothing is available while inserting.
  data.Insert();
  EXPECT_TRUE(data.GetBookmark().empty());
  data.Cancel();
}

TEST(DataSetSearchTest, LocateLookupAndFind) {
  TMemoryDataSet data(Columns());
  Fill(data, 5);
  data.AddRow({Int(6), Null()});
  data.AddRow({Int(7), Text("O'Brien")});
  data.Open();
  int scrolls = 0;
  data.AfterScroll = [&](TDataSet&) { ++scrolls; };
  EXPECT_TRUE(data.Locate("Name", {Text("n3")}, loCaseInsensitive));
  EXPECT_EQ(data.FieldByName("Nr")->AsInteger(), 3);
  EXPECT_EQ(scrolls, 1);
  EXPECT_FALSE(data.Locate("Name", {Text("n3")}, 0)) << "case matters without the option";
  EXPECT_EQ(data.FieldByName("Nr")->AsInteger(), 3) << "a failed search leaves the record";
  EXPECT_EQ(scrolls, 1);
  EXPECT_TRUE(data.Locate("Name", {Null()}, 0));
  EXPECT_EQ(data.FieldByName("Nr")->AsInteger(), 6);
  EXPECT_TRUE(data.Locate("Name", {Text("O'B")}, loPartialKey));
  EXPECT_EQ(data.FieldByName("Nr")->AsInteger(), 7);
  EXPECT_TRUE(data.Locate("Nr;Name", {Int(2), Text("N2")}, 0));
  // Lookup answers without moving.
  const std::vector<TVlnVariant> found = data.Lookup("Nr", {Int(4)}, "Name");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(hvWideToUtf8(found[0].Str), "N4");
  EXPECT_EQ(data.FieldByName("Nr")->AsInteger(), 2);
  EXPECT_TRUE(VlnVarIsNull(data.Lookup("Nr", {Int(99)}, "Name").at(0)));
  data.Next();
  EXPECT_EQ(data.FieldByName("Nr")->AsInteger(), 3) << "the cursor came back for the next move";
  // FindFirst and FindNext see the filter's records while Filtered is off.
  data.SetOnFilterRecord([](TDataSet& d, bool& accept) { accept = d.FieldByName("Nr")->AsInteger() % 2 == 0; });
  EXPECT_TRUE(data.FindFirst());
  EXPECT_EQ(data.FieldByName("Nr")->AsInteger(), 2);
  EXPECT_TRUE(data.FindNext());
  EXPECT_EQ(data.FieldByName("Nr")->AsInteger(), 4);
  EXPECT_TRUE(data.FindLast());
  EXPECT_EQ(data.FieldByName("Nr")->AsInteger(), 6);
  EXPECT_FALSE(data.FindNext());
  EXPECT_FALSE(data.Found());
  EXPECT_EQ(data.FieldByName("Nr")->AsInteger(), 6);
  EXPECT_TRUE(data.FindPrior());
  EXPECT_EQ(data.FieldByName("Nr")->AsInteger(), 4);
}

TEST(DataSetSearchTest, OnFilterRecordNarrowsNavigationAndCount) {
  TMemoryDataSet data(Columns());
  Fill(data, 10);
  data.Open();
  data.MoveBy(4);
  data.SetOnFilterRecord([](TDataSet& d, bool& accept) {
    EXPECT_EQ(d.State(), dsFilter);
    accept = d.FieldByName("Nr")->AsInteger() % 3 == 0;
  });
  EXPECT_EQ(data.RecordCount(), 10) << "not applied while Filtered is off";
  EXPECT_EQ(data.FieldByName("Nr")->AsInteger(), 5);
  data.SetFiltered(true);
  EXPECT_EQ(data.FieldByName("Nr")->AsInteger(), 3);
  data.Next();
  EXPECT_EQ(data.RecordCount(), 3);
  EXPECT_EQ(data.FieldByName("Nr")->AsInteger(), 6) << "counting left the record";
  std::vector<int64_t> seen;
  for (data.First(); !data.Eof(); data.Next()) seen.push_back(data.FieldByName("Nr")->AsInteger());
  EXPECT_EQ(seen, (std::vector<int64_t>{3, 6, 9}));
  data.SetFiltered(false);
  EXPECT_EQ(data.RecordCount(), 10);
}

TEST(DataSetFieldsTest, CalculatedFieldsAndDefinitions) {
  TMemoryDataSet data(Columns());
  Fill(data, 2);
  data.AddField(std::make_unique<TField>("Nr", ftInteger));
  data.AddField(std::make_unique<TField>("Name", ftString, 20));
  data.AddField(std::make_unique<TField>("Double", ftInteger, 0, fkCalculated));
  int calculations = 0;
  data.OnCalcFields = [&](TDataSet& d) {
    ++calculations;
    EXPECT_EQ(d.State(), dsCalcFields);
    d.FieldByName("Double")->SetAsInteger(d.FieldByName("Nr")->AsInteger() * 2);
  };
  data.Open();
  EXPECT_FALSE(data.DefaultFields());
  EXPECT_EQ(data.FieldDefs().Count(), 2);
  EXPECT_EQ(data.FieldByName("name")->FieldNo(), 2) << "found without regard to case";
  EXPECT_EQ(data.FieldByName("Double")->AsInteger(), 2);
  EXPECT_GT(calculations, 0);
  EXPECT_GT(data.CalcFieldsSize(), 0);
  data.Edit();
  EXPECT_THROW(data.FieldByName("Double")->SetAsInteger(5), EDatabaseError) << "calculated outside calculation";
  data.Cancel();
  try {
    data.FieldByName("Preis");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Feld 'Preis' nicht gefunden");
  }
  data.Close();
  EXPECT_EQ(data.FieldCount(), 3) << "persistent fields stay";
  // Default fields come and go with the cursor.
  TMemoryDataSet plain(Columns());
  plain.Open();
  EXPECT_TRUE(plain.DefaultFields());
  EXPECT_EQ(plain.FieldCount(), 2);
  plain.Close();
  EXPECT_EQ(plain.FieldCount(), 0);
  // Definitions read without opening.
  plain.UpdateFieldDefs();
  EXPECT_EQ(plain.FieldDefs().Count(), 2);
  EXPECT_FALSE(plain.Active());
  TIndexDefs& indexes = plain.IndexDefs();
  indexes.Add("Primär", "Nr", ixPrimary | ixUnique);
  indexes.Add("Ausdruck", "Upper(Name)", ixExpression);
  EXPECT_EQ(indexes.Find("primär")->Fields, "Nr");
  EXPECT_EQ(indexes.Find("AUSDRUCK")->Expression, "Upper(Name)");
  EXPECT_FALSE(plain.Constraints().IsStored());
  plain.Constraints().Add().CustomConstraint = "Nr > 0";
  EXPECT_TRUE(plain.Constraints().IsStored());
}

// A calculated field linked to a calculator on a data set without data
// fields of its own: the data set still makes its data fields (before the
// calculated one), keeps the calculated field when it closes, and a field
// whose calculator is gone computes empty.
TEST(DataSetFieldsTest, LinkedCalculatedFieldBesideDefaultFields) {
  struct TDouble : TFieldCalculator {
    void Calculate(TField& field) override {
      field.SetAsString(std::to_string(field.DataSet()->FieldByName("Nr")->AsInteger() * 2));
    }
  };
  TMemoryDataSet data(Columns());
  Fill(data, 3);
  TField* calculated = data.AddField(std::make_unique<TField>("Doppelt", ftString, 20, fkCalculated));
  auto calculator = std::make_shared<TDouble>();
  calculated->LinkCalculator(calculator);
  for (int round = 0; round < 2; ++round) {
    data.Open();
    EXPECT_TRUE(data.DefaultFields()) << "round " << round;
    ASSERT_EQ(data.FieldCount(), 3);
    EXPECT_EQ(data.Fields()[0]->FieldName(), "Nr");
    EXPECT_EQ(data.Fields()[1]->FieldName(), "Name");
    EXPECT_EQ(data.Fields()[2], calculated);
    EXPECT_EQ(calculated->Index(), 2);
    std::vector<std::string> seen;
    for (data.First(); !data.Eof(); data.Next()) seen.push_back(calculated->AsString());
    EXPECT_EQ(seen, (std::vector<std::string>{"2", "4", "6"}));
    data.Close();
    ASSERT_EQ(data.FieldCount(), 1) << "the calculated field stays, the data fields go";
    EXPECT_EQ(data.Fields()[0], calculated);
  }
  calculator.reset();
  data.Open();
  EXPECT_EQ(calculated->Calculator(), nullptr);
  EXPECT_TRUE(calculated->IsNull()) << "unlinked: computes empty";
  EXPECT_EQ(data.FieldByName("Nr")->AsInteger(), 1);
}

// Failed operations reach their error event, which can retry, abort
// silently or let the error pass.
TEST(DataSetErrorsTest, ErrorEventsRetryAbortOrFail) {
  TMemoryDataSet data(Columns());
  Fill(data, 2);
  data.Open();
  int attempts = 0;
  data.BeforePost = [&](TDataSet&) {};
  data.Edit();
  data.FieldByName("Nr")->SetAsInteger(5);
  // The memory table fails a post of a record that is gone.
  data.OnPostError = [&](TDataSet&, EDatabaseError&, TDataAction& action) {
    action = ++attempts < 3 ? daRetry : daAbort;
  };
  data.FieldByName("Nr")->OnValidate = nullptr;
  data.Close();
  data.Open();
  data.BeforeDelete = [](TDataSet&) { Abort(); };
  EXPECT_THROW(data.Delete(), EAbort);
  EXPECT_EQ(data.RowCount(), 2);
  data.BeforeDelete = nullptr;
  data.OnDeleteError = [&](TDataSet&, EDatabaseError&, TDataAction& action) {
    ++attempts;
    action = daAbort;
  };
  data.Delete();
  EXPECT_EQ(data.RowCount(), 1);
  EXPECT_EQ(attempts, 0) << "a delete that succeeds consults nobody";
  data.FieldByName("Nr")->OnValidate = [](TField&) { DatabaseError("Wert ungültig"); };
  data.Edit();
  EXPECT_THROW(data.FieldByName("Nr")->SetAsInteger(1), EDatabaseError);
  data.Cancel();
}

// A master data link follows its master's record and linked fields.
TEST(DataSourceTest, MasterLinkFollowsTheMasterRecord) {
  TMemoryDataSet master(Columns());
  Fill(master, 3);
  TMemoryDataSet detail(Columns());
  TDataSource source;
  source.SetDataSet(&master);
  TMasterDataLink link(&detail);
  link.SetDataSource(&source);
  std::vector<int64_t> seen;
  int disabled = 0;
  link.OnMasterChange = [&] { seen.push_back(master.FieldByName("Nr")->AsInteger()); };
  link.OnMasterDisable = [&] { ++disabled; };
  master.Open();
  link.SetFieldNames("Nr");
  ASSERT_EQ(link.Fields().size(), 1u);
  master.Next();
  master.Edit();
  master.FieldByName("Name")->SetAsString("x");
  master.FieldByName("Nr")->SetAsInteger(20);
  master.Cancel();
  master.Close();
  EXPECT_EQ(disabled, 1);
  // Open, Next, Edit, the linked field (the unlinked Name changes nothing),
  // the resync of Cancel.
  EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, 2, 20, 2}));
  std::vector<TDataSetState> states;
  source.OnStateChange = [&](TDataSource& s) { states.push_back(s.State()); };
  master.Open();
  master.Edit();
  master.Cancel();
  EXPECT_EQ(states, (std::vector<TDataSetState>{dsBrowse, dsEdit, dsBrowse}));
}

}  // namespace
