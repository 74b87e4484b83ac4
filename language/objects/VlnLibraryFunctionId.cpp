// Library function ids; see VlnLibraryFunctionId.h.
#include "language/objects/VlnLibraryFunctionId.h"

#include "language/objects/VlnEasyClasses.h"

// Packs a library class and member into one 16-bit id and unpacks it again. Member 0 takes the
// reserved remainder 109, so it shares no id with members 1 to 109. Id 219 reads as member 110 for
// attributes but as member 0 for a call.
std::optional<uint16_t> VlnLibraryFunctionId(int classId, int32_t memberNumber) {
  if (classId < kVlnFirstClassSlotId) return std::nullopt;
  int32_t remainder;
  if (memberNumber == 0) {
    remainder = kVlnLibraryTextRemainder;
  } else if (memberNumber >= 1 && memberNumber <= kVlnLibraryTextRemainder) {
    remainder = memberNumber - 1;
  } else {
    return std::nullopt;
  }
  // Computed in 64 bits so the range check sees the true value: class 1595 with member 86 gives
  // 65535, while member 87 is refused.
  int64_t id = static_cast<int64_t>(classId - kVlnFirstClassSlotId) * kVlnLibraryMembersPerClass + remainder;
  if (id > UINT16_MAX) return std::nullopt;
  return static_cast<uint16_t>(id);
}

int VlnLibraryFunctionClass(uint16_t id) { return id / kVlnLibraryMembersPerClass + kVlnFirstClassSlotId; }

int32_t VlnLibraryFunctionMember(uint16_t id) { return id % kVlnLibraryMembersPerClass + 1; }

int32_t VlnLibraryFunctionCallMember(uint16_t id) {
  int32_t remainder = id % kVlnLibraryMembersPerClass;
  return remainder == kVlnLibraryTextRemainder ? 0 : remainder + 1;
}
