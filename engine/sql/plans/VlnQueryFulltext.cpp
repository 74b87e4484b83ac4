// Running the CONTAINS predicates of a condition (TVlnFulltextVisitor).
#include "engine/sql/plans/VlnQueryFulltext.h"

#include <exception>

#include "engine/session/VlnServices.h"
#include "engine/sql/expressions/VlnSqlFunctions.h"
#include "foundation/VlnCommon.h"
#include "engine/sql/statements/VlnSqlQuery.h"

namespace {

constexpr int kFailedSearch = 9999;

class TVlnFulltextVisitor : public TVlnSyntaxNodeVisitor {
 public:
  bool Visit(TObject& node) override {
    if (Status < 0) return false;
    // Factors are most of the nodes and are neither kind of predicate: they
    // are told apart first.  Function calls are reached through the factor
    // that holds them.
    if (auto* factor = dynamic_cast<TVlnSimpleFactor*>(&node)) {
      if (factor->IsFunction()) {
        auto* function = dynamic_cast<TSqlStdFunction*>(factor->Function.get());
        if (function && function->Id == SqlFunctionId::FullTextRank) throw EVlnEngine(52, u"Not yet implemented");
      }
      return true;
    }
    if (dynamic_cast<TVlnSqlSubQueryComparison*>(&node)) return false;
    if (auto* predicate = dynamic_cast<TVlnSqlFulltextPredicate*>(&node)) {
      if (predicate->Search() < 0) Status = -kFailedSearch;
      return false;
    }
    return true;
  }
  int Status = 0;
};

}  // namespace

int VlnRunFulltextSearches(TVlnSearchCondition& where, TVlnServices* services) {
  try {
    TVlnFulltextVisitor visitor;
    where.Accept(visitor);
    return visitor.Status;
  } catch (const EVlnEngine& e) {
    if (services) services->SetError(e.ErrorNumber(), e.Description());
    return -e.ErrorNumber();
  } catch (const std::exception&) {
    if (services) services->SetError(52, u"");
    return -52;
  }
}
