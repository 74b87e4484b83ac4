// Statement code: every instruction form byte for byte against the
// documented layout (bytes written by hand here), read back by the
// instruction reader; cut, damaged and random code ending in the engine's
// error with the position unmoved; fields that would wrap refused; the code
// area's growth and limit.
#include "language/statements/VlnStatementCode.h"

#include <gtest/gtest.h>

#include "foundation/testsupport/FuzzCorpus.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "language/code/VlnCodeWalk.h"
#include "language/code/VlnExpressionCode.h"
#include "language/statements/testsupport/StatementCodeFuzzing.h"

namespace {

// Takes ints so that byte values, character literals and opcodes can share one list. The cast
// keeps eight bits, so a wider operand has to be split by the caller, low byte first: 300 is
// written as 0x2C, 0x01.
TVlnCode Bytes(std::initializer_list<int> values) {
  TVlnCode code;
  for (int v : values) code += static_cast<char>(v);
  return code;
}

// Reports a failed read without stopping the test, since a function that returns a value cannot
// use ASSERT. The position does not move on failure, so the next call would read the same
// instruction again.
TVlnStatementInstruction ReadAt(const TVlnCode& code, int32_t& position) {
  TVlnStatementInstruction instruction;
  EXPECT_EQ(VlnReadStatementInstruction(code, position, instruction), 0);
  return instruction;
}

TEST(StatementCode, OpcodeNumbersAndUnassignedCodes) {
  const std::vector<std::pair<int, std::string>> named{
      {0, "sopJump"},        {1, "sopJumpIfFalse"},   {2, "sopEnd"},      {3, "sopAssign"},
      {4, "sopDefine"},      {5, "sopCondition"},     {6, "sopEvaluate"}, {7, "sopEvaluateText"},
      {8, "sopSection"},     {9, "sopText"},          {10, "sopDeclare"}, {11, "sopPrintLine"},
      {12, "sopPrintTemplate"}, {13, "sopSolve"},     {16, "sopSetAccess"}, {17, "sopFilter"},
      {18, "sopTable"},      {19, "sopSettings"},     {20, "sopRelation"}, {21, "sopSelection"},
      {22, "sopAppend"},     {23, "sopReplace"},      {25, "sopCompileText"}, {26, "sopExit"},
      {27, "sopLineEnd"},    {28, "sopTextValue"},    {31, "sopFont"},    {32, "sopSetFont"},
      {33, "sopReturn"},     {34, "sopLine"},         {35, "sopSortBy"},  {36, "sopTry"},
      {37, "sopEndTry"},     {38, "sopAggregates"}};
  // The expected names are std::string, so the returned C strings are compared by content and not
  // by address.
  for (const auto& [code, name] : named) {
    EXPECT_EQ(VlnStatementOpcodeName(static_cast<uint8_t>(code)), name);
    EXPECT_TRUE(VlnIsStatementOpcode(static_cast<uint8_t>(code)));
  }
  // The gaps inside the assigned range, then values above the last opcode, 38.
  for (int code : {14, 15, 24, 29, 30, 39, 40, 100, 255}) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(VlnIsStatementOpcode(static_cast<uint8_t>(code)));
    // Six zero bytes follow the opcode, so there is enough code for a short operand and the -82
    // can only come from the opcode itself, not from a truncated instruction.
    TVlnCode bytes = Bytes({code, 0, 0, 0, 0, 0, 0});
    int32_t position = 1;
    TVlnStatementInstruction instruction;
    EXPECT_EQ(VlnReadStatementInstruction(bytes, position, instruction), -82);
    EXPECT_EQ(position, 1);
  }
}

