// Writing statement code into the code area and reading one instruction
// back.  Operands are written and read with the expression code's codec;
// what that codec has no form for (an int16-counted byte string, the raw
// sort-key descriptor) is read here under the same bounds rule.
#include "language/statements/VlnStatementCode.h"

#include <limits>

#include "language/code/VlnExpressionCode.h"

namespace {

// Statuses are 0 for success and negative for a refusal. -41 also stands for a length or target
// that does not fit the code, and -43 also for an aggregate reference too short to hold its
// number.
constexpr int kIncomplete = -41;
constexpr int kOutOfRange = -43;
constexpr int kTooLong = -60;
constexpr int kUnassignedOpcode = -82;
constexpr int kNoRoom = -99;

// Indexed by opcode number, so the order must follow the opcodes' values. An empty name marks a
// number that is not assigned, such as 14 or 24; a new opcode without a name here would be refused
// on reading.
constexpr const char* kOpcodeNames[] = {
    "sopJump",       "sopJumpIfFalse", "sopEnd",       "sopAssign",   "sopDefine",       "sopCondition",
    "sopEvaluate",   "sopEvaluateText", "sopSection",  "sopText",     "sopDeclare",      "sopPrintLine",
    "sopPrintTemplate", "sopSolve",    "",             "",            "sopSetAccess",    "sopFilter",
    "sopTable",      "sopSettings",    "sopRelation",  "sopSelection", "sopAppend",      "sopReplace",
    "",              "sopCompileText", "sopExit",      "sopLineEnd",  "sopTextValue",    "",
    "",              "sopFont",        "sopSetFont",   "sopReturn",   "sopLine",         "sopSortBy",
    "sopTry",        "sopEndTry",      "sopAggregates",
};
constexpr int kOpcodeCount = static_cast<int>(sizeof(kOpcodeNames) / sizeof(kOpcodeNames[0]));

// Reserves the four bytes first and then fills them, so operands written at once have the same
// form as those patched later.
void AppendInt32(TVlnCode& bytes, int32_t value) {
  const int32_t field = VlnEmitLongPlaceholder(bytes);
  VlnPatchInt32(bytes, field, value);
}

bool FitsInt16(int32_t value) {
  return value >= std::numeric_limits<int16_t>::min() && value <= std::numeric_limits<int16_t>::max();
}

// n raw bytes; -41 when the code ends first.
int ReadBytes(const TVlnCode& code, int32_t& position, size_t count, std::string& value) {
  value.clear();
  if (position < 1 || static_cast<size_t>(position - 1) > code.size() || code.size() - (position - 1) < count) {
    return kIncomplete;
  }
  value.assign(code, position - 1, count);
  position += static_cast<int32_t>(count);
  return 0;
}

// An int16 length and the bytes; a negative length is damaged code.
int ReadString(const TVlnCode& code, int32_t& position, std::string& value) {
  // Reads with a copy of the position, so a failure in the length or in the bytes leaves the
  // caller's position where it was.
  int32_t at = position;
  uint16_t length = 0;
  int status = VlnReadCodeWord(code, at, length);
  if (status != 0) return status;
  // The length arrives unsigned: a stored -1 is seen as 65535.
  if (length > kVlnMaxStatementString) return kIncomplete;
  status = ReadBytes(code, at, length, value);
  if (status != 0) return status;
  position = at;
  return 0;
}

// One past the last byte is a valid target, since a jump may lead to the very end of the code. The
// target is 64 bits wide so that a damaged distance cannot overflow before it is tested.
bool InsideCode(const TVlnCode& code, int64_t target) {
  return target >= 1 && target <= static_cast<int64_t>(code.size()) + 1;
}

// A jump distance; its target must lie in the code.
int ReadDistance(const TVlnCode& code, int32_t& position, TVlnStatementInstruction& instruction) {
  int32_t at = position;
  int32_t distance = 0;
  int status = VlnReadCodeInt32(code, at, distance);
  if (status != 0) return status;
  // The distance counts from its own field, not from the opcode or the next instruction: a field
  // at 2 holding 9 leads to 11. PatchJump writes it by the same rule.
  const int64_t target = static_cast<int64_t>(position) + distance;
  if (!InsideCode(code, target)) return kIncomplete;
  instruction.FieldPosition = position;
  instruction.Target = static_cast<int32_t>(target);
  position = at;
  return 0;
}

// Gives the word its sign back, so 0xFFFF is read as -1. The value is set even when the read
// fails, so callers must test the status first.
int ReadSignedWord(const TVlnCode& code, int32_t& position, int32_t& value) {
  uint16_t word = 0;
  const int status = VlnReadCodeWord(code, position, word);
  value = static_cast<int16_t>(word);
  return status;
}

// Reads strings until an empty one ends the list. References and variable numbers are added in
// pairs, so both lists share their indexes. Entries added before a failure are removed by the
// caller's reset.
int ReadAggregates(const TVlnCode& code, int32_t& position, TVlnStatementInstruction& instruction) {
  int32_t at = position;
  for (;;) {
    std::string reference;
    const int status = ReadString(code, at, reference);
    if (status != 0) return status;
    if (reference.empty()) break;
    // A tag byte, then the variable number.
    int32_t numberAt = 2;
    uint16_t variable = 0;
    // Reading starts at the second byte, so a reference under 3 bytes has no complete number and
    // is refused.
    if (VlnReadCodeWord(reference, numberAt, variable) != 0) return kIncomplete;
    instruction.Aggregates.push_back(reference);
    instruction.AggregateVariables.push_back(variable);
  }
  position = at;
  return 0;
}

}  // namespace

