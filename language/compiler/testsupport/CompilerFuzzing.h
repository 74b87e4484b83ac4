// One fuzz input of the statement compiler, shared by the libFuzzer target
// fuzz_compiler and the test that replays its corpus in every build.
//
// Input: the first byte picks module (odd) or job (even) mode, the rest is
// the source text.  Whatever the text, the compile ends with 0 or an engine
// error with a line inside the source, and the code it wrote reads back
// instruction by instruction with every jump and section end inside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "language/compiler/testsupport/CompilerTestSession.h"

inline void CompilerFuzzCheck(bool condition) {
  if (!condition) __builtin_trap();
}

inline void RunCompilerInput(CompilerTestSession& session, const uint8_t* data, size_t size) {
  if (size == 0 || size > 20000) return;
  const bool module = (data[0] & 1) != 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const int status = session.Compile(text, module);
  CompilerFuzzCheck(status >= 0);
  const TVlnCode& code = session.compiler->Code().Code();
  CompilerFuzzCheck(code.size() <= static_cast<size_t>(kVlnMaxStatementCode));
  if (status != 0) {
    const TVlnCompileError& error = session.compiler->FirstError();
    CompilerFuzzCheck(error.Number == status && error.Line >= 0 && error.Column >= 1);
    return;
  }
  const int32_t end = static_cast<int32_t>(code.size()) + 1;
  int32_t position = 1;
  while (position < end) {
    TVlnStatementInstruction instruction;
    CompilerFuzzCheck(VlnReadStatementInstruction(code, position, instruction) == 0);
    if (instruction.Opcode == sopJump || instruction.Opcode == sopJumpIfFalse || instruction.Opcode == sopTry ||
        instruction.Opcode == sopSection)
      CompilerFuzzCheck(instruction.Target >= 1 && instruction.Target <= end);
    // "endproc" leaves an empty string behind its sopEnd.
    if (instruction.Opcode == sopEnd && position + 1 < end && code[static_cast<size_t>(position - 1)] == 0 &&
        code[static_cast<size_t>(position)] == 0)
      position += 2;
  }
}
