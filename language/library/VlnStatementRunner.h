// What the ":System" SQL members need of the SQL engine, which lies above
// the language: one SQL text run as a statement of a session (parsed,
// prepared, executed, unprepared).  The SQL engine installs its runner at
// start-up (VlnStartSql) by an explicit call; without one the SQL members
// answer as members that are not implemented.
#pragma once

#include <functional>
#include <string>

class TVlnLocalSession;

struct TVlnStatementOutcome {
  bool prepared = false;  // parsed and prepared; otherwise the error is in the session's services
  int executed = 0;       // the statement's Execute result when prepared: negative on failure
};

class IVlnStatementRunner {
 public:
  virtual ~IVlnStatementRunner() = default;
  // Runs the text in the session.  When execution succeeded and the last
  // query of the text has a result relation, holdResult is called with its
  // slot before the statement lets go of it, so that the caller can open
  // an accessor that keeps the result alive.  Never raises: failures are
  // recorded in the session's services.
  virtual TVlnStatementOutcome Run(TVlnLocalSession& session, const std::u16string& text,
                                   const std::function<void(int slot)>& holdResult) = 0;
};

// nullptr removes the runner.
void VlnSetStatementRunner(IVlnStatementRunner* runner);
IVlnStatementRunner* VlnStatementRunner();
