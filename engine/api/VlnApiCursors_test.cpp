// Cursors through the engine interface on real tables of both kinds of
// database: the cursor table's limits, moving, orders by name, comparing
// records, finding by key, and the mark list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/api/testsupport/ApiCursorSupport.h"
#include "engine/storage/VlnLocks.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

using ApiCursors = ApiCursorTest;

// Handles are given out from 1 upwards, and a freed one is reused before any higher number.
TEST_P(ApiCursors, TheTableHolds255CursorsAndGivesTheLowestFreeHandle) {
  std::vector<int32_t> opened;
  for (int i = 0; i < 255; ++i) opened.push_back(VlnOpenCursor(relation, "c"));
  for (int i = 0; i < 255; ++i) ASSERT_EQ(opened[static_cast<size_t>(i)], i + 1);
  // All 255 places are taken, so the next opening must fail with a status and not hand out 256.
  EXPECT_EQ(VlnOpenCursor(relation, "c"), kVlnStatusNoMemory);
  EXPECT_EQ(VlnCloseCursor(17), 0);
  EXPECT_EQ(VlnCloseCursor(40), 0);
  // 17 and 40 were freed in that order and come back lowest first.
  EXPECT_EQ(VlnOpenCursor(relation, "c"), 17);
  EXPECT_EQ(VlnOpenCursor(relation, "c"), 40);
  // The list still names 255 live cursors, because the two reopened ones received the very numbers
  // that had been closed.
  for (int32_t handle : opened) EXPECT_EQ(VlnCloseCursor(handle), 0);
  EXPECT_EQ(VlnCloseCursor(1), kVlnStatusInvalidCursor) << "closed already";
}

TEST_P(ApiCursors, OpeningFromThreadsGivesEveryHandleOnce) {
  // One list for each thread, sized before the threads start, so no thread touches another's list
  // and none needs a lock.
  std::vector<std::vector<int32_t>> got(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < got.size(); ++t)
    threads.emplace_back([&, t] {
      // Four threads with 40 openings each make 160 handles, well below the limit of 255, so no
      // opening may fail for want of room.
      for (int i = 0; i < 40; ++i) got[t].push_back(VlnOpenCursor(relation, "t"));
    });
  for (std::thread& thread : threads) thread.join();
  std::vector<int32_t> all;
  for (const auto& handles : got) all.insert(all.end(), handles.begin(), handles.end());
  // Which thread gets which handle is open; only the sorted union is fixed. It must be 1 to 160
  // without a gap or a repeat.
  std::sort(all.begin(), all.end());
  ASSERT_EQ(all.size(), 160u);
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i], static_cast<int32_t>(i + 1));
  // The joined thread objects are dropped so that the vector can take the closing threads.
  threads.clear();
  for (size_t t = 0; t < got.size(); ++t)
    threads.emplace_back([&, t] {
      for (int32_t handle : got[t]) EXPECT_EQ(VlnCloseCursor(handle), 0);
    });
  for (std::thread& thread : threads) thread.join();
  // Handle 1 comes back only if the closings from the threads really freed it.
  EXPECT_EQ(VlnOpenCursor(relation, "again"), 1);
}

// Opens and closes at once from several threads on one table: every
// cursor leaves the relation's listeners under the cursor table's guard,
// as it joined them (the thread checker's build watches the list).
TEST_P(ApiCursors, OpeningAndClosingFromThreadsAtOnceKeepsEveryCursorWhole) {
  const char* given = std::getenv("VLN_CURSOR_THREAD_ROUNDS");
  // The environment can raise or lower the rounds; text that is no number, zero or a negative
  // number gives one round, and an unset variable 50.
  const int rounds = given != nullptr ? std::max(1, std::atoi(given)) : 50;
  Fill({{"A", 1}, {"B", 2}});
  // Each thread counts in its own element, so the counters need no guard.
  std::vector<int> failures(4, 0);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < failures.size(); ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < rounds; ++i) {
        const int32_t c = VlnOpenCursor(relation, "t");
        // The tests run left to right: a cursor that failed to open is not used further, and one
        // with a wrong count is not closed, which would also show in the handle check at the end.
        if (c <= 0 || VlnGetRecordCount(c) != 2 || VlnCloseCursor(c) != 0) ++failures[t];
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(failures.size(), 0));
  EXPECT_EQ(VlnOpenCursor(relation, "again"), 1) << "every handle given back";
}

