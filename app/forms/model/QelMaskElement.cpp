/*
 * Reads and writes the elements of a form, each as a type code followed by its record.
 * QelReadMaskElement has the factory create the class for the code, and the virtual load then
 * reads the base fields first and those of each derived class after them; saving mirrors that
 * order. Saving knows just the current layout, while loading fills in values for fields an older
 * version lacks. Page controls and sub-forms read further pages or a whole TQelMask, passing on a
 * depth that limits the nesting. Clone uses the same path through a memory stream.
 */
#include "app/forms/model/QelMaskElement.h"

#include <cstdio>

#include "app/forms/model/QelMask.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/forms/model/QelPictureImage.h"
#include "app/shell/model/QelProjectPaths.h"
#include "app/shell/model/QelStreamHelpers.h"
#include "foundation/hvMemoryStream.h"
#include "foundation/hvObject.h"
#include "foundation/hvStreamStrings.h"

namespace {

int16_t ReadI16(ThvStream& s) { return static_cast<int16_t>(hvReadU16(s)); }
void WriteI16(ThvStream& s, int16_t v) { hvWriteU16(s, static_cast<uint16_t>(v)); }
uint32_t ReadU32(ThvStream& s) { return static_cast<uint32_t>(hvReadI32(s)); }
void WriteU32(ThvStream& s, uint32_t v) { hvWriteI32(s, static_cast<int32_t>(v)); }

// `format` must hold exactly one %d. A message longer than the buffer is cut, not overrun.
[[noreturn]] void RaiseFormatted(const char* format, int value) {
  char message[160];
  std::snprintf(message, sizeof message, format, value);
  throw Exception(std::string(message));
}

// Containers call each other recursively while loading, so a crafted or damaged stream could
// otherwise use up the stack. As an EStreamError it reaches the user as the wrong-form-file
// message.
void CheckDepth(int depth) {
  if (depth > kQelMaxNesting) throw EStreamError(std::string("Formular zu tief verschachtelt."));
}

}  // namespace

// Takes at least 6 bytes, the kind with 4 and an empty text with 2; the entry check in
// TQelCardElement counts on that.
void TQelMaskAction::LoadFromStream(ThvStream& s) {
  Kind = hvReadI32(s);
  Text = QelReadStreamString(s);
}

void TQelMaskAction::SaveToStream(ThvStream& s) const {
  hvWriteI32(s, Kind);
  QelWriteStreamString(s, Text);
}

// ---- base

void TQelMaskElement::LoadFromStream(ThvStream& s, int version, int /*depth*/) {
  Name = QelReadStreamString(s);
  Hint = QelReadStreamString(s);
  Anchors = hvReadU16(s);
  // Streams before v45 get bits 8 and 16 set in addition to what they hold: 3 becomes 27.
  if (version < 45) Anchors |= 8 | 16;
  Subtype = ReadI16(s);
  Left = ReadI16(s);
  Top = ReadI16(s);
  Right = ReadI16(s);
  Bottom = ReadI16(s);
  FrameType = ReadI16(s);
  Color = ReadU32(s);
  FontNo = ReadI16(s);
  ElementByte = hvReadU8(s);
  // Before v53 there was no byte for this and a negative FrameType stood for a hidden element: -1
  // gives Visible 0. FrameType itself keeps its value.
  if (version >= 53)
    Visible = hvReadU8(s);
  else
    Visible = FrameType >= 0 ? 1 : 0;
}

void TQelMaskElement::SaveToStream(ThvStream& s) const {
  QelWriteStreamString(s, Name);
  QelWriteStreamString(s, Hint);
  hvWriteU16(s, Anchors);
  WriteI16(s, Subtype);
  WriteI16(s, Left);
  WriteI16(s, Top);
  WriteI16(s, Right);
  WriteI16(s, Bottom);
  WriteI16(s, FrameType);
  WriteU32(s, Color);
  WriteI16(s, FontNo);
  hvWriteU8(s, ElementByte);
  hvWriteU8(s, Visible);
}

