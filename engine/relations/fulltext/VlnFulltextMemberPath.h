// Member paths of a field list in link-table full-text indexing: the
// session's solver follows the path's links from the text record and
// positions the accessor of the table it reaches; that table's column is
// scanned, and the accessors are left as they were.
//
// Invariants: the text record stands in for the current record of the
// text table's accessor only while the path is followed and scanned; every
// state the solver pushed is popped.
#pragma once

#include <cstdint>

#include "engine/relations/fulltext/VlnFulltextScanner.h"

class TVlnRelation;

// Whether the text table's session can follow member paths (the language
// installed its solver).
bool VlnFtCanFollowPaths(TVlnRelation& text);
// The check of a member path entry before anything is written: 0, or the
// engine error it is refused with, recorded in the session: "not
// supported" without the session's solver, "not a field" for a table slot
// that is not open or a column its table lacks.
int32_t VlnFtCheckMemberPath(TVlnRelation& text, const TFieldListEntry& entry);
// Follows the entry from textRecord (a record of the text table in
// textSlot; a path starting at another table starts from its accessor's
// current record) and scans the column it reaches.  0 also when a link is
// empty or leads to no record (nothing to scan); else the negative error
// of the path or of the scan.
int32_t VlnFtScanMemberPath(TVlnRelation& text, int textSlot, const TFieldListEntry& entry, const uint8_t* textRecord,
                            const TScanColumnAt& scan);
