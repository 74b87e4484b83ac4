// The designer's geometry rules as tables of cases, the expected values
// worked out by hand.
#include "app/designers/model/form/QelFormDesignRules.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The table holds halves on both sides of zero (4 and -4 with step 8), steps below 2 that leave 17
// alone, and both int limits. The upper limit is cut back from 2147483648, while the lower one is
// already a multiple of 8.
TEST(QelFormDesignRules, SnapToGridTakesTheNearestMultiple) {
  struct Case {
    int value, step, expected;
  } cases[] = {
      {0, 8, 0},     {3, 8, 0},      {4, 8, 8},     {12, 8, 16},  {33, 8, 32},  {17, 8, 16},
      {-3, 8, 0},    {-4, 8, -8},    {-13, 8, -16}, {7, 3, 6},    {8, 3, 9},    {17, 1, 17},
      {17, 0, 17},   {17, -5, 17},   {100, 100, 100}, {149, 100, 100}, {150, 100, 200},
      {2147483647, 8, 2147483647},   {-2147483647 - 1, 8, -2147483647 - 1},
  };
  for (const Case& c : cases) EXPECT_EQ(QelSnapToGrid(c.value, c.step), c.expected) << c.value << " / " << c.step;
}

// Both limits are tried on the bound itself and one beyond it.
TEST(QelFormDesignRules, GridStepStaysBetweenTwoAndHundred) {
  EXPECT_EQ(QelClampGridStep(-1), 2);
  EXPECT_EQ(QelClampGridStep(1), 2);
  EXPECT_EQ(QelClampGridStep(2), 2);
  EXPECT_EQ(QelClampGridStep(57), 57);
  EXPECT_EQ(QelClampGridStep(100), 100);
  EXPECT_EQ(QelClampGridStep(101), 100);
}

// Three controls with odd widths and heights, so that the integer halves
// of the centring commands show.
TEST(QelFormDesignRules, AlignAndSizeTable) {
  // The extremes are spread over the selection: the second rectangle has the top and right edges,
  // the third the left and bottom ones, and the first only the greatest width. Aligning to the
  // first rectangle alone would therefore fail.
  const std::vector<TQelDesignRect> start = {{10, 20, 31, 13}, {45, 7, 20, 9}, {3, 50, 17, 21}};
  // min left 3, max right 65, min top 7, max bottom 71; middles 34 and 39.
  struct Case {
    TQelAlignCommand command;
    std::vector<TQelDesignRect> expected;
  } cases[] = {
      {TQelAlignCommand::Left, {{3, 20, 31, 13}, {3, 7, 20, 9}, {3, 50, 17, 21}}},
      {TQelAlignCommand::Right, {{34, 20, 31, 13}, {45, 7, 20, 9}, {48, 50, 17, 21}}},
      {TQelAlignCommand::Top, {{10, 7, 31, 13}, {45, 7, 20, 9}, {3, 7, 17, 21}}},
      {TQelAlignCommand::Bottom, {{10, 58, 31, 13}, {45, 62, 20, 9}, {3, 50, 17, 21}}},
      {TQelAlignCommand::HorCenter, {{19, 20, 31, 13}, {24, 7, 20, 9}, {26, 50, 17, 21}}},
      {TQelAlignCommand::VerCenter, {{10, 33, 31, 13}, {45, 35, 20, 9}, {3, 29, 17, 21}}},
      {TQelAlignCommand::MaxWidth, {{10, 20, 31, 13}, {45, 7, 31, 9}, {3, 50, 31, 21}}},
      {TQelAlignCommand::MinWidth, {{10, 20, 17, 13}, {45, 7, 17, 9}, {3, 50, 17, 21}}},
      {TQelAlignCommand::MaxHeight, {{10, 20, 31, 21}, {45, 7, 20, 21}, {3, 50, 17, 21}}},
      {TQelAlignCommand::MinHeight, {{10, 20, 31, 9}, {45, 7, 20, 9}, {3, 50, 17, 9}}},
  };
  for (const Case& c : cases) {
    // QelAlignRects edits in place, so each command needs a fresh copy of the start.
    std::vector<TQelDesignRect> rects = start;
    QelAlignRects(c.command, rects);
    EXPECT_EQ(rects, c.expected) << static_cast<int>(c.command);
  }
}

