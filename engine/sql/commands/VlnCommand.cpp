// The command base and the command list: the order of preparation steps,
// the statuses they hand on and the recording of engine errors.
#include "engine/sql/commands/VlnCommand.h"

#include <exception>

#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnServices.h"
#include "engine/sql/statements/VlnQuery.h"
#include "engine/sql/statements/VlnSqlQuery.h"
#include "engine/sql/commands/VlnChangeCommands.h"
#include "foundation/VlnErrors.h"

// ---- command list ----------------------------------------------------------------

TVlnCommand* TVlnCommandList::Add(TVlnLocalSession* session, std::unique_ptr<TVlnSqlCommand> model) {
  if (!model) return nullptr;
  std::unique_ptr<TVlnCommand> command;
  // Queries are recognised here because VlnMakeChangeCommand knows the change and definition nodes
  // alone.
  if (dynamic_cast<TVlnSqlQuery*>(model.get())) command = std::make_unique<TVlnQuery>(session, std::move(model));
  else command = VlnMakeChangeCommand(session, model);
  // A node no command took is still held by the parameter and is freed on return.
  if (!command) return nullptr;
  items_.push_back(std::move(command));
  // The pointer stays valid while the vector grows, because the elements own heap objects; Clear
  // ends it.
  return items_.back().get();
}

namespace {

// Yields the last step's status, not a sum, and 0 for an empty list.
template <typename Step>
int RunUntilFailure(const std::vector<std::unique_ptr<TVlnCommand>>& items, Step step) {
  int result = 0;
  for (const auto& command : items) {
    result = step(*command);
    if (result < 0) return result;
  }
  return result;
}

}  // namespace

int TVlnCommandList::Init() {
  return RunUntilFailure(items_, [](TVlnCommand& c) { return c.Init(); });
}

int TVlnCommandList::Prepare() {
  return RunUntilFailure(items_, [](TVlnCommand& c) { return c.Prepare(); });
}

int TVlnCommandList::Check() {
  return RunUntilFailure(items_, [](TVlnCommand& c) { return c.Check(); });
}

int TVlnCommandList::Execute() {
  int sum = 0;
  for (const auto& command : items_) {
    auto* query = dynamic_cast<TVlnSqlQuery*>(command->ModelNode);
    // ModelNode is asked because Model is empty for a borrowed sub-query.
    if (query && query->IsCorrelated()) continue;
    const int result = command->Execute();
    // Statuses 3 and 2 add up to 5. If the second is -58, that is returned, the 3 is lost and
    // later commands do not run, while the first stays executed.
    if (result < 0) return result;
    sum += result;
  }
  return sum;
}

void TVlnCommandList::Accept(TVlnSyntaxNodeVisitor& visitor) {
  for (const auto& command : items_) {
    command->ModelNode->Accept(visitor);
    if (command->SubCommands) command->SubCommands->Accept(visitor);
  }
}

void TVlnCommandList::Unprepare() {
  for (const auto& command : items_) command->Unprepare();
}

// ---- command ---------------------------------------------------------------------

TVlnCommand::TVlnCommand(TVlnLocalSession* session, std::unique_ptr<TVlnSqlCommand> model)
    : Session(session), Model(std::move(model)), ModelNode(Model.get()) {}

// Model stays empty, so destroying the command leaves the query with its owner, who must outlive
// it.
TVlnCommand::TVlnCommand(TVlnLocalSession* session, TVlnSqlCommand& borrowed)
    : Session(session), ModelNode(&borrowed) {}

TVlnCommand* TVlnCommand::AddSubQuery(TVlnSqlQuery& query, TVlnSqlCommand* parent) {
  if (!SubCommands) SubCommands = std::make_unique<TVlnCommandList>();
  query.SetParent(parent);
  auto command = std::make_unique<TVlnQuery>(Session, query);
  TVlnCommand* added = command.get();
  SubCommands->Add(std::move(command));
  return added;
}

// The derived part is already gone here, so an override of Unprepare does not run; the qualified
// call says so.
TVlnCommand::~TVlnCommand() { TVlnCommand::Unprepare(); }

// Error 58 is recorded and returned as -58, which stops the list operations.
int TVlnCommand::RecordError(const EVlnEngine& e) {
  if (Session && Session->Services()) Session->Services()->SetError(e.ErrorNumber(), e.Description());
  return -static_cast<int>(e.ErrorNumber());
}

int TVlnCommand::Prepare() {
  if (SubCommands) {
    const int sub = SubCommands->Prepare();
    if (sub < 0) return sub;
  }
  ResolveSubQueryNames();
  const int opened = OpenTables();
  // A failure leaves the context as it is until Unprepare.
  if (opened < 0) return opened;
  try {
    ModelNode->PrepareExpressions(GetDbContext(), 2);
  } catch (const EVlnEngine& e) {
    return RecordError(e);
  }
  return PrepareResult();
}

// Unlike Prepare, this does not return the error number: error 58 is recorded but comes back as
// -100.
int TVlnCommand::Check() {
  try {
    ModelNode->Bind(GetDbContext(), 0);
    return SubCommands ? SubCommands->Check() : 0;
  } catch (const EVlnEngine& e) {
    RecordError(e);
    return -100;
  } catch (const std::exception& e) {
    // The caller has nothing else to show: the exception's text goes with
    // the engine's error for an exception.
    RecordException(e.what());
    return -102;
  } catch (...) {
    RecordException("");
    return -102;
  }
}

void TVlnCommand::RecordException(const std::string& text) {
  if (Session && Session->Services()) Session->Services()->SetError(vleException, text);
}

int TVlnCommand::Execute() { return SubCommands ? SubCommands->Execute() : 0; }

// Sub-commands let go before this command's own context. A second call, as from the destructor,
// finds nothing left to free.
void TVlnCommand::Unprepare() {
  if (SubCommands) SubCommands->Unprepare();
  Context.reset();
}
