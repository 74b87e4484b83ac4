// The query's hand-over to the grouping: a grouped, aggregated or DISTINCT
// SELECT, or one whose select list reads sub-queries, reads its tables
// through an intermediate result set (held by
// "Statement_IntermediateHolder", sorted by the group key) and answers with
// the temporary table the grouping fills.
#include <memory>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/schema/VlnTableSchema.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnServices.h"
#include "engine/sql/statements/VlnQuery.h"
#include "engine/sql/plans/VlnQueryGrouping.h"
#include "engine/sql/plans/VlnResultSet.h"
#include "engine/sql/statements/VlnSqlQuery.h"
#include "foundation/VlnErrors.h"

int TVlnQuery::PrepareGroupedResult(TVlnSqlSelectExpression& select) {
  ResultKind = 4;
  grouping_ = std::make_unique<TVlnQueryGrouping>(Session, select, GetModel().SortSpecifications);
  std::u16string keyText;
  const int keyed = grouping_->GroupKeyText(keyText);
  if (keyed < 0) return keyed;
  int status = 0;
  try {
    auto intermediate = std::make_unique<TVlnResultSet>(Session, VlnMakeUniqueTableName(*Session, "SimpleResultSet"));
    intermediate->SetFlags(SimpleResultFlags);
    // Only the grouping key needs columns; the rows' values are computed
    // by the run.
    if (select.IsAggregated()) status = BuildColumns(select, *intermediate, true);
    if (status < 0) return status;
    intermediate->SetContext(std::move(Context));
    status = intermediate->Open(0);
    if (status < 0) return status;
    const int16_t slot = Session->AddRelation(intermediate.get());
    if (slot < 1) return slot < 0 ? slot : -94;
    result_ = intermediate.release();
    result_->TemporaryMark = 1;
    intermediateSlot_ = slot;
    intermediateHolder_ = std::make_unique<TVlnAccessor>(Session->GetSessionNumber(), "Statement_IntermediateHolder",
                                                         static_cast<uint16_t>(slot));
    if (!keyText.empty() && result_->SetSortOrder(keyText) < 0) {
      if (Session->Services()) Session->Services()->SetError(188, u"");
      status = -188;
    } else {
      status = grouping_->CreateResultTable();
    }
  } catch (const EVlnEngine& e) {
    status = RecordError(e);
  }
  if (status < 0) {
    if (grouping_->ResultSlot() > 0) Session->ReleaseSlot(grouping_->ResultSlot());
    ReleaseIntermediate();
    return status;
  }
  return HoldResult(Session->GetRelation(grouping_->ResultSlot()), grouping_->ResultSlot());
}

void TVlnQuery::ReleaseIntermediate() {
  grouping_.reset();
  intermediateHolder_.reset();
  if (intermediateSlot_ > 0 && Session) Session->ReleaseSlot(intermediateSlot_);
  if (intermediateSlot_ > 0) result_ = nullptr;
  intermediateSlot_ = 0;
}