// Writes one program from the instruction forms, compares it with bytes set by hand and reads it
// back in order. The same position variable runs through the reads, so a form that consumed too
// much or too little would upset the ones after it.
TEST(StatementCode, FormsAreWrittenAsDocumented) {
  TVlnStatementCode area;
  int32_t jumpField = 0, tryField = 0;
  ASSERT_EQ(area.EmitJump(sopJumpIfFalse, jumpField), 0);
  EXPECT_EQ(jumpField, 2);
  ASSERT_EQ(area.EmitWithInt16(sopAssign, -2), 0);
  ASSERT_EQ(area.EmitWithString(sopText, "ab"), 0);
  ASSERT_EQ(area.EmitTable(7), 0);
  ASSERT_EQ(area.EmitLine(3, 300), 0);
  ASSERT_EQ(area.EmitPrintLine(0x01020304), 0);
  ASSERT_EQ(area.EmitJump(sopTry, tryField), 0);
  ASSERT_EQ(area.EmitOpcode(sopEndTry), 0);
  ASSERT_EQ(area.EmitEndProc(), 0);
  // An item is a tag byte and a little-endian number: 255, 0x34, 0x12 refers to variable 0x1234.
  // In the code each item gets an int16 length of 3 in front, and a zero length ends the list.
  ASSERT_EQ(area.EmitAggregates({Bytes({255, 0x34, 0x12}), Bytes({255, 9, 0})}), 0);
  // Patching overwrites the four placeholder bytes in place, so no later position shifts. The
  // field is at position 2, so target 1 is stored as 1 - 2 = -1, four bytes of 0xFF.
  area.PatchJump(jumpField, 1);      // backward, to the first byte
  area.PatchJump(tryField, area.Position());  // forward, to the end
  EXPECT_EQ(area.Code(), Bytes({1, 0xFF, 0xFF, 0xFF, 0xFF,                      // distance 1 - 2
                                3, 0xFE, 0xFF,                                  // variable -2
                                9, 2, 0, 'a', 'b',                              // text "ab"
                                18, 7,                                          // table slot 7
                                34, 3, 0, 0x2C, 0x01,                           // module 3, line 300
                                11, 4, 3, 2, 1,                                 // line reference
                                36, 21, 0, 0, 0,                                // try: 27 + 21 = 48
                                37,                                             //
                                2, 0, 0,                                        // endproc
                                38, 3, 0, 255, 0x34, 0x12, 3, 0, 255, 9, 0, 0, 0}));
  int32_t value = 0;
  EXPECT_EQ(area.CodeInt32At(2, value), 0);
  EXPECT_EQ(value, -1);
  // The program is 47 bytes long and Position() is 48. An int32 at 45 would need bytes 45 to 48,
  // one more than there is.
  EXPECT_EQ(area.CodeInt32At(area.Position() - 3, value), -41);

  int32_t position = 1;
  TVlnStatementInstruction i = ReadAt(area.Code(), position);
  EXPECT_EQ(i.Opcode, sopJumpIfFalse);
  EXPECT_EQ(i.FieldPosition, 2);
  EXPECT_EQ(i.Target, 1);
  i = ReadAt(area.Code(), position);
  EXPECT_EQ(i.Number, -2);
  i = ReadAt(area.Code(), position);
  EXPECT_EQ(i.Text, "ab");
  i = ReadAt(area.Code(), position);
  EXPECT_EQ(i.Number, 7);
  i = ReadAt(area.Code(), position);
  EXPECT_EQ(i.Number, 3);
  EXPECT_EQ(i.Line, 300);
  i = ReadAt(area.Code(), position);
  EXPECT_EQ(i.Number, 0x01020304);
  i = ReadAt(area.Code(), position);
  EXPECT_EQ(i.Opcode, sopTry);
  // A target of size + 1 is accepted: it means continuing behind the last instruction.
  EXPECT_EQ(i.Target, area.Position());
  i = ReadAt(area.Code(), position);
  EXPECT_EQ(i.Opcode, sopEndTry);
  i = ReadAt(area.Code(), position);
  EXPECT_EQ(i.Opcode, sopEnd);
  EXPECT_EQ(position, 33) << "the reader of sopEnd does not read the endproc string";
  // Steps over the zero length of the endproc string at positions 33 and 34. Read as an
  // instruction, its first byte would be taken for sopJump (0), and the reads after it would be
  // out of step.
  position += 2;
  i = ReadAt(area.Code(), position);
  EXPECT_EQ(i.Opcode, sopAggregates);
  EXPECT_EQ(i.AggregateVariables, (std::vector<uint16_t>{0x1234, 9}));
  EXPECT_EQ(position, area.Position());
}

