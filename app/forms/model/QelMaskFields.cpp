/*
 * Carries the stored settings of the data-bound controls between memory and the mask stream.
 * Values are identified by position alone, so the writes of a class must mirror its reads exactly.
 * Loading takes a version number and fills in defaults or converts values for older streams;
 * saving takes none and writes the newest layout, so an old record comes out upgraded. Kind
 * numbers decide which values follow them, and the setters keep these numbers in step with the
 * texts. Input templates from version 43 or older are rewritten during loading by the converter at
 * the end.
 */
#include "app/forms/model/QelMaskFields.h"

#include "app/shell/model/QelStreamHelpers.h"
#include "foundation/hvMemory.h"
#include "foundation/hvObject.h"
#include "foundation/hvStreamStrings.h"

namespace {

// The casts in these helpers keep the bit pattern, so 0xFFFF reads as -1 and is written back as
// 0xFFFF.
int16_t ReadI16(ThvStream& s) { return static_cast<int16_t>(hvReadU16(s)); }
void WriteI16(ThvStream& s, int16_t v) { hvWriteU16(s, static_cast<uint16_t>(v)); }
uint32_t ReadU32(ThvStream& s) { return static_cast<uint32_t>(hvReadI32(s)); }
void WriteU32(ThvStream& s, uint32_t v) { hvWriteI32(s, static_cast<int32_t>(v)); }
double ReadF64(ThvStream& s) {
  uint8_t b[8];
  s.ReadBuffer(b, 8);
  return ThvMemory::ReadDouble(b, 0);
}
void WriteF64(ThvStream& s, double v) {
  uint8_t b[8];
  ThvMemory::WriteDouble(b, 0, v);
  s.WriteBuffer(b, 8);
}

[[noreturn]] void RaiseUnknownInputControl() { throw Exception(std::string("Unbekannter Typ für Eingabekontrolle.")); }

// Works in one pass from left to right and does not search inserted text again, so "\" can be
// replaced by "\\" without looping. `from` must not be empty: an empty search text is found at the
// same position forever.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  std::string out;
  size_t pos = 0;
  for (;;) {
    size_t hit = text.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(text, pos, hit - pos);
    out += to;
    pos = hit + from.size();
  }
  out.append(text, pos, std::string::npos);
  text = std::move(out);
}

}  // namespace

// This part has the same layout in every version; `version` matters only to the base class.
void TQelMaskField::LoadFromStream(ThvStream& s, int version, int depth) {
  TQelMaskElement::LoadFromStream(s, version, depth);
  DataField = QelReadStreamString(s);
  ReadOnly = hvReadU8(s);
  EnableNewOnly = ReadI16(s);
  EnableCondition = QelReadStreamString(s);
  OnDblClickAction.LoadFromStream(s);
  OnEnterAction.LoadFromStream(s);
  OnChangeAction.LoadFromStream(s);
  OnExitAction.LoadFromStream(s);
}

void TQelMaskField::SaveToStream(ThvStream& s) const {
  TQelMaskElement::SaveToStream(s);
  QelWriteStreamString(s, DataField);
  hvWriteU8(s, ReadOnly);
  WriteI16(s, EnableNewOnly);
  QelWriteStreamString(s, EnableCondition);
  OnDblClickAction.SaveToStream(s);
  OnEnterAction.SaveToStream(s);
  OnChangeAction.SaveToStream(s);
  OnExitAction.SaveToStream(s);
}

