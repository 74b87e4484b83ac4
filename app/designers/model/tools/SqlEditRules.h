// The SQL editor's rules that need no window: whether a name must be
// quoted, the name as inserted, and where an insertion lands in the
// statement.  Text is UTF-16 as the editor holds it; the caret counts
// UTF-16 units from the start.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// A name needs quoting unless it is made only of "0"-"9", "A"-"Z" (capital
// letters only) and "_"; an empty name needs it.
bool SqlNameNeedsQuotes(const std::u16string& name);

// The name as the editor inserts it: enclosed in the quote string on both
// sides when a quote string is given (not empty, not a single blank) and
// the check (or, without one, SqlNameNeedsQuotes) asks for it.  "*" is
// never quoted.
using TSqlNameCheck = std::function<bool(const std::u16string& name)>;
std::u16string SqlInsertName(const std::u16string& name, const std::u16string& quote, const TSqlNameCheck& check);

struct TSqlInsertion {
  std::u16string text;
  size_t caret = 0;
  bool operator==(const TSqlInsertion&) const = default;
};

// Inserts at the caret, with a blank in front when the text is not empty,
// the caret is not at its start, the character before it is neither a
// blank nor "(", and the insertion does not begin with a blank; the caret
// ends behind the insertion.  A caret beyond the text counts as its end.
TSqlInsertion SqlInsertText(const std::u16string& text, size_t caret, const std::u16string& insertion);
