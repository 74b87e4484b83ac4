// The engine data set's record buffers, bookmarks, record numbers and
// editing cycle against real tables: the buffer layout byte by byte, the
// edge cases of opening, bookmarks, cancelling and copying, a record that
// cannot be read, and records removed by another process.
#include "components/dataset/VlnDataSet.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "components/base/DataSource.h"
#include "components/testsupport/EngineDataSet.h"
#include "engine/api/VlnApiDispatch.h"
#include "engine/sql/statements/VlnStatement.h"

namespace {

// The fixture writes the People table with the component itself; the tests then look at the same
// table through a second data set or a raw engine cursor, so that a result is not confirmed only
// by the data set that made it.
class DataSetTest : public EngineDataSetTest {
 protected:
  // People: Name (string of 20), Age (32-bit), Id (record id); the rows
  // appended in order get record numbers 1, 2, ...
  void MakePeople(const std::vector<std::pair<std::string, int>>& rows) {
    CreateTable("People", {{"Name", 1, 20}, {"Age", 16}, {"Id", 9, 1}});
    auto data = DataSet("People");
    data->Open();
    // An empty list runs no pass at all and leaves a table with its columns but no records, which
    // AnEmptyTable starts from.
    for (const auto& [name, age] : rows) {
      data->Append();
      data->FieldByName("Name")->SetAsString(name);
      data->FieldByName("Age")->SetAsInteger(age);
      data->Post();
    }
  }
  static std::string NameOf(TDataSet& data) { return data.FieldByName("Name")->AsString(); }
};

// Gives the bytes lowest first, as the buffers hold them. The cast to unsigned comes before the
// shift so that a negative number keeps its bit pattern: 62 becomes 3E 00 00 00 and -1 becomes FF
// FF FF FF.
std::vector<uint8_t> Int32Bytes(int32_t n) {
  std::vector<uint8_t> b(4);
  for (int i = 0; i < 4; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(n) >> (8 * i));
  return b;
}

TEST_F(DataSetTest, TheRecordBufferLayoutByteByByte) {
  MakePeople({{"Anna", 31}, {"Bert", 42}});
  TTableDataSet data("People");
  data.SetDatabaseName("Db");
  data.AddField(std::make_unique<TField>("Name", ftString, 20));
  data.AddField(std::make_unique<TField>("Age", ftInteger));
  data.AddField(std::make_unique<TField>("Id", ftAutoInc));
  data.AddField(std::make_unique<TField>("Doppelt", ftInteger, 0, fkCalculated));
  // With Anna's age of 31 the calculated field becomes 62, the value expected in the calculated
  // area below.
  data.OnCalcFields = [](TDataSet& d) { d.FieldByName("Doppelt")->SetAsInteger(d.FieldByName("Age")->AsInteger() * 2); };
  data.Open();
  // A second cursor on the same table fetches the expected record bytes straight from the engine,
  // independent of what the data set put into its buffer.
  const int32_t raw = RawCursor("People");
  const int32_t r = VlnGetRecordSize(raw);
  // The calculated field takes no room in the engine's record. These two sizes are asserted, not
  // just expected, because every offset used further down is counted from them.
  ASSERT_EQ(data.Layout().RecordSize, r);
  ASSERT_EQ(data.Layout().CalcSize, 5) << "one has-value byte and a 32-bit value";
  // The 24 bytes after the calculated area are two cache slots, the sequence and the record number
  // at 4 bytes each, two one-byte flags and 6 more bytes: 16 + 2 + 6.
  EXPECT_EQ(data.Layout().BufferSize(), r + 5 + 24);

  ASSERT_EQ(VlnGoToRecord(raw, 1), 1);
  std::vector<uint8_t> record(static_cast<size_t>(r));
  ASSERT_EQ(VlnGetRecord(raw, record.data(), r), 0);
  // The expected buffer starts with the engine's record unchanged; what follows is appended in the
  // order in which it lies in memory, so these lines must not be swapped.
  std::vector<uint8_t> want = record;
  want.push_back(1);
  for (uint8_t b : Int32Bytes(62)) want.push_back(b);
  for (uint8_t b : Int32Bytes(-1)) want.push_back(b);  // blob-cache slot
  for (uint8_t b : Int32Bytes(-1)) want.push_back(b);  // relation-cache slot
  for (uint8_t b : Int32Bytes(0)) want.push_back(b);   // sequence not known yet
  want.push_back(0);                                   // bookmark flag: current
  for (uint8_t b : Int32Bytes(1)) want.push_back(b);   // record number
  want.push_back(0);                                   // not deleted
  // The parts so far make 4 + 4 + 4 + 1 + 4 + 1 = 18 bytes; these six zeros bring the tail to its
  // 24.
  want.insert(want.end(), 6, 0);
  const uint8_t* buffer = data.ActiveBuffer();
  std::vector<uint8_t> got(buffer, buffer + data.Layout().BufferSize());
  EXPECT_EQ(got, want) << Differences(got, want);

  // The sequence number is filled when asked for, the deleted flag when
  // the engine removes the record.
  EXPECT_EQ(data.GetRecNo(), 1);
  // The sequence number lies behind the two 4-byte cache slots, so at 8 to 11 within the tail. The
  // pointer taken before GetRecNo is still used here, which shows that the number was written into
  // the same buffer.
  EXPECT_EQ(std::vector<uint8_t>(buffer + r + 5 + 8, buffer + r + 5 + 12), Int32Bytes(1));
  // Two equal numbers report that this record itself is gone; no other record takes its place.
  data.RecordRenumbered(1, 1);
  // The deleted flag follows the slots, the sequence, the bookmark flag and the record number: 4 +
  // 4 + 4 + 1 + 4 = 17.
  EXPECT_EQ(buffer[r + 5 + 17], 1);
  VlnCloseCursor(raw);
}

TEST_F(DataSetTest, BookmarksAndRecordNumbers) {
  MakePeople({{"Anna", 31}, {"Bert", 42}, {"Cleo", 25}, {"Dora", 60}});
  auto data = DataSet("People");
  data->Open();
  EXPECT_EQ(data->BookmarkSize(), 4);
  EXPECT_EQ(data->GetCurrentRecordNo(), 1);
  // Each jump is checked by name as well as by number, since a number alone would not show that
  // the record's contents were fetched too.
  data->GotoRecordNo(3);
  EXPECT_EQ(NameOf(*data), "Cleo");
  EXPECT_EQ(data->GetCurrentRecordNo(), 3);
  const TBookmark third = data->GetBookmark();
  // A bookmark of a table is nothing but the record number as 32 bits, here 03 00 00 00. Later
  // checks rely on this and build bookmarks from plain numbers.
  EXPECT_EQ(third, Int32Bytes(3));
  data->First();
  const TBookmark first = data->GetBookmark();
  data->GotoBookmark(third);
  EXPECT_EQ(NameOf(*data), "Cleo");
  EXPECT_EQ(data->GetRecNo(), 3);
  data->SetRecNo(2);
  EXPECT_EQ(NameOf(*data), "Bert");
  EXPECT_EQ(data->GetCurrentRecordNo(), 2);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test; the
  // engine's own text after the colon is left open. The failed jump must leave the data set on
  // record 2, which the check after Edit confirms.
  EXPECT_EQ(MessageOf([&] { data->GotoRecordNo(9); }).rfind("Positionieren auf Datensatz Nummer 9: ", 0), 0u)
      << MessageOf([&] { data->GotoRecordNo(9); });
  EXPECT_EQ(data->CompareBookmarks(first, third), -1);
  EXPECT_EQ(data->CompareBookmarks(third, first), 1);
  EXPECT_EQ(data->CompareBookmarks(third, third), 0);
  // Two empty bookmarks are equal, and an empty one sorts behind any filled one: empty against
  // record 3 gives 1, the reverse gives -1.
  EXPECT_EQ(data->CompareBookmarks({}, {}), 0);
  EXPECT_EQ(data->CompareBookmarks({}, third), 1);
  EXPECT_EQ(data->CompareBookmarks(third, {}), -1);
  // With four records the valid numbers run from 1 to 4, so 0, 5 and a bookmark without bytes are
  // refused.
  EXPECT_TRUE(data->BookmarkValid(Int32Bytes(4)));
  EXPECT_FALSE(data->BookmarkValid(Int32Bytes(0)));
  EXPECT_FALSE(data->BookmarkValid(Int32Bytes(5)));
  EXPECT_FALSE(data->BookmarkValid({}));
  // Editing keeps the number of the record being changed, while a record being inserted has none
  // yet and reports 0.
  data->Edit();
  EXPECT_EQ(data->GetCurrentRecordNo(), 2);
  data->Cancel();
  data->Append();
  EXPECT_EQ(data->GetCurrentRecordNo(), 0) << "inserting";
  data->Cancel();
  EXPECT_EQ(data->Version(), "5.0.17/7.0.7");
}

TEST_F(DataSetTest, AnEmptyTable) {
  MakePeople({});
  auto data = DataSet("People");
  data->Open();
  // No current record is reported as -1, distinct from the 0 of a record being inserted.
  EXPECT_EQ(data->GetCurrentRecordNo(), -1);
  // Without a record the fields read as empty values and raise nothing.
  EXPECT_EQ(data->FieldByName("Name")->AsString(), "");
  EXPECT_EQ(data->FieldByName("Age")->AsInteger(), 0);
  data->First();
  EXPECT_TRUE(data->BOF());
  EXPECT_TRUE(data->Eof());
  EXPECT_EQ(data->RecordCount(), 0);
  // Cancelling an insert in an empty table leaves the position after the
  // last record.
  data->Append();
  data->Cancel();
  EXPECT_TRUE(data->IsEmpty());
  EXPECT_TRUE(data->Eof());
  EXPECT_EQ(data->GetCurrentRecordNo(), -1);
}

// The data set stands on Anna when Append is called, yet Cancel ends on Bert: Append has moved to
// the end of the table, and the position before it is not restored.
TEST_F(DataSetTest, CancellingAnInsertAtTheEndStaysOnTheLastRecord) {
  MakePeople({{"Anna", 31}, {"Bert", 42}});
  auto data = DataSet("People");
  data->Open();
  data->Append();
  // The name goes only into the insert buffer. The count of 2 at the end shows that cancelling
  // wrote nothing.
  data->FieldByName("Name")->SetAsString("Nie");
  data->Cancel();
  EXPECT_EQ(NameOf(*data), "Bert");
  EXPECT_EQ(data->GetCurrentRecordNo(), 2);
  EXPECT_EQ(data->RecordCount(), 2);
}

TEST_F(DataSetTest, FilteredRecordCountCountsTheAcceptedOnesAndKeepsTheRecord) {
  MakePeople({{"Anna", 31}, {"Bert", 42}, {"Cleo", 25}, {"Dora", 60}, {"Emil", 18}});
  auto data = DataSet("People");
  // The handler accepts the ages 31, 42 and 60 and refuses 25 and 18, so three of the five records
  // remain.
  data->SetOnFilterRecord([](TDataSet& d, bool& accept) { accept = d.FieldByName("Age")->AsInteger() >= 30; });
  // The filter is switched on before the open, so already the first record shown has passed it.
  data->SetFiltered(true);
  data->Open();
  EXPECT_EQ(NameOf(*data), "Anna");
  data->Next();
  EXPECT_EQ(NameOf(*data), "Bert");
  // The count is taken in the middle of the table on purpose. The name afterwards shows that the
  // buffer is kept, but it would look right even with a displaced cursor; only the next step
  // forward shows that the cursor is back at Bert too.
  EXPECT_EQ(data->RecordCount(), 3);
  EXPECT_EQ(NameOf(*data), "Bert");
  data->Next();
  EXPECT_EQ(NameOf(*data), "Dora") << "Cleo is refused, and the cursor went on from Bert";
  // Only Emil follows Dora, and at 18 he is refused, so this step reaches the end.
  data->Next();
  EXPECT_TRUE(data->Eof());
}

TEST_F(DataSetTest, AppendCopyStartsFromTheCopiedRecordAndAPlainAppendStartsEmpty) {
  MakePeople({{"Anna", 31}, {"Bert", 42}, {"Cleo", 25}, {"Dora", 60}, {"Emil", 18}});
  auto data = DataSet("People");
  data->Open();
  data->GotoRecordNo(5);
  // The new record takes its values from the one the data set stands on. It counts as modified at
  // once, so Post stores it although no field was set.
  data->AppendCopy();
  EXPECT_EQ(NameOf(*data), "Emil");
  EXPECT_EQ(data->FieldByName("Age")->AsInteger(), 18);
  EXPECT_TRUE(data->Modified());
  data->Post();
  EXPECT_EQ(data->GetCurrentRecordNo(), 6);
  // The plain Append right after the copy checks that nothing of the copied record stays behind in
  // the insert buffer.
  data->Append();
  EXPECT_EQ(data->FieldByName("Name")->AsString(), "");
  EXPECT_EQ(data->FieldByName("Age")->AsInteger(), 0);
  data->Cancel();
  const int32_t raw = RawCursor("People");
  // Five records and the posted copy make 6; the cancelled Append must not show up in the engine's
  // count.
  EXPECT_EQ(VlnGetRecordCount(raw), 6);
  VlnCloseCursor(raw);
}

TEST_F(DataSetTest, EditingPostsThroughTheEngine) {
  MakePeople({{"Anna", 31}, {"Bert", 42}});
  auto data = DataSet("People");
  data->Open();
  data->Next();
  data->Edit();
  data->FieldByName("Age")->SetAsInteger(43);
  data->Post();
  // A second data set reads the age from the engine, so the new value cannot merely come from the
  // first one's buffer.
  auto other = DataSet("People");
  other->Open();
  other->GotoRecordNo(2);
  EXPECT_EQ(other->FieldByName("Age")->AsInteger(), 43);
  // Bert is the last record, so after the delete the data set has to step back to Anna.
  data->Delete();
  EXPECT_EQ(data->RecordCount(), 1);
  EXPECT_EQ(NameOf(*data), "Anna");
  data->Close();
  other->Close();
  database->CloseIdleTables();
  // The switch is set while the table is closed and takes effect with the open that follows.
  data->ReadOnlyTable = true;
  data->Open();
  EXPECT_FALSE(data->CanModify());
  EXPECT_EQ(MessageOf([&] { data->Edit(); }), "Ein schreibgeschützte Datenmenge kann nicht geändert werden");
}

TEST_F(DataSetTest, ADatabaseNameWithoutADatabaseMakesAnAutomaticOne) {
  MakePeople({{"Anna", 31}});
  const std::string path = DatabasePath(0);
  {
    TTableDataSet data("People");
    // The name given here is a directory, not the "Db" the other tests use, so no listed database
    // answers to it and the data set has to make one itself at the open.
    data.SetDatabaseName(path + "/");
    EXPECT_EQ(data.DatabaseName(), path) << "one trailing delimiter is dropped";
    EXPECT_EQ(data.GetTableDirectory(), path);
    data.Open();
    TVlnDatabase* automatic = data.GetDatabase();
    ASSERT_NE(automatic, nullptr);
    // The fixture's database lies in the same directory, but the data set must not borrow it,
    // because it is listed under another name.
    EXPECT_NE(automatic, database.get());
    EXPECT_TRUE(automatic->Automatic());
    EXPECT_EQ(automatic->Location(), path);
    EXPECT_EQ(data.GetTableDirectory(), path);
    EXPECT_EQ(data.FieldByName("Name")->AsString(), "Anna");
    TTableDataSet copy("People");
    copy.ResolveAllLinks = false;
    // The option is set differently in the two data sets beforehand, so that only Assign can
    // explain the value found in the copy.
    data.ResolveAllLinks = true;
    copy.Assign(data);
    EXPECT_EQ(copy.DatabaseName(), path);
    EXPECT_TRUE(copy.ResolveAllLinks);
    data.Close();
    // The copy carries the same database name but was never opened, so it does not keep the
    // automatic database alive. The pointer "automatic" must not be used from here on.
    EXPECT_EQ(VlnFindDatabaseComponent(path), nullptr) << "freed with its last data set";
  }
  auto named = DataSet("People");
  EXPECT_EQ(named->GetTableDirectory(), path) << "the listed database's location";
}

// A record that cannot be read is an error, not an empty row: the data
// file is cut inside the third record.
TEST_F(DataSetTest, AReadFailureRaisesInsteadOfShowingAnEmptyRow) {
  MakePeople({{"Anna", 31}, {"Bert", 42}, {"Cleo", 25}});
  // The file is read and cut behind the engine's back below, so the engine has to let go of the
  // table first.
  database->CloseIdleTables();
  const std::string file = DatabasePath(0) + "/People.dat";
  const std::string bytes = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  const size_t third = bytes.find("Cleo");
  ASSERT_NE(third, std::string::npos);
  // The file now ends after "Cl": the first two records are whole, the third breaks off inside its
  // name.
  std::filesystem::resize_file(file, third + 2);
  auto data = DataSet("People");
  data->Open();
  EXPECT_EQ(NameOf(*data), "Anna");
  data->Next();
  EXPECT_EQ(NameOf(*data), "Bert");
  // Caught by hand because the error code is checked as well as the text.
  try {
    data->Next();
    ADD_FAILURE() << "the cut record was shown as " << NameOf(*data);
  } catch (const EVorlaneDBError& e) {
    EXPECT_EQ(e.ErrorCode, kVlnStatusReadError);
    EXPECT_EQ(std::string(e.what()).rfind("Fetching record: Fehler beim Lesen aus Tabelle", 0), 0u) << e.what();
  }
  // A direct jump to the cut record has to fail just like stepping onto it.
  EXPECT_THROW(data->GotoRecordNo(3), EVorlaneDBError);
}

// Field definitions read before the open leave the cursor open for
// information only: a data link bound then must not get buffers of that
// cursor's size (none at all), or the records fetched after the open
// overrun them.
TEST_F(DataSetTest, ALinkBoundWhileOnlyTheDefinitionsAreReadGetsItsBuffersAtTheOpen) {
  MakePeople({{"Anna", 31}, {"Bert", 42}, {"Cleo", 25}});
  auto data = DataSet("People");
  data->UpdateFieldDefs();
  TDataSource source;
  source.SetDataSet(data.get());
  TDataLink link;
  link.SetBufferCount(3);
  link.SetDataSource(&source);
  // The link asks for three buffers but gets none while the data set is not open; the open then
  // makes them at the size of the real cursor.
  EXPECT_EQ(data->BufferCount(), 0);
  data->Open();
  EXPECT_EQ(data->BufferCount(), 3);
  EXPECT_EQ(data->RecordCountInBuffers(), 3);
  // A record number above 0 in each buffer shows that it was filled with a fetched record and not
  // just allocated.
  for (int i = 0; i < 3; ++i)
    EXPECT_GT(data->Layout().RecordNo(data->Buffer(i)), 0) << i;
  data->Last();
  EXPECT_EQ(data->FieldByName("Name")->AsString(), "Cleo");
}

// The renumbering handler takes a table's (a, b) and a result set's "row n
// gone" followed by one move per later row.
TEST_F(DataSetTest, RenumberingMarksTheRemovedRecordAndMovesTheOthers) {
  MakePeople({{"Anna", 31}, {"Bert", 42}, {"Cleo", 25}, {"Dora", 60}});
  auto data = DataSet("People");
  TDataSource source;
  TDataLink link;
  // Four buffers hold all four records at once, so that the effect of a renumbering on every
  // record can be seen.
  link.SetBufferCount(4);
  link.SetDataSource(&source);
  source.SetDataSet(data.get());
  data->Open();
  const TVlnBufferLayout& layout = data->Layout();
  // Reads number and deleted flag of every buffer in order. It fetches nothing, so it shows just
  // what the notifications did to the buffers.
  auto numbers = [&] {
    std::vector<std::pair<int32_t, bool>> seen;
    for (int i = 0; i < data->RecordCountInBuffers(); ++i)
      seen.emplace_back(layout.RecordNo(data->Buffer(i)), layout.Deleted(data->Buffer(i)));
    return seen;
  };
  using Seen = std::vector<std::pair<int32_t, bool>>;
  // Table form: record 2 removed, record 4 takes its number.
  data->RecordRenumbered(2, 4);
  // The removed record keeps its number 2 and gets the flag; the former record 4 now carries 2 as
  // well. Only the flag tells the two apart.
  EXPECT_EQ(numbers(), (Seen{{1, false}, {2, true}, {3, false}, {2, false}}));
  data->RecordRenumbered(3, -1);
  EXPECT_EQ(numbers(), (Seen{{1, false}, {2, true}, {3, false}, {2, false}})) << "a negative move is no notification";
  // Nothing was removed in the engine itself, so reading the buffers anew brings back the numbers
  // 1 to 4 without flags for the second half.
  data->Refresh();
  data->First();
  // Result-set form: row 2 gone, rows 3 and 4 move up.
  data->RecordRenumbered(2, 2);
  // The moves come in ascending order: 3 becomes 2, then 4 becomes 3. The other way round, the row
  // moved from 4 to 3 would be moved once more, to 2.
  data->RecordRenumbered(2, 3);
  data->RecordRenumbered(3, 4);
  EXPECT_EQ(numbers(), (Seen{{1, false}, {2, true}, {2, false}, {3, false}}));
  data->Next();
  EXPECT_EQ(MessageOf([&] { data->Edit(); }), "This record has been deleted");
  EXPECT_EQ(MessageOf([&] { data->Delete(); }), "This record has been deleted");
  // The refusal comes before the state changes, so no Cancel is needed afterwards.
  EXPECT_EQ(data->State(), dsBrowse);
}

// A data set over the cursor of an SQL query's result set.
class TQueryDataSet : public TVlnDataSet {
 public:
  explicit TQueryDataSet(std::string sql) : sql_(std::move(sql)) {}
  // The data set is closed here because statement_ is destroyed before the base class's destructor
  // runs, and the cursor stands on that statement's result. An exception leaving a destructor
  // would end the program, so it is swallowed.
  ~TQueryDataSet() override {
    BeginDestroy();
    try {
      if (Active()) Close();
    } catch (...) {
    }
  }

