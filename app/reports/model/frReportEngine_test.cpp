// The band engine over small in-memory data sets with a fixed-size text
// measure: which bands print, in which order, on which page, and where.
#include "app/reports/model/frReportEngine.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "app/reports/model/hvReport.h"
#include "app/reports/model/testsupport/FakeReportDataSet.h"

namespace {

using FakeDataSet = FakeReportDataSet;

// Every line 10 units high, every character 5 units wide.  A rich text's
// document is its lines between "|", each 10 units high, or 25 when it
// starts with "#" (a larger font); the widths it was laid out at are kept.
class FixedMeasure : public ReportTextMeasure {
 public:
  // Line height ignores the font, so a block's height is its line count times 10, whatever font a
  // view carries.
  int32_t LineHeight(const ReportFont&) override { return 10; }
  int32_t TextWidth(const ReportFont&, const std::string& text) override {
    // Counts bytes, which is one per character in Windows-1252: "K\xf6ln" is 4 characters and 20
    // units wide.
    return static_cast<int32_t>(text.size()) * 5;
  }
  std::vector<RichTextLine> RichTextLines(const std::string& document, int32_t width) override {
    // Logged as "document@width", so a test can check both what was laid out and at which width.
    // The width has no other effect here: lines are not wrapped.
    richDocuments.push_back(document + "@" + std::to_string(width));
    std::vector<RichTextLine> lines;
    double y = 0;
    std::istringstream parts(document);
    for (std::string part; std::getline(parts, part, '|');) {
      const double height = !part.empty() && part[0] == '#' ? 25 : 10;
      // An empty part is a valid blank line of 10 units: part[0] of an empty std::string is the
      // terminating zero, so the test for "#" is false. "a||b" gives lines at 0, 10 and 20, and an
      // empty document gives none.
      lines.push_back({part[0] == '#' ? part.substr(1) : part, y, y + height});
      y += height;
    }
    return lines;
  }
  std::vector<std::string> richDocuments;
};

// A report under construction, two data sets, the events that serve them and the fixed measure.
// The helpers fill page one, a test adjusts the returned views, and Run turns the prepared pages
// into text to compare. The event handlers and the master link hold this object's address, so a
// Fixture must not be copied or moved once built.
struct Fixture {
  TfrReport report;
  FakeDataSet kunden{"Kunden",
                     {{{"Nr", "1"}, {"Name", "Albrecht"}, {"Ort", "Bonn"}},
                      {{"Nr", "2"}, {"Name", "Berger"}, {"Ort", "Bonn"}},
                      {{"Nr", "3"}, {"Name", "Claasen"}, {"Ort", "K\xf6ln"}}}};
  // Customer 2 has no order, so the rows cover a master record with several details, one with none
  // and one with a single one.
  FakeDataSet bestellungen{"Bestellungen",
                           {{{"Kunde", "1"}, {"Betrag", "10.5"}},
                            {{"Kunde", "1"}, {"Betrag", "1234567.891"}},
                            {{"Kunde", "3"}, {"Betrag", "-0.25"}}}};
  FixedMeasure measure;
  ReportEngineEvents events;
  int seite = 0;
  std::vector<std::string> calls;

  Fixture() {
    // Links the orders' "Kunde" to the customers' "Nr": while customer 1 is current, the detail
    // band sees the first two rows.
    bestellungen.FollowMaster(&kunden, "Nr", "Kunde");
    events.FindDataSet = [this](const std::string& name) -> ReportDataSet* {
      if (name == "FR_Kunden") return &kunden;
      if (name == "FR_Bestellungen") return &bestellungen;
      // The engine treats a null data set as "none", which makes the band print once rather than
      // not at all.
      return nullptr;
    };
    events.GetValue = [this](const std::string& e, std::string& v) {
      if (e == "Seite") {
        v = std::to_string(seite);
        return true;
      }
      // A name neither data set knows yields false, and the part then stays in the text as
      // written. TOTALPAGES is not answered here either, as the engine fills it in itself.
      return kunden.Value(e, v) || bestellungen.Value(e, v);
    };
    events.BeginDoc = [this] { calls.push_back("begin"); };
    // The engine counts pages from 0, the printed "[Seite]" from 1. Pages are not logged in calls,
    // which keeps only the begin and end of each pass.
    events.BeginPage = [this](int index) { seite = index + 1; };
    events.EndDoc = [this] { calls.push_back("end"); };
  }

  // Makes the first page on first use, so helpers and tests may come in any order. It returns page
  // one even after a test has added a second page.
  TfrPage& Page() { return report.GetPageCount() ? report.GetPage(0) : report.AddPage(); }