// Several of the handles equal a valid one in their low 8 or 16 bits. A lookup that cut the handle
// down before checking it would accept them and act on a live cursor or table.
TEST_P(ApiCursors, HandlesThatNameNoCursorOrRelationAreRefused) {
  const int32_t cursor = Cursor();
  struct Case {
    int32_t handle;
    int32_t status;
  };
  // As relations (opening) and as cursors (every other call).
  const Case relations[] = {{0, kVlnStatusInvalidRelation},          {-1, kVlnStatusInvalidRelation},
                            {relation + 100, kVlnStatusInvalidRelation}, {relation + 65536, kVlnStatusInvalidRelation},
                            {relation + 256, kVlnStatusInvalidRelation}, {0x7FFFFFFF, kVlnStatusInvalidRelation}};
  for (const Case& c : relations) EXPECT_EQ(VlnOpenCursor(c.handle, "x"), c.status) << c.handle;
  // With the first cursor open, cursor + 1 and 255 lie within the table's range but name free
  // places, while 0, -1 and 256 lie outside it.
  const int32_t cursors[] = {0, -1, cursor + 1, 255, 256, 256 * session + cursor, 65536 + cursor, -65536 + cursor};
  for (int32_t handle : cursors) {
    SCOPED_TRACE(handle);
    EXPECT_EQ(VlnFirstRecord(handle), kVlnStatusInvalidCursor);
    EXPECT_EQ(VlnGetMarkCount(handle), kVlnStatusInvalidCursor);
    EXPECT_EQ(VlnCloseCursor(handle), kVlnStatusInvalidCursor);
    EXPECT_EQ(VlnSetRenumberCallback(handle, nullptr), kVlnStatusInvalidCursor);
  }
  // The real cursor must have survived all the refused closings of handles that resemble its own.
  EXPECT_EQ(VlnGetCursorRelation(cursor), relation);
}

TEST_P(ApiCursors, MovesFollowTheOrder) {
  const int32_t cursor = Cursor();
  EXPECT_EQ(VlnFirstRecord(cursor), kVlnStatusNoRecord) << "empty table";
  EXPECT_EQ(VlnLastRecord(cursor), kVlnStatusNoRecord);
  VlnCloseCursor(cursor);
  Fill({{"Carl", 30}, {"Anna", 50}, {"Bert", 40}});
  const int32_t c = Cursor();
  // One move with its result and the record the cursor stands on afterwards. The call is a plain
  // function pointer, which the lambdas convert to because they capture nothing.
  struct Step {
    const char* what;
    int32_t (*call)(int32_t cursor, int32_t argument);
    int32_t argument;
    int32_t result;
    int32_t recordAfter;
  };
  // The steps build on each other, each starting where the one before ended, so their order
  // matters. Moves to a place answer its number and moves by a count answer 0. A refused jump
  // leaves the cursor alone: the try for record 9 stays on record 2.
  const Step steps[] = {
      {"first", [](int32_t h, int32_t) { return VlnFirstRecord(h); }, 0, 1, 1},
      {"by two", [](int32_t h, int32_t n) { return VlnMoveBy(h, n); }, 2, 0, 3},
      {"past the end", [](int32_t h, int32_t n) { return VlnMoveBy(h, n); }, 1, kVlnStatusNoRecord, 3},
      {"to record 2", [](int32_t h, int32_t n) { return VlnGoToRecord(h, n); }, 2, 2, 2},
      {"to a missing record", [](int32_t h, int32_t n) { return VlnGoToRecord(h, n); }, 9, kVlnStatusNoRecord, 2},
      {"to record -1", [](int32_t h, int32_t n) { return VlnGoToRecord(h, n); }, -1, kVlnStatusNoRecord, 2},
      {"to position 3", [](int32_t h, int32_t n) { return VlnGoToPosition(h, n); }, 3, 3, 3},
      {"to position 0", [](int32_t h, int32_t n) { return VlnGoToPosition(h, n); }, 0, kVlnStatusNoRecord, 3},
      {"last", [](int32_t h, int32_t) { return VlnLastRecord(h); }, 0, 1, 3},
      {"back past the start", [](int32_t h, int32_t n) { return VlnMoveBy(h, n); }, -3, kVlnStatusNoRecord, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(step.call(c, step.argument), step.result);
    EXPECT_EQ(VlnGetRecordNumber(c), step.recordAfter);
  }
  EXPECT_EQ(VlnGetRecordCount(c), 3);
  EXPECT_EQ(VlnIsSequenced(c), 1);
  // By name the records run 2, 3, 1 (Anna, Bert, Carl), so from here on sequence numbers and
  // record numbers differ.
  ASSERT_EQ(VlnSetIndex(c, "ByName", 0), 0);
  ASSERT_EQ(VlnFirstRecord(c), 1);
  EXPECT_EQ(VlnGetRecordNumber(c), 2) << "Anna first by name";
  EXPECT_EQ(VlnGetSequenceNo(c), 1);
  ASSERT_EQ(VlnMoveBy(c, 1), 0);
  EXPECT_EQ(VlnGetRecordNumber(c), 3);
  EXPECT_EQ(VlnGetSequenceNo(c), 2);
}

TEST_P(ApiCursors, OrdersAreChosenAndNamed) {
  Fill({{"Carl", 30}, {"Anna", 50}, {"Bert", 40}});
  const int32_t c = Cursor();
  // The buffer starts zeroed and is one byte longer than the length passed to the call.
  auto name = [&] {
    char buffer[64] = {};
    EXPECT_EQ(VlnGetOrderName(c, buffer, 63), 0);
    return std::string(buffer);
  };
  struct Case {
    const char* order;
    uint8_t moveMarks;
    int32_t status;
    int32_t orderAfter;  // -1 natural, -2 marks, else an index: 100 + its number
    std::string nameAfter;
  };
  // Which slot an index gets is not fixed here. Any value from 100 up just means that VlnGetOrder
  // must not be negative, and the name then tells which index it is.
  const int32_t byAge = 100;
  // The rows run on one cursor in this order, so a refused row expects the order of the row before
  // it. The mark order is refused without moveMarks and accepted with it, and index names match
  // without regard to case.
  const Case cases[] = {
      {"ByName", 0, 0, 100, "ByName"},
      {"Unknown", 0, kVlnStatusBadAccess, 100, "ByName"},
      {"Markierung", 0, kVlnStatusBadAccess, 100, "ByName"},
      {"Nummer", 0, 0, -1, "Nummer"},
      {"byage", 0, 0, byAge, "ByAge"},
      {"", 0, 0, -1, "Nummer"},
      {"Markierung", 1, 0, -2, "Markierung"},
      {"Nummer", 1, 0, -1, "Nummer"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.order) + " " + std::to_string(k.moveMarks));
    EXPECT_EQ(VlnSetIndex(c, k.order, k.moveMarks), k.status);
    const int32_t order = VlnGetOrder(c);
    if (k.orderAfter >= 100)
      EXPECT_GE(order, 0);
    else
      EXPECT_EQ(order, k.orderAfter);
    EXPECT_EQ(name(), k.nameAfter);
  }
  // The same unknown name gives kVlnStatusNoIndex here, but kVlnStatusBadAccess from VlnSetIndex
  // above.
  EXPECT_EQ(VlnSelectIndex(c, "Unknown"), kVlnStatusNoIndex);
  EXPECT_EQ(VlnSelectIndex(c, "ByAge"), 0);
  EXPECT_EQ(name(), "ByAge");
  ASSERT_EQ(VlnFirstRecord(c), 1);
  EXPECT_EQ(VlnGetRecordNumber(c), 1) << "Carl, 30";
  EXPECT_EQ(VlnSetMarkOrder(c, 0), kVlnStatusBadAccess) << "off while not on";
  const int32_t marks[] = {3, 2};
  ASSERT_EQ(VlnMarkRecords(c, marks, 2), 0);
  ASSERT_EQ(VlnSetMarkOrder(c, 1), 0);
  EXPECT_EQ(VlnGetOrder(c), -2);
  // In mark order the count is that of the marks, not of the table's three records.
  EXPECT_EQ(VlnGetRecordCount(c), 2);
  ASSERT_EQ(VlnFirstRecord(c), 1);
  EXPECT_EQ(VlnGetRecordNumber(c), 3) << "marks sorted by age: Bert 40, Anna 50";
  // Switching the mark order off brings back the order that was active before it and keeps the
  // marks themselves.
  EXPECT_EQ(VlnSetMarkOrder(c, 0), 0);
  EXPECT_EQ(name(), "ByAge") << "back to the order before";
  EXPECT_EQ(VlnGetMarkCount(c), 2);
}