 protected:
  void OpenEngineCursor() override {
    // A cursor that is already open is kept, and the query does not run a second time.
    if (CursorHandle() > 0) return;
    ConnectDatabase();
    const int32_t session = GetDatabase()->SessionHandle();
    statement_ = std::make_unique<TVlnStatement>(VlnApi::LocalSession(session));
    // The steps build on each other and stop at the first failure. Parse succeeds only with 0, the
    // other two with any value that is not negative.
    if (statement_->Parse(hvUtf8ToWide(sql_)) != 0 || statement_->Prepare() < 0 || statement_->Execute() < 0)
      DatabaseError("query failed");
    const int slot = statement_->GetQueryResult();
    // The handle combines session and result slot, with 256 handles to a session counted from
    // session 1: session 2 and slot 5 give 1 * 256 + 5 = 261.
    SetCursorHandle(VlnOpenCursor((session - 1) * 256 + slot, "query"));
  }

 private:
  std::string sql_;
  std::unique_ptr<TVlnStatement> statement_;
};

// A record removed from the base table of a result set: the result set
// tells its cursor "row n gone" and one move per later row, and the data
// set refuses the gone row.
TEST_F(DataSetTest, ARowGoneFromAResultSetIsRefused) {
  MakePeople({{"Anna", 31}, {"Bert", 42}, {"Cleo", 25}, {"Dora", 60}});
  TQueryDataSet data("SELECT Name, Age FROM People");
  data.SetDatabaseName("Db");
  TDataSource source;
  TDataLink link;
  link.SetBufferCount(4);
  link.SetDataSource(&source);
  source.SetDataSet(&data);
  data.Open();
  ASSERT_EQ(data.RecordCount(), 4);
  data.Next();
  ASSERT_EQ(NameOf(data), "Bert");
  const int32_t raw = RawCursor("People");
  // Bert is deleted through a separate cursor on the base table while the result set is open. The
  // data set is not refreshed afterwards, so what its buffers show below can come only from
  // notifications.
  ASSERT_EQ(VlnGoToRecord(raw, 2), 2);
  ASSERT_EQ(VlnDeleteRecord(raw), 0) << LastError(Session());
  VlnCloseCursor(raw);
  const TVlnBufferLayout& layout = data.Layout();
  std::vector<std::pair<int32_t, bool>> seen;
  for (int i = 0; i < data.RecordCountInBuffers(); ++i)
    seen.emplace_back(layout.RecordNo(data.Buffer(i)), layout.Deleted(data.Buffer(i)));
  // The row gone keeps number 2 with its flag; Cleo moves from 3 to 2 and Dora from 4 to 3.
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, bool>>{{1, false}, {2, true}, {2, false}, {3, false}}));
  EXPECT_EQ(MessageOf([&] { data.Edit(); }), "This record has been deleted");
  EXPECT_EQ(MessageOf([&] { data.Delete(); }), "This record has been deleted");
  data.Close();
}

