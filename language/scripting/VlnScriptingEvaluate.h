// Compiling and evaluating texts for the scripting components over a
// session number: conditions and expressions checked in the class context
// of a language object over a list of cursor handles, and an expression's
// value as a value record.
//
// Invariants: texts are checked by the session's solver without side
// effects; a value is computed through the flat interface's record-field
// path, so the components see exactly what the flat interface returns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/VlnVariant.h"

// Compiles the condition over the listed cursors' tables (the session's own
// tables when the list is empty) in the class of the object (0: none) and
// test-checks it; the code (a 32-bit length and the bytes) goes into out
// when it fits in bufferSize bytes.  0; the compile error number
// (positive); -44 when the check fails; -101 for an invalid cursor handle;
// -103 when the code does not fit; -105 for an invalid session.
int VlnEvaluateOnCursors(int32_t session, const std::vector<int16_t>& handles, int32_t object,
                         std::vector<uint8_t>& out, const std::u16string& condition, int32_t bufferSize);
// The same for an expression: 0, the compile error number, -7 when the
// check fails, -101, -103 or -105.
int VlnEvaluate(int32_t session, int32_t object, const std::vector<int16_t>& handles, std::vector<uint8_t>& out,
                const std::u16string& expression, int32_t bufferSize);
// The expression's value evaluated in the object's class context: raises
// the database error "Ausdruck "<text>" auswerten" (-7) when it does not
// compile, the expression error when it cannot be evaluated.
void VlnEvaluateToVariant(int32_t session, const std::vector<int16_t>& handles, int32_t object, TVlnVariant& result,
                          const std::u16string& expression);
