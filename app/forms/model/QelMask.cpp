/*
 * Holds the form model and turns it into the bytes of a form file and back. FromBytes checks magic
 * and version and hands the body to TQelMask::LoadFromStream, which reads formats, pages and
 * settings; the pages read their elements through QelReadMaskElement, and container elements lead
 * back into pages or a whole TQelMask. Writing takes the same path but knows just the current
 * layout, so differences between versions are settled while loading. Each reader and its writer
 * must handle the fields in the same order, since the stream carries no field tags. In memory
 * linked paths are absolute; Save makes them relative just while it builds the bytes.
 */
#include "app/forms/model/QelMask.h"

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/forms/model/QelMaskFields.h"
#include "app/shell/model/QelFileBytes.h"
#include "app/shell/model/QelProjectPaths.h"
#include "app/shell/model/QelTextFolding.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemoryStream.h"
#include "foundation/hvObject.h"
#include "foundation/hvStreamStrings.h"
#include "language/declarations/EasyPars.h"

const char* const kQelWrongFormFile = "Wrong form file type.";

namespace {

constexpr char kMagic[6] = {'W', 'V', 'L', 'N', 'M', 'S'};
constexpr int kFormatNameCapacity = 40;
// The smallest records, for refusing counts the bytes left cannot hold.
constexpr int64_t kMinFormatRecord = 2 + 41 + 50 + 4;
// Adds up to 19: kind 2, Caption 2, Width and Height 4, Color 4, the two words 4, EnableCondition
// 2, PageByte 1. The strings count with 2 bytes each, their size when empty.
constexpr int64_t kMinPageEntry = 2 + 2 + 2 + 2 + 4 + 2 + 2 + 2 + 1;
// An entry can consist of its type code alone: qtNone has no record after it.
constexpr int64_t kMinElementEntry = 2;

// The stream helpers are unsigned; the cast brings negative values back, 0xFFFF becoming the -1
// that flags such as SnapToGrid use.
int16_t ReadI16(ThvStream& s) { return static_cast<int16_t>(hvReadU16(s)); }
void WriteI16(ThvStream& s, int16_t v) { hvWriteU16(s, static_cast<uint16_t>(v)); }
uint32_t ReadU32(ThvStream& s) { return static_cast<uint32_t>(hvReadI32(s)); }
void WriteU32(ThvStream& s, uint32_t v) { hvWriteI32(s, static_cast<int32_t>(v)); }

// Counts are stored as i16, so 32768 entries would read back as -32768. Raising here stops the
// save before such a count is written.
int16_t CheckedCount(size_t n) {
  if (n > 32767) throw EStreamError(std::string("Zu viele Einträge für die Formulardatei."));
  return static_cast<int16_t>(n);
}

[[noreturn]] void RaiseIndex(int index) { throw EListError("List index out of bounds (" + std::to_string(index) + ")"); }

// Rounded to the nearest integer, halves to the even neighbour.
int RoundHalfEven(double x) {
  // nearbyint follows the rounding mode of the thread, so the mode is set for this one call and
  // then put back for the caller.
  const int mode = std::fegetround();
  std::fesetround(FE_TONEAREST);
  double r = std::nearbyint(x);
  std::fesetround(mode);
  return static_cast<int>(r);
}

// Takes leading blanks, one sign and then digits up to the end of the text; a trailing blank, a
// lone sign or an empty text raises EConvertError.
int StrToIntStrict(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i >= text.size()) throw EConvertError("'" + hvAnsiToUtf8(text) + "' is not a valid integer value");
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    // Testing v before it is multiplied keeps the sum within 64 bits however many digits follow.
    if (text[i] < '0' || text[i] > '9' || v > INT32_MAX)
      throw EConvertError("'" + hvAnsiToUtf8(text) + "' is not a valid integer value");
    v = v * 10 + (text[i] - '0');
  }
  if (negative) v = -v;
  // The range is tested after the sign is applied, so "-2147483648" passes and "2147483648" does
  // not.
  if (v > INT32_MAX || v < INT32_MIN) throw EConvertError("'" + hvAnsiToUtf8(text) + "' is not a valid integer value");
  return static_cast<int>(v);
}