  // A band at `top` of the height and a memo filling its width with the text.
  TfrBandView& AddBand(TfrBandType type, const std::string& name, int32_t top, int32_t height,
                       const std::string& text = "", const std::string& condition = "") {
    auto band = std::make_unique<TfrBandView>(type);
    band->Name = name;
    band->Left = 0;
    band->Top = top;
    band->Width = 700;
    band->Height = height;
    band->Condition = condition;
    // The flags stay as the band's constructor set them. Tests either add to them with |= or
    // assign 0 when a default would disturb the expected positions.
    TfrBandView& added = static_cast<TfrBandView&>(Page().Add(std::move(band)));
    // Nothing ties the memo to the band but its position: it has the same top and height, so it
    // lies in the band's row. Without a text the band stays empty, and the test places its own
    // views at that top.
    if (!text.empty()) AddMemo(name + "Text", top, height, {text});
    return added;
  }

  TfrMemoView& AddMemo(const std::string& name, int32_t top, int32_t height, std::vector<std::string> lines,
                       int32_t width = 600) {
    auto memo = std::make_unique<TfrMemoView>();
    memo->Name = name;
    memo->Left = 20;
    memo->Top = top;
    memo->Width = width;
    memo->Height = height;
    memo->Memo = std::move(lines);
    // Memos keep their height unless a test sets flStretched itself. At the default width of 600 a
    // line holds 120 characters, so short texts do not wrap.
    memo->Flags = 0;
    return static_cast<TfrMemoView&>(Page().Add(std::move(memo)));
  }

