// The object table of one solver: the language objects of a session,
// addressed by 16-bit handles.  A handle is an entry's index plus 1; 0 is the
// empty reference.  The library objects (one of every registered class whose
// name begins with ":", in registry order) are made with the table and so get
// the lowest handles.
//
// Invariants: an entry is either empty or holds exactly one object, whose
// Handle() is that entry's handle; freeing empties the entry before the
// object is destroyed, so an object is freed exactly once even when its
// destructor frees other objects, and a freed handle is refused (IsObject
// false) until the entry is reused.  New objects are appended while the
// table holds at most 32,765 entries; beyond that the first empty entry is
// reused, and a full table gives handle 0.
//
// The engine's solver base cannot know the language's objects, so the
// language's solver owns one table and hands its object operations to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "language/objects/VlnEasyObject.h"

constexpr int32_t kVlnObjectTableAppendLimit = 32765;
constexpr int16_t kVlnStatusInvalidObject = -133;

class TEasyObjectTable : public TObject {
 public:
  explicit TEasyObjectTable(uint16_t sessionNumber);
  // Frees every object, from the last entry to the first.
  ~TEasyObjectTable() override;
  TEasyObjectTable(const TEasyObjectTable&) = delete;
  TEasyObjectTable& operator=(const TEasyObjectTable&) = delete;

  uint16_t SessionNumber() const { return sessionNumber_; }
  // Entries, empty ones included.
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }

  // A new object of the registered class; its handle, or 0 when the class is
  // not registered, makes no object or the table is full.
  uint16_t NewObject(int classId);
  // Frees the object and empties its entry; false (nothing freed) for a
  // handle that addresses no object.
  bool FreeObject(int32_t handle);
  bool IsObject(int32_t handle) const;
  // nullptr unless IsObject.
  TEasyObject* ObjectOfHandle(int32_t handle) const;
  // 0 unless IsObject.
  int ClassOfObject(int32_t handle) const;

  // The first object of the class in the table; nullptr when none.
  TEasyObject* LibraryObjectOfClass(int classId) const;
  // The handle of the library object of the function's class; 0 when none.
  uint16_t LibraryObjectHandle(uint16_t functionId) const;
  // The attributes of the function: member id mod 110 + 1 of its class.
  bool LibraryFunctionAttributes(uint16_t functionId, TMemberAttributes& attributes) const;

  // Calls a library function: the handle of its class's library object goes
  // into the frame's object slot (entry 1, which the caller pushed as an
  // integer entry), then the object's member of the id (the remainder 109:
  // member 0) runs with read flag 0.  -133 when the class has no library
  // object or the frame has no integer object slot.
  int16_t CallLibraryFunction(uint16_t functionId, TUserStackBuilder& frame, bool execute);
  // The object's text: member 0 on a frame of a String result slot and the
  // handle, with the execute flag set; cut to 255 characters; empty for a
  // handle that addresses no object.
  std::u16string ObjectText(int32_t handle);

  // The object's Invoke with read flag 0 (method call, property assignment)
  // or 1 (property read); -133 (invalid object reference) for a handle that
  // addresses no object.
  int16_t InvokeMember(int32_t handle, int32_t member, bool execute, TUserStackBuilder& frame);
  int16_t ReadMember(int32_t handle, int32_t member, bool execute, TUserStackBuilder& frame);

 private:
  uint16_t Enter(std::unique_ptr<TEasyObject> object);

  uint16_t sessionNumber_;
  std::vector<std::unique_ptr<TEasyObject>> entries_;
};