// Searches depth first in stored order, testing an element's own name before its contents. Sheets
// of a page control are searched by recursion, a sub-form through its own model's FindElement, so
// the first match in that order wins.
TQelMaskElement* FindIn(const TQelMaskPage& page, const std::string& name) {
  for (const auto& e : page.Elements) {
    if (QelSameText(e->Name, name)) return e.get();
    if (auto* pc = dynamic_cast<const TQelPageControlElement*>(e.get())) {
      for (const auto& p : pc->Pages)
        if (TQelMaskElement* found = FindIn(*p, name)) return found;
    } else if (auto* sub = dynamic_cast<const TQelConnectionField*>(e.get())) {
      if (TQelMaskElement* found = sub->Mask->FindElement(name)) return found;
    }
  }
  return nullptr;
}

}  // namespace

// ---- pages

void TQelMaskPage::LoadFromStream(ThvStream& s, int version, int depth) {
  Caption = QelReadStreamString(s);
  Width = ReadI16(s);
  Height = ReadI16(s);
  Color = ReadU32(s);
  PageWord1 = hvReadU16(s);
  PageWord2 = hvReadU16(s);
  EnableCondition = QelReadStreamString(s);
  PageByte = hvReadU8(s);
  // Before v48 the elements come after the complete page record, so TQelMask::LoadFromStream reads
  // them once the virtual load has returned.
  if (version >= 48) ReadElements(s, version, depth);
}

// Appends to Elements. Entries of type qtNone yield null and are dropped, so the page can end up
// with fewer elements than the stored count.
void TQelMaskPage::ReadElements(ThvStream& s, int version, int depth) {
  int16_t k = ReadI16(s);
  QelCheckRemaining(s, k, kMinElementEntry);
  for (int i = 0; i < k; ++i)
    if (auto e = QelReadMaskElement(s, version, depth)) Elements.push_back(std::move(e));
}

void TQelMaskPage::SaveToStream(ThvStream& s) const {
  QelWriteStreamString(s, Caption);
  WriteI16(s, Width);
  WriteI16(s, Height);
  WriteU32(s, Color);
  hvWriteU16(s, PageWord1);
  hvWriteU16(s, PageWord2);
  QelWriteStreamString(s, EnableCondition);
  hvWriteU8(s, PageByte);
  // Count and entries directly after PageByte are the layout from v48 on; ReadElements expects
  // them there.
  WriteI16(s, CheckedCount(Elements.size()));
  for (const auto& e : Elements) QelWriteMaskElement(s, *e);
}

void TQelMaskPage::MakePathsAbsolute(const std::string& folder) {
  for (auto& e : Elements) e->MakePathsAbsolute(folder);
}

void TQelMaskPage::MakePathsRelative(const std::string& folder) {
  for (auto& e : Elements) e->MakePathsRelative(folder);
}

TQelMaskElement& TQelMaskPage::GetElement(int index) const {
  if (index < 0 || index >= GetElementCount()) RaiseIndex(index);
  return *Elements[static_cast<size_t>(index)];
}

// Looks at the page's direct elements only. TQelMask::FindElement is the search that also enters
// page controls and sub-forms.
TQelMaskElement* TQelMaskPage::FindElement(const std::string& name) const {
  for (const auto& e : Elements)
    if (QelSameText(e->Name, name)) return e.get();
  return nullptr;
}

// The base load also reads the elements from v48 on, which puts GroupExpression behind them; for
// older streams it reads none, so the expression comes first. The same call serves both layouts.
void TQelGroupPage::LoadFromStream(ThvStream& s, int version, int depth) {
  TQelMaskPage::LoadFromStream(s, version, depth);
  GroupExpression = QelReadStreamString(s);
  RunTimeText.clear();
}

void TQelGroupPage::SaveToStream(ThvStream& s) const {
  TQelMaskPage::SaveToStream(s);
  QelWriteStreamString(s, GroupExpression);
}

