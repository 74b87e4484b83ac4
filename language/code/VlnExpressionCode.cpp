// Writing and reading the operands of expression code: the one place that
// knows the width and order of every operand's bytes.  Readers check the
// remaining length before every access, so damaged code ends in -41 rather
// than in a read past the end; writers check every count field before they
// append anything, so a code is never left half written.
#include "language/code/VlnExpressionCode.h"

#include "foundation/hvMemory.h"
#include "foundation/hvObject.h"
#include "language/vocabulary/VlnResWordTokens.h"

// A word of group 0 compiles to its token as the code byte itself, a
// function to its group byte: the vocabulary and the code must agree.
static_assert(CodeByte::Comma == wtAnd && CodeByte::Or == wtOr && CodeByte::Not == wtNot);
static_assert(CodeByte::PrintHL == wtHL && CodeByte::PrintVL == wtVL && CodeByte::PrintEVL == wtEVL &&
              CodeByte::PrintVX == wtVX);
static_assert(CodeByte::CenterForm == wtCForm && CodeByte::LeftForm == wtLForm && CodeByte::RightForm == wtRForm);
static_assert(CodeByte::RangeFrom == wtFrom && CodeByte::Less == wtLess && CodeByte::LessEqual == wtUpto &&
              CodeByte::Equal == wtEqual && CodeByte::NotEqual == wtNotEqual && CodeByte::GreaterEqual == wtAb &&
              CodeByte::Greater == wtGreater && CodeByte::Contains == wtHas && CodeByte::Like == wtLike &&
              CodeByte::Similar == wtSimilar && CodeByte::In == wtIn);
static_assert(CodeByte::Mod == wtMod && CodeByte::Div == wtDiv);
static_assert(CodeByte::Print == wtPrint && CodeByte::All == wtAlles && CodeByte::Choice == wtChoice &&
              CodeByte::NLoop == wtNLoop && CodeByte::Sel == wtSel && CodeByte::Link == wtLoopRecs &&
              CodeByte::Sub == wtExists && CodeByte::CountRecs == wtCountRecs && CodeByte::ExecMacro == wtExecMacro &&
              CodeByte::Fields == wtFields && CodeByte::LinkSum == wtSumRecs && CodeByte::Procedure == wtDefault);
static_assert(CodeByte::GroupDateTime == rgDateTime && CodeByte::GroupStrings == rgString &&
              CodeByte::GroupMath == rgMath && CodeByte::GroupTables == rgTable &&
              CodeByte::GroupTextFiles == rgTextFile && CodeByte::GroupStringSearch == rgSearch &&
              CodeByte::GroupMisc == rgMisc && CodeByte::GroupFonts == rgFont && CodeByte::Aggregate == rgAggregate);

namespace {

// Returned by the readers when fewer bytes remain than an operand or its length field calls for,
// and by VlnInsertSkipField when the distance runs past the end of the code.
constexpr int kIncomplete = -41;  // "Ausdruck nicht vollständig"
// Returned by VlnReadIntOperand when the tag is none of the three integer constants.
constexpr int kNumberExpected = -55;
// Returned by VlnReadCodeOperand when the byte at the position is not the Field tag.
constexpr int kNotAllowedHere = -45;
// Returned when a length, count or offset exceeds its limit.
constexpr int kTooLong = -60;

// The pointer is valid only until the string grows, so the writers call Grow first and take Bytes
// afterwards.
uint8_t* Bytes(TVlnCode& code) { return reinterpret_cast<uint8_t*>(code.data()); }
const uint8_t* Bytes(const TVlnCode& code) { return reinterpret_cast<const uint8_t*>(code.data()); }

// Appends n zero bytes and returns the 0-based offset of the first.
size_t Grow(TVlnCode& code, size_t n) {
  // An offset is returned rather than a pointer because resize may move the buffer.
  size_t off = code.size();
  code.resize(off + n);
  return off;
}

// Whether n bytes can be read at a 1-based position.
bool Available(const TVlnCode& code, int32_t position, size_t n) {
  // Zero and negative positions must go before the cast, which would turn them into huge offsets.
  if (position < 1) return false;
  size_t off = static_cast<size_t>(position) - 1;
  // The first test keeps the subtraction from wrapping below zero. In a code of 10 bytes, position
  // 8 has offset 7 and 3 bytes left, so n = 3 passes and n = 4 fails. Position 11, one past the
  // end, passes only for n = 0.
  return off <= code.size() && code.size() - off >= n;
}

// Needs a position of at least 1, since 0 would wrap. Callers run Available first.
size_t Offset(int32_t position) { return static_cast<size_t>(position) - 1; }

void Advance(int32_t& position, size_t n) { position = static_cast<int32_t>(position + static_cast<int64_t>(n)); }

}  // namespace

