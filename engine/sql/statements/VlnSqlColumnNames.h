// The check that every unqualified column name of a SELECT block names a
// column of exactly one of its FROM tables.  A name that two of them carry
// would otherwise bind to whichever table comes first, silently reading the
// wrong column; it is refused with the engine's "not unique" error instead.
// Sub-queries are checked by their own queries: a name inside one belongs to
// its FROM tables first.
#pragma once

class TVlnDbContext;
class TVlnSqlSelectExpression;

// Raises EVlnEngine 174 with the name when an unqualified column name of
// the select list, the join conditions, WHERE, GROUP BY or HAVING is a
// column of more than one table of the context.
void VlnCheckUnambiguousColumns(TVlnSqlSelectExpression& select, TVlnDbContext& context);
