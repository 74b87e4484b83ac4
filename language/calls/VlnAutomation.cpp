// See VlnAutomation.h.
#include "language/calls/VlnAutomation.h"

#include "foundation/VlnDate.h"

namespace {

// Day 693594 of the engine's count is 30.12.1899, day 0 of automation dates.
constexpr double kAutomationDayZero = 693594.0;

}  // namespace

// A null of whatever type leaves as avEmpty, because the check precedes the switch and the result
// starts out empty. Types without a case of their own travel as doubles.
TVlnAutomationValue VlnToAutomation(const TVlnVariant& value) {
  TVlnAutomationValue a;
  if (VlnVarIsNull(value)) return a;
  switch (value.VType) {
    case ValueType::Integer:
      a.Type = avInt64;
      a.Integer = value.Num;
      break;
    case ValueType::Float:
      a.Type = avDouble;
      a.Real = VlnVarAsFloat(value);
      break;
    case ValueType::String:
      a.Type = avString;
      a.Text = value.Str;
      break;
    case ValueType::Date:
      a.Type = avDate;
      // Shifts the day count to automation's day zero: day 693596 is sent as 2.0.
      a.Real = static_cast<double>(value.Num) - kAutomationDayZero;
      break;
    case ValueType::TimeStamp:
      a.Type = avDate;
      a.Real = VlnTimeStampToFloat(VlnVarToTimeStamp(value)) - kAutomationDayZero;
      break;
    case ValueType::OleObject:
      a.Type = avDispatch;
      a.Object = value.Intf;
      break;
    default:
      a.Type = avDouble;
      a.Real = VlnVarAsFloat(value);
      break;
  }
  return a;
}

// The type number decides which field is read. An unlisted type, avNull among them, gives 164 and
// leaves value untouched; errorText is written in that branch alone.
int VlnFromAutomation(const TVlnAutomationValue& result, TVlnVariant& value, std::u16string& errorText) {
  switch (result.Type) {
    case avEmpty:
      VlnVarClear(value);
      value.VType = ValueType::None;
      return 0;
    case avSmallInt:
    case avInteger:
    case avBoolean:
    case avShortInt:
    case avByte:
    case avWord:
    case avLongWord:
    case avInt64:
      VlnVarSetInt64(value, false, result.Integer);
      return 0;
    case avSingle:
    case avDouble:
    case avCurrency:
    case avDate:
      // Dates come back as plain floats still counted from automation's day zero: a date sent as
      // 2.0 returns as Float 2.0, not as a Date.
      VlnVarSetFloat(value, false, ValueType::Float, result.Real);
      return 0;
    case avString:
      VlnVarSetString(value, result.Text, false);
      return 0;
    case avDispatch:
      VlnVarSetOleObject(value, result.Object, !result.Object);
      return 0;
    default: {
      const std::string text = "OLE type " + std::to_string(result.Type);
      // Widening character by character is enough, as the text is plain ASCII.
      errorText.assign(text.begin(), text.end());
      return 164;
    }
  }
}
