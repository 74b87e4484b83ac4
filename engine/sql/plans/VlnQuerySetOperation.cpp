// Set operations of a query: splitting the operands, pairing their
// columns, the "SetOpResult" table with its index, and the runs of
// UNION (copying both operands) and of INTERSECT and EXCEPT (walking the
// left operand in key order and looking each row up in the right one).
#include "engine/sql/plans/VlnQuerySetOperation.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/relations/relation/VlnColumns.h"
#include "engine/relations/relation/VlnIndexDefinition.h"
#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/session/VlnVirtualRelation.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnServices.h"
#include "engine/sql/plans/VlnDistinctKeys.h"
#include "engine/sql/plans/VlnResultSet.h"
#include "engine/sql/plans/VlnSetOperationColumns.h"
#include "engine/sql/statements/VlnQuery.h"
#include "engine/sql/statements/VlnSqlQuery.h"
#include "foundation/VlnCollation.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"

namespace {

constexpr int kResultLevel = 5;
constexpr const char* kSplitName = "SplitQuery";

bool IsStoredInRecord(int type) {
  return type != kTypeMemo && type != kTypeBlob && type != kTypeRelation && type != kTypeWideMemo;
}

}  // namespace

TVlnSetOperation::TVlnSetOperation(TVlnQuery& query) : query_(query) {}
TVlnSetOperation::~TVlnSetOperation() = default;

bool TVlnSetOperation::Applies(const TVlnSqlTableExpression& expression) {
  return expression.Next != nullptr || expression.Term->Next != nullptr;
}

// ---- splitting the operands ---------------------------------------------------------

TVlnSetOperation::Operand TVlnSetOperation::SplitExpression(std::unique_ptr<TVlnSqlTableExpression> expression,
                                                            TVlnSqlTableSimplePrimitive*& placeholder) {
  TVlnSqlQuery& model = query_.GetModel();
  auto sub = std::make_unique<TVlnSqlQuery>(model.Session, &model, std::move(expression));
  sub->Complete();
  Operand operand;
  operand.primitive = placeholder;
  operand.query = static_cast<TVlnQuery*>(query_.AddSubQuery(*sub, &model));
  models_.push_back(std::move(sub));
  return operand;
}

TVlnSetOperation::Operand TVlnSetOperation::OperandOf(std::unique_ptr<TVlnSqlTablePrimitive>& primitive) {
  auto* simple = dynamic_cast<TVlnSqlTableSimplePrimitive*>(primitive.get());
  if (simple && simple->IsNamedTable()) return Operand{simple, nullptr, 0};
  std::unique_ptr<TVlnSqlTableExpression> expression;
  if (simple && simple->TableExpression) {
    expression = std::move(simple->TableExpression);
  } else {
    expression = std::make_unique<TVlnSqlTableExpression>(std::make_unique<TVlnSqlTableTerm>(std::move(primitive)));
  }
  auto placeholder = std::make_unique<TVlnSqlTableSimplePrimitive>(kSplitName);
  TVlnSqlTableSimplePrimitive* kept = placeholder.get();
  primitive = std::move(placeholder);
  return SplitExpression(std::move(expression), kept);
}

std::unique_ptr<TVlnSqlTablePrimitive> TVlnSetOperation::OperandFrom(std::unique_ptr<TVlnSqlTableExpression> expression,
                                                                     Operand& operand) {
  if (!expression->Next && !expression->Term->Next) {
    std::unique_ptr<TVlnSqlTablePrimitive> primitive = std::move(expression->Term->Primitive);
    operand = OperandOf(primitive);
    return primitive;
  }
  auto placeholder = std::make_unique<TVlnSqlTableSimplePrimitive>(kSplitName);
  TVlnSqlTableSimplePrimitive* kept = placeholder.get();
  operand = SplitExpression(std::move(expression), kept);
  return placeholder;
}