// False both for a number past the table, such as 39, and for a gap inside it, such as 14.
bool VlnIsStatementOpcode(uint8_t opcode) { return opcode < kOpcodeCount && kOpcodeNames[opcode][0] != '\0'; }

const char* VlnStatementOpcodeName(uint8_t opcode) { return opcode < kOpcodeCount ? kOpcodeNames[opcode] : ""; }

// ---- The code area ---------------------------------------------------------

void TVlnStatementCode::Clear() {
  code_.clear();
  capacity_ = 0;
}

// capacity_ is the area's size as counted here, not what the string has allocated. It must cover
// the code, because EnsureCodeSpace compares against it alone.
void TVlnStatementCode::Assign(TVlnCode code, int32_t capacity) {
  hvCheckPrecondition(capacity >= 0 && static_cast<size_t>(capacity) >= code.size(), "Code larger than its area");
  code_ = std::move(code);
  capacity_ = capacity;
}

int TVlnStatementCode::EnsureCodeSpace(int32_t count) {
  // Added in 64 bits, since the position plus a large count could pass the int32 range.
  const int64_t needed = static_cast<int64_t>(Position()) + count;
  if (capacity_ >= needed) return 0;
  // A full growth step has to fit below the limit, even when fewer bytes are asked for. On refusal
  // both the area and the code stay unchanged.
  if (static_cast<int64_t>(capacity_) + kVlnStatementCodeGrowth > kVlnMaxStatementCode) return kNoRoom;
  int64_t capacity = static_cast<int64_t>(capacity_) + kVlnStatementCodeGrowth;
  while (capacity < needed) capacity += kVlnStatementCodePage;
  // The steps after the first may still pass the limit for a long string.
  if (capacity > kVlnMaxStatementCode) return kNoRoom;
  capacity_ = static_cast<int32_t>(capacity);
  code_.reserve(static_cast<size_t>(capacity_));
  return 0;
}

// The room asked for may be larger than the bytes written: the fixed operands ask for
// kVlnFixedOperandRoom whatever their width, so the area can grow before it is full.
int TVlnStatementCode::Append(int32_t room, const TVlnCode& bytes) {
  const int status = EnsureCodeSpace(room);
  if (status != 0) return status;
  code_ += bytes;
  return 0;
}

int TVlnStatementCode::EmitByte(uint8_t value) {
  TVlnCode bytes;
  VlnEmitByte(bytes, value);
  return Append(kVlnFixedOperandRoom, bytes);
}

// Negative values are stored as their 16-bit pattern, and ReadSignedWord restores them. 32768 is
// refused with -43 instead of coming back as -32768.
int TVlnStatementCode::EmitInt16(int32_t value) {
  if (!FitsInt16(value)) return kOutOfRange;
  TVlnCode bytes;
  VlnEmitWord(bytes, static_cast<uint16_t>(value));
  return Append(kVlnFixedOperandRoom, bytes);
}

int TVlnStatementCode::EmitInt32(int32_t value) {
  TVlnCode bytes;
  AppendInt32(bytes, value);
  return Append(kVlnFixedOperandRoom, bytes);
}

