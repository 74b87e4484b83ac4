// The report stream against bytes written by hand from its documented
// layout, and the keeping of what a newer writer adds.
#include "app/reports/model/frReportStream.h"

#include <gtest/gtest.h>

#include "foundation/testsupport/HexBytes.h"

namespace {

// One page with a master-data band and a memo in it.
const char* const kGoldenStream =
    "56 4c 4e 52 53  01 00"                  // "VLNRS", version 1
    "01 00  01 00 00 00  00"                 // report: DoublePass 0
    "02 00  26 00 00 00"                     // page, 38 bytes
    "  09 00 00 00  34 08 00 00  9a 0b 00 00"  // A4, 2100 x 2970
    "  00"                                   // portrait
    "  24 00 00 00  24 00 00 00  24 00 00 00  24 00 00 00"  // margins 36
    "  01  01 00 00 00  00 00 00 00"         // own margins, 1 column, gap 0
    "03 00  37 00 00 00"                     // band, 55 bytes
    "  05 00 42 61 6e 64 31"                 // "Band1"
    "  24 00 00 00  24 00 00 00  ac 02 00 00  48 00 00 00"  // 36, 36, 684, 72
    "  10 00 00 00"                          // flags: on the first page
    "  05"                                   // master data
    "  09 00 00 00 46 52 5f 4b 75 6e 64 65 6e"  // "FR_Kunden"
    "  00 00"                                // no child band
    "  01 00 00 00  00 00 00 00  00 00 00 00"  // 1 column, gap 0, width 0
    "04 00  83 00 00 00"                     // memo, 131 bytes
    "  05 00 4d 65 6d 6f 31"                 // "Memo1"
    "  28 00 00 00  28 00 00 00  b4 00 00 00  12 00 00 00"  // 40, 40, 180, 18
    "  01 00 00 00"                          // flags: grows
    "  0f  01 00 00 00  00 00  00 00 00 00  ff ff ff 1f  00"  // frame
    "  01 00 00 00  0d 00 00 00"             // one line of 13 bytes
    "  5b 4b 75 6e 64 65 6e 2e 4e 61 6d 65 5d"  // "[Kunden.Name]"
    "  02 00"                                // centred
    "  f3 ff 00 00 00 00 00 00 90 01 00 00 00 01 00 00 00 00"  // font: -13, 400, charset 1
    "  41 72 69 61 6c 00 00 00 00 00 00 00 00 00 00 00"       // "Arial"
    "  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
    "  00 00 00 00"                          // font colour black
    "  01  08 00 23 2c 23 23 30 2e 30 30"    // number, "#,##0.00"
    "00 00  00 00 00 00";                    // end

// Sets only some of the values in the golden bytes. Paper size, band flags, font, colours and
// column counts are left to the defaults of the model classes, so changing one of those defaults
// breaks the writing test as well.
TfrReport GoldenReport() {
  TfrReport r;
  TfrPage& page = r.AddPage();
  page.MarginLeft = page.MarginTop = page.MarginRight = page.MarginBottom = 36;
  auto band = std::make_unique<TfrBandView>(btMasterData);
  band->Name = "Band1";
  band->Left = 36;
  band->Top = 36;
  band->Width = 684;
  band->Height = 72;
  band->Condition = "FR_Kunden";
  page.Add(std::move(band));
  auto memo = std::make_unique<TfrMemoView>();
  memo->Name = "Memo1";
  memo->Left = 40;
  memo->Top = 40;
  memo->Width = 180;
  memo->Height = 18;
  memo->FrameLines = frbAll;
  memo->Memo = {"[Kunden.Name]"};
  memo->Alignment = frtaCenter;
  memo->FormatKind = fmtNumber;
  memo->FormatText = "#,##0.00";
  page.Add(std::move(memo));
  return r;
}

// Compared as hex so that a failure shows readable bytes instead of raw binary.
TEST(ReportStream, WritesTheDocumentedLayout) {
  EXPECT_EQ(HexOfBytes(SaveReportStream(GoldenReport())), HexOfBytes(BytesFromHex(kGoldenStream)));
}

// Reading is tested against the same handwritten bytes and not by a round trip, which would still
// pass if reader and writer shared the same mistake, such as two swapped fields.
TEST(ReportStream, ReadsTheDocumentedLayout) {
  TfrReport r;
  LoadReportStream(BytesFromHex(kGoldenStream), r);
  ASSERT_FALSE(r.IsForeign());
  ASSERT_EQ(r.GetPageCount(), 1);
  const TfrPage& page = r.GetPage(0);
  EXPECT_EQ(page.PaperSize, 9);
  EXPECT_EQ(page.PaperWidth, 2100);
  EXPECT_EQ(page.PaperHeight, 2970);
  EXPECT_EQ(page.MarginBottom, 36);
  EXPECT_TRUE(page.UseMargins);
  const auto objects = page.Objects();
  ASSERT_EQ(objects.size(), 2u);
  // A cast to a reference throws if the object is of another class, so a wrong chunk mapping fails
  // the test here.
  const auto& band = dynamic_cast<const TfrBandView&>(*objects[0]);
  EXPECT_EQ(band.Name, "Band1");
  EXPECT_EQ(band.BandType, btMasterData);
  EXPECT_EQ(band.Condition, "FR_Kunden");
  EXPECT_EQ(band.Width, 684);
  // The stream holds 0x10 for this flag field, the last of the view fields; a wrong field order
  // before it would show up here.
  EXPECT_EQ(band.Flags, flBandOnFirstPage);
  const auto& memo = dynamic_cast<const TfrMemoView&>(*objects[1]);
  EXPECT_EQ(memo.Memo, std::vector<std::string>{"[Kunden.Name]"});
  EXPECT_EQ(memo.Alignment, frtaCenter);
  EXPECT_EQ(memo.FrameLines, frbAll);
  EXPECT_EQ(memo.FillColor, kfrNoColor);
  EXPECT_EQ(memo.Font.Record.FaceName(), "Arial");
  EXPECT_EQ(memo.Font.Record.Height(), -13);
  EXPECT_EQ(memo.FormatKind, fmtNumber);
  EXPECT_EQ(memo.FormatText, "#,##0.00");
  // Shows that the field sizes add up to the chunk's 131 bytes: 27 view, 16 frame, 21 lines, 2
  // alignment, 50 font, 4 colour, 1 format kind and 10 format text. A field read too short would
  // leave bytes in Extra.
  EXPECT_TRUE(memo.Extra.empty());
}

// No bytes at all must not count as a foreign stream, or later edits to the page would be lost on
// saving.
TEST(ReportStream, EmptyStreamIsOneEmptyPage) {
  TfrReport r;
  LoadReportStream("", r);
  EXPECT_FALSE(r.IsForeign());
  ASSERT_EQ(r.GetPageCount(), 1);
  EXPECT_TRUE(r.GetPage(0).Items.empty());
}

// A stream of a newer writer: an unknown chunk before the first page, a
// report and a page with fields past the known ones, a line with three more
// bytes, an unknown chunk between two objects, an add-in of another class,
// and bytes after the end chunk.
const char* const kNewerStream =
    "56 4c 4e 52 53  02 00"                     // version 2
    "01 00  03 00 00 00  01 aa bb"              // report: double pass, 2 more bytes
    "01 70  02 00 00 00  de ad"                 // unknown 0x7001 before the page
    "02 00  27 00 00 00"                        // page, 39 bytes: one more
    "  0b 00 00 00  c8 05 00 00  34 08 00 00  01"
    "  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00"
    "  00  02 00 00 00  12 00 00 00  ee"
    "07 00  2b 00 00 00"                        // line, 43 bytes: 3 more
    "  02 00 4c 31"                             // "L1"
    "  0a 00 00 00  14 00 00 00  64 00 00 00  00 00 00 00  00 00 00 00"
    "  08  02 00 00 00  01 00  ff 00 00 00  ff ff ff 1f  03"
    "  78 79 7a"                                // "xyz"
    "44 33  04 00 00 00  01 02 03 04"           // unknown 0x3344 between objects
    "09 00  09 00 00 00  07 00 54 46 72 65 6d 64 21"  // add-in "TFremd!"
    "08 00  2c 00 00 00"                        // subreport, 44 bytes
    "  02 00 53 31"                             // "S1"
    "  00 00 00 00  00 00 00 00  0a 00 00 00  0a 00 00 00  00 00 00 00"
    "  00  01 00 00 00  00 00  00 00 00 00  ff ff ff 1f  00"
    "  01 00 00 00"                             // page 1
    "00 00  00 00 00 00"
    "54 41 49 4c";                              // "TAIL"

// Works in three steps: the known fields are read despite the additions, an unchanged save gives
// the same bytes, and after an edit the unknown parts still stand where they were.
TEST(ReportStream, KeepsWhatANewerWriterAdded) {
  const std::string bytes = BytesFromHex(kNewerStream);
  TfrReport r;
  LoadReportStream(bytes, r);
  EXPECT_TRUE(r.DoublePass);
  // The report payload has three bytes; DoublePass takes the first and the other two are kept.
  EXPECT_EQ(r.Extra, "\xaa\xbb");
  ASSERT_EQ(r.Leading.size(), 1u);
  EXPECT_EQ(r.Leading[0].Kind, 0x7001);
  EXPECT_EQ(r.Trailing, "TAIL");
  ASSERT_EQ(r.GetPageCount(), 1);
  TfrPage& page = r.GetPage(0);
  EXPECT_EQ(page.PaperSize, 11);
  EXPECT_EQ(page.Columns, 2);
  EXPECT_EQ(page.Extra, "\xee");
  // The items are the line, the unknown chunk 0x3344, the add-in "TFremd!" and the subreport.
  // Objects counts just two of them, as the other two are held as raw chunks.
  ASSERT_EQ(page.Items.size(), 4u);
  EXPECT_EQ(page.Objects().size(), 2u);
  auto* line = dynamic_cast<TfrLineView*>(page.FindObject("L1"));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->Extra, "xyz");
  EXPECT_EQ(line->FrameLines, frbTop);
  EXPECT_EQ(line->FrameColor, 0xFFu);
  EXPECT_EQ(line->AlignInBand, 3);
  auto* sub = dynamic_cast<TfrSubReportView*>(page.FindObject("S1"));
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->SubPage, 1);

  // Unchanged, it is written back byte for byte (the version becomes ours).
  std::string expected = bytes;
  // The version follows the five magic bytes, low byte first, so index 5 holds its 2. It is the
  // only byte expected to change.
  expected[5] = 1;
  EXPECT_EQ(HexOfBytes(SaveReportStream(r)), HexOfBytes(expected));

  // Edited, the unknown parts stay at their places.
  line->Left = 11;
  // Removing the last item and adding a memo leaves four items, with both raw chunks between the
  // line and the memo.
  page.Remove(sub);
  auto memo = std::make_unique<TfrMemoView>();
  memo->Name = "Neu";
  page.Add(std::move(memo));
  TfrReport again;
  // The saved string is a temporary that is gone after this statement, so the checks below also
  // rely on the loaded report owning copies of its bytes.
  LoadReportStream(SaveReportStream(r), again);
  EXPECT_EQ(again.Extra, "\xaa\xbb");
  ASSERT_EQ(again.Leading.size(), 1u);
  EXPECT_EQ(again.Leading[0].Payload, "\xde\xad");
  EXPECT_EQ(again.Trailing, "TAIL");
  const TfrPage& p = again.GetPage(0);
  EXPECT_EQ(p.Extra, "\xee");
  // Expected order: line, 0x3344, add-in, new memo.
  ASSERT_EQ(p.Items.size(), 4u);
  const auto* l = std::get_if<std::unique_ptr<TfrView>>(&p.Items[0]);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ((*l)->Left, 11);
  // Moving the line must not cost it the three bytes that follow its known fields.
  EXPECT_EQ((*l)->Extra, "xyz");
  const auto* unknown = std::get_if<RawChunk>(&p.Items[1]);
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(unknown->Kind, 0x3344);
  EXPECT_EQ(unknown->Payload, "\x01\x02\x03\x04");
  // An add-in of another class stays a raw chunk but keeps its kind, so that a program that knows
  // the class can still read it.
  const auto* addIn = std::get_if<RawChunk>(&p.Items[2]);
  ASSERT_NE(addIn, nullptr);
  EXPECT_EQ(addIn->Kind, ckAddIn);
  const auto* added = std::get_if<std::unique_ptr<TfrView>>(&p.Items[3]);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ((*added)->Name, "Neu");
}

