// Objects and host classes through the flat compiler interface: objects
// live in the object table of the session's solver, classes in the
// process-wide class registry; a host class answers its members through
// the application's callback.
#include <cstring>
#include <vector>

#include "foundation/VlnCommon.h"
#include "language/declarations/VlnMemberDescriptor.h"
#include "language/flat/VlnFlatCompiler.h"
#include "language/flat/VlnFlatGuard.h"
#include "language/members/VlnMemberIterator.h"
#include "language/objects/VlnEasyClasses.h"
#include "language/objects/VlnEasyObjectTable.h"
#include "language/objects/VlnNativeClasses.h"

using namespace VlnFlat;

namespace {
constexpr int kUnknownClassError = 132;
constexpr int kNoObjectError = 133;
}  // namespace

extern "C" {

// A name below kVlnFirstClassSlotId, a session without an object table and a refused NewObject all
// end as a handle of 0 or less, so they share one error and one status. "Integer" is found in the
// registry test as a built-in type and is refused this way.
int32_t VlnCreateObject(int32_t session, const char* className) {
  return Guarded<int32_t>(session, [&](TVlnSessionCompiler& c) -> int32_t {
    const std::string name = Text(className);
    const int classId = VlnEasyClasses().FindByName(name);
    TEasyObjectTable* objects = ObjectsOf(c.Services());
    const int32_t handle =
        classId >= kVlnFirstClassSlotId && objects != nullptr ? objects->NewObject(classId) : 0;
    if (handle <= 0) {
      c.Services().SetError(kUnknownClassError, name);
      return kVlnFlatUnknownProcedure;
    }
    return handle;
  });
}

// Sets no error, unlike VlnGetObjectClass: the status alone tells that the handle named no object,
// as on a second free.
int16_t VlnFreeObject(int32_t session, int32_t object) {
  return Guarded<int16_t>(session, [&](TVlnSessionCompiler& c) -> int16_t {
    TEasyObjectTable* objects = ObjectsOf(c.Services());
    return objects != nullptr && objects->FreeObject(object) ? kVlnFlatOk : kVlnFlatInvalidObject;
  });
}

int32_t VlnGetObjectClass(int32_t session, int32_t object) {
  return Guarded<int32_t>(session, [&](TVlnSessionCompiler& c) -> int32_t {
    const int classId = SelfClass(c.Services(), object);
    if (classId <= 0) {
      c.Services().SetError(kNoObjectError, std::to_string(object));
      return kVlnFlatInvalidObject;
    }
    return classId;
  });
}

// Gives the new class id, which is above 0, or a negative status. The descriptors are copied, so
// the caller's buffer is not read again through this pointer after the call.
int32_t VlnRegisterExternalClass(int32_t session, const char* className, const char* ancestorName, int32_t count,
                                 const uint8_t* descriptors, TVlnHostClassCallback callback) {
  return Guarded<int32_t>(session, [&](TVlnSessionCompiler& c) -> int32_t {
    // Must come before the vector is sized: a count of -1 cast to size_t would ask for a huge
    // allocation. A count of 0 passes even with null descriptors.
    if (count < 0 || (count > 0 && descriptors == nullptr)) return kVlnFlatUnknownProcedure;
    std::vector<TVlnMemberDescriptorBytes> records(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
      std::memcpy(records[static_cast<size_t>(i)].data(), descriptors + static_cast<size_t>(i) * kVlnMemberDescriptorSize,
                  kVlnMemberDescriptorSize);
    // An engine exception keeps its own number and description here, and the caller gets
    // kVlnFlatRegisterFailed. Other exceptions go on to Guarded.
    try {
      TMemberAttributesList members;
      if (VlnMembersFromDescriptors(records, members) != 0) return kVlnFlatUnknownProcedure;
      const int id = VlnRegisterHostClass(Text(className), callback, members, Text(ancestorName));
      return id > 0 ? id : kVlnFlatInvalidObject;
    } catch (const EVlnEngine& e) {
      c.Services().SetError(e.ErrorNumber(), e.Description());
      return kVlnFlatRegisterFailed;
    }
  });
}

// Answers kVlnFlatOk whether or not the name was registered, so callers may use it for cleanup
// without asking first.
int16_t VlnUnregisterClass(int32_t session, const char* className) {
  return Guarded<int16_t>(session, [&](TVlnSessionCompiler&) -> int16_t {
    VlnUnregisterEasyClass(Text(className));
    return kVlnFlatOk;
  });
}

// The session is not used, so this does without Guarded and needs its own catch to keep exceptions
// from crossing the C interface.
int16_t VlnEnumerateMembers(int32_t /*session*/, int32_t classId, TVlnMemberCallback callback, void* userData) {
  try {
    // Class 0 lists the global functions (the function libraries' members
    // and the built-in words), as the editors' parameter hints ask for.
    if (callback == nullptr || (classId != kVlnListEverything && classId < kVlnFirstClassSlotId)) return kVlnFlatOk;
    TVlnMemberIterator members(nullptr, classId);
    // The texts belong to an iterator that moves on and ends with this function, so a callback
    // must copy what it wants to keep.
    while (members.Next())
      callback(members.Name().c_str(), members.Signature().c_str(), members.Description().c_str(), userData);
    return kVlnFlatOk;
  } catch (...) {
    return kVlnFlatException;
  }
}

}  // extern "C"
