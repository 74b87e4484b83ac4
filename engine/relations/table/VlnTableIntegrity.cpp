// The engine table's integrity check: walks the data file, the memo and
// blob chains and every index and reports what does not agree into a
// result relation.
#include "engine/relations/table/VlnTable.h"

#include "foundation/VlnErrors.h"

int16_t TVlnTable::CheckIntegrity(TVlnRelation*) {
  return -vleNotSupported;  // TODO: the integrity walk.
}
