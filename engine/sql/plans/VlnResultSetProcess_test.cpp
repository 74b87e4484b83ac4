// A result set while another process works on its base table: what the
// result writes through is what a forked child (opening the database and
// the table on its own) reads, records the child deletes leave the
// result's rows on the right base records once this process catches up,
// and each row read back shows what the child changed before it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/relations/table/VlnTable.h"
#include "engine/relations/testsupport/TableLockTestSupport.h"
#include "engine/relations/testsupport/TableTestSupport.h"
#include "engine/sql/plans/VlnResultSet.h"
#include "engine/sql/testsupport/ResultSetTestSupport.h"
#include "foundation/VlnErrors.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

const char* const kNames[] = {"Meier", "Abel", "Zorn", "Huber", "Klein", "Lang", "Berg", "Ernst", "Fuchs", "Graf"};
const int kAmounts[] = {50, 20, 90, 20, 70, 10, 90, 30, 60, 40};

class ResultSetProcessTest : public ResultSetTest {
 protected:
  void SetUp() override {
    ResultSetTest::SetUp();
    kunde = MakeTable("Kunde", {{"Nr", kTypeLongInt}, {"Name", kTypeString, 20}, {"Betrag", kTypeLongInt}});
    for (int i = 0; i < 10; ++i)
      ASSERT_EQ(
          Append(kunde, {SqlInt(i + 1), SqlText(std::u16string(kNames[i], kNames[i] + std::string(kNames[i]).size())),
                         SqlInt(kAmounts[i])}),
          0);
  }
  // Another process takes the table's write lock and sends 'w'; on 'r' it
  // lets go, gives back its idle lock-file lock and sends 'd'.
  ThvChildProcess HoldWriteLockUntilTold() {
    const std::string location = session->DatabasePath();
    dynamic_cast<TVlnTable&>(Relation(kunde)).SyncFileLock();
    return ThvChildProcess([location](ThvChildProcess& self) {
      TableTestDatabase theirs(location, 2);
      auto table = theirs.OpenTable("Kunde");
      if (!table) return 1;
      if (table->WriteLock() < 0) return 2;
      self.Send('w');
      if (self.Receive() != 'r') return 3;
      table->ReleaseWriteLock();
      table->SyncFileLock();
      self.Send('d');
      return 0;
    });
  }
  // Runs body on the table as another process opens it (a forked child
  // with services and files of its own); its exit code.  The table's idle
  // lock-file lock is given back first, as the unlock thread would, so that
  // the child never waits for it.
  int InChild(const std::function<int(TVlnTable&)>& body) { return InTable(kunde, "Kunde", body); }
  int InTable(int slot, const char* name, const std::function<int(TVlnTable&)>& body) {
    const std::string location = session->DatabasePath();
    dynamic_cast<TVlnTable&>(Relation(slot)).SyncFileLock();
    return hvRunInChild([&] {
      TableTestDatabase other(location, 2);
      auto theirs = other.OpenTable(name);
      return theirs ? body(*theirs) : 99;
    });
  }
  // "Nr|Name|Betrag" of every record in record order, read by the child.
  static std::vector<std::string> Records(TVlnTable& t) {
    std::vector<std::string> rows;
    std::vector<uint8_t> record(static_cast<size_t>(t.GetRecordSize()), 0);
    RelationLockScope lock(t, false);
    for (int32_t n = 1; n <= t.GetRecordCount(); ++n) {
      if (t.ReadRecord(n, record.data()) < 0) return {"unreadable"};
      std::string row;
      for (int c = 1; c <= 3; ++c) {
        std::string text;
        t.GetFieldAsString(record.data(), c, text);
        row += (c > 1 ? "|" : "") + text;
      }
      rows.push_back(row);
    }
    return rows;
  }
  static int DeleteRecord(TVlnTable& t, int32_t n) {
    std::vector<uint8_t> image(static_cast<size_t>(t.GetRecordSize()), 0);
    if (t.ReadRecord(n, image.data()) < 0) return 1;
    return t.DeleteRecord(image.data(), n) < 0 ? 2 : 0;
  }
  static int RenameRecord(TVlnTable& t, int32_t n, const char* name) {
    std::vector<uint8_t> old(static_cast<size_t>(t.GetRecordSize()), 0);
    if (t.ReadRecord(n, old.data()) < 0) return 4;
    std::vector<uint8_t> changed = old;
    t.PutStringOf(changed.data(), 2, name, false);
    return t.ModifyRecord(changed.data(), old.data(), nullptr, n) < 0 ? 5 : 0;
  }
  // Row n of the result read as a record ("|"-joined texts), or its status.
  static std::string ReadBack(TVlnResultSet& result, int32_t n) {
    std::vector<uint8_t> record(static_cast<size_t>(result.GetRecordSize()), 0);
    const int16_t status = result.ReadRecord(n, record.data());
    if (status < 0) return std::to_string(status);
    std::string row;
    for (int c = 1; c <= result.ColumnCount(); ++c) {
      std::string text;
      result.GetFieldAsString(record.data(), c, text);
      row += (c > 1 ? "|" : "") + text;
    }
    return row;
  }