// Tells the possible bases of a distance apart. The opcode is at 99, the field at 100 and the next
// instruction at 104, so -40 would give 59, 60 or 64; only the field gives 60.
TEST(StatementCode, AJumpCountsFromItsDistanceField) {
  // A distance field at position 100 holding -40 continues at position 60.
  TVlnCode code(98, static_cast<char>(sopExit));
  code += static_cast<char>(sopJump);
  // Uses the expression code's own writer on plain code, without the statement area; it returns
  // the 1-based position of the four bytes it appended.
  const int32_t field = VlnEmitLongPlaceholder(code);
  ASSERT_EQ(field, 100);
  VlnPatchInt32(code, field, -40);
  int32_t position = 99;
  TVlnStatementInstruction i = ReadAt(code, position);
  EXPECT_EQ(i.Target, 60);
  EXPECT_EQ(position, 104);
}

TEST(StatementCode, ExpressionCodeTravelsAsAStringOperand) {
  // a condition "x = 5" on variable 3, built by the expression code writers.
  TVlnCode condition;
  VlnEmitTaggedWord(condition, CodeByte::Variable, 3);
  VlnEmitByte(condition, CodeByte::Equal);
  VlnEmitIntegerConstant(condition, 5);
  TVlnStatementCode area;
  // The operand is delimited by its int16 length and not by a terminator, so expression code may
  // contain zero bytes and still come back whole.
  ASSERT_EQ(area.EmitWithString(sopCondition, condition), 0);
  int32_t jump = 0;
  ASSERT_EQ(area.EmitJump(sopJumpIfFalse, jump), 0);
  int32_t position = 1;
  TVlnStatementInstruction i = ReadAt(area.Code(), position);
  EXPECT_EQ(i.Text, condition);
  std::u16string errorText;
  // Checks that the operand is still well-formed expression code after the round trip, starting at
  // its own position 1, independent of where it lies in the program.
  EXPECT_EQ(VlnCheckCodeShape(i.Text, 1, errorText), 0);
}

// Values chosen so that a mix-up shows: slots 0, 9 and 255 touch the first bit, the second byte
// and the last bit of a set, the two numbers have unequal bytes, and the descriptor counts up from
// 100. EndPosition stays 0, which the reader refuses, so a caller must patch it before a
// successful read.
TVlnSectionRecord SampleRecord() {
  TVlnSectionRecord record;
  VlnSetInclude(record.Tables, 0);
  VlnSetInclude(record.Tables, 9);
  VlnSetInclude(record.ConditionTables, 255);
  record.PrimarySlot = 0x0102;
  record.Main = true;
  record.Sorted = true;
  record.Dynamic = false;
  record.Selection = true;
  record.SortKeyLength = 0x0304;
  for (int k = 0; k < kVlnSortKeyDescriptorSize; ++k) record.SortKeyDescriptor[k] = static_cast<uint8_t>(100 + k);
  record.Condition = "abc";
  return record;
}

