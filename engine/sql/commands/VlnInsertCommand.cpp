// INSERT: VALUES stored into a new record of the target, or the rows of
// the source query copied into the target column by column, each value as
// the source holds it (NULL stays NULL, an empty text stays empty).
#include <cstring>
#include <vector>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnServices.h"
#include "engine/sql/statements/VlnQuery.h"
#include "engine/sql/expressions/VlnSqlFunctions.h"
#include "engine/sql/statements/VlnSqlStatements.h"
#include "engine/sql/commands/VlnWriteCommand.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"

namespace {

constexpr uint8_t kCopiedResultMode = 3;
constexpr int kColumnCountMismatch = 57;
constexpr int kUnknownColumn = 50;

bool IsTextType(int type) {
  return type == kTypeString || type == kTypeWideString || type == kTypeMemo || type == kTypeWideMemo;
}

// One value of the source's current row into the target's new record.  A
// column of the same type takes the value as it is (as text, '' would
// become NULL and a number would keep only its displayed digits); another
// type converts from the value's text, where an empty text stays empty for
// a text column and is NULL for any other.
int16_t CopyValue(TVlnAccessor& source, int sourceColumn, TVlnAccessor& target, int column) {
  TVlnVariant value;
  int16_t status = source.GetFieldData(sourceColumn, value);
  if (status < 0) return status;
  const int type = target.GetRelation()->ColumnType(column);
  if (value.VType == ValueType::Null || value.VType == ValueType::None ||
      source.GetRelation()->ColumnType(sourceColumn) == type)
    return target.SetFieldValue(column, value);
  const bool emptyIsNull = !IsTextType(type);
  if (type == kTypeWideString || type == kTypeWideMemo) {
    std::u16string text;
    status = source.GetFieldText(sourceColumn, text);
    return status < 0 ? status : target.SetFieldAsWideString(column, text, emptyIsNull);
  }
  std::string text;
  status = source.GetFieldAsString(sourceColumn, text);
  return status < 0 ? status : target.SetFieldAsString(column, text, emptyIsNull);
}

}  // namespace

TVlnSqlInsertCommand& TVlnInsertCommand::Model() const { return static_cast<TVlnSqlInsertCommand&>(*ModelNode); }

int TVlnInsertCommand::Init() {
  if (splitQuery_) return SubCommands->Init();
  if (!Model().Query) return 0;
  // The source query runs as the sub-query; the model reads its result as
  // a table of its own.
  splitModel_ = std::move(Model().Query);
  splitQuery_ = static_cast<TVlnQuery*>(AddSubQuery(*splitModel_, ModelNode));
  splitQuery_->ResultMode = kCopiedResultMode;
  Model().SetSourceTable("SplitQuery");
  return SubCommands->Init();
}

void TVlnInsertCommand::ResolveSubQueryNames() {
  if (splitQuery_ && splitQuery_->GetResultRelation())
    Model().SetSourceTable(splitQuery_->GetResultRelation()->Name());
}

int TVlnInsertCommand::OpenTables() {
  const int opened = TVlnWriteCommand::OpenTables();
  TVlnSqlInsertCommand& model = Model();
  int valueCount = 0;
  if (splitQuery_) {
    TVlnRelation* source = splitQuery_->GetResultRelation();
    valueCount = source ? source->ColumnCount() : 0;
  } else {
    valueCount = model.GetValueCount();
    if (valueCount == 0 || (model.GetColumnCount() > 0 && model.GetColumnCount() != valueCount)) {
      if (Session->Services()) Session->Services()->SetError(kColumnCountMismatch, std::u16string());
      return -64;
    }
  }
  if (opened < 0 || model.GetColumnCount() > 0) return opened;
  TVlnRelation* target = Session->GetRelation(Session->FindTable(model.TableName));
  if (!target) return opened;
  const int count = std::min(target->ColumnCount(), valueCount);
  for (int c = 1; c <= count; ++c) {
    auto column = std::make_unique<TVlnSimpleFactor>();
    column->SetColumn(hvAnsiToWide(target->ColumnName(c)));
    model.AddColumn(std::make_unique<TVlnExpression>(std::move(column)));
  }
  return opened;
}

