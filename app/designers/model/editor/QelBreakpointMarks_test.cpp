/*
 * Checks how marks move when an edit adds or removes line ends, and that a mark can be set, taken
 * off and cleared. A table runs one edit per row on a fresh set of marks and compares both the
 * moves answered and the marks left behind.
 */
#include "app/designers/model/editor/QelBreakpointMarks.h"

#include <gtest/gtest.h>

namespace {

TEST(QelBreakpointMarksTest, MarksFollowTheirText) {
  struct Case {
    const char* name;
    int32_t line, column, removed, added;
    std::set<int32_t> after;
    std::vector<TQelMarkMove> moves;
  } cases[] = {
      // marks on 2, 5 and 9 (0-based) before each edit
      {"typing inside a line", 5, 3, 0, 0, {2, 5, 9}, {}},
      {"two lines inserted above", 0, 0, 0, 2, {4, 7, 11}, {{2, 4}, {5, 7}, {9, 11}}},
      {"Enter at the end of line 5", 5, 4, 0, 1, {2, 5, 10}, {{9, 10}}},
      {"Enter at the start of line 5", 5, 0, 0, 1, {2, 6, 10}, {{5, 6}, {9, 10}}},
      {"line 3 and 4 deleted whole", 3, 0, 2, 0, {2, 3, 7}, {{5, 3}, {9, 7}}},
      {"marked line 5 deleted whole", 5, 0, 1, 0, {2, 8}, {{5, std::nullopt}, {9, 8}}},
      {"line 6 joined onto line 5", 5, 7, 1, 0, {2, 5, 8}, {{9, 8}}},
      {"line 5 joined onto line 4", 4, 2, 1, 0, {2, 4, 8}, {{5, 4}, {9, 8}}},
      {"lines 3 to 8 replaced by one", 3, 1, 5, 1, {2, 5}, {{5, std::nullopt}, {9, 5}}},
      {"edit below every mark", 20, 0, 3, 1, {2, 5, 9}, {}},
  };
  for (const Case& c : cases) {
    TQelBreakpointMarks marks;
    for (int32_t l : {2, 5, 9}) marks.Set(l, true);
    EXPECT_EQ(marks.TextChanged(c.line, c.column, c.removed, c.added), c.moves) << c.name;
    EXPECT_EQ(marks.Lines(), c.after) << c.name;
  }
}

TEST(QelBreakpointMarksTest, SetAndClear) {
  TQelBreakpointMarks marks;
  marks.Set(3, true);
  EXPECT_TRUE(marks.Has(3));
  marks.Set(3, false);
  EXPECT_FALSE(marks.Has(3));
  marks.Set(1, true);
  marks.Clear();
  EXPECT_TRUE(marks.Lines().empty());
}

}  // namespace
