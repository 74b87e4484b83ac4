// The language's record sections over several tables walk the rows of a
// query plan prepared from the link model (see
// language/interpreter/VlnSectionRows.h); VlnStartSql installs the factory.
//
// Invariant: a failure of the plan (a link without index, indexes that
// cannot be opened) is the engine's error 58 for the section, never an
// exception leaving the interpreter.
#include "engine/sql/VlnSqlSectionRows.h"

#include <exception>

#include "engine/relations/link/VlnAdlModel.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/sql/VlnQueryExecutionPlan.h"
#include "language/interpreter/VlnSectionRows.h"

namespace {

constexpr int kErrorTables = 58;

class TPlanSectionRows : public TVlnSectionRows {
 public:
  int Open(TVlnDbContext& context, const TVlnTableSet& tables) override {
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
    return 0;
  }
  bool Next() override {
    try {
      return plan_ && plan_->Next();
    } catch (const std::exception&) {
      return false;
    }
  }

 private:
  std::unique_ptr<TVlnQueryExecutionPlan> plan_;
};

}  // namespace

void VlnInstallSqlSectionRows() {
  VlnSetSectionRowsFactory([]() -> std::unique_ptr<TVlnSectionRows> { return std::make_unique<TPlanSectionRows>(); });
}
