// Value conversion and assignability; see VlnValueConversion.h.  A source
// that is the destination itself is copied before the destination is written.
#include "language/values/VlnValueConversion.h"

#include <cmath>
#include <string>

#include "foundation/VlnCommon.h"
#include "foundation/VlnDateText.h"
#include "foundation/VlnNumberText.h"
#include "foundation/hvCodePage.h"
#include "language/objects/VlnEasyClasses.h"
#include "language/objects/VlnEasyObjectTable.h"
#include "language/values/VlnValueHelpers.h"

using namespace vln_values;

namespace {

// Turns a value of one type into another by picking a From function for the source type, which
// then switches on the target type and writes the destination. Objects, OleObject values, null and
// sources without a conversion are settled before that step, so the From functions deal with
// Integer to TimeStamp on both sides. Failures go through Fail, so a nonzero status comes with a
// null destination. The functions at the end judge assignability from type numbers alone, by a
// separate and narrower rule: an Integer converts to String, yet VlnCanConvert refuses that pair.
constexpr size_t kMaxParsedText = 255;
// Exclusive upper bound for a real that becomes a time: 1439.5 gives 23:59:30, while 1440.0 is out
// of range.
constexpr double kMinutesPerDay = 1440.0;

// Relies on the type numbers from Integer to TimeStamp being contiguous. Object types, OleObject
// and Null lie outside and are refused here for an ordinary source.
bool IsConversionTarget(uint16_t type) { return type >= ValueType::Integer && type <= ValueType::TimeStamp; }

// Hands the status back so that callers can clear the destination and return in one statement. The
// error text is left to the caller.
int Fail(TVlnVariant& destination, int status) {
  VlnVarSetNull(destination);
  return status;
}

// The arguments are evaluated first, so Mismatch has written the error text before Fail clears the
// destination.
int FailMismatch(TVlnValueScope& scope, TVlnVariant& destination, int sourceType, int targetType) {
  return Fail(destination, Mismatch(scope, sourceType, u"->", targetType));
}

int FailRange(TVlnValueScope& scope, TVlnVariant& destination) { return Fail(destination, OutOfRange(scope)); }

// The class of the object a value of an object type refers to; 0 when it is
// not known.
int ClassOfObjectValue(const TVlnValueScope& scope, const TVlnVariant& v) {
  // The table is asked first because a value typed as plain Object may refer to an object whose
  // class only the table knows.
  if (scope.Objects && scope.Objects->IsObject(v.Ref)) return scope.Objects->ClassOfObject(v.Ref);
  // Without a table entry the value's own type decides, provided it is a class id. A plain Object
  // value gives 0 here and so fits no particular class.
  return v.VType >= ValueType::FirstClassId ? v.VType : 0;
}

// Works on the handle: handle 5 becomes 5, 5.0 or the text Object#5. Between object types the
// handle stays the same and the type changes, if the class allows it.
int ConvertObject(TVlnValueScope& scope, TVlnVariant& destination, const TVlnVariant& source, uint16_t target) {
  int32_t handle = source.Ref;
  if (target == ValueType::Integer) {
    VlnVarSetInt64(destination, false, handle);
  } else if (target == ValueType::Float) {
    VlnVarSetFloat(destination, false, ValueType::Float, handle);
  } else if (target == ValueType::String) {
    VlnVarSetString(destination, u"Object#" + hvAsciiToWide(std::to_string(handle)), false);
  } else if (VlnIsObjectType(target)) {
    int cls = ClassOfObjectValue(scope, source);
    // An unknown class must not match by accident, hence the test against 0. The ancestry lookup
    // is made only for real class ids.
    bool accepted = handle == 0 || target == ValueType::Object || (cls != 0 && cls == target) ||
                    (cls >= ValueType::FirstClassId && VlnEasyClasses().DescendsFrom(cls, target));
    if (!accepted) return FailMismatch(scope, destination, source.VType, target);
    // The destination takes the target type, not the object's class. An Auto object stored as
    // Object can therefore be converted back to Auto only while the object table knows its handle.
    VlnVarSetOrdinal(destination, target, static_cast<uint32_t>(handle), false);
  } else {
    return FailMismatch(scope, destination, source.VType, target);
  }
  return kVlnValueOk;
}

// The number counts minutes for a Time and days for a Date or DateTime, so 90 means 01:30 in one
// case and day 90 in the other.
int FromInteger(TVlnValueScope& scope, TVlnVariant& destination, int64_t n, uint16_t target) {
  switch (target) {
    case ValueType::Integer: VlnVarSetInt64(destination, false, n); break;
    case ValueType::Float: VlnVarSetFloat(destination, false, ValueType::Float, static_cast<double>(n)); break;
    case ValueType::String: VlnVarSetString(destination, hvAsciiToWide(std::to_string(n)), false); break;
    case ValueType::Time:
      // The range is checked before the multiplication, so the product stays below one day's
      // ticks.
      if (n < 0 || n >= 1440) return FailRange(scope, destination);
      VlnVarSetTime(destination, n * VlnTicksPerMinute);
      break;
    case ValueType::Date:
      if (n < 0 || n >= kDayLimit) return FailRange(scope, destination);
      VlnVarSetDate(destination, n);
      break;
    default:  // DateTime
      if (n < 0 || n >= kDayLimit) return FailRange(scope, destination);
      // The cast to 32 bits cannot lose anything because n has just been limited to the calendar's
      // day numbers.
      VlnVarSetTimeStamp(destination, VlnMakeTimeStamp(static_cast<int32_t>(n), 0));
      break;
  }
  return kVlnValueOk;
}

int FromReal(TVlnValueScope& scope, TVlnVariant& destination, double x, uint16_t target) {
  switch (target) {
    case ValueType::Integer: {
      int64_t n;
      // Halves round to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. A real too large for
      // 64 bits, such as 1e19, is a range failure.
      if (!RoundToInt64(x, n)) return FailRange(scope, destination);
      VlnVarSetInt64(destination, false, n);
      break;
    }
    case ValueType::Float: VlnVarSetFloat(destination, false, ValueType::Float, x); break;
    case ValueType::String: VlnVarSetString(destination, hvAnsiToWide(VlnFloatToShortStrTrim(x)), false); break;
    case ValueType::Time: {
      // Written as a negated range test so that NaN, for which both comparisons are false, fails
      // as well.
      if (!(x >= 0 && x < kMinutesPerDay)) return FailRange(scope, destination);
      // The last fraction of a minute before midnight must not round to a
      // whole day.
      int64_t ticks = VlnMinutesToTicks(x);
      VlnVarSetTime(destination, ticks < VlnTicksPerDay ? ticks : VlnTicksPerDay - 1);
      break;
    }
    case ValueType::Date: {
      int64_t days;
      // The bound applies to x before rounding: 3652425.3 would round to the last valid day but is
      // refused, and so is -0.3, which would round to 0.
      if (!(x >= 0 && x <= static_cast<double>(kDayLimit - 1)) || !RoundToInt64(x, days)) {
        return FailRange(scope, destination);
      }
      VlnVarSetDate(destination, days);
      break;
    }
    default: {  // DateTime
      TVlnTimeStamp t;
      // The whole part is the day and the fraction the time of day, so a day number plus 0.75
      // gives 18:00 on that day.
      if (!TimeStampOfFloatDays(x, t)) return FailRange(scope, destination);
      VlnVarSetTimeStamp(destination, t);
      break;
    }
  }
  return kVlnValueOk;
}

int FromString(TVlnValueScope& scope, TVlnVariant& destination, const std::u16string& text, uint16_t target) {
  // Must come before the test for an empty text; otherwise an empty text converted to String would
  // turn into null.
  if (target == ValueType::String) {
    VlnVarSetString(destination, text, false);
    return kVlnValueOk;
  }
  if (text.empty()) {
    VlnVarSetNull(destination);
    return kVlnValueOk;
  }
  switch (target) {
    case ValueType::Integer: {
      int64_t n;
      // The whole text is parsed here, without the cut used for dates and times. Overflow counts
      // as a mismatch, not as a range failure: 9223372036854775808 gives -44.
      if (VlnStrToInt64W(text, n) != 0) return FailMismatch(scope, destination, ValueType::String, target);
      VlnVarSetInt64(destination, false, n);
      return kVlnValueOk;
    }
    case ValueType::Float: {
      double x;
      if (VlnStrToFloatW(text, x) != 0) return FailMismatch(scope, destination, ValueType::String, target);
      VlnVarSetFloat(destination, false, ValueType::Float, x);
      return kVlnValueOk;
    }
    default: break;
  }
  // The cut is made on the wide text so that the error text shows just the part that was handed to
  // the parser.
  std::u16string cut = text.substr(0, kMaxParsedText);
  std::string narrow = hvWideToAnsi(cut);
  auto parseFailure = [&](int status) {
    scope.ErrorText = cut;
    return Fail(destination, status);
  };
  switch (target) {
    case ValueType::Time: {
      int64_t ticks;
      if (VlnStrToTimeTicks(narrow, ticks) != 0) return parseFailure(kVlnValueBadTime);
      VlnVarSetTime(destination, ticks);
      break;
    }
    case ValueType::Date: {
      int32_t packed;
      if (VlnStrToDate(narrow, packed) != 0) return parseFailure(kVlnValueBadDate);
      // The parser delivers a packed date, but a Date value holds a day number, so it has to be
      // translated first.
      VlnVarSetDate(destination, VlnDateToDays(packed));
      break;
    }
    default: {  // DateTime
      TVlnTimeStamp t;
      if (VlnStrToTimeStamp(narrow, t) != 0) return parseFailure(kVlnValueBadTimeStamp);
      VlnVarSetTimeStamp(destination, t);
      break;
    }
  }
  return kVlnValueOk;
}

int FromTime(TVlnValueScope& scope, TVlnVariant& destination, int64_t ticks, uint16_t target) {
  switch (target) {
    // Started minutes are dropped: 01:30:40 gives 90. The Float case below keeps the fraction, so
    // 01:30:30 gives 90.5.
    case ValueType::Integer: VlnVarSetInt64(destination, false, VlnTicksToMinutes(ticks)); break;
    case ValueType::Float:
      VlnVarSetFloat(destination, false, ValueType::Float, VlnTicksToMinutesFloat(ticks));
      break;
    case ValueType::String: VlnVarSetString(destination, hvAnsiToWide(VlnTicksToTimeStr(3, ticks)), false); break;
    case ValueType::Time: VlnVarSetTime(destination, ticks); break;
    case ValueType::Date: return FailMismatch(scope, destination, ValueType::Time, target);
    // A time carries no day, so the timestamp falls on day 0.
    default: VlnVarSetTimeStamp(destination, VlnTicksToTimeStamp(ticks)); break;
  }
  return kVlnValueOk;
}

int FromDate(TVlnValueScope& scope, TVlnVariant& destination, int64_t days, uint16_t target) {
  switch (target) {
    case ValueType::Integer: VlnVarSetInt64(destination, false, days); break;
    case ValueType::Float: VlnVarSetFloat(destination, false, ValueType::Float, static_cast<double>(days)); break;
    case ValueType::String:
      VlnVarSetString(destination, hvAnsiToWide(VlnDateToStr(VlnDaysToDate(static_cast<int32_t>(days)))), false);
      break;
    case ValueType::Time: return FailMismatch(scope, destination, ValueType::Date, target);
    case ValueType::Date: VlnVarSetDate(destination, days); break;
    default:
      // The day number has to be checked while it still has 64 bits, ahead of the narrowing cast.
      if (days < 0 || days >= kDayLimit) return FailRange(scope, destination);
      VlnVarSetTimeStamp(destination, VlnMakeTimeStamp(static_cast<int32_t>(days), 0));
      break;
  }
  return kVlnValueOk;
}

// Takes no scope because there is a result for every target that gets here, hence no error to
// report.
int FromTimeStamp(TVlnVariant& destination, const TVlnTimeStamp& t, uint16_t target) {
  switch (target) {
    case ValueType::Integer:
    case ValueType::Date: {
      // The time of day is dropped, not rounded: 18:00 on a day still gives that day's number.
      int64_t days = VlnDateToDays(t.Date);
      if (target == ValueType::Date) {
        VlnVarSetDate(destination, days);
      } else {
        VlnVarSetInt64(destination, false, days);
      }
      break;
    }
    case ValueType::Float: VlnVarSetFloat(destination, false, ValueType::Float, VlnTimeStampToFloat(t)); break;
    case ValueType::String: VlnVarSetString(destination, hvAnsiToWide(VlnTimeStampToStr(t, 3)), false); break;
    // The timestamp keeps its time in milliseconds while a Time value counts ticks, hence the
    // conversion.
    case ValueType::Time: VlnVarSetTime(destination, VlnMsToTicks(t.Time)); break;
    default: VlnVarSetTimeStamp(destination, t); break;
  }
  return kVlnValueOk;
}

}  // namespace