// Kind 1 alone has a class of its own, because its record is longer. The other kinds share
// TQelMaskPage, which keeps the number for saving.
std::unique_ptr<TQelMaskPage> QelCreateMaskPage(int16_t kind) {
  if (kind < 0 || kind > 7) throw Exception(std::string("Unbekannter Typ für Masken-Seite."));
  if (kind == 1) return std::make_unique<TQelGroupPage>();
  return std::make_unique<TQelMaskPage>(kind);
}

// ---- formats

TQelFormat::TQelFormat() { SetPointSize(-10); }

// Font heights are in tenths of a millimetre, 254 to the inch, against 72 points. A size of -10 is
// stored as -35 (from -35.28) and reads back as -9.92, rounded to -10. The sign is kept both ways.
int TQelFormat::GetPointSize() const { return RoundHalfEven(Font.Height() * 72.0 / 254.0); }

void TQelFormat::SetPointSize(int points) { Font.SetHeight(static_cast<int16_t>(RoundHalfEven(points * 254.0 / 72.0))); }

std::string TQelFormat::GetDescription() const {
  // The values have red in the lowest byte, so 0x0000FF is clRed and 0xFF0000 is clBlue.
  static const std::pair<uint32_t, const char*> kColourNames[] = {
      {0x000000, "clBlack"}, {0x000080, "clMaroon"}, {0x008000, "clGreen"},  {0x008080, "clOlive"},
      {0x800000, "clNavy"},  {0x800080, "clPurple"}, {0x808000, "clTeal"},   {0x808080, "clGray"},
      {0xC0C0C0, "clSilver"}, {0x0000FF, "clRed"},   {0x00FF00, "clLime"},   {0x00FFFF, "clYellow"},
      {0xFF0000, "clBlue"},  {0xFF00FF, "clFuchsia"}, {0xFFFF00, "clAqua"},  {0xFFFFFF, "clWhite"},
  };
  // Sizes are kept negative, so the sign is turned for display: -10 shows as "10 pt".
  std::string out = Name + " (" + Font.FaceName() + " " + std::to_string(-GetPointSize()) + " pt";
  if (Font.Weight() >= 550) out += ", fett";
  if (Font.Italic()) out += ", kursiv";
  if (Font.Underline()) out += ", unterstrichen";
  if (Font.StrikeOut()) out += ", durchgestrichen";
  std::string colour;
  for (const auto& [value, name] : kColourNames)
    if (value == Color) colour = name;
  // A colour outside the table is shown in hexadecimal, 0xFF00000F as "$FF00000F".
  if (colour.empty()) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "$%08X", Color);
    colour = hex;
  }
  return out + ", " + colour + ")";
}

// Returns ANSI text like the other strings of the model, which is why the names with umlauts are
// converted. Numbers 8 to 11 give "Liste 1" to "Liste 4".
std::string QelStandardFormatName(int n) {
  char text[64];
  if (n <= 0) return "Standard";
  if (n <= 6) {
    std::snprintf(text, sizeof text, "%s %d", hvUtf8ToAnsi("Überschrift").c_str(), n);
    return text;
  }
  if (n == 7) return hvUtf8ToAnsi("Fließtext");
  if (n <= 11) {
    std::snprintf(text, sizeof text, "Liste %d", n - 7);
    return text;
  }
  std::snprintf(text, sizeof text, "Schriftart %d", n - 10);
  return text;
}

// ---- the model

TQelMask::~TQelMask() = default;

