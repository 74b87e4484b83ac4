// The language class "Exception" and its objects, through which programs
// read the last error: the session variable "Error" holds one, and the
// solver's error operations keep it up to date.
//
// Invariants: the members (Number/Nummer, Description/Beschreibung,
// Message/Meldung) are read-only property reads that always succeed; the
// message is the engine message of the number (1 to 188) with the text put
// into its "%s", empty for any other number.
#pragma once

#include <cstdint>
#include <string>

#include "language/objects/VlnEasyObject.h"

class TErrorEasyObject : public TEasyObject {
 public:
  using TEasyObject::TEasyObject;

  void Clear();
  void SetError(int number, const std::u16string& text);
  int Number() const { return number_; }
  const std::u16string& Text() const { return text_; }
  std::u16string Message() const;

  int16_t Invoke(int32_t member, TUserStackBuilder& frame, bool execute, uint8_t read) override;

 private:
  uint16_t number_ = 0;
  std::u16string text_;
};

class TExceptionObjectClass : public TEasyObjectClass {
 public:
  TExceptionObjectClass();
  TEasyObject* CreateObject(uint16_t sessionNumber, uint16_t classId) override;
};

// The class name as programs write it, and the session variable's name.
constexpr const char* kVlnExceptionClassName = "Exception";
constexpr const char* kVlnErrorVariableName = "Error";

// Registers the class (once; later calls keep the registered one).
void VlnRegisterExceptionClass();