TEST(QelFormDesignRules, AlignWithOneControlDoesNothing) {
  // The loop reaches every command only while MinHeight stays the last enumerator.
  for (int command = 0; command <= static_cast<int>(TQelAlignCommand::MinHeight); ++command) {
    std::vector<TQelDesignRect> one = {{10, 20, 31, 13}};
    QelAlignRects(static_cast<TQelAlignCommand>(command), one);
    EXPECT_EQ(one[0], (TQelDesignRect{10, 20, 31, 13})) << command;
    // An empty selection has no extremes at all, so it must return early as well.
    std::vector<TQelDesignRect> none;
    QelAlignRects(static_cast<TQelAlignCommand>(command), none);
    EXPECT_TRUE(none.empty());
  }
}

// Negative coordinates (a control dragged partly off its parent) centre
// with halves cut toward zero.
TEST(QelFormDesignRules, CentringOverNegativeEdgesCutsTowardZero) {
  std::vector<TQelDesignRect> rects = {{-9, -9, 5, 5}, {-2, -4, 4, 3}};
  // middle x (-9 + 2) / 2 = -3, middle y (-9 + -1) / 2 = -5.
  QelAlignRects(TQelAlignCommand::HorCenter, rects);
  // The order of the two commands does not matter, since one changes only Left and the other only
  // Top.
  QelAlignRects(TQelAlignCommand::VerCenter, rects);
  // Left is -3 - 5 / 2 = -5 and Top is -5 - 5 / 2 = -7. Only the horizontal middle shows the cut,
  // as -7 / 2 leaves a remainder and -10 / 2 does not; rounding down would give -4 there.
  EXPECT_EQ(rects[0], (TQelDesignRect{-5, -7, 5, 5}));
  EXPECT_EQ(rects[1], (TQelDesignRect{-5, -6, 4, 3}));
}

TEST(QelFormDesignRules, KeyMovesAndResizesByTheStep) {
  EXPECT_EQ(QelKeyStep(true, 8), 8);
  EXPECT_EQ(QelKeyStep(false, 8), 1);
  // A step of 0 is raised to the smallest grid step, so a key press still moves the control.
  EXPECT_EQ(QelKeyStep(true, 0), 2);
  // The height of 20 is not a multiple of 8, and the resized heights 12 and 28 are not either:
  // keyboard steps are added without snapping.
  const TQelDesignRect r{16, 24, 40, 20};
  struct Case {
    TQelKeyDirection direction;
    TQelDesignRect moved, resized;
  } cases[] = {
      {TQelKeyDirection::Left, {8, 24, 40, 20}, {16, 24, 32, 20}},
      {TQelKeyDirection::Right, {24, 24, 40, 20}, {16, 24, 48, 20}},
      {TQelKeyDirection::Up, {16, 16, 40, 20}, {16, 24, 40, 12}},
      {TQelKeyDirection::Down, {16, 32, 40, 20}, {16, 24, 40, 28}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QelKeyMove(r, c.direction, 8), c.moved);
    EXPECT_EQ(QelKeyResize(r, c.direction, 8), c.resized);
  }
  // A side never drops below one pixel.
  EXPECT_EQ(QelKeyResize({0, 0, 3, 2}, TQelKeyDirection::Left, 8), (TQelDesignRect{0, 0, 1, 2}));
  // Here 2 - 8 = -6 is raised to 1.
  EXPECT_EQ(QelKeyResize({0, 0, 3, 2}, TQelKeyDirection::Up, 8), (TQelDesignRect{0, 0, 3, 1}));
}

TEST(QelFormDesignRules, DragMoveSnapsTheCornerInTheParent) {
  const TQelDesignRect r{16, 8, 50, 21};
  // Step 1 switches snapping off, so the corner lands on exactly 16 + 17 = 33 and 8 + 9 = 17.
  EXPECT_EQ(QelDragMove(r, 17, 9, 1), (TQelDesignRect{33, 17, 50, 21}));
  EXPECT_EQ(QelDragMove(r, 17, 9, 8), (TQelDesignRect{32, 16, 50, 21}));
  // Both coordinates come to -1, which rounds to 0 and not to -8.
  EXPECT_EQ(QelDragMove(r, -17, -9, 8), (TQelDesignRect{0, 0, 50, 21}));
  // A corner off the grid snaps even for a small drag.
  EXPECT_EQ(QelDragMove({13, 3, 5, 5}, 0, 0, 8), (TQelDesignRect{16, 0, 5, 5}));
}