TEST_P(ApiCursors, RecordsCompareByTheirPlaceInTheOrder) {
  Fill({{"Carl", 30}, {"Anna", 50}, {"Bert", 40}, {"Anna", 20}});
  const int32_t c = Cursor();
  struct Case {
    const char* order;
    const char* index;
    int32_t first, second, result;
  };
  // By name, record 2 (Anna) comes before 3 (Bert), 1 (Carl) after it, and 2 and 4 are both Anna
  // and equal. With ByAge named while ByName is active, 2 (age 50) comes after 3 (age 40). The
  // numbers 9 and -1 name no record: as first they give 0, as second 2.
  const Case cases[] = {
      {"Nummer", "", 5, 5, 1},          {"Nummer", "", 2, 5, 0},        {"Nummer", "", 5, 2, 2},
      {"ByName", "ByName", 2, 3, 0},    {"ByName", "ByName", 1, 3, 2},  {"ByName", "ByName", 2, 4, 1},
      {"ByName", "ByAge", 2, 3, 2},     {"ByName", "Nope", 1, 2, kVlnStatusNoIndex},
      {"ByName", "ByName", 9, 1, 0},    {"ByName", "ByName", 1, 9, 2},  {"ByName", "ByName", -1, 1, 0},
      {"Markierung", "", 3, 1, 0},      {"Markierung", "", 1, 3, 2},    {"Markierung", "", 1, 1, 1},
  };
  // Marked in falling order on purpose, so that the place in the list and the record number give
  // opposite answers.
  const int32_t marks[] = {3, 1};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.order) + " " + k.index + " " + std::to_string(k.first) + " " +
                 std::to_string(k.second));
    if (std::string(k.order) == "Markierung") {
      // The row before may have left the marks as the order, so the cursor returns to the number
      // order before the marks are set and made the order again.
      ASSERT_EQ(VlnSetIndex(c, "Nummer", 1), 0);
      ASSERT_EQ(VlnMarkRecords(c, marks, 2), 0);
      ASSERT_EQ(VlnSetIndex(c, k.order, 1), 0);
    } else {
      ASSERT_EQ(VlnSetIndex(c, k.order, 1), 0);
    }
    // Record 3 exists and is also one of the marks, so this jump works in each of the orders
    // tested.
    ASSERT_EQ(VlnGoToRecord(c, 3), 3);
    EXPECT_EQ(VlnCompareRecords(c, k.index, k.first, k.second), k.result);
    EXPECT_EQ(VlnGetRecordNumber(c), 3) << "the position stays";
  }
}

