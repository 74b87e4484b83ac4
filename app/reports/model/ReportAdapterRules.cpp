/*
 * Turns a report's stored values into the German texts and whole display numbers of a property
 * inspector, and edited texts back into values. The choice lists are built once, on first use, in
 * the 8-bit code page, so a text must arrive in that encoding to be found. Several lists are
 * looked up by position, and the position is the stored value or picks the branch, so their order
 * must not change. Reading a value outside a list yields a default text; writing an unknown text
 * yields a default or reports failure, depending on the property. Further rules cover band types,
 * data set names, memo lines and paper sizes.
 */
#include "app/reports/model/ReportAdapterRules.h"

#include <cmath>

#include "foundation/hvCodePage.h"

namespace {

// The texts are written here in UTF-8 and kept as the inspector's 8-bit text.
std::vector<std::string> Ansi(std::initializer_list<const char*> utf8) {
  std::vector<std::string> texts;
  for (const char* t : utf8) texts.push_back(hvUtf8ToAnsi(t));
  return texts;
}

int IndexOf(const std::vector<std::string>& list, const std::string& text) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == text) return static_cast<int>(i);
  return -1;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool StartsWithIgnoringCase(const std::string& text, size_t at, const std::string& prefix) {
  // Callers keep at within the text; a larger one would wrap the unsigned difference and get past
  // this check.
  if (text.size() - at < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Lower(text[at + i]) != Lower(prefix[i])) return false;
  return true;
}

}  // namespace

// 18 report units are 5 mm, so 36 units show as 10. Results are whole numbers and a round trip can
// shift a value: 8 units show as 2 mm, which convert back to 7 units.
int32_t ReportToDisplayUnits(int32_t value, int units) {
  switch (units) {
    case duMillimetres: return static_cast<int32_t>(std::nearbyint(value / 18.0 * 5.0));
    case duInches: return static_cast<int32_t>(std::nearbyint(value / 18.0 * 5.0 / 25.4));
    default: return value;
  }
}

int32_t DisplayToReportUnits(int32_t value, int units) {
  switch (units) {
    case duMillimetres: return static_cast<int32_t>(std::nearbyint(value / 5.0 * 18.0));
    // One inch is 25.4 / 5 * 18 = 91.44 units and is stored as 91.
    case duInches: return static_cast<int32_t>(std::nearbyint(value * 25.4 / 5.0 * 18.0));
    default: return value;
  }
}

const std::vector<std::string>& AlignInBandTexts() {
  static const std::vector<std::string> kTexts =
      Ansi({"Keine", "Links", "Rechts", "Zentriert", "Breite", "Unten", "Oben", "Aufgelegt"});
  return kTexts;
}

// The position in the list is the result, -1 for a text that is not in it; case and encoding must
// match exactly.
int AlignInBandFromText(const std::string& text) { return IndexOf(AlignInBandTexts(), text); }

const std::vector<std::string>& FrameStyleTexts() {
  static const std::vector<std::string> kTexts =
      Ansi({"Linie", "Striche", "Punkte", "StrichPunkt", "StrichPunktPunkt", "DoppelLinie"});
  return kTexts;
}

// A style past the end of the list shows as the first one, "Linie".
std::string FrameStyleText(uint16_t style) {
  const auto& texts = FrameStyleTexts();
  return style < texts.size() ? texts[style] : texts[0];
}

void ApplyFrameStyleText(TfrView& view, const std::string& text) {
  constexpr uint16_t kDouble = 5;
  const int index = IndexOf(FrameStyleTexts(), text);
  const uint16_t style = index < 0 ? 0 : static_cast<uint16_t>(index);
  // Only the change to the double line fills the view white, and only if it has no fill and a
  // black frame. The old style is tested here, so FrameStyle must be assigned afterwards. Leaving
  // the double line keeps the white fill.
  if (style == kDouble && view.FrameStyle != kDouble && view.FillColor == kfrNoColor && view.FrameColor == kfrBlack)
    view.FillColor = kfrWhite;
  view.FrameStyle = style;
}

// The set numbers its members left, top, right, bottom from bit 0, independent of the frb values:
// left and right together give 1 + 4 = 5.
uint32_t FrameLinesToSet(uint8_t frameLines) {
  uint32_t set = 0;
  if (frameLines & frbLeft) set |= 1;
  if (frameLines & frbTop) set |= 2;
  if (frameLines & frbRight) set |= 4;
  if (frameLines & frbBottom) set |= 8;
  return set;
}