// A cursor that hears of no renumbering, as a remote one: Edit and Delete
// compare the record at the buffer's number with the buffer first.
class TUnnotifiedDataSet : public TTableDataSet {
 public:
  using TTableDataSet::TTableDataSet;

 protected:
  // Reporting a remote cursor makes the data set check the record itself before it edits or
  // deletes.
  bool IsRemoteCursor() const override { return true; }
  void InternalOpen() override {
    TTableDataSet::InternalOpen();
    // The callback belongs to a cursor handle, so it can be taken away only once the base class
    // has opened the cursor.
    VlnSetRenumberCallback(CursorHandle(), nullptr);
  }
};

TEST_F(DataSetTest, ACursorWithoutRenumberingComparesTheRecordBeforeEditing) {
  MakePeople({{"Anna", 31}, {"Bert", 42}, {"Cleo", 25}, {"Dora", 60}});
  TUnnotifiedDataSet data("People");
  data.SetDatabaseName("Db");
  TDataSource source;
  TDataLink link;
  link.SetBufferCount(4);
  link.SetDataSource(&source);
  source.SetDataSet(&data);
  data.Open();
  data.Next();
  ASSERT_EQ(NameOf(data), "Bert");
  const int32_t raw = RawCursor("People");
  ASSERT_EQ(VlnGoToRecord(raw, 2), 2);
  // Dora takes over number 2 in the engine, while the data set's buffer with number 2 still shows
  // Bert. Without the comparison, Edit and Delete would hit Dora.
  ASSERT_EQ(VlnDeleteRecord(raw), 0) << LastError(Session());
  VlnCloseCursor(raw);
  EXPECT_FALSE(data.Layout().Deleted(data.ActiveBuffer())) << "nobody told the data set";
  EXPECT_EQ(MessageOf([&] { data.Edit(); }), "This record has been deleted");
  EXPECT_EQ(MessageOf([&] { data.Delete(); }), "This record has been deleted");
  // A record that is still the same is edited as usual.
  data.Prior();
  // Anna's number and contents are untouched by the deletion, so the comparison finds no
  // difference and lets the edit through.
  data.Edit();
  data.FieldByName("Age")->SetAsInteger(32);
  data.Post();
  auto other = DataSet("People");
  other->Open();
  EXPECT_EQ(other->FieldByName("Age")->AsInteger(), 32);
  other->GotoRecordNo(2);
  EXPECT_EQ(other->FieldByName("Name")->AsString(), "Dora");
  EXPECT_EQ(other->FieldByName("Age")->AsInteger(), 60) << "Dora was not overwritten with Bert's buffer";
}

