/*
 * Presents the objects and pages of a report to a property inspector: German names and value
 * texts, choice lists, editor kinds and typed properties. MakeViewAdapter picks the adapter for a
 * view by its kind; an adapter keeps plain pointers to the view or page and to the designer, and
 * writes edits straight into the model. Lengths are converted between report units and the display
 * units given at construction. Most setters then tell the designer through Changed. The derived
 * view adapters answer for their own property names and pass the rest to TfrViewAsInspectable.
 */
#include "app/reports/adapters/frViewAdapters.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "app/reports/model/ReportAdapterRules.h"
#include "app/ui/QelAnsiText.h"
#include "foundation/hvCodePage.h"

using namespace QelReportTypes;

namespace {

// The tables are UTF-8 literals while the inspector's strings are ANSI, so a hit is converted. The
// fallback is returned as it came and must already be ANSI.
std::string Lookup(const std::map<std::string, std::string>& names, const std::string& name, const std::string& fallback) {
  const auto it = names.find(name);
  return it == names.end() ? fallback : hvUtf8ToAnsi(it->second);
}

bool OneOf(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

}  // namespace

// ---- the common view part

TfrViewAsInspectable::TfrViewAsInspectable(ReportDesignerHost* designer, TfrView* view, int units)
    : Designer_(designer), View_(view), Units_(units) {}

// Without a designer the edit still reaches the view, but nobody is told. With redraw false the
// designer hears of a change that does not show on the page.
void TfrViewAsInspectable::Changed(bool redraw) {
  if (Designer_ != nullptr) Designer_->ReportChangedByAdapter(redraw);
}

// The length properties go through this pair in both directions, so the model holds report units
// whatever unit is displayed.
int32_t TfrViewAsInspectable::ToDisplay(int32_t v) const { return ReportToDisplayUnits(v, Units_); }
int32_t TfrViewAsInspectable::ToReport(int32_t v) const { return DisplayToReportUnits(v, Units_); }

std::string TfrViewAsInspectable::GetDataField() const { return ViewText(View_->Memo); }

void TfrViewAsInspectable::SetDataField(const std::string& text) {
  View_->Memo = ViewLines(text);
  Changed();
}

// doDefault tells the caller whether to go on with its own editor; the result is what the dialog
// returned. The three shared dialogs are callbacks of this adapter, and further names come from
// IsOwnDialogProperty.
bool TfrViewAsInspectable::EditPropertyInDialog(const std::string& name, bool& doDefault) {
  ReportAdapterDialog* dialog = nullptr;
  if (name == "DataField") dialog = &OnEditDataField;
  else if (name == "FillColor") dialog = &OnEditFillColor;
  else if (name == "FrameColor") dialog = &OnEditFrameColor;
  if (dialog != nullptr) {
    doDefault = false;
    // A callback that is not set counts as a dialog without a change. doDefault is already false,
    // so no default editor opens in its place.
    return *dialog && (*dialog)(*this);
  }
  if (IsOwnDialogProperty(name)) {
    doDefault = false;
    return CallOwnDialog(name);
  }
  doDefault = true;
  return false;
}

// Font is listed here although EditPropertyInDialog has no callback for it: unless it is an own
// dialog property, that method hands it back with doDefault true.
bool TfrViewAsInspectable::HasPropertyDialog(const std::string& name, bool& hasDialog) {
  hasDialog = OneOf(name, {"Font", "DataField", "FillColor", "FrameColor"}) || IsOwnDialogProperty(name);
  return hasDialog;
}

bool TfrViewAsInspectable::IsPropertyVisible(const std::string& name) { return name != "Tag"; }

// Read-only concerns text typed in the inspector. The colours and the formula are still changed
// through their dialogs.
bool TfrViewAsInspectable::IsPropertyReadOnly(const std::string& name) {
  return OneOf(name, {"ElementType", "FillColor", "FrameColor", "DataField"});
}

// displayName is input and output: a name without a translation keeps the text the caller put in.
void TfrViewAsInspectable::GetPropertyDisplayName(const std::string& name, std::string& displayName) {
  static const std::map<std::string, std::string> kNames = {
      {"AlignInBand", "AusrichtungImBereich"}, {"DataField", "Formel"},    {"FillColor", "Füllfarbe"},
      {"FrameColor", "Rahmenfarbe"},           {"FrameWidth", "Rahmenbreite"}, {"FrameLines", "Rahmenlinien"},
      {"FrameStyle", "Linienart"},             {"Left", "Links"},          {"Top", "Oben"},
      {"Width", "Breite"},                     {"Height", "Höhe"},         {"CanGrow", "HöheAnpassen"}};
  displayName = Lookup(kNames, name, displayName);
  // The frame-line set's member rows.
  const std::string member = FrameLineMemberText(name);
  // FrameLineMemberText returns a name it does not know unchanged, so a difference means that this
  // row is one line of the frame set.
  if (member != name) displayName = member;
}

// 1 goes with properties for which GetPropertyValues offers a list, 3 with those edited in a
// dialog, and 0 with the rest. A new list property therefore needs an entry in both methods.
uint8_t TfrViewAsInspectable::GetPropertyEditorKind(const std::string& name) {
  if (OneOf(name, {"AlignInBand", "FrameStyle"})) return 1;
  if (OneOf(name, {"DataField", "FillColor", "FrameColor"}) || IsOwnDialogProperty(name)) return 3;
  return 0;
}

// For FrameLines the incoming value is translated, so the caller must fill it first. The other two
// are read from the view, and a name not listed leaves value as it was.
void TfrViewAsInspectable::GetPropertyValue(const std::string& name, std::string& value) {
  // The mask keeps the index within 0 to 7, even if the stored byte has higher bits.
  if (name == "AlignInBand") value = AlignInBandTexts()[View_->AlignInBand & 7];
  else if (name == "FrameLines") value = GermanFrameLinesText(value);
  else if (name == "FrameStyle") value = FrameStyleText(View_->FrameStyle);
}

std::vector<std::string> TfrViewAsInspectable::GetPropertyValues(const std::string& name) {
  if (name == "AlignInBand") return AlignInBandTexts();
  if (name == "FrameStyle") return FrameStyleTexts();
  return {};
}

// True means that the name was dealt with here, not that the value changed. False leaves the
// property to the caller.
bool TfrViewAsInspectable::SetPropertyValue(const std::string& name, const std::string& value) {
  if (name == "AlignInBand") {
    const int index = AlignInBandFromText(value);
    // A text that is no known alignment gives a negative index and leaves the view untouched.
    if (index >= 0) SetAlignInBand(static_cast<TAlignInBand>(index));
    return true;
  }
  if (name == "FrameStyle") {
    ApplyFrameStyleText(*View_, value);
    Changed();
    return true;
  }
  return false;
}

// The methods ending in Q are the QString side of the properties: the report stores ANSI text,
// converted on the way in and out.
QString TfrViewAsInspectable::NameQ() const { return QelAnsiToQString(View_->Name); }

void TfrViewAsInspectable::SetNameQ(const QString& name) { View_->Name = QelQStringToAnsi(name); }

QString TfrViewAsInspectable::ElementTypeQ() const { return QString::fromStdString(GetElementType()); }

TAlignInBand TfrViewAsInspectable::AlignInBand() const { return static_cast<TAlignInBand>(View_->AlignInBand & 7); }

void TfrViewAsInspectable::SetAlignInBand(TAlignInBand value) {
  View_->AlignInBand = static_cast<uint8_t>(value);
  Changed();
}

QString TfrViewAsInspectable::DataFieldQ() const { return QelAnsiToQString(GetDataField()); }

void TfrViewAsInspectable::SetDataFieldQ(const QString& text) { SetDataField(QelQStringToAnsi(text)); }

void TfrViewAsInspectable::SetFillColor(uint color) {
  View_->FillColor = color;
  Changed();
}

void TfrViewAsInspectable::SetFrameColor(uint color) {
  View_->FrameColor = color;
  Changed();
}

int TfrViewAsInspectable::FrameWidth() const { return ToDisplay(View_->FrameWidth); }

void TfrViewAsInspectable::SetFrameWidth(int width) {
  View_->FrameWidth = ToReport(width);
  Changed();
}

// The report's frame bits and the property's set are laid out differently, so reading and writing
// go through a pair of conversions. Do not assign one to the other directly.
TFrameLines TfrViewAsInspectable::FrameLines() const {
  return TFrameLines::fromInt(static_cast<int>(FrameLinesToSet(View_->FrameLines)));
}

void TfrViewAsInspectable::SetFrameLines(TFrameLines lines) {
  View_->FrameLines = FrameLinesFromSet(static_cast<uint32_t>(lines.toInt()));
  Changed();
}

void TfrViewAsInspectable::SetFrameStyle(int style) {
  View_->FrameStyle = static_cast<uint16_t>(style);
  Changed();
}

int TfrViewAsInspectable::Left() const { return ToDisplay(View_->Left); }
int TfrViewAsInspectable::Top() const { return ToDisplay(View_->Top); }
int TfrViewAsInspectable::Width() const { return ToDisplay(View_->Width); }
int TfrViewAsInspectable::Height() const { return ToDisplay(View_->Height); }

// Writes the one coordinate, so the view moves and keeps its width; SetTop does the same with the
// height.
void TfrViewAsInspectable::SetLeft(int v) {
  View_->Left = ToReport(v);
  Changed();
}
void TfrViewAsInspectable::SetTop(int v) {
  View_->Top = ToReport(v);
  Changed();
}
void TfrViewAsInspectable::SetWidth(int v) {
  View_->Width = ToReport(v);
  Changed();
}
void TfrViewAsInspectable::SetHeight(int v) {
  View_->Height = ToReport(v);
  Changed();
}

// Uses flStretched, the same flag from which the picture adapter derives its show mode.
void TfrViewAsInspectable::SetCanGrow(bool on) {
  if (on) View_->Flags |= flStretched;
  else View_->Flags &= ~flStretched;
  // Growing shows only when the report runs: nothing to redraw.
  Changed(false);
}

// ---- memo

TfrMemoViewAsInspectable::TfrMemoViewAsInspectable(ReportDesignerHost* designer, TfrMemoView* view, int units)
    : TfrFramedViewAsInspectable(designer, view, units) {}

void TfrMemoViewAsInspectable::GetPropertyDisplayName(const std::string& name, std::string& displayName) {
  static const std::map<std::string, std::string> kNames = {{"Alignment", "Textausrichtung"},
                                                            {"VAlignment", "VertikaleAusrichtung"},
                                                            {"Font", "Schriftart"},
                                                            {"DisplayFormat", "Format"}};
  TfrViewAsInspectable::GetPropertyDisplayName(name, displayName);
  // The shared names come first and serve as fallback, so a name in this table wins: "Font"
  // becomes "Schriftart", while "Left" keeps the "Links" set by the base.
  displayName = Lookup(kNames, name, displayName);
}

uint8_t TfrMemoViewAsInspectable::GetPropertyEditorKind(const std::string& name) {
  if (OneOf(name, {"Alignment", "VAlignment"})) return 1;
  if (name == "Font") return 3;
  return TfrViewAsInspectable::GetPropertyEditorKind(name);
}

// Both directions are read from the same Alignment word, where they occupy different bits.
void TfrMemoViewAsInspectable::GetPropertyValue(const std::string& name, std::string& value) {
  if (name == "Alignment") value = AlignmentText(Memo()->Alignment);
  else if (name == "VAlignment") value = VAlignmentText(Memo()->Alignment);
  else TfrViewAsInspectable::GetPropertyValue(name, value);
}

std::vector<std::string> TfrMemoViewAsInspectable::GetPropertyValues(const std::string& name) {
  if (name == "Alignment") return AlignmentTexts();
  if (name == "VAlignment") return VAlignmentTexts();
  return TfrViewAsInspectable::GetPropertyValues(name);
}

// Adds DisplayFormat to the shared read-only names. Leaving out the base call would open the
// colours and the formula to typing.
bool TfrMemoViewAsInspectable::IsPropertyReadOnly(const std::string& name) {
  return name == "DisplayFormat" || TfrViewAsInspectable::IsPropertyReadOnly(name);
}

// The horizontal and vertical cases hand over the whole word, and the rule functions put in the
// bits for their direction.
bool TfrMemoViewAsInspectable::SetPropertyValue(const std::string& name, const std::string& value) {
  if (name == "Alignment") {
    ApplyAlignmentText(Memo()->Alignment, value);
    Changed();
    return true;
  }
  if (name == "VAlignment") {
    ApplyVAlignmentText(Memo()->Alignment, value);
    Changed();
    return true;
  }
  return TfrViewAsInspectable::SetPropertyValue(name, value);
}

TAlignment TfrMemoViewAsInspectable::Alignment() const {
  const uint16_t bits = Memo()->Alignment;
  // Right is tested before centre and so wins if both bits are set; with neither the text is
  // left-aligned.
  return (bits & frtaRight) ? taRightJustify : (bits & frtaCenter) ? taCenter : taLeftJustify;
}

void TfrMemoViewAsInspectable::SetAlignment(TAlignment value) {
  // The value serves as index into the texts, so their order must be that of TAlignment. Going
  // through the text keeps the bit rules in one place.
  ApplyAlignmentText(Memo()->Alignment, AlignmentTexts()[value]);
  Changed();
}

TVAlignment TfrMemoViewAsInspectable::VAlignment() const {
  const uint16_t bits = Memo()->Alignment;
  // The middle bit wins over the bottom bit, and neither means top.
  return (bits & frtaMiddle) ? valCenter : (bits & frtaDown) ? valBottom : valTop;
}

void TfrMemoViewAsInspectable::SetVAlignment(TVAlignment value) {
  // As for the horizontal direction, the order of the texts must match TVAlignment.
  ApplyVAlignmentText(Memo()->Alignment, VAlignmentTexts()[value]);
  Changed();
}

// The report keeps a memo's font height in pixels at 96 dots per inch
// (negative: the character height), the inspector shows points.
QFont TfrMemoViewAsInspectable::Font() const {
  const TQelFontRecord& r = Memo()->Font.Record;
  QFont font(QelAnsiToQString(r.FaceName().empty() ? std::string("Arial") : r.FaceName()));
  // The sign is dropped, and a height of 0 is taken as 13 pixels, which comes out as 10 points.
  const int pixels = r.Height() == 0 ? 13 : std::abs(static_cast<int>(r.Height()));
  // A height of -16 gives 16 * 72 / 96 = 12 points. The lower bound keeps tiny heights valid, as
  // Qt takes no point size of 0.
  font.setPointSize(std::max(1, static_cast<int>(std::lround(pixels * 72.0 / 96.0))));
  // Weights from 700 show as bold. SetFont writes just 400 or 700, so any other weight is replaced
  // by one of them at the next font edit.
  font.setBold(r.Weight() >= 700);
  font.setItalic(r.Italic());
  font.setUnderline(r.Underline());
  font.setStrikeOut(r.StrikeOut());
  return font;
}

void TfrMemoViewAsInspectable::SetFont(const QFont& font) {
  TQelFontRecord& r = Memo()->Font.Record;
  r.SetFaceName(QelQStringToAnsi(font.family()));
  // A font sized in pixels reports a point size of -1, and the old height then stays. 10 points
  // become -13, which the getter turns back into 10.
  if (font.pointSize() > 0) r.SetHeight(static_cast<int16_t>(-std::lround(font.pointSize() * 96.0 / 72.0)));
  r.SetWeight(font.bold() ? 700 : 400);
  r.SetItalic(font.italic());
  r.SetUnderline(font.underline());
  r.SetStrikeOut(font.strikeOut());
  Changed();
}

// Gives for example "Arial, 10, fett, kursiv". Underline and strike-out are not in the text.
QString TfrMemoViewAsInspectable::FontQ() const {
  const QFont font = Font();
  QString text = QStringLiteral("%1, %2").arg(font.family()).arg(font.pointSize());
  if (font.bold()) text += QStringLiteral(", fett");
  if (font.italic()) text += QStringLiteral(", kursiv");
  return text;
}

void TfrMemoViewAsInspectable::SetFontQ(const QString& text) {
  // The text the getter writes; a part that is no size or style is ignored.
  const QStringList parts = text.split(QLatin1Char(','));
  // Starting from the present font keeps what the text does not mention, such as underline, or the
  // size if no number is given.
  QFont font = Font();
  if (!parts.isEmpty() && !parts[0].trimmed().isEmpty()) font.setFamily(parts[0].trimmed());
  // Bold and italic are the exception: a text without "fett" or "kursiv" switches them off, so
  // "Arial, 12" makes a bold font normal.
  bool bold = false, italic = false;
  for (int i = 1; i < parts.size(); ++i) {
    const QString part = parts[i].trimmed();
    bool ok = false;
    const int points = part.toInt(&ok);
    // Sizes from 1 to 999 are taken. A number outside that range matches no style word either and
    // is skipped.
    if (ok && points > 0 && points < 1000) font.setPointSize(points);
    else if (part == QStringLiteral("fett")) bold = true;
    else if (part == QStringLiteral("kursiv")) italic = true;
  }
  font.setBold(bold);
  font.setItalic(italic);
  SetFont(font);
}

QString TfrMemoViewAsInspectable::DisplayFormatQ() const { return QelAnsiToQString(Memo()->FormatText); }

// ---- picture

void TfrPictureViewAsInspectable::GetPropertyDisplayName(const std::string& name, std::string& displayName) {
  static const std::map<std::string, std::string> kNames = {{"Picture", "Bild"}, {"ShowMode", "Anzeige"}};
  TfrViewAsInspectable::GetPropertyDisplayName(name, displayName);
  displayName = Lookup(kNames, name, displayName);
}

uint8_t TfrPictureViewAsInspectable::GetPropertyEditorKind(const std::string& name) {
  if (name == "ShowMode") return 1;
  return TfrViewAsInspectable::GetPropertyEditorKind(name);
}

void TfrPictureViewAsInspectable::GetPropertyValue(const std::string& name, std::string& value) {
  if (name == "ShowMode") value = ShowModeText(View_->Flags);
  else TfrViewAsInspectable::GetPropertyValue(name, value);
}

std::vector<std::string> TfrPictureViewAsInspectable::GetPropertyValues(const std::string& name) {
  if (name == "ShowMode") return ShowModeTexts();
  return TfrViewAsInspectable::GetPropertyValues(name);
}

bool TfrPictureViewAsInspectable::IsPropertyReadOnly(const std::string& name) {
  return name == "Picture" || TfrViewAsInspectable::IsPropertyReadOnly(name);
}

bool TfrPictureViewAsInspectable::SetPropertyValue(const std::string& name, const std::string& value) {
  if (name == "ShowMode") {
    // The designer is told only if the text was accepted, but the name counts as handled either
    // way.
    if (ApplyShowModeText(View_->Flags, value)) Changed();
    return true;
  }
  return TfrViewAsInspectable::SetPropertyValue(name, value);
}

QString TfrPictureViewAsInspectable::PictureQ() const {
  // A picture counts as present if the view has a formula in its memo or a stored image.
  return !View_->Memo.empty() || !PictureView()->Picture.empty() ? QStringLiteral("(Bild)") : QStringLiteral("(Leer)");
}

TShowMode TfrPictureViewAsInspectable::ShowMode() const {
  // Without flStretched the ratio flag has no say. With it, the ratio flag chooses between fitting
  // the size and filling the bounds.
  if ((View_->Flags & flStretched) == 0) return smOriginal;
  return (View_->Flags & flPictureRatio) != 0 ? smAdjustSize : smAdjustBounds;
}

void TfrPictureViewAsInspectable::SetShowMode(TShowMode mode) {
  // The mode is an index into the texts, whose order must follow TShowMode.
  ApplyShowModeText(View_->Flags, ShowModeTexts()[mode]);
  Changed();
}

// ---- line

void TfrLineViewAsInspectable::GetPropertyDisplayName(const std::string& name, std::string& displayName) {
  // A line is drawn with its frame settings, so these two get names of their own. They bypass the
  // base, which would call them "Rahmenfarbe" and "Rahmenbreite".
  if (name == "FrameColor") displayName = "Farbe";
  else if (name == "FrameWidth") displayName = "Dicke";
  else TfrViewAsInspectable::GetPropertyDisplayName(name, displayName);
}

// ---- band

bool TfrBandViewAsInspectable::IsPropertyVisible(const std::string& name) {
  // Which of these rows appear depends on the band's type, so the answer can differ between two
  // bands. Other names follow the shared rule.
  const int type = Band()->BandType;
  if (name == "DataSet") return BandShowsDataSet(type);
  if (name == "GroupCondition") return BandShowsGroupCondition(type);
  if (name == "NewPageAfter") return BandShowsNewPageAfter(type);
  if (name == "ChildBand") return BandShowsChildBand(type);
  return TfrViewAsInspectable::IsPropertyVisible(name);
}

void TfrBandViewAsInspectable::GetPropertyDisplayName(const std::string& name, std::string& displayName) {
  static const std::map<std::string, std::string> kNames = {
      {"BandType", "Bereichstyp"},         {"ChildBand", "Unterbereich"},   {"Columns", "Spaltenzahl"},
      {"ColumnGap", "Spaltenabstand"},     {"ColumnWidth", "Spaltenbreite"}, {"DataSet", "Datenquelle"},
      {"GroupCondition", "Gruppierungsbedingung"}, {"NewPageAfter", "Seitenvorschub"}};
  TfrViewAsInspectable::GetPropertyDisplayName(name, displayName);
  displayName = Lookup(kNames, name, displayName);
}

uint8_t TfrBandViewAsInspectable::GetPropertyEditorKind(const std::string& name) {
  // Both lists are made at run time in GetPropertyValues, from the report's tables and the page's
  // bands.
  if (OneOf(name, {"DataSet", "ChildBand"})) return 1;
  return TfrViewAsInspectable::GetPropertyEditorKind(name);
}

void TfrBandViewAsInspectable::GetPropertyValue(const std::string& name, std::string& value) {
  if (name == "BandType") value = BandTypeName(Band()->BandType);
  else TfrViewAsInspectable::GetPropertyValue(name, value);
}

std::vector<std::string> TfrBandViewAsInspectable::GetPropertyValues(const std::string& name) {
  // Without a designer there is no report to ask, and the list is empty.
  if (name == "DataSet") return Designer_ != nullptr ? Designer_->ReportTableNames() : std::vector<std::string>{};
  if (name == "ChildBand") {
    // The candidates come from the page now open in the designer, and no page gives an empty list.
    const TfrPage* page = Designer_ != nullptr ? Designer_->DesignerPage() : nullptr;
    return page != nullptr ? ChildBandNames(*page) : std::vector<std::string>{};
  }
  return TfrViewAsInspectable::GetPropertyValues(name);
}

bool TfrBandViewAsInspectable::IsPropertyReadOnly(const std::string& name) {
  // The band type and the group condition are shown but not typed in the inspector.
  return OneOf(name, {"BandType", "GroupCondition"}) || TfrViewAsInspectable::IsPropertyReadOnly(name);
}

QelReportTypes::TfrBandType TfrBandViewAsInspectable::BandType() const {
  const int type = Band()->BandType;
  // A type number above the last known one is reported as unknown instead of being cast to a value
  // outside the enumeration.
  return type <= kfrLastBandType ? static_cast<QelReportTypes::TfrBandType>(type) : QelReportTypes::btUnknown;
}

QString TfrBandViewAsInspectable::ChildBandQ() const { return QelAnsiToQString(Band()->ChildBand); }

void TfrBandViewAsInspectable::SetChildBandQ(const QString& name) { Band()->ChildBand = QelQStringToAnsi(name); }

void TfrBandViewAsInspectable::SetColumns(int v) {
  // A count, so it is stored as given; the gap and the width below are lengths and are converted.
  Band()->Columns = v;
  Changed();
}

void TfrBandViewAsInspectable::SetColumnGap(int v) {
  Band()->ColumnGap = ToReport(v);
  Changed();
}

void TfrBandViewAsInspectable::SetColumnWidth(int v) {
  Band()->ColumnWidth = ToReport(v);
  Changed();
}

// The data set and the group condition share the Condition field. Here it is read as a reference
// and reduced to its base name; GroupConditionQ shows the same field unaltered.
QString TfrBandViewAsInspectable::DataSetQ() const { return QelAnsiToQString(DataSetBaseName(Band()->Condition)); }

void TfrBandViewAsInspectable::SetDataSetQ(const QString& name) {
  const std::string base = QelQStringToAnsi(name);
  // With no designer the list is empty, so every name is refused. The comparison is exact, upper
  // and lower case included.
  const std::vector<std::string> tables = Designer_ != nullptr ? Designer_->ReportTableNames() : std::vector<std::string>{};
  bool listed = false;
  for (const std::string& t : tables) listed = listed || t == base;
  // The data set names a table of the report: a typed name of none would
  // leave the band without data when the report runs.
  if (!listed) return;
  // Stored as a reference made from the base name, the form that DataSetQ takes apart again. This
  // overwrites whatever the shared field held.
  Band()->Condition = DataSetReference(base);
  Changed();
}

QString TfrBandViewAsInspectable::GroupConditionQ() const { return QelAnsiToQString(Band()->Condition); }

void TfrBandViewAsInspectable::SetGroupConditionQ(const QString& condition) {
  Band()->Condition = QelQStringToAnsi(condition);
  Changed();
}

void TfrBandViewAsInspectable::SetNewPageAfter(bool on) {
  // The setting is one bit of the view's flags, and the other bits must survive.
  if (on) View_->Flags |= flBandNewPageAfter;
  else View_->Flags &= ~flBandNewPageAfter;
  Changed();
}

// ---- page

TfrPageAsInspectable::TfrPageAsInspectable(ReportDesignerHost* designer, TfrPage* page, int units)
    : Designer_(designer), Page_(page), Units_(units) {}

// Page settings affect the layout as a whole, so a redraw is requested for each change.
void TfrPageAsInspectable::Changed() {
  if (Designer_ != nullptr) Designer_->ReportChangedByAdapter(true);
}

// The field is a reference into the page, so this one method converts, stores and reports for the
// four margins and the column gap.
void TfrPageAsInspectable::SetLength(int32_t& field, int v) {
  field = DisplayToReportUnits(v, Units_);
  Changed();
}

// Pages bring no dialogs of their own; the caller's default editing goes ahead.
bool TfrPageAsInspectable::EditPropertyInDialog(const std::string&, bool& doDefault) {
  doDefault = true;
  return false;
}

bool TfrPageAsInspectable::HasPropertyDialog(const std::string&, bool& hasDialog) {
  hasDialog = false;
  return false;
}

bool TfrPageAsInspectable::IsPropertyVisible(const std::string& name) { return name != "Tag" && name != "Name"; }

bool TfrPageAsInspectable::IsPropertyReadOnly(const std::string&) { return false; }

void TfrPageAsInspectable::GetPropertyDisplayName(const std::string& name, std::string& displayName) {
  static const std::map<std::string, std::string> kNames = {
      {"Columns", "Spaltenzahl"},          {"ColumnGap", "Spaltenabstand"},   {"MarginLeft", "SeitenrandLinks"},
      {"MarginTop", "SeitenrandOben"},     {"MarginRight", "SeitenrandRechts"}, {"MarginBottom", "SeitenrandUnten"},
      {"Orientation", "Ausrichtung"},      {"PaperFormat", "Papierformat"},   {"MarginsAdjust", "SeitenränderAnpassen"}};
  displayName = Lookup(kNames, name, displayName);
}

uint8_t TfrPageAsInspectable::GetPropertyEditorKind(const std::string& name) {
  return name == "Orientation" || name == "PaperFormat" ? 1 : 0;
}

void TfrPageAsInspectable::GetPropertyValue(const std::string& name, std::string& value) {
  // Index 1 is landscape, and any other stored value shows as portrait. PaperFormat is not touched
  // here and keeps the caller's text.
  if (name == "Orientation") value = OrientationTexts()[Page_->Orientation == ::poLandscape ? 1 : 0];
}

std::vector<std::string> TfrPageAsInspectable::GetPropertyValues(const std::string& name) {
  if (name == "Orientation") return OrientationTexts();
  if (name == "PaperFormat") return ReportPaperNames();
  return {};
}

bool TfrPageAsInspectable::SetPropertyValue(const std::string& name, const std::string& value) {
  // PaperFormat has a list too, but its name is applied in SetPaperFormatQ, so false is returned
  // for it.
  if (name != "Orientation") return false;
  const int index = OrientationFromText(value);
  // An unknown text leaves the orientation alone and still counts as handled.
  if (index >= 0) SetOrientation(static_cast<TPrinterOrientation>(index));
  return true;
}

int TfrPageAsInspectable::ColumnGap() const { return ReportToDisplayUnits(Page_->ColumnGap, Units_); }
void TfrPageAsInspectable::SetColumnGap(int v) { SetLength(Page_->ColumnGap, v); }

void TfrPageAsInspectable::SetColumns(int v) {
  Page_->Columns = v;
  Changed();
}

int TfrPageAsInspectable::MarginBottom() const { return ReportToDisplayUnits(Page_->MarginBottom, Units_); }
void TfrPageAsInspectable::SetMarginBottom(int v) { SetLength(Page_->MarginBottom, v); }
int TfrPageAsInspectable::MarginLeft() const { return ReportToDisplayUnits(Page_->MarginLeft, Units_); }
void TfrPageAsInspectable::SetMarginLeft(int v) { SetLength(Page_->MarginLeft, v); }
int TfrPageAsInspectable::MarginRight() const { return ReportToDisplayUnits(Page_->MarginRight, Units_); }
void TfrPageAsInspectable::SetMarginRight(int v) { SetLength(Page_->MarginRight, v); }
int TfrPageAsInspectable::MarginTop() const { return ReportToDisplayUnits(Page_->MarginTop, Units_); }
void TfrPageAsInspectable::SetMarginTop(int v) { SetLength(Page_->MarginTop, v); }

TPrinterOrientation TfrPageAsInspectable::Orientation() const {
  // Two enumerations have members of the same names, the global one of the page model and the one
  // in QelReportTypes. The using directive makes the bare names ambiguous, so both sides stay
  // qualified.
  return Page_->Orientation == ::poLandscape ? QelReportTypes::poLandscape : QelReportTypes::poPortrait;
}

void TfrPageAsInspectable::SetOrientation(TPrinterOrientation o) {
  Page_->Orientation = o == QelReportTypes::poLandscape ? ::poLandscape : ::poPortrait;
  Changed();
}

QString TfrPageAsInspectable::PaperFormatQ() const { return QelAnsiToQString(ReportPaperName(Page_->PaperSize)); }

void TfrPageAsInspectable::SetPaperFormatQ(const QString& name) {
  // The rule function changes the page itself and returns whether it took the name; otherwise the
  // designer is not told.
  if (ApplyReportPaperName(*Page_, QelQStringToAnsi(name))) Changed();
}

void TfrPageAsInspectable::SetMarginsAdjust(bool on) {
  // The property is the opposite of the stored flag: switching adjustment on clears UseMargins.
  Page_->UseMargins = !on;
  Changed();
}

// ---- the adapter of an object

std::unique_ptr<TfrViewAsInspectable> MakeViewAdapter(ReportDesignerHost* designer, TfrView* view, int units) {
  // The casts below rely on Kind alone, so it must agree with the object's real class. The view
  // must not be null and has to outlive the adapter, which keeps the pointer.
  switch (view->Kind) {
    case okMemo: return std::make_unique<TfrMemoViewAsInspectable>(designer, static_cast<TfrMemoView*>(view), units);
    case okRichText: return std::make_unique<TfrRichViewAsInspectable>(designer, static_cast<TfrRichView*>(view), units);
    // Both picture kinds are handled as TfrPictureView and share one adapter.
    case okPicture:
    case okQelPicture:
      return std::make_unique<TfrPictureViewAsInspectable>(designer, static_cast<TfrPictureView*>(view), units);
    case okLine: return std::make_unique<TfrLineViewAsInspectable>(designer, static_cast<TfrLineView*>(view), units);
    case okBand: return std::make_unique<TfrBandViewAsInspectable>(designer, static_cast<TfrBandView*>(view), units);
    case okSubReport:
      return std::make_unique<TfrSubReportViewAsInspectable>(designer, static_cast<TfrSubReportView*>(view), units);
  }
  // A kind without a case has no adapter, so callers must be ready for null. A new kind needs its
  // case above.
  return nullptr;
}
