// Reading the arguments of a library member call from its argument frame and
// writing its results back: slot 0 is the result, slot 1 the object's
// handle, the arguments follow from slot 2.  Shared by the function
// libraries (":System", ":Comm").
//
// Readers never fail: an omitted or mistyped argument reads as 0 or the empty
// text, as an omitted optional argument does.  Writers leave an array entry
// alone, and a text goes only where a text may stand (an empty or text
// entry), cut to the room of a by-reference buffer it does not fit.
#pragma once

#include <cstdint>
#include <string>

class TUserStackBuilder;
struct TUserStackEntry;

// Argument i counted from 0 (frame slot i + 2).
bool VlnFrameHasArg(TUserStackBuilder& frame, int i);
int64_t VlnFrameInteger(TUserStackBuilder& frame, int i);
double VlnFrameReal(TUserStackBuilder& frame, int i);
std::u16string VlnFrameText(TUserStackBuilder& frame, int i);

// Slot 0 (the result), or argument slot i + 2 for a "var" parameter.
void VlnFrameSetInteger(TUserStackEntry* entry, int64_t value);
void VlnFrameSetReal(TUserStackEntry* entry, double value);
// A result slot that is empty is given a buffer of the text's size; a
// by-reference text keeps its buffer and takes what fits.
bool VlnFrameSetText(TUserStackEntry* entry, const std::u16string& text);
// Room for at least `needed` characters in the entry's own text buffer.
bool VlnFrameEnsureTextRoom(TUserStackEntry& entry, size_t needed);