void TQelMask::LoadFromStream(ThvStream& s, int version, int depth) {
  Formats.clear();
  int16_t n = ReadI16(s);
  // Refuses a count whose smallest records would not fit into the bytes left, before anything is
  // allocated for it.
  QelCheckRemaining(s, n, kMinFormatRecord);
  for (int i = 0; i < n; ++i) {
    auto f = std::make_unique<TQelFormat>();
    f->Number = hvReadU16(s);
    f->Name = QelReadShortString(s, kFormatNameCapacity);
    QelReadFontRecord(s, f->Font);
    f->Color = ReadU32(s);
    Formats.push_back(std::move(f));
  }
  for (uint32_t& c : Colors) c = ReadU32(s);
  GridWord1 = ReadI16(s);
  GridStep = ReadI16(s);
  GridWord2 = ReadI16(s);
  GridWord3 = ReadI16(s);
  ShowGrid = ReadI16(s);
  SnapToGrid = ReadI16(s);
  int16_t m = ReadI16(s);
  QelCheckRemaining(s, m, kMinPageEntry);
  for (int i = 0; i < m; ++i) {
    // The kind comes first because it decides the class, and with it how much the virtual load
    // reads.
    std::unique_ptr<TQelMaskPage> page = QelCreateMaskPage(ReadI16(s));
    page->LoadFromStream(s, version, depth);
    if (version < 48) page->ReadElements(s, version, depth);
    Pages.push_back(std::move(page));
  }
  if (version >= 57)
    ShowSortOrderList = hvReadU8(s);
  else
    ShowSortOrderList = version == 43 ? 0 : 1;
  ShowTabs = ReadI16(s);
  TabFormat = hvReadI32(s);
  TablePage = ReadI16(s);
  ValidityCondition = QelReadStreamString(s);
  ValidityErrorMessage = QelReadStreamString(s);
  OnOpen = QelReadStreamString(s);
  OnClose = QelReadStreamString(s);
  OnEnter = QelReadStreamString(s);
  OnLeave = QelReadStreamString(s);
  OnAfterLeave = QelReadStreamString(s);
  MenuFilter.LoadFromStream(s, kQelMaskVersion);
  ToolbarFilter.LoadFromStream(s, kQelMaskVersion);
  AccelFilter.LoadFromStream(s, kQelMaskVersion);
  // Runs last because a unique name can be chosen only when every page is loaded. A sub-form has
  // by then repaired its own model in its own load.
  if (version < kQelMaskVersion) RepairElementNames();
}

// Has no version switch: every field of the current layout is written, in the order LoadFromStream
// reads it.
void TQelMask::SaveToStream(ThvStream& s) const {
  WriteI16(s, CheckedCount(Formats.size()));
  for (const auto& f : Formats) {
    hvWriteU16(s, f->Number);
    QelWriteShortString(s, f->Name, kFormatNameCapacity);
    QelWriteFontRecord(s, f->Font);
    WriteU32(s, f->Color);
  }
  for (uint32_t c : Colors) WriteU32(s, c);
  WriteI16(s, GridWord1);
  WriteI16(s, GridStep);
  WriteI16(s, GridWord2);
  WriteI16(s, GridWord3);
  WriteI16(s, ShowGrid);
  WriteI16(s, SnapToGrid);
  WriteI16(s, CheckedCount(Pages.size()));
  for (const auto& page : Pages) {
    WriteI16(s, page->Kind);
    page->SaveToStream(s);
  }
  hvWriteU8(s, ShowSortOrderList);
  WriteI16(s, ShowTabs);
  hvWriteI32(s, TabFormat);
  WriteI16(s, TablePage);
  // The order of this list is the order in the stream.
  for (const std::string* text : {&ValidityCondition, &ValidityErrorMessage, &OnOpen, &OnClose, &OnEnter, &OnLeave,
                                  &OnAfterLeave})
    QelWriteStreamString(s, *text);
  MenuFilter.SaveToStream(s);
  ToolbarFilter.SaveToStream(s);
  AccelFilter.SaveToStream(s);
}

void TQelMask::MakePathsAbsolute(const std::string& folder) {
  for (auto& p : Pages) p->MakePathsAbsolute(folder);
}

void TQelMask::MakePathsRelative(const std::string& folder) {
  for (auto& p : Pages) p->MakePathsRelative(folder);
}

