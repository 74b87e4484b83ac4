// Which command executes which change or definition node.
#include "engine/sql/commands/VlnChangeCommands.h"

#include "engine/sql/commands/VlnDataDefinitionCommand.h"
#include "engine/sql/statements/VlnSqlStatements.h"
#include "engine/sql/commands/VlnWriteCommand.h"

namespace {

// The pointer comes in by reference and is moved here, so the caller's pointer is given up only
// once a command class has been chosen.
template <typename Command>
std::unique_ptr<TVlnCommand> Make(TVlnLocalSession* session, std::unique_ptr<TVlnSqlCommand>& model) {
  return std::make_unique<Command>(session, std::move(model));
}

}  // namespace

// Tries the node classes in turn; the first match decides. A null model matches no cast and gives
// nullptr.
std::unique_ptr<TVlnCommand> VlnMakeChangeCommand(TVlnLocalSession* session, std::unique_ptr<TVlnSqlCommand>& model) {
  TVlnSqlCommand* node = model.get();
  if (dynamic_cast<TVlnSqlInsertCommand*>(node)) return Make<TVlnInsertCommand>(session, model);
  if (dynamic_cast<TVlnSqlUpdateCommand*>(node)) return Make<TVlnUpdateCommand>(session, model);
  if (dynamic_cast<TVlnSqlDeleteCommand*>(node)) return Make<TVlnDeleteCommand>(session, model);
  // Three node classes share one command, which has to tell tables, indexes and full-text indexes
  // apart itself.
  if (dynamic_cast<TVlnSqlCreateTableCommand*>(node) || dynamic_cast<TVlnSqlCreateIndexCommand*>(node) ||
      dynamic_cast<TVlnSqlCreateFulltextIndexCommand*>(node))
    return Make<TVlnCreateCommand>(session, model);
  if (dynamic_cast<TVlnSqlAlterTableCommand*>(node)) return Make<TVlnAlterTableCommand>(session, model);
  if (dynamic_cast<TVlnSqlUpdateIndexCommand*>(node)) return Make<TVlnUpdateIndexCommand>(session, model);
  if (dynamic_cast<TVlnSqlDropCommand*>(node)) return Make<TVlnDropCommand>(session, model);
  // No branch has moved the model by now, so the caller still owns it.
  return nullptr;
}
