// The rules by which the report designer shows report objects in the
// object inspector, free of Qt so that they are tested as tables: lengths
// in the designer's units, the German texts of the enumerations and flag
// groups a report object keeps as bits, which band rows a band type shows,
// and the printer's paper list.  Texts are Windows-1252.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/reports/model/frReport.h"

// The designer's units.
enum TReportDesignerUnits : uint8_t { duPixels = 0, duMillimetres = 1, duInches = 2 };

// Report units (18 per 5 mm) to the units shown and back, rounded to the
// nearest integer with halves to even; inches are whole inches both ways.
int32_t ReportToDisplayUnits(int32_t value, int units);
int32_t DisplayToReportUnits(int32_t value, int units);

// AlignInBand 0 to 7: "Keine", "Links", ... "Aufgelegt".
const std::vector<std::string>& AlignInBandTexts();
// The index of a list text, -1 for any other text.
int AlignInBandFromText(const std::string& text);

// FrameStyle 0 to 5: "Linie" ... "DoppelLinie"; another value shows "Linie".
const std::vector<std::string>& FrameStyleTexts();
std::string FrameStyleText(uint16_t style);
// Sets the view's frame style from a list text (another text sets 0).
// Choosing the double line on a view whose style is not double yet, with no
// fill and a black frame, fills it white, so the two lines stay apart on
// the printed page.
void ApplyFrameStyleText(TfrView& view, const std::string& text);

// The frame-line set the inspector publishes: flLeft bit 0, flTop bit 1,
// flRight bit 2, flBottom bit 3, against the report object's right 1,
// bottom 2, left 4, top 8.
uint32_t FrameLinesToSet(uint8_t frameLines);
uint8_t FrameLinesFromSet(uint32_t set);
// The host's set text with every "flLeft", "flTop", "flRight", "flBottom"
// (any case) made "Links", "Oben", "Rechts", "Unten".
std::string GermanFrameLinesText(const std::string& hostText);
// The German name of a set member ("flTop" -> "Oben"); other names unchanged.
std::string FrameLineMemberText(const std::string& member);

// The memo's horizontal alignment: "Rechts" (bit 1), "Zentriert" (bit 2),
// else "Links"; setting clears both bits first.
const std::vector<std::string>& AlignmentTexts();
std::string AlignmentText(uint16_t bits);
void ApplyAlignmentText(uint16_t& bits, const std::string& text);
// Vertical: "Zentriert" (bit 8), "Unten" (bit 16), else "Oben".
const std::vector<std::string>& VAlignmentTexts();
std::string VAlignmentText(uint16_t bits);
void ApplyVAlignmentText(uint16_t& bits, const std::string& text);

// The picture's show mode by flags 1 (stretched) and 4 (keep ratio):
// "Original", "GrößeAnpassen", "SeitenAnpassen".  Applying another text
// changes nothing and answers false.
const std::vector<std::string>& ShowModeTexts();
std::string ShowModeText(uint32_t flags);
bool ApplyShowModeText(uint32_t& flags, const std::string& text);

// Band types 0 to 22 by their German names; any other "Unbekannt".
std::string BandTypeName(int bandType);

// Which band rows a band type shows.
bool BandShowsDataSet(int bandType);        // master, detail, subdetail and cross data
bool BandShowsGroupCondition(int bandType);  // group headers
bool BandShowsNewPageAfter(int bandType);
bool BandShowsChildBand(int bandType);       // all but page footers

// A data band keeps its data set as the report data set's name, "FR_"
// followed by the table's base name; the inspector shows and lists the base
// names.  A reference without the prefix is shown as it is.
std::string DataSetBaseName(const std::string& reference);
std::string DataSetReference(const std::string& baseName);

// The names of the page's child bands, in page order.
std::vector<std::string> ChildBandNames(const TfrPage& page);

// A view's text as one text: its lines joined by CR LF, without a final
// line break; and back (CR LF, LF or CR end a line; a final line break adds
// no empty line).
std::string ViewText(const std::vector<std::string>& lines);
std::vector<std::string> ViewLines(const std::string& text);

// "Hochformat", "Querformat".
const std::vector<std::string>& OrientationTexts();
int OrientationFromText(const std::string& text);

// The report printer's paper list: a name, its paper code and its size in
// 0.1 mm (portrait).  The last entry is the custom paper, without a size.
struct ReportPaper {
  const char* Name;
  int32_t Code;
  int32_t Width, Height;
};
const std::vector<ReportPaper>& ReportPaperList();
std::vector<std::string> ReportPaperNames();
// The name of the code; the list's last name for a code it lacks.
std::string ReportPaperName(int32_t code);
// Sets the page's paper code (and a listed paper's size) from a listed
// name; false, nothing changed, for another text.
bool ApplyReportPaperName(TfrPage& page, const std::string& name);