// Each handle gets the same drag twice, once free with step 1 and once snapped with step 8. The
// edges opposite the handle must keep their place, so a moved left or top edge changes the size as
// well.
TEST(QelFormDesignRules, EachHandleMovesOnlyItsEdges) {
  const TQelDesignRect r{16, 16, 40, 24};  // right 56, bottom 40
  struct Case {
    TQelGrabHandle handle;
    TQelDesignRect free, snapped;
  } cases[] = {
      {TQelGrabHandle::LeftTop, {33, 25, 23, 15}, {32, 24, 24, 16}},
      {TQelGrabHandle::Top, {16, 25, 40, 15}, {16, 24, 40, 16}},
      {TQelGrabHandle::RightTop, {16, 25, 57, 15}, {16, 24, 56, 16}},
      {TQelGrabHandle::Right, {16, 16, 57, 24}, {16, 16, 56, 24}},
      {TQelGrabHandle::RightBottom, {16, 16, 57, 33}, {16, 16, 56, 32}},
      {TQelGrabHandle::Bottom, {16, 16, 40, 33}, {16, 16, 40, 32}},
      {TQelGrabHandle::LeftBottom, {33, 16, 23, 33}, {32, 16, 24, 32}},
      {TQelGrabHandle::Left, {33, 16, 23, 24}, {32, 16, 24, 24}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QelDragResize(r, c.handle, 17, 9, 1), c.free) << static_cast<int>(c.handle);
    // The right edge goes to 56 + 17 = 73 and snaps to 72, giving width 56; the bottom goes to 49
    // and snaps to 48, giving height 32.
    EXPECT_EQ(QelDragResize(r, c.handle, 17, 9, 8), c.snapped) << static_cast<int>(c.handle);
  }
  // Dragged across the opposite edge, one pixel remains.
  EXPECT_EQ(QelDragResize(r, TQelGrabHandle::Left, 100, 0, 1), (TQelDesignRect{55, 16, 1, 24}));
  // The bottom edge would land at -60 and is held at top + 1 = 17.
  EXPECT_EQ(QelDragResize(r, TQelGrabHandle::Bottom, 0, -100, 1), (TQelDesignRect{16, 16, 40, 1}));
}

TEST(QelFormDesignRules, ParkedControlsAreNotDesignable) {
  // The tops -1000 and -999 lie on either side of the limit.
  for (auto [top, designable] : {std::pair{-10000, false}, std::pair{-2000, false}, std::pair{-1000, false},
                                 std::pair{-999, true}, std::pair{-5, true}, std::pair{0, true}})
    EXPECT_EQ(QelIsDesignableTop(top), designable) << top;
}

TEST(QelFormDesignRules, StackingTabPositions) {
  EXPECT_EQ(QelFrontTabPosition(5), 4);
  EXPECT_EQ(QelFrontTabPosition(1), 0);
  // A parent without controls gives 0, not -1.
  EXPECT_EQ(QelFrontTabPosition(0), 0);
  EXPECT_EQ(kQelBackTabPosition, 0);
}

// The sizes play no part in the decision: a control 50 wide may start at 300, right on the edge.
// Negative positions are only shifted, since there is no lower limit.
TEST(QelFormDesignRules, PastePlacementOffsetsAndClamps) {
  struct Case {
    TQelDesignRect stored, expected;
  } cases[] = {
      {{10, 10, 50, 20}, {30, 20, 50, 20}},
      {{30, 20, 50, 20}, {50, 30, 50, 20}},
      // Exactly at the client's edge still counts as inside.
      {{280, 190, 50, 20}, {300, 200, 50, 20}},
      {{281, 191, 50, 20}, {10, 10, 50, 20}},
      {{400, 5, 50, 20}, {10, 15, 50, 20}},
      {{5, 400, 50, 20}, {25, 10, 50, 20}},
      {{-30, -20, 50, 20}, {-10, -10, 50, 20}},
  };
  // The client area is 300 by 200, so a stored left of 281 becomes 301 and falls back to 10.
  for (const Case& c : cases) EXPECT_EQ(QelPastePlacement(c.stored, 300, 200), c.expected) << c.stored.Left;
}

TEST(QelFormDesignRules, UniqueNamesTakeTheFirstFreeNumber) {
  std::set<std::string> used = {"Name1", "Name11", "Name3"};
  // The set is captured by reference, so names inserted later count in the following calls.
  auto isUsed = [&used](const std::string& n) { return used.count(n) != 0; };
  EXPECT_EQ(QelMakeUniqueName("Ort", isUsed), "Ort");
  used.insert("Ort");
  EXPECT_EQ(QelMakeUniqueName("Ort", isUsed), "Ort1");
  used.insert("Ort1");
  EXPECT_EQ(QelMakeUniqueName("Ort", isUsed), "Ort2");
  // The number goes after the whole name, also when it ends in a digit.
  EXPECT_EQ(QelMakeUniqueName("Name1", isUsed), "Name12");
}

}  // namespace