TEST(ReportStream, ForeignStreamIsHeldAndWrittenBack) {
  // Covers another signature, a text that is only the beginning of the magic, and binary data. The
  // inputs with zero bytes are given a length, since a plain literal would end at the first zero.
  for (const std::string& bytes : {std::string("TPF0\x0bTfrReport\x00\x01\x02", 18), std::string("VLN"),
                                   std::string("\xff\xfe\x00\x00\x13\x37", 6)}) {
    SCOPED_TRACE(HexOfBytes(bytes));
    TfrReport r;
    LoadReportStream(bytes, r);
    EXPECT_TRUE(r.IsForeign());
    ASSERT_EQ(r.GetPageCount(), 1);
    EXPECT_TRUE(r.GetPage(0).Items.empty());
    // The added memo must leave no trace in the saved bytes, as a foreign report is written back
    // from what was held at loading.
    r.GetPage(0).Add(std::make_unique<TfrMemoView>());
    EXPECT_EQ(SaveReportStream(r), bytes);
  }
}

// The cases are put together from valid pieces, so that each has one fault and is not refused for
// some other reason.
TEST(ReportStream, DamagedStreamsOfOursAreRefused) {
  const std::string head = "56 4c 4e 52 53 01 00";
  const std::string report = "01 00 01 00 00 00 00";
  const std::string end = "00 00 00 00 00 00";
  // The length 0x26 is 38 bytes, which makes 76 hex digits; all fields zero is still a page that
  // loads.
  const std::string page = "02 00 26 00 00 00" + std::string(76, '0');
  // The first case carries the whole magic, so it is ours and damaged, not foreign. In the last,
  // 38 zero bytes fill an unnamed view (22) and its frame (16), and the remaining four bytes claim
  // 0x0FFFFFFF lines with nothing behind them.
  const struct {
    const char* what;
    std::string hex;
  } cases[] = {
      {"magic and half a version", "56 4c 4e 52 53 01"},
      {"version 0", "56 4c 4e 52 53 00 00" + report + end},
      {"no chunks", head},
      {"no end chunk", head + report},
      {"a chunk header cut short", head + report + "02 00 26 00"},
      {"a chunk past the end", head + report + "02 00 ff ff ff 7f 00" + end},
      {"a page chunk too short for its fields", head + report + "02 00 03 00 00 00 01 02 03" + end},
      {"no report chunk first", head + page + end},
      {"two report chunks", head + report + report + end},
      {"an object before any page", head + report + "07 00 00 00 00 00" + end},
      {"a line too short for its fields", head + report + page + "07 00 02 00 00 00 00 00" + end},
      {"an end chunk with a payload", head + report + "00 00 01 00 00 00 00"},
      {"a memo claiming more lines than bytes",
       head + report + page + "04 00 2a 00 00 00" + std::string(2 * 38, '0') + "ff ff ff 0f" + end},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TfrReport r;
    // The report starts with a page, so the count of 0 below shows that a failed load clears the
    // old contents and whatever pages it had read, not merely that nothing was added.
    r.AddPage();
    EXPECT_THROW(LoadReportStream(BytesFromHex(c.hex), r), EStreamError);
    EXPECT_EQ(r.GetPageCount(), 0);
  }
}

}  // namespace
