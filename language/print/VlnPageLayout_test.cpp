#include "language/print/VlnPageLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/VlnStack.h"
#include "language/print/VlnPrintHooks.h"

namespace {

// Recording hooks: "A" is 30 x 50 at 300 dpi on an A4 sheet of 2480 x 3508.
std::vector<std::string> gLog;
int32_t gCharWidth = 30, gCharHeight = 50;

void Extent(const uint16_t* text, int32_t n, int32_t* w, int32_t* h) {
  int32_t len = 0;
  while (text[len] && (n < 0 || len < n)) ++len;
  *w = gCharWidth * len;
  *h = gCharHeight;
}
void Resolution(int32_t* x, int32_t* y) { *x = *y = 300; }
void Sheet(int32_t* w, int32_t* l) { *w = 2480, *l = 3508; }
void Move(int32_t x, int32_t y) { gLog.push_back("move " + std::to_string(x) + "," + std::to_string(y)); }
void Line(int32_t x, int32_t y) { gLog.push_back("line " + std::to_string(x) + "," + std::to_string(y)); }

class PageLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = VlnPrintHooks();
    VlnPrintHooks() = TVlnPrintHookSet{};
    VlnPrintHooks().TextExtent = Extent;
    VlnPrintHooks().Resolution = Resolution;
    VlnPrintHooks().SheetSize = Sheet;
    VlnPrintHooks().MoveTo = Move;
    VlnPrintHooks().LineTo = Line;
    gLog.clear();
    gCharWidth = 30, gCharHeight = 50;
  }
  void TearDown() override { VlnPrintHooks() = saved_; }

  // A page set up as the language's first page start does it.
  void Setup(int32_t footerReserve = 0) {
    out.ReadSheetSize();
    out.SetupPage(footerReserve);
    out.GotoLine(0);
  }

  TVlnPageLayout out;
  TVlnPrintHookSet saved_;
};

TEST_F(PageLayoutTest, SetupMeasuresTheCell) {
  Setup();
  EXPECT_EQ(out.CellWidth(), 30);
  EXPECT_EQ(out.CellHeight(), 50);
  EXPECT_EQ(out.LineHeight(), 50);
  EXPECT_EQ(out.DX(), 30);
  EXPECT_EQ(out.DY(), 25);
  EXPECT_EQ(out.PageWidth(), 2480);
  EXPECT_EQ(out.PageLength(), 3508);
  EXPECT_TRUE(out.IsSetUp());
}

TEST_F(PageLayoutTest, Scaling) {
  struct TCase {
    int32_t Unit;
    int32_t Value;
    int32_t X, Y;
  } cases[] = {
      {0, 3, 90, 150},         // character cells
      {0, 0, 0, 0},
      {10, 254, 3000, 3000},   // 1 mm at 300 dpi
      {10, 25, 295, 295},      // truncated
      {6500, 254, 32767, 32767},    // capped
      {6500, 6500, 32767, 32767},   // would pass 32 bits
      {1, 1, 1, 1},
  };
  Setup();
  for (const TCase& c : cases) {
    out.SetMeasureUnit(c.Unit);
    EXPECT_EQ(out.ScaleX(c.Value), c.X) << c.Unit << " " << c.Value;
    EXPECT_EQ(out.ScaleY(c.Value), c.Y) << c.Unit << " " << c.Value;
  }
  out.SetMeasureUnit(10);
  EXPECT_EQ(out.UnscaleX(3000), 254);
  out.SetMeasureUnit(0);
  EXPECT_EQ(out.UnscaleY(100), 2);
}

TEST_F(PageLayoutTest, AnAMeasuredZeroCountsAsOne) {
  gCharWidth = gCharHeight = 0;
  Setup();
  EXPECT_EQ(out.LineHeight(), 1);
  EXPECT_EQ(out.DX(), 1);
  EXPECT_EQ(out.ScaleX(5), 5);
  VlnPrintHooks().TextExtent = nullptr;  // no hook: the same
  out.MeasureFont();
  EXPECT_EQ(out.CharWidth(), 1);
}

TEST_F(PageLayoutTest, Settings) {
  // Before set-up margins wait raw, page sizes are ignored.
  out.SetTopMargin(2, true);
  out.SetLeftMargin(3, true);
  out.SetRightMargin(1, false);
  out.SetBottomMargin(4, false);
  out.SetPageLength(10, true);
  EXPECT_EQ(out.TopMargin(), 0);
  Setup();
  EXPECT_EQ(out.TopMargin(), 100);
  EXPECT_EQ(out.LeftMargin(), 90);
  EXPECT_EQ(out.RightMargin(), 30);
  EXPECT_EQ(out.BottomMargin(), 200);
  EXPECT_EQ(out.PageLength(), 3508);
  EXPECT_EQ(out.Y(), 100);
  // On an open page MT moves y at once; compiling it stores only.
  out.NewLine();
  out.SetTopMargin(5, true);
  EXPECT_EQ(out.TopMargin(), 250);
  EXPECT_EQ(out.Y(), 250);
  out.SetTopMargin(7, false);
  EXPECT_EQ(out.TopMargin(), 250);
  // MM rescales what follows; margins already scaled keep their values.
  out.SetMeasureUnit(10);
  EXPECT_EQ(out.LeftMargin(), 90);
  out.SetPageLength(297, true);
  EXPECT_EQ(out.PageLength(), 3507);
  out.SetPageWidth(210, true);
  EXPECT_EQ(out.PageWidth(), 2480);
  out.SetDX(7);
  out.SetDY(9);
  EXPECT_EQ(out.DX(), 7);
  EXPECT_EQ(out.DY(), 9);
}

