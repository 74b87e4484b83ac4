// The SQL engine's cursor services (see VlnCursorSqlServices.h).  Failures
// never raise past this file: they are recorded in the session's services
// and answered as minus the error number.
#include "engine/sql/VlnCursorSqlServices.h"

#include <memory>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/link/VlnAdlModel.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnServices.h"
#include "engine/sql/plans/VlnQueryExecutionPlan.h"
#include "engine/sql/expressions/VlnSqlCalculation.h"
#include "engine/sql/statements/VlnSqlGuard.h"
#include "foundation/VlnCommon.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"

namespace {

// Answers the relation layer's cursors with the SQL engine: a filter text becomes a native
// condition, and a master record becomes the list of detail records that a query plan finds. Both
// calls do their work inside VlnSqlGuarded and answer 0 on success. The object has no fields, so a
// single static instance is enough; installing hands its address to the relation layer, and
// removing puts null there.
TVlnCursorSqlServices& Instance() {
  static TVlnCursorSqlServices services;
  return services;
}

}  // namespace

int16_t TVlnCursorSqlServices::ConditionToNative(TVlnDbContext& context, const std::u16string& text, bool ignoreCase,
                                                 bool partial, std::u16string& native) {
  TVlnServices* services = context.Session() ? context.Session()->Services() : nullptr;
  return VlnSqlGuarded(services, [&]() -> int16_t {
    native = VlnSqlConditionToNative(context, text, ignoreCase, partial);
    return 0;
  });
}

int16_t TVlnCursorSqlServices::CollectDetailRecords(TVlnLocalSession& session, int detailSlot, int masterSlot,
                                                    TVlnAccessor& master, int32_t masterRecord,
                                                    std::vector<int32_t>& records, int& tableCount) {
  TVlnAdlModel* model = session.LinkModel();
  if (!model) return -vleTableNotFound;
  return VlnSqlGuarded(session.Services(), [&]() -> int16_t {
    TVlnDbContext context(&session, false);
    TVlnQueryExecutionPlan plan(&session);
    TVlnTableSet tables{};
    // Only the detail table is asked for; the plan reaches the master through the links in the
    // model.
    VlnSetInclude(tables, detailSlot);
    plan.Prepare(*model, &context, tables);
    tableCount = plan.GetTableCount();
    // The master's state is taken over only if both accessors stand on the same relation, which
    // need not hold when masterSlot is an alias.
    if (TVlnAccessor* masterNode = plan.GetAccessor(masterSlot)) {
      if (masterNode->GetRelation() == master.GetRelation()) masterNode->Assign(master, 0);
    }
    plan.SetRange(masterSlot, masterRecord);
    plan.Open();
    TVlnAccessor* detail = plan.GetAccessor(detailSlot);
    while (detail && plan.Next()) {
      // Rows without a detail record are skipped. Repeated records are not filtered out here, and
      // the list is added to, never cleared.
      if (detail->CurrentRecord() > 0) records.push_back(detail->CurrentRecord());
    }
    return 0;
  });
}

void VlnInstallCursorSqlServices() { VlnSetCursorSqlServices(&Instance()); }

void VlnRemoveCursorSqlServices() { VlnSetCursorSqlServices(nullptr); }