uint8_t FrameLinesFromSet(uint32_t set) {
  uint8_t lines = 0;
  if (set & 1) lines |= frbLeft;
  if (set & 2) lines |= frbTop;
  if (set & 4) lines |= frbRight;
  if (set & 8) lines |= frbBottom;
  return lines;
}

// Scans once from left to right, replacing each member name in any letter case and copying other
// characters, so "[flLeft,flTop]" becomes "[Links,Oben]".
std::string GermanFrameLinesText(const std::string& hostText) {
  static const std::pair<const char*, const char*> kNames[] = {
      {"flLeft", "Links"}, {"flTop", "Oben"}, {"flRight", "Rechts"}, {"flBottom", "Unten"}};
  std::string out;
  size_t i = 0;
  while (i < hostText.size()) {
    bool replaced = false;
    for (const auto& [english, german] : kNames) {
      if (StartsWithIgnoringCase(hostText, i, english)) {
        out += german;
        i += std::string(english).size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += hostText[i++];
  }
  return out;
}

std::string FrameLineMemberText(const std::string& member) {
  const std::string german = GermanFrameLinesText(member);
  // Only a whole member name is renamed.
  return german == "Links" || german == "Oben" || german == "Rechts" || german == "Unten" ? german : member;
}

const std::vector<std::string>& AlignmentTexts() {
  static const std::vector<std::string> kTexts = Ansi({"Links", "Rechts", "Zentriert"});
  return kTexts;
}

// Right wins when both bits are set; neither bit means left.
std::string AlignmentText(uint16_t bits) {
  if (bits & frtaRight) return "Rechts";
  if (bits & frtaCenter) return "Zentriert";
  return "Links";
}

void ApplyAlignmentText(uint16_t& bits, const std::string& text) {
  // Both bits are cleared first so that only one can remain; other bits of the word stay, and an
  // unknown text ends up as left.
  bits &= static_cast<uint16_t>(~(frtaRight | frtaCenter));
  if (text == "Rechts") bits |= frtaRight;
  else if (text == "Zentriert") bits |= frtaCenter;
}

const std::vector<std::string>& VAlignmentTexts() {
  static const std::vector<std::string> kTexts = Ansi({"Oben", "Unten", "Zentriert"});
  return kTexts;
}

std::string VAlignmentText(uint16_t bits) {
  // The middle bit is tested first and so wins over the bottom bit.
  if (bits & frtaMiddle) return "Zentriert";
  if (bits & frtaDown) return "Unten";
  return "Oben";
}

void ApplyVAlignmentText(uint16_t& bits, const std::string& text) {
  bits &= static_cast<uint16_t>(~(frtaMiddle | frtaDown));
  if (text == "Zentriert") bits |= frtaMiddle;
  else if (text == "Unten") bits |= frtaDown;
}

const std::vector<std::string>& ShowModeTexts() {
  static const std::vector<std::string> kTexts = Ansi({"Original", "GrößeAnpassen", "SeitenAnpassen"});
  return kTexts;
}

std::string ShowModeText(uint32_t flags) {
  const auto& texts = ShowModeTexts();
  // Without flStretched the ratio flag has no say, which is why choosing "Original" may leave it
  // set.
  if ((flags & flStretched) == 0) return texts[0];
  return (flags & flPictureRatio) != 0 ? texts[1] : texts[2];
}

// An unknown text returns false and leaves the flags as they were.
bool ApplyShowModeText(uint32_t& flags, const std::string& text) {
  switch (IndexOf(ShowModeTexts(), text)) {
    case 0: flags &= ~flStretched; return true;
    case 1: flags |= flStretched | flPictureRatio; return true;
    case 2: flags = (flags | flStretched) & ~flPictureRatio; return true;
    default: return false;
  }
}

// The band type is the index into the names, so their order has to follow the band type values;
// numbers outside the list give "Unbekannt".
std::string BandTypeName(int bandType) {
  static const std::vector<std::string> kNames = Ansi({
      "Report Titel (Prolog)", "ReportZusammenfassung (Epilog)", "Seitenkopf", "Seitenfuss",
      "KopfbereichHauptdaten", "Hauptdaten", "FussbereichHauptdaten", "KopfbereichDetaildaten", "Detaildaten",
      "FussbereichDetaildaten", "KopfbereichUnterdetaildaten", "Unterdetaildaten", "FussbereichUnterdetaildaten",
      "ÜberlagerterBereich", "Spaltenkopf", "Spaltenfuss", "Gruppenkopf", "Gruppenfuss", "KopfbereichKreuzdaten",
      "Kreuzdaten", "FussbereichKreuzdaten", "Unterformular", "Kein"});
  return bandType >= 0 && bandType < static_cast<int>(kNames.size()) ? kNames[bandType] : "Unbekannt";
}

bool BandShowsDataSet(int t) { return t == btMasterData || t == btDetailData || t == btSubDetailData || t == btCrossData; }

bool BandShowsGroupCondition(int t) { return t == btGroupHeader; }

bool BandShowsNewPageAfter(int t) {
  switch (t) {
    case btPageHeader:
    case btPageFooter:
    case btMasterHeader:
    case btDetailHeader:
    case btOverlay:
    case btColumnHeader:
    case btColumnFooter:
      return false;
    default:
      // Relies on the order of the band types: those from btGroupFooter on do not show the
      // property, the earlier ones do unless listed above.
      return t < btGroupFooter;
  }
}

bool BandShowsChildBand(int t) { return t != btPageFooter; }

std::string DataSetBaseName(const std::string& reference) {
  // Cuts one leading "FR_", in capitals only: "FR_Kunden" gives "Kunden". Shorter or empty names
  // simply fail the comparison and come back whole.
  return reference.compare(0, 3, "FR_") == 0 ? reference.substr(3) : reference;
}

// Adds the prefix without looking for one, so pass a base name, not a reference.
std::string DataSetReference(const std::string& baseName) { return "FR_" + baseName; }

std::vector<std::string> ChildBandNames(const TfrPage& page) {
  std::vector<std::string> names;
  // IsBand has to be asked first because the cast to TfrBandView is unchecked.
  for (const TfrView* v : page.Objects())
    if (v->IsBand() && static_cast<const TfrBandView*>(v)->BandType == btChild) names.push_back(v->Name);
  return names;
}

std::string ViewText(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  return text;
}

// Accepts CR, LF or the pair as one break. Empty lines between breaks are kept, but a break at the
// very end adds no line: "a\r\n\r\nb\r\n" gives "a", "" and "b".
std::vector<std::string> ViewLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      // Skips the LF of a pair, which would otherwise count as a second break.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

const std::vector<std::string>& OrientationTexts() {
  static const std::vector<std::string> kTexts = Ansi({"Hochformat", "Querformat"});
  return kTexts;
}

int OrientationFromText(const std::string& text) { return IndexOf(OrientationTexts(), text); }

const std::vector<ReportPaper>& ReportPaperList() {
  // Sizes are in tenths of a millimetre, A4 being 2100 by 2970. The custom entry must stay last,
  // as it is the fallback for unknown codes, and its zero width marks it as having no size of its
  // own.
  static const std::vector<ReportPaper> kPapers = {
      {"Letter", 1, 2159, 2794},
      {"Legal", 5, 2159, 3556},
      {"A3", 8, 2970, 4200},
      {"A4", 9, 2100, 2970},
      {"A5", 11, 1480, 2100},
      {"B4", 12, 2500, 3540},
      {"B5", 13, 1820, 2570},
      {"Quarto", 15, 2150, 2750},
      {"Umschlag DL", 27, 1100, 2200},
      {"Umschlag C5", 28, 1620, 2290},
      {"Umschlag C3", 29, 3240, 4580},
      {"Umschlag C4", 30, 2290, 3240},
      {"Umschlag C6", 31, 1140, 1620},
      {"Umschlag C65", 32, 1140, 2290},
      {"Umschlag B4", 33, 2500, 3530},
      {"Umschlag B5", 34, 1760, 2500},
      {"Umschlag B6", 35, 1760, 1250},
      {"Umschlag Italien", 36, 1100, 2300},
      {"Postkarte", 43, 1000, 1480},
      {"Benutzerdefiniert", kfrCustomPaper, 0, 0},
  };
  return kPapers;
}

std::vector<std::string> ReportPaperNames() {
  std::vector<std::string> names;
  for (const ReportPaper& p : ReportPaperList()) names.emplace_back(p.Name);
  return names;
}

std::string ReportPaperName(int32_t code) {
  for (const ReportPaper& p : ReportPaperList())
    if (p.Code == code) return p.Name;
  return ReportPaperList().back().Name;
}

// Names must match exactly; for an unknown one the page stays untouched and the result is false.
bool ApplyReportPaperName(TfrPage& page, const std::string& name) {
  for (const ReportPaper& p : ReportPaperList()) {
    if (name != p.Name) continue;
    page.PaperSize = p.Code;
    // The custom paper keeps the page's size: it is the size the user gave.
    if (p.Width > 0) {
      page.PaperWidth = p.Width;
      page.PaperHeight = p.Height;
    }
    return true;
  }
  return false;
}
