// The statements of a program that give its module-level variables the
// values their declarations name ("var Grenze: Integer := 10", "let Name :=
// 'x'" for a new name), taken out of the program's code in the order a run
// meets them, so that a program that is only loaded holds those values
// before anything calls it.
//
// Invariants:
// - Only declarations are taken: an assignment to a variable declared
//   before ("dim x" and later "let x := 1") and every other statement stay
//   behind; each declared variable is taken once.
// - The walk is the run's walk of the main code: from the program's first
//   instruction to its first "end", past procedure bodies and record
//   sections (their statements run per call and per record), never
//   backwards, so damaged code ends it instead of looping.  It decides no
//   condition: a declaration inside a block or after an "exit" is taken
//   too, since the declaration names its value whatever path a run takes.
// - The result is statement code of its own, ended by sopEnd; each taken
//   declaration keeps the line marker before it, so an error it meets names
//   its module and line.
#pragma once

#include "engine/session/VlnCoder.h"

namespace VlnVariables {
class TVlnVariables;
}

TVlnCode VlnDeclarationCode(const TVlnCode& program, VlnVariables::TVlnVariables& store);