TEST(StatementCode, SectionRecordLayout) {
  TVlnStatementCode area;
  // A one-byte instruction in front keeps the record away from the start of the code, so positions
  // relative to the record and to the program cannot be confused.
  ASSERT_EQ(area.EmitOpcode(sopLineEnd), 0);
  TVlnSectionRecord record = SampleRecord();
  int32_t endField = 0;
  ASSERT_EQ(area.EmitSection(record, endField), 0);
  ASSERT_EQ(area.EmitOpcode(sopEnd), 0);
  const int32_t end = area.Position();
  // The end is known only after the section's statements are written. It is an absolute position,
  // unlike a jump, so it is stored as it stands, with no field position subtracted.
  area.PatchInt32(endField, end);
  const TVlnCode& code = area.Code();
  // The record starts at position 3 (offset 2): opcode 27, then 8.
  ASSERT_EQ(code.size(), 2u + 129 + 3 + 1);
  // A 0-based offset into the bytes, while the area's positions are 1-based; hence the + 1 in the
  // check of endField: 2 + 64 + 1 = 67.
  const size_t r = 2;
  EXPECT_EQ(code[1], static_cast<char>(sopSection));
  EXPECT_EQ(static_cast<uint8_t>(code[r + 0]), 0x01);        // slot 0
  // Slot n is bit n % 8 of byte n / 8: slot 9 is bit 1 of byte 1, or 0x02, and slot 255 is bit 7
  // of byte 31, or 0x80.
  EXPECT_EQ(static_cast<uint8_t>(code[r + 1]), 0x02);        // slot 9
  EXPECT_EQ(static_cast<uint8_t>(code[r + 32 + 31]), 0x80);  // slot 255
  EXPECT_EQ(endField, static_cast<int32_t>(r + 64 + 1));
  // The end is 136 here, behind 135 bytes of code, so it fits the low byte and the other three are
  // zero.
  EXPECT_EQ(code.substr(r + 64, 4), Bytes({end, 0, 0, 0}));
  // The primary slot, the four flags in the order Main, Sorted, Dynamic, Selection, and the sort
  // key length.
  EXPECT_EQ(code.substr(r + 68, 8), Bytes({0x02, 0x01, 1, 1, 0, 1, 0x04, 0x03}));
  EXPECT_EQ(static_cast<uint8_t>(code[r + 76]), 100);
  EXPECT_EQ(static_cast<uint8_t>(code[r + 125]), 149);
  // The condition has a one-byte length, not the int16 of other strings, which is why it is
  // limited to 255 bytes.
  EXPECT_EQ(code.substr(r + 126, 4), Bytes({3, 'a', 'b', 'c'}));
  // Two zero bytes close the record. The fixed 129 bytes are 64 for the sets, 4 for the end, 2 + 4
  // + 2 for slot, flags and key length, 50 for the descriptor, 1 for the condition length and
  // these 2.
  EXPECT_EQ(code.substr(r + 130, 2), Bytes({0, 0}));

  int32_t position = 2;
  TVlnStatementInstruction i = ReadAt(code, position);
  EXPECT_EQ(i.Opcode, sopSection);
  // The sample was emitted before its end was known; it is completed here to match the patched
  // code.
  record.EndPosition = end;
  EXPECT_EQ(i.Section.Tables, record.Tables);
  EXPECT_EQ(i.Section.ConditionTables, record.ConditionTables);
  EXPECT_EQ(i.Section.EndPosition, end);
  EXPECT_EQ(i.Section.PrimarySlot, 0x0102);
  EXPECT_TRUE(i.Section.Main && i.Section.Sorted && !i.Section.Dynamic && i.Section.Selection);
  EXPECT_EQ(i.Section.SortKeyLength, 0x0304);
  EXPECT_EQ(i.Section.SortKeyDescriptor, record.SortKeyDescriptor);
  EXPECT_EQ(i.Section.Condition, "abc");
  EXPECT_EQ(i.FieldPosition, endField);
  // The statements begin at record start + 129 + n.
  EXPECT_EQ(i.BodyPosition, 3 + 129 + 3);
  EXPECT_EQ(position, i.BodyPosition);
}

