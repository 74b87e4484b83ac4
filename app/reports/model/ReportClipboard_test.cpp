/*
 * Checks the clipboard by round trip, by refusal and by replaying a fuzz corpus. Objects of
 * several kinds are copied and pasted, and their order, kinds and fields compared. Bytes that hold
 * no objects must give false and an empty list.
 */
#include "app/reports/model/ReportClipboard.h"

#include <gtest/gtest.h>

#include "app/reports/model/testsupport/ReportClipboardFuzzing.h"
#include "foundation/testsupport/FuzzCorpus.h"

namespace {

using report_clipboard_fuzzing::Outcome;

TEST(ReportClipboard, ObjectsCopyAndPasteWithAllTheirFields) {
  TfrMemoView memo;
  memo.Name = "Memo1";
  memo.Left = 10;
  memo.Memo = {"[Kunden.Name]", "zwei"};
  memo.Alignment = frtaCenter;
  memo.Extra = "neuer";
  TfrBandView band(btGroupHeader);
  band.Name = "Gruppe";
  band.Condition = "[Kunden.Ort]";
  TQelPictureView picture;
  picture.Name = "Bild";
  picture.Picture = std::string("\x89PNG", 4);
  const std::string bytes = ReportObjectsToClipboard({&band, &memo, &picture});

  std::vector<std::unique_ptr<TfrView>> pasted;
  ASSERT_TRUE(ReportObjectsFromClipboard(bytes, pasted));
  ASSERT_EQ(pasted.size(), 3u);
  // The objects come back in the order given. Kind is what tells the real class, since static_cast
  // checks nothing.
  EXPECT_EQ(pasted[0]->Kind, okBand);
  EXPECT_EQ(static_cast<TfrBandView&>(*pasted[0]).Condition, "[Kunden.Ort]");
  const auto& m = static_cast<TfrMemoView&>(*pasted[1]);
  EXPECT_EQ(m.Memo, memo.Memo);
  EXPECT_EQ(m.Alignment, frtaCenter);
  EXPECT_EQ(m.Extra, "neuer");
  EXPECT_EQ(pasted[2]->Kind, okQelPicture);
  EXPECT_EQ(static_cast<TfrPictureView&>(*pasted[2]).Picture, picture.Picture);
}

TEST(ReportClipboard, OtherBytesPasteNothing) {
  const std::string good = [] {
    TfrLineView line;
    return ReportObjectsToClipboard({&line});
  }();
  // The fourth case is a readable stream whose page has no objects, refused for being empty. The
  // last needs its explicit length, as the literal contains zero bytes.
  const std::string cases[] = {"", "Text aus einem Editor", good.substr(0, good.size() - 3),
                               ReportObjectsToClipboard({}), std::string("VLNRS\x01\x00\x04\x00\xff\xff\xff\x7f", 13)};
  for (const std::string& bytes : cases) {
    std::vector<std::unique_ptr<TfrView>> pasted;
    EXPECT_FALSE(ReportObjectsFromClipboard(bytes, pasted)) << bytes.size();
    EXPECT_TRUE(pasted.empty());
  }
}

TEST(ReportClipboardFuzzCorpus, EveryInputPastesAndCopiesBackOrIsRefused) {
  int pasted = 0, refused = 0;
  for (const FuzzInput& input : ReadFuzzCorpus("fuzz_report_clipboard")) {
    SCOPED_TRACE(input.name);
    const Outcome outcome = report_clipboard_fuzzing::Paste(input.Text());
    EXPECT_NE(outcome, Outcome::Broken);
    if (outcome == Outcome::Pasted) ++pasted;
    if (outcome == Outcome::Refused) ++refused;
  }
  // The lower bounds keep the test from passing on an empty corpus or one where all inputs end the
  // same way.
  EXPECT_GE(pasted, 1);
  EXPECT_GE(refused, 5);
}

}  // namespace
