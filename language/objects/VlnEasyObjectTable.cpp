// The object table of a solver; see VlnEasyObjectTable.h.
#include "language/objects/VlnEasyObjectTable.h"

#include "language/objects/VlnEasyClasses.h"
#include "language/objects/VlnLibraryFunctionId.h"
#include "language/scanner/UserStackBuilder.h"

namespace {

// Keeps a session's objects in a vector and turns handles into calls on them. The constructor and
// NewObject let a registered class create the object and pass it to Enter, the one place that
// assigns handles. Member calls find their object by handle, library calls by the class computed
// from the function id, and both end in the object's Invoke.
constexpr size_t kMaxObjectText = 255;

}  // namespace

TEasyObjectTable::TEasyObjectTable(uint16_t sessionNumber) : sessionNumber_(sessionNumber) {
  TEasyObjectClasses& classes = VlnEasyClasses();
  int last = kVlnFirstClassSlotId + classes.Count() - 1;
  // Only libraries registered by now get an object here; one registered later has none from this
  // loop, and empty slots are skipped.
  for (int id = kVlnFirstClassSlotId; id <= last; ++id) {
    TEasyObjectClass* cls = classes.GetClass(id);
    if (!cls || !cls->IsLibrary()) continue;
    std::unique_ptr<TEasyObject> object(cls->CreateObject(sessionNumber_, static_cast<uint16_t>(id)));
    if (object) Enter(std::move(object));
  }
}

TEasyObjectTable::~TEasyObjectTable() {
  while (!entries_.empty()) {
    // The entry is popped before the object dies at the end of the round, so a destructor that
    // uses the table no longer finds it.
    std::unique_ptr<TEasyObject> object = std::move(entries_.back());
    entries_.pop_back();
  }
}

uint16_t TEasyObjectTable::Enter(std::unique_ptr<TEasyObject> object) {
  size_t index = entries_.size();
  // At 32,765 entries one more is still appended, so the highest handle is 32,766. Until then
  // freed entries are not reused, which keeps old handles refused.
  if (entries_.size() > static_cast<size_t>(kVlnObjectTableAppendLimit)) {
    index = 0;
    while (index < entries_.size() && entries_[index]) ++index;
    // The object is owned by the parameter, so it is freed on this return.
    if (index == entries_.size()) return 0;
  } else {
    entries_.emplace_back();
  }
  uint16_t handle = static_cast<uint16_t>(index + 1);
  // Set before the move below, which leaves the local pointer null.
  object->SetHandle(handle);
  entries_[index] = std::move(object);
  return handle;
}

uint16_t TEasyObjectTable::NewObject(int classId) {
  TEasyObjectClass* cls = VlnEasyClasses().GetClass(classId);
  if (!cls) return 0;
  std::unique_ptr<TEasyObject> object(cls->CreateObject(sessionNumber_, static_cast<uint16_t>(classId)));
  return object ? Enter(std::move(object)) : 0;
}

bool TEasyObjectTable::FreeObject(int32_t handle) {
  if (!IsObject(handle)) return false;
  std::unique_ptr<TEasyObject> object = std::move(entries_[static_cast<size_t>(handle - 1)]);
  return true;
}

bool TEasyObjectTable::IsObject(int32_t handle) const {
  // The range is tested before the index is formed; handles arrive as 32-bit values and may be
  // zero, negative or too large.
  return handle >= 1 && handle <= Count() && entries_[static_cast<size_t>(handle - 1)] != nullptr;
}

TEasyObject* TEasyObjectTable::ObjectOfHandle(int32_t handle) const {
  return IsObject(handle) ? entries_[static_cast<size_t>(handle - 1)].get() : nullptr;
}

int TEasyObjectTable::ClassOfObject(int32_t handle) const {
  const TEasyObject* object = ObjectOfHandle(handle);
  return object ? object->ClassId() : 0;
}

TEasyObject* TEasyObjectTable::LibraryObjectOfClass(int classId) const {
  for (const std::unique_ptr<TEasyObject>& object : entries_) {
    if (object && object->ClassId() == classId) return object.get();
  }
  return nullptr;
}

uint16_t TEasyObjectTable::LibraryObjectHandle(uint16_t functionId) const {
  const TEasyObject* object = LibraryObjectOfClass(VlnLibraryFunctionClass(functionId));
  return object ? object->Handle() : 0;
}

bool TEasyObjectTable::LibraryFunctionAttributes(uint16_t functionId, TMemberAttributes& attributes) const {
  const TEasyObjectClass* cls = VlnEasyClasses().GetClass(VlnLibraryFunctionClass(functionId));
  // Describing and calling use different member numbers: id 219 is described by member 110 of
  // class 1001 but runs its member 0.
  return cls && cls->GetMember(VlnLibraryFunctionMember(functionId), attributes);
}

int16_t TEasyObjectTable::InvokeMember(int32_t handle, int32_t member, bool execute, TUserStackBuilder& frame) {
  TEasyObject* object = ObjectOfHandle(handle);
  return object ? object->Invoke(member, frame, execute, 0) : kVlnStatusInvalidObject;
}

int16_t TEasyObjectTable::ReadMember(int32_t handle, int32_t member, bool execute, TUserStackBuilder& frame) {
  TEasyObject* object = ObjectOfHandle(handle);
  return object ? object->Invoke(member, frame, execute, 1) : kVlnStatusInvalidObject;
}

int16_t TEasyObjectTable::CallLibraryFunction(uint16_t functionId, TUserStackBuilder& frame, bool execute) {
  TEasyObject* object = LibraryObjectOfClass(VlnLibraryFunctionClass(functionId));
  TUserStackEntry* slot = frame.Entry(1);
  // Everything is checked before the slot is written, so a refused call leaves the frame as it
  // was.
  if (!object || !slot || (slot->Type != kUserStackInt64 && slot->Type != kUserStackInt32)) {
    return kVlnStatusInvalidObject;
  }
  slot->Integer = object->Handle();
  return object->Invoke(VlnLibraryFunctionCallMember(functionId), frame, execute, 0);
}

std::u16string TEasyObjectTable::ObjectText(int32_t handle) {
  TEasyObject* object = ObjectOfHandle(handle);
  if (!object) return std::u16string();
  TUserStackBuilder frame;
  frame.NewFrame();
  // The result slot has the room of a by-reference text, so that the object
  // can write its text into it.
  if (frame.PushTextRef(0, std::u16string()) != 0 || frame.PushInt64(handle) != 0) return std::u16string();
  // The status is not used: the text is whatever the result slot holds, so an object whose Invoke
  // does nothing yields the empty text pushed above.
  object->Invoke(0, frame, true, 0);
  while (frame.Count() > 1) frame.Pop();
  // The loop above has removed everything over the result slot, including entries the object may
  // have left there.
  std::u16string text = frame.PopText();
  if (text.size() > kMaxObjectText) text.resize(kMaxObjectText);
  return text;
}
