// Walking expression code without evaluating it: stepping over one element,
// one operand or one bracketed group.  The solver uses it to pass over the
// branches and arguments it does not evaluate, the decoder and the program
// loader to check the shape of stored code.
//
// An element is one byte with the fixed operand its value carries; a form
// with nested code (Print, Fields, the record-set forms, NLoop, Choice,
// ExecMacro, a value list) is one element including its nested code.  An
// argument list after a function, member or procedure call is not part of
// the call's element: it follows as a bracketed group.
//
// Every walker reads through the bounds-checked readers: it returns 0 or the
// negated engine error number with the argument text in errorText, advances
// the position only on success and never reads outside the code.
//   -41 the code ends inside an element or a form's length runs past the end
//   -45 a byte that cannot start an element or an operand (named as a character)
//   -56 a missing separator or closing byte (named)
//   -60 a field path of more than 15 hops, or forms nested more than 64 deep
#pragma once

#include <cstdint>
#include <string>

#include "engine/session/VlnCoder.h"

// Steps over the element that starts at the position.
int VlnSkipCodeElement(const TVlnCode& code, int32_t& position, std::u16string& errorText);
// At "(" or "[": steps past the matching ")" or "]", walking every element
// in between so that operand bytes are never taken for brackets.
int VlnSkipBracketGroup(const TVlnCode& code, int32_t& position, std::u16string& errorText);
// At "(": steps past the matching ")".  -56 naming "(" when no "(" stands at
// the position.
int VlnSkipArgumentList(const TVlnCode& code, int32_t& position, std::u16string& errorText);
// Steps over one operand of the grammar: a parenthesised group, a signed
// operand, a constant, a reference or a special form, with the argument list
// of a call and the index list of an array element.  A member chain or an
// assignment after it is not part of the operand.
int VlnSkipOperand(const TVlnCode& code, int32_t& position, std::u16string& errorText);
// Walks the elements from the position to the end of the code.
int VlnCheckCodeShape(const TVlnCode& code, int32_t position, std::u16string& errorText);
