// UPDATE: the SET list applied to every row of the target (the table, the
// table at the records the WHERE sub-query found, or that sub-query's
// result set), one edit and post per row.
#include <cstring>
#include <vector>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/session/VlnVirtualRelation.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnServices.h"
#include "engine/sql/commands/VlnWriteCommand.h"
#include "engine/sql/plans/VlnResultSet.h"
#include "engine/sql/statements/VlnQuery.h"
#include "engine/sql/statements/VlnSqlQuery.h"
#include "engine/sql/statements/VlnSqlStatements.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"

namespace {

constexpr int kNotEditable = -31;
constexpr int kAssignmentFailed = -25;

// A row's record as it was before the statement changed it.
struct OldRow {
  int32_t number;
  std::vector<uint8_t> image;
};

// Finds what would read a table while the SET list is evaluated.
class TSubQueryFinder : public TVlnSyntaxNodeVisitor {
 public:
  bool Visit(TObject& node) override {
    if (dynamic_cast<TVlnSqlSubQueryComparison*>(&node) || dynamic_cast<TVlnSqlFulltextPredicate*>(&node) ||
        dynamic_cast<TVlnSqlQuery*>(&node))
      found = true;
    return !found;
  }
  bool found = false;
};

}  // namespace

TVlnSqlUpdateCommand& TVlnUpdateCommand::Model() const { return static_cast<TVlnSqlUpdateCommand&>(*ModelNode); }

int TVlnUpdateCommand::Init() {
  if (splitQuery_) return SubCommands->Init();
  if (!Model().Where) return 0;
  baseName_ = Model().TableName;
  return SplitWhere(std::move(Model().Where));
}

bool TVlnUpdateCommand::CanWriteTableDirectly() const {
  auto* result = dynamic_cast<TVlnResultSet*>(splitQuery_->GetResultRelation());
  TVlnDbContext* context = result ? result->GetContext() : nullptr;
  if (!context || context->Count() != 1 || !context->GetAccessorAt(0)) return false;
  const int slot = Session->FindTable(baseName_);
  auto* table = slot > 0 ? dynamic_cast<TVlnTable*>(Session->GetRelation(slot)) : nullptr;
  if (!table) return false;
  // The condition reads the table under its correlation name: a further
  // slot whose records are the table's.
  TVlnRelation* read = context->GetAccessorAt(0)->GetRelation();
  auto* alias = dynamic_cast<TVlnVirtualRelation*>(read);
  if (read != table && (!alias || alias->GetWrapped() != table)) return false;
  TSubQueryFinder finder;
  TVlnSqlUpdateCommand& model = Model();
  for (int i = 0; i < model.GetColumnCount() && !finder.found; ++i) model.GetColumn(i).Accept(finder);
  for (int i = 0; i < model.GetValueCount() && !finder.found; ++i) model.GetValue(i).Accept(finder);
  return !finder.found;
}

void TVlnUpdateCommand::ResolveSubQueryNames() {
  if (!splitQuery_ || !splitQuery_->GetResultRelation()) return;
  // Names already bound to the result stay with it.
  direct_ = Model().TableName == baseName_ && CanWriteTableDirectly();
  if (direct_) return;
  TVlnSqlUpdateCommand& model = Model();
  const std::u16string oldName = hvAnsiToWide(model.TableName);
  const std::string newName = splitQuery_->GetResultRelation()->Name();
  for (int i = 0; i < model.GetColumnCount(); ++i) model.GetColumn(i).RenameQualifier(oldName, hvAnsiToWide(newName));
  for (int i = 0; i < model.GetValueCount(); ++i) model.GetValue(i).RenameQualifier(oldName, hvAnsiToWide(newName));
  model.TableName = newName;
}

int TVlnUpdateCommand::Execute() {
  const int sub = TVlnWriteCommand::Execute();
  if (sub < 0) return sub;
  const int slot = Session->FindTable(Model().TableName);
  TVlnRelation* target = slot > 0 ? Session->GetRelation(slot) : nullptr;
  TVlnAccessor* accessor = TargetAccessor();
  if (!target || !accessor) return -1;
  // Directly, the rows are the WHERE result's records: the statement holds
  // the table's write lock, so none of them moves while they are written.
  TVlnResultSet* rows = direct_ ? dynamic_cast<TVlnResultSet*>(splitQuery_->GetResultRelation()) : nullptr;
  if (direct_ && !rows) return -1;
  int32_t row = 0;
  // Under the statement's write lock a read lock for each step to the next
  // row would only be taken and given back.
  TVlnRelation* written = accessor->GetRelation();
  const bool lockHeld = written && written->GetWriteLockDepth() > 0;
  const auto next = [&]() -> int {
    if (!rows) return accessor->Next();
    if (++row > rows->Rows().Count()) return -vleRecordNotFound;
    const int32_t record = rows->Rows().FirstRecord(row);
    return lockHeld ? accessor->GoToRecordLockHeld(record) : accessor->GoToRecord(record);
  };
  RowWriteScope scope(*this);
  const bool undoOnFailure = Session->InTransaction();
  const size_t recordSize = static_cast<size_t>(target->GetRecordSize());
  std::vector<OldRow> changed;
  int result = 0;
  int count = 0;
  try {
    if ((rows ? rows->Rows().Count() : accessor->GetRecordCount()) <= 0) return 0;
    accessor->Unposition();
    result = next();
    while (result >= 0) {
      if (accessor->Edit() < 0) {
        result = kNotEditable;
        break;
      }
      // The row as read under its lock.
      if (undoOnFailure) {
        const uint8_t* image = accessor->GetRecordBuffer();
        changed.push_back({accessor->CurrentRecord(), std::vector<uint8_t>(image, image + recordSize)});
      }
      try {
        Model().TransferValues();
        result = accessor->Post();
      } catch (const EVlnEngine& e) {
        RecordError(e);
        result = kAssignmentFailed;
      }
      if (result < 0) {
        accessor->Cancel();
        if (undoOnFailure) changed.pop_back();
        result = kAssignmentFailed;
        break;
      }
      ++count;
      result = next();
    }
  } catch (const EVlnEngine& e) {
    result = RecordError(e);
  }
  if (result == -vleRecordNotFound) return count;
  if (!changed.empty()) {
    // Last change first: each state written back was a valid one.
    Undo(changed.size(), [&](size_t i) -> int16_t {
      const OldRow& row = changed[i];
      int16_t status = accessor->GoToRecord(row.number);
      if (status >= 0) status = accessor->Edit();
      if (status < 0) return status;
      std::memcpy(accessor->GetRecordBuffer(), row.image.data(), recordSize);
      status = accessor->Post();
      if (status < 0) accessor->Cancel();
      return status;
    });
  }
  return result;
}
