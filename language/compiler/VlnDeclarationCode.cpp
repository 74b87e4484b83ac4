// See VlnDeclarationCode.h.
#include "language/compiler/VlnDeclarationCode.h"

#include <set>

#include "language/statements/VlnStatementCode.h"
#include "language/store/VlnVariables.h"

namespace {

// Copies the value-giving declarations out of compiled statement code into a small program of
// their own. One forward walk reads instruction by instruction, remembers the latest line marker
// and hops over procedure bodies and sections by their jump targets. A declaration shows as an
// evaluate followed directly by an assign; the flags of the assigned slot in the store then tell
// it from an ordinary assignment.
bool DeclaresWithValue(VlnVariables::TVlnVariables& store, int32_t handle) {
  if (handle < 1 || handle > store.HighestSlot()) return false;
  const TVlnVariable* variable = store.VariableAt(handle);
  return variable != nullptr && (variable->Flags() & kVlnVarDeclaredValue) != 0;
}

// Positions count from 1 and the end is exclusive: from 1 to 4 gives the first three bytes.
TVlnCode Bytes(const TVlnCode& code, int32_t from, int32_t to) {
  return code.substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from));
}

}  // namespace

TVlnCode VlnDeclarationCode(const TVlnCode& program, VlnVariables::TVlnVariables& store) {
  std::set<int32_t> entries;
  for (int p = 1; p <= store.ProcedureCount(); ++p)
    if (const TVlnEasyProc* procedure = store.Procedure(p)) entries.insert(procedure->CodePosition);
  TVlnCode declarations;
  TVlnCode line;
  std::set<int32_t> taken;
  const auto size = static_cast<int32_t>(program.size());
  int32_t position = 1;
  while (position <= size) {
    TVlnStatementInstruction instruction;
    const int32_t start = position;
    if (VlnReadStatementInstruction(program, position, instruction) < 0) break;
    if (instruction.Opcode == sopEnd) break;
    switch (instruction.Opcode) {
      case sopLine:
        line = Bytes(program, start, position);
        break;
      case sopJump:
        // The jump in front of a procedure's head leads past its body.
        if (entries.count(position) != 0 && instruction.Target > position) position = instruction.Target;
        break;
      case sopSection:
        if (instruction.Target <= position) return declarations + static_cast<char>(sopEnd);
        position = instruction.Target;
        break;
      case sopEvaluate: {
        // Reads ahead on a copy: when the pair is not taken, the walk goes on just behind the
        // evaluate and reads the following instruction in its own right.
        int32_t next = position;
        TVlnStatementInstruction assignment;
        if (VlnReadStatementInstruction(program, next, assignment) < 0 || assignment.Opcode != sopAssign ||
            taken.count(assignment.Number) != 0 || !DeclaresWithValue(store, assignment.Number))
          break;
        taken.insert(assignment.Number);
        declarations += line + Bytes(program, start, next);
        position = next;
        break;
      }
      default:
        break;
    }
  }
  return declarations + static_cast<char>(sopEnd);
}
