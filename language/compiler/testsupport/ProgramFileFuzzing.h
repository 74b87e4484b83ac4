// The program-file loader under arbitrary bytes, shared by the fuzz target
// and the replay of its corpus: a load either is refused with 2 or 29 and
// leaves the program below as it was, or succeeds, and then the walk for
// its declarations ends with its end, and what it loaded writes out, loads
// again on top of itself and writes out the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/hvMemoryStream.h"
#include "language/compiler/VlnDeclarationCode.h"
#include "language/compiler/testsupport/CompilerTestSession.h"
#include "language/store/VlnVariables.h"

inline std::vector<uint8_t> WrittenProgram(const TVlnCompiler& compiler) {
  ThvMemoryStream stream;
  if (compiler.WriteProgram(stream) != 0) return {};
  return {stream.Memory(), stream.Memory() + stream.GetSize()};
}

// False when a rule above is broken.
inline bool RunProgramFileInput(CompilerTestSession& session, const uint8_t* data, size_t size) {
  TVlnCompiler& compiler = *session.compiler;
  const int depth = compiler.NestingDepth();
  const std::vector<uint8_t> below = WrittenProgram(compiler);
  const int status = compiler.LoadProgramImage(data, size, "fuzz.prg");
  if (status != 0) {
    return (status == -2 || status == -29) && compiler.NestingDepth() == depth && WrittenProgram(compiler) == below;
  }
  const TVlnCode declarations = VlnDeclarationCode(compiler.Code().Code(), session.db.Store());
  const std::vector<uint8_t> first = WrittenProgram(compiler);
  bool ok = !declarations.empty() && static_cast<uint8_t>(declarations.back()) == sopEnd && !first.empty() && compiler.LoadProgramImage(first.data(), first.size(), "again.prg") == 0 &&
            WrittenProgram(compiler) == first;
  if (ok) compiler.UnloadProgram();
  compiler.UnloadProgram();
  return ok && compiler.NestingDepth() == depth && WrittenProgram(compiler) == below;
}
