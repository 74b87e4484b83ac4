// Writing and reading the operands of expression code.
//
// Every writer appends to a code held by the caller; every reader takes the
// code and a 1-based position and, on success, advances the position past
// what it read.  Multi-byte numbers are little-endian, wide text is UTF-16LE
// code units, all read and written through ThvMemory.
//
// Invariants:
// - A reader never looks outside the code.  When the code ends before the
//   operand is complete it returns -41 ("Ausdruck nicht vollständig"), leaves
//   the position where it was and the value empty (zero).
// - A writer never writes a length field that wraps: an operand longer than
//   its count field allows is refused with -60 and nothing is appended.
// - The codec never changes code it reads.
//
// Statuses are 0 or the negated engine error number.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/session/VlnCoder.h"
#include "engine/session/VlnTableSet.h"
#include "foundation/VlnDate.h"
#include "foundation/VlnVariant.h"
#include "language/code/VlnCodeBytes.h"

// One element of a field reference or a field path: a table slot and a
// column number.
struct TVlnFieldRef {
  uint8_t Slot = 0;
  uint16_t Column = 0;
  bool operator==(const TVlnFieldRef&) const = default;
};

// A field path: Hops steps (0 to 15) and the field read at the end; the
// elements 0 to Hops are used.
struct TVlnFieldPath {
  uint8_t Hops = 0;
  std::array<TVlnFieldRef, kVlnMaxPathHops + 1> Elements{};
};

// ---- Writers -------------------------------------------------------------

void VlnEmitByte(TVlnCode& code, uint8_t value);
void VlnEmitWord(TVlnCode& code, uint16_t value);
// A tag byte and a word: variables (255), procedures (223), external (231)
// and library (232) calls, properties (182), methods (183), "as" (186),
// user aggregates (236), skip fields (252).
void VlnEmitTaggedWord(TVlnCode& code, uint8_t tag, uint16_t value);
// "D" and a byte below 256, else "C" and a word.
void VlnEmitIntConstant(TVlnCode& code, uint16_t value);
// "B" and an int64.
void VlnEmitInt64Constant(TVlnCode& code, int64_t value);
// The shortest integer operand for the value: "D" for 0 to 255, "C" for 256
// to 65535, "B" for every other value.
void VlnEmitIntegerConstant(TVlnCode& code, int64_t value);
// "@" and a double.
void VlnEmitDoubleConstant(TVlnCode& code, double value);
// 94 and the 64-bit ticks since midnight.
void VlnEmitTimeConstant(TVlnCode& code, int64_t ticks);
// 95 and the packed date.
void VlnEmitDateConstant(TVlnCode& code, int32_t packedDate);
// 96, the milliseconds of the day, then the packed date.
void VlnEmitTimeStampConstant(TVlnCode& code, const TVlnTimeStamp& value);
// A wide text without a tag (the word count, then the code units); the
// caller writes 65 or 184 first.  -60 for more than 65535 code units.
int VlnEmitWideString(TVlnCode& code, const std::u16string& text);
// 65 and the wide text.  -60 for more than 65535 code units.
int VlnEmitStringConstant(TVlnCode& code, const std::u16string& text);
// A short text without a tag: a count byte and the bytes.  -60 for more
// than 255 bytes.
int VlnEmitShortString(TVlnCode& code, const std::string& text);
void VlnEmitTableSet(TVlnCode& code, const TVlnTableSet& set);
// The constant for a value: an integer through VlnEmitIntegerConstant, a
// float as "@", a string as 65 and the wide text, a time as 94 and its ticks,
// a date as 95 and the packed date of its day number, a timestamp as 96 and
// its 8 bytes.  Other types append nothing.  -60 for a string longer than a
// wide text holds.
int VlnEmitValueConstant(TVlnCode& code, const TVlnVariant& value);
// An int32 of 0: the length field of a long code, filled in later by
// VlnPatchLongLength.  Returns the position of the field.
int32_t VlnEmitLongPlaceholder(TVlnCode& code);
// A long code: the int32 length and the bytes.  -60 when the length does not
// fit the field.
int VlnEmitLongCode(TVlnCode& code, const TVlnCode& nested);
// Overwrites the int32 at a 1-based position.  EhvPreconditionFailed when
// the four bytes are not inside the code.
void VlnPatchInt32(TVlnCode& code, int32_t position, int32_t value);
// Overwrites the word at a 1-based position.  EhvPreconditionFailed when the
// two bytes are not inside the code.
void VlnPatchWord(TVlnCode& code, int32_t position, uint16_t value);
// Fills in a long code's length field at a position returned by
// VlnEmitLongPlaceholder with the number of bytes written after it.  -60 when
// that is more than the field holds.
int VlnPatchLongLength(TVlnCode& code, int32_t fieldPosition);
// Writes 252 and a word placeholder after an AND or OR; returns the position
// of the word.
int32_t VlnEmitSkipPlaceholder(TVlnCode& code);
// Fills in a skip field's word at a position returned by
// VlnEmitSkipPlaceholder with the number of bytes written after it.  -60
// when the right operand is longer than the word holds.
int VlnPatchSkipField(TVlnCode& code, int32_t wordPosition);
// Inserts 252 and the distance at a 1-based position, directly after an AND
// or OR: the one change a stored condition undergoes, on its first
// evaluation.  -60 when the distance does not fit the word, -41 when it
// reaches past the end of the code; the code is unchanged then.
// EhvPreconditionFailed for a position outside 1 to size + 1.
int VlnInsertSkipField(TVlnCode& code, int32_t position, size_t distance);