// ---- Writers -------------------------------------------------------------

void VlnEmitByte(TVlnCode& code, uint8_t value) { code.push_back(static_cast<char>(value)); }

void VlnEmitWord(TVlnCode& code, uint16_t value) {
  size_t off = Grow(code, 2);
  ThvMemory::WriteWord(Bytes(code), off, value);
}

void VlnEmitTaggedWord(TVlnCode& code, uint8_t tag, uint16_t value) {
  VlnEmitByte(code, tag);
  VlnEmitWord(code, value);
}

// Picks the shorter of two forms: 255 takes two bytes, tag and value, while 256 takes three.
// VlnReadIntOperand accepts both.
void VlnEmitIntConstant(TVlnCode& code, uint16_t value) {
  if (value < 256) {
    VlnEmitByte(code, CodeByte::ByteConstant);
    VlnEmitByte(code, static_cast<uint8_t>(value));
  } else {
    VlnEmitTaggedWord(code, CodeByte::WordConstant, value);
  }
}

void VlnEmitInt64Constant(TVlnCode& code, int64_t value) {
  VlnEmitByte(code, CodeByte::Int64Constant);
  size_t off = Grow(code, 8);
  ThvMemory::WriteInt64(Bytes(code), off, value);
}

// Anything outside 0 to 65535 takes the nine-byte form: 65535 becomes a WordConstant, while 65536
// and -1 become an Int64Constant. Negative numbers have no short form because the byte and word
// operands are read back as unsigned.
void VlnEmitIntegerConstant(TVlnCode& code, int64_t value) {
  if (value >= 0 && value <= 65535) {
    VlnEmitIntConstant(code, static_cast<uint16_t>(value));
  } else {
    VlnEmitInt64Constant(code, value);
  }
}

void VlnEmitDoubleConstant(TVlnCode& code, double value) {
  VlnEmitByte(code, CodeByte::DoubleConstant);
  size_t off = Grow(code, 8);
  ThvMemory::WriteDouble(Bytes(code), off, value);
}

void VlnEmitTimeConstant(TVlnCode& code, int64_t ticks) {
  VlnEmitByte(code, CodeByte::TimeConstant);
  size_t off = Grow(code, 8);
  ThvMemory::WriteInt64(Bytes(code), off, ticks);
}

void VlnEmitDateConstant(TVlnCode& code, int32_t packedDate) {
  VlnEmitByte(code, CodeByte::DateConstant);
  size_t off = Grow(code, 4);
  ThvMemory::WriteInteger(Bytes(code), off, packedDate);
}

void VlnEmitTimeStampConstant(TVlnCode& code, const TVlnTimeStamp& value) {
  VlnEmitByte(code, CodeByte::TimeStampConstant);
  size_t off = Grow(code, 8);
  // Time comes before Date, and VlnReadCodeTimeStamp depends on this order.
  ThvMemory::WriteInteger(Bytes(code), off, value.Time);
  ThvMemory::WriteInteger(Bytes(code), off + 4, value.Date);
}

