// Value comparison; see VlnValueComparison.h.
#include "language/values/VlnValueComparison.h"

#include <functional>

#include "engine/session/VlnServices.h"
#include "foundation/VlnCollation.h"
#include "foundation/VlnCommon.h"
#include "language/values/VlnValueConversion.h"
#include "language/values/VlnValueHelpers.h"

using namespace vln_values;

namespace {

// Orders two values and answers with a small code: less, equal, greater, unknown for null, or a
// negative status. VlnCompareVariants settles the special types first, in an order that matters,
// then texts, then any pair with a timestamp, and leaves a switch over the remaining numeric and
// calendar types. Each branch brings both sides to one common unit before this template compares
// them.
template <typename T>
int Order(T a, T b) {
  if (a < b) return kVlnCompareLess;
  if (b < a) return kVlnCompareGreater;
  return kVlnCompareEqual;
}

// The time decides only between equal dates, so 23:00 on one day is less than 1:00 on the next.
int OrderTimeStamps(const TVlnTimeStamp& a, const TVlnTimeStamp& b) {
  if (a.Date != b.Date) return Order(a.Date, b.Date);
  return Order(a.Time, b.Time);
}

// Both as timestamps, the non-timestamp operand converted first.
int AsTimeStamps(TVlnValueScope& scope, const TVlnVariant& first, const TVlnVariant& second) {
  // The operands are const, so the conversions go into local values. A failed conversion returns
  // its negative status at once, which cannot be confused with the codes 1 to 3.
  TVlnVariant a;
  TVlnVariant b;
  if (int status = VlnConvertValue(scope, a, first, true, ValueType::TimeStamp)) return status;
  if (int status = VlnConvertValue(scope, b, second, true, ValueType::TimeStamp)) return status;
  return OrderTimeStamps(TimeStampOf(a), TimeStampOf(b));
}

int CompareTexts(const TVlnValueScope& scope, const std::u16string& a, const std::u16string& b, int flags) {
  // Without a session the collation is called directly. Either way only the sign of the result is
  // used.
  int c = scope.Services ? scope.Services->CompareWideStrings(a, b, flags)
                         : VlnCompareBufW(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                          static_cast<int32_t>(b.size()), flags);
  return c < 0 ? kVlnCompareLess : (c > 0 ? kVlnCompareGreater : kVlnCompareEqual);
}

bool IsNoValue(uint16_t type) { return type == ValueType::None || type == ValueType::Placeholder; }

}  // namespace

int VlnCompareVariants(TVlnValueScope& scope, const TVlnVariant& first, const TVlnVariant& second, int flags) {
  // Checked before the message is made: every compared pair passes here.
  if (IsNoValue(first.VType) || IsNoValue(second.VType))
    hvCheckPrecondition(false, "Invalid variant types in TVlnCoreSolver.CompareVariants");
  uint16_t a = first.VType;
  uint16_t b = second.VType;
  auto mismatch = [&] { return Mismatch(scope, a, u"<->", b); };
  // Tested before the object types, so the answer depends on the side: null against an object is
  // unknown, an object against null is a mismatch.
  if (a == ValueType::Null) return kVlnCompareNull;
  if (VlnIsObjectType(a)) return mismatch();
  if (a == ValueType::OleObject) {
    if (b == ValueType::Null) return kVlnCompareGreater;
    if (b != ValueType::OleObject) return mismatch();
    if (first.Intf == second.Intf) return kVlnCompareEqual;
    // std::less gives a consistent order even for unrelated pointers, which the built-in < does
    // not promise. The order has no meaning beyond that and can differ between runs.
    return std::less<const void*>()(first.Intf.get(), second.Intf.get()) ? kVlnCompareLess : kVlnCompareGreater;
  }
  // Relies on the numeric order of the type constants. A first operand outside the range, such as
  // a list, is unknown, while the same type as second operand is a mismatch below.
  if (a < ValueType::Integer || a > ValueType::TimeStamp) return kVlnCompareNull;
  if (b == ValueType::Null) return kVlnCompareNull;
  if (a == ValueType::String || b == ValueType::String) {
    return a == b ? CompareTexts(scope, first.Str, second.Str, flags) : mismatch();
  }
  if (b < ValueType::Integer || b > ValueType::TimeStamp) return mismatch();
  // From here on neither side is a String or a timestamp, so the inner defaults have fewer types
  // to cover.
  if (a == ValueType::TimeStamp || b == ValueType::TimeStamp) return AsTimeStamps(scope, first, second);
  switch (a) {
    case ValueType::Integer:
      switch (b) {
        case ValueType::Integer: return Order(first.Num, second.Num);
        case ValueType::Float: return Order(AsReal(first), AsReal(second));
        // Seconds are dropped against an Integer, so 90 equals 1:30:59; against a Real they count
        // as fractions.
        case ValueType::Time: return Order(first.Num, VlnTicksToMinutes(second.Num));
        default: return Order(first.Num, second.Num);  // Date: the day number
      }
    case ValueType::Float:
      switch (b) {
        case ValueType::Time: return Order(AsReal(first), VlnTicksToMinutesFloat(second.Num));
        case ValueType::Date: return Order(AsReal(first), static_cast<double>(second.Num));
        default: return Order(AsReal(first), AsReal(second));
      }
    case ValueType::Time:
      switch (b) {
        case ValueType::Integer: return Order(VlnTicksToMinutes(first.Num), second.Num);
        case ValueType::Float: return Order(VlnTicksToMinutesFloat(first.Num), AsReal(second));
        case ValueType::Time: return Order(first.Num, second.Num);
        default: return mismatch();
      }
    default:  // Date
      switch (b) {
        case ValueType::Integer:
        case ValueType::Date: return Order(first.Num, second.Num);
        case ValueType::Float: return Order(static_cast<double>(first.Num), AsReal(second));
        default: return mismatch();
      }
  }
}