TEST_F(PageLayoutTest, LinesAndPageFull) {
  Setup(500);
  out.SetBottomMargin(2, true);  // 100
  // 3508 - 500 - 100 = 2908: 58 lines of 50 fit.
  EXPECT_FALSE(out.IsPageFull(58));
  EXPECT_TRUE(out.IsPageFull(59));
  out.NewLine();
  EXPECT_EQ(out.Y(), 50);
  EXPECT_EQ(out.X(), 0);
  EXPECT_EQ(out.LineCounter(), 1);
  out.GotoLine(3);
  EXPECT_EQ(out.Y(), 150);
  out.GotoFooter();
  EXPECT_EQ(out.Y(), 3508 - 100 - 500);
  EXPECT_FALSE(out.IsPageFull(1000));  // footer mode
  out.EndFooter();
  EXPECT_TRUE(out.IsPageFull(1));
  out.NextColumn(2);
  EXPECT_EQ(out.ColumnOffset(), 1240);
  EXPECT_EQ(out.Y(), 0);
  out.ResetColumnOffset();
  EXPECT_EQ(out.ColumnOffset(), 0);
}

TEST_F(PageLayoutTest, PageSizeCheck) {
  // Margins in cells: 70 lines of 50 in 3508.
  Setup();
  out.SetTopMargin(34, true);     // 1700
  out.SetBottomMargin(34, true);  // 1700: 108 left
  EXPECT_TRUE(out.CheckPageSize());
  out.SetBottomMargin(35, true);  // 1750: 58 left
  EXPECT_FALSE(out.CheckPageSize());
  EXPECT_EQ(out.Status(), kVlnPageTooSmall);
  out.SetStatus(0);
  out.SetBottomMargin(0, true);
  out.SetLeftMargin(40, true);    // 1200
  out.SetRightMargin(40, true);   // 1200: 80 left
  EXPECT_TRUE(out.CheckPageSize());
  out.SetRightMargin(41, true);   // 1230: 50 left
  EXPECT_FALSE(out.CheckPageSize());
}

TEST_F(PageLayoutTest, HorizontalRules) {
  Setup();
  out.SetRightMargin(2, true);  // 60
  // Not merged: drawn half a step below y, y advances by DY.
  out.SetY(200);
  out.HorizontalLine(-1);
  // Almost at the same height: merged, drawn there, no advance.
  out.SetY(220);
  out.HorizontalLine(-1);
  EXPECT_EQ(out.Y(), 220);
  // Just past the merge distance (25 div 2 + 1 = 13).
  out.SetY(226);
  out.HorizontalLine(-1);
  EXPECT_EQ(out.Y(), 251);
  // A width from x.
  out.SetY(400);
  out.SetX(300);
  out.HorizontalLine(4);
  // Only recorded.
  out.SetY(600);
  out.HorizontalLine(kVlnRuleRecordOnly);
  EXPECT_EQ(out.LastRuleY(), 612);
  EXPECT_EQ(out.Y(), 625);
  EXPECT_EQ(gLog, (std::vector<std::string>{
                      "move 15,212", "line 2435,212",   // 2480 + 15 - 60
                      "move 15,212", "line 2435,212",   // merged
                      "move 15,238", "line 2435,238",
                      "move 300,412", "line 420,412",   // 120 from x
                  }));
}

TEST_F(PageLayoutTest, GridAndHorizontalRuleToTheNextRule) {
  Setup();
  out.SetY(100);
  out.VerticalLine(10);  // opens: records a rule, registers at 15
  out.VerticalLine(20);  // at 15 + 300 (+15)
  EXPECT_EQ(out.X(), 0);
  ASSERT_EQ(out.Rules().size(), 2u);
  EXPECT_EQ(out.Rules()[0].X, 15);
  EXPECT_EQ(out.Rules()[1].X, 345);
  EXPECT_EQ(out.Rules()[0].StartY, 112);  // at the recorded rule
  EXPECT_EQ(out.NextRuleX(), 960);
  gLog.clear();
  // HL 0 from the first rule runs to the next one.
  out.SetY(400);
  out.SetX(15);
  out.HorizontalLine(0);
  EXPECT_EQ(out.X(), 360);
  // Without a rule to the right: the right margin + DX div 2.
  out.SetY(500);
  out.SetX(400);
  out.HorizontalLine(0);
  // HL -1 with a VL open ends before the next rule position.
  out.SetY(600);
  out.SetX(0);
  out.HorizontalLine(-1);
  out.EndVerticalLines();
  EXPECT_TRUE(out.Rules().empty());
  EXPECT_EQ(out.NextRuleX(), 0);
  EXPECT_EQ(gLog, (std::vector<std::string>{
                      "move 15,412", "line 345,412",
                      "move 400,512", "line 2495,512",
                      "move 15,612", "line 945,612",
                      "move 15,112", "line 15,614",
                      "move 345,112", "line 345,614",
                  }));
}

