// The write-command base and DELETE: opening the target, the WHERE
// sub-query that picks the rows, and emptying the target.
#include "engine/sql/commands/VlnWriteCommand.h"

#include <vector>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnServices.h"
#include "engine/sql/expressions/VlnSqlParser.h"
#include "engine/sql/plans/VlnResultSet.h"
#include "engine/sql/statements/VlnQuery.h"
#include "engine/sql/statements/VlnSqlQuery.h"
#include "engine/sql/statements/VlnSqlStatements.h"
#include "foundation/VlnErrors.h"

namespace {

constexpr uint16_t kWriteOpenFlags = 0xF8FF;
constexpr uint8_t kRowSetResultMode = 4;

}  // namespace

// ---- base ------------------------------------------------------------------------

TVlnWriteCommand::~TVlnWriteCommand() {
  TVlnWriteCommand::Unprepare();
  SubCommands.reset();
}

int TVlnWriteCommand::OpenTables() {
  if (baseName_.empty()) baseName_ = ModelNode->TableName;
  // Write access is required: no retry read-only.
  const int slot = Session->EnsureTableOpen(ModelNode->TableName, u"", kWriteOpenFlags, false, true);
  if (slot <= 0) return slot;
  baseSlot_ = Session->FindTable(baseName_);
  if (baseSlot_ <= 0) baseSlot_ = slot;
  Context = std::make_unique<TVlnDbContext>(Session, false);
  Context->AddAccessor(new TVlnAccessor(Session->GetSessionNumber(), "WriteCommand_Base", static_cast<uint16_t>(slot)));
  return 0;
}

int TVlnWriteCommand::Execute() {
  try {
    return TVlnCommand::Execute();
  } catch (const EVlnEngine& e) {
    return RecordError(e);
  }
}

void TVlnWriteCommand::Unprepare() {
  baseSlot_ = 0;
  TVlnCommand::Unprepare();
}

void TVlnWriteCommand::CollectReadSlots(const std::function<void(int)>& add) const {
  if (!SubCommands) return;
  for (int i = 0; i < SubCommands->Count(); ++i)
    if (auto* query = dynamic_cast<TVlnQuery*>(SubCommands->GetItem(i))) query->CollectReadSlots(add);
}

TVlnAccessor* TVlnWriteCommand::TargetAccessor() const {
  return Context && Context->Count() > 0 ? Context->GetAccessorAt(0) : nullptr;
}

int TVlnWriteCommand::SplitWhere(std::unique_ptr<TVlnSearchCondition> where) {
  // SELECT * FROM t t: the correlation name lets the condition's "t.a"
  // name the sub-query's table.
  const std::u16string name = VlnSqlName(ModelNode->TableName);
  TSqlParser parser;
  parser.SourceText = u"SELECT * FROM " + name + u" " + name;
  std::unique_ptr<TVlnSqlQuery> query;
  try {
    parser.Start(Session);
    query = parser.ParseQuery(Session);
  } catch (const ESqlParser& e) {
    if (Session->Services()) Session->Services()->SetError(e.ErrorNumber, e.Argument);
    return -e.ErrorNumber;
  }
  auto* select = dynamic_cast<TVlnSqlSelectExpression*>(query->TableExpression->Term->Primitive.get());
  if (!select) return -vleUnknownError;
  select->Where = std::move(where);
  // The sub-query's model lives in the write command's model node.
  splitModel_ = std::move(query);
  splitQuery_ = static_cast<TVlnQuery*>(AddSubQuery(*splitModel_, ModelNode));
  splitQuery_->ResultMode = kRowSetResultMode;
  return SubCommands->Init();
}

TVlnWriteCommand::RowWriteScope::RowWriteScope(TVlnWriteCommand& command)
    : TVlnRowWriteScope(command.Session, command.Session->GetRelation(command.baseSlot_)) {}

int TVlnWriteCommand::Undo(size_t steps, const std::function<int16_t(size_t)>& step) {
  TVlnServices* services = Session->Services();
  const int number = services ? -services->ErrorNumber() : 0;
  const std::u16string argument = services ? services->ErrorArgument() : std::u16string();
  int failed = 0;
  for (size_t i = steps; i-- > 0;) {
    int16_t status = 0;
    try {
      status = step(i);
    } catch (const EVlnEngine&) {
      status = -1;
    }
    if (status < 0) ++failed;
  }
  if (services && number > 0) services->SetError(number, argument);
  return failed;
}

