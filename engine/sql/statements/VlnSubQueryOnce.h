// Which sub-query comparisons of a WHERE condition run their sub-query once
// per statement: an IN, = ANY or <> ALL over a single SELECT that reads only
// its own FROM tables.  Any other is rewritten into a correlated EXISTS that
// runs for every outer row, where the outer value can restrict its rows.
#pragma once

class TVlnLocalSession;
class TVlnSqlSubQueryComparison;

// Decided before the sub-query is bound, from the names it uses: a column
// name no FROM table of the sub-query carries, a nested sub-query or a
// full-text predicate counts as reading the enclosing query.  A sub-query
// judged wrongly either way still answers correctly (it is run again when an
// outer value reaches it), only more slowly.  Opens the sub-query's tables
// as its query would.
bool VlnSubQueryRunsOnce(TVlnLocalSession& session, TVlnSqlSubQueryComparison& comparison);
