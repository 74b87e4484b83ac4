// UPDATE: the SET list applied to every row of the target (the table, or
// the result set of the WHERE sub-query), one edit and post per row.
#include <cstring>
#include <vector>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnServices.h"
#include "engine/sql/statements/VlnQuery.h"
#include "engine/sql/statements/VlnSqlStatements.h"
#include "engine/sql/commands/VlnWriteCommand.h"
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

}  // namespace

TVlnSqlUpdateCommand& TVlnUpdateCommand::Model() const { return static_cast<TVlnSqlUpdateCommand&>(*ModelNode); }

int TVlnUpdateCommand::Init() {
  if (splitQuery_) return SubCommands->Init();
  if (!Model().Where) return 0;
  baseName_ = Model().TableName;
  return SplitWhere(std::move(Model().Where));
}

void TVlnUpdateCommand::ResolveSubQueryNames() {
  if (!splitQuery_ || !splitQuery_->GetResultRelation()) return;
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
  RowWriteScope rows(*this);
  const bool undoOnFailure = Session->InTransaction();
  const size_t recordSize = static_cast<size_t>(target->GetRecordSize());
  std::vector<OldRow> changed;
  int result = 0;
  int count = 0;
  try {
    if (accessor->GetRecordCount() <= 0) return 0;
    accessor->Unposition();
    result = accessor->Next();
    while (result >= 0) {
      if (undoOnFailure) {
        const uint8_t* image = accessor->GetRecordBuffer();
        changed.push_back({accessor->CurrentRecord(), std::vector<uint8_t>(image, image + recordSize)});
      }
      if (accessor->Edit() < 0) {
        if (undoOnFailure) changed.pop_back();
        result = kNotEditable;
        break;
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
      result = accessor->Next();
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