// ---- DELETE ----------------------------------------------------------------------

TVlnSqlDeleteCommand& TVlnDeleteCommand::Model() const { return static_cast<TVlnSqlDeleteCommand&>(*ModelNode); }

int TVlnDeleteCommand::Init() {
  if (splitQuery_) return SubCommands->Init();
  if (!Model().Where) return 0;
  baseName_ = Model().TableName;
  return SplitWhere(std::move(Model().Where));
}

void TVlnDeleteCommand::ResolveSubQueryNames() {
  if (splitQuery_ && splitQuery_->GetResultRelation()) Model().TableName = splitQuery_->GetResultRelation()->Name();
}

int TVlnDeleteCommand::CheckRowsDeletable(TVlnRelation& target, bool& cascades) {
  cascades = false;
  TVlnRelation* base = Session->GetRelation(baseSlot_);
  if (!base || !base->DeleteIntegrityHook || !base->IntegrityAbortHook) return 0;
  const bool inTransaction = Session->InTransaction();
  auto* result = dynamic_cast<TVlnResultSet*>(&target);
  std::vector<uint8_t> record(static_cast<size_t>(base->GetRecordSize()) + 1);
  const int32_t count = result ? result->Rows().Count() : base->GetRecordCount();
  for (int32_t row = 1; row <= count; ++row) {
    const int32_t n = result ? result->Rows().FirstRecord(row) : row;
    int16_t status = base->ReadRecord(n, record.data());
    if (status < 0) return status;
    status = base->DeleteIntegrityHook(base, 0, true, record.data());
    if (status < 0) return status;
    // A cascade rule has the session journal the row's deletion in a
    // transaction of its own when none runs.
    if (!inTransaction && Session->InTransaction()) cascades = true;
    base->IntegrityAbortHook(base);
    // The first row's check found no rule that refers to the table: the
    // others would only ask the same again.
    if (Session->KnownWithoutChildRules(base)) break;
  }
  return 0;
}

int16_t TVlnDeleteCommand::DeleteEachRecord() {
  TVlnAccessor* accessor = TargetAccessor();
  TVlnRelation* table = accessor ? accessor->GetRelation() : nullptr;
  if (!table) return -1;
  // From the last record down: no deletion moves a record still to go.
  for (int32_t n = table->GetRecordCount(); n >= 1; --n) {
    int16_t status = accessor->GoToRecord(n);
    if (status >= 0) status = accessor->Delete();
    if (status < 0) return status;
  }
  return 0;
}

int TVlnDeleteCommand::Execute() {
  const int sub = TVlnWriteCommand::Execute();
  if (sub < 0) return sub;
  const int slot = Session->FindTable(Model().TableName);
  TVlnRelation* target = slot > 0 ? Session->GetRelation(slot) : nullptr;
  TVlnAccessor* accessor = slot > 0 ? Session->GetAccessor(slot) : nullptr;
  if (!target || !accessor) return -1;
  RowWriteScope rows(*this);
  try {
    const int32_t count = accessor->GetRecordCount();
    if (count <= 0) return count < 0 ? count : 0;
    bool cascades = false;
    const int checked = CheckRowsDeletable(*target, cascades);
    if (checked < 0) return checked;
    // Emptying the table at once would leave the children of a cascade
    // rule behind; a result set deletes its rows one by one anyway.
    const bool oneByOne = !splitQuery_ && (Session->InTransaction() || cascades);
    const int16_t result = oneByOne ? DeleteEachRecord() : target->DeleteAllRecords();
    if (result == 0) return count;
    // A failure is reported whatever its sign: the table as a positive
    // error number, a result set as a negative status.
    TVlnServices* services = Session->Services();
    if (services && (result > 0 || services->ErrorNumber() == 0))
      services->SetError(result > 0 ? result : -result, Model().TableName);
    return -60;
  } catch (const EVlnEngine& e) {
    return RecordError(e);
  }
}
