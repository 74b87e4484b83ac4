// The registry's directory for the declarations' lookups; see
// VlnEasyClassDirectory.h.
#include "language/objects/VlnEasyClassDirectory.h"

#include "language/declarations/VlnClassLookup.h"
#include "language/objects/VlnEasyClasses.h"

namespace {

// Answers the declarations' class lookups from the class registry. Each override fetches
// VlnEasyClasses() anew, so no pointer to the registry is kept here, and the two lookups with
// output parameters fill them only when they find something. The class has no state of its own, so
// one constant instance is enough and installing it just hands its address over.
class TEasyClassDirectory : public TVlnClassDirectory {
 public:
  int FindClassId(const std::string& name) const override { return VlnEasyClasses().FindByName(name); }
  // With three slots this is 1002; with none it is 999, so a loop from 1000 runs zero times. Empty
  // slots count, so an id in the range may still have no class.
  int LastClassId() const override { return kVlnFirstClassSlotId + VlnEasyClasses().Count() - 1; }
  bool ClassOf(int id, std::string& name, std::string& ancestorName) const override {
    const TEasyObjectClass* cls = VlnEasyClasses().GetClass(id);
    if (!cls) return false;
    name = cls->Name();
    ancestorName = cls->AncestorName();
    return true;
  }
  int32_t OwnMemberCount(int id) const override {
    const TEasyObjectClass* cls = VlnEasyClasses().GetClass(id);
    return cls ? cls->MemberCount() : 0;
  }
  bool OwnMember(int id, int32_t number, TVlnClassMemberInfo& member) const override {
    const TEasyObjectClass* cls = VlnEasyClasses().GetClass(id);
    TMemberAttributes attributes;
    if (!cls || !cls->GetMember(number, attributes)) return false;
    member.EnglishName = attributes.Name;
    member.GermanName = attributes.SecondName;
    member.Property = attributes.PropertyFlag != 0;
    // Entry 0 of the signature is the result; a member without a signature reports 0, the code for
    // "no result".
    member.ResultType = attributes.Signature.empty() ? 0 : attributes.Signature[0].TypeCode;
    return true;
  }
};

const TEasyClassDirectory directory;

}  // namespace

void VlnInstallClassDirectory(bool install) { VlnSetClassDirectory(install ? &directory : nullptr); }
