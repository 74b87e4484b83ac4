// See VlnExceptionClass.h.
#include "language/objects/VlnExceptionClass.h"

#include <algorithm>
#include <memory>

#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"
#include "language/objects/VlnEasyClasses.h"
#include "language/scanner/UserStackBuilder.h"

namespace {

// Keeps the last error as a number and a text and serves it to programs as three properties.
// SetError and Clear change the stored pair, and Invoke writes the number, the text or the
// composed message into the frame's result slot. These constants number the properties in the
// class's member list and select the case in Invoke, so both must stay in step.
constexpr int32_t kNumber = 1, kDescription = 2, kMessage = 3;

TMemberAttributes Property(int32_t number, const char* name, const char* german, uint16_t type) {
  TMemberAttributes m;
  m.Number = number;
  m.Name = name;
  m.SecondName = german;
  m.PropertyFlag = 1;
  TEasyMemberSignature result;
  result.TypeCode = type;
  m.Signature.push_back(result);
  return m;
}

// Cuts the text to the slot's room less one for the closing zero: room 5 turns "Fehler" into
// "Fehl". The test for room 0 keeps the unsigned subtraction from wrapping.
void WriteText(TUserStackEntry* slot, const std::u16string& text) {
  if (!slot || slot->Type != kUserStackWideText || !slot->Text || slot->TextRoom == 0) return;
  const size_t n = std::min(text.size(), slot->TextRoom - 1);
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), slot->Text);
  slot->Text[n] = 0;
}

}  // namespace

void TErrorEasyObject::Clear() {
  number_ = 0;
  text_.clear();
}

void TErrorEasyObject::SetError(int number, const std::u16string& text) {
  // Keeps the low 16 bits, so -1 is stored as 65535, which has no message.
  number_ = static_cast<uint16_t>(number);
  text_ = text;
}

std::u16string TErrorEasyObject::Message() const {
  if (number_ < 1 || number_ > 188) return std::u16string();
  const std::string message = VlnErrorMessage(number_).value_or(std::string());
  std::u16string wide = hvAnsiToWide(message);
  // Replaces the first "%s" only; one inside the inserted text stays as it is.
  const size_t at = wide.find(u"%s");
  if (at != std::u16string::npos) wide.replace(at, 2, text_);
  return wide;
}

// The execute and read flags have no effect. An unknown member or a missing result slot also
// returns 0 and writes nothing.
int16_t TErrorEasyObject::Invoke(int32_t member, TUserStackBuilder& frame, bool, uint8_t) {
  TUserStackEntry* result = frame.Entry(0);
  if (!result) return 0;
  switch (member) {
    case kNumber:
      result->Integer = number_;
      break;
    case kDescription:
      WriteText(result, text_);
      break;
    case kMessage:
      WriteText(result, Message());
      break;
    default:
      break;
  }
  return 0;
}

TExceptionObjectClass::TExceptionObjectClass()
    : TEasyObjectClass(kVlnExceptionClassName,
                       {Property(kNumber, "Number", "Nummer", ValueType::Integer),
                        Property(kDescription, "Description", "Beschreibung", ValueType::String),
                        Property(kMessage, "Message", "Meldung", ValueType::String)},
                       "") {}

TEasyObject* TExceptionObjectClass::CreateObject(uint16_t sessionNumber, uint16_t classId) {
  return new TErrorEasyObject(sessionNumber, classId);
}

void VlnRegisterExceptionClass() {
  // FindByName gives 0 for an unregistered name.
  if (VlnEasyClasses().FindByName(kVlnExceptionClassName) == 0)
    VlnRegisterEasyClass(std::make_unique<TExceptionObjectClass>());
}
