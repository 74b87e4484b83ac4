// The linked-record walk of the language's record functions over a query
// execution plan prepared from the session's link model (see
// language/records/VlnLinkedRecordWalk.h).
//
// Invariants: opened with Open, the plan runs in a context of its own; the
// read locks taken on the plan's tables and the link model's primary table
// are given back when the walk ends, on every path.  Opened with OpenIn, it
// runs in the caller's context; a failure of the plan (a link without
// index, indexes that cannot be opened) is the engine's error 58 for the
// section, never an exception leaving the interpreter.
#include <exception>
#include <memory>
#include <vector>

#include "engine/relations/link/VlnAdlModel.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/sql/plans/VlnQueryExecutionPlan.h"
#include "engine/sql/VlnSql.h"
#include "foundation/VlnCommon.h"
#include "foundation/VlnErrors.h"
#include "language/records/VlnLinkedRecordWalk.h"

namespace {

class TPlanRecordWalk : public TVlnLinkedRecordWalk {
 public:
  ~TPlanRecordWalk() override {
    plan_.reset();
    for (TVlnRelation* relation : locked_) relation->ReleaseReadLock();
    if (model_ && previousPrimary_ > 0) model_->SetPrimaryTable(previousPrimary_);
  }

  int Open(TVlnLocalSession& session, const TVlnTableSet& tables, int currentSlot, int32_t currentRecord) override {
    model_ = session.LinkModel();
    if (!model_) return -vleTableNotFound;
    previousPrimary_ = model_->GetPrimaryTable();
    if (const int16_t status = model_->SetPrimaryTable(currentSlot); status < 0) return status;
    TVlnTableSet all = tables;
    VlnSetInclude(all, currentSlot);
    try {
      context_ = std::make_unique<TVlnDbContext>(&session, false);
      plan_ = std::make_unique<TVlnQueryExecutionPlan>(&session);
      plan_->Prepare(*model_, context_.get(), all);
      for (int i = 0; i < plan_->GetTableCount(); ++i) {
        TVlnRelation* relation = session.GetRelation(plan_->GetTableSlotAt(i));
        if (!relation) continue;
        if (const int16_t status = relation->ReadLock(); status < 0) return status;
        locked_.push_back(relation);
      }
      if (currentRecord > 0) plan_->SetRange(currentSlot, currentRecord);
      context_->SetCurrentTable(currentSlot);
      plan_->Open();
    } catch (const EVlnEngine& e) {
      return e.ErrorNumber() > 0 ? -e.ErrorNumber() : -vleTableNotFound;
    } catch (const Exception&) {
      // A table the links cannot reach or whose join index does not open.
      return -vleTableNotFound;
    }
    return 0;
  }
  int OpenIn(TVlnDbContext& context, const TVlnTableSet& tables) override {
    constexpr int kErrorTables = 58;
    TVlnLocalSession* session = context.Session();
    if (!session || !session->LinkModel()) return kErrorTables;
    try {
      // The walk starts at the program's current table.
      if (context.GetCurrentTable() > 0) session->LinkModel()->SetPrimaryTable(context.GetCurrentTable());
      plan_ = std::make_unique<TVlnQueryExecutionPlan>(session);
      plan_->Prepare(*session->LinkModel(), &context, tables);
      plan_->Reset();
      plan_->Open();
    } catch (const std::exception&) {
      plan_.reset();
      return kErrorTables;
    }
    external_ = &context;
    return 0;
  }
  TVlnDbContext* Context() override { return external_ ? external_ : context_.get(); }
  bool Next() override {
    try {
      return plan_ && plan_->Next();
    } catch (const std::exception&) {
      // The program's own walk ends at a row that cannot be read.
      if (external_) return false;
      throw;
    }
  }

 private:
  TVlnAdlModel* model_ = nullptr;
  int previousPrimary_ = 0;
  std::unique_ptr<TVlnDbContext> context_;
  TVlnDbContext* external_ = nullptr;  // the caller's context (OpenIn)
  std::unique_ptr<TVlnQueryExecutionPlan> plan_;
  std::vector<TVlnRelation*> locked_;
};

}  // namespace

void VlnRegisterPlanRecordWalk() {
  VlnRegisterLinkedRecordWalk([]() -> std::unique_ptr<TVlnLinkedRecordWalk> { return std::make_unique<TPlanRecordWalk>(); });
}
