// The full-text searches of a SELECT's WHERE condition, run before its rows
// are read: each CONTAINS predicate fills its own result from its table's
// full-text index, and the condition then tests rows against it.
#pragma once

class TVlnSearchCondition;
class TVlnServices;

// 0, or a negative status with the error in the services: -9999 when a
// search fails (the table's own error stays recorded), -52 for
// FULLTEXTRANK in the condition or an unexpected failure, -(number) for an
// engine error.  Sub-queries run their own searches.
int VlnRunFulltextSearches(TVlnSearchCondition& where, TVlnServices* services);
