/*
 * Checks what the property grid shows for report objects and what typing into it does to them. A
 * test puts an object on the fake designer's page, wraps it in an adapter together with the
 * designer and a unit, and lays a PropertyGridHarness over the adapter. Reads run from the
 * object's fields through the adapter to the rows; edits run the other way and may end in
 * ReportChangedByAdapter. So the tests look at both ends: the row text, and the fields or the
 * designer's counters.
 */
#include "app/reports/adapters/frViewAdapters.h"

#include <gtest/gtest.h>

#include "app/ui/testsupport/GoldenText.h"
#include "app/reports/adapters/testsupport/PropertyGridHarness.h"
#include "app/reports/model/ReportAdapterRules.h"

namespace {

// Counts what the adapters report. A call without redraw raises modified alone, so the counters
// tell a plain change from one that needs repainting.
struct FakeDesigner : ReportDesignerHost {
  void ReportChangedByAdapter(bool redraw) override {
    ++modified;
    if (redraw) ++redraws;
  }
  std::vector<std::string> ReportTableNames() override { return tables; }
  const TfrPage* DesignerPage() override { return &page; }

  int modified = 0, redraws = 0;
  std::vector<std::string> tables{"Kunden", "Artikel"};
  TfrPage page;
};

template <typename T>
T& Add(TfrPage& page, std::unique_ptr<T> view, const char* name) {
  view->Name = name;
  // Taken before the move, which leaves view empty; the reference stays good because only the
  // owner of the object changes, not its place.
  T& ref = *view;
  page.Add(std::move(view));
  return ref;
}

class ReportAdapters : public ::testing::Test {
 protected:
  FakeDesigner designer;
};

TEST_F(ReportAdapters, MemoGrid) {
  auto& m = Add(designer.page, std::make_unique<TfrMemoView>(), "Memo1");
  m.Left = 36;
  m.Top = 72;
  m.Width = 180;
  m.Height = 18;
  m.Memo = {"[Kunden.Name]", "Zeile 2"};
  m.FrameLines = frbAll;
  m.FrameStyle = 5;
  m.FillColor = kfrWhite;
  // One field carries both directions: a horizontal and a vertical flag are or-ed together, and
  // the grid splits them into the Alignment and VAlignment rows.
  m.Alignment = frtaCenter | frtaDown;
  m.AlignInBand = 7;
  m.FormatText = "#,##0.00";
  TfrMemoViewAsInspectable adapter(&designer, &m, duMillimetres);
  PropertyGridHarness grid({&adapter});
  EXPECT_TRUE(MatchesGoldenText(grid.Dump(), "PropertiesMemo"));
}

TEST_F(ReportAdapters, RichTextPictureLineAndSubReportGrids) {
  auto& rich = Add(designer.page, std::make_unique<TfrRichView>(), "Rich1");
  rich.Memo = {"[Kunden.Notiz]", ""};
  rich.Width = 91;
  TfrRichViewAsInspectable richAdapter(&designer, &rich, duPixels);
  PropertyGridHarness richGrid({&richAdapter});
  EXPECT_TRUE(MatchesGoldenText(richGrid.Dump(), "PropertiesRichText"));

  auto& picture = Add(designer.page, std::make_unique<TQelPictureView>(), "Bild1");
  picture.Flags = flStretched;
  picture.FrameLines = frbTop | frbBottom;
  TfrPictureViewAsInspectable pictureAdapter(&designer, &picture, duInches);
  PropertyGridHarness pictureGrid({&pictureAdapter});
  EXPECT_TRUE(MatchesGoldenText(pictureGrid.Dump(), "PropertiesPicture"));

  auto& line = Add(designer.page, std::make_unique<TfrLineView>(), "Linie1");
  line.FrameWidth = 2;
  line.FrameStyle = 9;
  TfrLineViewAsInspectable lineAdapter(&designer, &line, duPixels);
  PropertyGridHarness lineGrid({&lineAdapter});
  EXPECT_TRUE(MatchesGoldenText(lineGrid.Dump(), "PropertiesLine"));

  auto& sub = Add(designer.page, std::make_unique<TfrSubReportView>(), "SubReport1");
  TfrSubReportViewAsInspectable subAdapter(&designer, &sub, duPixels);
  PropertyGridHarness subGrid({&subAdapter});
  EXPECT_TRUE(MatchesGoldenText(subGrid.Dump(), "PropertiesSubReport"));
}

// Which rows a band has depends on its BandType, so beside one full dump the test asks for single
// rows by name.
TEST_F(ReportAdapters, BandGridsByType) {
  // Only its place on the page and its name count: the data band below refers to it by the text
  // Kind1, not by pointer.
  auto& child = Add(designer.page, std::make_unique<TfrBandView>(btChild), "Kind1");
  (void)child;
  auto& data = Add(designer.page, std::make_unique<TfrBandView>(btMasterData), "Hauptdaten1");
  data.Condition = "FR_Kunden";
  data.Height = 36;
  data.ChildBand = "Kind1";
  TfrBandViewAsInspectable dataAdapter(&designer, &data, duMillimetres);
  PropertyGridHarness dataGrid({&dataAdapter});
  EXPECT_TRUE(MatchesGoldenText(dataGrid.Dump(), "PropertiesMasterDataBand"));

  auto& group = Add(designer.page, std::make_unique<TfrBandView>(btGroupHeader), "Gruppe1");
  group.Condition = "[Kunden.Ort]";
  TfrBandViewAsInspectable groupAdapter(&designer, &group, duPixels);
  PropertyGridHarness groupGrid({&groupAdapter});
  // Condition feeds one of two rows: a data band shows it as DataSet, a group header as
  // GroupCondition with the text unchanged.
  EXPECT_FALSE(groupGrid.HasRow("DataSet"));
  EXPECT_EQ(groupGrid.Value("GroupCondition"), "[Kunden.Ort]");
  EXPECT_TRUE(groupGrid.HasRow("NewPageAfter"));

  auto& footer = Add(designer.page, std::make_unique<TfrBandView>(btPageFooter), "Fuss");
  TfrBandViewAsInspectable footerAdapter(&designer, &footer, duPixels);
  PropertyGridHarness footerGrid({&footerAdapter});
  EXPECT_FALSE(footerGrid.HasRow("ChildBand"));
  EXPECT_FALSE(footerGrid.HasRow("NewPageAfter"));
  EXPECT_FALSE(footerGrid.HasRow("DataSet"));
  EXPECT_FALSE(footerGrid.HasRow("GroupCondition"));

  // Built as a valid band and then given a type number outside the known ones, to show that the
  // row falls back to a fixed name. It is never put on the page.
  TfrBandView odd(btMasterData);
  odd.BandType = 40;
  TfrBandViewAsInspectable oddAdapter(&designer, &odd, duPixels);
  EXPECT_EQ(PropertyGridHarness({&oddAdapter}).Value("BandType"), "Unbekannt");
}

// The page itself is the inspected object. Its dump is compared before the edits below change it.
TEST_F(ReportAdapters, PageGrid) {
  designer.page.PaperSize = 9;
  designer.page.MarginLeft = 36;
  designer.page.UseMargins = false;
  TfrPageAsInspectable adapter(&designer, &designer.page, duMillimetres);
  PropertyGridHarness grid({&adapter});
  EXPECT_TRUE(MatchesGoldenText(grid.Dump(), "PropertiesPage"));

  EXPECT_EQ(grid.Set("Orientation", "Querformat"), "set");
  EXPECT_EQ(designer.page.Orientation, poLandscape);
  EXPECT_EQ(grid.Value("Orientation"), "Querformat");
  EXPECT_EQ(grid.Set("Orientation", "Schief"), "set");  // handled: nothing changes
  EXPECT_EQ(designer.page.Orientation, poLandscape);

  EXPECT_EQ(grid.Set("PaperFormat", "A5"), "set");
  EXPECT_EQ(designer.page.PaperSize, 11);
  // An unknown name in a choice row counts as handled: the answer is set, but PaperSize keeps the
  // 11 that A5 gave it.
  EXPECT_EQ(grid.Set("PaperFormat", "A17"), "set");
  EXPECT_EQ(designer.page.PaperSize, 11);
  designer.page.PaperSize = 4711;  // a code the printer lacks: the list's last name
  EXPECT_EQ(grid.Value("PaperFormat"), "Benutzerdefiniert");

  // Typed millimetres are stored as whole units: at 3.6 units to the millimetre, 11 gives 39.6,
  // kept as 40.
  EXPECT_EQ(grid.Set("MarginLeft", "11"), "set");
  EXPECT_EQ(designer.page.MarginLeft, 40);
}

// The edge cases a user meets typing into the grid.
TEST_F(ReportAdapters, EditsThroughTheGrid) {
  auto& m = Add(designer.page, std::make_unique<TfrMemoView>(), "Memo1");
  m.Left = 36;
  m.Memo = {"a", "b", ""};
  TfrMemoViewAsInspectable adapter(&designer, &m, duMillimetres);
  PropertyGridHarness grid({&adapter});

  EXPECT_EQ(grid.Value("Left"), "10");
  EXPECT_EQ(grid.Set("Left", "11"), "set");
  EXPECT_EQ(m.Left, 40);
  // Text that is no number is refused and the old value stays, unlike an unknown choice name,
  // which is answered with set.
  EXPECT_EQ(grid.Set("Left", "elf"), "refused");
  EXPECT_EQ(m.Left, 40);

  // The empty last line is the text's final line break; the inner one stays.
  EXPECT_EQ(grid.Value("DataField"), "a\r\nb\r\n");
  EXPECT_EQ(grid.Set("DataField", "x"), "readonly");

  EXPECT_EQ(grid.Set("Alignment", "Rechts"), "set");
  EXPECT_EQ(m.Alignment, frtaRight);
  // Both rows write the same field, so setting the vertical part must keep frtaRight.
  EXPECT_EQ(grid.Set("VAlignment", "Zentriert"), "set");
  EXPECT_EQ(m.Alignment, frtaRight | frtaMiddle);
  EXPECT_EQ(grid.Set("AlignInBand", "Breite"), "set");
  EXPECT_EQ(m.AlignInBand, 4);
  EXPECT_EQ(grid.Set("AlignInBand", "Quer"), "set");
  EXPECT_EQ(m.AlignInBand, 4);

  EXPECT_EQ(grid.Set("FrameStyle", "DoppelLinie"), "set");
  EXPECT_EQ(m.FrameStyle, 5);
  EXPECT_EQ(m.FillColor, kfrWhite);

  EXPECT_EQ(grid.Set("FrameLines", "[Oben]"), "refused");  // the German names are shown, not typed
  // The shown order is the set's own, not the typed one: flTop,flLeft comes back as Links,Oben.
  EXPECT_EQ(grid.Set("FrameLines", "[flTop,flLeft]"), "set");
  EXPECT_EQ(m.FrameLines, frbTop | frbLeft);
  EXPECT_EQ(grid.Value("FrameLines"), "[Links,Oben]");

  EXPECT_EQ(grid.Set("Font", "Courier New, 12, fett"), "set");
  EXPECT_EQ(m.Font.Record.FaceName(), "Courier New");
  EXPECT_EQ(m.Font.Record.Weight(), 700);
  EXPECT_EQ(grid.Value("Font"), "Courier New, 12, fett");
}

// Condition stores the table with the prefix FR_, while the row shows and takes the bare name:
// FR_Kunden reads as Kunden, and choosing Artikel writes FR_Artikel. A name outside the designer's
// list is answered with set and leaves Condition alone.
TEST_F(ReportAdapters, BandDataSetChosenFromTheReportTables) {
  auto& data = Add(designer.page, std::make_unique<TfrBandView>(btDetailData), "Detail1");
  data.Condition = "FR_Kunden";
  TfrBandViewAsInspectable adapter(&designer, &data, duPixels);
  PropertyGridHarness grid({&adapter});
  EXPECT_EQ(grid.Value("DataSet"), "Kunden");
  EXPECT_EQ(grid.Set("DataSet", "Artikel"), "set");
  EXPECT_EQ(data.Condition, "FR_Artikel");
  EXPECT_EQ(grid.Set("DataSet", "Lieferanten"), "set");
  EXPECT_EQ(data.Condition, "FR_Artikel");
  EXPECT_EQ(grid.Set("GroupCondition", "x"), "refused");  // no row for a data band
}

// Counts the notifications of one edit at a time. Name and ChildBand change the object without any
// call to the designer, CanGrow reports a change without a redraw, and the other properties in the
// table ask for both.
TEST_F(ReportAdapters, WhichSettersMarkTheReportModified) {
  auto& m = Add(designer.page, std::make_unique<TfrMemoView>(), "Memo1");
  auto& band = Add(designer.page, std::make_unique<TfrBandView>(btMasterData), "Band1");
  auto& kid = Add(designer.page, std::make_unique<TfrBandView>(btChild), "Kind1");
  (void)kid;
  TfrMemoViewAsInspectable memo(&designer, &m, duPixels);
  TfrBandViewAsInspectable bandAdapter(&designer, &band, duPixels);
  TfrPageAsInspectable page(&designer, &designer.page, duPixels);
  struct Case {
    QObject* adapter;
    const char* property;
    const char* text;
    int modified, redraws;
  };
  const Case cases[] = {
      {&memo, "Name", "Anders", 0, 0},        {&memo, "CanGrow", "False", 1, 0},
      {&memo, "Left", "5", 1, 1},             {&memo, "Width", "50", 1, 1},
      {&memo, "FrameWidth", "2", 1, 1},       {&memo, "FrameLines", "[flTop]", 1, 1},
      {&memo, "FrameStyle", "Punkte", 1, 1},  {&memo, "Alignment", "Rechts", 1, 1},
      {&memo, "AlignInBand", "Oben", 1, 1},   {&memo, "Font", "Arial, 12", 1, 1},
      {&bandAdapter, "ChildBand", "Kind1", 0, 0}, {&bandAdapter, "Columns", "2", 1, 1},
      {&bandAdapter, "NewPageAfter", "True", 1, 1}, {&bandAdapter, "DataSet", "Kunden", 1, 1},
      {&page, "Columns", "3", 1, 1},          {&page, "MarginTop", "18", 1, 1},
      {&page, "MarginsAdjust", "True", 1, 1}, {&page, "Orientation", "Querformat", 1, 1},
  };
  for (const Case& c : cases) {
    // The grid is built before the counters are cleared, so only the Set below is counted.
    PropertyGridHarness grid({c.adapter});
    designer.modified = designer.redraws = 0;
    EXPECT_EQ(grid.Set(c.property, c.text), "set") << c.property;
    EXPECT_EQ(designer.modified, c.modified) << c.property;
    EXPECT_EQ(designer.redraws, c.redraws) << c.property;
  }
  // The silent setters must still have written: zero calls alone would also fit an edit that did
  // nothing.
  EXPECT_EQ(m.Name, "Anders");
  EXPECT_EQ(band.ChildBand, "Kind1");
}

TEST_F(ReportAdapters, DialogRowsCallTheirCallbacksAndFontGoesToTheHost) {
  auto& m = Add(designer.page, std::make_unique<TfrMemoView>(), "Memo1");
  TfrMemoViewAsInspectable memo(&designer, &m, duPixels);
  std::vector<std::string> called;
  // Makes a callback that notes its name and gives a fixed answer. It holds called by reference,
  // so the callbacks write to one list in call order.
  auto record = [&](const char* what, bool answer) {
    return [&called, what, answer](TfrViewAsInspectable&) {
      called.push_back(what);
      return answer;
    };
  };
  memo.OnEditDataField = record("DataField", true);
  memo.OnEditFillColor = record("FillColor", false);
  memo.OnEditFrameColor = record("FrameColor", true);
  memo.OnEditDisplayFormat = record("DisplayFormat", true);
  PropertyGridHarness grid({&memo});
  EXPECT_TRUE(grid.CallEditor("DataField"));
  EXPECT_FALSE(grid.CallEditor("FillColor"));
  EXPECT_TRUE(grid.CallEditor("FrameColor"));
  EXPECT_TRUE(grid.CallEditor("DisplayFormat"));
  // Font has no callback here, so the request reaches the harness's own editor hook, which notes
  // it and answers false.
  EXPECT_FALSE(grid.CallEditor("Font"));
  EXPECT_EQ(called, (std::vector<std::string>{"DataField", "FillColor", "FrameColor", "DisplayFormat"}));
  EXPECT_EQ(grid.HostEditorCalls, std::vector<std::string>{"Font"});

  auto& band = Add(designer.page, std::make_unique<TfrBandView>(btGroupHeader), "G");
  TfrBandViewAsInspectable bandAdapter(&designer, &band, duPixels);
  bandAdapter.OnEditGroupCondition = record("GroupCondition", true);
  PropertyGridHarness bandGrid({&bandAdapter});
  EXPECT_TRUE(bandGrid.CallEditor("GroupCondition"));
  EXPECT_EQ(called.back(), "GroupCondition");
}

// MakeViewAdapter picks the adapter by the object's class; both picture classes share the type
// Picture. The views stand on no page, and each case keeps its view alive while the adapter points
// to it.
TEST_F(ReportAdapters, AdapterOfEachObjectClass) {
  const struct {
    std::unique_ptr<TfrView> view;
    const char* type;
  } cases[] = {{std::make_unique<TfrMemoView>(), "Text"},       {std::make_unique<TfrRichView>(), "FormatText"},
               {std::make_unique<TfrPictureView>(), "Picture"}, {std::make_unique<TQelPictureView>(), "Picture"},
               {std::make_unique<TfrLineView>(), "Line"},       {std::make_unique<TfrBandView>(), "Band"},
               {std::make_unique<TfrSubReportView>(), "SubReport"}};
  for (const auto& c : cases) {
    auto adapter = MakeViewAdapter(&designer, c.view.get(), duPixels);
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(adapter->GetElementType(), c.type);
    EXPECT_EQ(adapter->View(), c.view.get());
  }
}

}  // namespace
