// Member descriptors: the fixed 642-byte records in which library objects
// and host classes describe their members to the registry, and their
// conversion into member descriptions with parsed signatures.
//
// Layout (little-endian):
//   0   16-bit member number
//   2   41 characters, zero-terminated: English name
//   43  41 characters: German name
//   84  256 characters: parameter declarations (declaration syntax), empty
//       for none
//   340 16-bit required argument count
//   342 16-bit flags: bit 0 property, bit 1 describer flag
//   344 41 characters: result type name, empty for none
//   385 256 characters: description
//   641 1 byte 0
// A text field is read up to its first zero byte and never past its width,
// so a record without terminators still reads safely.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "language/objects/VlnEasyObject.h"

constexpr size_t kVlnMemberDescriptorSize = 642;
using TVlnMemberDescriptorBytes = std::array<uint8_t, kVlnMemberDescriptorSize>;

struct TVlnMemberDescriptor {
  uint16_t Number = 0;
  std::string EnglishName;
  std::string GermanName;
  std::string Parameters;
  uint16_t RequiredCount = 0;
  uint16_t Flags = 0;
  std::string ResultType;
  std::string Description;
};

TVlnMemberDescriptor VlnReadMemberDescriptor(const TVlnMemberDescriptorBytes& bytes);
// Texts longer than their field are cut to leave the terminator.
void VlnWriteMemberDescriptor(const TVlnMemberDescriptor& descriptor, TVlnMemberDescriptorBytes& bytes);

// A member description as the registry keeps it (the object model's
// TMemberAttributes; entry 0 of the signature is the result, the others the
// parameters in order).
using TVlnDescribedSignature = TEasyMemberSignature;
using TVlnDescribedMember = TMemberAttributes;

// One member per descriptor, in order.  0; -50 when a result type name is
// unknown; the negated error of a parameter list that does not parse.  The
// list has one element per descriptor from the start: after an error the
// members not yet converted stay empty.
int VlnMembersFromDescriptors(const std::vector<TVlnMemberDescriptorBytes>& descriptors,
                              std::vector<TVlnDescribedMember>& members);
