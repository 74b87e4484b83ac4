// Exchanging two values field by field for the evaluator, which swaps every
// result into place: nothing is released or copied, so both values keep
// their text buffers for the next evaluation.  Most values are numbers: two
// empty texts or two empty interfaces are left where they are, which is
// the same values for less work than exchanging them.
#pragma once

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
