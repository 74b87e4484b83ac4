// Settings lines and their codes; see VlnPrintSettings.h.
#include "language/print/VlnPrintSettings.h"

#include "foundation/VlnCollation.h"
#include "language/print/VlnPageLayout.h"

namespace {

// ASCII letters only, so an umlaut ends a code.
bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

void SkipBlanks(std::u16string_view line, size_t& pos) {
  while (pos < line.size() && line[pos] == u' ') ++pos;
}

enum class When { Both, Run, Compile, Never };

// Sorts the codes by the phase in which they take effect. A code not listed here works in both
// phases, so a new one that prints or moves the output has to be added to the Run group.
When WhenOf(int code) {
  switch (code) {
    case pscPA: case pscCP: case pscNL: case pscST: case pscNB: case pscGC: case pscHL:
    case pscPS: case pscHF: case pscFL: case pscEV: case pscDY: case pscDX: case pscVL:
      return When::Run;
    case pscAB:
      return When::Compile;
    case pscDF: case pscDB: case pscUnknown:
      return When::Never;
    default:
      return When::Both;
  }
}

void EndPage(TVlnPrintOut& out, const TVlnSettingSwitches& sw) {
  // A PageBreak callback replaces NewPage rather than adding to it, so whoever sets it takes over
  // ending the page.
  if (sw.PageBreak)
    sw.PageBreak();
  else
    out.NewPage();
}

// `given` tells a code written without a number from one written with 0:
// only HL reads the difference ("HL 0" runs to the next rule, "HL" to the
// right margin or the open vertical rule).
void Apply(int code, int32_t value, bool given, bool atCompileTime, TVlnPrintOut& out, TVlnSettingSwitches& sw) {
  When when = WhenOf(code);
  // A code met in the wrong phase is skipped without an error, so the same line can be parsed once
  // at compile time and again at run time.
  if (when == When::Never || (when == When::Run && atCompileTime) || (when == When::Compile && !atCompileTime))
    return;
  bool flag = value != 0;
  // At compile time the metrics are only recorded; scaling waits for the run.
  bool scale = !atCompileTime;
  TVlnPageLayout* layout = out.Layout();
  switch (code) {
    case pscPA:
      out.FreshPage = false;
      // The counter is set to the last column before the page ends, so the page break already sees
      // the columns as used up.
      out.ColumnCounter = out.ColumnCount;
      EndPage(out, sw);
      break;
    case pscEC: sw.ErrorReporting = flag; break;
    case pscMT:
      // Each metric goes to two places: the output's copy feeds the settings block and
      // VlnGetSetting, and the layout, if there is one, acts on it.
      out.SetPageMetric(TVlnPageMetric::TopMargin, value, scale);
      if (layout) layout->SetTopMargin(value, scale);
      break;
    case pscPO:
      out.SetPageMetric(TVlnPageMetric::LeftMargin, value, scale);
      if (layout) layout->SetLeftMargin(value, scale);
      break;
    case pscPL:
      out.SetPageMetric(TVlnPageMetric::PageLength, value, scale);
      if (layout) layout->SetPageLength(value, scale);
      break;
    case pscPW:
      out.SetPageMetric(TVlnPageMetric::PageWidth, value, scale);
      if (layout) layout->SetPageWidth(value, scale);
      break;
    case pscMR:
      out.SetPageMetric(TVlnPageMetric::RightMargin, value, scale);
      if (layout) layout->SetRightMargin(value, scale);
      break;
    case pscMB:
      out.SetPageMetric(TVlnPageMetric::BottomMargin, value, scale);
      if (layout) layout->SetBottomMargin(value, scale);
      break;
    case pscPN: out.SetPage(value); break;
    case pscFF: out.FormFeed = flag; break;
    case pscCP:
      // With a layout, the break needs an open page that is full for the given value. Without one,
      // the lines left decide: CP 5 breaks with 4 lines left but not with 5.
      if (layout ? layout->PageOpen() && layout->IsPageFull(value) : out.LinesLeft() < value) EndPage(out, sw);
      break;
    case pscNL: out.LineFeed = false; break;
    // Stopped also ends the loop in VlnParseSettings, so codes after ST on the same line are not
    // applied.
    case pscST: sw.Aborted = sw.Stopped = true; break;
    case pscGP: out.GP = flag; break;
    case pscHE: out.HE = flag; break;
    case pscAK: sw.AkOption = flag; break;
    // The sense is reversed: NB 1 turns the break check off, and NB alone or NB 0 turns it on.
    case pscNB: sw.BreakCheck = !flag; break;
    // A missing number arrives as 0, so DE alone switches the option on and DE 1 switches it off.
    // AB below works the same way.
    case pscDE: out.DEOption = value == 0; break;
    case pscRW: out.ColumnCount = value; break;
    case pscGC: out.GC = flag; break;
    // The parser reads no minus sign, so -1 cannot come from a written number and is free to mean
    // that none was given.
    case pscHL: out.HorizontalLine(given ? value : -1); break;
    case pscAB: sw.AutomaticLineEnd = value == 0; break;
    case pscPS: out.PS = flag; break;
    case pscMM:
      out.SetMeasureUnit(value);
      if (layout) layout->SetMeasureUnit(value);
      break;
    case pscHF: out.HF = flag; break;
    case pscFL: out.FL = flag; break;
    case pscEV: out.EndVerticalLines(); break;
    case pscDY:
      out.SetDY(value);
      if (layout) layout->SetDY(value);
      break;
    case pscDX:
      out.SetDX(value);
      if (layout) layout->SetDX(value);
      break;
    case pscVL: out.VerticalLine(value); break;
    case pscHT: sw.MarkupConversion = flag; break;
    case pscSV: sw.SolverOption = flag ? 1 : 0; break;
    default: break;
  }
}

}  // namespace

