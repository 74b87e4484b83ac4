// The range of an input field as the inspector shows it: two texts, the
// lower and the upper bound, kept in the element as an integer range
// (both bounds integers) or a floating-point range (both numbers).  An
// empty bound fits either kind; it is stored as the type's extreme and
// read back as empty.  A bound that is no number leaves the element's kind
// and values as they were.  Numbers are accepted with a point or a comma
// and shown with the point, the language's number form, which the data
// window's range check reads.
#pragma once

#include <string>

class TQelInputField;

// Stores the two texts when both are numbers (or empty, not both); true
// when it did.  The kind becomes 1 or 2 and the other kind's values stay.
bool QelStoreRangeBounds(TQelInputField& input, const std::string& minValue, const std::string& maxValue);
// The texts of an element of kind 1 or 2; false (texts unchanged) for any
// other kind.
bool QelReadRangeBounds(const TQelInputField& input, std::string& minValue, std::string& maxValue);