void TQelInputField::LoadFromStream(ThvStream& s, int version, int depth) {
  TQelMaskField::LoadFromStream(s, version, depth);
  // The field is stored from version 55 on. Older records get the same default as a memo field.
  ColorFocused = version >= 55 ? ReadU32(s) : 0x00FFFFFF;
  InputWord = hvReadU16(s);
  Alignment = hvReadU8(s);
  LineCount = hvReadU8(s);
  AutoEntryKind = ReadI16(s);
  // The text is in the stream only for kind 1. Reading it for another kind would consume the start
  // of Preset.
  AutoEntry = AutoEntryKind == 1 ? QelReadStreamString(s) : std::string();
  Preset = QelReadStreamString(s);
  ValidationKind = ReadI16(s);
  // Only the values of the chosen kind are read. Those of the other kinds keep what the object
  // held before, apart from Constraint, which vkNone clears.
  switch (ValidationKind) {
    case vkNone: Constraint.clear(); break;
    case vkIntRange:
      IntMinValue = hvReadI32(s);
      IntMaxValue = hvReadI32(s);
      break;
    case vkFloatRange:
      FloatMinValue = ReadF64(s);
      FloatMaxValue = ReadF64(s);
      break;
    case vkCondition:
      Constraint = QelReadStreamString(s);
      ErrorMessage = QelReadStreamString(s);
      break;
    case vkEditMask:
      Pattern = QelReadStreamString(s);
      PatternText2 = QelReadStreamString(s);
      // Converted here once; SaveToStream then writes the new notation. Converting a second time
      // would escape the backslashes again.
      if (version <= 43) Pattern = QelConvertInputTemplate(Pattern);
      break;
    // With an unknown kind the length of what follows is unknown too, so reading cannot continue.
    default: RaiseUnknownInputControl();
  }
  EntryHelpKind = ReadI16(s);
  switch (EntryHelpKind) {
    case ehNone: break;
    case ehValueList:
    case ehValueListOnly: ValueList = QelReadStreamString(s); break;
    case ehLookup:
    case ehLookupOnly:
      LookupTable = QelReadStreamString(s);
      LookupFormName = QelReadStreamString(s);
      LookupColumns = QelReadStreamString(s);
      break;
    default: RaiseUnknownInputControl();
  }
  Password = hvReadU8(s);
  if (version >= 45) {
    Comment = QelReadStreamString(s);
    LookupFilter = QelReadStreamString(s);
    LookupIndexName = QelReadStreamString(s);
  } else {
    Comment.clear();
    LookupFilter.clear();
    LookupIndexName.clear();
  }
}

void TQelInputField::SaveToStream(ThvStream& s) const {
  // Checked before the first write, so a bad kind raises without leaving half a record in the
  // stream.
  if (ValidationKind < vkNone || ValidationKind > vkEditMask || EntryHelpKind < ehNone || EntryHelpKind > ehLookupOnly)
    RaiseUnknownInputControl();
  TQelMaskField::SaveToStream(s);
  WriteU32(s, ColorFocused);
  hvWriteU16(s, InputWord);
  hvWriteU8(s, Alignment);
  hvWriteU8(s, LineCount);
  WriteI16(s, AutoEntryKind);
  if (AutoEntryKind == 1) QelWriteStreamString(s, AutoEntry);
  QelWriteStreamString(s, Preset);
  WriteI16(s, ValidationKind);
  switch (ValidationKind) {
    case vkIntRange:
      hvWriteI32(s, IntMinValue);
      hvWriteI32(s, IntMaxValue);
      break;
    case vkFloatRange:
      WriteF64(s, FloatMinValue);
      WriteF64(s, FloatMaxValue);
      break;
    case vkCondition:
      QelWriteStreamString(s, Constraint);
      QelWriteStreamString(s, ErrorMessage);
      break;
    case vkEditMask:
      QelWriteStreamString(s, Pattern);
      QelWriteStreamString(s, PatternText2);
      break;
    default: break;
  }
  WriteI16(s, EntryHelpKind);
  if (EntryHelpKind == ehValueList || EntryHelpKind == ehValueListOnly) {
    QelWriteStreamString(s, ValueList);
  } else if (EntryHelpKind == ehLookup || EntryHelpKind == ehLookupOnly) {
    QelWriteStreamString(s, LookupTable);
    QelWriteStreamString(s, LookupFormName);
    QelWriteStreamString(s, LookupColumns);
  }
  hvWriteU8(s, Password);
  QelWriteStreamString(s, Comment);
  QelWriteStreamString(s, LookupFilter);
  QelWriteStreamString(s, LookupIndexName);
}

