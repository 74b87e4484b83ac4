// Statement byte code: the opcodes of compiled statements, the code area
// that the compiler writes them into, and the bounds-checked reader of one
// instruction that the interpreter and the loader use.
//
// Layout: one contiguous byte area per program, positions 1-based.  An
// instruction is an opcode byte and its operands, little-endian: byte,
// int16, int32, string (int16 length n and n bytes: expression code or 8-bit
// text), jump distance (int32, relative to the position of its own first
// byte: target = field position + distance).  Operands go through the
// expression code's writers and readers (language/code), so the same bounds
// rules hold.
//
// Invariants:
// - The area never holds more than 2,000,000 bytes; an emit that needs more
//   room is refused with -99 and writes nothing.
// - A value that does not fit its field is refused and nothing is written:
//   a string longer than 32767 bytes or a condition longer than 255 (-60), a
//   number outside its int16 field or an aggregate item too short to hold
//   its variable number (-43).
// - The reader never looks outside the code.  A truncated instruction, a
//   negative string length or a jump or end position outside 1 .. size + 1
//   is -41 ("Ausdruck nicht vollständig"); an unassigned opcode (14, 15, 24,
//   29, 30, above 38) is -82 with an empty text.  On failure the position
//   stays on the opcode.
// Statuses are 0 or the negated engine error number.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/session/VlnCoder.h"
#include "engine/session/VlnTableSet.h"

enum TVlnStatementOpcode : uint8_t {
  sopJump = 0,
  sopJumpIfFalse = 1,
  sopEnd = 2,
  sopAssign = 3,
  sopDefine = 4,
  sopCondition = 5,
  sopEvaluate = 6,
  sopEvaluateText = 7,
  sopSection = 8,
  sopText = 9,
  sopDeclare = 10,
  sopPrintLine = 11,
  sopPrintTemplate = 12,
  sopSolve = 13,
  sopSetAccess = 16,
  sopFilter = 17,
  sopTable = 18,
  sopSettings = 19,
  sopRelation = 20,
  sopSelection = 21,
  sopAppend = 22,
  sopReplace = 23,
  sopCompileText = 25,
  sopExit = 26,
  sopLineEnd = 27,
  sopTextValue = 28,
  sopFont = 31,
  sopSetFont = 32,
  sopReturn = 33,
  sopLine = 34,
  sopSortBy = 35,
  sopTry = 36,
  sopEndTry = 37,
  sopAggregates = 38,
};

constexpr int32_t kVlnMaxStatementCode = 2000000;
constexpr int32_t kVlnStatementCodeGrowth = 32768;
constexpr int32_t kVlnStatementCodePage = 4096;
// Room asked for before a fixed-size operand.
constexpr int32_t kVlnFixedOperandRoom = 256;
constexpr int32_t kVlnMaxStatementString = 32767;
constexpr int kVlnSortKeyDescriptorSize = 50;
// The fixed part of a section record around its condition text.
constexpr int kVlnSectionRecordFixedSize = 129;

// The name of an opcode ("sopJump"); empty for an unassigned one.
const char* VlnStatementOpcodeName(uint8_t opcode);
bool VlnIsStatementOpcode(uint8_t opcode);

// The operand of sopSection.
struct TVlnSectionRecord {
  TVlnTableSet Tables;           // tables used by the section's statements
  TVlnTableSet ConditionTables;  // tables of its condition
  int32_t EndPosition = 0;       // absolute position after the section
  uint16_t PrimarySlot = 0;
  bool Main = false;       // the report's data part, a job's record loop
  bool Sorted = false;     // records sorted by the key before printing
  bool Dynamic = false;    // the condition is a text computed at run time
  bool Selection = false;  // that text is the report's selection condition
  uint16_t SortKeyLength = 0;
  std::array<uint8_t, kVlnSortKeyDescriptorSize> SortKeyDescriptor{};
  std::string Condition;  // condition code, or the expression text when dynamic; at most 255 bytes
};

