// The process-wide class registry of the language.  A class id is its slot
// index plus 1000; a removed class leaves an empty slot, so the ids of the
// other classes stay valid and the next class added takes the first empty
// slot.  The registry owns the classes it holds: Remove and the end of the
// language objects free them.
//
// The registry exists between VlnStartLanguageObjects and
// VlnEndLanguageObjects (it is made on first use as well, so that tests and
// tools need no start-up); the start also installs, by explicit calls, the
// engine's lookup of a class name by id (so that the engine's messages name
// language classes) and the directory through which the declarations'
// class lookups read the registry.  Every operation takes the registry's own lock, since
// the engine may ask for a class name on any thread; a class handed out by
// GetClass stays valid until it is removed.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "language/objects/VlnEasyObject.h"

constexpr int kVlnFirstClassSlotId = 1000;
// Class ids are 16-bit value types.
constexpr int kVlnLastClassId = 65535;

class TEasyObjectClasses : public TObject {
 public:
  TEasyObjectClasses() = default;
  ~TEasyObjectClasses() override;
  TEasyObjectClasses(const TEasyObjectClasses&) = delete;
  TEasyObjectClasses& operator=(const TEasyObjectClasses&) = delete;

  // Into the first empty slot, else appended; the id, or 0 (the class freed)
  // when no id is left.
  int Add(std::unique_ptr<TEasyObjectClass> cls);
  // Add, unless a class of the same name is registered: then the class is
  // freed and the result is 0.
  int AddUnique(std::unique_ptr<TEasyObjectClass> cls);
  // The id of the first class of that name (case-insensitive); 0 when none.
  int FindByName(const std::string& name) const;
  // nullptr below 1000, beyond the last slot and for an empty slot.
  TEasyObjectClass* GetClass(int id) const;
  // Slots, empty ones included.
  int Count() const;
  // Member n counted over the class and its ancestors: the own members
  // first, then the ancestor's (found by name), and so on.  False when the
  // chain ends (an ancestor not registered) before member n.
  bool GetMemberOfChain(int classId, int32_t n, TMemberAttributes& attributes) const;
  // True when ancestorId is reached by following ancestor names from the
  // class's own ancestor (a class does not descend from itself).
  bool DescendsFrom(int classId, int ancestorId) const;
  // The class's name; empty for an unknown id.
  std::string NameOf(int id) const;
  // Frees the class and empties its slot.
  void Remove(int id);
  // Frees every class.
  void Clear();

 private:
  int AddLocked(std::unique_ptr<TEasyObjectClass> cls);
  int FindByNameLocked(const std::string& name) const;
  TEasyObjectClass* GetClassLocked(int id) const;

  mutable std::mutex lock_;
  std::vector<std::unique_ptr<TEasyObjectClass>> slots_;
};

// The registry; made on first use.
TEasyObjectClasses& VlnEasyClasses();
// Installs the class-name lookup of the engine's type names and the
// declarations' class directory.
void VlnStartLanguageObjects();
// Removes both and frees every registered class.
void VlnEndLanguageObjects();

// Adds the class unless a class of the same name is registered (then the
// class is freed and the result is 0); its id otherwise.
int VlnRegisterEasyClass(std::unique_ptr<TEasyObjectClass> cls);
// Removes the class of that name, when there is one.
void VlnUnregisterEasyClass(const std::string& name);