// Writes no tag, so callers put their own in front. The count is in 16-bit units, not bytes: a
// text of two units takes 2 + 2 * 2 = 6 bytes. The cast of the count relies on kVlnMaxWideText
// fitting into a word.
int VlnEmitWideString(TVlnCode& code, const std::u16string& text) {
  if (text.size() > static_cast<size_t>(kVlnMaxWideText)) return kTooLong;
  size_t off = Grow(code, 2 + 2 * text.size());
  ThvMemory::WriteWord(Bytes(code), off, static_cast<uint16_t>(text.size()));
  for (size_t i = 0; i < text.size(); ++i) ThvMemory::WriteWord(Bytes(code), off + 2 + 2 * i, text[i]);
  return 0;
}

int VlnEmitStringConstant(TVlnCode& code, const std::u16string& text) {
  // VlnEmitWideString makes the same test, but only after the tag would already be in the code.
  // Testing here first keeps a refused text from leaving a lone tag behind.
  if (text.size() > static_cast<size_t>(kVlnMaxWideText)) return kTooLong;
  VlnEmitByte(code, CodeByte::StringConstant);
  return VlnEmitWideString(code, text);
}

int VlnEmitShortString(TVlnCode& code, const std::string& text) {
  if (text.size() > static_cast<size_t>(kVlnMaxShortCode)) return kTooLong;
  VlnEmitByte(code, static_cast<uint8_t>(text.size()));
  code.append(text);
  return 0;
}

// The set is copied raw, without tag or length, so a reader must know from the preceding token
// that kVlnTableSetSize bytes follow.
void VlnEmitTableSet(TVlnCode& code, const TVlnTableSet& set) {
  size_t off = Grow(code, kVlnTableSetSize);
  ThvMemory::Copy(set.bits.data(), 0, Bytes(code), off, kVlnTableSetSize);
}

// Chooses the constant form from the variant's type. Only the string case can fail. A type without
// a case here appends nothing and still returns 0, so the status does not tell the caller whether
// an operand was written.
int VlnEmitValueConstant(TVlnCode& code, const TVlnVariant& value) {
  switch (value.VType) {
    case ValueType::Integer:
      VlnEmitIntegerConstant(code, value.Num);
      return 0;
    case ValueType::Float:
      VlnEmitDoubleConstant(code, VlnVarAsFloat(value));
      return 0;
    case ValueType::String:
      return VlnEmitStringConstant(code, value.Str);
    case ValueType::Time:
      VlnEmitTimeConstant(code, value.Num);
      return 0;
    case ValueType::Date:
      // A date variant holds a day count, while the code stores the packed form, hence the
      // conversion.
      VlnEmitDateConstant(code, VlnDaysToDate(static_cast<int32_t>(value.Num)));
      return 0;
    case ValueType::TimeStamp:
      // A time stamp variant keeps its two halves in separate fields, Ref and Num.
      VlnEmitTimeStampConstant(code, TVlnTimeStamp{value.Ref, static_cast<int32_t>(value.Num)});
      return 0;
    default:
      return 0;
  }
}

// Reserves a zeroed 32-bit field and returns its 1-based position: in a code of 10 bytes the field
// lands at position 11. The caller keeps that position for VlnPatchInt32 or VlnPatchLongLength. It
// survives appending, but not an insertion in front of it.
int32_t VlnEmitLongPlaceholder(TVlnCode& code) {
  size_t off = Grow(code, 4);
  return static_cast<int32_t>(off + 1);
}

// For nested code that is already complete. When the nested code is written straight into the same
// string, VlnEmitLongPlaceholder and VlnPatchLongLength produce the same layout.
int VlnEmitLongCode(TVlnCode& code, const TVlnCode& nested) {
  if (static_cast<uint64_t>(nested.size()) > static_cast<uint64_t>(kVlnMaxLongCode)) return kTooLong;
  size_t off = Grow(code, 4);
  ThvMemory::WriteInteger(Bytes(code), off, static_cast<int32_t>(nested.size()));
  code.append(nested);
  return 0;
}

void VlnPatchInt32(TVlnCode& code, int32_t position, int32_t value) {
  hvCheckPrecondition(Available(code, position, 4), "VlnPatchInt32: position outside the code");
  ThvMemory::WriteInteger(Bytes(code), Offset(position), value);
}