// One instruction as read: the opcode and whichever operands it has.
struct TVlnStatementInstruction {
  uint8_t Opcode = 0;
  int32_t Position = 0;       // of the opcode
  int32_t FieldPosition = 0;  // of a jump distance or the section's end position
  int32_t Target = 0;         // jump target, or the section's end position
  int32_t Number = 0;         // variable number, table slot, line reference, module number
  int32_t Line = 0;           // sopLine
  std::string Text;           // a string operand
  std::vector<std::string> Aggregates;  // sopAggregates
  std::vector<uint16_t> AggregateVariables;
  TVlnSectionRecord Section;
  int32_t BodyPosition = 0;  // sopSection: where the section's statements begin
};

// The compiler's code area.  Capacity follows the growth rule that program
// files record: 32768 bytes more each time room runs out, then in steps of
// 4096 until the request fits.
class TVlnStatementCode {
 public:
  const TVlnCode& Code() const { return code_; }
  int32_t Capacity() const { return capacity_; }
  // The next write position (1-based).
  int32_t Position() const { return static_cast<int32_t>(code_.size()) + 1; }
  void Clear();
  // Takes code read from a program file with the area's recorded capacity
  // (at least the code's size).
  void Assign(TVlnCode code, int32_t capacity);

  // 0, or -99 when the room would pass the area's limit.
  int EnsureCodeSpace(int32_t count);
  int EmitByte(uint8_t value);
  int EmitOpcode(TVlnStatementOpcode opcode) { return EmitByte(opcode); }
  // -43 for a value outside -32768 .. 32767.
  int EmitInt16(int32_t value);
  int EmitInt32(int32_t value);
  // An int16 length and the bytes; -60 for more than 32767 bytes.
  int EmitString(const std::string& bytes);
  // A zero distance; its position in fieldPosition.
  int EmitJumpPlaceholder(int32_t& fieldPosition);
  // Stores target minus field position in the distance field.
  // EhvPreconditionFailed when the field is not inside the code.
  void PatchJump(int32_t fieldPosition, int32_t targetPosition);
  // Overwrites an int32 (a section's end position).
  void PatchInt32(int32_t fieldPosition, int32_t value);
  // Overwrites bytes already written (a section record completed later).
  // EhvPreconditionFailed when they are not all inside the code.
  void PatchBytes(int32_t position, const TVlnCode& bytes);
  // Moves the code from the position on behind the bytes (a job's record
  // section put in front of its body); -99 when the area has no room.
  int InsertBytes(int32_t position, const TVlnCode& bytes);
  // 0 or -41 when the four bytes are not inside the code.
  int CodeInt32At(int32_t position, int32_t& value) const;

  // Opcode and operand of the instruction forms.
  int EmitJump(TVlnStatementOpcode opcode, int32_t& fieldPosition);  // sopJump, sopJumpIfFalse, sopTry
  int EmitWithInt16(TVlnStatementOpcode opcode, int32_t value);      // sopAssign, sopDefine
  int EmitWithString(TVlnStatementOpcode opcode, const std::string& bytes);
  int EmitTable(uint8_t slot);
  int EmitPrintLine(int32_t reference);
  int EmitLine(int32_t module, int32_t line);
  // sopAggregates and its list, ended by an empty string.  Each item is the
  // code of a variable reference: a tag byte and the variable number (-43
  // for an item shorter than that).
  int EmitAggregates(const std::vector<std::string>& references);
  // "endproc": sopEnd and an empty string that is never read.
  int EmitEndProc();
  // sopSection and the record; endPositionField receives the position of the
  // end position for a later PatchInt32.  -60 for a condition longer than
  // 255 bytes.
  int EmitSection(const TVlnSectionRecord& record, int32_t& endPositionField);

 private:
  // Asks for the room, then appends the operand bytes of one write.
  int Append(int32_t room, const TVlnCode& bytes);
  template <typename Parts>
  int AllOrNothing(Parts parts);

  TVlnCode code_;
  int32_t capacity_ = 0;
};

// Reads the instruction at the position; on success the position moves past
// it (for sopSection: to the section's statements).
int VlnReadStatementInstruction(const TVlnCode& code, int32_t& position, TVlnStatementInstruction& instruction);
// The record of a sopSection whose record starts at the position.
int VlnReadSectionRecord(const TVlnCode& code, int32_t& position, TVlnSectionRecord& record);