// Makes a deep copy by writing the entry and reading it back at the current version, so pictures,
// sheets and sub-forms are not shared with the original. Depth starts at 0 again, counted from
// this element.
std::unique_ptr<TQelMaskElement> TQelMaskElement::Clone() const {
  ThvMemoryStream s;
  QelWriteMaskElement(s, *this);
  s.SetPosition(0);
  std::unique_ptr<TQelMaskElement> copy = QelReadMaskElement(s, kQelMaskVersion, 0);
  // What the stream does not carry.
  copy->TypeCode = TypeCode;
  // The card's own Action is not part of its record, which holds only the actions of the entries,
  // so it is copied by hand.
  if (auto* card = dynamic_cast<const TQelCardElement*>(this))
    static_cast<TQelCardElement&>(*copy).Action = card->Action;
  if (auto* picture = dynamic_cast<const TQelPictureField*>(this))
    static_cast<TQelPictureField&>(*copy).ClickAction = picture->ClickAction;
  // The FileName of an embedded logo is neither stored nor copied; the clone's is empty.
  if (auto* logo = dynamic_cast<const TQelLogoField*>(this)) {
    auto& target = static_cast<TQelLogoField&>(*copy);
    target.Embedded = logo->Embedded;
    if (!logo->Embedded) target.FileName = logo->FileName;
  }
  return copy;
}

// ---- text-bearing elements

void TQelTextElement::LoadFromStream(ThvStream& s, int version, int depth) {
  TQelMaskElement::LoadFromStream(s, version, depth);
  Alignment = hvReadU8(s);
  LineCount = hvReadU8(s);
}

void TQelTextElement::SaveToStream(ThvStream& s) const {
  TQelMaskElement::SaveToStream(s);
  hvWriteU8(s, Alignment);
  hvWriteU8(s, LineCount);
}

void TQelLabelElement::LoadFromStream(ThvStream& s, int version, int depth) {
  TQelTextElement::LoadFromStream(s, version, depth);
  Caption = QelReadStreamString(s);
}

void TQelLabelElement::SaveToStream(ThvStream& s) const {
  TQelTextElement::SaveToStream(s);
  QelWriteStreamString(s, Caption);
}

static const char* const kUnknownFormulaKind = "Unbekannter Typ für automatischen Eintrag eines Formelelements.";

void TQelExpressionElement::LoadFromStream(ThvStream& s, int version, int depth) {
  TQelTextElement::LoadFromStream(s, version, depth);
  DisplayKind = ReadI16(s);
  HasFormula = ReadI16(s);
  // The formula text is present only behind a 1. Another value than 0 or 1 leaves the rest of the
  // record unreadable, so loading stops.
  if (HasFormula == 1)
    Formula = QelReadStreamString(s);
  else if (HasFormula != 0)
    throw Exception(std::string(kUnknownFormulaKind));
}

void TQelExpressionElement::SaveToStream(ThvStream& s) const {
  // Tested before the first field goes out, so a record that could not be loaded again is not
  // begun.
  if (HasFormula != 0 && HasFormula != 1) throw Exception(std::string(kUnknownFormulaKind));
  TQelTextElement::SaveToStream(s);
  WriteI16(s, DisplayKind);
  WriteI16(s, HasFormula);
  if (HasFormula == 1) QelWriteStreamString(s, Formula);
}

void TQelReferenceElement::LoadFromStream(ThvStream& s, int version, int depth) {
  TQelExpressionElement::LoadFromStream(s, version, depth);
  Action.LoadFromStream(s);
}

void TQelReferenceElement::SaveToStream(ThvStream& s) const {
  TQelExpressionElement::SaveToStream(s);
  Action.SaveToStream(s);
}

void TQelFormattedTextElement::LoadFromStream(ThvStream& s, int version, int depth) {
  TQelTextElement::LoadFromStream(s, version, depth);
  int32_t n = hvReadI32(s);
  // Has to come before the cast to size_t, which would turn a negative length into a huge one.
  if (n < 0) throw EStreamError(std::string("Stream read error"));
  QelCheckRemaining(s, n, 1);
  std::string text(static_cast<size_t>(n), '\0');
  if (n > 0) s.ReadBuffer(text.data(), n);
  Lines.clear();
  size_t pos = 0;
  // Cuts the text into pieces of 255 bytes, or 256 when the 255th is a carriage return and more
  // follows, so that a CR LF pair stays together. 600 bytes without such a return give 255, 255
  // and 90; with one at byte 255 the first piece has 256.
  while (pos < text.size()) {
    size_t take = std::min<size_t>(255, text.size() - pos);
    if (text[pos + take - 1] == '\r' && pos + take < text.size()) ++take;
    Lines.push_back(text.substr(pos, take));
    pos += take;
  }
}

