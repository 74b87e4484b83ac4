// Settings lines and font definitions as tables of cases: every code with
// its effect at compile time and at run time, the value syntax, the stop at
// an unknown code, and the font table's replacing, defaults and limits.
#include "language/print/VlnPrintSettings.h"

#include <gtest/gtest.h>

#include "foundation/testsupport/FuzzCorpus.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/hvCodePage.h"
#include "language/print/testsupport/PrintSettingsFuzzing.h"
#include "language/print/VlnPageLayout.h"
#include "language/print/VlnPrintHooks.h"
#include "language/print/testsupport/RecordingPrintOut.h"

namespace {

// The code table is one string in steps of three characters, so 34 codes need exactly 102. The
// size is asserted first because the loop cuts each code out at position n * 3: EC, for example,
// starts at 3 and must give number 1.
TEST(PrintSettings, CodesAreFoundByTheirPositionInAnyCase) {
  std::u16string_view codes(VlnPrintSettingCodes);
  ASSERT_EQ(codes.size(), 102u);
  for (int n = 0; n < 34; ++n) {
    std::u16string code(codes.substr(size_t(n) * 3, 2));
    EXPECT_EQ(VlnFindSetting(code), n);
    std::u16string lower = code;
    // The codes consist of the letters A to Z, where adding 32 gives the small letter: 'P' is 80
    // and 'p' is 112.
    for (char16_t& c : lower) c = static_cast<char16_t>(c + 32);
    EXPECT_EQ(VlnFindSetting(lower), n);
  }
  EXPECT_EQ(VlnFindSetting(u"SV"), pscSV);
  EXPECT_EQ(VlnFindSetting(u"PAGE"), pscPA);  // the first two characters count
  // Pairs such as "A|" do occur in the table, at position 1 inside "PA|", but they straddle a
  // separator. A plain search would accept them, so a hit has to lie on a multiple of three. A
  // single "P" is padded with a blank and matches no code. 34 is pscUnknown.
  for (const char16_t* unknown : {u"", u"P", u"XY", u"|P", u"A|", u"C|"}) EXPECT_EQ(VlnFindSetting(unknown), 34);
}

// One settings line, the phase it is applied in and what it must leave behind. The last three
// members default to success, so a case spells them out when its line stops at an unknown code.
struct LineCase {
  const char16_t* line;
  bool atCompileTime;
  std::vector<std::pair<const char16_t*, int64_t>> settings;  // read back with VlnGetSetting
  // Compared as a whole, so an empty list also demands that the line caused no recorded call.
  std::vector<std::string> log;
  int error = 0;
  const char16_t* argument = u"";
  int32_t column = 0;
};

TEST(PrintSettings, SettingsLines) {
  // A value takes further digits while it is below 6500: 64999 passes 6499, still below, and takes
  // its last digit; 99999 stops at 9999 and 6500000 at 6500. Columns count from 1, so QQ in ".PO
  // 5, QQ 1, PL 3" is reported at 8.
  const LineCase cases[] = {
      {u".PO 10, PL 72", true, {{u"PO", 10}, {u"PL", 72}}, {}},
      {u".PO 10, PL 72", false, {{u"PO", 10}, {u"PL", 72}}, {"scale", "scale"}},
      {u".po10,pl 72", true, {{u"PO", 10}, {u"PL", 72}}, {}},
      {u"   .  MT 3 , MR 4 ,MB 5,PW 80", true, {{u"MT", 3}, {u"MR", 4}, {u"MB", 5}, {u"PW", 80}}, {}},
      {u".PW", true, {{u"PW", 0}}, {}},
      {u".PL 64999", true, {{u"PL", 64999}}, {}},
      {u".PL 6500000", true, {{u"PL", 6500}}, {}},
      {u".PL 99999", true, {{u"PL", 9999}}, {}},
      {u".PO 5 PL 6", true, {{u"PO", 5}, {u"PL", 0}}, {}},  // no comma: the line ends
      {u".PO 5,", true, {{u"PO", 5}}, {}},
      {u"no settings", true, {{u"PO", 0}}, {}},
      {u".EC 1", true, {{u"EC", 1}}, {}},
      {u".EC 1", false, {{u"EC", 1}}, {}},
      {u".NB 1", false, {{u"NB", 1}}, {}},
      {u".NB 1", true, {{u"NB", 0}}, {}},  // run time only
      {u".NB 0", false, {{u"NB", 0}}, {}},
      {u".DE 0", true, {{u"DE", 0}}, {}},
      {u".DE 1", true, {{u"DE", 1}}, {}},
      {u".FF 1, GP 2, HE 1, AK 1, RW 3, SV 1, MM 10", true,
       {{u"FF", 1}, {u"GP", 1}, {u"HE", 1}, {u"AK", 1}, {u"RW", 3}, {u"SV", 1}, {u"MM", 10}}, {}},
      {u".GC 1, PS 1, HF 1, FL 1", false, {{u"GC", 1}, {u"PS", 1}, {u"HF", 1}, {u"FL", 1}}, {}},
      {u".GC 1, PS 1, HF 1, FL 1", true, {{u"GC", 0}, {u"PS", 0}, {u"HF", 0}, {u"FL", 0}}, {}},
      {u".HL 0", false, {}, {"hl 0"}},   // to the next rule
      {u".HL", false, {}, {"hl -1"}},    // no number: to the margin
      {u".HL, EV", false, {}, {"hl -1", "ev"}},
      {u".HL 12", false, {}, {"hl 12"}},
      {u".HL 12, VL 3, EV, PA", true, {}, {}},
      {u".VL 3, EV", false, {}, {"vl 3", "ev"}},
      {u".PA", false, {}, {"page"}},
      {u".PAGE", false, {}, {"page"}},
      {u".CP 61", false, {}, {"page"}},
      {u".CP 60", false, {}, {}},
      {u".DF 3, DB 4, PN 0", false, {{u"DF", 0}, {u"DB", 0}, {u"PN", 0}}, {}},
      {u".ST, PO 5", false, {{u"PO", 0}}, {}},  // stopped: the rest is not applied
      {u".XX 5", true, {}, {}, 82, u"XX", 2},
      {u".PO 5, QQ 1, PL 3", true, {{u"PO", 5}, {u"PL", 0}}, {}, 82, u"QQ", 8},
      {u".P 5", false, {}, {}, 82, u"P", 2},
      {u". 5", true, {}, {}, 82, u"", 3},
      {u".PO 5, Ö 1", true, {{u"PO", 5}}, {}, 82, u"", 8},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(hvWideToUtf8(c.line) + (c.atCompileTime ? " (compile)" : " (run)"));
    // Each case gets a fresh output and fresh switches. Settings and log would otherwise carry
    // over, and the ST case would leave Stopped set and so silence the lines after it.
    TRecordingPrintOut out(1, nullptr);
    TVlnSettingSwitches switches;
    TVlnSettingsError error = VlnParseSettings(c.line, c.atCompileTime, out, switches);
    EXPECT_EQ(error.Number, c.error);
    EXPECT_EQ(error.Argument, c.argument);
    EXPECT_EQ(error.Column, c.column);
    // Values are read back after a failing line too: the codes ahead of the error must have taken
    // effect, those behind it must not.
    for (const auto& [code, value] : c.settings) EXPECT_EQ(VlnGetSetting(code, out, switches), value) << hvWideToUtf8(code);
    EXPECT_EQ(out.Log, c.log);
  }
}

// Runs a compile-time line and then run-time lines on the same output and switches, so each check
// also shows what the earlier line left in place.
TEST(PrintSettings, StateOutsideTheReadableSettings) {
  TRecordingPrintOut out(1, nullptr);
  TVlnSettingSwitches sw;
  out.ColumnCount = 3;
  // FreshPage starts as true so that the run-time line below has something to clear; the 3 columns
  // are the value the column counter must show after it.
  out.FreshPage = true;
  ASSERT_EQ(VlnParseSettings(u".NL, DY 5, DX 6, PN 7, HT 1, AB 1", true, out, sw).Number, 0);
  EXPECT_TRUE(out.LineFeed);  // NL, DY and DX act at run time only
  EXPECT_EQ(out.DY(), 0);
  EXPECT_EQ(out.Page(), 7);
  EXPECT_TRUE(sw.MarkupConversion);
  EXPECT_FALSE(sw.AutomaticLineEnd);
  // The same codes at run time. AB now has the opposite value of the compile-time line, so the
  // switch would change if AB acted here as well.
  ASSERT_EQ(VlnParseSettings(u".NL, DY 5, DX 6, AB 0, PA", false, out, sw).Number, 0);
  EXPECT_FALSE(out.LineFeed);
  EXPECT_EQ(out.DY(), 5);
  EXPECT_EQ(out.DX(), 6);
  EXPECT_FALSE(sw.AutomaticLineEnd);  // AB acts at compile time only
  EXPECT_FALSE(out.FreshPage);
  EXPECT_EQ(out.ColumnCounter, 3);
  EXPECT_FALSE(sw.Stopped);
  // ST is not an error: the number stays 0 and the stop shows in the two switches alone.
  ASSERT_EQ(VlnParseSettings(u".ST", false, out, sw).Number, 0);
  EXPECT_TRUE(sw.Stopped);
  EXPECT_TRUE(sw.Aborted);
  // A stopped session applies nothing more.
  VlnParseSettings(u".PO 9", false, out, sw);
  // Stopped is still set from the line before, so PO 9 must not have been stored. The leading "."
  // in the name is skipped by the lookup.
  EXPECT_EQ(VlnGetSetting(u".PO", out, sw), 0);
  // PA is an action without a value and reads as 0; an unknown name gives 0 as well instead of an
  // error.
  EXPECT_EQ(VlnGetSetting(u"PA", out, sw), 0);
  EXPECT_EQ(VlnGetSetting(u"nonsense", out, sw), 0);
}

struct FontCase {
  std::u16string definition;
  int result;
  TVlnPrintFont font;  // expected, when the result is 0
};

TEST(PrintFonts, Definitions) {
  std::u16string longName(45, u'n');
  std::u16string longFace(45, u'f');
  // A size that is missing, empty or not a number becomes 12. The style letters work in either
  // case, and F and K switch on bold and italic just as b and i do. Name and face are each cut to
  // 40 characters. A definition without "=" gives 2.
  const FontCase cases[] = {
      {u"h3=Arial,14,bi", 0, {u"h3", u"Arial", 14, true, true, false}},
      {u"x=Courier", 0, {u"x", u"Courier", 12, false, false, false}},
      {u"x=Courier,9", 0, {u"x", u"Courier", 9, false, false, false}},
      {u"  x  = Courier New  ,10,FKU", 0, {u"x", u" Courier New", 10, true, true, true}},
      {u"y=Arial,,u", 0, {u"y", u"Arial", 12, false, false, true}},
      {u"y=Arial,abc,n", 0, {u"y", u"Arial", 12, false, false, false}},
      {u"z=", 0, {u"z", u"", 12, false, false, false}},
      {longName + u"=" + longFace + u",8,b", 0, {longName.substr(0, 40), longFace.substr(0, 40), 8, true}},
      {u"noequals,12,b", 2, {}},
      {u"", 2, {}},
  };
  for (const FontCase& c : cases) {
    SCOPED_TRACE(hvWideToUtf8(c.definition));
    // A new table for each case, so the font under test is the one entry, at index 0.
    TVlnFontTable fonts;
    EXPECT_EQ(fonts.DefineFont(c.definition), c.result);
    // A refused definition must not leave a half-filled entry behind. With no entry there is
    // nothing to compare, hence the continue.
    if (c.result != 0) {
      EXPECT_EQ(fonts.Count(), 0u);
      continue;
    }
    ASSERT_EQ(fonts.Count(), 1u);
    const TVlnPrintFont& f = fonts.Font(0);
    EXPECT_EQ(f.Name, c.font.Name);
    EXPECT_EQ(f.Face, c.font.Face);
    EXPECT_EQ(f.Size, c.font.Size);
    EXPECT_EQ(f.Bold, c.font.Bold);
    EXPECT_EQ(f.Italic, c.font.Italic);
    EXPECT_EQ(f.Underline, c.font.Underline);
  }
}

TEST(PrintFonts, DefaultsReplacingAndTheLimit) {
  TRecordingPrintOut out(1, nullptr);
  TVlnFontTable& fonts = out.Fonts();
  // Defined before the defaults are loaded to show that loading them empties the table: the count
  // below is 6, not 7.
  fonts.DefineFont(u"extra=Arial");
  fonts.DefaultFonts();
  ASSERT_EQ(fonts.Count(), 6u);
  struct Expected {
    const char16_t *name, *face;
    int32_t size;
    bool bold;
  } defaults[] = {{u"h1", u"Times New Roman", 24, true}, {u"h2", u"Arial", 16, true},
                  {u"n1", u"Times New Roman", 12, false}, {u"n2", u"Arial", 12, false},
                  {u"f1", u"Courier New", 12, false}, {u"f2", u"FixedSys", 9, true}};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(fonts.Font(i).Name, defaults[i].name);
    EXPECT_EQ(fonts.Font(i).Face, defaults[i].face);
    EXPECT_EQ(fonts.Font(i).Size, defaults[i].size);
    EXPECT_EQ(fonts.Font(i).Bold, defaults[i].bold);
    EXPECT_FALSE(fonts.Font(i).Italic || fonts.Font(i).Underline);
  }
  EXPECT_EQ(fonts.DefineFont(u"h1=Arial,30,i"), 0);
  // The name is matched without regard to case, so "N2" replaces the default "n2" at index 3 and
  // the count stays 6.
  EXPECT_EQ(fonts.DefineFont(u"N2=Verdana"), 0);
  EXPECT_EQ(fonts.Count(), 6u);
  EXPECT_EQ(fonts.Font(0).Face, u"Arial");
  EXPECT_EQ(fonts.Font(0).Size, 30);
  EXPECT_TRUE(fonts.Font(0).Italic);
  EXPECT_EQ(fonts.Font(3).Face, u"Verdana");
  // The table's own index counts from 0 and uses -1 for a missing name; TVlnPrintText::FindFont
  // adds 1 to it.
  EXPECT_EQ(fonts.FindFont(u"F2"), 5);
  EXPECT_EQ(fonts.FindFont(u"f3"), -1);
  // Fills the six defaults up to 50 entries. As the loop starts at 6, each number equals the
  // entry's index, which is why "font49" is later read at index 49.
  for (int i = 6; i < 50; ++i) ASSERT_EQ(fonts.DefineFont(u"font" + hvAsciiToWide(std::to_string(i)) + u"=Arial"), 0);
  // A full table answers 1, which keeps it apart from the 2 of a definition without "=".
  EXPECT_EQ(fonts.DefineFont(u"one more=Arial"), 1);
  EXPECT_EQ(fonts.Count(), 50u);
  EXPECT_EQ(fonts.DefineFont(u"font49=Courier,7"), 0);  // replacing still works when full
  EXPECT_EQ(fonts.Font(49).Size, 7);
}

