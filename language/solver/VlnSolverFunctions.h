// The solver's dispatch of built-in functions by vocabulary group and code
// into the routines of language/functions, and the list of functions whose
// effects reach outside the record being evaluated (files, programs, native
// libraries, devices, other tables), which table-level code may not call.
#pragma once

#include <cstdint>
#include <string>

#include "language/functions/VlnFunctionCall.h"

// The routine of a group and code; nullptr when no routine exists.
const TVlnFunctionEntry* VlnFindFunction(uint8_t group, uint8_t code);
// The routine's shortcut for its common argument shapes; nullptr when it
// has none.
TVlnQuickRoutine VlnFindQuickFunction(uint8_t group, uint8_t code);
// Whether the function acts outside the record: refused in table-level code.
bool VlnFunctionHasOutsideEffects(uint8_t group, uint8_t code);
// The vocabulary's name of the function, else "group/code".
std::u16string VlnFunctionNameW(uint8_t group, uint8_t code);