  int kunde = 0;
};

TEST_F(ResultSetProcessTest, WritesThroughTheResultAreWhatAnotherProcessReads) {
  TVlnResultSet* result = MakeResult({kunde}, {{kunde, 2}, {kunde, 3}, {kunde, 1}}, u"Betrag >= 60");
  ASSERT_EQ(result->SetSortOrder(u"Name"), 0);
  ASSERT_EQ(result->Fill(), 0);
  auto reader = Reader();
  ASSERT_EQ(Rows(*reader), (std::vector<std::string>{"Berg|90|7", "Fuchs|60|9", "Klein|70|5", "Zorn|90|3"}));
  // Fuchs gets 65, Klein goes (Graf moves from 10 into 5), Adam comes.
  ASSERT_EQ(reader->GoToRecord(2), 0);
  ASSERT_EQ(reader->Edit(), 0);
  ASSERT_EQ(reader->SetFieldValue(2, SqlInt(65)), 0);
  ASSERT_EQ(reader->Post(), 0) << session->Services()->GetErrorText();
  ASSERT_EQ(reader->GoToRecord(3), 0);
  ASSERT_EQ(reader->Delete(), 0);
  ASSERT_EQ(reader->Append(), 0);
  ASSERT_EQ(reader->SetFieldValue(1, SqlText(u"Adam")), 0);
  ASSERT_EQ(reader->SetFieldValue(2, SqlInt(99)), 0);
  ASSERT_EQ(reader->SetFieldValue(3, SqlInt(11)), 0);
  ASSERT_EQ(reader->Post(), 0) << session->Services()->GetErrorText();
  EXPECT_EQ(Rows(*reader), (std::vector<std::string>{"Berg|90|7", "Fuchs|65|9", "Zorn|90|3", "Adam|99|11"}));

  const std::vector<std::string> expected = {"1|Meier|50", "2|Abel|20", "3|Zorn|90",  "4|Huber|20", "10|Graf|40",
                                             "6|Lang|10",  "7|Berg|90", "8|Ernst|30", "9|Fuchs|65", "11|Adam|99"};
  EXPECT_EQ(InChild([&](TVlnTable& t) { return Records(t) == expected ? 0 : 1; }), 0);
}

TEST_F(ResultSetProcessTest, RecordsAnotherProcessDeletesLeaveTheRowsOnTheRightRecords) {
  // Records 1, 3, 5, 7, 9 and 10.
  TVlnResultSet* result = MakeResult({kunde}, {{kunde, 2}, {kunde, 1}}, u"Betrag >= 40");
  ASSERT_EQ(result->SetSortOrder(u"Name"), 0);
  ASSERT_EQ(result->Fill(), 0);
  auto reader = Reader();
  ASSERT_EQ(Rows(*reader), (std::vector<std::string>{"Berg|7", "Fuchs|9", "Graf|10", "Klein|5", "Meier|1", "Zorn|3"}));
  // The child deletes Zorn (3; Graf moves from 10 into 3) and then Abel
  // (2, not in the result; Fuchs moves from 9 into 2).
  ASSERT_EQ(InChild([](TVlnTable& t) {
              if (int rc = DeleteRecord(t, 3)) return rc;
              return DeleteRecord(t, 2) ? 3 : 0;
            }),
            0);
  // Asking for foreign changes catches up with the change log; so would
  // the next read lock of the result.
  EXPECT_EQ(result->CheckForeignChanges(), 1);
  EXPECT_EQ(result->CheckForeignChanges(), 0) << "nothing new since";
  ASSERT_EQ(result->ReadLock(), 0);
  result->ReleaseReadLock();
  EXPECT_EQ(result->GetRecordCount(), 5);
  EXPECT_EQ(Rows(*reader), (std::vector<std::string>{"Berg|7", "Fuchs|9", "Graf|10", "Klein|5", "Meier|1"}));
  std::vector<int32_t> bases;
  for (int32_t n = 1; n <= result->GetRecordCount(); ++n) bases.push_back(result->Rows().FirstRecord(n));
  EXPECT_EQ(bases, (std::vector<int32_t>{7, 2, 3, 5, 1}));
}

