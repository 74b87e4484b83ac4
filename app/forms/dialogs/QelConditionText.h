// The texts the search dialogs build: search conditions from lines of
// field, comparison and value, and keyword search texts.  Free of Qt so
// that they are checked without windows; texts are wide (UTF-16), as the
// dialogs' controls and the engine's condition calls take them.
#pragma once

#include <string>
#include <vector>

// The comparisons and junctions the condition lines offer, in the order of
// the data window's operator table.
const std::vector<std::u16string>& QelConditionComparisons();
const std::vector<std::u16string>& QelConditionJunctions();

// One line of a search condition: empty unless field, comparison and value
// are all given; the value goes in as typed.  "$field comparison value "
// after the junction and a blank when there is one.
std::u16string QelConditionLine(const std::u16string& field, const std::u16string& comparison,
                                const std::u16string& value, const std::u16string& junction = {});

// The condition of up to three lines: joined without separator.
struct TQelConditionLine {
  std::u16string junction;  // always empty for the first line
  std::u16string field;
  std::u16string comparison;
  std::u16string value;
};
std::u16string QelConditionFromLines(const std::vector<TQelConditionLine>& lines);

// The keyword search text: keyword 1, then each further keyword that is not
// empty, after " , " once the text is not empty.
std::u16string QelKeywordSearchText(const std::vector<std::u16string>& keywords);

// Blanks and control characters cut from both ends.
std::u16string QelTrimmed(const std::u16string& text);