// The fuzz target's corpus, replayed in every build.
TEST(PrintSettings, TheFuzzCorpusAppliesOrFailsCleanly) {
  const std::string corpus = "fuzz_print_settings";
  int seeds = 0;
  for (const FuzzInput& entry : ReadFuzzCorpus(corpus)) {
    std::string bytes(entry.bytes.begin(), entry.bytes.end());
    EXPECT_TRUE(print_settings_fuzzing::AppliesOrFailsCleanly(bytes)) << entry.name;
    ++seeds;
  }
  // Without this check an empty corpus would pass, since the loop above would run no checks.
  EXPECT_GT(seeds, 0);
}

// An output with a page layout: settings act on it at once.  "A" is
// 30 x 50 at 300 dpi on a sheet of 2480 x 3508.
class TLayoutPrintOut : public TRecordingPrintOut {
 public:
  using TRecordingPrintOut::TRecordingPrintOut;
  // Handing out the page lets the settings reach the layout directly; the test reads the results
  // from the same object.
  TVlnPageLayout* Layout() override { return &Page; }
  TVlnPageLayout Page;
};

void LayoutExtent(const uint16_t*, int32_t, int32_t* w, int32_t* h) { *w = 30, *h = 50; }
void LayoutResolution(int32_t* x, int32_t* y) { *x = *y = 300; }
void LayoutSheet(int32_t* w, int32_t* l) { *w = 2480, *l = 3508; }

