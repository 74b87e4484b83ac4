// Test helpers of the language layer: values of every type made in one
// call, compared as values (Reals with a small tolerance) and described for
// failure messages.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "engine/session/VlnValueTypes.h"
#include "foundation/VlnDate.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"

namespace vln_test {

// Builds variants for tests, one per call, then compares and prints them. The builders start from
// a default TVlnVariant, which None returns as it is and the others fill through a VlnVarSet
// function, so a test does not set the fields itself. SameValue and Describe switch on VType and
// read the payload fields that belong to it.
inline TVlnVariant Int(int64_t n) {
  TVlnVariant v;
  VlnVarSetInt64(v, false, n);
  return v;
}
inline TVlnVariant Real(double x) {
  TVlnVariant v;
  VlnVarSetFloat(v, false, ValueType::Float, x);
  return v;
}
inline TVlnVariant Str(const std::u16string& s) {
  TVlnVariant v;
  VlnVarSetString(v, s, false);
  return v;
}
// A time of day.
inline TVlnVariant Time(int hour, int minute, int second = 0, int ms = 0) {
  TVlnVariant v;
  // 60LL makes the sum 64-bit before it becomes ticks: Time(1, 30) passes 5,400,000 ms.
  VlnVarSetTime(v, VlnMsToTicks(((hour * 60LL + minute) * 60 + second) * 1000 + ms));
  return v;
}
inline int64_t DayNumber(int year, int month, int day) { return VlnDateToDays(VlnPackDate(year, month, day)); }
inline TVlnVariant Date(int year, int month, int day) {
  TVlnVariant v;
  VlnVarSetDate(v, DayNumber(year, month, day));
  return v;
}
inline TVlnVariant DayValue(int64_t days) {
  TVlnVariant v;
  VlnVarSetDate(v, days);
  return v;
}
inline TVlnVariant Stamp(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0) {
  TVlnVariant v;
  // Three zero parts give the packed date 0 without a call of VlnPackDate, so Stamp(0, 0, 0, 1) is
  // date 0 with 3,600,000 ms.
  VlnVarSetTimeStamp(v, TVlnTimeStamp{year == 0 && month == 0 && day == 0 ? 0 : VlnPackDate(year, month, day),
                                      ((hour * 60 + minute) * 60 + second) * 1000 + ms});
  return v;
}
inline TVlnVariant Null() {
  TVlnVariant v;
  VlnVarSetNull(v);
  return v;
}
inline TVlnVariant None() { return TVlnVariant(); }
inline TVlnVariant Object(uint16_t type, uint32_t handle) {
  TVlnVariant v;
  VlnVarSetOrdinal(v, type, handle, false);
  return v;
}

// Adds no behaviour: SameValue tells OleObject values apart by Intf, so a test needs only distinct
// instances.
class TestOle : public IVlnOleObject {};
inline TVlnVariant Ole(TVlnOleRef ref) {
  TVlnVariant v;
  VlnVarSetOleObject(v, std::move(ref), false);
  return v;
}

inline std::string Describe(const TVlnVariant& v) {
  std::string name = VlnTypeName(v.VType);
  switch (v.VType) {
    case ValueType::None: return "none";
    case ValueType::Null: return "null";
    case ValueType::Integer: return "Integer " + std::to_string(v.Num);
    case ValueType::Float: return "Real " + std::to_string(VlnVarAsFloat(v));
    case ValueType::String: return "String '" + hvWideToUtf8(v.Str) + "'";
    case ValueType::Time:
    // Prints the raw payload, ticks for a time and the day number for a date, not a calendar form.
    case ValueType::Date: return name + " " + std::to_string(v.Num);
    case ValueType::TimeStamp: return "DateTime " + std::to_string(v.Ref) + "/" + std::to_string(v.Num);
    case ValueType::OleObject: return std::string("OleObject ") + (v.Intf ? "set" : "empty");
    default: return name + "(" + std::to_string(v.VType) + ") #" + std::to_string(v.Ref);
  }
}

// Same type and payload; Reals within a relative 1e-12.
inline bool SameValue(const TVlnVariant& a, const TVlnVariant& b) {
  // No conversion between types: Int(1) and Real(1.0) differ.
  if (a.VType != b.VType) return false;
  switch (a.VType) {
    case ValueType::Float: {
      double x = VlnVarAsFloat(a);
      double y = VlnVarAsFloat(b);
      // The tolerance scales with the larger magnitude: near 1000 it is 1e-9, while 0 and 1e-20
      // count as different.
      return x == y || std::fabs(x - y) <= 1e-12 * std::fmax(std::fabs(x), std::fabs(y));
    }
    case ValueType::String: return a.Str == b.Str;
    case ValueType::OleObject: return a.Intf == b.Intf;
    case ValueType::None:
    case ValueType::Null: return true;
    // Both fields count, since a timestamp or an object value also carries payload in Ref.
    default: return a.Num == b.Num && a.Ref == b.Ref;
  }
}

}  // namespace vln_test
