// Three-valued truth; see VlnConditionTruth.h.
#include "language/values/VlnConditionTruth.h"

#include "language/values/VlnValueComparison.h"

namespace {

// Turns comparison results into truths and combines them. A comparison becomes true, false or
// unknown first; not, and and or then work on truths alone, with a separate table when analysis is
// set. Between is built from two comparisons joined by the ordinary and.
TVlnTruth Of(bool holds) { return holds ? vtTrue : vtFalse; }

}  // namespace

TVlnTruth VlnTruthOfComparison(TVlnWordToken op, int c) {
  // Must precede the switch: the null result 0 lies below kVlnCompareEqual (2), so wtLess would
  // take it as true.
  if (c == kVlnCompareNull) return vtUnknown;
  switch (op) {
    case wtLess: return Of(c < kVlnCompareEqual);
    case wtUpto: return Of(c <= kVlnCompareEqual);
    case wtEqual: return Of(c == kVlnCompareEqual);
    case wtNotEqual: return Of(c != kVlnCompareEqual);
    case wtAb: return Of(c >= kVlnCompareEqual);
    case wtGreater: return Of(c > kVlnCompareEqual);
    default: return vtUnknown;
  }
}

TVlnTruth VlnTruthOfBetween(int compareWithLower, int compareWithUpper) {
  return VlnTruthAnd(VlnTruthOfComparison(wtAb, compareWithLower), VlnTruthOfComparison(wtUpto, compareWithUpper),
                     false);
}

TVlnTruth VlnTruthNot(TVlnTruth a, bool analysis) {
  if (a == vtUnknown) return vtUnknown;
  if (analysis) return vtFalse;
  return a == vtTrue ? vtFalse : vtTrue;
}

TVlnTruth VlnTruthAnd(TVlnTruth a, TVlnTruth b, bool analysis) {
  // Here and needs both sides unknown to stay unknown, whereas or needs just one.
  if (analysis) return a == vtUnknown && b == vtUnknown ? vtUnknown : vtFalse;
  if (a == vtFalse || b == vtFalse) return vtFalse;
  if (a == vtTrue && b == vtTrue) return vtTrue;
  return vtUnknown;
}

TVlnTruth VlnTruthOr(TVlnTruth a, TVlnTruth b, bool analysis) {
  if (analysis) return a == vtUnknown || b == vtUnknown ? vtUnknown : vtFalse;
  if (a == vtTrue || b == vtTrue) return vtTrue;
  if (a == vtFalse && b == vtFalse) return vtFalse;
  return vtUnknown;
}