  // "page N" lines, then one line per object: top and its text.
  std::string Run() {
    // Objects come out in the order the engine placed them, not sorted by top, so the expected
    // strings also check the printing order. Bands add no lines of their own, and the lines of one
    // memo are joined by "|".
    const PreparedReport prepared = PrepareReportPages(report, events, measure);
    std::ostringstream o;
    for (size_t p = 0; p < prepared.Pages.size(); ++p) {
      o << "page " << p + 1 << "\n";
      for (const PreparedObject& obj : prepared.Pages[p].Objects) {
        o << obj.Top << " ";
        for (size_t i = 0; i < obj.Lines.size(); ++i) o << (i ? "|" : "") << obj.Lines[i];
        o << "\n";
      }
    }
    return o.str();
  }
};

// Bands are packed one under another, and the gaps between their design tops vanish: the title
// takes 0 to 20, so the group header designed at 60 prints at 20. Berger has no orders, so his row
// is followed by no "Bestellungen:" header.
TEST(ReportEngine, CustomersGroupedByCityWithTheirOrders) {
  Fixture f;
  // Set by hand because Run does not call PrepareReportForRun, which would switch it on for the
  // memo naming TOTALPAGES.
  f.report.DoublePass = true;
  f.AddBand(btReportTitle, "Titel", 0, 20, "Kundenliste");
  TfrBandView& header = f.AddBand(btPageHeader, "Kopf", 30, 20, "Seitenkopf");
  header.Flags = 0;  // not on page 1
  f.AddBand(btGroupHeader, "Gruppe", 60, 20, "Ort: [Kunden.Ort]", "[Kunden.Ort]");
  f.AddBand(btMasterData, "Kunde", 90, 20, "[Kunden.Nr] [Kunden.Name]", "FR_Kunden");
  f.AddBand(btDetailHeader, "PosKopf", 120, 10, "Bestellungen:");
  f.AddBand(btDetailData, "Pos", 140, 10, "", "FR_Bestellungen");
  // Stands in the "Pos" band through its top of 140. The format groups by dots and rounds to two
  // places: "1234567.891" prints as 1.234.567,89.
  TfrMemoView& amount = f.AddMemo("Betrag", 140, 10, {"[Bestellungen.Betrag]"}, 200);
  amount.FormatKind = fmtNumber;
  amount.FormatText = "#,##0.00";
  // The change of city shows only once Claasen's record is current, yet this footer must still
  // print "Ende Bonn". The engine steps back one record for it.
  f.AddBand(btGroupFooter, "GruppeEnde", 160, 10, "Ende [Kunden.Ort]");
  f.AddBand(btPageFooter, "Fuss", 200, 20, "Seite [Seite] von [TOTALPAGES]");
  // This band moves to page 2: the last group footer ends at 190, and 10 more would reach 200,
  // past the page footer's top at 216 - 20 = 196.
  f.AddBand(btReportSummary, "Summe", 180, 10, "Ende der Liste");
  // 210 x 60 mm across: 216 units high.
  f.Page().PaperHeight = 600;
  f.Page().Orientation = poLandscape;
  EXPECT_EQ(f.Run(),
            "page 1\n"
            "0 Kundenliste\n"
            "20 Ort: Bonn\n"
            "40 1 Albrecht\n"
            "60 Bestellungen:\n"
            "70 10,50\n"
            "80 1.234.567,89\n"
            "90 2 Berger\n"
            "110 Ende Bonn\n"
            "120 Ort: K\xf6ln\n"
            "140 3 Claasen\n"
            "160 Bestellungen:\n"
            "170 -0,25\n"
            "180 Ende K\xf6ln\n"
            "196 Seite 1 von 2\n"
            "page 2\n"
            "0 Seitenkopf\n"
            "20 Ende der Liste\n"
            "196 Seite 2 von 2\n");
  // Two passes, each with its begin and end.
  EXPECT_EQ(f.calls, (std::vector<std::string>{"begin", "end", "begin", "end"}));
}


// A page 216 units high (210 x 60 mm across) without margins.
void SmallPage(Fixture& f) {
  f.Page().PaperHeight = 600;
  f.Page().Orientation = poLandscape;
}

// Two rows fit on page one in both cases. With the header they end at 100 and 180, without it at
// 80 and 160, and a third row would pass 216. Page two shows the header whatever the flag says.
TEST(ReportEngine, PageHeaderOnPageOneOnlyWithFlag16) {
  for (bool onFirst : {false, true}) {
    Fixture f;
    SmallPage(f);
    TfrBandView& header = f.AddBand(btPageHeader, "Kopf", 0, 20, "Kopf");
    header.Flags = onFirst ? flBandOnFirstPage : 0;
    f.AddBand(btMasterData, "Kunde", 30, 80, "[Kunden.Name]", "FR_Kunden");
    const std::string first = onFirst ? "0 Kopf\n20 Albrecht\n" : "0 Albrecht\n";
    const int32_t second = onFirst ? 100 : 80;
    EXPECT_EQ(f.Run(), "page 1\n" + first + std::to_string(second) +
                           " Berger\npage 2\n0 Kopf\n20 Claasen\n");
  }
}

// The break is carried out only when another band follows. The flag is set after Claasen too, but
// no fourth page appears.
TEST(ReportEngine, NewPageAfterABandButNoEmptyLastPage) {
  Fixture f;
  SmallPage(f);
  f.AddBand(btMasterData, "Kunde", 0, 20, "[Kunden.Name]", "FR_Kunden").Flags |= flBandNewPageAfter;
  EXPECT_EQ(f.Run(), "page 1\n0 Albrecht\npage 2\n0 Berger\npage 3\n0 Claasen\n");
}

TEST(ReportEngine, ChildBandFollowsItsParent) {
  Fixture f;
  SmallPage(f);
  // The child is found by name and prints with its parent's record still current, so each
  // customer's city follows the name. Its design top of 30 plays no part.
  f.AddBand(btMasterData, "Kunde", 0, 20, "[Kunden.Name]", "FR_Kunden").ChildBand = "Zusatz";
  f.AddBand(btChild, "Zusatz", 30, 10, "aus [Kunden.Ort]");
  EXPECT_EQ(f.Run(), "page 1\n0 Albrecht\n20 aus Bonn\n30 Berger\n50 aus Bonn\n60 Claasen\n80 aus K\xf6ln\n");
}

// A and B name each other, so following the links without a stop would never end. The stop applies
// to each chain on its own: A and B print once after the page header and again after the title.
// The header comes first although it was added last, since the band type sets the order.
TEST(ReportEngine, ChildBandsNamingEachOtherPrintOnce) {
  Fixture f;
  SmallPage(f);
  f.AddBand(btReportTitle, "Titel", 0, 10, "Titel").ChildBand = "A";
  f.AddBand(btChild, "A", 20, 10, "A").ChildBand = "B";
  f.AddBand(btChild, "B", 40, 10, "B").ChildBand = "A";
  f.AddBand(btPageHeader, "Kopf", 60, 10, "Kopf").ChildBand = "A";
  EXPECT_EQ(f.Run(), "page 1\n0 Kopf\n10 A\n20 B\n30 Titel\n40 A\n50 B\n");
}

TEST(ReportEngine, GrowingMemoMakesTheBandTaller) {
  Fixture f;
  SmallPage(f);
  TfrBandView& band = f.AddBand(btReportTitle, "Titel", 0, 20);
  band.Flags |= flStretched;
  // Both flags are needed: the memo's lets it take more lines, the band's lets the row follow it.
  f.AddMemo("Text", 5, 10, {"eins", "zwei", "drei"}).Flags = flStretched;
  f.AddBand(btReportSummary, "Ende", 30, 10, "Ende");
  // The memo starts 5 below the band's top and needs 30: the band is 35.
  EXPECT_EQ(f.Run(), "page 1\n5 eins|zwei|drei\n35 Ende\n");
  // In a band that does not grow, neither band nor memo grows.
  band.Flags &= ~flStretched;
  const PreparedReport prepared = PrepareReportPages(f.report, f.events, f.measure);
  ASSERT_EQ(prepared.Pages.size(), 1u);
  ASSERT_EQ(prepared.Pages[0].Objects.size(), 2u);
  // The memo keeps its 10 units although its three lines need 30, and the next band starts at the
  // title's own height of 20.
  EXPECT_EQ(prepared.Pages[0].Objects[0].Height, 10);
  EXPECT_EQ(prepared.Pages[0].Objects[1].Top, 20);
}

TEST(ReportEngine, ABandThatDoesNotFitMovesOnOrSplits) {
  std::vector<std::string> lines;
  // Numbered lines make one lost or repeated at the page cut show up in the comparison.
  for (int i = 1; i <= 30; ++i) lines.push_back("Zeile " + std::to_string(i));
  for (bool split : {false, true}) {
    SCOPED_TRACE(split);
    Fixture f;
    SmallPage(f);
    f.AddBand(btReportTitle, "Titel", 0, 100, "Titel");
    TfrBandView& band = f.AddBand(btReportSummary, "Memo", 110, 10);
    // The title leaves 216 - 100 = 116 units. The memo needs 150, so with the split flag 11 lines
    // (110 units) stay on page one and 4 go over. Without it all 15 move.
    band.Flags |= flStretched | (split ? flBandBreaked : 0);
    f.AddMemo("Text", 110, 10, std::vector<std::string>(lines.begin(), lines.begin() + 15)).Flags = flStretched;
    const PreparedReport prepared = PrepareReportPages(f.report, f.events, f.measure);
    ASSERT_EQ(prepared.Pages.size(), 2u);
    std::vector<std::string> printed;
    for (const PreparedPage& page : prepared.Pages)
      for (const PreparedObject& o : page.Objects)
        if (o.Source->Name == "Text") printed.insert(printed.end(), o.Lines.begin(), o.Lines.end());
    // Joined over both pages, the text must be complete and in order whichever way the band went.
    EXPECT_EQ(printed, std::vector<std::string>(lines.begin(), lines.begin() + 15));
    const PreparedObject& last = prepared.Pages[1].Objects.back();
    // Moved on whole to the next page's top, or its last 4 lines there.
    EXPECT_EQ(last.Top, 0);
    EXPECT_EQ(last.Lines.size(), split ? 4u : 15u);
    if (split) {
      EXPECT_EQ(prepared.Pages[0].Objects.back().Top, 100);
      EXPECT_EQ(prepared.Pages[0].Objects.back().Lines.size(), 11u);
    }
  }
}

// Splitting has to repeat until nothing is left: four pages take 84 lines and the fifth the
// remaining 16.
TEST(ReportEngine, AMemoLongerThanManyPagesSplitsAcrossThemAll) {
  Fixture f;
  SmallPage(f);
  std::vector<std::string> lines;
  for (int i = 1; i <= 100; ++i) lines.push_back(std::to_string(i));
  TfrBandView& band = f.AddBand(btReportTitle, "Memo", 0, 10);
  band.Flags |= flStretched | flBandBreaked;
  f.AddMemo("Text", 0, 10, lines).Flags = flStretched;
  const PreparedReport prepared = PrepareReportPages(f.report, f.events, f.measure);
  // 21 lines of 10 units fit on a page 216 high.
  ASSERT_EQ(prepared.Pages.size(), 5u);
  std::vector<std::string> printed;
  for (const PreparedPage& page : prepared.Pages) {
    ASSERT_EQ(page.Objects.size(), 1u);
    EXPECT_LE(page.Objects[0].Top + page.Objects[0].Height, page.Height);
    printed.insert(printed.end(), page.Objects[0].Lines.begin(), page.Objects[0].Lines.end());
  }
  EXPECT_EQ(printed, lines);
}

// A band of 500 units fits on no page, so moving it on would go on for ever. It is placed where a
// fresh page starts, and no empty page comes before the first one.
TEST(ReportEngine, ABandTallerThanThePageIsPlacedOnceWithoutSplit) {
  Fixture f;
  SmallPage(f);
  f.AddBand(btMasterData, "Riese", 0, 500, "[Kunden.Name]", "FR_Kunden");
  EXPECT_EQ(f.Run(), "page 1\n0 Albrecht\npage 2\n0 Berger\npage 3\n0 Claasen\n");
}

TEST(ReportEngine, LongTextsWrapAtTheMemoWidth) {
  Fixture f;
  SmallPage(f);
  TfrBandView& band = f.AddBand(btReportTitle, "Titel", 0, 10);
  band.Flags |= flStretched;
  // 50 units: 10 characters a line.
  f.AddMemo("Text", 0, 10, {"ein kurzer Satz", "Donaudampfschiff"}, 50).Flags = flStretched;
  EXPECT_EQ(f.Run(), "page 1\n0 ein kurzer|Satz|Donaudampf|schiff\n");
}

TEST(ReportEngine, EmptyDataSetsPrintNoHeadersAndBandsWithoutDataSetPrintOnce) {
  Fixture f;
  SmallPage(f);
  f.AddBand(btMasterHeader, "Kopf", 0, 10, "Kopf");
  // The name finds no data set, so the band counts as having one record, and its header and footer
  // print around it.
  f.AddBand(btMasterData, "Leer", 20, 10, "x", "FR_Unbekannt");
  f.AddBand(btMasterFooter, "Fuss", 40, 10, "Fuss");
  EXPECT_EQ(f.Run(), "page 1\n0 Kopf\n10 x\n20 Fuss\n");

  Fixture g;
  SmallPage(g);
  // Assigned in place, so the handlers' pointers to kunden stay valid. A data set that exists but
  // has no records drops the row, its header and its footer, yet the run still yields one page.
  g.kunden = FakeDataSet("Kunden", {});
  g.AddBand(btMasterHeader, "Kopf", 0, 10, "Kopf");
  g.AddBand(btMasterData, "Kunde", 20, 10, "x", "FR_Kunden");
  g.AddBand(btMasterFooter, "Fuss", 40, 10, "Fuss");
  EXPECT_EQ(g.Run(), "page 1\n");
}

// The second page's rows start at the subreport view's top, 10 units into the title, and end at
// 40. The title band is only 30 high, so the summary starts below the subreport rather than at 30.
// The second page is not printed again as a page of its own.
TEST(ReportEngine, ASubReportPrintsItsPageInPlace) {
  Fixture f;
  SmallPage(f);
  f.AddBand(btReportTitle, "Titel", 0, 30, "Titel");
  auto sub = std::make_unique<TfrSubReportView>();
  sub->Name = "Unter";
  sub->Top = 10;
  sub->Height = 10;
  // Page numbers here count from 0, so 1 is the page added further down.
  sub->SubPage = 1;
  f.Page().Add(std::move(sub));
  f.AddBand(btReportSummary, "Ende", 40, 10, "Ende");
  TfrPage& second = f.report.AddPage();
  auto band = std::make_unique<TfrBandView>(btMasterData);
  band->Top = 0;
  band->Height = 10;
  band->Condition = "FR_Kunden";
  second.Add(std::move(band));
  auto memo = std::make_unique<TfrMemoView>();
  memo->Top = 0;
  memo->Height = 10;
  memo->Width = 100;
  memo->Memo = {"[Kunden.Name]"};
  second.Add(std::move(memo));
  // A subreport of its own page is not entered again.
  auto self = std::make_unique<TfrSubReportView>();
  self->Top = 0;
  self->SubPage = 1;
  second.Add(std::move(self));
  EXPECT_EQ(f.Run(), "page 1\n0 Titel\n10 Albrecht\n20 Berger\n30 Claasen\n40 Ende\n");
}

TEST(ReportEngine, TotalPagesAndTheRunRules) {
  Fixture f;
  SmallPage(f);
  f.AddBand(btMasterData, "Kunde", 0, 20, "[Kunden.Name]", "FR_Kunden").Flags |= flBandNewPageAfter;
  // Written in small letters to check that the name is recognised in any case.
  f.AddBand(btPageFooter, "Fuss", 200, 10, "[Seite]/[totalpages]");
  f.AddBand(btOverlay, "Ueber", 100, 10);
  // Shows that two passes are off by default, so the value after the call comes from
  // PrepareReportForRun.
  EXPECT_FALSE(f.report.DoublePass);
  PrepareReportForRun(f.report);
  EXPECT_TRUE(f.report.DoublePass);
  for (const TfrView* v : f.Page().Objects()) {
    if (!v->IsBand()) continue;
    const bool grows = v->Name == "Kunde";
    // The master band must carry at least one of the two flags, the page footer and the overlay
    // neither.
    EXPECT_EQ((v->Flags & (flStretched | flBandBreaked)) != 0, grows) << v->Name;
  }
  // The total of 3 stands on page one already, since the first pass has counted the pages. The
  // footer is 10 high and so stands at 206.
  EXPECT_EQ(f.Run(), "page 1\n0 Albrecht\n206 1/3\npage 2\n0 Berger\n206 2/3\npage 3\n0 Claasen\n206 3/3\n");
}

// One row fits per page because room for the column footer is kept free: a second row would end at
// 190, above the page footer at 196, but the column footer would then reach 200. The overlay is
// placed first and keeps its design top of 190, while the other bands are packed.
TEST(ReportEngine, OverlayColumnHeaderAndFooterOnEveryPage) {
  Fixture f;
  SmallPage(f);
  f.AddBand(btPageHeader, "Kopf", 0, 20, "Kopf");
  f.AddBand(btColumnHeader, "Spalten", 30, 10, "Spalten");
  f.AddBand(btMasterData, "Kunde", 50, 80, "[Kunden.Name]", "FR_Kunden");
  f.AddBand(btColumnFooter, "Spaltenfuss", 140, 10, "Spaltenfuss");
  f.AddBand(btPageFooter, "Fuss", 160, 20, "Fuss");
  f.AddBand(btOverlay, "Ueber", 190, 10, "ENTWURF");
  std::string expected;
  int page = 1;
  for (const char* name : {"Albrecht", "Berger", "Claasen"})
    expected += "page " + std::to_string(page++) + "\n190 ENTWURF\n0 Kopf\n20 Spalten\n30 " + name +
                "\n110 Spaltenfuss\n196 Fuss\n";
  EXPECT_EQ(f.Run(), expected);
}

TEST(ReportEngine, ForeignReportsDoNotRun) {
  Fixture f;
  f.report.SetForeign("TPF0");
  try {
    // Called inside a try block rather than EXPECT_THROW because the message is compared as well.
    // The refusal comes before BeginDoc, so no event is logged.
    PrepareReportPages(f.report, f.events, f.measure);
    ADD_FAILURE() << "ran";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), kReportForeign);
  }
  EXPECT_TRUE(f.calls.empty());
}

