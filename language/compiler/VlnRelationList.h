// Applies a program's relation list to the session: linked tables, virtual
// relations ("name = table") and "$" link conditions, separated by "," outside
// quotes and brackets.  The compiler applies it when it meets the line and
// the interpreter again when the program runs, so both see the same links.
//
// Invariant: each list replaces the one before (unused virtual relations
// closed, user links cleared) before its items are applied in order; the
// first faulty item stops the list.
#pragma once

#include <cstddef>
#include <string>

class TVlnServices;

struct TVlnRelationListError {
  int Number = 0;
  std::u16string Argument;
  size_t Offset = 0;  // of the faulty item in the list text
};

// 0, or the engine error number (41 malformed item, 88 table not open, or the
// link model's error) with its argument and offset in error.
int VlnApplyRelationList(TVlnServices& services, const std::string& text, TVlnRelationListError& error);