// Between two rows read back from a sorted result, another process renames
// a record the next rows show and deletes one of them: each row read
// afterwards shows the record as it is now, and the deleted one's row is
// gone.  With the rows' images kept by the fill, and with rows built from
// their records (a calculated column keeps no images).
class ResultSetReadBackTest : public ResultSetProcessTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ResultSetReadBackTest, RowsReadBackShowWhatAnotherProcessChangedBetweenThem) {
  const bool images = GetParam();
  std::vector<ResultColumnSpec> columns = {{kunde, 2}, {kunde, 1}};
  if (!images) columns.push_back({0, 0, u"Nr * 0", "Null", kTypeLongInt});
  TVlnResultSet* result = MakeResult({kunde}, columns, u"Betrag >= 40");
  ASSERT_EQ(result->SetSortOrder(u"Name"), 0);
  ASSERT_EQ(result->Fill(), 0);
  ASSERT_EQ(result->HoldsRowImages(), images);
  const std::string calculated = images ? "" : "|0";
  ASSERT_EQ(ReadBack(*result, 1), "Berg|7" + calculated);
  // Klein (5) becomes Kahn; Zorn (3) goes and Graf moves from 10 into 3.
  ASSERT_EQ(InChild([](TVlnTable& t) {
              if (int rc = RenameRecord(t, 5, "Kahn")) return rc;
              return DeleteRecord(t, 3) ? 6 : 0;
            }),
            0);
  std::vector<std::string> rest;
  for (int32_t n = 2; n <= 6; ++n) rest.push_back(ReadBack(*result, n));
  std::vector<std::string> expected;
  for (const char* row : {"Fuchs|9", "Graf|10", "Kahn|5", "Meier|1"}) expected.push_back(row + calculated);
  expected.push_back(std::to_string(-vleRecordNotFound));
  EXPECT_EQ(rest, expected);
  EXPECT_EQ(result->GetRecordCount(), 5);
  EXPECT_FALSE(result->HoldsRowImages()) << "the kept images are the records as they were";
}

INSTANTIATE_TEST_SUITE_P(ImagesAndBuiltRows, ResultSetReadBackTest, ::testing::Bool());

// Rows too wide to keep beside the sort ride through it with their
// records, sorted in memory at the default share and spilled at a small
// one.  Between the fill and the reading another process renames two
// records: their rows show the new names, the others what they held,
// and the carried records are given up.
class WideRowsReadBackTest : public ResultSetProcessTest, public ::testing::WithParamInterface<uint32_t> {
 protected:
  static constexpr int kRows = 2400;
  static std::string NameOf(int i) {
    const std::string digits = std::to_string((i * 7919) % kRows);
    return "N" + std::string(4 - digits.size(), '0') + digits;
  }
};