TEST_P(ApiCursors, KeysAreFoundExactlyOrTheNearestFollowing) {
  Fill({{"Carl", 30}, {"Anna", 50}, {"Bert", 40}});
  const int32_t c = Cursor();
  ASSERT_EQ(VlnGoToRecord(c, 1), 1);
  // What goes in and out through exact is kept apart, since the call uses the one byte for both.
  struct Case {
    const char* index;
    const char* key;
    uint8_t exactIn;
    int32_t result;
    uint8_t exactOut;
    int32_t recordAfter;
  };
  // The cursor carries over from row to row. An exact miss ("Bz", 1) answers 0 and stays on record
  // 3; the nearest search for the same key goes on to Carl, record 1. "Zed" lies behind the last
  // name, so even the nearest search finds nothing and the cursor stays. For age 35 the next is
  // 40, record 3.
  const Case cases[] = {
      {"ByName", "Bert", 1, 3, 1, 3},  {"ByName", "Bz", 1, 0, 1, 3},   {"ByName", "Bz", 0, 1, 0, 1},
      {"ByName", "Anna", 0, 2, 1, 2},  {"ByName", "Zed", 0, 0, 0, 2},  {"byage", "40", 1, 3, 1, 3},
      {"ByAge", "35", 0, 3, 0, 3},     {"Nope", "x", 0, kVlnStatusNoIndex, 0, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.index) + " " + k.key + " " + std::to_string(k.exactIn));
    uint8_t exact = k.exactIn;
    EXPECT_EQ(VlnFindKey(c, k.index, Wide(k.key).data(), &exact), k.result);
    EXPECT_EQ(exact, k.exactOut);
    EXPECT_EQ(VlnGetRecordNumber(c), k.recordAfter);
  }
  // The age 0 differs from Anna's 50 and does not matter: only the indexed field enters the key.
  std::vector<uint8_t> record = Record("Anna", 0);
  uint8_t exact = 1;
  EXPECT_EQ(VlnFindRecord(c, "ByName", record.data(), static_cast<int32_t>(record.size()), &exact), 2);
  record = Record("Bob", 0);
  exact = 0;
  EXPECT_EQ(VlnFindRecord(c, "ByName", record.data(), static_cast<int32_t>(record.size()), &exact), 1)
      << "Carl follows Bob";
  EXPECT_EQ(exact, 0);
  // One byte less than a whole record is already too short.
  EXPECT_EQ(VlnFindRecord(c, "ByName", record.data(), static_cast<int32_t>(record.size()) - 1, &exact),
            kVlnStatusBadRecord);
  EXPECT_EQ(VlnFindRecord(c, "ByName", nullptr, 100, &exact), kVlnStatusBadRecord);
  // Null for the text acts as an empty key, which sorts before all names, and null for exact asks
  // for the nearest: Anna, record 2.
  EXPECT_EQ(VlnFindKey(c, "ByName", nullptr, nullptr), 2) << "an empty key: the first";
}