// Keywords are compared without regard to ASCII case, and unknown ones are ignored. Texts are
// stored as given; the upper-case copy serves just the comparison with TRUE.
void TQelMask::SetProperty(const std::string& keyword, const std::string& text) {
  std::string key = keyword;
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  std::string upper = text;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  if (key == "ONOPEN") OnOpen = text;
  else if (key == "ONCLOSE") OnClose = text;
  else if (key == "ONENTER") OnEnter = text;
  else if (key == "ONLEAVE") OnLeave = text;
  else if (key == "ONAFTERLEAVE") OnAfterLeave = text;
  else if (key == "SHOWTABS") ShowTabs = upper == "TRUE" ? -1 : 0;
  else if (key == "TABFORMAT") TabFormat = 0;
  else if (key == "TABLEPAGE") TablePage = static_cast<int16_t>(StrToIntStrict(text));
  else if (key == "VALIDITYCONDITION") ValidityCondition = text;
  else if (key == "VALIDITYERRORMESSAGE") ValidityErrorMessage = text;
  else if (key == "HEIGHT" || key == "WIDTH") {
    // Converted before the loop, so a text that is no number raises before any page has changed.
    // The value then goes to all pages of the form, not to the sheets of its page controls.
    const int16_t v = static_cast<int16_t>(StrToIntStrict(text));
    for (auto& p : Pages) (key == "HEIGHT" ? p->Height : p->Width) = v;
  }
}

// Destroys the page with its elements and moves the later pages down by one index.
void TQelMask::DeletePage(int index) {
  if (index < 0 || index >= GetPageCount()) RaiseIndex(index);
  Pages.erase(Pages.begin() + index);
}

TQelMaskPage& TQelMask::GetPage(int index) const {
  if (index < 0 || index >= GetPageCount()) RaiseIndex(index);
  return *Pages[static_cast<size_t>(index)];
}

TQelFormat& TQelMask::GetFormat(int index) const {
  if (index < 0 || index >= GetFormatCount()) RaiseIndex(index);
  return *Formats[static_cast<size_t>(index)];
}

uint32_t TQelMask::GetColor(int index) const {
  if (index < 0 || index >= 16) RaiseIndex(index);
  return Colors[static_cast<size_t>(index)];
}

void TQelMask::SetColor(int index, uint32_t color) {
  if (index < 0 || index >= 16) RaiseIndex(index);
  Colors[static_cast<size_t>(index)] = color;
}

TQelMaskElement* TQelMask::FindElement(const std::string& name) const {
  for (const auto& p : Pages)
    if (TQelMaskElement* e = FindIn(*p, name)) return e;
  return nullptr;
}

// Takes the lowest free number after the type name: for type code -3 "Beschriftung1", or
// "Beschriftung2" if that exists. Each try searches the whole form, nested pages and sub-forms
// included.
std::string TQelMask::MakeUniqueElementName(const TQelMaskElement& element) const {
  const std::string base = QelElementTypeName(element.TypeCode);
  for (int n = 1;; ++n) {
    std::string name = base + std::to_string(n);
    if (!FindElement(name)) return name;
  }
}

// Drops the pages alone; formats, colours and settings stay until a load overwrites them.
void TQelMask::Clear() {
  for (auto& p : Pages) p->Clear();
  Pages.clear();
}

// Empties the pages but keeps them with their sizes and captions.
void TQelMask::ClearElements() {
  for (auto& p : Pages) p->Clear();
}

// Copies by writing and reading back, so values the stream does not hold are not taken over. The
// source is written out before Clear, which lets a model be assigned to itself and leaves the
// target untouched if writing raises.
void TQelMask::Assign(const TQelMask& source) {
  ThvMemoryStream s;
  source.SaveToStream(s);
  s.SetPosition(0);
  Clear();
  LoadFromStream(s, kQelMaskVersion);
}

// Appends to the formats already there, so it belongs on a model without any. Entry 1 becomes a
// heading of 24 points and weight 700; the sizes are passed negative, giving a font height of -85.
void TQelMask::CreateStandardFormats() {
  static const int kSizes[8] = {10, 24, 18, 14, 12, 10, 8, 8};
  static const int16_t kWeights[8] = {0, 700, 700, 700, 700, 700, 700, 0};
  for (int i = 0; i < 8; ++i) {
    auto f = std::make_unique<TQelFormat>();
    f->Name = QelStandardFormatName(i);
    f->Font.SetFaceName("Arial");
    f->SetPointSize(-kSizes[i]);
    f->Font.SetWeight(kWeights[i]);
    Formats.push_back(std::move(f));
  }
}

void TQelMask::RepairElementNames() {
  for (auto& p : Pages) RepairNamesIn(*p, *this);
}

