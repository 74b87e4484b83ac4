// Three-valued truth; see VlnConditionTruth.h.
#include "language/values/VlnConditionTruth.h"

#include "language/values/VlnValueComparison.h"

namespace {

TVlnTruth Of(bool holds) { return holds ? vtTrue : vtFalse; }

}  // namespace

TVlnTruth VlnTruthOfComparison(TVlnComparisonOperator op, int c) {
  if (c == kVlnCompareNull) return vtUnknown;
  switch (op) {
    case vcoLess: return Of(c < kVlnCompareEqual);
    case vcoUpTo: return Of(c <= kVlnCompareEqual);
    case vcoEqual: return Of(c == kVlnCompareEqual);
    case vcoNotEqual: return Of(c != kVlnCompareEqual);
    case vcoFrom: return Of(c >= kVlnCompareEqual);
    case vcoGreater: return Of(c > kVlnCompareEqual);
  }
  return vtUnknown;
}

TVlnTruth VlnTruthOfBetween(int compareWithLower, int compareWithUpper) {
  return VlnTruthAnd(VlnTruthOfComparison(vcoFrom, compareWithLower), VlnTruthOfComparison(vcoUpTo, compareWithUpper),
                     false);
}

TVlnTruth VlnTruthNot(TVlnTruth a, bool analysis) {
  if (a == vtUnknown) return vtUnknown;
  if (analysis) return vtFalse;
  return a == vtTrue ? vtFalse : vtTrue;
}

TVlnTruth VlnTruthAnd(TVlnTruth a, TVlnTruth b, bool analysis) {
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
