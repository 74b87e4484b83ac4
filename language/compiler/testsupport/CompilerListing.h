// A readable listing of compiled statement code for the compiler's tests:
// one line per instruction, read with the statement code reader, with
// expression code rendered back to text by the coder.  A changed compiler
// shows as a diff of a checked-in listing.
//
//   <position> <opcode> <operands>
//   jumps: "-> <target>"; strings of expression code: {decoded text};
//   8-bit texts: "text"; section records: their fields.
#pragma once

#include <string>

#include "engine/session/VlnCoder.h"
#include "foundation/hvCodePage.h"
#include "language/statements/VlnStatementCode.h"

inline std::string CompilerListingCode(TVlnCoder& coder, const TVlnCode& code) {
  if (code.empty()) return "{}";
  std::u16string text;
  int32_t column = 0;
  coder.DecodeToText(0, code, static_cast<int32_t>(code.size()) + 1, 1, text, column);
  return "{" + hvWideToAnsi(text) + "}";
}

inline std::string CompilerListingSet(const TVlnTableSet& set) {
  std::string text;
  for (int slot = 1; slot <= 254; ++slot)
    if (VlnSetContains(set, slot)) text += (text.empty() ? "" : ",") + std::to_string(slot);
  return "[" + text + "]";
}

// The listing of the whole code; a reader failure ends it with "error <n>".
inline std::string CompilerListing(TVlnCoder& coder, const TVlnCode& code) {
  std::string listing;
  int32_t position = 1;
  const int32_t end = static_cast<int32_t>(code.size()) + 1;
  while (position < end) {
    TVlnStatementInstruction instruction;
    const int32_t at = position;
    const int status = VlnReadStatementInstruction(code, position, instruction);
    if (status != 0) {
      listing += std::to_string(at) + " error " + std::to_string(status) + "\n";
      break;
    }
    // A text register holds expression code when a printing or record
    // statement reads it as code.
    bool textIsCode = false;
    if (instruction.Opcode == sopText && position < end) {
      const uint8_t next = static_cast<uint8_t>(code[static_cast<size_t>(position - 1)]);
      textIsCode = next == sopPrintTemplate || next == sopAppend || next == sopReplace;
    }
    std::string line = std::to_string(at) + " " + VlnStatementOpcodeName(instruction.Opcode);
    switch (instruction.Opcode) {
      case sopJump: case sopJumpIfFalse: case sopTry:
        line += " -> " + std::to_string(instruction.Target);
        break;
      case sopAssign: case sopDefine:
        line += " var " + std::to_string(instruction.Number);
        break;
      case sopCondition: case sopEvaluate: case sopEvaluateText:
        line += " " + CompilerListingCode(coder, instruction.Text);
        break;
      case sopText:
        line += " " + (textIsCode ? CompilerListingCode(coder, instruction.Text) : "\"" + instruction.Text + "\"");
        break;
      case sopTextValue: case sopFont: case sopSetFont:
        line += " \"" + instruction.Text + "\"";
        break;
      case sopTable:
        line += " slot " + std::to_string(instruction.Number);
        break;
      case sopPrintLine:
        line += " line " + std::to_string(instruction.Number);
        break;
      case sopLine:
        line += " module " + std::to_string(instruction.Number) + " line " + std::to_string(instruction.Line);
        break;
      case sopAggregates:
        for (const std::string& item : instruction.Aggregates) line += " " + CompilerListingCode(coder, item);
        break;
      case sopSection: {
        const TVlnSectionRecord& r = instruction.Section;
        line += " end " + std::to_string(r.EndPosition) + " tables " + CompilerListingSet(r.Tables) + " condition-tables " +
                CompilerListingSet(r.ConditionTables) + " primary " + std::to_string(r.PrimarySlot) +
                (r.Main ? " main" : "") + (r.Sorted ? " sorted" : "") + (r.Dynamic ? " dynamic" : "") +
                (r.Selection ? " selection" : "");
        if (r.Sorted) line += " key-length " + std::to_string(r.SortKeyLength);
        if (!r.Condition.empty())
          line += " condition " + (r.Dynamic ? "\"" + r.Condition + "\"" : CompilerListingCode(coder, r.Condition));
        break;
      }
      case sopEnd:
        // "endproc" writes an empty string after its sopEnd that execution
        // never reaches.
        if (position + 1 < end && code[static_cast<size_t>(position - 1)] == 0 && code[static_cast<size_t>(position)] == 0) {
          line += " (endproc)";
          position += 2;
        }
        break;
      default:
        break;
    }
    listing += line + "\n";
  }
  return listing;
}