// Each refusal stands for a value that would otherwise wrap: 40000 as an int16 reads back as
// -25536, and a condition length of 256 in one byte as 0.
TEST(StatementCode, ValuesThatDoNotFitTheirFieldAreRefused) {
  TVlnStatementCode area;
  ASSERT_EQ(area.EmitOpcode(sopExit), 0);
  const TVlnCode before = area.Code();
  EXPECT_EQ(area.EmitInt16(32768), -43);
  EXPECT_EQ(area.EmitInt16(-32769), -43);
  EXPECT_EQ(area.EmitWithInt16(sopAssign, 40000), -43);
  // The module fits and only the line does not, so the refusal has to cover the opcode and module
  // as well; the comparison with the earlier code below checks that.
  EXPECT_EQ(area.EmitLine(1, 32768), -43);
  EXPECT_EQ(area.EmitLine(-40000, 1), -43);
  EXPECT_EQ(area.EmitString(std::string(32768, 'x')), -60);
  EXPECT_EQ(area.EmitWithString(sopEvaluate, std::string(32768, 'x')), -60);
  EXPECT_EQ(area.EmitAggregates({Bytes({255, 1})}), -43);
  // The first item is valid and the second is empty. Written out, an empty item would be the
  // list's end mark.
  EXPECT_EQ(area.EmitAggregates({Bytes({255, 1, 0}), std::string()}), -43);
  TVlnSectionRecord record;
  record.Condition = std::string(256, 'c');
  int32_t field = 0;
  EXPECT_EQ(area.EmitSection(record, field), -60);
  EXPECT_EQ(area.Code(), before) << "a refused emit writes nothing";
  // The largest values that fit.
  EXPECT_EQ(area.EmitInt16(32767), 0);
  EXPECT_EQ(area.EmitInt16(-32768), 0);
  EXPECT_EQ(area.EmitString(std::string(32767, 'x')), 0);
  record.Condition = std::string(255, 'c');
  EXPECT_EQ(area.EmitSection(record, field), 0);
}

TEST(StatementCode, TheAreaGrowsInStepsAndStopsAtItsLimit) {
  TVlnStatementCode area;
  EXPECT_EQ(area.Capacity(), 0);
  ASSERT_EQ(area.EmitOpcode(sopExit), 0);
  EXPECT_EQ(area.Capacity(), 32768);
  // One opcode, a two-byte length and 32600 bytes make 32603, which still fits the first 32768. A
  // further byte asks for 256, and 32603 + 256 = 32859 does not fit.
  ASSERT_EQ(area.EmitString(std::string(32600, 'x')), 0);
  // The next byte at position 32604 asks for 256 more: one more growth.
  ASSERT_EQ(area.EmitByte(1), 0);
  EXPECT_EQ(area.Capacity(), 65536);
  ASSERT_EQ(area.EmitString(std::string(32767, 'y')), 0);
  ASSERT_EQ(area.EmitString(std::string(32767, 'y')), 0);
  EXPECT_EQ(area.Capacity() % 4096, 0);

  int status = 0;
  int strings = 0;
  while ((status = area.EmitWithString(sopText, std::string(32767, 'z'))) == 0) ++strings;
  EXPECT_EQ(status, -99);
  // A loose lower bound. One instruction takes 32770 bytes and about 98,000 are already used, so
  // at most 58 fit below the limit.
  EXPECT_GT(strings, 50);
  EXPECT_LE(area.Capacity(), kVlnMaxStatementCode);
  const TVlnCode before = area.Code();
  // Repeats the refusal against a saved copy: a string that finds no room must not leave its
  // opcode behind alone.
  EXPECT_EQ(area.EmitWithString(sopText, std::string(32767, 'z')), -99);
  EXPECT_EQ(area.Code(), before);
  // Small emits still fit while the capacity holds them.
  while ((status = area.EmitByte(sopEndTry)) == 0) {
  }
  EXPECT_EQ(status, -99);
  EXPECT_LE(static_cast<int32_t>(area.Code().size()) + kVlnFixedOperandRoom, kVlnMaxStatementCode + 256);
  EXPECT_LE(area.Capacity(), kVlnMaxStatementCode);
  // Clearing gives up the capacity too, so the growth steps start again from zero.
  area.Clear();
  EXPECT_EQ(area.Capacity(), 0);
  EXPECT_EQ(area.Position(), 1);
}

