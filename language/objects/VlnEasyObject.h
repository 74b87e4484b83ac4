// The contracts of the language's classes and objects: how a class describes
// its members (TMemberAttributes with their signatures), the class itself
// (TEasyObjectClass: a name, an ancestor name and its own members) and an
// object (TEasyObject: its class id, its handle in the owning solver's object
// table and its session).
//
// Names of classes and members are short 8-bit texts (Windows-1252), compared
// by the engine's case-insensitive collation.  Member numbers count from 1;
// member 0 of an object is its text.  A class's own members never change
// after it is created, and every member name is an identifier of the
// language (checked when the class is created).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/hvObject.h"

class TUserStackBuilder;

// One entry of a member's signature: entry 0 is the result, the others the
// parameters in order.
struct TEasyMemberSignature {
  std::string Name;
  // A value type code; 0 for "no result", 7 or a class id for objects.
  uint16_t TypeCode = 0;
  // Non-zero: the argument is a variable whose value is written back.
  uint8_t ReferenceKind = 0;
  // 0 for a scalar, n for an array of n dimensions.
  uint8_t DimensionCount = 0;
};

struct TMemberAttributes {
  int32_t Number = 0;
  std::string Name;
  // The German name; the English one where the describer has one name only.
  std::string SecondName;
  // 1 for a property, 0 for a method.
  uint8_t PropertyFlag = 0;
  uint8_t Reserved = 0;
  uint8_t DescriberFlag = 0;
  std::vector<TEasyMemberSignature> Signature;
  // Parameters after this many may be omitted.
  int32_t RequiredCount = 0;
  std::string Description;
};
using TMemberAttributesList = std::vector<TMemberAttributes>;

class TEasyObject : public TObject {
 public:
  TEasyObject(uint16_t sessionNumber, uint16_t classId) : classId_(classId), sessionNumber_(sessionNumber) {}

  uint16_t ClassId() const { return classId_; }
  uint16_t SessionNumber() const { return sessionNumber_; }
  // The position in the owning object table plus 1; 0 while not entered.
  uint16_t Handle() const { return handle_; }
  void SetHandle(uint16_t handle) { handle_ = handle; }

  // Runs member n on the argument frame (the result slot, the object's
  // handle, then the arguments).  The execute flag allows side effects; the
  // read flag is 1 for a property read, 0 for a method call or a property
  // assignment.  0 or positive for success, negative for failure.  The base
  // answers 0 and does nothing.
  virtual int16_t Invoke(int32_t member, TUserStackBuilder& frame, bool execute, uint8_t read);

 private:
  uint16_t classId_;
  uint16_t handle_ = 0;
  uint16_t sessionNumber_;
};

class TEasyObjectClass : public TObject {
 public:
  // Copies the members.  Engine error 45 with the name when a member's name
  // (or German name) is not an identifier of the language; an empty German
  // name takes the English one.  The class name is cut to 255 characters.
  TEasyObjectClass(const std::string& name, const TMemberAttributesList& members, const std::string& ancestorName);

  const std::string& Name() const { return name_; }
  // Empty for a root class.
  const std::string& AncestorName() const { return ancestorName_; }
  // Library classes (function libraries) are named with a leading ":".
  bool IsLibrary() const { return !name_.empty() && name_[0] == ':'; }

  // The number of own members.
  virtual int32_t MemberCount() const;
  // Own member n counted from 1; false when there is none.
  virtual bool GetMember(int32_t n, TMemberAttributes& attributes) const;
  // A new object of this class; nullptr when the class makes none.
  virtual TEasyObject* CreateObject(uint16_t sessionNumber, uint16_t classId) = 0;

 protected:
  const TMemberAttributesList& Members() const { return members_; }

 private:
  std::string name_;
  std::string ancestorName_;
  TMemberAttributesList members_;
};
