// The statement object (TVlnStatement): one SQL text of a local session
// turned into a list of commands, prepared, run under table locks and
// handing out the result relation of its last query.
//
// Invariants:
// - Execute runs only while prepared; it takes the write locks of the
//   written tables before the read locks of the read tables, releases them
//   in the opposite kind order, and holds no lock outside Execute.
// - A failed Prepare leaves every command unprepared.
// - Parse keeps the commands read before a syntax error and the error's
//   row and column.
#pragma once

#include <cstdint>
#include <string>

#include "engine/sql/commands/VlnCommand.h"
#include "engine/sql/expressions/VlnSqlTree.h"
#include "engine/sql/expressions/VlnSqlFunctions.h"

class TVlnStatement : public TObject {
 public:
  explicit TVlnStatement(TVlnLocalSession* session) : Session(session) {}
  ~TVlnStatement() override;
  TVlnStatement(const TVlnStatement&) = delete;
  TVlnStatement& operator=(const TVlnStatement&) = delete;

  TVlnLocalSession* Session;  // not owned
  uint8_t ResultMode = 0;
  TVlnSqlVariableList Parameters;
  TVlnCommandList Commands;
  int32_t ErrorRow = 0;
  int32_t ErrorColumn = 0;

  // 0, or 197 on a syntax error (recorded in the session's services).
  int Parse(const std::u16string& text);
  // 0 or positive on success, negative on failure.
  int Prepare();
  // The sum of the commands' results; -46 not prepared, -47 a table lock
  // refused (nothing run), -60 a command failed.
  int Execute();
  // Slot of the last query's result relation; 0 when none.
  int GetQueryResult() const;
  void Unprepare();
  bool IsPrepared() const { return prepared_; }

 private:
  bool prepared_ = false;
};
