// Classes beyond the built-in ones: native classes, made from a class module
// written in the language (its module-level declarations are the data
// members, its procedures the methods), and host classes, whose members the
// application implements through one callback.
//
// Invariants:
// - A native class reads its members from the variables store of the
//   session that compiled or loaded its module; it is unregistered
//   (VlnUnregisterModuleClasses) before that store forgets the module, so
//   it never reads a module record that is gone.
// - A native object owns one variable per data member, made when the object
//   is made and freed with it; its values never outlive the object.
// - Registering a class under a name already registered keeps the first
//   class (the result is 0 and the new class is dropped).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "language/objects/VlnEasyObject.h"

class TVlnSingleVariable;
class TUserStackBuilder;
namespace VlnVariables {
class TVlnVariables;
}

// Access kinds the host callback receives.
constexpr int32_t kVlnHostPropertyRead = 233;
constexpr int32_t kVlnHostCall = 235;

// (object handle, access kind, member number, execute flag, argument frame)
// -> the invoke result (negative: failure).
using TVlnHostCallback = int32_t (*)(int32_t handle, int32_t kind, int32_t member, int32_t execute,
                                     TUserStackBuilder* frame);

class TVlnNativeEasyObjectClass : public TEasyObjectClass {
 public:
  TVlnNativeEasyObjectClass(const std::string& name, int16_t module, VlnVariables::TVlnVariables& store);

  int16_t Module() const { return module_; }
  const VlnVariables::TVlnVariables* Store() const { return &store_; }
  // The module's declarations, then its procedures.
  int32_t MemberCount() const override;
  bool GetMember(int32_t n, TMemberAttributes& attributes) const override;
  TEasyObject* CreateObject(uint16_t sessionNumber, uint16_t classId) override;
  // The procedure a method member runs (its number in the store), or 0 for
  // a data member or a member the class does not have.
  int ProcedureOfMember(int32_t member) const;

 private:
  int32_t DataMemberCount() const;
  std::vector<int> Procedures() const;

  int16_t module_;
  VlnVariables::TVlnVariables& store_;
};

class TVlnNativeEasyObject : public TEasyObject {
 public:
  TVlnNativeEasyObject(uint16_t sessionNumber, uint16_t classId, std::vector<std::unique_ptr<TVlnSingleVariable>> members);
  ~TVlnNativeEasyObject() override;

  // A data member read into the result slot, or written from the first
  // argument, converted to the member's type.  Methods run through the
  // procedure call of the solver, not here: invoking one is error 82.
  int16_t Invoke(int32_t member, TUserStackBuilder& frame, bool execute, uint8_t read) override;

 private:
  std::vector<std::unique_ptr<TVlnSingleVariable>> members_;
};

class TExternalEasyObjectClass : public TEasyObjectClass {
 public:
  TExternalEasyObjectClass(const std::string& name, TVlnHostCallback callback, const TMemberAttributesList& members,
                           const std::string& ancestorName);
  TEasyObject* CreateObject(uint16_t sessionNumber, uint16_t classId) override;

 private:
  TVlnHostCallback callback_;
};

class TExternalEasyObject : public TEasyObject {
 public:
  TExternalEasyObject(uint16_t sessionNumber, uint16_t classId, TVlnHostCallback callback)
      : TEasyObject(sessionNumber, classId), callback_(callback) {}
  int16_t Invoke(int32_t member, TUserStackBuilder& frame, bool execute, uint8_t read) override;

 private:
  TVlnHostCallback callback_;
};

// The native class of a class module: its id, or 0 when a class of that name
// is registered already.
int VlnRegisterNativeClass(const std::string& name, int module, VlnVariables::TVlnVariables& store);
// A native class for every class module of the store (named after the
// module file without extension): 0, or 2 when a module's name makes no
// class name.
int VlnRegisterModuleClasses(VlnVariables::TVlnVariables& store);
// Removes the native classes of ids 1000 to 2000 made from the store's
// modules (all stores' when none is given).
void VlnUnregisterModuleClasses(const VlnVariables::TVlnVariables* store = nullptr);
// The class name of a class module's file: without folder and extension.
std::string VlnModuleClassName(const std::string& fileName);
// A host class: its id, or 0 when the name is registered already or no id is
// left.
int VlnRegisterHostClass(const std::string& name, TVlnHostCallback callback, const TMemberAttributesList& members,
                         const std::string& ancestorName);