int TVlnSetOperation::Split() {
  if (split_) return 0;
  split_ = true;
  std::unique_ptr<TVlnSqlTableExpression>& top = query_.GetModel().TableExpression;
  // Operators of one level group from the left, as in standard SQL: the
  // last operand is the right one, everything before it the left one.
  std::unique_ptr<TVlnSqlTableExpression> right;
  std::unique_ptr<std::vector<std::string>> corresponding;
  if (top->Next) {
    TVlnSqlTableExpression* before = top.get();
    while (before->Next->Next) before = before->Next.get();
    kind_ = before->IsUnion ? kUnion : kExcept;
    all_ = before->All;
    corresponding = std::move(before->CorrespondingColumns);
    right = std::move(before->Next);
  } else {
    TVlnSqlTableTerm* before = top->Term.get();
    while (before->Next->Next) before = before->Next.get();
    kind_ = kIntersect;
    all_ = before->All;
    corresponding = std::move(before->CorrespondingColumns);
    right = std::make_unique<TVlnSqlTableExpression>(std::move(before->Next));
  }
  std::unique_ptr<TVlnSqlTableExpression> left = std::move(top);
  try {
    top = std::make_unique<TVlnSqlTableExpression>(
        std::make_unique<TVlnSqlTableTerm>(OperandFrom(std::move(left), left_)));
    std::unique_ptr<TVlnSqlTablePrimitive> second = OperandFrom(std::move(right), right_);
    if (kind_ == kIntersect) {
      top->Term->SetNext(std::make_unique<TVlnSqlTableTerm>(std::move(second)));
      top->Term->All = all_;
      top->Term->CorrespondingColumns = std::move(corresponding);
      corresponding_ = top->Term->CorrespondingColumns.get();
    } else {
      top->SetNext(std::make_unique<TVlnSqlTableExpression>(std::make_unique<TVlnSqlTableTerm>(std::move(second))));
      top->IsUnion = kind_ == kUnion;
      top->All = all_;
      top->CorrespondingColumns = std::move(corresponding);
      corresponding_ = top->CorrespondingColumns.get();
    }
  } catch (const EVlnEngine& e) {
    return query_.RecordError(e);
  }
  return 0;
}

void TVlnSetOperation::ResolveNames() {
  for (Operand* operand : {&left_, &right_}) {
    if (!operand->query || !operand->primitive) continue;
    TVlnRelation* result = operand->query->GetResultRelation();
    operand->primitive->TableName = result ? result->Name() : kSplitName;
  }
}

int TVlnSetOperation::OpenOperands() {
  query_.Context = std::make_unique<TVlnDbContext>(query_.Session, false);
  for (Operand* operand : {&left_, &right_}) {
    if (operand->query) {
      operand->slot = operand->query->GetResultSlot();
      if (operand->slot < 1) return -58;
    } else {
      operand->slot = query_.OpenAlias(operand->primitive->TableName);
      if (operand->slot < 0) return operand->slot;
    }
  }
  return 0;
}

// ---- columns and the result table ----------------------------------------------------

void TVlnSetOperation::MapColumns() {
  TVlnLocalSession& session = *query_.Session;
  TVlnRelation& left = *session.GetRelation(left_.slot);
  TVlnRelation& right = *session.GetRelation(right_.slot);
  leftColumns_.clear();
  rightColumns_.clear();
  if (!corresponding_) {
    if (left.ColumnCount() != right.ColumnCount()) VlnRaiseEngineError(57);
    for (int c = 1; c <= left.ColumnCount(); ++c) {
      leftColumns_.push_back(c);
      rightColumns_.push_back(c);
    }
    return;
  }
  auto pair = [&](const std::string& name, int leftColumn) {
    const int l = leftColumn > 0 ? leftColumn : left.FindColumn(name);
    const int r = right.FindColumn(name);
    if (l < 1 || r < 1) VlnRaiseEngineError(50, name);
    leftColumns_.push_back(l);
    rightColumns_.push_back(r);
  };
  if (corresponding_->empty()) {
    for (int c = 1; c <= left.ColumnCount(); ++c) pair(left.ColumnName(c), c);
  } else {
    for (const std::string& name : *corresponding_) pair(name, 0);
  }
}

