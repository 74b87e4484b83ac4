// The result column of one column pair of a set operation: which column
// types fit together, and the description both operands' values fit in.
//
// Invariants: the merged column is stored (no calculation), keeps the left
// column's name, is nullable when either column is, and is at least as wide
// as either (characters, digits and decimals, time precision).
#pragma once

#include <memory>

class TVlnColumnDef;
class TVlnSolver;

// An enumeration fits only one with the same value list; a record id fits
// the small integer, byte, record id and integer columns; link and relation
// columns fit anything; a blob only a blob; other types fit when the solver
// may assign one type's values to the other (strict).  The pair is tried in
// both orders and the merged column takes the description of the column
// that took the other; a record id becomes an integer column, a relation a
// wide string of 255 characters, a single character the other's text type.
// Raises EVlnEngine 44 with the two type names joined by "<->" when neither
// order fits.
std::unique_ptr<TVlnColumnDef> VlnMergeSetColumns(const TVlnColumnDef& left, const TVlnColumnDef& right,
                                                  TVlnSolver* solver);
