// Test helpers for the built-in function routines: values of each type and a
// call by vocabulary group and code through the routines' tables, the way
// the solver's dispatcher will reach them.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/VlnVariant.h"
#include "language/testsupport/ValueBuilders.h"
#include "language/functions/VlnDateFunctions.h"
#include "language/functions/VlnFunctionCall.h"
#include "language/functions/VlnNumericFunctions.h"
#include "language/functions/VlnStringFunctions.h"

namespace vln_function_testing {

using vln_test::Int;
using vln_test::Real;
inline TVlnVariant Text(const std::u16string& s) { return vln_test::Str(s); }
inline TVlnVariant DateOf(int64_t days) { return vln_test::DayValue(days); }
inline TVlnVariant TimeOf(int64_t ticks) {
  TVlnVariant v;
  VlnVarSetTime(v, ticks);
  return v;
}
inline TVlnVariant Stamp(int32_t packed, int32_t ms) {
  TVlnVariant v;
  VlnVarSetTimeStamp(v, TVlnTimeStamp{packed, ms});
  return v;
}
inline TVlnVariant NullValue() { return vln_test::Null(); }

inline const TVlnFunctionEntry* FindRoutine(uint8_t group, uint8_t code) {
  for (auto table : {VlnStringFunctionTable(), VlnDateFunctionTable(), VlnNumericFunctionTable()})
    for (const TVlnFunctionEntry& e : table)
      if (e.Group == group && e.Code == code) return &e;
  return nullptr;
}

// Calls the routine of group and code; the result starts as the marker
// value "untouched" (a string), so a test sees whether the routine set it.
inline TVlnVariant Call(TVlnFunctionContext& ctx, uint8_t group, uint8_t code, std::vector<TVlnVariant> args) {
  const TVlnFunctionEntry* e = FindRoutine(group, code);
  EXPECT_NE(e, nullptr) << int(group) << "," << int(code);
  TVlnVariant result = Text(u"untouched");
  if (e) e->Routine(ctx, TVlnFunctionArgs(args.data(), args.size()), result);
  return result;
}

inline std::u16string W(const char* ascii) {
  std::u16string s;
  for (; *ascii; ++ascii) s += static_cast<char16_t>(static_cast<unsigned char>(*ascii));
  return s;
}

}  // namespace vln_function_testing