TEST(PrintSettings, SettingsActOnThePageLayout) {
  // The hooks are shared by the whole process, so they are saved here and put back at the end. The
  // checks in between are EXPECT, which do not return early and so cannot skip the restoring.
  const TVlnPrintHookSet saved = VlnPrintHooks();
  VlnPrintHooks() = TVlnPrintHookSet{};
  VlnPrintHooks().TextExtent = LayoutExtent;
  VlnPrintHooks().Resolution = LayoutResolution;
  VlnPrintHooks().SheetSize = LayoutSheet;
  struct TCase {
    const char16_t* Line;
    bool AtCompileTime;
    bool PageOpen;
    int32_t Y;  // where the line leaves the print position (starts at 100)
    // Lines count 50 units each: MT 5 gives a top margin of 250 and PL 20 a page length of 1000.
    // After MM 10 the value is in millimetres: PO 25 gives 25 / 25.4 x 300, which is 295.
    int32_t Top, Left, PageLength, DX, DY;
    std::vector<std::string> Log;
  } cases[] = {
      {u".MT 5", false, true, 250, 250, 0, 3508, 30, 25, {"scale"}},  // moves y at once
      {u".MT 5", true, true, 100, 0, 0, 3508, 30, 25, {}},      // compiled: stored only
      {u".MM 10, PO 25", false, true, 100, 0, 295, 3508, 30, 25, {"scale"}},
      {u".MM 10, MT 25", true, true, 100, 0, 0, 3508, 30, 25, {}},
      {u".PL 20", false, true, 100, 0, 0, 1000, 30, 25, {"scale"}},
      {u".PL 20", true, true, 100, 0, 0, 3508, 30, 25, {}},
      {u".DX 7, DY 9", false, true, 100, 0, 0, 3508, 7, 9, {}},
      {u".CP 68", false, true, 100, 0, 0, 3508, 30, 25, {}},     // 100 + 68 x 50 = 3500 fits
      {u".CP 69", false, true, 100, 0, 0, 3508, 30, 25, {"page"}},
      {u".CP 69", false, false, 100, 0, 0, 3508, 30, 25, {}},    // no page open
  };
  for (const TCase& c : cases) {
    TLayoutPrintOut out(1, nullptr);
    out.LinesLeftOnPage = 0;  // the layout's test decides, not the line count
    out.Page.ReadSheetSize();
    out.Page.SetupPage(0);
    // 100 differs from the margins the cases set, so a position that moved can be told from one
    // that stayed: MT 5 at run time takes y to 250, while at compile time it remains 100.
    out.Page.SetY(100);
    out.Page.SetPageOpen(c.PageOpen);
    TVlnSettingSwitches switches;
    EXPECT_EQ(VlnParseSettings(c.Line, c.AtCompileTime, out, switches).Number, 0);
    const std::string what = hvWideToUtf8(c.Line) + (c.AtCompileTime ? " compiled" : " run");
    EXPECT_EQ(out.Page.Y(), c.Y) << what;
    EXPECT_EQ(out.Page.TopMargin(), c.Top) << what;
    EXPECT_EQ(out.Page.LeftMargin(), c.Left) << what;
    EXPECT_EQ(out.Page.PageLength(), c.PageLength) << what;
    EXPECT_EQ(out.Page.DX(), c.DX) << what;
    EXPECT_EQ(out.Page.DY(), c.DY) << what;
    EXPECT_EQ(out.Log, c.Log) << what;
  }
  VlnPrintHooks() = saved;
}

}  // namespace