int TVlnInsertCommand::CopySource(int targetSlot) {
  TVlnRelation* target = Session->GetRelation(targetSlot);
  TVlnRelation* source = splitQuery_->GetResultRelation();
  const int sourceSlot = source ? Session->FindTable(source->Name()) : 0;
  if (!target || sourceSlot <= 0) return -1;
  std::vector<int16_t> columnMap(static_cast<size_t>(target->ColumnCount()), 0);
  TVlnSqlInsertCommand& model = Model();
  for (int i = 0; i < model.GetColumnCount(); ++i) {
    const std::u16string name = model.GetColumnName(i);
    const int column = target->ColumnNoFromSpec(hvWideToAnsi(name));
    if (column < 1) {
      if (Session->Services()) Session->Services()->SetError(kUnknownColumn, name);
      return -10;
    }
    columnMap[static_cast<size_t>(column - 1)] = static_cast<int16_t>(i + 1);
  }
  TVlnAccessor reader(Session->GetSessionNumber(), "InsertCommand_Source", static_cast<uint16_t>(sourceSlot));
  TVlnAccessor accessor(Session->GetSessionNumber(), "InsertCommand_Target", static_cast<uint16_t>(targetSlot));
  const int32_t before = target->GetRecordCount();
  const int32_t copied = CopyRows(reader, accessor, columnMap);
  if (copied < 0 && Session->InTransaction()) {
    // The appended records are the last ones: from the end, each deletion
    // fills its gap with a record the undo has already dealt with.
    const int32_t appended = target->GetRecordCount() - before;
    Undo(appended > 0 ? static_cast<size_t>(appended) : 0, [&](size_t i) -> int16_t {
      const int16_t status = accessor.GoToRecord(before + 1 + static_cast<int32_t>(i));
      return status < 0 ? status : accessor.Delete();
    });
  }
  return copied;
}

int32_t TVlnInsertCommand::CopyRows(TVlnAccessor& source, TVlnAccessor& target, const std::vector<int16_t>& columnMap) {
  TVlnRelation* from = source.GetRelation();
  TVlnRelation* to = target.GetRelation();
  if (!from || !to) return -1;
  int16_t status = to->WriteLock();
  if (status < 0) return status;
  status = from->ReadLock();
  if (status < 0) {
    to->ReleaseWriteLock();
    return status;
  }
  std::string failedColumn;
  int32_t copied = 0;
  Session->AbortFlag = false;
  for (int16_t step = source.First(); step >= 0 && status >= 0; step = source.Next()) {
    if (Session->UserBreak()) {
      status = -vleCancelled;
      break;
    }
    status = target.Append();
    for (size_t i = 0; i < columnMap.size() && status >= 0; ++i) {
      const int column = static_cast<int>(i) + 1;
      if (columnMap[i] <= 0 || to->ColumnType(column) == kTypeRecordId) continue;
      status = CopyValue(source, columnMap[i], target, column);
      if (status < 0) failedColumn = to->ColumnName(column);
    }
    if (status >= 0)
      status = VlnRecalcRecord(target.SessionNumber(), target.Slot(), target.GetRecordBuffer(), kRecalcBeforeStore);
    if (status >= 0) status = target.Post();
    if (status < 0) target.Cancel();
    else ++copied;
  }
  from->ReleaseReadLock();
  to->Flush();
  to->ReleaseWriteLock();
  Session->AbortFlag = false;
  if (status >= 0) return copied;
  // The table records why it refused a row; a value that did not fit its
  // column is recorded here.
  TVlnServices* services = Session->Services();
  if (services && (services->ErrorNumber() == 0 || !failedColumn.empty()))
    services->SetError(-status, hvAnsiToWide(failedColumn.empty() ? to->Name() : failedColumn));
  return status;
}

int TVlnInsertCommand::InsertValues() {
  TVlnAccessor* accessor = TargetAccessor();
  if (!accessor) return -1;
  const int16_t appended = accessor->Append();
  if (appended < 0) return appended;
  try {
    Model().TransferValues();
  } catch (const EVlnEngine& e) {
    accessor->Cancel();
    return RecordError(e);
  } catch (...) {
    accessor->Cancel();
    throw;
  }
  const int16_t posted = accessor->Post();
  if (posted < 0) {
    accessor->Cancel();
    return posted;
  }
  return 1;
}

int TVlnInsertCommand::Execute() {
  const int sub = TVlnWriteCommand::Execute();
  if (sub < 0) return sub;
  const int slot = Session->FindTable(Model().TableName);
  if (slot <= 0) return -1;
  try {
    return splitQuery_ ? CopySource(slot) : InsertValues();
  } catch (const EVlnEngine& e) {
    return RecordError(e);
  }
}
