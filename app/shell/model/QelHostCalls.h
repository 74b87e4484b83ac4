// Reading the arguments of a member call and writing its result: the
// argument frame of the language (language/scanner/UserStackBuilder.h)
// holds the result slot in entry 0, the called object in entry 1 and the
// arguments from entry 2 on.  An omitted or missing argument reads as 0 or
// the empty text; a result is written only into a slot that can take it.
#pragma once

#include <cstdint>
#include <string>

class TUserStackBuilder;

// Access kinds of a host call.
constexpr int32_t kQelPropertyRead = 233;

// Argument n, from 1.
int64_t QelArgInteger(TUserStackBuilder* frame, int n);
std::u16string QelArgText(TUserStackBuilder* frame, int n);
bool QelArgGiven(TUserStackBuilder* frame, int n);

// A text into var argument n, cut to the room its buffer has; an argument
// that is no var text is left alone.
void QelSetArgText(TUserStackBuilder* frame, int n, const std::u16string& text);

// An integer or object handle into the result slot.
void QelSetResultInteger(TUserStackBuilder* frame, int64_t value);
// A text into the result slot's buffer, cut to the room it has.
void QelSetResultText(TUserStackBuilder* frame, const std::u16string& text);
