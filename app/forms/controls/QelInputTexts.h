// Texts the input controls share: the current date and time as the hot
// keys enter them, and the range bounds of an input-field element.
#pragma once

#include <string>

#include "engine/relations/relation/VlnFieldDefTexts.h"

class TField;
class TQelInputField;

// Today, now and both, in the German forms the foundation's system
// settings give under the C locale (dd.mm.yyyy, hh:nn:ss).
std::string QelTodayText();
std::string QelNowTimeText();
std::string QelNowDateTimeText();

// Stores a shown text (UTF-8) in a field of that engine type: the empty
// text as null, date, time and timestamp texts as their values; any other
// text as text, which the field converts (or refuses with its error).
void QelStoreFieldText(TField& field, TVlnDataType type, const std::string& text);

// The range bounds of an element as the controls show them: integer bounds
// (kind 1) and floating-point bounds (kind 2) as text with the point, a
// bound at its type's extreme as the empty text.  Other kinds leave the
// texts as they are.
void QelRangeFromElement(const TQelInputField& element, std::string& minValue, std::string& maxValue);
// Stores two bound texts: both integers (or empty) give kind 1, both
// numbers (or empty) kind 2, an empty bound being stored as its type's
// extreme; "1,5" reads as 1.5.  A bound that is no number leaves kind and
// bounds as they were.  Answers whether a range was stored.
bool QelRangeToElement(const std::string& minValue, const std::string& maxValue, TQelInputField& element);
