// The SQL engine's statement runner for the language's ":System" SQL
// members (see language/library/VlnStatementRunner.h): a statement object
// of the session created, parsed, prepared, executed, unprepared and freed
// around each text.  VlnStartSql installs it; VlnEndSql removes it.
#pragma once

#include "language/library/VlnStatementRunner.h"

class TVlnSqlStatementRunner : public IVlnStatementRunner {
 public:
  TVlnStatementOutcome Run(TVlnLocalSession& session, const std::u16string& text,
                           const std::function<void(int slot)>& holdResult) override;
};

void VlnInstallStatementRunner();
void VlnRemoveStatementRunner();