void VlnPatchWord(TVlnCode& code, int32_t position, uint16_t value) {
  hvCheckPrecondition(Available(code, position, 2), "VlnPatchWord: position outside the code");
  ThvMemory::WriteWord(Bytes(code), Offset(position), value);
}

// Counts everything behind the field as nested code, so it must be called before anything else is
// appended. With the field at position 11 and 34 bytes in the code, the length is 34 - 10 - 4 =
// 20.
int VlnPatchLongLength(TVlnCode& code, int32_t fieldPosition) {
  hvCheckPrecondition(Available(code, fieldPosition, 4), "VlnPatchLongLength: position outside the code");
  size_t length = code.size() - Offset(fieldPosition) - 4;
  // On this return the nested code is already in place and the field keeps its old value, so the
  // caller has to give up the whole code.
  if (static_cast<uint64_t>(length) > static_cast<uint64_t>(kVlnMaxLongCode)) return kTooLong;
  VlnPatchInt32(code, fieldPosition, static_cast<int32_t>(length));
  return 0;
}

// The result is the position of the distance word, not of the tag: in a code of 10 bytes the tag
// goes to position 11 and 12 is returned. VlnPatchSkipField expects exactly that value.
int32_t VlnEmitSkipPlaceholder(TVlnCode& code) {
  VlnEmitByte(code, CodeByte::SkipField);
  size_t off = Grow(code, 2);
  return static_cast<int32_t>(off + 1);
}

// The distance runs from the byte after the word to the present end of the code. With the word at
// position 12 and 33 bytes in the code, it is 33 - 11 - 2 = 20.
int VlnPatchSkipField(TVlnCode& code, int32_t wordPosition) {
  hvCheckPrecondition(Available(code, wordPosition, 2), "VlnPatchSkipField: position outside the code");
  size_t distance = code.size() - Offset(wordPosition) - 2;
  if (distance > static_cast<size_t>(kVlnMaxSkipDistance)) return kTooLong;
  VlnPatchWord(code, wordPosition, static_cast<uint16_t>(distance));
  return 0;
}

// Adds a skip field in front of code that already exists. Everything from position on moves back
// by three bytes, and nothing else is adjusted: positions the caller holds behind that point, and
// lengths or distances that span it, become stale.
int VlnInsertSkipField(TVlnCode& code, int32_t position, size_t distance) {
  // A length of 0 allows the position one past the end, which amounts to appending. The only
  // distance that then passes is 0.
  hvCheckPrecondition(Available(code, position, 0), "VlnInsertSkipField: position outside the code");
  if (distance > static_cast<size_t>(kVlnMaxSkipDistance)) return kTooLong;
  // The skipped bytes must already exist. In a code of 10 bytes, a field inserted at position 4
  // can skip at most 10 - 3 = 7.
  if (distance > code.size() - Offset(position)) return kIncomplete;
  TVlnCode field;
  VlnEmitTaggedWord(field, CodeByte::SkipField, static_cast<uint16_t>(distance));
  code.insert(Offset(position), field);
  return 0;
}

void VlnEmitTableReference(TVlnCode& code, uint8_t slot) {
  VlnEmitByte(code, CodeByte::TableReference);
  VlnEmitByte(code, slot);
}

void VlnEmitFieldReference(TVlnCode& code, const TVlnFieldRef& field) {
  VlnEmitByte(code, CodeByte::Field);
  VlnEmitByte(code, field.Slot);
  VlnEmitWord(code, field.Column);
}

// Writes one element more than there are hops: two hops give three elements of three bytes each, 2
// + 9 = 11 bytes with tag and hop count. The limit also bounds the index into Elements.
int VlnEmitFieldPath(TVlnCode& code, const TVlnFieldPath& path) {
  if (path.Hops > kVlnMaxPathHops) return kTooLong;
  VlnEmitByte(code, CodeByte::FieldPath);
  VlnEmitByte(code, path.Hops);
  for (int i = 0; i <= path.Hops; ++i) {
    VlnEmitByte(code, path.Elements[static_cast<size_t>(i)].Slot);
    VlnEmitWord(code, path.Elements[static_cast<size_t>(i)].Column);
  }
  return 0;
}

