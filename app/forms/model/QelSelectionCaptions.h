// The captions of a selection element's entries: its value-list text, one
// caption per line, goes through a comma text (quoted where an entry holds
// a comma, a quote or blanks) and is split again, so that captions come
// back whole whatever they hold.
#pragma once

#include <string>
#include <vector>

// The lines of a text as a string list takes them: CR LF, a lone CR or a
// lone LF ends a line; a line break at the very end starts no new line.
std::vector<std::string> QelTextLines(const std::string& text);
// The captions of a value-list text.
std::vector<std::string> QelSelectionCaptions(const std::string& valueListText);