TEST(ReportEngine, AnEventErrorEndsTheDocumentFirst) {
  Fixture f;
  f.AddBand(btMasterData, "Kunde", 0, 20, "[Kunden.Name]", "FR_Kunden");
  // The return type must be written out: a lambda that only throws would return void and not
  // convert to the event's type.
  f.events.GetValue = [](const std::string&, std::string&) -> bool { throw Exception(std::string("kaputt")); };
  EXPECT_THROW(PrepareReportPages(f.report, f.events, f.measure), Exception);
  // EndDoc runs before the error reaches the caller, so a document that was begun is also closed.
  EXPECT_EQ(f.calls, (std::vector<std::string>{"begin", "end"}));
}

TEST(ReportEngine, FormatsOfValues) {
  // A value that does not fit its kind comes back unchanged: "1234,5" with a comma is no number,
  // "15.12.2025" no day number, and "Ja" alone lacks the text for no. A date is a day count whose
  // fraction is the time, so .75 is 18:00. An empty date or time format falls back to a full
  // default. A negative number that rounds to zero loses its sign.
  const struct {
    const char* value;
    int kind;
    const char* format;
    const char* expected;
  } cases[] = {
      {"1234.5", fmtNone, "#,##0.00", "1234.5"},
      {"1234.5", fmtNumber, "#,##0.00", "1.234,50"},
      {"1234,5", fmtNumber, "0.0", "1234,5"},
      {"-0.004", fmtNumber, "0.00", "0,00"},
      {"-1000000", fmtNumber, "#,##0", "-1.000.000"},
      {"2.5", fmtNumber, "0", "2"},  // halves to even, as printf rounds
      {"abc", fmtNumber, "0.00", "abc"},
      {"46006.5", fmtDate, "dd.mm.yyyy", "15.12.2025"},
      {"46006.5", fmtDate, "", "15.12.2025"},
      {"46006.75", fmtTime, "hh:nn", "18:00"},
      {"46006.75", fmtTime, "", "18:00:00"},
      {"15.12.2025", fmtDate, "yy", "15.12.2025"},
      {"1", fmtBoolean, "Ja;Nein", "Ja"},
      {"0", fmtBoolean, "Ja;Nein", "Nein"},
      {"Falsch", fmtBoolean, "Ja;Nein", "Nein"},
      {"", fmtBoolean, "Ja;Nein", "Nein"},
      {"1", fmtBoolean, "Ja", "1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatReportValue(c.value, c.kind, c.format), c.expected) << c.value << " " << c.kind << " " << c.format;
}

}  // namespace

TEST(ReportEngine, CrossBandsRepeatTheirColumnAcrossPerRecord) {
  Fixture f;
  FakeDataSet monate{"Monate", {{{"Name", "Jan"}}, {{"Name", "Feb"}}, {{"Name", "M\xe4r"}}}};
  FakeDataSet leer{"Leer", {}};
  // Keeps a copy of the fixture's handler, since the assignment below replaces it and the
  // customers must still be found.
  auto findBefore = f.events.FindDataSet;
  f.events.FindDataSet = [&](const std::string& name) -> ReportDataSet* {
    if (name == "FR_Monate") return &monate;
    if (name == "FR_Leer") return &leer;
    return findBefore(name);
  };
  auto getBefore = f.events.GetValue;
  f.events.GetValue = [&](const std::string& e, std::string& v) { return monate.Value(e, v) || getBefore(e, v); };
  SmallPage(f);
  // Columns: the names at 20, the cross data column from 100 to 160 (its
  // header from 60), the total at 200.
  auto column = [&](TfrBandType type, int32_t left, int32_t width, const std::string& condition) {
    // A cross band is a column, so its left and width matter here. The height of 200 spans both
    // rows.
    auto band = std::make_unique<TfrBandView>(type);
    band->Left = left;
    band->Top = 0;
    band->Width = width;
    band->Height = 200;
    band->Condition = condition;
    f.Page().Add(std::move(band));
  };
  TfrBandView& title = f.AddBand(btReportTitle, "Titel", 0, 10);
  // Clears the defaults so that the title stays a plain row of 10 units, holding the column
  // headings.
  title.Flags = 0;
  f.AddMemo("Monat", 0, 10, {"[Monate.Name]"}, 50).Left = 100;
  f.AddMemo("Summe", 0, 10, {"Summe"}, 50).Left = 200;
  f.AddBand(btMasterData, "Kunde", 20, 10, "", "FR_Kunden").Flags = 0;
  f.AddMemo("Name", 20, 10, {"[Kunden.Name]"}, 60).Left = 20;
  // Takes one part from the column's data set and one from the row's, which proves that both
  // records are current for every cell: "Feb/2" is the second month of the second customer.
  f.AddMemo("Zelle", 20, 10, {"[Monate.Name]/[Kunden.Nr]"}, 50).Left = 100;
  f.AddMemo("Ende", 20, 10, {"Ende"}, 50).Left = 200;
  // The cross bands hold no rows: objects at their tops stay in the rows.
  column(btCrossHeader, 60, 40, "");
  // Three records make copies at 100, 160 and 220. The two added columns are 2 * 60 = 120 units
  // wide, so what stood at 200 moves to 320, while the names at 20 stay.
  column(btCrossData, 100, 60, "FR_Monate");
  column(btCrossFooter, 200, 50, "");
  auto dump = [&] {
    const PreparedReport prepared = PrepareReportPages(f.report, f.events, f.measure);
    std::ostringstream o;
    // at() throws if the run gave no page, which fails the test instead of reading past the end.
    for (const PreparedObject& obj : prepared.Pages.at(0).Objects)
      o << obj.Left << "," << obj.Top << " " << (obj.Lines.empty() ? "" : obj.Lines[0]) << "\n";
    return o.str();
  };
  EXPECT_EQ(dump(),
            "100,0 Jan\n160,0 Feb\n220,0 M\xe4r\n"
            "320,0 Summe\n"
            "20,10 Albrecht\n100,10 Jan/1\n160,10 Feb/1\n220,10 M\xe4r/1\n320,10 Ende\n"
            "20,20 Berger\n100,20 Jan/2\n160,20 Feb/2\n220,20 M\xe4r/2\n320,20 Ende\n"
            "20,30 Claasen\n100,30 Jan/3\n160,30 Feb/3\n220,30 M\xe4r/3\n320,30 Ende\n");
}

namespace {

// A rich text's parts on each page: top, height, the document's range shown
// and each line's top from the part's top with its text.
std::string RichParts(const PreparedReport& prepared) {
  std::ostringstream o;
  for (size_t p = 0; p < prepared.Pages.size(); ++p)
    for (const PreparedObject& obj : prepared.Pages[p].Objects) {
      // Other objects are skipped, but the page number still counts every page, so a rich text
      // that moved on shows as "page 2".
      if (obj.Source->Kind != okRichText) continue;
      o << "page " << p + 1 << " top " << obj.Top << " height " << obj.Height << " shows " << obj.RichFrom << "-"
        << obj.RichTo << ":";
      // at() requires a top for each line, so a missing one ends the test with an exception.
      for (size_t i = 0; i < obj.Lines.size(); ++i) o << " " << obj.LineTops.at(i) << "=" << obj.Lines[i];
      o << "\n";
    }
  return o.str();
}

TfrRichView& AddRich(Fixture& f, int32_t top, int32_t height, const std::string& document) {
  auto rich = std::make_unique<TfrRichView>();
  rich->Name = "Rich";
  rich->Left = 10;
  rich->Top = top;
  rich->Width = 300;
  rich->Height = height;
  rich->RichText = document;
  // Flags are left at their default, under which the rich text grows with a band that may grow.
  return static_cast<TfrRichView&>(f.Page().Add(std::move(rich)));
}

}  // namespace

// The document's lines are where the device put them, of their own heights:
// a growing band takes the whole document, and a split cuts between lines,
// the next page going on from the first line that did not fit.
TEST(ReportEngine, RichTextGrowsAndSplitsAtItsOwnLines) {
  Fixture f;
  f.Page().PaperHeight = 600;  // 216 units high, across
  f.Page().Orientation = poLandscape;
  f.AddBand(btReportTitle, "Titel", 0, 150);
  TfrBandView& summary = f.AddBand(btReportSummary, "Summe", 160, 20);
  summary.Flags |= flStretched | flBandBreaked;
  // The "#" line is 25 high, so the lines end at 10, 20, 45, 55, 65, 75, 85 and 95. Below the
  // title 66 units are left: "e" ends at 65 and fits, "f" does not. Page two therefore shows 65 to
  // 95, with its line tops counted from 0 again.
  AddRich(f, 160, 20, "a|b|#c|d|e|f|g|h");
  const PreparedReport prepared = PrepareReportPages(f.report, f.events, f.measure);
  ASSERT_EQ(prepared.Pages.size(), 2u);
  EXPECT_EQ(RichParts(prepared),
            "page 1 top 150 height 65 shows 0-65: 0=a 10=b 20=c 45=d 55=e\n"
            "page 2 top 0 height 30 shows 65-95: 0=f 10=g 20=h\n");
  // The last layout asked for was of the whole document at the view's width, not of the remainder
  // after the cut.
  EXPECT_EQ(f.measure.richDocuments.back(), "a|b|#c|d|e|f|g|h@300");

  // Not allowed to split, the band moves on whole and the rich text grows.
  summary.Flags &= ~flBandBreaked;
  EXPECT_EQ(RichParts(PrepareReportPages(f.report, f.events, f.measure)),
            "page 2 top 0 height 95 shows 0-95: 0=a 10=b 20=c 45=d 55=e 65=f 75=g 85=h\n");

  // In a band that keeps its height the box keeps its own and shows the
  // lines that start inside it.
  summary.Flags &= ~flStretched;
  // Line "c" starts at 20, exactly where the box ends, and so is left out.
  EXPECT_EQ(RichParts(PrepareReportPages(f.report, f.events, f.measure)),
            "page 1 top 150 height 20 shows 0-20: 0=a 10=b\n");
}

// With a data field the document is the field's value ("[...]" parts asked
// of the get-value event; one it cannot answer stays as written); without
// one, the view's own document.  The text export reads the laid-out lines.
TEST(ReportEngine, ARichTextShowsItsDataFieldsDocument) {
  Fixture f;
  f.AddBand(btMasterData, "Kunde", 0, 20, "", "FR_Kunden").Flags |= flStretched;
  TfrRichView& rich = AddRich(f, 0, 10, "eigener Text");
  // A filled data field takes precedence over the view's own text. Each row is 10 + 25 = 35 high,
  // so the band grows from 20 and the rows stand at 0, 35 and 70.
  rich.Memo = {"[Kunden.Name]|#[Kunden.Ort]"};
  const PreparedReport prepared = PrepareReportPages(f.report, f.events, f.measure);
  EXPECT_EQ(RichParts(prepared),
            "page 1 top 0 height 35 shows 0-35: 0=Albrecht 10=Bonn\n"
            "page 1 top 35 height 35 shows 0-35: 0=Berger 10=Bonn\n"
            "page 1 top 70 height 35 shows 0-35: 0=Claasen 10=K\xf6ln\n");
  // The prepared object keeps the filled-in document as given to the device, with the "#" that the
  // laid-out lines no longer have.
  EXPECT_EQ(prepared.Pages[0].Objects[0].RichText, "Albrecht|#Bonn");
  // A single line of 10 fits the band's own height of 20, so the rows are now 20 apart.
  rich.Memo = {"[Unbekannt]"};
  EXPECT_EQ(RichParts(PrepareReportPages(f.report, f.events, f.measure)),
            "page 1 top 0 height 10 shows 0-10: 0=[Unbekannt]\n"
            "page 1 top 20 height 10 shows 0-10: 0=[Unbekannt]\n"
            "page 1 top 40 height 10 shows 0-10: 0=[Unbekannt]\n");
  rich.Memo.clear();
  EXPECT_EQ(RichParts(PrepareReportPages(f.report, f.events, f.measure)),
            "page 1 top 0 height 10 shows 0-10: 0=eigener Text\n"
            "page 1 top 20 height 10 shows 0-10: 0=eigener Text\n"
            "page 1 top 40 height 10 shows 0-10: 0=eigener Text\n");
}