// An empty text switches the automatic entry off, and SaveToStream then leaves the text out.
void TQelInputField::SetAutoEntry(const std::string& text) {
  AutoEntry = text;
  AutoEntryKind = text.empty() ? 0 : 1;
}

void TQelInputField::SetValueList(const std::string& text) {
  ValueList = text;
  // A field already set to ehValueListOnly stays so; only a field of another kind changes to
  // ehValueList. This holds for an empty text too.
  if (EntryHelpKind != ehValueList && EntryHelpKind != ehValueListOnly) EntryHelpKind = ehValueList;
  LookupTable.clear();
  LookupFormName.clear();
  LookupColumns.clear();
}

// Keeps ehLookupOnly in the same way as SetValueList keeps its stricter kind. LookupFormName and
// LookupColumns stay unchanged.
void TQelInputField::SetLookupTable(const std::string& name) {
  LookupTable = name;
  if (EntryHelpKind != ehLookup && EntryHelpKind != ehLookupOnly) EntryHelpKind = ehLookup;
  ValueList.clear();
}

void TQelAdlField::LoadFromStream(ThvStream& s, int version, int depth) {
  TQelInputField::LoadFromStream(s, version, depth);
  LinkFormName = QelReadStreamString(s);
  AdlWord = hvReadU16(s);
}

void TQelAdlField::SaveToStream(ThvStream& s) const {
  TQelInputField::SaveToStream(s);
  QelWriteStreamString(s, LinkFormName);
  hvWriteU16(s, AdlWord);
}

void TQelSelectionField::LoadFromStream(ThvStream& s, int version, int depth) {
  TQelInputField::LoadFromStream(s, version, depth);
  int32_t n = hvReadI32(s);
  // The count is checked before the loop, at two bytes for each text, so a damaged count does not
  // start a huge read.
  QelCheckRemaining(s, n, 2);
  Values.clear();
  for (int32_t i = 0; i < n; ++i) Values.push_back(QelReadStreamString(s));
}

void TQelSelectionField::SaveToStream(ThvStream& s) const {
  TQelInputField::SaveToStream(s);
  hvWriteI32(s, static_cast<int32_t>(Values.size()));
  for (const std::string& v : Values) QelWriteStreamString(s, v);
}

void TQelYesNoField::LoadFromStream(ThvStream& s, int version, int depth) {
  TQelInputField::LoadFromStream(s, version, depth);
  Caption = QelReadStreamString(s);
  // Up to version 43 the numbers 0 and 2 had swapped meanings; 1 is unaffected. This must follow
  // the base class call, which reads Alignment.
  if (version <= 43) {
    if (Alignment == 0)
      Alignment = 2;
    else if (Alignment == 2)
      Alignment = 0;
  }
}

void TQelYesNoField::SaveToStream(ThvStream& s) const {
  TQelInputField::SaveToStream(s);
  QelWriteStreamString(s, Caption);
}

void TQelDateTimePickerField::LoadFromStream(ThvStream& s, int version, int depth) {
  TQelInputField::LoadFromStream(s, version, depth);
  ShowClearButton = hvReadU8(s);
  ShowNowButton = hvReadU8(s);
  TimePortion = hvReadU8(s);
  // The maximum comes before the minimum in the stream, unlike the ranges of TQelInputField.
  MaxValue = ReadF64(s);
  MinValue = ReadF64(s);
}

void TQelDateTimePickerField::SaveToStream(ThvStream& s) const {
  TQelInputField::SaveToStream(s);
  hvWriteU8(s, ShowClearButton);
  hvWriteU8(s, ShowNowButton);
  hvWriteU8(s, TimePortion);
  WriteF64(s, MaxValue);
  WriteF64(s, MinValue);
}