// Writes only the head of four bytes. The index expressions themselves are the caller's to emit.
void VlnEmitArrayElement(TVlnCode& code, uint16_t handle, uint8_t indexCount) {
  VlnEmitTaggedWord(code, CodeByte::ArrayElement, handle);
  VlnEmitByte(code, indexCount);
}

int VlnEmitOleMember(TVlnCode& code, const std::u16string& name) {
  // Tested before the tag, because VlnEmitWideString could refuse the name only after the tag was
  // written.
  if (name.size() > static_cast<size_t>(kVlnMaxWideText)) return kTooLong;
  VlnEmitByte(code, CodeByte::OleMember);
  return VlnEmitWideString(code, name);
}

int VlnEmitHostName(TVlnCode& code, const std::string& name) {
  if (name.size() > static_cast<size_t>(kVlnMaxShortCode)) return kTooLong;
  VlnEmitByte(code, CodeByte::HostName);
  return VlnEmitShortString(code, name);
}

// The group byte selects the set in which the token is looked up, so it must come first and lie
// within the group range.
void VlnEmitFunction(TVlnCode& code, uint8_t group, uint8_t token) {
  hvCheckPrecondition(group >= CodeByte::FirstGroup && group <= CodeByte::LastGroup, "VlnEmitFunction: no group byte");
  VlnEmitByte(code, group);
  VlnEmitByte(code, token);
}

void VlnEmitAggregateHead(TVlnCode& code, uint8_t token, uint8_t level) {
  VlnEmitByte(code, CodeByte::Aggregate);
  VlnEmitByte(code, token);
  VlnEmitByte(code, level);
}

// These two forms carry their nested code behind a single length byte, which is why the limit is
// kVlnMaxShortCode and not the long one.
int VlnEmitShortCodeForm(TVlnCode& code, uint8_t token, const TVlnCode& nested) {
  hvCheckPrecondition(token == CodeByte::Print || token == CodeByte::Fields,
                      "VlnEmitShortCodeForm: not Print or Fields");
  if (nested.size() > static_cast<size_t>(kVlnMaxShortCode)) return kTooLong;
  VlnEmitByte(code, token);
  return VlnEmitShortString(code, nested);
}

// The layout is token, table set, length byte, nested code and, if asked for, the closing suffix
// byte. The suffix lies outside the counted length.
int VlnEmitRecordSetForm(TVlnCode& code, uint8_t token, const TVlnTableSet& tables, const TVlnCode& nested,
                         bool withSuffix) {
  // The range test relies on the tokens from Sel to CountRecs being numbered without foreign ones
  // in between. LinkSum lies apart and is named separately.
  hvCheckPrecondition((token >= CodeByte::Sel && token <= CodeByte::CountRecs) || token == CodeByte::LinkSum,
                      "VlnEmitRecordSetForm: not a record-set form");
  if (nested.size() > static_cast<size_t>(kVlnMaxShortCode)) return kTooLong;
  VlnEmitByte(code, token);
  VlnEmitTableSet(code, tables);
  // The status can be dropped, since the size was tested against the same limit above.
  VlnEmitShortString(code, nested);
  if (withSuffix) VlnEmitByte(code, CodeByte::RecordSetSuffix);
  return 0;
}

// The nested code sits between a marker byte and a closing zero byte, neither of which is counted
// in its length. Three nested bytes give 1 + 1 + 1 + 3 + 1 = 7 in all.
int VlnEmitNLoop(TVlnCode& code, const TVlnCode& nested) {
  if (nested.size() > static_cast<size_t>(kVlnMaxShortCode)) return kTooLong;
  VlnEmitByte(code, CodeByte::NLoop);
  VlnEmitByte(code, CodeByte::SpanMarker);
  VlnEmitShortString(code, nested);
  VlnEmitByte(code, 0);
  return 0;
}

