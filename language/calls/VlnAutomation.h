// Automation objects as the language calls them: an abstract interface in
// place of the operating system's dispatch interfaces (Linux has none), the
// variants that travel through it and their conversion from and to the
// language's values.  A host that has automation objects implements the
// interface; values of type OleObject hold them.
//
// Invariants: arguments are converted before any call is made; a result of
// a variant type the language cannot hold is error 164 with "OLE type " and
// the number; a failed call is error 165 with the object's message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/VlnVariant.h"

// Variant type numbers of automation values.
enum TVlnAutomationType : uint16_t {
  avEmpty = 0,
  avNull = 1,
  avSmallInt = 2,
  avInteger = 3,
  avSingle = 4,
  avDouble = 5,
  avCurrency = 6,
  avDate = 7,
  avString = 8,
  avDispatch = 9,
  avBoolean = 11,
  avShortInt = 16,
  avByte = 17,
  avWord = 18,
  avLongWord = 19,
  avInt64 = 20,
};

struct TVlnAutomationValue {
  uint16_t Type = avEmpty;
  int64_t Integer = 0;  // the integer kinds and booleans
  double Real = 0;      // single, double, currency, date (days since 30.12.1899)
  std::u16string Text;
  TVlnOleRef Object;    // avDispatch
};

enum class TVlnAutomationCall { Method, PropertyGet, PropertyPut };

class IVlnAutomationObject : public IVlnOleObject {
 public:
  // False when the object has no member of that name.
  virtual bool GetDispatchId(const std::u16string& name, int32_t& id) = 0;
  // Arguments in reverse order (the last first), as automation passes them;
  // a property put carries the new value first.  0 on success, else the
  // failure's result code with its message.
  virtual int32_t Invoke(int32_t id, TVlnAutomationCall kind, const std::vector<TVlnAutomationValue>& arguments,
                         TVlnAutomationValue& result, std::u16string& message) = 0;
};

// A language value as an automation argument.
TVlnAutomationValue VlnToAutomation(const TVlnVariant& value);
// An automation result as a language value; 0, or error 164 with its text.
int VlnFromAutomation(const TVlnAutomationValue& result, TVlnVariant& value, std::u16string& errorText);
