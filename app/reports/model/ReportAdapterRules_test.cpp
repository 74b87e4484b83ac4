/*
 * Checks the object inspector's conversion rules against tables of input and expected result, so
 * that a changed text, bit or rounding fails at its own row. The tests share no state: each builds
 * its own values, and where a rule changes something, the test sets the state before, applies the
 * text and compares what is left. Units and frame lines are checked in both directions, because
 * the inspector shows a stored value and writes the edited one back. Texts are compared as
 * Windows-1252 bytes, so those with umlauts go through A first.
 */
#include "app/reports/model/ReportAdapterRules.h"

#include <gtest/gtest.h>

#include "foundation/hvCodePage.h"

namespace {

// The literals here are UTF-8 while the rules answer in Windows-1252. Plain ASCII texts are the
// same bytes in both, so they are compared without it.
std::string A(const char* utf8) { return hvUtf8ToAnsi(utf8); }

// One millimetre is 18/5 = 3.6 report units. So 9 units are 2.5 mm and show 2, while 27 units are
// 7.5 mm and show 8: a half goes to the even neighbour, not upwards. For inches, 274 units are
// 76.1 mm, just under 3 inches, and show 3.
TEST(ReportAdapterRules, UnitsConvertBothWaysWithHalvesToEven) {
  struct Case {
    int units;
    int32_t report, shown;
  };
  // Report units are 18 per 5 mm; inches are whole inches.
  const Case toDisplay[] = {
      {duPixels, 37, 37},      {duMillimetres, 36, 10}, {duMillimetres, 0, 0},   {duMillimetres, 9, 2},  // 2.5 -> 2
      {duMillimetres, 27, 8},  // 7.5 -> 8
      {duMillimetres, -36, -10}, {duInches, 91, 1},     {duInches, 45, 0},       {duInches, 274, 3},
      {duInches, 183, 2},
  };
  for (const Case& c : toDisplay) EXPECT_EQ(ReportToDisplayUnits(c.report, c.units), c.shown) << c.units << " " << c.report;
  // The columns keep the order of Case, so here the last one is the input and the middle one the
  // expected result: 11 mm are 39.6 units and give 40, 1 inch is 91.44 units and gives 91.
  const Case fromDisplay[] = {
      {duPixels, 40, 40}, {duMillimetres, 40, 11}, {duMillimetres, 36, 10}, {duMillimetres, 4, 1},  // 3.6 -> 4
      {duInches, 91, 1},  {duInches, 183, 2},      {duInches, 0, 0},
  };
  for (const Case& c : fromDisplay) EXPECT_EQ(DisplayToReportUnits(c.shown, c.units), c.report) << c.units << " " << c.shown;
}

TEST(ReportAdapterRules, AlignInBandAndFrameStyleTexts) {
  // The position in the list is the stored AlignInBand value, so a reordered list would change the
  // meaning of existing reports.
  EXPECT_EQ(AlignInBandTexts(), (std::vector<std::string>{"Keine", "Links", "Rechts", "Zentriert", "Breite", "Unten",
                                                           "Oben", "Aufgelegt"}));
  EXPECT_EQ(AlignInBandFromText("Aufgelegt"), 7);
  // The text must match exactly, case included.
  EXPECT_EQ(AlignInBandFromText("aufgelegt"), -1);
  EXPECT_EQ(AlignInBandFromText("aibRest"), -1);

  // Values past the last style fall back to the plain line, up to the largest a 16-bit field can
  // hold.
  const struct {
    uint16_t style;
    const char* text;
  } styles[] = {{0, "Linie"}, {1, "Striche"}, {2, "Punkte"}, {3, "StrichPunkt"}, {4, "StrichPunktPunkt"},
                {5, "DoppelLinie"}, {6, "Linie"}, {0xFFFF, "Linie"}};
  for (const auto& c : styles) EXPECT_EQ(FrameStyleText(c.style), c.text) << c.style;
}

TEST(ReportAdapterRules, DoubleLineFillsWhiteOnlyOverNoFillAndBlackFrame) {
  struct Case {
    uint16_t style;
    uint32_t fill, frame;
    const char* text;
    uint16_t styleAfter;
    uint32_t fillAfter;
  };
  // All three conditions must hold for the white fill. The first row meets them; the next three
  // each break one, and the fill stays as it was while the style still becomes 5.
  const Case cases[] = {
      {0, kfrNoColor, kfrBlack, "DoppelLinie", 5, kfrWhite},
      {5, kfrNoColor, kfrBlack, "DoppelLinie", 5, kfrNoColor},  // already double
      {0, 0x00FF00, kfrBlack, "DoppelLinie", 5, 0x00FF00},      // filled
      {0, kfrNoColor, 0x0000FF, "DoppelLinie", 5, kfrNoColor},  // coloured frame
      {0, kfrNoColor, kfrBlack, "Punkte", 2, kfrNoColor},
      {3, kfrNoColor, kfrBlack, "Wellen", 0, kfrNoColor},  // another text sets the line
  };
  for (const Case& c : cases) {
    TfrMemoView v;
    // The old style has to be in place before the text is applied, because the rule compares
    // against it.
    v.FrameStyle = c.style;
    v.FillColor = c.fill;
    v.FrameColor = c.frame;
    ApplyFrameStyleText(v, c.text);
    EXPECT_EQ(v.FrameStyle, c.styleAfter) << c.text;
    EXPECT_EQ(v.FillColor, c.fillAfter) << c.text << " " << c.style;
  }
}

TEST(ReportAdapterRules, FrameLinesMapBitsAndGermanNames) {
  // The two sides number the lines differently, so a plain copy of the bits would be wrong: right
  // and top are 1 + 8 = 9 in the report object but 4 + 2 = 6 in the set.
  const struct {
    uint8_t lines;
    uint32_t set;
  } cases[] = {{0, 0}, {frbLeft, 1}, {frbTop, 2}, {frbRight, 4}, {frbBottom, 8}, {frbAll, 15}, {frbRight | frbTop, 6}};
  for (const auto& c : cases) {
    EXPECT_EQ(FrameLinesToSet(c.lines), c.set) << int(c.lines);
    EXPECT_EQ(FrameLinesFromSet(c.set), c.lines) << c.set;
  }
  // Names are replaced wherever they occur, without regard to case or separators; brackets and
  // commas pass through.
  const struct {
    const char* host;
    const char* shown;
  } texts[] = {{"[flLeft,flTop,flRight,flBottom]", "[Links,Oben,Rechts,Unten]"},
               {"[]", "[]"},
               {"[FLTOP,flbottom]", "[Oben,Unten]"},
               {"flLeftflLeft", "LinksLinks"}};
  for (const auto& t : texts) EXPECT_EQ(GermanFrameLinesText(t.host), t.shown);
  EXPECT_EQ(FrameLineMemberText("flBottom"), "Unten");
  EXPECT_EQ(FrameLineMemberText("Left"), "Left");
}

TEST(ReportAdapterRules, AlignmentBits) {
  // When both bits of one direction are set, the first one tested wins: right before centred, and
  // centred before bottom.
  const struct {
    uint16_t bits;
    const char* h;
    const char* v;
  } shown[] = {{0, "Links", "Oben"},
               {frtaRight, "Rechts", "Oben"},
               {frtaCenter, "Zentriert", "Oben"},
               {frtaRight | frtaCenter, "Rechts", "Oben"},
               {frtaMiddle, "Links", "Zentriert"},
               {frtaDown, "Links", "Unten"},
               {frtaMiddle | frtaDown | frtaCenter, "Zentriert", "Zentriert"}};
  for (const auto& c : shown) {
    EXPECT_EQ(AlignmentText(c.bits), c.h) << c.bits;
    EXPECT_EQ(VAlignmentText(c.bits), c.v) << c.bits;
  }
  // Each setter clears its own two bits and must leave the other direction alone: 1 + 2 + 16 with
  // "Links" leaves 16. An unlisted text still clears, which amounts to "Links" or "Oben".
  const struct {
    uint16_t before;
    const char* text;
    uint16_t after;
  } horizontal[] = {{frtaMiddle, "Rechts", frtaMiddle | frtaRight},
                    {frtaRight, "Zentriert", frtaCenter},
                    {frtaRight | frtaCenter | frtaDown, "Links", frtaDown},
                    {frtaCenter, "quer", 0}},
    vertical[] = {{frtaRight, "Zentriert", frtaRight | frtaMiddle},
                  {frtaMiddle, "Unten", frtaDown},
                  {frtaMiddle | frtaDown | frtaCenter, "Oben", frtaCenter},
                  {frtaDown, "quer", 0}};
  for (const auto& c : horizontal) {
    uint16_t bits = c.before;
    ApplyAlignmentText(bits, c.text);
    EXPECT_EQ(bits, c.after) << c.text;
  }
  for (const auto& c : vertical) {
    uint16_t bits = c.before;
    ApplyVAlignmentText(bits, c.text);
    EXPECT_EQ(bits, c.after) << c.text;
  }
}

TEST(ReportAdapterRules, ShowModeFlags) {
  const std::string original = "Original", size = A("GrößeAnpassen"), bounds = "SeitenAnpassen";
  EXPECT_EQ(ShowModeText(0), original);
  // Keeping the ratio has no effect on the shown mode unless the picture is stretched as well.
  EXPECT_EQ(ShowModeText(flPictureRatio), original);
  EXPECT_EQ(ShowModeText(flStretched | flPictureRatio), size);
  EXPECT_EQ(ShowModeText(flStretched), bounds);
  const struct {
    uint32_t before;
    std::string text;
    bool handled;
    // The extra bit 64 stands for flags outside the show mode, which must survive. "Original"
    // drops just the stretch flag, so 1 + 4 + 64 = 69 becomes 68 and the ratio flag stays.
    uint32_t after;
  } cases[] = {{flStretched | flPictureRatio | 64, original, true, flPictureRatio | 64},
               {0, size, true, flStretched | flPictureRatio},
               {flStretched | flPictureRatio, bounds, true, flStretched},
               {flStretched, "Gross", false, flStretched}};
  for (const auto& c : cases) {
    uint32_t flags = c.before;
    EXPECT_EQ(ApplyShowModeText(flags, c.text), c.handled) << c.text;
    EXPECT_EQ(flags, c.after) << c.text;
  }
}

TEST(ReportAdapterRules, BandTypeNamesAndUnknown) {
  // Indexed by the band type's number, so the order must follow the TfrBandType enumeration.
  const char* const names[] = {
      "Report Titel (Prolog)", "ReportZusammenfassung (Epilog)", "Seitenkopf", "Seitenfuss",
      "KopfbereichHauptdaten", "Hauptdaten", "FussbereichHauptdaten", "KopfbereichDetaildaten", "Detaildaten",
      "FussbereichDetaildaten", "KopfbereichUnterdetaildaten", "Unterdetaildaten", "FussbereichUnterdetaildaten",
      "ÜberlagerterBereich", "Spaltenkopf", "Spaltenfuss", "Gruppenkopf", "Gruppenfuss", "KopfbereichKreuzdaten",
      "Kreuzdaten", "FussbereichKreuzdaten", "Unterformular", "Kein"};
  for (int t = 0; t <= kfrLastBandType; ++t) EXPECT_EQ(BandTypeName(t), A(names[t])) << t;
  EXPECT_EQ(BandTypeName(23), "Unbekannt");
  // The largest value a view's 8-bit BandType can hold, as a damaged or newer report might bring
  // it.
  EXPECT_EQ(BandTypeName(255), "Unbekannt");
  EXPECT_EQ(BandTypeName(-1), "Unbekannt");
}

TEST(ReportAdapterRules, BandRowsByBandType) {
  // Per type 0..22: data set, group condition, new page after, child band.
  const char* const rows[] = {
      "..NC", "..NC", "...C", "....", "...C", "D.NC", "..NC", "...C", "D.NC", "..NC", "..NC", "D.NC",
      "..NC", "...C", "...C", "...C", ".GNC", "...C", "...C", "D..C", "...C", "...C", "...C",
  };
  for (int t = 0; t <= kfrLastBandType; ++t) {
    // The four answers are joined into one string of the same form, so a failure shows the whole
    // row for the type.
    const std::string got = std::string(BandShowsDataSet(t) ? "D" : ".") + (BandShowsGroupCondition(t) ? "G" : ".") +
                            (BandShowsNewPageAfter(t) ? "N" : ".") + (BandShowsChildBand(t) ? "C" : ".");
    EXPECT_EQ(got, rows[t]) << t;
  }
}

TEST(ReportAdapterRules, DataSetPrefixAndChildBands) {
  EXPECT_EQ(DataSetBaseName("FR_Kunden"), "Kunden");
  // A bare prefix leaves an empty base name.
  EXPECT_EQ(DataSetBaseName("FR_"), "");
  EXPECT_EQ(DataSetBaseName(""), "");
  EXPECT_EQ(DataSetBaseName("Kunden"), "Kunden");  // no prefix: shown as it is
  EXPECT_EQ(DataSetReference("Kunden"), "FR_Kunden");

  TfrPage page;
  auto add = [&](const char* name, TfrBandType type) {
    auto b = std::make_unique<TfrBandView>(type);
    b->Name = name;
    page.Add(std::move(b));
  };
  add("Band1", btMasterData);
  add("Kind2", btChild);
  // A memo between the bands shows that other objects are skipped, and "Kind2" standing before
  // "Kind1" shows that the names are not sorted.
  page.Add(std::make_unique<TfrMemoView>());
  add("Kind1", btChild);
  EXPECT_EQ(ChildBandNames(page), (std::vector<std::string>{"Kind2", "Kind1"}));
}

TEST(ReportAdapterRules, ViewTextWithoutFinalLineBreak) {
  EXPECT_EQ(ViewText({"a", "b"}), "a\r\nb");
  EXPECT_EQ(ViewText({}), "");
  EXPECT_EQ(ViewText({"a", ""}), "a\r\n");  // an empty last line is a line of its own
  // An empty text has no lines, but a lone line break is one empty line. As a final break adds no
  // line, {"a", ""} becomes "a\r\n" and comes back as {"a"}.
  const struct {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {{"a\r\nb", {"a", "b"}},     {"a\r\nb\r\n", {"a", "b"}}, {"a\nb\rc", {"a", "b", "c"}},
               {"", {}},                   {"\r\n", {""}},             {"a\r\n\r\nb", {"a", "", "b"}}};
  for (const auto& c : cases) EXPECT_EQ(ViewLines(c.text), c.lines) << c.text;
}

TEST(ReportAdapterRules, PaperListAndOrientation) {
  EXPECT_EQ(OrientationTexts(), (std::vector<std::string>{"Hochformat", "Querformat"}));
  EXPECT_EQ(OrientationFromText("Querformat"), 1);
  EXPECT_EQ(OrientationFromText("quer"), -1);

  EXPECT_EQ(ReportPaperName(9), "A4");
  EXPECT_EQ(ReportPaperName(1), "Letter");
  // A code the list lacks shows as the custom paper, the last entry.
  EXPECT_EQ(ReportPaperName(777), ReportPaperNames().back());
  EXPECT_EQ(ReportPaperNames().back(), "Benutzerdefiniert");

  TfrPage page;
  ASSERT_TRUE(ApplyReportPaperName(page, "A5"));
  EXPECT_EQ(page.PaperSize, 11);
  EXPECT_EQ(page.PaperWidth, 1480);
  EXPECT_EQ(page.PaperHeight, 2100);
  // A width no listed paper set, to prove that choosing the custom paper changes the code and
  // leaves the size alone.
  page.PaperWidth = 1234;
  ASSERT_TRUE(ApplyReportPaperName(page, "Benutzerdefiniert"));
  EXPECT_EQ(page.PaperSize, kfrCustomPaper);
  EXPECT_EQ(page.PaperWidth, 1234);
  EXPECT_FALSE(ApplyReportPaperName(page, "A99"));
  EXPECT_EQ(page.PaperSize, kfrCustomPaper);
  // Every listed code is one the report file's paper table gives or the custom one.
  for (const ReportPaper& p : ReportPaperList()) EXPECT_EQ(ReportPaperName(p.Code), p.Name);
}

}  // namespace