// References.
void VlnEmitTableReference(TVlnCode& code, uint8_t slot);
void VlnEmitFieldReference(TVlnCode& code, const TVlnFieldRef& field);
// 254, the hop count and the elements.  -60 for more than 15 hops.
int VlnEmitFieldPath(TVlnCode& code, const TVlnFieldPath& path);
// 251, the variable handle and the number of indexes; the index list follows.
void VlnEmitArrayElement(TVlnCode& code, uint16_t handle, uint8_t indexCount);
// 184 and the member name.  -60 for a name longer than a wide text holds.
int VlnEmitOleMember(TVlnCode& code, const std::u16string& name);
// 72 and the host name.  -60 for a name of more than 255 bytes.
int VlnEmitHostName(TVlnCode& code, const std::string& name);
// A built-in function: its group byte (200 to 209) and token.
void VlnEmitFunction(TVlnCode& code, uint8_t group, uint8_t token);
// The head of an aggregate definition: 227, the token and the level.
void VlnEmitAggregateHead(TVlnCode& code, uint8_t token, uint8_t level);

// Forms with nested code.  Each refuses with -60 a nested code longer than
// its length field allows and then appends nothing.
// Print (210) or Fields (221) and the nested code as a short text.
int VlnEmitShortCodeForm(TVlnCode& code, uint8_t token, const TVlnCode& nested);
// A record-set form (216 to 219, 222): the table set, the nested code as a
// short text and, when asked, the suffix 71.
int VlnEmitRecordSetForm(TVlnCode& code, uint8_t token, const TVlnTableSet& tables, const TVlnCode& nested,
                         bool withSuffix);
// NLoop: 215, 250, the length byte, the nested code and a zero byte.
int VlnEmitNLoop(TVlnCode& code, const TVlnCode& nested);
// Choice (213): the offsets as a wide text, then the argument code.  -60
// for more offsets or a larger offset than a wide text holds.
int VlnEmitChoice(TVlnCode& code, const std::vector<uint32_t>& offsets, const TVlnCode& arguments);
// The head of ExecMacro: 220, "(", 65 and the module name; the further
// arguments and ")" follow.
int VlnEmitExecMacroHead(TVlnCode& code, const std::u16string& moduleName);
// A value list: 224 and the element codes as a long code.
int VlnEmitValueList(TVlnCode& code, const TVlnCode& elements);

// ---- Readers -------------------------------------------------------------

int VlnReadCodeByte(const TVlnCode& code, int32_t& position, uint8_t& value);
int VlnReadCodeWord(const TVlnCode& code, int32_t& position, uint16_t& value);
int VlnReadCodeInt32(const TVlnCode& code, int32_t& position, int32_t& value);
int VlnReadCodeInt64(const TVlnCode& code, int32_t& position, int64_t& value);
// An integer operand whose tag stands at the position: "D" a byte, "C" a
// word, "B" an int64; steps over tag and value.  -55 ("Zahl erwartet") for
// another tag, the position left on it.
int VlnReadIntOperand(const TVlnCode& code, int32_t& position, int64_t& value);
int VlnReadCodeDouble(const TVlnCode& code, int32_t& position, double& value);
// The ticks of a time constant.
int VlnReadCodeTime(const TVlnCode& code, int32_t& position, int64_t& ticks);
// The packed date of a date constant.
int VlnReadCodeDate(const TVlnCode& code, int32_t& position, int32_t& packedDate);
// A timestamp constant: milliseconds of the day, then the packed date.
int VlnReadCodeTimeStamp(const TVlnCode& code, int32_t& position, TVlnTimeStamp& value);
int VlnReadCodeShortString(const TVlnCode& code, int32_t& position, std::string& value);
int VlnReadCodeWideString(const TVlnCode& code, int32_t& position, std::u16string& value);
// A long code: the int32 length and that many bytes.  A length that is
// negative or runs past the end is -41.
int VlnReadCodeLong(const TVlnCode& code, int32_t& position, TVlnCode& value);
// The optional skip field after an AND or OR: when 252 stands at the
// position, reads its word (present set), else reads nothing.  A distance
// that jumps past the end of the code is -41.
int VlnReadSkipField(const TVlnCode& code, int32_t& position, bool& present, uint16_t& distance);
int VlnReadCodeTableSet(const TVlnCode& code, int32_t& position, TVlnTableSet& value);
// A field reference starting at its 185: the table slot and the column;
// steps over all four bytes.  -45 when no 185 stands at the position.
int VlnReadCodeOperand(const TVlnCode& code, int32_t& position, TVlnFieldRef& field);
// A field path after its 254: the hop count and the elements; steps over
// the whole path.  -60 for more than 15 hops.
int VlnReadCodeFieldPath(const TVlnCode& code, int32_t& position, TVlnFieldPath& path);
// A choice table after its 213: the offsets.  Every offset must lie within
// the argument code that follows (1 up to one past its end), else -41.
int VlnReadChoiceTable(const TVlnCode& code, int32_t& position, std::vector<uint16_t>& offsets);
