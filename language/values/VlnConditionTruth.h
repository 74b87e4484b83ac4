// The three-valued truth of conditions: what a comparison of two values
// means for a condition, and how not, and and or combine truths.
//
// A comparison in which a null takes part is unknown, never false, so that
// "not" of it stays unknown: a condition such as not (x = y) with a null x
// selects nothing, just as x = y selects nothing.  Evaluation modes 1 to 3
// use the ordinary truth tables; the analysis mode 0 its own, in which only
// unknown survives (a part that can restrict an index reports unknown).
#pragma once

#include <cstdint>

#include "language/vocabulary/VlnResWordTokens.h"

enum TVlnTruth : uint8_t { vtTrue = 0, vtFalse = 1, vtUnknown = 2 };

// The truth of a comparison result (1 less, 2 equal, 3 greater, 0 a null
// took part) under an ordered operator (wtLess, wtUpto, wtEqual, wtNotEqual,
// wtAb, wtGreater); a null gives unknown, and so does any other token.
// Callers turn a negative comparison result into an error before asking.
TVlnTruth VlnTruthOfComparison(TVlnWordToken op, int compareResult);
// Between (From ... upto): the value against the lower and the upper bound.
TVlnTruth VlnTruthOfBetween(int compareWithLower, int compareWithUpper);

TVlnTruth VlnTruthNot(TVlnTruth a, bool analysis);
TVlnTruth VlnTruthAnd(TVlnTruth a, TVlnTruth b, bool analysis);
TVlnTruth VlnTruthOr(TVlnTruth a, TVlnTruth b, bool analysis);