void TQelFormattedTextElement::SaveToStream(ThvStream& s) const {
  TQelTextElement::SaveToStream(s);
  std::string text;
  // The pieces are joined without separators, so line breaks must be contained in Lines. Because
  // of this, the cuts made on loading do not change the bytes written.
  for (const std::string& line : Lines) text += line;
  hvWriteI32(s, static_cast<int32_t>(text.size()));
  if (!text.empty()) s.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
}

void TQelLineElement::LoadFromStream(ThvStream& s, int version, int depth) {
  TQelMaskElement::LoadFromStream(s, version, depth);
  Orientation = ReadI16(s);
  // A value outside 0 to 2 is taken as 0 and is also saved as 0 from then on.
  if (Orientation < 0 || Orientation > 2) Orientation = 0;
  Style = ReadI16(s);
  Direction = ReadI16(s);
  // Loading resets the type code whatever the element was created with; Clone puts the original's
  // code back afterwards.
  TypeCode = qtLine;
}

void TQelLineElement::SaveToStream(ThvStream& s) const {
  TQelMaskElement::SaveToStream(s);
  WriteI16(s, Orientation);
  WriteI16(s, Style);
  WriteI16(s, Direction);
}

// ---- logo

void TQelLogoField::LoadFromStream(ThvStream& s, int version, int depth) {
  TQelMaskElement::LoadFromStream(s, version, depth);
  ShowMode = ReadI16(s);
  int16_t kind = ReadI16(s);
  // Cleared first, so that loading into a used element cannot leave a picture or file name of the
  // former content behind.
  Picture.reset();
  Embedded = false;
  FileName.clear();
  if (kind == 1) {
    FileName = QelReadStreamString(s);
  } else if (kind == 2) {
    Embedded = true;
    // Before v54 an embedded picture was a bitmap without a format name in front of it.
    std::string format = version >= 54 ? QelReadStreamString(s) : std::string("bmp");
    // An empty format stands for an embedded logo without a picture: no image bytes follow,
    // Picture stays null and the action is read next.
    if (format == "bmp" || format == "gif" || format == "jpg" || format == "wmf") {
      auto picture = std::make_unique<TQelPicture>();
      picture->Format = format;
      picture->Image = QelReadPictureImage(s, format);
      Picture = std::move(picture);
    }
  } else if (kind != 0) {
    throw Exception(std::string("Unbekannter Bildtyp beim Laden eines Logos"));
  }
  Action.LoadFromStream(s);
}

void TQelLogoField::SaveToStream(ThvStream& s) const {
  TQelMaskElement::SaveToStream(s);
  WriteI16(s, ShowMode);
  if (Embedded) {
    WriteI16(s, 2);
    // Picture may be null for an embedded logo. The format is then written empty, which also keeps
    // the next line from touching the missing image.
    const std::string format = Picture ? Picture->Format : std::string();
    QelWriteStreamString(s, format);
    if (!format.empty()) s.WriteBuffer(Picture->Image.data(), static_cast<int32_t>(Picture->Image.size()));
  } else {
    // Kind 0 is accepted on loading but not written; a logo without a picture is saved as kind 1
    // with an empty name.
    WriteI16(s, 1);
    QelWriteStreamString(s, FileName);
  }
  Action.SaveToStream(s);
}

// Embedded pictures have no path to change, and an empty name stays empty instead of becoming the
// folder.
void TQelLogoField::MakePathsAbsolute(const std::string& folder) {
  if (!Embedded && !FileName.empty()) FileName = QelMakeAbsolutePath(folder, FileName);
}

void TQelLogoField::MakePathsRelative(const std::string& folder) {
  if (!Embedded && !FileName.empty()) FileName = QelMakeRelativePath(folder, FileName);
}

// ---- button, timer, card, HTML command

void TQelMacroField::LoadFromStream(ThvStream& s, int version, int depth) {
  TQelMaskElement::LoadFromStream(s, version, depth);
  ActionKind = ReadI16(s);
  Caption = QelReadStreamString(s);
  Action.Text = QelReadStreamString(s);
  // ActionKind is the value that gets stored, and Action.Kind is set from it here. Code that
  // changes the kind must set ActionKind, or the change is lost on saving.
  Action.Kind = ActionKind;
  ButtonText3 = QelReadStreamString(s);
  Glyph.clear();
  // -1 announces a bitmap; with another value the button has no glyph and no bytes follow.
  if (ReadI16(s) == -1) Glyph = QelReadPictureImage(s, "bmp");
}