// A program of every form, cut at every length: each instruction reads
// whole or fails with -41, the position left on its opcode.
TEST(StatementCode, InsertedAndPatchedBytesStayInsideTheArea) {
  TVlnStatementCode code;
  ASSERT_EQ(code.EmitOpcode(sopExit), 0);
  ASSERT_EQ(code.EmitOpcode(sopEnd), 0);
  ASSERT_EQ(code.InsertBytes(1, TVlnCode(1, static_cast<char>(sopLineEnd))), 0);
  EXPECT_EQ(code.Code(), TVlnCode({static_cast<char>(sopLineEnd), static_cast<char>(sopExit), static_cast<char>(sopEnd)}));
  code.PatchBytes(2, TVlnCode(1, static_cast<char>(sopReturn)));
  EXPECT_EQ(static_cast<uint8_t>(code.Code()[1]), sopReturn);
  // The code is three bytes long, so two bytes from position 3 would reach position 4. A wrong
  // position is a caller's error and throws, whereas lack of room is returned as a status.
  EXPECT_THROW(code.PatchBytes(3, TVlnCode(2, 0)), EhvPreconditionFailed);
  EXPECT_THROW(code.InsertBytes(5, TVlnCode(1, 0)), EhvPreconditionFailed);
  // An insert that would pass the area's limit writes nothing.
  const TVlnCode before = code.Code();
  EXPECT_EQ(code.InsertBytes(1, TVlnCode(static_cast<size_t>(kVlnMaxStatementCode), 0)), -99);
  EXPECT_EQ(code.Code(), before);
}

TEST(StatementCode, CutCodeIsIncompleteNeverReadPastItsEnd) {
  TVlnStatementCode area;
  int32_t field = 0;
  ASSERT_EQ(area.EmitJump(sopJump, field), 0);
  ASSERT_EQ(area.EmitWithInt16(sopDefine, 5), 0);
  ASSERT_EQ(area.EmitWithString(sopEvaluate, "code"), 0);
  ASSERT_EQ(area.EmitTable(3), 0);
  ASSERT_EQ(area.EmitLine(1, 2), 0);
  ASSERT_EQ(area.EmitPrintLine(9), 0);
  ASSERT_EQ(area.EmitAggregates({Bytes({255, 1, 0})}), 0);
  int32_t endField = 0;
  ASSERT_EQ(area.EmitSection(SampleRecord(), endField), 0);
  // Position 1 is within the allowed range however short the code is cut, so neither the section's
  // end nor the jump target becomes invalid through the cut itself.
  area.PatchInt32(endField, 1);
  area.PatchJump(field, 1);
  const TVlnCode full = area.Code();
  std::vector<int32_t> starts;
  // Collects where the instructions start. The loop ends only because a successful read moves the
  // position forward, so the whole program must be readable first.
  for (int32_t position = 1; position <= static_cast<int32_t>(full.size());) {
    starts.push_back(position);
    ReadAt(full, position);
  }
  for (size_t cut = 0; cut < full.size(); ++cut) {
    const TVlnCode code = full.substr(0, cut);
    for (int32_t start : starts) {
      // The starts ascend, so the rest lie behind the cut as well. At cut 0 this leaves at once;
      // empty code has its own case among the damaged operands.
      if (start > static_cast<int32_t>(cut)) break;
      int32_t position = start;
      TVlnStatementInstruction instruction;
      const int status = VlnReadStatementInstruction(code, position, instruction);
      if (status == 0) {
        EXPECT_LE(position, static_cast<int32_t>(cut) + 1);
      } else {
        EXPECT_EQ(status, -41) << cut << " " << start;
        EXPECT_EQ(position, start);
        EXPECT_EQ(instruction.Opcode, 0);
      }
    }
  }
}