// Another process deletes a record the data set shows: the engine tells
// the data set when it takes the change over, and the buffer refuses.
TEST(DataSetProcesses, ARecordDeletedByAnotherProcessIsRefused) {
  // One pipe for each direction: "go" tells the child that the record is on show, "done" tells the
  // parent that it has been deleted.
  int go[2];
  int done[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(done), 0);
  TempDir temp;
  const std::string path = temp.File("db");
  // The fork comes before the parent starts the engine, so the child starts an engine of its own
  // and inherits no sessions or open tables.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char c;
    // Blocks until the parent has created the database and shows the record; before that there is
    // nothing to open.
    if (read(go[0], &c, 1) != 1) _exit(2);
    VlnStartEngineInterface();
    const int32_t session = VlnCreateSession(path.c_str());
    // The exit code names the step that failed: 2 waiting for the parent, 3 connecting, 4 finding
    // or deleting the record, 5 reporting back.
    int status = VlnConnectDatabase(session, path.c_str(), nullptr, nullptr, 0, 0) == 0 ? 0 : 3;
    const int32_t relation = VlnOpenTable(session, Wide("People").data(), nullptr, 15, 0, 0);
    const int32_t cursor = VlnOpenCursor(relation, "other");
    if (status == 0 && (VlnGoToRecord(cursor, 2) != 2 || VlnDeleteRecord(cursor) != 0)) status = 4;
    // Cursor, session and engine are closed before the report, so the child's change is complete
    // when the parent goes on.
    VlnCloseCursor(cursor);
    VlnFreeSession(session);
    VlnEndEngineInterface();
    if (write(done[1], "x", 1) != 1) _exit(5);
    // Leaves the process at once; a return would let the child carry on with the remaining tests
    // as a second test run.
    _exit(status);
  }
  ASSERT_EQ(VlnStartEngineInterface(), 0);
  {
    // This session only creates the database and is given up before the component connects to it.
    const int32_t maker = VlnCreateSession(path.c_str());
    ASSERT_EQ(VlnCreateDatabase(maker, 0, path.c_str(), 0, 1, nullptr), 0);
    VlnFreeSession(maker);
    TVlnDatabase database;
    database.SetDatabaseName("Db");
    database.SetLocation(path);
    database.SetConnected(true);
    const std::vector<uint8_t> header = HeaderRecord("People");
    const std::vector<uint8_t> columns = ColumnRecords({{"Name", 1, 20}, {"Age", 16}, {"Id", 9, 1}});
    ASSERT_EQ(VlnCreateTable(database.SessionHandle(), header.data(), nullptr, 3, columns.data(), 0, nullptr, 0,
                             nullptr, 0, nullptr),
              0);
    TTableDataSet data("People");
    data.SetDatabaseName("Db");
    TDataSource source;
    TDataLink link;
    link.SetBufferCount(4);
    link.SetDataSource(&source);
    source.SetDataSet(&data);
    data.Open();
    for (const char* name : {"Anna", "Bert", "Cleo", "Dora"}) {
      data.Append();
      data.FieldByName("Name")->SetAsString(name);
      data.FieldByName("Age")->SetAsInteger(1);
      data.Post();
    }
    data.First();
    data.Next();
    ASSERT_EQ(data.FieldByName("Name")->AsString(), "Bert");
    // Sent only once Bert is the current record, so that his buffer is certainly older than the
    // deletion.
    ASSERT_EQ(write(go[1], "g", 1), 1);
    char c;
    ASSERT_EQ(read(done[0], &c, 1), 1);
    int status = 0;
    // The exit code is checked before the data set is, so that a failed deletion in the child is
    // not mistaken for a missed notification.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(MessageOf([&] { data.Edit(); }), "This record has been deleted");
    EXPECT_EQ(MessageOf([&] { data.Delete(); }), "This record has been deleted");
    EXPECT_EQ(data.State(), dsBrowse);
    // The record that took the number of the deleted one is shown again
    // once the buffers are read anew.
    const TVlnBufferLayout& layout = data.Layout();
    // Bert's buffer carries number 2 as well but is flagged as deleted, so the flag has to be part
    // of the test to find Dora's.
    bool movedSeen = false;
    for (int i = 0; i < data.RecordCountInBuffers(); ++i)
      movedSeen = movedSeen || (layout.RecordNo(data.Buffer(i)) == 2 && !layout.Deleted(data.Buffer(i)));
    EXPECT_TRUE(movedSeen) << "Dora now has number 2";
    data.Refresh();
    data.GotoRecordNo(2);
    EXPECT_EQ(data.FieldByName("Name")->AsString(), "Dora");
    // After the refresh number 2 means Dora in both the buffer and the engine, so the edit refused
    // before now goes through.
    data.Edit();
    data.FieldByName("Age")->SetAsInteger(2);
    data.Post();
    data.Close();
  }
  // The block above has ended, so data set, link and database component are destroyed before the
  // engine shuts down.
  VlnEndEngineInterface();
}

}  // namespace