// The order of the tests matters: objects, OleObject and null accept targets that the later check
// of the target type would refuse.
int VlnConvertValue(TVlnValueScope& scope, TVlnVariant& destination, const TVlnVariant& sourceValue, bool keepNull,
                    uint16_t target) {
  // Writing the destination must not change what is read of the source.
  TVlnVariant copy;
  if (&destination == &sourceValue) copy = sourceValue;
  const TVlnVariant& source = &destination == &sourceValue ? copy : sourceValue;
  uint16_t type = source.VType;
  if (VlnIsObjectType(type)) return ConvertObject(scope, destination, source, target);
  if (type == ValueType::OleObject) {
    if (target != ValueType::OleObject) return FailMismatch(scope, destination, type, target);
    VlnVarAssign(destination, source);
    return kVlnValueOk;
  }
  // Handled ahead of the target check so that null also reaches object types; null to a class
  // gives an empty reference of that class.
  if (type == ValueType::Null) {
    if (keepNull) {
      VlnVarSetNull(destination);
    } else {
      VlnVarSetDefault(destination, target);
    }
    return kVlnValueOk;
  }
  // Stands before the target check, so a source without a conversion returns status 0 even for a
  // target that others would fail on.
  if (type < ValueType::Integer || type > ValueType::TimeStamp) return kVlnValueOk;
  // The From functions treat their default branch as DateTime. Without this check an Integer sent
  // to an object type would be stored as a timestamp.
  if (!IsConversionTarget(target)) return FailMismatch(scope, destination, type, target);
  switch (type) {
    case ValueType::Integer: return FromInteger(scope, destination, source.Num, target);
    case ValueType::Float: return FromReal(scope, destination, AsReal(source), target);
    case ValueType::String: return FromString(scope, destination, source.Str, target);
    case ValueType::Time: return FromTime(scope, destination, source.Num, target);
    case ValueType::Date: return FromDate(scope, destination, source.Num, target);
    default: return FromTimeStamp(destination, TimeStampOf(source), target);
  }
}