// Only the first two characters count, in any case, so "page" is found as PA. A single letter is
// padded with a blank so that it compares as a full two-character code.
int VlnFindSetting(std::u16string_view text) {
  std::u16string code = VlnUpperCaseW(text.substr(0, 2));
  while (code.size() < 2) code += u' ';
  std::u16string_view codes(VlnPrintSettingCodes);
  // Each code takes two characters plus one separator, hence the step of 3, and its position is
  // its number: a match at offset 6 returns 2. The order of the table must therefore follow the
  // psc constants.
  for (size_t at = 0; at + 2 <= codes.size(); at += 3)
    if (codes.substr(at, 2) == code) return static_cast<int>(at / 3);
  return pscUnknown;
}

TVlnSettingsError VlnParseSettings(std::u16string_view line, bool atCompileTime, TVlnPrintOut& out,
                                   TVlnSettingSwitches& switches) {
  TVlnSettingsError error;
  // Whatever stands before the first period is ignored, and a line without a period is no error
  // and changes nothing.
  size_t pos = line.find(u'.');
  if (pos == std::u16string_view::npos) return error;
  ++pos;
  SkipBlanks(line, pos);
  while (pos < line.size() && !switches.Stopped) {
    size_t codeStart = pos;
    while (pos < line.size() && IsLetter(line[pos])) ++pos;
    std::u16string_view code = line.substr(codeStart, pos - codeStart);
    SkipBlanks(line, pos);
    int32_t value = 0;
    // Has to be noted before the digits are consumed, since value is 0 both for "HL" and for "HL
    // 0".
    const bool given = pos < line.size() && IsDigit(line[pos]);
    while (pos < line.size() && IsDigit(line[pos])) {
      // Once the limit is reached the value stops growing, but the digits are still skipped so
      // that the comma after them is found.
      if (value < kVlnSettingValueLimit) value = value * 10 + (line[pos] - u'0');
      ++pos;
    }
    int number = VlnFindSetting(code);
    if (number == pscUnknown) {
      error.Number = kVlnUnknownSettingError;
      error.Argument = std::u16string(code);
      // The column is one-based and counts from the start of the whole line: a code at index 8 is
      // reported as column 9. Codes before the unknown one have already taken effect and stay so.
      error.Column = static_cast<int32_t>(codeStart) + 1;
      return error;
    }
    Apply(number, value, given, atCompileTime, out, switches);
    SkipBlanks(line, pos);
    // Anything but a comma ends the settings without an error, so free text may follow the last
    // code. A comma at the end of the line is accepted too, because the loop then finds nothing
    // left.
    if (pos >= line.size() || line[pos] != u',') break;
    ++pos;
    SkipBlanks(line, pos);
  }
  return error;
}

// Returns the number that would set the present state, so the reversed codes are turned back: with
// the break check off, NB gives 1. Unknown codes and codes without a readable state, such as PA,
// give 0, which cannot be told from a real 0.
int64_t VlnGetSetting(std::u16string_view text, const TVlnPrintOut& out, const TVlnSettingSwitches& sw) {
  if (!text.empty() && text.front() == u'.') text.remove_prefix(1);
  switch (VlnFindSetting(text)) {
    case pscEC: return sw.ErrorReporting;
    case pscMT: return out.PageMetric(TVlnPageMetric::TopMargin);
    case pscPO: return out.PageMetric(TVlnPageMetric::LeftMargin);
    case pscMR: return out.PageMetric(TVlnPageMetric::RightMargin);
    case pscMB: return out.PageMetric(TVlnPageMetric::BottomMargin);
    case pscPL: return out.PageMetric(TVlnPageMetric::PageLength);
    case pscPW: return out.PageMetric(TVlnPageMetric::PageWidth);
    case pscMM: return out.MeasureUnit();
    case pscFF: return out.FormFeed;
    case pscGP: return out.GP;
    case pscHE: return out.HE;
    case pscAK: return sw.AkOption;
    case pscRW: return out.ColumnCount;
    case pscGC: return out.GC;
    case pscPS: return out.PS;
    case pscHF: return out.HF;
    case pscFL: return out.FL;
    case pscNB: return !sw.BreakCheck;
    case pscDE: return !out.DEOption;
    case pscSV: return sw.SolverOption;
    default: return 0;
  }
}