// The empty string is a valid operand of two zero bytes and serves as the end mark of lists. The 2
// added to the room is for the length word.
int TVlnStatementCode::EmitString(const std::string& value) {
  if (value.size() > static_cast<size_t>(kVlnMaxStatementString)) return kTooLong;
  TVlnCode bytes;
  VlnEmitWord(bytes, static_cast<uint16_t>(value.size()));
  bytes += value;
  return Append(static_cast<int32_t>(value.size()) + 2, bytes);
}

// The position is taken before the write, because afterwards it lies behind the field. The caller
// keeps it for PatchJump; on failure it is not set.
int TVlnStatementCode::EmitJumpPlaceholder(int32_t& fieldPosition) {
  const int32_t at = Position();
  const int status = EmitInt32(0);
  if (status == 0) fieldPosition = at;
  return status;
}

// Stores the distance from the field to the target: field 2 and target 11 give 9. A target before
// the field gives a negative distance, a jump backwards.
void TVlnStatementCode::PatchJump(int32_t fieldPosition, int32_t targetPosition) {
  VlnPatchInt32(code_, fieldPosition, targetPosition - fieldPosition);
}

// Stores the value unchanged, which suits absolute positions such as a section's EndPosition. A
// jump field needs PatchJump instead.
void TVlnStatementCode::PatchInt32(int32_t fieldPosition, int32_t value) { VlnPatchInt32(code_, fieldPosition, value); }

// Replaces as many bytes as it is given, so the code keeps its length and no later position moves.
void TVlnStatementCode::PatchBytes(int32_t position, const TVlnCode& bytes) {
  hvCheckPrecondition(position >= 1 && static_cast<size_t>(position - 1) + bytes.size() <= code_.size(),
                      "Patched bytes outside the code");
  code_.replace(static_cast<size_t>(position - 1), bytes.size(), bytes);
}

// Everything from the position on moves back by the inserted size. Jump distances across that
// point, absolute end positions and field positions held by callers are not adjusted; that is left
// to the caller. Inserting one past the last byte appends.
int TVlnStatementCode::InsertBytes(int32_t position, const TVlnCode& bytes) {
  hvCheckPrecondition(position >= 1 && static_cast<size_t>(position - 1) <= code_.size(), "Insert outside the code");
  const int status = EnsureCodeSpace(static_cast<int32_t>(bytes.size()));
  if (status != 0) return status;
  code_.insert(static_cast<size_t>(position - 1), bytes);
  return 0;
}

// The position is passed by value, so the reader's advance does not reach the caller.
int TVlnStatementCode::CodeInt32At(int32_t position, int32_t& value) const {
  return VlnReadCodeInt32(code_, position, value);
}

// The forms below write opcode and operands through the single emits, so the
// area grows exactly as it would one emit at a time; a refused part takes
// back what the form had written.
template <typename Parts>
int TVlnStatementCode::AllOrNothing(Parts parts) {
  // Only the bytes are taken back on failure; an area that has grown in the meantime keeps its new
  // capacity_.
  const size_t before = code_.size();
  const int status = parts();
  if (status != 0) code_.resize(before);
  return status;
}

// The placeholder is the last part, so fieldPosition is set only when the whole instruction
// stands.
int TVlnStatementCode::EmitJump(TVlnStatementOpcode opcode, int32_t& fieldPosition) {
  return AllOrNothing([&] {
    int status = EmitOpcode(opcode);
    return status != 0 ? status : EmitJumpPlaceholder(fieldPosition);
  });
}

int TVlnStatementCode::EmitWithInt16(TVlnStatementOpcode opcode, int32_t value) {
  // Tested before the opcode is written, so a value out of range does not make the area grow.
  if (!FitsInt16(value)) return kOutOfRange;
  return AllOrNothing([&] {
    int status = EmitOpcode(opcode);
    return status != 0 ? status : EmitInt16(value);
  });
}

int TVlnStatementCode::EmitWithString(TVlnStatementOpcode opcode, const std::string& value) {
  if (value.size() > static_cast<size_t>(kVlnMaxStatementString)) return kTooLong;
  return AllOrNothing([&] {
    int status = EmitOpcode(opcode);
    return status != 0 ? status : EmitString(value);
  });
}

int TVlnStatementCode::EmitTable(uint8_t slot) {
  return AllOrNothing([&] {
    int status = EmitOpcode(sopTable);
    return status != 0 ? status : EmitByte(slot);
  });
}

