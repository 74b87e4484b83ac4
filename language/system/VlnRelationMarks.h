// MarkRel: marks the records that a relation table links to the current
// record of a table.  A relation table's first two columns are link
// columns, each naming the table it links and holding the record id of the
// linked record; a third integer column, when there is one, holds the
// entry's flag bits.
//
// The walk reads the relation table's records directly: its accessor and
// current record stay as they were.  The linked records are visited in the
// order of their record numbers.
#pragma once

#include "language/system/VlnSystemFunctions.h"

// Table, RelTable [, Mask [, Mode]]; error 58 for a slot that holds no open
// table or a RelTable that is no relation table over Table.
void VlnMarkRel(TVlnSystemCall& call, TVlnVariant& result);