// The jump table borrows the wide string layout, one 16-bit unit per offset, so two offsets take 1
// + 2 + 4 = 7 bytes before the arguments. The arguments carry no length of their own.
// VlnReadChoiceTable counts offsets from 1 at the first argument byte and refuses 0, which is not
// tested here.
int VlnEmitChoice(TVlnCode& code, const std::vector<uint32_t>& offsets, const TVlnCode& arguments) {
  if (offsets.size() > static_cast<size_t>(kVlnMaxWideText)) return kTooLong;
  std::u16string table;
  table.reserve(offsets.size());
  // The table is built aside so that an offset that is too large is found before the first byte is
  // appended.
  for (uint32_t offset : offsets) {
    if (offset > static_cast<uint32_t>(kVlnMaxWideText)) return kTooLong;
    table.push_back(static_cast<char16_t>(offset));
  }
  VlnEmitByte(code, CodeByte::Choice);
  VlnEmitWideString(code, table);
  code.append(arguments);
  return 0;
}

// Writes the head up to the module name, which is a full string constant with its own tag.
// Whatever follows the opening parenthesis and the name is appended by the caller.
int VlnEmitExecMacroHead(TVlnCode& code, const std::u16string& moduleName) {
  if (moduleName.size() > static_cast<size_t>(kVlnMaxWideText)) return kTooLong;
  VlnEmitByte(code, CodeByte::ExecMacro);
  VlnEmitByte(code, CodeByte::OpenParen);
  return VlnEmitStringConstant(code, moduleName);
}

// Only the byte length of the elements is stored, not how many there are.
int VlnEmitValueList(TVlnCode& code, const TVlnCode& elements) {
  if (static_cast<uint64_t>(elements.size()) > static_cast<uint64_t>(kVlnMaxLongCode)) return kTooLong;
  VlnEmitByte(code, CodeByte::ValueList);
  return VlnEmitLongCode(code, elements);
}

// ---- Readers -------------------------------------------------------------

int VlnReadCodeByte(const TVlnCode& code, int32_t& position, uint8_t& value) {
  // The readers clear their result first and move the position only on success, so after an error
  // the caller still stands at the operand's start.
  value = 0;
  if (!Available(code, position, 1)) return kIncomplete;
  value = ThvMemory::ReadByte(Bytes(code), Offset(position));
  Advance(position, 1);
  return 0;
}

int VlnReadCodeWord(const TVlnCode& code, int32_t& position, uint16_t& value) {
  value = 0;
  if (!Available(code, position, 2)) return kIncomplete;
  value = ThvMemory::ReadWord(Bytes(code), Offset(position));
  Advance(position, 2);
  return 0;
}

int VlnReadCodeInt32(const TVlnCode& code, int32_t& position, int32_t& value) {
  value = 0;
  if (!Available(code, position, 4)) return kIncomplete;
  value = ThvMemory::ReadInteger(Bytes(code), Offset(position));
  Advance(position, 4);
  return 0;
}

int VlnReadCodeInt64(const TVlnCode& code, int32_t& position, int64_t& value) {
  value = 0;
  if (!Available(code, position, 8)) return kIncomplete;
  value = ThvMemory::ReadInt64(Bytes(code), Offset(position));
  Advance(position, 8);
  return 0;
}

// Reads any integer constant including its tag, unlike the plain readers, which expect the tag to
// be consumed already. An unknown tag leaves the position alone, so the caller may try another
// kind of operand there.
int VlnReadIntOperand(const TVlnCode& code, int32_t& position, int64_t& value) {
  value = 0;
  if (!Available(code, position, 1)) return kIncomplete;
  // Works on a copy so that a constant cut off behind its tag does not leave the position in the
  // middle. For a word constant at position 5, p goes to 6 and then to 8, and only then is 8
  // handed back.
  int32_t p = position;
  uint8_t tag = ThvMemory::ReadByte(Bytes(code), Offset(p));
  ++p;
  int status;
  switch (tag) {
    case CodeByte::ByteConstant: {
      // Needs no starting value, since VlnReadCodeByte sets it to 0 even when it fails.
      uint8_t b;
      status = VlnReadCodeByte(code, p, b);
      value = b;
      break;
    }
    case CodeByte::WordConstant: {
      uint16_t w;
      status = VlnReadCodeWord(code, p, w);
      value = w;
      break;
    }
    case CodeByte::Int64Constant:
      status = VlnReadCodeInt64(code, p, value);
      break;
    default:
      return kNumberExpected;
  }
  if (status == 0) position = p;
  return status;
}

