// The print output keeps "Zeile" and "Seite" in the store.
#include "language/print/VlnPrintOut.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/VlnSort.h"
#include "foundation/VlnStack.h"
#include "language/print/VlnHtmlPrintFile.h"
#include "language/print/testsupport/RecordingPrintOut.h"
#include "language/store/VlnVariables.h"

namespace {

using BlankOutput = TRecordingPrintOut;

TEST(PrintOut, LineAndPageReachTheSessionVariables) {
  TVlnStack stack;
  TVlnSorter sorter(&stack);
  VlnVariables::TVlnVariables store(&stack, &sorter);
  store.CreatePredefined();
  BlankOutput output(1, &store);
  output.SetLine(17);
  output.SetPage(3);
  int error = 0;
  TVlnVariant line, page;
  // Reads the store's copy by name; asking output.Line() would not show that the value reached the
  // session variable.
  store.ReadVariable(store.FindGlobal("Zeile"), 1, error, line);
  store.ReadVariable(store.FindGlobal("Seite"), 1, error, page);
  EXPECT_EQ(line.Num, 17);
  EXPECT_EQ(page.Num, 3);
  // Without a store the setter must skip the mirroring and still keep its own counter.
  BlankOutput detached(1, nullptr);
  detached.SetLine(5);
  EXPECT_EQ(detached.Line(), 5);
}

// The report state travels in the module record's blocks: little-endian
// fields at fixed offsets, read back into a fresh output.
TEST(PrintOut, ReportStateTravelsInTheBlocks) {
  BlankOutput output(1, nullptr);
  output.FL = output.GC = output.HF = true;
  // False is the opposite of a fresh output's value, so the check after decoding can only pass if
  // the byte was really read.
  output.LineFeed = false;
  // Four different bytes make the byte order visible: the lowest, 0x04, must come first at offset
  // 6 and the highest, 0x01, last at offset 9.
  output.GroupVariable = 0x01020304;
  output.ColumnCount = 2;
  // 136 fits in one byte, so the first byte of the little-endian field at 302 holds the whole
  // value.
  output.FooterReserve = 136;
  // Scaling is off, so only the stored number is under test.
  output.SetPageMetric(TVlnPageMetric::PageLength, 60, false);
  const TVlnReportBlock report = output.EncodeReportBlock();
  EXPECT_EQ(report[3], 1);   // GC
  EXPECT_EQ(report[4], 0);   // line feed
  EXPECT_EQ(report[6], 0x04);
  EXPECT_EQ(report[9], 0x01);
  EXPECT_EQ(report[15], 1);  // HF
  EXPECT_EQ(report[16], 1);  // FL
  const TVlnPrintSettingsBlock settings = output.EncodeSettingsBlock();
  EXPECT_EQ(settings[0], 60);   // page length
  EXPECT_EQ(settings[294], 2);  // RW
  EXPECT_EQ(settings[302], 136);
  BlankOutput fresh(1, nullptr);
  fresh.DecodeReportBlock(report);
  fresh.DecodeSettingsBlock(settings);
  // GP was never set and lies between HE and GC in the block, so a field read one byte too early
  // for GC would show up here.
  EXPECT_TRUE(fresh.FL && fresh.GC && fresh.HF && !fresh.LineFeed && !fresh.GP);
  EXPECT_EQ(fresh.GroupVariable, 0x01020304);
  EXPECT_EQ(fresh.ColumnCount, 2);
  EXPECT_EQ(fresh.FooterReserve, 136);
  EXPECT_EQ(fresh.PageMetric(TVlnPageMetric::PageLength), 60);
  // FooterReserve arrived with the settings block but is cleared together with the report flags.
  fresh.ResetReportState();
  EXPECT_TRUE(!fresh.FL && fresh.LineFeed && fresh.FooterReserve == 0 && fresh.GroupVariable == 0);
}

TEST(PrintOut, HtmlTextIsEscaped) {
  // The ampersands of the inserted entities must not be escaped again, so "<" gives "&lt;" and not
  // "&amp;lt;". The last case turns a surrogate pair into four UTF-8 bytes; its literal is split
  // before the "e", which would otherwise be read as another hex digit of \x9f.
  const std::vector<std::pair<std::u16string, std::string>> cases = {
      {u"plain", "plain"},
      {u"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
      {u"Tom & \"Jerry\"", "Tom &amp; &quot;Jerry&quot;"},
      {u"Gr\u00fc\u00dfe \U0001F600", "Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x98\x80"},
  };
  for (const auto& [text, escaped] : cases) EXPECT_EQ(VlnHtmlEscape(text), escaped);
}

}  // namespace