int TVlnStatementCode::EmitPrintLine(int32_t reference) {
  return AllOrNothing([&] {
    int status = EmitOpcode(sopPrintLine);
    return status != 0 ? status : EmitInt32(reference);
  });
}

// Both numbers are tested first; the module is written before the line, and the reader returns
// them as Number and Line in that order.
int TVlnStatementCode::EmitLine(int32_t module, int32_t line) {
  if (!FitsInt16(module) || !FitsInt16(line)) return kOutOfRange;
  return AllOrNothing([&] {
    int status = EmitOpcode(sopLine);
    if (status == 0) status = EmitInt16(module);
    return status != 0 ? status : EmitInt16(line);
  });
}

int TVlnStatementCode::EmitAggregates(const std::vector<std::string>& references) {
  for (const std::string& reference : references) {
    // An empty item would end the list early; a shorter one has no number.
    if (reference.size() < 3) return kOutOfRange;
    if (reference.size() > static_cast<size_t>(kVlnMaxStatementString)) return kTooLong;
  }
  // The closing empty string is written even for an empty list, as the reader stops only there.
  // One reference of 5 bytes takes 7 with its length, followed by 2 for the end.
  return AllOrNothing([&] {
    int status = EmitOpcode(sopAggregates);
    for (size_t i = 0; status == 0 && i < references.size(); ++i) status = EmitString(references[i]);
    return status != 0 ? status : EmitString(std::string());
  });
}

// The reader treats sopEnd as having no operand, so after reading it the position stands in front
// of this empty string.
int TVlnStatementCode::EmitEndProc() {
  return AllOrNothing([&] {
    int status = EmitOpcode(sopEnd);
    return status != 0 ? status : EmitString(std::string());
  });
}

// Builds the whole record aside first, so a condition that is too long is refused before the code
// is touched. The order of the fields must match VlnReadSectionRecord.
int TVlnStatementCode::EmitSection(const TVlnSectionRecord& record, int32_t& endPositionField) {
  TVlnCode bytes;
  VlnEmitTableSet(bytes, record.Tables);
  VlnEmitTableSet(bytes, record.ConditionTables);
  // Offset of the end position within the record, behind the two table sets. The section's end is
  // usually known only later, so the caller gets the field's place in the code to patch it.
  const int32_t endOffset = static_cast<int32_t>(bytes.size());
  AppendInt32(bytes, record.EndPosition);
  VlnEmitWord(bytes, record.PrimarySlot);
  VlnEmitByte(bytes, record.Main ? 1 : 0);
  VlnEmitByte(bytes, record.Sorted ? 1 : 0);
  VlnEmitByte(bytes, record.Dynamic ? 1 : 0);
  VlnEmitByte(bytes, record.Selection ? 1 : 0);
  VlnEmitWord(bytes, record.SortKeyLength);
  bytes.append(reinterpret_cast<const char*>(record.SortKeyDescriptor.data()), record.SortKeyDescriptor.size());
  if (VlnEmitShortString(bytes, record.Condition) != 0) return kTooLong;
  // Two closing bytes, which the reader requires to be present but does not interpret.
  VlnEmitWord(bytes, 0);
  return AllOrNothing([&] {
    int status = EmitOpcode(sopSection);
    if (status != 0) return status;
    // Taken after the opcode, so Position() is where the record starts and the offset can simply
    // be added.
    const int32_t field = Position() + endOffset;
    status = Append(static_cast<int32_t>(bytes.size()), bytes);
    if (status == 0) endPositionField = field;
    return status;
  });
}

// ---- Reading ---------------------------------------------------------------