int VlnReadCodeDouble(const TVlnCode& code, int32_t& position, double& value) {
  value = 0;
  if (!Available(code, position, 8)) return kIncomplete;
  value = ThvMemory::ReadDouble(Bytes(code), Offset(position));
  Advance(position, 8);
  return 0;
}

// Ticks are stored as a plain 64-bit integer. The TimeConstant tag must already have been read.
int VlnReadCodeTime(const TVlnCode& code, int32_t& position, int64_t& ticks) {
  return VlnReadCodeInt64(code, position, ticks);
}

int VlnReadCodeDate(const TVlnCode& code, int32_t& position, int32_t& packedDate) {
  return VlnReadCodeInt32(code, position, packedDate);
}

int VlnReadCodeTimeStamp(const TVlnCode& code, int32_t& position, TVlnTimeStamp& value) {
  value = TVlnTimeStamp{};
  if (!Available(code, position, 8)) return kIncomplete;
  value.Time = ThvMemory::ReadInteger(Bytes(code), Offset(position));
  value.Date = ThvMemory::ReadInteger(Bytes(code), Offset(position) + 4);
  Advance(position, 8);
  return 0;
}

// Two checks are needed: the first allows reading the length byte, the second covers that byte
// plus the text it announces. A length of 0 yields an empty string and moves the position by one.
int VlnReadCodeShortString(const TVlnCode& code, int32_t& position, std::string& value) {
  value.clear();
  if (!Available(code, position, 1)) return kIncomplete;
  size_t n = ThvMemory::ReadByte(Bytes(code), Offset(position));
  if (!Available(code, position, 1 + n)) return kIncomplete;
  value.assign(code, Offset(position) + 1, n);
  Advance(position, 1 + n);
  return 0;
}

int VlnReadCodeWideString(const TVlnCode& code, int32_t& position, std::u16string& value) {
  value.clear();
  if (!Available(code, position, 2)) return kIncomplete;
  size_t n = ThvMemory::ReadWord(Bytes(code), Offset(position));
  // The count is in 16-bit units, so n = 3 needs 2 + 2 * 3 = 8 bytes. The check comes before
  // resize, so a wrong count never causes an allocation.
  if (!Available(code, position, 2 + 2 * n)) return kIncomplete;
  value.resize(n);
  for (size_t i = 0; i < n; ++i) value[i] = ThvMemory::ReadWord(Bytes(code), Offset(position) + 2 + 2 * i);
  Advance(position, 2 + 2 * n);
  return 0;
}

int VlnReadCodeLong(const TVlnCode& code, int32_t& position, TVlnCode& value) {
  value.clear();
  if (!Available(code, position, 4)) return kIncomplete;
  int32_t n = ThvMemory::ReadInteger(Bytes(code), Offset(position));
  // The length is signed in the code. A negative one must be refused before the cast, which would
  // make it a huge size.
  if (n < 0 || !Available(code, position, 4 + static_cast<size_t>(n))) return kIncomplete;
  value.assign(code, Offset(position) + 4, static_cast<size_t>(n));
  Advance(position, 4 + static_cast<size_t>(n));
  return 0;
}