// `outer` stays the same through the recursion, so new names are tested against the form that
// started the repair and not just the page at hand. Valid names are left alone, even where two are
// equal.
void TQelMask::RepairNamesIn(TQelMaskPage& page, TQelMask& outer) {
  for (auto& e : page.Elements) {
    if (e->Name.empty()) {
      e->Name = outer.MakeUniqueElementName(*e);
    } else if (!EasyIsIdentifier(e->Name)) {
      std::string replacement = EasyMakeIdentifier(e->Name);
      // The cleaned-up name may already belong to another element; then a numbered type name is
      // used instead.
      e->Name = outer.FindElement(replacement) ? outer.MakeUniqueElementName(*e) : replacement;
    }
    if (auto* pc = dynamic_cast<TQelPageControlElement*>(e.get())) {
      for (auto& p : pc->Pages) RepairNamesIn(*p, outer);
    } else if (auto* sub = dynamic_cast<TQelConnectionField*>(e.get())) {
      for (auto& p : sub->Mask->Pages) RepairNamesIn(*p, outer);
    }
  }
}

// ---- the form file

std::string TQelFormFile::ToBytes(const TQelMask& mask) {
  ThvMemoryStream s;
  // Magic and version take 8 bytes, the offset at which FromBytes starts the body.
  s.WriteBuffer(kMagic, 6);
  WriteI16(s, kQelMaskVersion);
  mask.SaveToStream(s);
  return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.GetSize()));
}

int TQelFormFile::FromBytes(const std::string& bytes, const std::string& fileName, TQelMask& mask) {
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kMagic, 6) != 0) throw Exception(std::string(kQelWrongFormFile));
  // The version is stored low byte first: 3B 00 is 59. Read as signed, a value with the top bit
  // set is negative and ends in the message for old versions.
  const int version = static_cast<int16_t>(static_cast<uint8_t>(bytes[6]) | (static_cast<uint8_t>(bytes[7]) << 8));
  const std::string shortName = hvAnsiToUtf8(QelExtractFileName(fileName));
  if (version < kQelOldestMaskVersion)
    throw Exception("Alte Version der Formulardatei " + shortName +
                    ".\r\nVorlaneDB Studio setzt Formulardateien von QEL 3 voraus. Bitte öffnen Sie das Formular in "
                    "QEL 3, ändern Sie es etwas ab und speichern Sie es dann wieder.");
  if (version > kQelMaskVersion)
    throw Exception("Das Formular " + shortName +
                    " wurde mit einer neueren VorlaneDB Studio Version bearbeitet und kann daher nicht geöffnet "
                    "werden.\r\nInstallieren Sie bitte die aktuellste VorlaneDB Studio Version oder wenden Sie sich "
                    "an den Hersteller.");
  // The body gets a stream of its own, so the checks against the bytes left count from behind the
  // header.
  ThvMemoryStream s;
  s.WriteBuffer(bytes.data() + 8, static_cast<int32_t>(bytes.size() - 8));
  s.SetPosition(0);
  // Just EStreamError is replaced by the general message; an unknown page kind or element type
  // raises Exception and keeps its own text. After a failure the mask still holds what was read up
  // to then.
  try {
    mask.LoadFromStream(s, version);
  } catch (const EStreamError&) {
    throw Exception(std::string(kQelWrongFormFile));
  }
  // Without a file name there is no folder to resolve against, and the paths stay as stored.
  if (!fileName.empty()) mask.MakePathsAbsolute(QelExtractFilePath(fileName));
  return version;
}

int TQelFormFile::Load(const std::string& fileName, TQelMask& mask) {
  return FromBytes(QelReadWholeFile(fileName), fileName, mask);
}

// The mask is not const because its paths are rewritten for the time of ToBytes. They are absolute
// again before the file is written, so a failed write leaves the model usable.
void TQelFormFile::Save(const std::string& fileName, TQelMask& mask) {
  const std::string folder = QelExtractFilePath(fileName);
  mask.MakePathsRelative(folder);
  std::string bytes;
  try {
    bytes = ToBytes(mask);
  } catch (...) {
    mask.MakePathsAbsolute(folder);
    throw;
  }
  mask.MakePathsAbsolute(folder);
  QelSaveWholeFile(fileName, bytes);
}