TEST_P(ApiCursors, MarksStayOneSet) {
  Fill({{"Carl", 30}, {"Anna", 50}, {"Bert", 40}, {"Dora", 10}});
  const int32_t c = Cursor();
  // Zero and negative numbers are skipped and a repeated number keeps its first place, so seven
  // entries leave 3, 1, 4.
  const int32_t numbers[] = {3, 0, -2, 3, 1, 4, 1};
  ASSERT_EQ(VlnMarkRecords(c, numbers, 7), 0);
  // A null list or a negative count marks nothing and is no error.
  EXPECT_EQ(VlnMarkRecords(c, nullptr, 5), 0);
  EXPECT_EQ(VlnMarkRecords(c, numbers, -1), 0);
  EXPECT_EQ(VlnGetMarkCount(c), 3);
  int32_t got[8] = {};
  EXPECT_EQ(VlnGetMarkedRecords(c, got, 8), 3);
  EXPECT_EQ(std::vector<int32_t>(got, got + 3), (std::vector<int32_t>{3, 1, 4}));
  // The third element is a sentinel beyond the capacity of 2. The answer is still the full count,
  // so a caller can see that its buffer was too small.
  int32_t two[3] = {0, 0, -7};
  EXPECT_EQ(VlnGetMarkedRecords(c, two, 2), 3);
  EXPECT_EQ(two[2], -7) << "no more than the capacity";
  // With no buffer the call just tells the count.
  EXPECT_EQ(VlnGetMarkedRecords(c, nullptr, 8), 3);
  struct Case {
    int32_t record;
    int32_t marked;
  };
  for (const Case& k : {Case{1, 1}, Case{2, 0}, Case{3, 1}, Case{4, 1}, Case{-3, 0}, Case{99, 0}}) {
    EXPECT_EQ(VlnIsMarked(c, k.record), k.marked) << k.record;
  }
  ASSERT_EQ(VlnGoToRecord(c, 2), 2);
  // Record number 0 stands for the cursor's current record, here the unmarked record 2.
  EXPECT_EQ(VlnIsMarked(c, 0), 0) << "the current record";
  // The call toggles the current record: the first one marks record 2, the second takes the mark
  // away again.
  EXPECT_EQ(VlnUnmarkRecord(c), 0);
  EXPECT_EQ(VlnIsMarked(c, 0), 1) << "an unmarked record is marked";
  EXPECT_EQ(VlnUnmarkRecord(c), 0);
  EXPECT_EQ(VlnIsMarked(c, 2), 0);
  EXPECT_EQ(VlnSortMarks(c, "Name"), 0);
  EXPECT_EQ(VlnGetMarkedRecords(c, got, 8), 3);
  EXPECT_EQ(std::vector<int32_t>(got, got + 3), (std::vector<int32_t>{3, 1, 4})) << "Bert, Carl, Dora";
  // The name order equals the order the marks already had; only the sort by age (Dora 10, Carl 30,
  // Bert 40) has to move them.
  EXPECT_EQ(VlnSortMarks(c, "Age"), 0);
  EXPECT_EQ(VlnGetMarkedRecords(c, got, 8), 3);
  EXPECT_EQ(std::vector<int32_t>(got, got + 3), (std::vector<int32_t>{4, 1, 3}));
  EXPECT_LT(VlnSortMarks(c, "NoSuchColumn"), 0);
  ASSERT_EQ(VlnFirstRecord(c), 1);
  // The search runs in the cursor's order, not in that of the sorted list 4, 1, 3. Forward from
  // record 1 it skips the unmarked 2 and reaches 3. Backward with the last argument 1 it starts
  // from the end and reaches 4, after which no marked record follows, though 4 leads the list.
  EXPECT_EQ(VlnMoveToMarked(c, 1, 0), 1);
  EXPECT_EQ(VlnGetRecordNumber(c), 3);
  EXPECT_EQ(VlnMoveToMarked(c, -1, 1), 1);
  EXPECT_EQ(VlnGetRecordNumber(c), 4);
  EXPECT_EQ(VlnMoveToMarked(c, 1, 0), kVlnStatusNoRecord);
  EXPECT_EQ(VlnClearMarks(c), 0);
  EXPECT_EQ(VlnGetMarkCount(c), 0);
  EXPECT_EQ(VlnMoveToMarked(c, 1, 1), kVlnStatusNoRecord);
}

// By name the records run 2, 4 (A), 1, 3, 5 (B), 6 (C). The first of each group stays unmarked,
// which leaves 4, 3, 5.
TEST_P(ApiCursors, DuplicateKeysAreMarkedAfterTheirFirst) {
  Fill({{"B", 1}, {"A", 2}, {"B", 3}, {"A", 4}, {"B", 5}, {"C", 6}});
  const int32_t c = Cursor();
  // Without an index there are no keys to compare, so the answer is 0 and not an error.
  EXPECT_EQ(VlnMarkDuplicates(c, nullptr), 0) << "natural order";
  ASSERT_EQ(VlnSetIndex(c, "ByName", 0), 0);
  // Static because the callback is a plain function and cannot capture a local. Cleared before use
  // because the test runs once for each kind of database in the same process.
  static std::vector<std::pair<int32_t, int32_t>> reports;
  reports.clear();
  const int32_t marked = VlnMarkDuplicates(c, [](int32_t done, int32_t total) -> int16_t {
    reports.emplace_back(done, total);
    return 0;
  });
  EXPECT_EQ(marked, 3);
  int32_t got[8] = {};
  ASSERT_EQ(VlnGetMarkedRecords(c, got, 8), 3);
  EXPECT_EQ(std::vector<int32_t>(got, got + 3), (std::vector<int32_t>{4, 3, 5}))
      << "the second A, the second and third B";
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports.front(), std::make_pair(0, 6));
  EXPECT_EQ(reports.back(), std::make_pair(6, 6));
  // A nonzero answer from the callback stops the walk. After three keys it has passed 2, 4 and 1,
  // and only 4 repeats the key before it.
  const int32_t stopped = VlnMarkDuplicates(c, [](int32_t done, int32_t) -> int16_t { return done >= 3 ? 1 : 0; });
  EXPECT_EQ(stopped, 1) << "stopped at the third key: the second A only";
}

