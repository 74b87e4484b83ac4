// The statement runner (see VlnSqlStatementRunner.h).  The session's error
// is cleared before a text runs, so that a failure leaves its own error and
// never an older one; a failure that records nothing itself (a refused
// table lock) records the lock error.
#include "engine/sql/statements/VlnSqlStatementRunner.h"

#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnServices.h"
#include "engine/sql/statements/VlnSqlGuard.h"
#include "engine/sql/statements/VlnStatement.h"

namespace {

constexpr int kStatementLockRefused = -47;
constexpr int kTableLockedElsewhere = 104;

TVlnSqlStatementRunner& Instance() {
  static TVlnSqlStatementRunner runner;
  return runner;
}

}  // namespace

TVlnStatementOutcome TVlnSqlStatementRunner::Run(TVlnLocalSession& session, const std::u16string& text,
                                                 const std::function<void(int slot)>& holdResult) {
  TVlnStatementOutcome outcome;
  TVlnServices* services = session.Services();
  if (services) services->ClearError();
  TVlnStatement statement(&session);
  const int16_t prepared = VlnSqlGuarded(services, [&]() -> int16_t {
    if (statement.Parse(text) != 0) return -1;
    return statement.Prepare() < 0 ? -1 : 0;
  });
  if (prepared < 0) {
    statement.Unprepare();
    return outcome;
  }
  outcome.prepared = true;
  int executed = 0;
  const int16_t status = VlnSqlGuarded(services, [&]() -> int16_t {
    executed = statement.Execute();
    if (executed >= 0 && statement.GetQueryResult() >= 1 && holdResult) holdResult(statement.GetQueryResult());
    return 0;
  });
  outcome.executed = status < 0 ? status : executed;
  if (outcome.executed == kStatementLockRefused && services && services->ErrorNumber() == 0)
    services->SetError(kTableLockedElsewhere, std::u16string());
  statement.Unprepare();
  return outcome;
}

void VlnInstallStatementRunner() { VlnSetStatementRunner(&Instance()); }

void VlnRemoveStatementRunner() { VlnSetStatementRunner(nullptr); }