TEST_P(WideRowsReadBackTest, RowsShowWhatAnotherProcessChangedAfterTheFill) {
  const uint32_t share = GetParam();
  const int breit = MakeTable("Breit", {{"Nr", kTypeLongInt}, {"Name", kTypeString, 20}, {"A", kTypeString, 250},
                                        {"B", kTypeString, 250}, {"C", kTypeString, 250}, {"D", kTypeString, 250}});
  for (int i = 1; i <= kRows; ++i) {
    const std::string name = NameOf(i);
    const std::u16string wide(240, static_cast<char16_t>(u'a' + i % 26));
    ASSERT_EQ(Append(breit, {SqlInt(i), SqlText(std::u16string(name.begin(), name.end())), SqlText(wide),
                             SqlText(wide), SqlText(wide), SqlText(wide)}),
              0);
  }
  const uint32_t byDefault = session->CacheShare;
  if (share > 0) session->CacheShare = share;
  TVlnResultSet* result =
      MakeResult({breit}, {{breit, 2}, {breit, 1}, {breit, 3}, {breit, 4}, {breit, 5}, {breit, 6}}, u"Nr >= 1");
  ASSERT_EQ(result->SetSortOrder(u"Name"), 0);
  const int16_t filled = result->Fill();
  session->CacheShare = byDefault;
  ASSERT_EQ(filled, 0);
  ASSERT_TRUE(result->HoldsRowImages());
  EXPECT_EQ(result->LastSort().Runs > 0, share > 0);
  EXPECT_LE(result->LastSort().PeakBytes, result->LastSort().Budget);
  std::vector<std::string> expected;
  for (int32_t n = 1; n <= kRows; ++n) expected.push_back(ReadBack(*result, n));
  ASSERT_EQ(expected.front().rfind(NameOf(kRows) + "|" + std::to_string(kRows) + "|", 0), 0u) << expected.front();
  ASSERT_EQ(InTable(breit, "Breit",
                    [](TVlnTable& t) {
                      if (int rc = RenameRecord(t, 5, "Kahn")) return rc;
                      return RenameRecord(t, 2000, "Abel");
                    }),
            0);
  for (std::string& row : expected) {
    if (row.find("|5|") == 5) row = "Kahn" + row.substr(5);
    if (row.find("|2000|") == 5) row = "Abel" + row.substr(5);
  }
  std::vector<std::string> rows;
  for (int32_t n = 1; n <= kRows; ++n) rows.push_back(ReadBack(*result, n));
  EXPECT_EQ(rows, expected);
  EXPECT_FALSE(result->HoldsRowImages()) << "the carried records are the records as they were";
}

INSTANTIATE_TEST_SUITE_P(SortedInMemoryAndSpilled, WideRowsReadBackTest, ::testing::Values(0u, 512u));

// While another process holds the table's write lock, reading a row back
// is refused as reading the table is; once the lock is let go the row
// reads.
TEST_F(ResultSetProcessTest, AReadBackRefusedItsLockReadsNoRow) {
  TVlnResultSet* result = MakeResult({kunde}, {{kunde, 2}, {kunde, 1}}, u"Betrag >= 40");
  ASSERT_EQ(result->SetSortOrder(u"Name"), 0);
  ASSERT_EQ(result->Fill(), 0);
  ASSERT_EQ(ReadBack(*result, 1), "Berg|7");
  ThvChildProcess other = HoldWriteLockUntilTold();
  ASSERT_EQ(other.Receive(), 'w');
  {
    ShortLockWaits quick;
    std::vector<uint8_t> raw(static_cast<size_t>(Relation(kunde).GetRecordSize()), 0);
    const int16_t refused = Relation(kunde).ReadRecord(1, raw.data());
    ASSERT_LT(refused, 0) << "the table's own read waits for the lock";
    EXPECT_EQ(ReadBack(*result, 2), std::to_string(refused));
    EXPECT_EQ(ReadBack(*result, 1), std::to_string(refused));
  }
  other.Send('r');
  EXPECT_EQ(other.Receive(), 'd');
  ASSERT_EQ(other.Join(), 0);
  EXPECT_EQ(ReadBack(*result, 2), "Fuchs|9");
}

// While another process holds the table's write lock, a fill is refused
// its lock over the tables and so walks none of the table's records: each
// step asks for the lock itself and is refused as well.  Once the lock is
// let go the fill walks every row.
TEST_F(ResultSetProcessTest, AFillRefusedItsLockWalksNoRecord) {
  TVlnResultSet* result = MakeResult({kunde}, {{kunde, 2}, {kunde, 1}}, u"Betrag >= 40");
  ThvChildProcess other = HoldWriteLockUntilTold();
  ASSERT_EQ(other.Receive(), 'w');
  {
    ShortLockWaits quick;
    result->Fill();
    EXPECT_EQ(result->GetRecordCount(), 0);
  }
  other.Send('r');
  EXPECT_EQ(other.Receive(), 'd');
  ASSERT_EQ(other.Join(), 0);
  ASSERT_EQ(result->Fill(), 0);
  EXPECT_EQ(result->GetRecordCount(), 6);
}

}  // namespace
