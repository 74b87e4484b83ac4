// Library function ids: the 16-bit number the coder writes into byte code for
// a call of a member of a library class (a registered class named with a
// leading ":").  id = (class id - 1000) * 110 + (member number - 1); the class
// is id div 110 + 1000 and the member id mod 110 + 1, except that a remainder
// of 109 calls member 0 (the object's text).  A library class therefore has
// at most 109 callable members, and only classes up to id 1595 have ids.
#pragma once

#include <cstdint>
#include <optional>

constexpr int kVlnLibraryMembersPerClass = 110;
// The remainder that calls member 0.
constexpr int kVlnLibraryTextRemainder = 109;

// The id of member 1..109 of a class, or of its member 0; nothing for any
// other member number or a class without an id (an id that would not fit in
// 16 bits is refused rather than wrapped onto another class's function).
std::optional<uint16_t> VlnLibraryFunctionId(int classId, int32_t memberNumber);
int VlnLibraryFunctionClass(uint16_t id);
// The member whose attributes describe the function: id mod 110 + 1.
int32_t VlnLibraryFunctionMember(uint16_t id);
// The member a call invokes: as above, but 0 for the remainder 109.
int32_t VlnLibraryFunctionCallMember(uint16_t id);
