// Lookups by name and id in the language's class registry, as the coder and
// the solver use them: classes, ancestors, members counted over the chain of
// ancestors, library functions and aggregate classes.
//
// The registry belongs to the object model; this unit reaches it only
// through TVlnClassDirectory, which the object model implements and installs
// by an explicit call (VlnSetClassDirectory).  Without a directory no class
// is known.  Names are 8-bit short texts compared by the engine's collation
// without regard to case.  Chains of ancestors are followed by name; a chain
// that loops or runs longer than the registry has classes ends there.
#pragma once

#include <cstdint>
#include <string>

struct TVlnClassMemberInfo {
  std::string EnglishName;
  std::string GermanName;
  bool Property = false;
  uint16_t ResultType = 0;  // 0 for none
};

class TVlnClassDirectory {
 public:
  virtual ~TVlnClassDirectory() = default;
  // The id of the class of that name; 0 when none.
  virtual int FindClassId(const std::string& name) const = 0;
  // The highest id that may hold a class (ids from 1000 on may have gaps).
  virtual int LastClassId() const = 0;
  // False for an id without a class; the ancestor name is empty for a root.
  virtual bool ClassOf(int id, std::string& name, std::string& ancestorName) const = 0;
  // The class's own members, numbered from 1.
  virtual int32_t OwnMemberCount(int id) const = 0;
  virtual bool OwnMember(int id, int32_t number, TVlnClassMemberInfo& member) const = 0;
};

// Installs the registry's directory (nullptr removes it).  The directory
// must outlive its installation.
void VlnSetClassDirectory(const TVlnClassDirectory* directory);

int VlnFindClass(const std::string& name);
// The ancestor's id; 0 for a root class or an ancestor not registered.
int VlnParentClass(int classId);
// True for Object (32) and for a registered class id.
bool VlnIsValidClass(int classId);
// True when other is Object (32), false when classId is Object, else true
// when other is the class or one of its ancestors.
bool VlnIsSubclass(int classId, int other);
// The number of the member with that English or German name counted over
// the class and its ancestors (the class's own members first); 0 when none.
int32_t FindMember(int classId, const std::string& name);
// True when the number lies within the members of the class and its
// ancestors.
bool VlnIsValidMember(int classId, int32_t number);
// Member n counted over the chain; false when there is none.
bool VlnMemberOfChain(int classId, int32_t number, TVlnClassMemberInfo& member);

constexpr int kVlnLibraryMembersPerClassId = 110;
// The id (class id - 1000) * 110 + (member - 1) of the first member, of the
// library classes (names beginning with ":") in id order, whose English or
// German name equals the name; -1 when none.
int VlnFindLibraryFunction(const std::string& name);
// True when id div 110 + 1000 is a library class and id mod 110 is below its
// member count.
bool VlnIsValidLibraryFunction(int id);
// The id of the class of that name when it has members "Reset" and
// "Calculate" and "Calculate" is a method with a result type of 1 to 6; 0
// otherwise.
int VlnFindAggregateClass(const std::string& name);
