// The order a delete of many rows takes them in: rows sorted by their first
// record, rows of equal first records in the order they had, whatever the
// tuple's width.  The oracle is a stable sort of the tuples themselves.
#include "engine/sql/plans/VlnResultRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

namespace {

using Tuple = std::vector<int32_t>;

std::vector<Tuple> RowsOf(const TVlnResultRows& rows) {
  std::vector<Tuple> out;
  for (int32_t n = 1; n <= rows.Count(); ++n) out.emplace_back(rows.Row(n), rows.Row(n) + rows.Width());
  return out;
}

TEST(ResultRows, SortByFirstRecordIsAStableSortOfTheRowsByTheirFirstRecord) {
  std::mt19937 rng(62);
  struct Case {
    const char* name;
    int width;
    std::vector<int32_t> firsts;
    int randomRows = 0;  // more rows, their first records drawn from low to high
    int32_t low = 1, high = 300;
  };
  const std::vector<Case> cases = {
      {"no rows", 1, {}},
      {"one row", 2, {7}},
      {"in order already, equal ones beside each other", 2, {1, 2, 2, 5, 9}},
      {"descending", 1, {9, 7, 7, 4, 1}},
      {"descending, wide", 3, {9, 7, 7, 4, 1}},
      {"no record in the first relation", 2, {3, 0, -1, 3, 0, 2}},
      {"many equal under different second records", 2, {}, 5000},
      {"many equal, one number a row", 1, {4, 4}, 5000},
      {"many, one number a row, past 16 bits", 1, {}, 9000, 1, 3000000},
      {"many, one number a row, over the whole range", 1, {0, -1, INT32_MIN, INT32_MAX}, 9000, INT32_MIN, INT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int32_t> firsts = c.firsts;
    std::uniform_int_distribution<int32_t> draw(c.low, c.high);
    for (int i = 0; i < c.randomRows; ++i) firsts.push_back(draw(rng));
    TVlnResultRows rows(c.width);
    std::vector<Tuple> expected;
    for (size_t i = 0; i < firsts.size(); ++i) {
      // The later numbers tell rows of equal first records apart.
      Tuple tuple{firsts[i]};
      for (int k = 1; k < c.width; ++k) tuple.push_back(static_cast<int32_t>(i * 10 + static_cast<size_t>(k)));
      rows.Append(tuple.data(), c.width);
      expected.push_back(tuple);
    }
    std::stable_sort(expected.begin(), expected.end(), [](const Tuple& a, const Tuple& b) { return a[0] < b[0]; });
    rows.SortByFirstRecord();
    EXPECT_EQ(RowsOf(rows), expected);
  }
}

}  // namespace