// The field is optional: another byte, or the end of the code, gives 0 with present false and an
// unmoved position. If it is there, the position moves only past its three bytes, and the jump is
// left to the caller. At position 11 with distance 20 the position becomes 14, and skipping leads
// to 34.
int VlnReadSkipField(const TVlnCode& code, int32_t& position, bool& present, uint16_t& distance) {
  present = false;
  distance = 0;
  if (!Available(code, position, 1) || ThvMemory::ReadByte(Bytes(code), Offset(position)) != CodeByte::SkipField) {
    return 0;
  }
  if (!Available(code, position, 3)) return kIncomplete;
  uint16_t d = ThvMemory::ReadWord(Bytes(code), Offset(position) + 1);
  // The whole skipped stretch must lie inside the code, so a caller that adds the distance lands
  // at most one past the end.
  if (!Available(code, position, 3 + static_cast<size_t>(d))) return kIncomplete;
  present = true;
  distance = d;
  Advance(position, 3);
  return 0;
}

int VlnReadCodeTableSet(const TVlnCode& code, int32_t& position, TVlnTableSet& value) {
  value = TVlnTableSet{};
  if (!Available(code, position, kVlnTableSetSize)) return kIncomplete;
  ThvMemory::Copy(Bytes(code), Offset(position), value.bits.data(), 0, kVlnTableSetSize);
  Advance(position, kVlnTableSetSize);
  return 0;
}

int VlnReadCodeOperand(const TVlnCode& code, int32_t& position, TVlnFieldRef& field) {
  field = TVlnFieldRef{};
  if (!Available(code, position, 1)) return kIncomplete;
  // The tag is tested before the remaining length, so a different operand gives kNotAllowedHere
  // even when fewer than four bytes are left.
  if (ThvMemory::ReadByte(Bytes(code), Offset(position)) != CodeByte::Field) return kNotAllowedHere;
  if (!Available(code, position, 4)) return kIncomplete;
  field.Slot = ThvMemory::ReadByte(Bytes(code), Offset(position) + 1);
  field.Column = ThvMemory::ReadWord(Bytes(code), Offset(position) + 2);
  Advance(position, 4);
  return 0;
}

// Starts at the hop count, behind the FieldPath tag that VlnEmitFieldPath writes.
int VlnReadCodeFieldPath(const TVlnCode& code, int32_t& position, TVlnFieldPath& path) {
  path = TVlnFieldPath{};
  if (!Available(code, position, 1)) return kIncomplete;
  uint8_t hops = ThvMemory::ReadByte(Bytes(code), Offset(position));
  // Must come before the loop, which indexes Elements up to and including hops.
  if (hops > kVlnMaxPathHops) return kTooLong;
  // One byte for the count and three per element, with one element more than hops: two hops give 1
  // + 3 * 3 = 10.
  size_t length = 1 + 3 * (static_cast<size_t>(hops) + 1);
  if (!Available(code, position, length)) return kIncomplete;
  path.Hops = hops;
  for (size_t i = 0; i <= hops; ++i) {
    // Element i begins 1 + 3 * i bytes behind the count: for i = 1 the slot is at 4 and the column
    // word at 5.
    path.Elements[i].Slot = ThvMemory::ReadByte(Bytes(code), Offset(position) + 1 + 3 * i);
    path.Elements[i].Column = ThvMemory::ReadWord(Bytes(code), Offset(position) + 2 + 3 * i);
  }
  Advance(position, length);
  return 0;
}

int VlnReadChoiceTable(const TVlnCode& code, int32_t& position, std::vector<uint16_t>& offsets) {
  offsets.clear();
  std::u16string table;
  int32_t p = position;
  int status = VlnReadCodeWideString(code, p, table);
  if (status != 0) return status;
  // The argument code starts at p; an offset counts from 1 there and may
  // point one past the end of the code (evaluation continues at the end).
  size_t room = code.size() - Offset(p) + 1;
  // In a code of 20 bytes with the arguments at position 15, room is 20 - 14 + 1 = 7. Offsets 1 to
  // 7 pass, and 7 means the end. Without arguments only 1 is valid.
  for (char16_t offset : table) {
    if (offset < 1 || offset > room) return kIncomplete;
  }
  // Results are set only after every offset has passed, so on an error the list stays empty and
  // the position stays at the table.
  offsets.assign(table.begin(), table.end());
  position = p;
  return 0;
}
