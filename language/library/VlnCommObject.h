// The ":Comm" function library: serial ports for programs.  One class
// (TCommEasyObjectClass, 8 members described by member records) registered
// under the name ":Comm" without an ancestor; every solver makes one object
// of it (TCommEasyObject) and calls its members by number through Invoke.
//
// Channel numbers are those of the library's own channel table
// (VlnCommChannels.h), never the system's descriptors.  The object holds no
// port itself: a program closes what it opened with CommClose.  Every failure
// comes back as the member's result (-1, or the negated byte count of
// CommWrite); only CommState has a status, the port's error bits.
#pragma once

#include <cstdint>
#include <memory>

#include "language/library/VlnLibraryFrame.h"
#include "language/objects/VlnEasyObject.h"

enum : int32_t {
  kVlnCommMemberClose = 1,
  kVlnCommMemberIn = 2,
  kVlnCommMemberMode = 3,
  kVlnCommMemberOpen = 4,
  kVlnCommMemberOut = 5,
  kVlnCommMemberRead = 6,
  kVlnCommMemberState = 7,
  kVlnCommMemberWrite = 8,
};

class TCommEasyObject : public TEasyObject {
 public:
  using TEasyObject::TEasyObject;

  int16_t Invoke(int32_t member, TUserStackBuilder& frame, bool execute, uint8_t read) override;

  // 0 none, -1 a failed read, else the error bits the port reported.
  int32_t ErrorWord() const { return errorWord_; }

 private:
  bool execute_ = false;
  int32_t errorWord_ = 0;
};

class TCommEasyObjectClass : public TVlnLibraryClass<TCommEasyObject> {
 public:
  explicit TCommEasyObjectClass(const TMemberAttributesList& members);
};

// The class built from its member records; nullptr when the records do not
// convert (a fault of this file, reported by the tests).
std::unique_ptr<TCommEasyObjectClass> VlnMakeCommClass();
// Registers ":Comm" unless a class of that name exists; its id, or 0.
int VlnRegisterCommLibrary();