TEST(StatementCode, DamagedOperandsAreRefused) {
  struct Case {
    const char* what;
    TVlnCode code;
    int status;
  };
  // Jump fields here start at position 2 in five bytes of code, so the allowed targets are 1 to 6:
  // distance -2 gives 0 and 5 gives 7, both refused, while 4 gives 6 and is accepted. The huge
  // distance, 2 + 2147483647, does not even fit an int32.
  const std::vector<Case> cases{
      {"negative string length", Bytes({sopText, 0xFF, 0xFF, 'a'}), -41},
      {"length past the end", Bytes({sopFont, 5, 0, 'a'}), -41},
      {"jump before the code", Bytes({sopJump, 0xFE, 0xFF, 0xFF, 0xFF}), -41},
      {"jump past the end", Bytes({sopTry, 5, 0, 0, 0}), -41},
      {"jump to the end", Bytes({sopTry, 4, 0, 0, 0}), 0},
      {"huge jump", Bytes({sopJumpIfFalse, 0xFF, 0xFF, 0xFF, 0x7F}), -41},
      {"aggregate item too short", Bytes({sopAggregates, 2, 0, 255, 1, 0, 0}), -41},
      {"aggregate list without end", Bytes({sopAggregates, 3, 0, 255, 1, 0}), -41},
      {"empty code", TVlnCode(), -41},
  };
  for (const Case& c : cases) {
    int32_t position = 1;
    TVlnStatementInstruction instruction;
    EXPECT_EQ(VlnReadStatementInstruction(c.code, position, instruction), c.status) << c.what;
    if (c.status != 0) {
      EXPECT_EQ(position, 1) << c.what;
    }
  }
  // A section whose end position lies outside the code.
  TVlnStatementCode area;
  int32_t endField = 0;
  ASSERT_EQ(area.EmitSection(SampleRecord(), endField), 0);
  // The last value is one more than the highest end allowed, size + 1.
  for (int32_t end : {0, -5, static_cast<int32_t>(area.Code().size()) + 2}) {
    area.PatchInt32(endField, end);
    int32_t position = 1;
    TVlnStatementInstruction instruction;
    EXPECT_EQ(VlnReadStatementInstruction(area.Code(), position, instruction), -41) << end;
  }
  // Positions outside the code.
  for (int32_t start : {0, -1, 2, 100}) {
    // Position 2 is directly behind the single instruction. It is valid as a jump target, but
    // there is nothing to read, so a loop over code has to compare the position with the size
    // first.
    int32_t position = start;
    TVlnStatementInstruction instruction;
    EXPECT_EQ(VlnReadStatementInstruction(Bytes({sopExit}), position, instruction), -41) << start;
  }
}

// Random bytes read at every position: the reader returns 0, -41 or -82,
// stays inside the code and moves only on success.
TEST(StatementCode, RandomCodeReadsOrFailsCleanly) {
  // A fixed seed gives the same sequence on each run, so a reported round can be repeated.
  std::mt19937 random(2718);
  for (int round = 0; round < 400; ++round) {
    TVlnCode code(random() % 300, '\0');
    // Evenly spread bytes would hit one of the 34 assigned opcodes in only 34 of 256 cases.
    // Drawing a quarter of them from 0 to 39 brings the reader into its operand code more often.
    for (char& c : code) c = static_cast<char>(random() % 4 == 0 ? random() % 40 : random() % 256);
    ASSERT_TRUE(statement_code_fuzzing::ReadsOrFailsCleanly(code)) << round;
  }
}

// The fuzz target's corpus, replayed in every build.  Seeds named "ok_" are
// programs that read instruction by instruction to their end, with every
// condition's expression code in shape; "bad_" ones fail on the way.
TEST(StatementCode, TheFuzzCorpusReadsOrFailsCleanly) {
  const std::string corpus = "fuzz_statement_code";
  int files = 0;
  for (const FuzzInput& entry : ReadFuzzCorpus(corpus)) {
    const TVlnCode code(entry.bytes.begin(), entry.bytes.end());
    const std::string name = entry.name;
    SCOPED_TRACE(name);
    ++files;
    EXPECT_TRUE(statement_code_fuzzing::ReadsOrFailsCleanly(code));
    int status = 0;
    int32_t position = 1;
    // Stops at the first failure, where the position no longer moves, or behind the last
    // instruction. Status 0 afterwards therefore means that the whole input was read.
    while (status == 0 && position <= static_cast<int32_t>(code.size())) {
      TVlnStatementInstruction instruction;
      status = VlnReadStatementInstruction(code, position, instruction);
      if (status == 0 && instruction.Opcode == sopCondition) {
        std::u16string errorText;
        EXPECT_EQ(VlnCheckCodeShape(instruction.Text, 1, errorText), 0);
      }
    }
    if (name.rfind("ok_", 0) == 0) {
      EXPECT_EQ(status, 0);
    } else if (name.rfind("bad_", 0) == 0) {
      EXPECT_NE(status, 0);
    }
  }
  // Without a minimum, a corpus that yields no entries would pass, as the loop would check
  // nothing.
  EXPECT_GE(files, 8);
}

}  // namespace