void TQelMacroField::SaveToStream(ThvStream& s) const {
  TQelMaskElement::SaveToStream(s);
  WriteI16(s, ActionKind);
  QelWriteStreamString(s, Caption);
  QelWriteStreamString(s, Action.Text);
  QelWriteStreamString(s, ButtonText3);
  WriteI16(s, Glyph.empty() ? 0 : -1);
  // No length is written before the image. QelReadPictureImage gets just the stream and the
  // format, so the image data must show by itself where it ends.
  if (!Glyph.empty()) s.WriteBuffer(Glyph.data(), static_cast<int32_t>(Glyph.size()));
}

void TQelTimerElement::LoadFromStream(ThvStream& s, int version, int depth) {
  TQelMaskElement::LoadFromStream(s, version, depth);
  // Timers from before v51 have no switch and count as enabled.
  Enabled = version >= 51 ? hvReadU8(s) : 1;
  Interval = hvReadI32(s);
  Action.LoadFromStream(s);
}

void TQelTimerElement::SaveToStream(ThvStream& s) const {
  TQelMaskElement::SaveToStream(s);
  hvWriteU8(s, Enabled);
  hvWriteI32(s, Interval);
  Action.SaveToStream(s);
}

void TQelCardElement::LoadFromStream(ThvStream& s, int version, int depth) {
  TQelMaskElement::LoadFromStream(s, version, depth);
  CardTitle = QelReadStreamString(s);
  CardText = QelReadStreamString(s);
  int32_t n = hvReadI32(s);
  // The smallest entry has 8 bytes: an empty text with 2 and an action with 6.
  QelCheckRemaining(s, n, 8);
  Entries.clear();
  for (int32_t i = 0; i < n; ++i) {
    Entry e;
    e.Text = QelReadStreamString(s);
    e.Action.LoadFromStream(s);
    Entries.push_back(std::move(e));
  }
}

void TQelCardElement::SaveToStream(ThvStream& s) const {
  TQelMaskElement::SaveToStream(s);
  QelWriteStreamString(s, CardTitle);
  QelWriteStreamString(s, CardText);
  hvWriteI32(s, static_cast<int32_t>(Entries.size()));
  for (const Entry& e : Entries) {
    QelWriteStreamString(s, e.Text);
    e.Action.SaveToStream(s);
  }
}

void TQelHTMLCommand::LoadFromStream(ThvStream& s, int version, int depth) {
  TQelMaskElement::LoadFromStream(s, version, depth);
  Command = QelReadStreamString(s);
}

void TQelHTMLCommand::SaveToStream(ThvStream& s) const {
  TQelMaskElement::SaveToStream(s);
  QelWriteStreamString(s, Command);
}

// ---- containers

TQelPageControlElement::TQelPageControlElement() : TQelMaskElement(qtPageControl) {}
TQelPageControlElement::~TQelPageControlElement() = default;

void TQelPageControlElement::LoadFromStream(ThvStream& s, int version, int depth) {
  // Tested before anything is read. The sheets are loaded at depth + 1, so a container inside them
  // is tested one level deeper.
  CheckDepth(depth + 1);
  TQelMaskElement::LoadFromStream(s, version, depth);
  // Fields missing in older streams get fixed values: -1 for ShowTabs before v49, 0 for
  // AlignClient before v56 and 0 for PageFontNo before v58.
  ShowTabs = version >= 49 ? ReadI16(s) : -1;
  AlignClient = version >= 56 ? hvReadU8(s) : 0;
  PageFontNo = version >= 58 ? hvReadI32(s) : 0;
  int16_t n = ReadI16(s);
  // The smallest page record has 17 bytes, the 19 of a page of the form less the kind, which is
  // not stored for sheets.
  QelCheckRemaining(s, n, 17);
  Pages.clear();
  for (int i = 0; i < n; ++i) {
    auto page = std::make_unique<TQelMaskPage>(0);
    page->LoadFromStream(s, version, depth + 1);
    Pages.push_back(std::move(page));
  }
}

