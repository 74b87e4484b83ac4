// Classes and objects of the language; see VlnEasyObject.h.
#include "language/objects/VlnEasyObject.h"

#include "engine/session/VlnParse.h"
#include "foundation/VlnCommon.h"

namespace {

// Holds a class's name, ancestor name and members, copied and checked in the constructor, so that
// later reads need only a range test. A member name that is no identifier raises an engine error
// there, and no such class comes into being.
constexpr size_t kMaxClassNameLength = 255;
constexpr int kErrorNotAllowedHere = 45;

void CheckMemberName(const std::string& name) {
  if (!VlnIsIdentifier(name)) VlnRaiseEngineError(kErrorNotAllowedHere, name);
}

}  // namespace

int16_t TEasyObject::Invoke(int32_t, TUserStackBuilder&, bool, uint8_t) { return 0; }

TEasyObjectClass::TEasyObjectClass(const std::string& name, const TMemberAttributesList& members,
                                   const std::string& ancestorName)
    : name_(name.substr(0, kMaxClassNameLength)),
      ancestorName_(ancestorName.substr(0, kMaxClassNameLength)),
      members_(members) {
  for (TMemberAttributes& member : members_) {
    // Must precede the checks, because an empty second name would itself be refused as an
    // identifier.
    if (member.SecondName.empty()) member.SecondName = member.Name;
    CheckMemberName(member.Name);
    CheckMemberName(member.SecondName);
  }
}

int32_t TEasyObjectClass::MemberCount() const { return static_cast<int32_t>(members_.size()); }

bool TEasyObjectClass::GetMember(int32_t n, TMemberAttributes& attributes) const {
  // With three members, 1 to 3 map to indexes 0 to 2; 0 is refused here.
  if (n < 1 || n > MemberCount()) return false;
  attributes = members_[static_cast<size_t>(n - 1)];
  return true;
}