bool VlnObjectTypeAccepts(int targetType, int sourceType) {
  if (!VlnIsObjectType(static_cast<uint16_t>(targetType)) || !VlnIsObjectType(static_cast<uint16_t>(sourceType))) {
    return false;
  }
  // Equal types pass here, so Object to Object is accepted before the next test turns the generic
  // type away from particular classes.
  if (targetType == sourceType || targetType == ValueType::Object) return true;
  // The generic type stands for no class in particular.
  if (sourceType == ValueType::Object) return false;
  return VlnEasyClasses().DescendsFrom(sourceType, targetType);
}

// None is refused on either side before null is considered, so null fits every target except None.
bool VlnCanConvert(int target, int source, bool strict) {
  // Type number 10 and Integer stand in for each other in both directions, even under strict
  // rules.
  constexpr int kBit = 10;
  if (target == ValueType::None || source == ValueType::None) return false;
  if (source == ValueType::Null) return true;
  auto is = [source](std::initializer_list<int> types) {
    for (int t : types) {
      if (t == source) return true;
    }
    return false;
  };
  switch (target) {
    case ValueType::Integer:
      // A TimeStamp source is missing on purpose of the table: it is refused here although
      // VlnConvertValue can turn one into a day number.
      return is({ValueType::Integer, kBit}) || (!strict && is({ValueType::Float, ValueType::Time, ValueType::Date}));
    case ValueType::Float:
      return is({ValueType::Integer, ValueType::Float}) ||
             (!strict && is({ValueType::Time, ValueType::Date, ValueType::TimeStamp}));
    case ValueType::String: return source == ValueType::String;
    case ValueType::Time: return source == ValueType::Time || (!strict && is({ValueType::Integer, ValueType::Float}));
    case ValueType::Date: return source == ValueType::Date || (!strict && is({ValueType::Integer, ValueType::Float}));
    case ValueType::TimeStamp:
      return is({ValueType::Time, ValueType::Date, ValueType::TimeStamp}) ||
             (!strict && is({ValueType::Integer, ValueType::Float}));
    case ValueType::OleObject:
    case ValueType::IntList:
    case ValueType::Bytes: return source == target;
    case kBit: return is({ValueType::Integer, kBit});
    // Takes every source that is left, since None was refused at the top.
    case ValueType::Placeholder: return true;
    // Targets that are no object type, such as Null, also end here and are refused by the object
    // rule.
    default: return VlnObjectTypeAccepts(target, source);
  }
}

bool VlnAreCompatible(int typeA, int typeB) {
  // Both directions are needed because the strict rule is lopsided: Float takes an Integer, but
  // Integer does not take a Float.
  return VlnCanConvert(typeA, typeB, true) || VlnCanConvert(typeB, typeA, true);
}