void TQelPageControlElement::SaveToStream(ThvStream& s) const {
  TQelMaskElement::SaveToStream(s);
  WriteI16(s, ShowTabs);
  hvWriteU8(s, AlignClient);
  hvWriteI32(s, PageFontNo);
  // Tested before the cast, which would otherwise wrap the count to a negative number.
  if (Pages.size() > 32767) throw EStreamError(std::string("Zu viele Seiten für die Formulardatei."));
  WriteI16(s, static_cast<int16_t>(Pages.size()));
  // Sheets must be plain pages: no kind is written and the load creates kind 0, so the
  // GroupExpression of a TQelGroupPage would be read as something else.
  for (const auto& page : Pages) page->SaveToStream(s);
}

void TQelPageControlElement::MakePathsAbsolute(const std::string& folder) {
  for (auto& page : Pages) page->MakePathsAbsolute(folder);
}

void TQelPageControlElement::MakePathsRelative(const std::string& folder) {
  for (auto& page : Pages) page->MakePathsRelative(folder);
}

void TQelPageControlElement::AddPage(std::unique_ptr<TQelMaskPage> page) { Pages.push_back(std::move(page)); }

TQelMaskPage& TQelPageControlElement::GetPage(int index) const {
  if (index < 0 || index >= GetPageCount()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return *Pages[static_cast<size_t>(index)];
}

// The model exists from construction on, so that saving and name searches can use Mask without
// testing for null.
TQelConnectionField::TQelConnectionField() : TQelMaskElement(qtConnection), Mask(std::make_unique<TQelMask>()) {
  Color = 0xFF000005;
}
TQelConnectionField::~TQelConnectionField() = default;

void TQelConnectionField::LoadFromStream(ThvStream& s, int version, int depth) {
  CheckDepth(depth + 1);
  TQelMaskElement::LoadFromStream(s, version, depth);
  TableName = QelReadStreamString(s);
  GridOptions = hvReadU16(s);
  Sorting = QelReadStreamString(s);
  // Before v48 the grid had no colour of its own and takes the element's, which the base load has
  // just read.
  GridColor = version >= 48 ? ReadU32(s) : Color;
  if (version >= 50) {
    MasterName = QelReadStreamString(s);
    Action.LoadFromStream(s);
  } else {
    MasterName.clear();
    Action = TQelMaskAction();
  }
  // Comes after both branches, so it covers streams before v50, which hold no master name, as well
  // as empty names up to v56. From v57 on an empty name is kept.
  if (version < 57 && MasterName.empty()) MasterName = "Form";
  // TQelMask::LoadFromStream appends pages, so a fresh model is needed to keep old ones out.
  // Pointers into the former sub-form are invalid afterwards.
  Mask = std::make_unique<TQelMask>();
  Mask->LoadFromStream(s, version, depth + 1);
}

void TQelConnectionField::SaveToStream(ThvStream& s) const {
  TQelMaskElement::SaveToStream(s);
  QelWriteStreamString(s, TableName);
  hvWriteU16(s, GridOptions);
  QelWriteStreamString(s, Sorting);
  WriteU32(s, GridColor);
  QelWriteStreamString(s, MasterName);
  Action.SaveToStream(s);
  // The sub-form goes out as a bare mask stream without magic or version; on loading it is read
  // with the version of the surrounding form.
  Mask->SaveToStream(s);
}

// ---- factory

std::unique_ptr<TQelMaskElement> QelCreateMaskElement(int16_t typeCode) {
  switch (typeCode) {
    case qtInput: return std::make_unique<TQelInputField>();
    case qtPicture: return std::make_unique<TQelPictureField>();
    case qtYesNo: return std::make_unique<TQelYesNoField>();
    case qtSelection: return std::make_unique<TQelSelectionField>();
    // Radio groups share the class of selections and differ by type code and by the starting
    // Subtype 4, which a load replaces with the stored one.
    case qtRadio: {
      auto e = std::make_unique<TQelSelectionField>(qtRadio);
      e->Subtype = 4;
      return e;
    }
    case qtLink: return std::make_unique<TQelLinkField>();
    case qtDateTime: return std::make_unique<TQelDateTimePickerField>();
    case qtAutoNo: return std::make_unique<TQelAutoNoField>();
    case qtMemo: return std::make_unique<TQelMemoField>();
    case qtRelation: return std::make_unique<TQelRelationField>();
    case qtConnection: return std::make_unique<TQelConnectionField>();
    case qtFrame: return std::make_unique<TQelFrameElement>();
    case qtLabel: return std::make_unique<TQelLabelElement>();
    case qtExpression: return std::make_unique<TQelExpressionElement>();
    case qtLogo: return std::make_unique<TQelLogoField>();
    case qtMacro: return std::make_unique<TQelMacroField>();
    // Null means an entry without a record; QelReadMaskElement passes it on and ReadElements drops
    // it.
    case qtNone: return nullptr;
    case qtFormat: return std::make_unique<TQelFormatElement>();
    case qtLine: return std::make_unique<TQelLineElement>();
    case qtReference: return std::make_unique<TQelReferenceElement>();
    case qtFormattedText: return std::make_unique<TQelFormattedTextElement>();
    case qtHtmlCommand: return std::make_unique<TQelHTMLCommand>();
    case qtTimer: return std::make_unique<TQelTimerElement>();
    case qtCard: return std::make_unique<TQelCardElement>();
    case qtDateTime2: return std::make_unique<TQelDateTimePickerField>(qtDateTime2);
    case qtPageControl: return std::make_unique<TQelPageControlElement>();
    // Records carry no length, so one of an unknown type could not be skipped and loading has to
    // stop.
    default: RaiseFormatted("Unbekannter Typ für Maskenelement %d.", typeCode);
  }
}

// These names are the stem of generated element names, so changing one changes what
// MakeUniqueElementName produces. Codes 7 and -15 share "DatumZeit" and therefore one numbering.
std::string QelElementTypeName(int16_t typeCode) {
  switch (typeCode) {
    case 1: return "Alphanummerisch";
    case 2: return "BildSound";
    case 3: return "JaNein";
    case 4: return "Auswahl";
    case 5: return "Radio";
    case 6: return "Link";
    case 7: return "DatumZeit";
    case 8: return "AutoNummer";
    case 9: return "Memo";
    case 10: return "Relation";
    case -1: return "Tabelle";
    case -2: return "Rahmen";
    case -3: return "Beschriftung";
    case -4: return "Formel";
    case -5: return "Logo";
    case -6: return "Schalter";
    case -7: return "Subreport";
    case -8: return "Format";
    case -9: return "Linie";
    case -10: return "Referenz";
    case -11: return "Text";
    case -12: return "HTMLKommando";
    case -13: return "Zeitgeber";
    case -14: return "WMLDeck";
    case -15: return "DatumZeit";
    case -16: return "Notebook";
    default: return std::string();
  }
}

// Maps a field's data type to the type code of the element that edits it. The top bit is masked
// off first: 0x89 becomes 9, dtEnum, and gives 4, a selection. 0 means there is no matching
// element.
int16_t QelElementTypeForField(uint8_t dataType) {
  switch (dataType & 0x7F) {
    case 6: return 3;           // dtBoolean
    case 7: case 15: return 7;  // dtDate, dtDateTime
    case 8: case 17: return 9;  // dtMemo, dtWideMemo
    case 9: return 4;           // dtEnum
    case 10: return 8;          // dtAutoInc
    case 11: return 6;          // dtLink
    case 12: return 2;          // dtBlob
    case 14: return 10;         // dtRelation
    case 1: case 2: case 3: case 4: case 5: case 13: case 16: case 18: case 19: return 1;
    default: return 0;  // dtUnknown, 20 to 127
  }
}

std::unique_ptr<TQelMaskElement> QelReadMaskElement(ThvStream& s, int version, int depth) {
  int16_t code = ReadI16(s);
  std::unique_ptr<TQelMaskElement> e = QelCreateMaskElement(code);
  // The type code is already consumed here; the record's own load starts with the name.
  if (e) e->LoadFromStream(s, version, depth);
  return e;
}

// The code written decides which class reads the record back, so TypeCode must fit the class whose
// SaveToStream runs here.
void QelWriteMaskElement(ThvStream& s, const TQelMaskElement& element) {
  WriteI16(s, element.TypeCode);
  element.SaveToStream(s);
}

// Gives the entry as it stands in a form file, type code included, in the current layout.
std::string QelMaskElementBytes(const TQelMaskElement& element) {
  ThvMemoryStream stream;
  QelWriteMaskElement(stream, element);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize()));
}
