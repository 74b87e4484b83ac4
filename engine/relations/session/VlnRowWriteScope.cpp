// See VlnRowWriteScope.h.
#include "engine/relations/session/VlnRowWriteScope.h"

#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"

// Pairs the session's hold on the rule catalog with the table's statement record locks, released
// in reverse order; a null session or a relation that is no TVlnTable skips its half.
TVlnRowWriteScope::TVlnRowWriteScope(TVlnLocalSession* session, TVlnRelation* relation)
    : session_(session), table_(dynamic_cast<TVlnTable*>(relation)) {
  if (session_) session_->HoldRuleCatalog();
  if (table_) table_->BeginStatementRecordLocks();
}

TVlnRowWriteScope::~TVlnRowWriteScope() {
  if (table_) table_->EndStatementRecordLocks();
  if (session_) session_->ReleaseRuleCatalog();
}