int VlnReadSectionRecord(const TVlnCode& code, int32_t& position, TVlnSectionRecord& record) {
  record = TVlnSectionRecord{};
  int32_t at = position;
  uint8_t flags[4] = {};
  uint16_t slot = 0;
  std::string descriptor;
  std::string tail;
  int status = VlnReadCodeTableSet(code, at, record.Tables);
  if (status == 0) status = VlnReadCodeTableSet(code, at, record.ConditionTables);
  if (status == 0) status = VlnReadCodeInt32(code, at, record.EndPosition);
  if (status == 0) status = VlnReadCodeWord(code, at, slot);
  for (uint8_t& flag : flags) {
    if (status == 0) status = VlnReadCodeByte(code, at, flag);
  }
  if (status == 0) status = VlnReadCodeWord(code, at, record.SortKeyLength);
  if (status == 0) status = ReadBytes(code, at, kVlnSortKeyDescriptorSize, descriptor);
  if (status == 0) status = VlnReadCodeShortString(code, at, record.Condition);
  if (status == 0) status = ReadBytes(code, at, 2, tail);
  // EndPosition is absolute, unlike a jump's distance, and is tested as it stands. A field still
  // holding 0 is refused, because positions start at 1.
  if (status == 0 && !InsideCode(code, record.EndPosition)) status = kIncomplete;
  if (status != 0) {
    record = TVlnSectionRecord{};
    return status;
  }
  record.PrimarySlot = slot;
  record.Main = flags[0] != 0;
  record.Sorted = flags[1] != 0;
  record.Dynamic = flags[2] != 0;
  record.Selection = flags[3] != 0;
  for (int i = 0; i < kVlnSortKeyDescriptorSize; ++i) record.SortKeyDescriptor[i] = static_cast<uint8_t>(descriptor[i]);
  position = at;
  return 0;
}

namespace {

// Every field back to its empty state; the texts and lists keep their
// storage, so a loop reading instruction after instruction into the same
// object does not allocate for each one.
void ResetInstruction(TVlnStatementInstruction& instruction) {
  // Only a section fills the section record.
  if (instruction.Opcode == sopSection || !instruction.Section.Condition.empty()) {
    // The text is moved out and back around the assignment, which would otherwise discard its
    // buffer with the old record.
    std::string condition = std::move(instruction.Section.Condition);
    condition.clear();
    instruction.Section = TVlnSectionRecord{};
    instruction.Section.Condition = std::move(condition);
  }
  // Cleared only after the test above, which needs the previous opcode to tell whether a section
  // was read.
  instruction.Opcode = 0;
  instruction.Position = 0;
  instruction.FieldPosition = 0;
  instruction.Target = 0;
  instruction.Number = 0;
  instruction.Line = 0;
  instruction.Text.clear();
  instruction.Aggregates.clear();
  instruction.AggregateVariables.clear();
  instruction.BodyPosition = 0;
}

}  // namespace

// Reads into a copy of the position. On failure the instruction is empty and the caller's position
// still points at the opcode, so position and content stay in step.
int VlnReadStatementInstruction(const TVlnCode& code, int32_t& position, TVlnStatementInstruction& instruction) {
  ResetInstruction(instruction);
  int32_t at = position;
  uint8_t opcode = 0;
  int status = VlnReadCodeByte(code, at, opcode);
  if (status != 0) return status;
  if (!VlnIsStatementOpcode(opcode)) return kUnassignedOpcode;
  // Set before the operands are read, so that the reset after a failed section still clears its
  // record.
  instruction.Opcode = opcode;
  instruction.Position = position;
  switch (opcode) {
    case sopJump:
    case sopJumpIfFalse:
    case sopTry:
      status = ReadDistance(code, at, instruction);
      break;
    case sopAssign:
    case sopDefine:
      status = ReadSignedWord(code, at, instruction.Number);
      break;
    case sopCondition:
    case sopEvaluate:
    case sopEvaluateText:
    case sopText:
    case sopTextValue:
    case sopFont:
    case sopSetFont:
      status = ReadString(code, at, instruction.Text);
      break;
    case sopSection:
      // The end position's field lies behind the two table sets, the same place EmitSection
      // reports to its caller.
      instruction.FieldPosition = at + 2 * kVlnTableSetSize;
      status = VlnReadSectionRecord(code, at, instruction.Section);
      // The end position is already absolute and is taken over as the target; the body begins
      // directly behind the record. After a failed read the reset below clears these values.
      instruction.Target = instruction.Section.EndPosition;
      instruction.BodyPosition = at;
      break;
    case sopPrintLine:
      status = VlnReadCodeInt32(code, at, instruction.Number);
      break;
    case sopTable: {
      uint8_t slot = 0;
      status = VlnReadCodeByte(code, at, slot);
      instruction.Number = slot;
      break;
    }
    case sopLine:
      status = ReadSignedWord(code, at, instruction.Number);
      if (status == 0) status = ReadSignedWord(code, at, instruction.Line);
      break;
    case sopAggregates:
      status = ReadAggregates(code, at, instruction);
      break;
    default:  // no operand
      break;
  }
  if (status != 0) {
    ResetInstruction(instruction);
    return status;
  }
  // The position moves only now, past the opcode and all operands, so calling again reads the next
  // instruction.
  position = at;
  return 0;
}