// A jump to a record in the mark order (the data window comes back to its
// record this way) leaves the cursor on that mark: a step from there reaches
// its neighbour in the marks, in the order the marks were sorted into.
TEST_P(ApiCursors, StepsFromAJumpInTheMarkOrderReachTheNeighbouringMarks) {
  // By age the marks run 9, 4, 2, 6.
  Fill({{"R1", 15}, {"R2", 30}, {"R3", 35}, {"R4", 20}, {"R5", 25},
        {"R6", 40}, {"R7", 45}, {"R8", 50}, {"R9", 10}, {"R10", 5}});
  struct Order {
    const char* index;
    std::vector<int32_t> marks;  // the mark order
  };
  // Each order lists the marks as the cursor should meet them: by number, and by age as 10, 20,
  // 30, 40.
  const Order orders[] = {{"Nummer", {2, 4, 6, 9}}, {"ByAge", {9, 4, 2, 6}}};
  for (const Order& order : orders) {
    for (size_t at = 0; at < order.marks.size(); ++at) {
      for (int32_t by : {-1, 1, 2, -2}) {
        SCOPED_TRACE(std::string(order.index) + ": from " + std::to_string(order.marks[at]) + " by " +
                     std::to_string(by));
        // A fresh cursor for each combination, so no position or mark is left over from the one
        // before.
        const int32_t c = Cursor();
        ASSERT_EQ(VlnSetIndex(c, order.index, 0), 0);
        const int32_t marks[] = {2, 4, 6, 9};
        ASSERT_EQ(VlnMarkRecords(c, marks, 4), 0);
        ASSERT_EQ(VlnSetMarkOrder(c, 1), 0);
        ASSERT_EQ(VlnFirstRecord(c), 1);
        // The cursor first stands on the second mark, so a jump that failed to update its place in
        // the list would step from there and miss the expected neighbour.
        ASSERT_EQ(VlnMoveBy(c, 1), 0) << "somewhere else in the marks first";
        ASSERT_EQ(VlnGoToRecord(c, order.marks[at]), order.marks[at]);
        // The sequence number counts places in the marks from 1, not in the whole table.
        EXPECT_EQ(VlnGetSequenceNo(c), static_cast<int32_t>(at) + 1);
        const int32_t target = static_cast<int32_t>(at) + by;
        // From the third mark by 2 the target is 4 but the last place is 3. The move answers
        // kVlnStatusNoRecord, and the cursor ends on the fourth mark with sequence number 4.
        const int32_t last = static_cast<int32_t>(order.marks.size()) - 1;
        // Past either end the cursor stops on the last mark it reached.
        const int32_t stop = std::clamp(target, 0, last);
        EXPECT_EQ(VlnMoveBy(c, by), target == stop ? 0 : kVlnStatusNoRecord);
        EXPECT_EQ(VlnGetRecordNumber(c), order.marks[static_cast<size_t>(stop)]);
        EXPECT_EQ(VlnGetSequenceNo(c), stop + 1);
        // Closed within the loop, so the handles do not pile up over the combinations.
        VlnCloseCursor(c);
      }
    }
    // A jump to a record outside the marks is refused and the cursor stays
    // on its mark; the steps go on from there.
    SCOPED_TRACE(std::string(order.index) + ": a record outside the marks");
    const int32_t c = Cursor();
    ASSERT_EQ(VlnSetIndex(c, order.index, 0), 0);
    const int32_t marks[] = {2, 4, 6, 9};
    ASSERT_EQ(VlnMarkRecords(c, marks, 4), 0);
    ASSERT_EQ(VlnSetMarkOrder(c, 1), 0);
    ASSERT_EQ(VlnFirstRecord(c), 1);
    // The third mark is record 6 in number order and record 2 by age.
    ASSERT_EQ(VlnGoToRecord(c, order.marks[2]), order.marks[2]);
    // Record 5 exists but is not marked. The step back after it must start from the third mark, so
    // it reaches the second.
    EXPECT_EQ(VlnGoToRecord(c, 5), kVlnStatusNoRecord);
    EXPECT_EQ(VlnGetRecordNumber(c), order.marks[2]);
    EXPECT_EQ(VlnMoveBy(c, -1), 0);
    EXPECT_EQ(VlnGetRecordNumber(c), order.marks[1]);
    // The same refusal from the second mark, this time followed by steps forward to the third and
    // the fourth.
    EXPECT_EQ(VlnGoToRecord(c, 7), kVlnStatusNoRecord);
    EXPECT_EQ(VlnMoveBy(c, 1), 0);
    EXPECT_EQ(VlnGetRecordNumber(c), order.marks[2]);
    EXPECT_EQ(VlnMoveBy(c, 1), 0);
    EXPECT_EQ(VlnGetRecordNumber(c), order.marks[3]);
    VlnCloseCursor(c);
  }
}

// Runs each test of the suite once with 0 and once with 1 as the kind of database. It also covers
// the TEST_P cases defined further down, since GoogleTest does not depend on their place relative
// to this line.
INSTANTIATE_TEST_SUITE_P(BothKinds, ApiCursors, ::testing::Values(0, 1), KindName);

}  // namespace