int TVlnSetOperation::CreateResultTable() {
  TVlnLocalSession& session = *query_.Session;
  TVlnRelation& left = *session.GetRelation(left_.slot);
  TVlnRelation& right = *session.GetRelation(right_.slot);
  TVlnSolver* solver = session.Services() ? session.Services()->Solver() : nullptr;
  TVlnFieldSpecList columns;
  for (size_t i = 0; i < leftColumns_.size(); ++i) {
    const TVlnColumnDef& a = *left.ColumnDef(leftColumns_[i]);
    const TVlnColumnDef& b = *right.ColumnDef(rightColumns_[i]);
    std::unique_ptr<TVlnColumnDef> merged = VlnMergeSetColumns(a, b, solver);
    TVlnFieldSpec description;
    VlnFillColumnInfo(static_cast<int16_t>(i + 1), *merged, kResultLevel, description);
    columns.push_back(description);
  }
  return session.CreateTemporaryTable("SetOpResult", columns);
}

std::u16string TVlnSetOperation::OrderKeyText() {
  TVlnRelation& result = *query_.GetResultRelation();
  std::u16string text;
  for (const auto& item : query_.GetModel().SortSpecifications.Items) {
    int column = item->QualifierLength ? 0 : result.FindColumn(item->Name);
    if (column < 1 && !item->Name.empty() &&
        std::all_of(item->Name.begin(), item->Name.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
        item->Name.size() < 6) {
      column = std::stoi(item->Name);
      if (column > result.ColumnCount()) column = 0;
    }
    if (column < 1) VlnRaiseEngineError(50, item->Name);
    if (!IsStoredInRecord(result.ColumnType(column))) VlnRaiseEngineError(162, item->Name);
    if (!text.empty()) text += u",";
    text += (item->Ascending ? u"$" : u"-$") + hvAnsiToWide(std::to_string(column));
  }
  return text;
}

std::u16string TVlnSetOperation::ColumnKeyText(TVlnRelation& relation, const std::vector<int>& columns) {
  std::u16string text;
  for (int column : columns) {
    if (!IsStoredInRecord(relation.ColumnType(column))) continue;
    if (!text.empty()) text += u",";
    text += u"$" + hvAnsiToWide(std::to_string(column));
  }
  return text;
}

int TVlnSetOperation::CreateResultIndex(const std::u16string& text, bool unique) {
  TVlnRelation& result = *query_.GetResultRelation();
  TVlnKeyDescriptor descriptor;
  const int16_t compiled = VlnIndexKeyDescriptor(result, text, descriptor);
  if (compiled < 0) return compiled;
  return result.CreateTempIndex(descriptor, unique);
}

int TVlnSetOperation::PrepareResult() {
  TVlnLocalSession& session = *query_.Session;
  query_.ResultKind = kind_;
  int slot = 0;
  try {
    MapColumns();
    slot = CreateResultTable();
    if (slot < 1) return slot < 0 ? slot : -60;
    query_.HoldResult(session.GetRelation(slot), slot);
    const bool ordered = query_.GetModel().SortSpecifications.GetCount() > 0;
    const std::u16string order = ordered ? OrderKeyText() : std::u16string();
    int index = -1;
    std::vector<int> every(leftColumns_.size());
    for (size_t i = 0; i < every.size(); ++i) every[i] = static_cast<int>(i) + 1;
    distinctText_ = ColumnKeyText(*query_.GetResultRelation(), every);
    const bool distinctUnion = kind_ == kUnion && !all_;
    if (!distinctText_.empty()) {
      const int16_t compiled = VlnIndexKeyDescriptor(*query_.GetResultRelation(), distinctText_, distinctKey_);
      // INTERSECT and EXCEPT still have their operands' indexes.
      if (compiled < 0 && distinctUnion) return compiled;
      if (compiled < 0) distinctText_.clear();
    }
    if (distinctUnion) {
      // The statement's unprepare releases the result held so far.
      if (distinctText_.empty()) return -60;
      // The rows' columns after the order keep equal orders in the order
      // of their values.
      if (ordered) index = CreateResultIndex(order + u"," + distinctText_, false);
    } else if (ordered) {
      index = CreateResultIndex(order, false);
    }
    if (index < 0 && ordered) return index == -1 ? -60 : index;
    if (ordered) query_.OrderIndex = static_cast<uint8_t>(index);
  } catch (const EVlnEngine& e) {
    return query_.RecordError(e);
  }
  return 0;
}

// ---- runs ----------------------------------------------------------------------------

int TVlnSetOperation::Run() {
  TVlnRelation* result = query_.GetResultRelation();
  if (!result) return 0;
  const int16_t emptied = result->GetRecordCount() > 0 ? result->DeleteAllRecords() : int16_t{0};
  if (emptied < 0) return emptied;
  try {
    return kind_ == kUnion ? RunUnion() : RunIntersectExcept();
  } catch (const EVlnEngine& e) {
    return query_.RecordError(e);
  }
}

namespace {

TVlnColumnPairList PairsOf(const std::vector<int>& sourceColumns) {
  TVlnColumnPairList pairs{};
  pairs[0] = static_cast<int16_t>(sourceColumns.size());
  for (size_t i = 0; i < sourceColumns.size(); ++i) {
    pairs[i + 1] = static_cast<int16_t>(sourceColumns[i]);
    pairs[kMaxColumnPairs + i + 1] = static_cast<int16_t>(i + 1);
  }
  return pairs;
}

bool IsWholeNumber(int type) { return type == kTypeLongInt || type == kTypeSmallInt || type == kTypeByte; }

// Whether every pair goes across as it is stored and the result calculates
// nothing: a whole number of one type on both sides, or a text of one type
// and width that is nullable on both sides or on neither.  A row then goes
// across column by column, without the accessor's look-ups of both
// relations, its text form of every value and its passes for calculated
// columns on every row.
bool StoredAlike(TVlnRelation& source, TVlnRelation& result, const std::vector<int>& sourceColumns) {
  for (int c = 1; c <= result.ColumnCount(); ++c)
    if (result.IsColumnCalculated(c)) return false;
  for (size_t i = 0; i < sourceColumns.size(); ++i) {
    const TVlnColumnDef* from = source.ColumnDef(sourceColumns[i]);
    const TVlnColumnDef* to = result.ColumnDef(static_cast<int>(i) + 1);
    if (!from || !to || from->ColumnType != to->ColumnType) return false;
    if (IsWholeNumber(from->ColumnType)) continue;
    if (!VlnIsTextType(from->ColumnType) || from->DataSize() != to->DataSize() || from->IsNullable() != to->IsNullable())
      return false;
  }
  return true;
}

// One pair of a row StoredAlike takes: a whole number as the number (empty
// stays empty, as through the text), a text as its bytes.
void CopyStored(TVlnRelation& source, const uint8_t* record, int s, TVlnRelation& result, uint8_t* target, int t) {
  if (TVlnAccessor::CopyWholeNumberInto(source, record, s, result, target, t)) return;
  result.AssignField(record, *source.ColumnDef(s), source.GetLevel(), target, t);
}

// The rows an operand holds as the run starts: room for the distinct keys
// made ahead, never a limit (an operand filled on the way counts none).
size_t OperandRows(TVlnLocalSession& session, int slot) {
  TVlnRelation* relation = session.GetRelation(slot);
  const int32_t count = relation ? relation->GetRecordCount() : 0;
  return count > 0 ? static_cast<size_t>(count) : 0;
}

}  // namespace

int TVlnSetOperation::RunUnion() {
  if (all_) {
    const auto every = [](const uint8_t*) { return kInsert; };
    const int left = ReadOperand(left_.slot, leftColumns_, every);
    return left < 0 ? left : ReadOperand(right_.slot, rightColumns_, every);
  }
  const size_t budget = static_cast<size_t>(query_.Session->CacheShare) * 1024;
  auto distinct = std::make_unique<TVlnDistinctKeys>(*query_.GetResultRelation(), distinctKey_, budget);
  distinct->Expect(OperandRows(*query_.Session, left_.slot) + OperandRows(*query_.Session, right_.slot));
  const auto once = [&](const uint8_t* record) -> int {
    if (!distinct) return kInsert;
    switch (distinct->Add(record)) {
      case TVlnDistinctKeys::Added::kNew:
        return kInsert;
      case TVlnDistinctKeys::Added::kSeen:
        return kSkip;
      case TVlnDistinctKeys::Added::kFull:
        break;
    }
    // Past the share the result's own unique index, built over the
    // distinct rows kept so far, refuses the duplicates from here on.
    distinct.reset();
    const int index = CreateResultIndex(distinctText_, true);
    return index < 0 ? (index == -1 ? -60 : index) : kInsert;
  };
  const int left = ReadOperand(left_.slot, leftColumns_, once);
  return left < 0 ? left : ReadOperand(right_.slot, rightColumns_, once);
}

// The result is this statement's own temporary table, which nobody reads
// before the run ends: it is not flushed on the way, as a copy between
// tables is every hundred rows, and both locks are taken once for the run.
int TVlnSetOperation::ReadOperand(int slot, const std::vector<int>& columns,
                                  const std::function<int(const uint8_t*)>& decide) {
  TVlnLocalSession& session = *query_.Session;
  TVlnRelation* source = session.GetRelation(slot);
  TVlnRelation* result = query_.GetResultRelation();
  if (!source || !result) return -vleBadTableName;
  const uint16_t number = static_cast<uint16_t>(session.GetSessionNumber());
  TVlnAccessor from(number, "SetOperationOperand", static_cast<uint16_t>(slot));
  TVlnAccessor to(number, "SetOperationResult", static_cast<uint16_t>(query_.GetResultSlot()));
  const TVlnColumnPairList pairs = PairsOf(columns);
  const bool alike = StoredAlike(*source, *result, columns);
  // On the stored road every new row starts out as the same record (the
  // result calculates nothing and numbers no rows): it is made once and
  // copied for each row, and the row goes straight into the table, as the
  // accessor's insert would take it with nothing to calculate.
  const bool fromBlank = alike && !result->HasIdColumn();
  // A sub-query's rows on that road are read straight from its result set
  // into one buffer: the accessor's step would take the locks held here
  // again, ask its filter and copy the row once more, for every row.
  auto* rows = fromBlank ? dynamic_cast<TVlnResultSet*>(source) : nullptr;
  const size_t recordSize = static_cast<size_t>(result->GetRecordSize());
  std::vector<uint8_t> blank, row, read(rows ? static_cast<size_t>(source->GetRecordSize()) + 1 : 0);
  int status = source->ReadLock();
  if (status < 0) return status;
  status = result->WriteLock();
  if (status < 0) {
    source->ReleaseReadLock();
    return status;
  }
  result->SuspendNotifications(false);
  // The result's appends under the lock held here, without the per-row
  // lock, rules and journal, where the table has none of those to mind.
  auto* table = fromBlank ? dynamic_cast<TVlnTable*>(result) : nullptr;
  const bool held = table && table->TakesHeldAppends();
  int32_t n = 1;
  const auto nextRow = [&]() -> int16_t {
    if (!rows) return n == 1 ? from.First() : from.Next();
    if (n > rows->GetRecordCount()) return -vleRecordNotFound;
    // A row whose calculation fails reads as built, its value NULL, as
    // through the accessor.
    const int16_t got = rows->ReadRecord(n, read.data());
    return got == -vleRecordNotFound ? got : int16_t{0};
  };
  int16_t step = nextRow();
  for (; step == 0; ++n, step = nextRow()) {
    const uint8_t* record = rows ? read.data() : alike ? from.GetRecordBuffer() : nullptr;
    int32_t written = 0;
    uint8_t* made = nullptr;
    if (fromBlank) {
      if (blank.empty()) {
        written = to.ResetBuffer(true);
        if (written >= 0) {
          blank.assign(recordSize + 1, 0);
          std::memcpy(blank.data(), to.GetRecordBuffer(), recordSize);
        }
      }
      if (written >= 0) {
        row = blank;
        made = row.data();
        for (size_t i = 0; i < columns.size(); ++i)
          CopyStored(*source, record, columns[i], *result, made, static_cast<int>(i) + 1);
      }
    } else {
      written = to.ResetBuffer(true);
      if (written >= 0 && alike) {
        for (size_t i = 0; i < columns.size(); ++i)
          CopyStored(*source, record, columns[i], *result, to.GetRecordBuffer(), static_cast<int>(i) + 1);
      } else if (written >= 0) {
        written = to.CopyValuesFrom(from, pairs);
      }
      if (written >= 0) made = to.GetRecordBuffer();
    }
    if (written >= 0) {
      const int decided = decide(made);
      if (decided == kSkip) continue;
      if (decided != kInsert) {
        status = decided;
        break;
      }
      if (fromBlank) {
        written = held ? table->AppendHeldRecord(made) : result->AppendRecord(made, nullptr);
        if (written == 0) written = -vleRecordNotFound;
      } else {
        written = to.InsertRecord();
      }
    }
    if (written < 0 && written != -vleNotUnique) {
      status = written;
      break;
    }
  }
  if (status >= 0 && step < 0 && step != -vleRecordNotFound) status = step;
  result->SuspendNotifications(true);
  result->ReleaseWriteLock();
  source->ReleaseReadLock();
  return status < 0 || status == kPassedTheShare ? status : 0;
}

int TVlnSetOperation::RunIntersectExceptInMemory() {
  // Both operands' keys share the share.
  const size_t budget = static_cast<size_t>(query_.Session->CacheShare) * 1024 / 2;
  TVlnRelation& result = *query_.GetResultRelation();
  TVlnDistinctKeys right(result, distinctKey_, budget), taken(result, distinctKey_, budget);
  right.Expect(OperandRows(*query_.Session, right_.slot));
  taken.Expect(OperandRows(*query_.Session, left_.slot));
  int status = ReadOperand(right_.slot, rightColumns_, [&](const uint8_t* record) {
    return right.Add(record) == TVlnDistinctKeys::Added::kFull ? kPassedTheShare : kSkip;
  });
  if (status != 0) return status;
  const bool intersect = kind_ == kIntersect;
  return ReadOperand(left_.slot, leftColumns_, [&](const uint8_t* record) {
    const int64_t matches = right.CountOf(record);
    // How often this row came before, this one not counted.
    const int64_t before = taken.CountOf(record);
    if (taken.Add(record) == TVlnDistinctKeys::Added::kFull) return kPassedTheShare;
    // ALL keeps a row as often as standard SQL does: min(m, n) times for
    // INTERSECT, max(m - n, 0) times for EXCEPT.
    const bool keep = all_ ? (intersect ? before < matches : before >= matches)
                           : (before == 0 && (intersect ? matches > 0 : matches == 0));
    return keep ? kInsert : kSkip;
  });
}

namespace {

// The relation that owns the indexes an alias relation shows: an index
// built through the alias would compare through it after it is gone.
TVlnRelation& IndexOwner(TVlnRelation& relation) {
  TVlnRelation* owner = &relation;
  while (auto* alias = dynamic_cast<TVlnVirtualRelation*>(owner)) owner = alias->GetWrapped();
  return *owner;
}

// An index of the relation with exactly the mapped columns: found, or
// built for this run (made true) and dropped by the caller afterwards.
int OperandIndex(TVlnRelation& relation, const std::u16string& text, TVlnKeyDescriptor& descriptor, bool& made) {
  made = false;
  const int16_t compiled = VlnIndexKeyDescriptor(relation, text, descriptor);
  if (compiled < 0) return compiled;
  int index = relation.FindOrCreateIndex(descriptor, true, false);
  if (index < 0) {
    index = relation.CreateTempIndex(descriptor, false);
    made = index >= 0;
  }
  return index < 0 ? -vleIndexMissing : index;
}

// Drops the indexes a run built on its operands when it ends: another
// process writing the table would not keep them up to date.
class TVlnRunIndexes {
 public:
  ~TVlnRunIndexes() {
    for (const auto& [relation, slot] : made_) {
      if (relation->MayDropIndex(slot) != 0) continue;
      // Under a read lock, as it was built: the session's unlock thread
      // flushes an idle table's indexes and keeps away only from a table
      // inside a lock bracket.
      const bool locked = relation->ReadLock() >= 0;
      relation->DropIndexFile(slot);
      relation->NotifyIndexChanged(slot);
      if (locked) relation->ReleaseReadLock();
    }
  }
  void Add(TVlnRelation& relation, int slot) { made_.emplace_back(&relation, slot); }

 private:
  std::vector<std::pair<TVlnRelation*, int>> made_;
};

// Closes (and so drops) the operand copies of a run when it ends.
class TVlnRunCopies {
 public:
  explicit TVlnRunCopies(TVlnLocalSession& session) : session_(session) {}
  ~TVlnRunCopies() {
    for (int slot : slots_) session_.CloseTable(slot, false, true);
  }
  void Add(int slot) { slots_.push_back(slot); }

 private:
  TVlnLocalSession& session_;
  std::vector<int> slots_;
};

}  // namespace

int TVlnSetOperation::CopyOperand() {
  TVlnLocalSession& session = *query_.Session;
  TVlnRelation& result = *query_.GetResultRelation();
  TVlnFieldSpecList columns;
  for (int c = 1; c <= result.ColumnCount(); ++c) {
    TVlnFieldSpec description;
    VlnFillColumnInfo(static_cast<int16_t>(c), *result.ColumnDef(c), kResultLevel, description);
    columns.push_back(description);
  }
  return session.CreateTemporaryTable("SetOpOperand", columns);
}

int TVlnSetOperation::RunIntersectExcept() {
  if (!distinctText_.empty()) {
    const int inMemory = RunIntersectExceptInMemory();
    if (inMemory != kPassedTheShare) return inMemory;
    // The rows kept so far go; the operands' indexes decide instead.
    TVlnRelation& result = *query_.GetResultRelation();
    const int16_t emptied = result.GetRecordCount() > 0 ? result.DeleteAllRecords() : int16_t{0};
    if (emptied < 0) return emptied;
  }
  return RunIntersectExceptByIndexes();
}

int TVlnSetOperation::RunIntersectExceptByIndexes() {
  TVlnLocalSession& session = *query_.Session;
  TVlnRunCopies copies(session);
  Side sides[2] = {{left_.slot, leftColumns_}, {right_.slot, rightColumns_}};
  for (Side& side : sides) {
    if (!dynamic_cast<TVlnResultSet*>(&IndexOwner(*session.GetRelation(side.slot)))) continue;
    const int copy = CopyOperand();
    if (copy < 1) return copy < 0 ? copy : -60;
    copies.Add(copy);
    const int32_t copied = session.CopyRecords(side.slot, copy, nullptr, u"", PairsOf(side.columns));
    if (copied < 0) return copied;
    side.slot = copy;
    for (size_t i = 0; i < side.columns.size(); ++i) side.columns[i] = static_cast<int>(i) + 1;
  }
  TVlnRelation& left = IndexOwner(*session.GetRelation(sides[0].slot));
  TVlnRelation& right = IndexOwner(*session.GetRelation(sides[1].slot));
  TVlnRunIndexes built;
  TVlnKeyDescriptor leftKey, rightKey;
  bool made = false;
  const int leftIndex = OperandIndex(left, ColumnKeyText(left, sides[0].columns), leftKey, made);
  if (made) built.Add(left, leftIndex);
  if (leftIndex < 0) return leftIndex;
  const int rightIndex = OperandIndex(right, ColumnKeyText(right, sides[1].columns), rightKey, made);
  if (made) built.Add(right, rightIndex);
  if (rightIndex < 0) return rightIndex;
  return WalkLeft(sides[0], leftIndex, leftKey, sides[1], rightIndex, rightKey);
}

int TVlnSetOperation::WalkLeft(const Side& leftSide, int leftIndex, const TVlnKeyDescriptor& leftKey,
                               const Side& rightSide, int rightIndex, const TVlnKeyDescriptor& rightKey) {
  TVlnLocalSession& session = *query_.Session;
  TVlnRelation& left = IndexOwner(*session.GetRelation(leftSide.slot));
  TVlnRelation& right = IndexOwner(*session.GetRelation(rightSide.slot));
  const std::vector<int>& leftColumns = leftSide.columns;
  const std::vector<int>& rightColumns = rightSide.columns;

  const uint16_t number = static_cast<uint16_t>(session.GetSessionNumber());
  TVlnAccessor walker(number, "SetOperationLeft", static_cast<uint16_t>(leftSide.slot));
  TVlnAccessor probe(number, "SetOperationRight", static_cast<uint16_t>(rightSide.slot));
  TVlnAccessor output(number, "SetOperationResult", static_cast<uint16_t>(query_.GetResultSlot()));
  walker.SetOrder(kOrderIndex, leftIndex);
  probe.SetOrder(kOrderIndex, rightIndex);
  const TVlnColumnPairList pairs = PairsOf(leftColumns);
  const bool intersect = kind_ == kIntersect;

  const size_t keySize = static_cast<size_t>(std::max(left.MaxKeyLength(), right.MaxKeyLength())) + 64;
  std::vector<uint8_t> previous(keySize), current(keySize), wanted(keySize), found(keySize);
  std::vector<uint8_t> scratch(static_cast<size_t>(right.GetRecordSize()) + 1);
  bool first = true;
  int32_t matches = 0, taken = 0;
  for (int16_t step = walker.First(); step == 0; step = walker.Next()) {
    const uint8_t* record = walker.GetRecordBuffer();
    left.BuildKey(record, leftKey, 0, current.data());
    if (first || !left.KeysEqual(previous.data(), current.data(), leftKey)) {
      // A new distinct row: how often does the right operand hold it?
      first = false;
      previous.swap(current);
      std::fill(scratch.begin(), scratch.end(), 0);
      for (size_t i = 0; i < leftColumns.size(); ++i)
        right.AssignField(record, *left.ColumnDef(leftColumns[i]), left.GetLevel(), scratch.data(), rightColumns[i]);
      right.BuildKey(scratch.data(), rightKey, 0, wanted.data());
      matches = taken = 0;
      bool exact = true;
      const int32_t hit = probe.FindKey(rightIndex, wanted.data(), exact);
      if (hit < 0) return hit;
      if (hit > 0) {
        matches = 1;
        // ALL keeps a row as often as standard SQL does: min(m, n) times
        // for INTERSECT, max(m - n, 0) times for EXCEPT.
        while (all_ && probe.Next() == 0) {
          probe.BuildKey(rightKey, found.data());
          if (!right.KeysEqual(wanted.data(), found.data(), rightKey)) break;
          ++matches;
        }
      }
    }
    const int32_t seen = taken++;
    const bool keep =
        all_ ? (intersect ? seen < matches : seen >= matches) : (seen == 0 && (intersect ? matches > 0 : matches == 0));
    if (!keep) continue;
    int16_t status = output.ResetBuffer(true);
    if (status >= 0) status = output.CopyValuesFrom(walker, pairs);
    // A row the result refuses does not stop the walk.
    if (status >= 0) output.InsertRecord();
  }
  return 0;
}

void TVlnSetOperation::Unprepare() { left_.slot = right_.slot = 0; }
