/*
 * Checks frame positions around the widths where a row breaks, and the wheel step by sign.
 */
#include "app/designers/model/tools/DataModelLayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(DataModelLayout, FramesFillRowsByTheWindowWidth) {
  // 552 and 553 lie on either side of 5 + 548, 826 and 827 on either side of 279 + 548. The
  // comparison is strict, so a window of exactly that width still takes another frame.
  struct Case {
    int32_t width;
    int32_t frames;
    std::vector<TFramePlace> places;
  } cases[] = {
      // 800 is less than 279 + 548: two frames to a row.
      {800, 3, {{5, 5}, {279, 5}, {5, 230}}},
      {830, 4, {{5, 5}, {279, 5}, {553, 5}, {5, 230}}},
      {826, 3, {{5, 5}, {279, 5}, {5, 230}}},
      {827, 3, {{5, 5}, {279, 5}, {553, 5}}},
      {0, 3, {{5, 5}, {5, 230}, {5, 455}}},
      {553, 3, {{5, 5}, {279, 5}, {5, 230}}},
      {552, 2, {{5, 5}, {5, 230}}},
      {800, 0, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(DataModelFramePlaces(c.width, c.frames), c.places) << c.width;
}

TEST(DataModelLayout, EachWheelEventScrolls40WhateverItsSize) {
  struct Case {
    int32_t delta;
    int32_t scroll;
  } cases[] = {{-120, 40}, {-1, 40}, {-960, 40}, {120, -40}, {15, -40}, {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(DataModelWheelScroll(c.delta), c.scroll) << c.delta;
  // Three events add up to 3 * 40, not to their deltas.
  int32_t position = 0;
  for (int i = 0; i < 3; ++i) position += DataModelWheelScroll(-120);
  EXPECT_EQ(position, 120);
}

}  // namespace
