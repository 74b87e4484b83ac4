// The data-definition commands: CREATE TABLE, CREATE INDEX, CREATE
// FULLTEXTINDEX, ALTER TABLE, UPDATE INDEX, UPDATE FULLTEXTINDEX and DROP,
// translated into the session's and the engine table's operations.  They
// run no sub-queries and build no result.
//
// Invariants:
// - A table the command names is used by this session alone: it is opened
//   exclusively (in a directory database), and the command is refused with
//   error 104 while another session has it open, at Prepare and again
//   before the change.  A table the command opened itself is closed again
//   at Unprepare.
// - ALTER TABLE goes through the session's restructure, which swaps the
//   new files in whole or leaves the old table as it was.
// - A table the statement does not name with ENCRYPTION keeps its stored
//   encryption method, language and password when it is restructured.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <memory>

#include "engine/sql/commands/VlnCommand.h"

class TVlnTable;

class TVlnDdlCommand : public TVlnCommand {
 public:
  using TVlnCommand::TVlnCommand;
  void Unprepare() override;

 protected:
  // The table's slot, opened unless this session has it open already; a
  // negative status of the open or of RefuseIfShared.
  int OpenNamedTable(uint16_t flags, bool writeRequired);
  // The engine table in the slot of the command's table; nullptr when the
  // name names none.
  TVlnTable* NamedTable(int& slot);
  int Fail(int number, const std::string& argument, int status);
  // The operation on the index of that name (looked for first when asked),
  // else on the full-text index of that name: 0, -60 when it fails, -16
  // (error 6 recorded) when neither exists.
  int ActOnNamedIndex(TVlnTable& table, const std::string& name, bool indexesFirst,
                      const std::function<int16_t(int)>& onIndex, const std::function<int16_t(int)>& onFulltext);
  // -104 (recorded) while another session uses the table, else 0.
  int RefuseIfShared(TVlnTable& table);

 private:
  int openedSlot_ = 0;
};

class TVlnCreateCommand : public TVlnDdlCommand {
 public:
  using TVlnDdlCommand::TVlnDdlCommand;
  int OpenTables() override;
  int Execute() override;

 private:
  int CreateTable();
  int CreateIndex();
  int CreateFulltextIndex();
};

class TVlnAlterTableCommand : public TVlnDdlCommand {
 public:
  using TVlnDdlCommand::TVlnDdlCommand;
  int OpenTables() override;
  int Execute() override;
};

class TVlnUpdateIndexCommand : public TVlnDdlCommand {
 public:
  using TVlnDdlCommand::TVlnDdlCommand;
  int OpenTables() override;
  int Execute() override;
};

class TVlnDropCommand : public TVlnDdlCommand {
 public:
  using TVlnDdlCommand::TVlnDdlCommand;
  int OpenTables() override;
  int Execute() override;
};
