// The write commands: INSERT, UPDATE and DELETE run inside a statement.
// A WHERE condition of UPDATE and DELETE, and the source query of INSERT
// ... SELECT, run first as a sub-query ("SplitQuery") into a result set;
// UPDATE and DELETE then change the rows of that result set, which passes
// every change through to its single base table, and INSERT copies the
// result into the target.  Execute answers the number of rows affected.
//
// Invariants:
// - The command's context holds one accessor, "WriteCommand_Base", on the
//   target's slot (the table, or the sub-query's result set).
// - BaseSlot names the engine table that is written; the statement
//   write-locks it before Execute.
// - Inside a session transaction a failing UPDATE or INSERT ... SELECT
//   puts back what it had changed before it reports the failure, so that
//   the transaction goes on from the state before the statement; a change
//   that cannot be put back stays as made and the statement's own error is
//   the one reported.  Outside a transaction rows changed before a failure
//   stay changed.  A DELETE asks
//   the foreign-key rules about every row before it deletes the first,
//   runs the cascade rules for every row it deletes, and reports a failed
//   deletion (-60 with the error recorded) instead of the row count.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/relations/session/VlnRowWriteScope.h"
#include "engine/sql/commands/VlnCommand.h"

class TVlnAccessor;
class TVlnLocalSession;
class TVlnRelation;
class TVlnSearchCondition;
class TVlnQuery;
class TVlnSqlQuery;
class TVlnSqlInsertCommand;
class TVlnSqlUpdateCommand;
class TVlnSqlDeleteCommand;

class TVlnWriteCommand : public TVlnCommand {
 public:
  using TVlnCommand::TVlnCommand;
  // The sub-commands go before the sub-query models they borrow.
  ~TVlnWriteCommand() override;

  int OpenTables() override;
  int Execute() override;
  void Unprepare() override;

  // The slot of the engine table the command writes; 0 before OpenTables.
  int BaseSlot() const { return baseSlot_; }
  // The sub-commands' read slots (the source of INSERT ... SELECT, the
  // target read by the WHERE sub-query).
  void CollectReadSlots(const std::function<void(int)>& add) const;

 protected:
  // The table name as written, before a sub-query's result took its place.
  std::string baseName_;
  int baseSlot_ = 0;
  TVlnQuery* splitQuery_ = nullptr;  // owned by SubCommands
  std::unique_ptr<TVlnSqlQuery> splitModel_;  // the model splitQuery_ runs

  TVlnAccessor* TargetAccessor() const;
  // While UPDATE or DELETE goes through its rows under the base table's
  // write lock: the record locks of rows no other session claimed stay out
  // of the lock file, and the database is looked at for rules once.
  class RowWriteScope : public TVlnRowWriteScope {
   public:
    explicit RowWriteScope(TVlnWriteCommand& command);
  };
  // Builds SELECT * FROM t t with the condition as WHERE and runs it as the
  // sub-query in result mode 4.
  int SplitWhere(std::unique_ptr<TVlnSearchCondition> where);
  // Puts back what a statement that failed inside a transaction had
  // changed: step(i) undoes change i, the last change first.  Every step
  // runs whatever the others gave; a step that fails leaves its row as the
  // statement made it, whole (the transaction's rollback still takes it
  // back).  The error recorded for the statement's failure stays.  The
  // number of steps that failed.
  int Undo(size_t steps, const std::function<int16_t(size_t)>& step);
};

class TVlnInsertCommand : public TVlnWriteCommand {
 public:
  using TVlnWriteCommand::TVlnWriteCommand;
  int Init() override;
  void ResolveSubQueryNames() override;
  int OpenTables() override;
  int Execute() override;

 private:
  TVlnSqlInsertCommand& Model() const;
  int CopySource(int targetSlot);
  // Appends every row of the source to the target through the map (one
  // entry per target column: the source column, 0 for none); record-id
  // columns get fresh numbers.  The number of rows appended, or the first
  // failure (recorded), the row that failed cancelled.
  int32_t CopyRows(TVlnAccessor& source, TVlnAccessor& target, const std::vector<int16_t>& columnMap);
  int InsertValues();
};

// An UPDATE whose WHERE result has the target table as its one table and
// whose SET list runs no sub-query writes the table directly: the SET list
// is bound to the table as for an UPDATE without WHERE, and the rows are
// the result's record numbers in the result's order, each locked, read
// once and rewritten once.  Every other shape edits through the result.
class TVlnUpdateCommand : public TVlnWriteCommand {
 public:
  using TVlnWriteCommand::TVlnWriteCommand;
  int Init() override;
  void ResolveSubQueryNames() override;
  int Execute() override;
  // Whether the rows are written in the table directly (after Prepare).
  bool WritesTableDirectly() const { return direct_; }

 private:
  TVlnSqlUpdateCommand& Model() const;
  bool CanWriteTableDirectly() const;
  bool direct_ = false;
};

class TVlnDeleteCommand : public TVlnWriteCommand {
 public:
  using TVlnWriteCommand::TVlnWriteCommand;
  int Init() override;
  void ResolveSubQueryNames() override;
  int Execute() override;

 private:
  TVlnSqlDeleteCommand& Model() const;
  // Every row the DELETE would remove passes the foreign-key rules of the
  // base table's children; 0 or the first refusal (recorded).  cascades
  // tells whether a child table's rows follow a deleted row.
  int CheckRowsDeletable(TVlnRelation& target, bool& cascades);
  // Inside a transaction, where emptying a table at once is refused (it
  // journals nothing), and where children follow the deleted rows, the
  // table's records go one by one.
  int16_t DeleteEachRecord();
};
