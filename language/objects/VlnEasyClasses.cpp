// The class registry; see VlnEasyClasses.h.
#include "language/objects/VlnEasyClasses.h"

#include "engine/session/VlnValueTypes.h"
#include "foundation/VlnCollation.h"
#include "language/objects/VlnEasyClassDirectory.h"

namespace {

// Keeps the classes in a vector of owning slots and manages the single registry instance. The
// public operations take lock_ once and then work through the Locked helpers, because a std::mutex
// must not be locked twice by one thread. A second mutex, registryLock, guards only the pointer to
// the instance. Ancestors are stored as names and looked up again on every walk, so a chain
// changes as classes are added and removed.
TEasyObjectClasses* registry = nullptr;
std::mutex registryLock;

std::string ClassNameOfId(int classId) { return VlnEasyClasses().NameOf(classId); }

}  // namespace

TEasyObjectClasses::~TEasyObjectClasses() { Clear(); }

int TEasyObjectClasses::Add(std::unique_ptr<TEasyObjectClass> cls) {
  std::lock_guard<std::mutex> guard(lock_);
  return AddLocked(std::move(cls));
}

int TEasyObjectClasses::AddUnique(std::unique_ptr<TEasyObjectClass> cls) {
  std::lock_guard<std::mutex> guard(lock_);
  // The name check and the insertion share one hold of the lock; otherwise two threads could both
  // find the name free and both add it.
  if (!cls || FindByNameLocked(cls->Name()) != 0) return 0;
  return AddLocked(std::move(cls));
}

int TEasyObjectClasses::AddLocked(std::unique_ptr<TEasyObjectClass> cls) {
  if (!cls) return 0;
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (!slots_[i]) {
      slots_[i] = std::move(cls);
      return static_cast<int>(i) + kVlnFirstClassSlotId;
    }
  }
  // The appended class would get size + 1000 as its id: 64,535 slots still give 65535, one more is
  // refused and cls is freed on return.
  if (static_cast<int>(slots_.size()) + kVlnFirstClassSlotId > kVlnLastClassId) return 0;
  slots_.push_back(std::move(cls));
  return static_cast<int>(slots_.size()) - 1 + kVlnFirstClassSlotId;
}

int TEasyObjectClasses::FindByNameLocked(const std::string& name) const {
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i] && VlnCompareShortStr(slots_[i]->Name(), name) == 0) {
      return static_cast<int>(i) + kVlnFirstClassSlotId;
    }
  }
  return 0;
}

int TEasyObjectClasses::FindByName(const std::string& name) const {
  std::lock_guard<std::mutex> guard(lock_);
  return FindByNameLocked(name);
}

TEasyObjectClass* TEasyObjectClasses::GetClassLocked(int id) const {
  if (id < kVlnFirstClassSlotId) return nullptr;
  size_t index = static_cast<size_t>(id - kVlnFirstClassSlotId);
  return index < slots_.size() ? slots_[index].get() : nullptr;
}

TEasyObjectClass* TEasyObjectClasses::GetClass(int id) const {
  std::lock_guard<std::mutex> guard(lock_);
  return GetClassLocked(id);
}

int TEasyObjectClasses::Count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<int>(slots_.size());
}

bool TEasyObjectClasses::GetMemberOfChain(int classId, int32_t n, TMemberAttributes& attributes) const {
  std::lock_guard<std::mutex> guard(lock_);
  const TEasyObjectClass* cls = GetClassLocked(classId);
  int32_t consumed = 0;
  // A chain longer than the registry has a cycle in its ancestor names.
  for (size_t steps = 0; cls && steps <= slots_.size(); ++steps) {
    int32_t own = cls->MemberCount();
    // If B has three own members and its ancestor A two, member 4 of B fails 4 <= 3, consumed
    // becomes 3 and A is asked for its member 1. A number of 0 or less stops at the first class,
    // whose GetMember decides.
    if (n - consumed <= own) return cls->GetMember(n - consumed, attributes);
    consumed += own;
    // An unregistered ancestor gives id 0, which GetClassLocked turns into nullptr, and the loop
    // ends.
    cls = cls->AncestorName().empty() ? nullptr : GetClassLocked(FindByNameLocked(cls->AncestorName()));
  }
  return false;
}

bool TEasyObjectClasses::DescendsFrom(int classId, int ancestorId) const {
  std::lock_guard<std::mutex> guard(lock_);
  const TEasyObjectClass* cls = GetClassLocked(classId);
  for (size_t steps = 0; cls && !cls->AncestorName().empty() && steps <= slots_.size(); ++steps) {
    int id = FindByNameLocked(cls->AncestorName());
    if (id == 0) return false;
    if (id == ancestorId) return true;
    cls = GetClassLocked(id);
  }
  return false;
}

std::string TEasyObjectClasses::NameOf(int id) const {
  std::lock_guard<std::mutex> guard(lock_);
  const TEasyObjectClass* cls = GetClassLocked(id);
  return cls ? cls->Name() : std::string();
}

void TEasyObjectClasses::Remove(int id) {
  std::unique_ptr<TEasyObjectClass> removed;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!GetClassLocked(id)) return;
    // The slot stays in the vector as a null pointer; erasing it would shift the ids of all later
    // classes.
    removed = std::move(slots_[static_cast<size_t>(id - kVlnFirstClassSlotId)]);
  }
  // Freed outside the lock: a class's destructor may look at the registry.
}

void TEasyObjectClasses::Clear() {
  // Declared before the guarded block so that the classes die after the lock is released; a
  // destructor that asks the registry then finds no slots.
  std::vector<std::unique_ptr<TEasyObjectClass>> removed;
  {
    std::lock_guard<std::mutex> guard(lock_);
    removed.swap(slots_);
  }
}

TEasyObjectClasses& VlnEasyClasses() {
  std::lock_guard<std::mutex> guard(registryLock);
  // The reference handed out is valid only until VlnEndLanguageObjects deletes the instance, so
  // callers should fetch it again rather than store it.
  if (!registry) registry = new TEasyObjectClasses();
  return *registry;
}

void VlnStartLanguageObjects() {
  VlnEasyClasses();
  VlnSetClassNameFunc(&ClassNameOfId);
  VlnInstallClassDirectory(true);
}

// The lookups are withdrawn first, because one arriving after the registry is gone would make a
// new one through VlnEasyClasses(). The pointer is detached under registryLock but deleted outside
// it, since a class destructor calling VlnEasyClasses() needs that lock. Without a registry the
// delete does nothing.
void VlnEndLanguageObjects() {
  VlnInstallClassDirectory(false);
  VlnSetClassNameFunc(nullptr);
  TEasyObjectClasses* ended;
  {
    std::lock_guard<std::mutex> guard(registryLock);
    ended = registry;
    registry = nullptr;
  }
  delete ended;
}

int VlnRegisterEasyClass(std::unique_ptr<TEasyObjectClass> cls) {
  return VlnEasyClasses().AddUnique(std::move(cls));
}

void VlnUnregisterEasyClass(const std::string& name) {
  TEasyObjectClasses& classes = VlnEasyClasses();
  if (int id = classes.FindByName(name)) classes.Remove(id);
}
