// Executable SQL commands: the common command base (TVlnCommand) and the
// ordered, owning list of commands a statement text turns into
// (TVlnCommandList).  A command owns the model node it executes, the
// sub-commands split out of it and, between OpenTables and Unprepare, the
// database context of the tables it reads or writes.
//
// Invariants:
// - Commands of a list run in list order; the list operations stop at the
//   first negative status and return it.
// - A command is unprepared before it is freed; its model node lives as
//   long as the command.
// - Engine errors of a command are recorded in the session's services and
//   turned into negative statuses; the caller shows the recorded text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/statements/VlnSqlCommand.h"
#include "foundation/VlnCommon.h"

class TVlnCommand;
class TVlnSqlQuery;
class TVlnSyntaxNodeVisitor;

class TVlnCommandList : public TObject {
 public:
  // Creates the command of the node's class and appends it; a node no
  // command executes is dropped.  The command or nullptr.
  TVlnCommand* Add(TVlnLocalSession* session, std::unique_ptr<TVlnSqlCommand> model);
  void Add(std::unique_ptr<TVlnCommand> command) { items_.push_back(std::move(command)); }
  int Init();
  int Prepare();
  int Check();
  // Every command except correlated queries (their comparisons run them
  // row by row); the sum of the statuses or the first negative one.
  int Execute();
  void Accept(TVlnSyntaxNodeVisitor& visitor);
  void Unprepare();
  void Clear() { items_.clear(); }
  int Count() const { return static_cast<int>(items_.size()); }
  TVlnCommand* GetItem(int i) const { return items_.at(static_cast<size_t>(i)).get(); }

 private:
  std::vector<std::unique_ptr<TVlnCommand>> items_;
};

class TVlnCommand : public TObject {
 public:
  TVlnCommand(TVlnLocalSession* session, std::unique_ptr<TVlnSqlCommand> model);
  // A model that stays with its owner (a sub-query its comparison reads).
  TVlnCommand(TVlnLocalSession* session, TVlnSqlCommand& borrowed);
  ~TVlnCommand() override;
  TVlnCommand(const TVlnCommand&) = delete;
  TVlnCommand& operator=(const TVlnCommand&) = delete;

  TVlnLocalSession* Session;  // not owned
  std::unique_ptr<TVlnSqlCommand> Model;  // empty for a borrowed model
  TVlnSqlCommand* ModelNode;              // the model, owned or borrowed
  std::unique_ptr<TVlnCommandList> SubCommands;
  std::unique_ptr<TVlnDbContext> Context;

  virtual TVlnDbContext* GetDbContext() const { return Context.get(); }
  virtual int Init() { return 0; }
  virtual void ResolveSubQueryNames() {}
  virtual int PrepareResult() { return 0; }
  virtual int OpenTables() = 0;
  virtual int Check();
  virtual int Execute();
  virtual void Unprepare();

  // Sub-commands first, then names, tables, the first binding pass and the
  // result.
  int Prepare();
  // Runs the query model as a sub-command whose outer query is the parent;
  // the model stays with its owner.  The new command.
  TVlnCommand* AddSubQuery(TVlnSqlQuery& query, TVlnSqlCommand* parent);

 protected:
  // Records the engine error in the session's services; -(its number).
  int RecordError(const EVlnEngine& e);
  // Engine error 123 with the text of an exception of another kind.
  void RecordException(const std::string& text);
};