TEST_F(PageLayoutTest, TheHundredAndFirstRuleIsNotRegistered) {
  Setup();
  out.SetDX(2);
  for (int i = 0; i < 100; ++i) out.GridStep();
  ASSERT_EQ(out.Rules().size(), 100u);
  const int32_t x = out.X();
  out.GridStep();
  EXPECT_EQ(out.Rules().size(), 100u);
  EXPECT_EQ(out.X(), x + 2);
  // A step onto a registered rule adds none either.
  out.ClearLines();
  const int32_t before = out.X();
  out.GridStep();
  out.SetX(before);
  out.GridStep();
  EXPECT_EQ(out.Rules().size(), 1u);
}

TEST_F(PageLayoutTest, FileOutputDrawsNoRules) {
  Setup();
  out.SetFileOutput(true);
  out.SetY(100);
  out.HorizontalLine(-1);
  out.VerticalLine(3);
  out.EndVerticalLines();
  EXPECT_TRUE(gLog.empty());
  EXPECT_EQ(out.Y(), 125);  // the opening rule merged with the first
}

}  // namespace

namespace {

TEST_F(PageLayoutTest, APageBreakClosesAndReopensTheGrid) {
  TVlnStack stack;
  Setup();
  out.SetY(100);
  out.VerticalLine(10);
  out.VerticalLine(20);
  out.SetY(1000);
  gLog.clear();
  out.SaveLines(stack);
  // Closed on the old page: a bottom rule, then the vertical rules down to it.
  EXPECT_EQ(gLog, (std::vector<std::string>{"move 15,1012", "line 945,1012", "move 15,112", "line 15,1014",
                                            "move 345,112", "line 345,1014"}));
  EXPECT_TRUE(out.Rules().empty());
  out.GotoLine(0);
  out.SetY(200);  // the first line of the new page
  gLog.clear();
  out.RestoreLines(stack, true);
  EXPECT_TRUE(stack.IsEmpty());
  ASSERT_EQ(out.Rules().size(), 2u);
  EXPECT_EQ(out.Rules()[1].StartY, 200);
  EXPECT_EQ(out.NextRuleX(), 960);
  EXPECT_EQ(gLog, (std::vector<std::string>{"move 15,200", "line 945,200"}));  // the top rule
  EXPECT_EQ(out.Y(), 200);
}

TEST_F(PageLayoutTest, RestoreLinesDropsWithoutRestart) {
  TVlnStack stack;
  Setup();
  out.SaveLines(stack);  // no rules: nothing drawn
  EXPECT_TRUE(gLog.empty());
  out.RestoreLines(stack, false);
  EXPECT_TRUE(stack.IsEmpty());
  out.SetY(100);
  out.VerticalLine(1);
  out.SaveLines(stack);
  out.VerticalLine(1);  // the new page has rules of its own
  out.RestoreLines(stack, true);
  EXPECT_TRUE(stack.IsEmpty());
  EXPECT_EQ(out.Rules().size(), 1u);
}

TEST_F(PageLayoutTest, NestedSettingsLeaveTheStackAsFound) {
  TVlnStack stack;
  const int32_t marker = 82;
  stack.Push(&marker, sizeof marker);
  Setup();
  out.SetTopMargin(2, true);
  out.SaveSettings(stack);
  out.SetMeasureUnit(10);
  out.SetTopMargin(20, true);
  out.SaveSettings(stack);
  out.SetLeftMargin(100, true);
  out.SetPageLength(100, true);
  out.RestoreSettings(stack);
  EXPECT_EQ(out.LeftMargin(), 0);
  EXPECT_EQ(out.TopMargin(), 236);
  EXPECT_EQ(out.PageLength(), 3508);
  out.RestoreSettings(stack);
  EXPECT_EQ(out.MeasureUnit(), 0);
  EXPECT_EQ(out.TopMargin(), 100);
  EXPECT_EQ(out.ScaleX(1), 30);
  int32_t found = 0;
  stack.Pop(&found, sizeof found);
  EXPECT_EQ(found, marker);
  EXPECT_TRUE(stack.IsEmpty());
}

TEST_F(PageLayoutTest, PositionServices) {
  Setup();
  out.SetPosition(3, 2);
  EXPECT_EQ(out.X(), 90);
  EXPECT_EQ(out.Y(), 100);
  EXPECT_EQ(out.GetColumn(), 3);
  EXPECT_EQ(out.GetRow(), 2);
  out.SetX(100);  // truncated back
  EXPECT_EQ(out.GetColumn(), 3);
  out.SetMeasureUnit(10);
  out.SetPosition(254, 25);
  EXPECT_EQ(out.X(), 3000);
  EXPECT_EQ(out.GetColumn(), 254);
  EXPECT_EQ(out.GetRow(), 24);  // 295 back is 24.98
}

}  // namespace
