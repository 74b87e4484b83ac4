// User aggregates: classes of the language with the members "Reset" and
// "Calculate" that a program uses like the built-in aggregates, e.g.
// "Spanne(Betrag)".  The coder makes a hidden variable per class and
// argument list, keyed by 236, the class id as a word and the argument
// list's code; the solver resets the class's instance with its reset code
// and feeds it one record at a time with its calculate code, both run for
// that instance.
//
// A method of a class module is one of the module's procedures, so its
// codes call the procedure (223 and its number) as the instance's method;
// a class of the host or the library has no procedures, and its codes call
// the member (183) on the instance instead.
#pragma once

#include <cstdint>
#include <string>

#include "engine/session/VlnCoder.h"

// The key of the hidden variable: 236, the class id, the argument list's code.
TVlnCode VlnUserAggregateKey(uint16_t classId, const TVlnCode& arguments);

// The reset code, the calculate code (with the argument list) and the
// result type of Calculate for the class; false when the class is no user
// aggregate (any more).
bool VlnUserAggregateCodes(int classId, const TVlnCode& arguments, TVlnCode& reset, TVlnCode& calculate,
                           uint16_t& resultType);
