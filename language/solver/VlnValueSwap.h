// Exchanging two values field by field for the evaluator, which swaps every
// result into place: nothing is released or copied, so both values keep
// their text buffers for the next evaluation.  Most values are numbers: two
// empty texts or two empty interfaces are left where they are, which is
// the same values for less work than exchanging them.  The helpers below
// clear and overwrite values the same way, releasing a payload only where
// there is one.
#pragma once

#include <bit>
#include <utility>

#include "foundation/VlnVariant.h"

inline void VlnVarSwap(TVlnVariant& a, TVlnVariant& b) noexcept {
  std::swap(a.VType, b.VType);
  if (!a.Str.empty() || !b.Str.empty()) a.Str.swap(b.Str);
  if (a.Intf || b.Intf) a.Intf.swap(b.Intf);
  std::swap(a.Ref, b.Ref);
  std::swap(a.Num, b.Num);
  std::swap(a.ListFirst, b.ListFirst);
  std::swap(a.ListLast, b.ListLast);
}

// The release of a value's payload only where it has one: most values the
// evaluator clears and overwrites are numbers, which hold no text,
// interface or list to free, and the general release is a call.  Always
// inlined: the test is what saves the call.
[[gnu::always_inline]] inline bool VlnVarHoldsPayload(const TVlnVariant& v) noexcept {
  return !v.Str.empty() || v.Intf || v.ListFirst;
}

// VlnVarClear: the same value afterwards.
[[gnu::always_inline]] inline void VlnVarClearQuick(TVlnVariant& v) {
  if (VlnVarHoldsPayload(v)) return VlnVarClear(v);
  v.VType = ValueType::None;
  v.Ref = 0;
  v.Num = 0;
}

// VlnVarSetInt64 and VlnVarSetFloat of a value that is not null: the same
// value afterwards.
[[gnu::always_inline]] inline void VlnVarPutInteger(TVlnVariant& v, int64_t n) {
  if (VlnVarHoldsPayload(v)) vln_variant_detail::Release(v);
  v.VType = ValueType::Integer;
  v.Ref = 0;
  v.Num = n;
}
[[gnu::always_inline]] inline void VlnVarPutReal(TVlnVariant& v, uint16_t type, double x) {
  if (VlnVarHoldsPayload(v)) vln_variant_detail::Release(v);
  v.VType = type;
  v.Ref = 0;
  v.Num = std::bit_cast<int64_t>(x);
}

// The source's value into the target, the target's old value released and
// the source left cleared: VlnVarSwap then VlnVarClear of the source, with
// the fields of a number copied instead of exchanging texts.
// Always inlined: the interpreter takes every statement's value with it.
[[gnu::always_inline]] inline void VlnVarTake(TVlnVariant& target, TVlnVariant& source) {
  if (VlnVarHoldsPayload(source)) {
    VlnVarSwap(target, source);
    VlnVarClearQuick(source);
    return;
  }
  VlnVarClearQuick(target);
  target.VType = source.VType;
  target.Ref = source.Ref;
  target.Num = source.Num;
  source.VType = ValueType::None;
  source.Ref = 0;
  source.Num = 0;
}
