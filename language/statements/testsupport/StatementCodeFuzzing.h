// One fuzz input read as statement code, shared by the libFuzzer target
// fuzz_statement_code and the tests that replay its corpus and random code.
//
// Input: the code's bytes.  The instruction reader is tried at every
// position: it returns 0, -41 or -82, moves only on success, and then stays
// inside the code with every target inside it too.
#pragma once

#include <cstdint>
#include <string>

#include "language/statements/VlnStatementCode.h"

namespace statement_code_fuzzing {

// false when an invariant breaks.
inline bool ReadsOrFailsCleanly(const TVlnCode& code) {
  const int32_t end = static_cast<int32_t>(code.size()) + 1;
  const int32_t lastStart = end < 4096 ? end : 4096;
  for (int32_t start = 0; start <= lastStart + 1; ++start) {
    int32_t position = start;
    TVlnStatementInstruction instruction;
    const int status = VlnReadStatementInstruction(code, position, instruction);
    if (status == 0) {
      if (position <= start || position > end) return false;
      const bool jumps = instruction.Opcode == sopJump || instruction.Opcode == sopJumpIfFalse ||
                         instruction.Opcode == sopTry || instruction.Opcode == sopSection;
      if (jumps && (instruction.Target < 1 || instruction.Target > end)) return false;
      if (instruction.Opcode == sopSection && instruction.BodyPosition != position) return false;
    } else if ((status != -41 && status != -82) || position != start) {
      return false;
    }
  }
  return true;
}

}  // namespace statement_code_fuzzing