namespace {

// One notice as the callback received it. The last two members take its third and fourth
// arguments, the new and the old record number.
struct Renumbered {
  int32_t session, cursor, a, b;
  bool operator==(const Renumbered& o) const {
    return session == o.session && cursor == o.cursor && a == o.a && b == o.b;
  }
};
// Outside the tests because the callback is a plain function pointer and its lambda cannot
// capture; a test has to clear it before use.
std::vector<Renumbered> renumbered;

TEST_P(ApiCursors, DeletingMarkedRecordsKeepsTheMarksAndTellsTheRenumbering) {
  Fill({{"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}, {"E", 5}});
  const int32_t c = Cursor();
  renumbered.clear();
  ASSERT_EQ(VlnSetRenumberCallback(c, [](int32_t s, int32_t h, int32_t a, int32_t b) {
              renumbered.push_back({s, h, a, b});
            }),
            0);
  // Deleting 2 moves the last record, 5, into its place and is told as (2, 5). Record 4 is then
  // the last itself, so nothing moves and the notice is (4, 4).
  const int32_t marks[] = {2, 4};
  ASSERT_EQ(VlnMarkRecords(c, marks, 2), 0);
  // The first round deletes without a transaction and sets up the second, which deletes record 1
  // inside one. The table thus shrinks from 5 to 3 and then to 2.
  for (uint8_t transaction : {uint8_t{0}, uint8_t{1}}) {
    SCOPED_TRACE(transaction);
    EXPECT_EQ(VlnDeleteMarkedRecords(c, nullptr, transaction), 0) << LastError(session);
    if (transaction == 0) {
      EXPECT_EQ(VlnGetRecordCount(c), 3);
      int32_t got[4] = {};
      const int32_t count = VlnGetMarkedRecords(c, got, 4);
      // Record 5 moved into the gap of 2, then 4 went: the list follows
      // both, so no stale number is left in it.
      EXPECT_EQ(count, 0);
      const std::vector<Renumbered> expected = {{session, c, 2, 5}, {session, c, 4, 4}};
      EXPECT_EQ(renumbered, expected);
      ASSERT_EQ(VlnClearMarks(c), 0);
      const int32_t again[] = {1};
      ASSERT_EQ(VlnMarkRecords(c, again, 1), 0);
    }
  }
  EXPECT_EQ(VlnGetRecordCount(c), 2);
  // Null takes the callback off again.
  EXPECT_EQ(VlnSetRenumberCallback(c, nullptr), 0);
}

TEST_P(ApiCursors, AFailurePartWayUndoesEveryDeletionInATransaction) {
  struct Case {
    uint8_t transaction;
    int32_t left;
  };
  // The order of the two cases matters. The transaction runs first and must restore all five
  // records; the second case fills nothing and works on those five, so its two deletions, which
  // are not undone, leave three.
  for (const Case& k : {Case{1, 5}, Case{0, 3}}) {
    SCOPED_TRACE(k.transaction);
    const int32_t c = Cursor();
    // Records 1 and 2 go before the missing 99 fails the walk.
    const int32_t marks[] = {1, 2, 99};
    // Marking does not check that a record exists: 99 is accepted here and fails only when the
    // deletion reaches it. In the first round even 1 and 2 are marked before the table is filled.
    ASSERT_EQ(VlnMarkRecords(c, marks, 3), 0);
    if (k.transaction == 1) Fill({{"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}, {"E", 5}});
    EXPECT_LT(VlnDeleteMarkedRecords(c, nullptr, k.transaction), 0);
    EXPECT_EQ(VlnGetRecordCount(c), k.left);
    EXPECT_EQ(VlnCloseCursor(c), 0);
  }
}

}  // namespace

namespace {

// While a second real process holds the table's write lock, the walks that
// need the table's lock answer their statuses and change nothing.
TEST_P(ApiCursors, WalksRefuseWhileAnotherProcessHoldsTheWriteLock) {
  Fill({{"A", 1}, {"A", 2}, {"B", 3}});
  const std::string path = DatabasePath(GetParam());
  // The child opens the table through a session of its own, takes the write lock and reports with
  // 'L'; it keeps the lock until 'E' arrives. Its exit codes 1 to 4 tell which step went wrong.
  ThvChildProcess child([&](ThvChildProcess& self) {
    const int32_t other = VlnCreateSession(path.c_str());
    if (VlnConnectDatabase(other, path.c_str(), nullptr, nullptr, 0, 0) != 0) return 1;
    const int32_t table = VlnOpenTable(other, Wide("People").data(), nullptr, 15, 0, 0);
    if (table <= 0) return 2;
    // The low byte of a table handle is the table's number within its session.
    TVlnRelation* relation = VlnApi::LocalSession(other)->GetRelation(table & 0xFF);
    if (relation == nullptr || relation->WriteLock() < 0) return 3;
    self.Send('L');
    if (self.Receive() != 'E') return 4;
    relation->ReleaseWriteLock();
    VlnFreeSession(other);
    return 0;
  });
  // Nothing below may start before the child holds the lock, or the walks could slip through ahead
  // of it.
  ASSERT_EQ(child.Receive(), 'L');
  // Table locks are waited for by the process-wide retries: a short wait
  // here, the usual one back afterwards.
  struct ShortWaits {
    // The old values are saved by the initialisers before the body sets the short ones. The
    // destructor puts them back even when an ASSERT leaves the test early.
    ShortWaits() : waitMs(VlnLockWaitTime()), attempts(VlnLockAttempts()) { VlnSetLockRetries(2, 20); }
    ~ShortWaits() { VlnSetLockRetries(waitMs, attempts); }
    int32_t waitMs, attempts;
  } shortWaits;
  const int32_t c = Cursor();
  const int32_t marks[] = {1, 2};
  ASSERT_EQ(VlnMarkRecords(c, marks, 2), 0);
  const int32_t update = VlnUpdateRecords(c, "Age > 0", "Age = 9", nullptr, 0);
  // Either status is a correct refusal.
  EXPECT_TRUE(update == kVlnStatusTableBusy || update == kVlnStatusTableLocked) << update;
  const int32_t deleted = VlnDeleteMarkedRecords(c, nullptr, 0);
  EXPECT_TRUE(deleted == kVlnStatusTableBusy || deleted == kVlnStatusTableLocked) << deleted;
  EXPECT_EQ(VlnGetMarkCount(c), 2) << "the marks stay";
  // An index order is needed here: in natural order the call answers 0 without a walk by keys and
  // would not show the lock.
  ASSERT_EQ(VlnSetIndex(c, "ByName", 0), 0);
  const int32_t duplicates = VlnMarkDuplicates(c, nullptr);
  EXPECT_TRUE(duplicates == kVlnStatusTableBusy || duplicates == kVlnStatusTableLocked) << duplicates;
  child.Send('E');
  // Waiting for the child to end makes sure that its lock is gone before the checks that need it
  // free.
  EXPECT_EQ(child.Join(), 0);
  ASSERT_EQ(VlnSetIndex(c, "Nummer", 0), 0);
  EXPECT_EQ(VlnGetRecordCount(c), 3) << "nothing deleted";
  EXPECT_EQ(VlnMarkDuplicates(c, nullptr), 0) << "natural order";
  ASSERT_EQ(VlnSetIndex(c, "ByName", 0), 0);
  // Records 1 and 2 share the key A, so one duplicate is marked.
  EXPECT_EQ(VlnMarkDuplicates(c, nullptr), 1) << "with the lock free again";
}

// A bulk update writes its records under the table's write lock without
// claiming each in the lock file; a record another process edits all the
// same stops the walk where it stands (the records before it stay
// changed), and the records it changed are free for others at once.
TEST_P(ApiCursors, BulkUpdateStopsAtARecordAnotherProcessEdits) {
  Fill({{"A", 1}, {"B", 2}, {"C", 3}});
  const std::string path = DatabasePath(GetParam());
  ThvChildProcess child([&](ThvChildProcess& self) {
    const int32_t other = VlnCreateSession(path.c_str());
    if (VlnConnectDatabase(other, path.c_str(), nullptr, nullptr, 0, 0) != 0) return 1;
    // Zero wait, so a claim on a record that is still held fails at once and does not hide behind
    // a retry.
    VlnApi::LocalSession(other)->Services()->SetLockTimeout(0, 0, 0);
    const int32_t table = VlnOpenTable(other, Wide("People").data(), nullptr, 15, 0, 0);
    if (table <= 0) return 2;
    TVlnRelation* relation = VlnApi::LocalSession(other)->GetRelation(table & 0xFF);
    // Record 2 lies in the middle, so the parent's update has one record to change before it and
    // one to leave alone after it.
    if (relation == nullptr || relation->LockRecord(2, nullptr) < 0) return 3;
    self.Send('L');
    if (self.Receive() != 'E') return 4;
    relation->UnlockRecord(2);
    // The parent has changed record 1 by now and its session is still open. If the update had left
    // a claim on it, this lock would fail and the child would exit with 5.
    if (relation->LockRecord(1, nullptr) < 0) return 5;
    relation->UnlockRecord(1);
    VlnFreeSession(other);
    return 0;
  });
  ASSERT_EQ(child.Receive(), 'L');
  TVlnServices& services = *VlnApi::LocalSession(session)->Services();
  const int32_t timeout = services.LockTimeout();
  // Only the timeout changes; the other two options are read and passed back as they are. The old
  // timeout is put back after the first update.
  services.SetLockTimeout(0, services.LockOption(), services.CaretOption());
  const int32_t c = Cursor();
  ASSERT_EQ(VlnSetIndex(c, "Nummer", 0), 0);
  auto ages = [&] {
    std::vector<int32_t> found;
    // The first record answers 1 and each step 0, so the loop runs while the status is not
    // negative and ends with kVlnStatusNoRecord behind the last record.
    for (int32_t s = VlnFirstRecord(c); s >= 0; s = VlnMoveBy(c, 1)) {
      TVlnTable& table = Table();
      std::vector<uint8_t> record(static_cast<size_t>(VlnGetRecordSize(c)));
      EXPECT_EQ(VlnGetRecord(c, record.data(), static_cast<int32_t>(record.size())), 0);
      int32_t age = 0;
      EXPECT_TRUE(table.GetIntegerOf(record.data(), 2, age));
      found.push_back(age);
    }
    return found;
  };
  EXPECT_EQ(VlnUpdateRecords(c, "Age > 0", "Age = Age + 10", nullptr, 0), kVlnStatusSqlFailed);
  // Record 1 went from 1 to 11 before the walk met the held record 2; record 3 was not reached.
  EXPECT_EQ(ages(), (std::vector<int32_t>{11, 2, 3}));
  services.SetLockTimeout(timeout, services.LockOption(), services.CaretOption());
  child.Send('E');
  EXPECT_EQ(child.Join(), 0) << "the updated record is free";
  // With the record free again all three are updated. Record 1 keeps its first increase and gets a
  // second, 1 + 10 + 10 = 21, while the others are raised once.
  EXPECT_EQ(VlnUpdateRecords(c, "Age > 0", "Age = Age + 10", nullptr, 0), 3) << LastError(session);
  EXPECT_EQ(ages(), (std::vector<int32_t>{21, 12, 13}));
}

}  // namespace
