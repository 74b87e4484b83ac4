// Class lookups through the installed directory; see VlnClassLookup.h.
#include "language/declarations/VlnClassLookup.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "foundation/VlnCollation.h"
#include "language/declarations/VlnTypeNames.h"

namespace {

// Answers questions about classes, members and library functions by querying the installed
// directory, the one piece of shared state here. Questions about ancestors go through WalkChain,
// which turns each ancestor name into an id and hands that id to a callback; the callback either
// stops the walk or adjusts a running member count. A directory has to be installed first: with
// none, name lookups give 0 or -1 and validity checks fail, except for the Object class code.
constexpr int kFirstClassId = 1000;

std::atomic<const TVlnClassDirectory*> installed{nullptr};

const TVlnClassDirectory* Directory() { return installed.load(); }

// The steps a chain of ancestors may take: one per registered id.
int ChainBound(const TVlnClassDirectory& d) { return std::max(0, d.LastClassId() - kFirstClassId + 1); }

// Goes from id to ancestor name and back to an id, so 0 also covers an id that holds no class, and
// WalkChain can treat 0 as the end of the chain.
int ParentOf(const TVlnClassDirectory& d, int classId) {
  std::string name, ancestor;
  if (!d.ClassOf(classId, name, ancestor) || ancestor.empty()) return 0;
  return d.FindClassId(ancestor);
}

bool SameName(const std::string& a, const std::string& b) { return VlnCompareShortStr(a, b) == 0; }

// Calls visit(id) for the class and each ancestor in turn until visit
// returns true (then true) or the chain ends, loops back onto a class met
// before, or runs longer than the registry has ids (then false).
template <typename Visit>
bool WalkChain(const TVlnClassDirectory& d, int classId, Visit visit) {
  std::vector<int> seen;
  for (int current = classId; current != 0 && static_cast<int>(seen.size()) < ChainBound(d);
       current = ParentOf(d, current)) {
    // A class that names itself as its ancestor is visited once and stopped here on the second
    // meeting.
    if (std::find(seen.begin(), seen.end(), current) != seen.end()) return false;
    seen.push_back(current);
    if (visit(current)) return true;
  }
  return false;
}

}  // namespace

void VlnSetClassDirectory(const TVlnClassDirectory* directory) { installed.store(directory); }

int VlnFindClass(const std::string& name) {
  const TVlnClassDirectory* d = Directory();
  return d ? d->FindClassId(name) : 0;
}

int VlnParentClass(int classId) {
  const TVlnClassDirectory* d = Directory();
  return d ? ParentOf(*d, classId) : 0;
}

bool VlnIsValidClass(int classId) {
  if (classId == kVlnObjectClassCode) return true;
  const TVlnClassDirectory* d = Directory();
  std::string name, ancestor;
  return d && classId >= kFirstClassId && d->ClassOf(classId, name, ancestor);
}

bool VlnIsSubclass(int classId, int other) {
  if (other == kVlnObjectClassCode) return true;
  if (classId == kVlnObjectClassCode) return false;
  if (other == classId) return true;
  const TVlnClassDirectory* d = Directory();
  if (!d) return false;
  // Starts at the parent because the class itself was compared above.
  return WalkChain(*d, ParentOf(*d, classId), [other](int id) { return id == other; });
}

bool VlnMemberOfChain(int classId, int32_t number, TVlnClassMemberInfo& member) {
  const TVlnClassDirectory* d = Directory();
  if (!d || number < 1) return false;
  bool found = false;
  // Each class that is too short takes its own count off the number: with one own member in the
  // class and two in its parent, number 3 becomes 2 and picks the parent's second member.
  WalkChain(*d, classId, [&](int id) {
    const int32_t own = d->OwnMemberCount(id);
    if (number <= own) {
      found = d->OwnMember(id, number, member);
      // Ends the walk even if OwnMember failed, because the number falls in this class's range and
      // not in an ancestor's.
      return true;
    }
    number -= own;
    return false;
  });
  return found;
}

int32_t FindMember(int classId, const std::string& name) {
  const TVlnClassDirectory* d = Directory();
  if (!d) return 0;
  int32_t base = 0;
  int32_t found = 0;
  WalkChain(*d, classId, [&](int id) {
    const int32_t own = d->OwnMemberCount(id);
    for (int32_t n = 1; n <= own; ++n) {
      TVlnClassMemberInfo m;
      if (d->OwnMember(id, n, m) && (SameName(m.EnglishName, name) || SameName(m.GermanName, name))) {
        found = base + n;
        return true;
      }
    }
    // The inverse of the subtraction in VlnMemberOfChain: the members passed so far become the
    // offset of the next ancestor's numbers.
    base += own;
    return false;
  });
  return found;
}

bool VlnIsValidMember(int classId, int32_t number) {
  TVlnClassMemberInfo m;
  return VlnMemberOfChain(classId, number, m);
}

int VlnFindLibraryFunction(const std::string& name) {
  const TVlnClassDirectory* d = Directory();
  if (!d) return -1;
  for (int id = kFirstClassId; id <= d->LastClassId(); ++id) {
    std::string className, ancestor;
    if (!d->ClassOf(id, className, ancestor) || className.empty() || className[0] != ':') continue;
    const int32_t count = d->OwnMemberCount(id);
    for (int32_t n = 1; n <= count; ++n) {
      TVlnClassMemberInfo m;
      if (d->OwnMember(id, n, m) && (SameName(m.EnglishName, name) || SameName(m.GermanName, name))) {
        // Computed in 64 bits so the product cannot overflow before the range test; member 1 of
        // class 1006 gives 6 * 110 + 0 = 660.
        const int64_t functionId = int64_t{id - kFirstClassId} * kVlnLibraryMembersPerClassId + (n - 1);
        // Kept as 16 bits: classes whose ids do not fit have no functions.
        if (functionId > 0xFFFF) return -1;
        return static_cast<int>(functionId);
      }
    }
  }
  return -1;
}

bool VlnIsValidLibraryFunction(int id) {
  const TVlnClassDirectory* d = Directory();
  if (!d || id < 0) return false;
  const int classId = id / kVlnLibraryMembersPerClassId + kFirstClassId;
  std::string className, ancestor;
  if (!d->ClassOf(classId, className, ancestor) || className.empty() || className[0] != ':') return false;
  // The remainder counts from 0, so it must stay below the member count: with two members, 0 and 1
  // pass and 2 fails.
  return id % kVlnLibraryMembersPerClassId < d->OwnMemberCount(classId);
}

int VlnFindAggregateClass(const std::string& name) {
  const int classId = VlnFindClass(name);
  // FindMember searches the ancestors too, so an inherited "Reset" is enough.
  if (classId == 0 || FindMember(classId, "Reset") == 0) return 0;
  const int32_t calculate = FindMember(classId, "Calculate");
  TVlnClassMemberInfo m;
  if (calculate == 0 || !VlnMemberOfChain(classId, calculate, m)) return 0;
  return !m.Property && m.ResultType >= 1 && m.ResultType <= 6 ? classId : 0;
}
