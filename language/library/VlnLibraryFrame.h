// What the function libraries (":System", ":Comm") share: their classes
// built from member records, and reading the arguments of a member call
// from its argument frame and writing its results back: slot 0 is the
// result, slot 1 the object's handle, the arguments follow from slot 2.
//
// Readers never fail: an omitted or mistyped argument reads as 0 or the empty
// text, as an omitted optional argument does.  Writers leave an array entry
// alone, and a text goes only where a text may stand (an empty or text
// entry), cut to the room of a by-reference buffer it does not fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "language/objects/VlnEasyObject.h"

class TUserStackBuilder;
struct TUserStackEntry;

// One member of a library as its table lists it; texts in Windows-1252, an
// empty German name meaning the English one.
struct TVlnLibraryMemberRecord {
  uint16_t Number;
  const char* Name;
  const char* GermanName;
  const char* Parameters;
  uint16_t Required;
  const char* Result;
};

// The member list of a library, its records passed through the member
// descriptor form that host classes describe theirs in; false when one does
// not convert (a fault of the library's table, reported by its tests).
bool VlnLibraryMembers(const TVlnLibraryMemberRecord* records, size_t count, TMemberAttributesList& members);

// A function library's class: named with a leading ":", no ancestor, its
// objects of type TLibraryObject.
template <class TLibraryObject>
class TVlnLibraryClass : public TEasyObjectClass {
 public:
  TVlnLibraryClass(const std::string& name, const TMemberAttributesList& members)
      : TEasyObjectClass(name, members, "") {}
  TEasyObject* CreateObject(uint16_t sessionNumber, uint16_t classId) override {
    return new TLibraryObject(sessionNumber, classId);
  }
};

// Registers the class unless one of that name exists; its id, or 0 (also
// for no class).
int VlnRegisterLibrary(std::unique_ptr<TEasyObjectClass> cls);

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