void TQelMemoField::LoadFromStream(ThvStream& s, int version, int depth) {
  TQelMaskField::LoadFromStream(s, version, depth);
  MemoText = QelReadStreamString(s);
  AllowExport = hvReadU8(s);
  // Version 46 added this byte, and version 55 the two values below. Older records count as plain
  // text.
  PlainText = version >= 46 ? hvReadU8(s) : 1;
  if (version >= 55) {
    WantReturns = hvReadU8(s);
    ColorFocused = ReadU32(s);
  } else {
    WantReturns = 0;
    ColorFocused = 0x00FFFFFF;
  }
}

void TQelMemoField::SaveToStream(ThvStream& s) const {
  TQelMaskField::SaveToStream(s);
  QelWriteStreamString(s, MemoText);
  hvWriteU8(s, AllowExport);
  hvWriteU8(s, PlainText);
  hvWriteU8(s, WantReturns);
  WriteU32(s, ColorFocused);
}

void TQelPictureField::LoadFromStream(ThvStream& s, int version, int depth) {
  TQelMaskField::LoadFromStream(s, version, depth);
  PictureText = QelReadStreamString(s);
  ShowMode = ReadI16(s);
  AllowExport = hvReadU8(s);
  // Not part of the record, so it is reset: an object loaded again would otherwise keep its
  // earlier action.
  ClickAction = TQelMaskAction();
}

void TQelPictureField::SaveToStream(ThvStream& s) const {
  TQelMaskField::SaveToStream(s);
  QelWriteStreamString(s, PictureText);
  WriteI16(s, ShowMode);
  hvWriteU8(s, AllowExport);
}

// Turns an old input template into the new notation by ordered replacements, each working on the
// result of the one before. For example, "##/##" becomes "00\/00", and "A;#" becomes "\A\#".
std::string QelConvertInputTemplate(const std::string& pattern) {
  std::string t = pattern;
  // ";!" and, further down, ";#" wait as control characters, since their second character would
  // otherwise be replaced as a placeholder.
  ReplaceAll(t, ";!", "\n");
  // Must come before the steps that add backslashes of their own, or those would be doubled too.
  ReplaceAll(t, "\\", "\\\\");
  // Every mask character in one pass, so that each is escaped once.
  {
    std::string out;
    for (char c : t) {
      // These characters are plain text in the old template but have a meaning in the new one.
      // They must be escaped before the steps below produce 0, L, C, ">" and "<" as real mask
      // characters.
      if (std::string_view("><LlAaCc09").find(c) != std::string_view::npos) out += '\\';
      out += c;
    }
    t = std::move(out);
  }
  ReplaceAll(t, ";#", "\r");
  ReplaceAll(t, ":", "\\:");
  ReplaceAll(t, "/", "\\/");
  // A literal ";" must survive the step that turns every remaining ";"
  // into an escape: it waits as a placeholder like the other two.
  ReplaceAll(t, ";;", "\x01");
  ReplaceAll(t, "_", "\\_");
  ReplaceAll(t, "#", "0");
  ReplaceAll(t, "?", "L");
  ReplaceAll(t, "&", ">L<");
  ReplaceAll(t, "@", "C");
  ReplaceAll(t, "!", ">C<");
  // A remaining ";" makes the next character literal.
  ReplaceAll(t, ";", "\\");
  // Joins neighbouring upper-case runs: "&&" has become ">L<>L<" and is now ">LL<". A literal "<>"
  // is not hit, since it reads "\<\>" by now.
  ReplaceAll(t, "<>", "");
  ReplaceAll(t, "\n", "\\!");
  ReplaceAll(t, "\r", "\\#");
  // Restored after the ";" step, which would otherwise turn "\;" into "\\".
  ReplaceAll(t, "\x01", "\\;");
  return t;
}
