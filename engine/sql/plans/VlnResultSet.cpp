// The result set's set-up, open and close, navigation, locks and the
// operations that are plain answers or go to the base relation; see
// VlnResultSet.h.
#include "engine/sql/plans/VlnResultSet.h"

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnServices.h"
#include "engine/sql/plans/VlnQueryExecutionPlan.h"
#include "engine/sql/plans/VlnRowImageFile.h"
#include "foundation/VlnCommon.h"
#include "foundation/VlnErrors.h"

namespace {

[[noreturn]] void Unsupported() { VlnRaiseEngineError(vleLevelUnsupported); }

}  // namespace

TVlnColumnOrigin::TVlnColumnOrigin(std::unique_ptr<TVlnContextCalculation> calculation)
    : Kind(kOriginCalculated), Calculation(std::move(calculation)) {}

TVlnColumnOrigin::~TVlnColumnOrigin() = default;

TVlnResultSet::TVlnResultSet(TVlnLocalSession* session, const std::string& name)
    : TVlnRelation(session ? session->Services() : nullptr), session_(session), name_(name) {
  TVlnRelation::ResetName();
}

TVlnResultSet::~TVlnResultSet() {
  CloseAndRelease();
  // The plan walks the context's accessors: it goes first.
  plan_.reset();
  context_.reset();
}

// --- set-up -------------------------------------------------------------------------------

void TVlnResultSet::SetColumns(std::vector<std::unique_ptr<TVlnColumnDef>> columns,
                               std::vector<std::unique_ptr<TVlnColumnOrigin>> origins) {
  ClearColumns();
  for (auto& column : columns) Columns.Add(std::move(column));
  origins_ = std::move(origins);
  // A column without an origin of its own reads its source column.
  while (origins_.size() < static_cast<size_t>(Columns.Count())) origins_.push_back(std::make_unique<TVlnColumnOrigin>());
  AnalyzeColumns();
}

void TVlnResultSet::SetContext(std::unique_ptr<TVlnDbContext> context) {
  AttachCallbacks(false);
  context_ = std::move(context);
}

void TVlnResultSet::SetPlan(std::unique_ptr<TVlnQueryExecutionPlan> plan) {
  plan_ = std::move(plan);
  AttachCallbacks(true);
  tableSet_ = TVlnTableSet{};
  if (context_) context_->GetTableSet(tableSet_);
  VlnSetToList(tableSet_, tableList_);
  rows_.Reset(context_ ? std::max(1, context_->Count()) : 1);
}

void TVlnResultSet::AttachCallbacks(bool attach) {
  if (!context_) return;
  for (int i = 0; i < context_->Count(); ++i) {
    TVlnAccessor* accessor = context_->GetAccessorAt(i);
    if (!accessor) continue;
    if (attach)
      accessor->SetRenumberEvent(
          [this](TVlnAccessor& a, int32_t newNo, int32_t oldNo) { OnBaseRecordChanged(a, newNo, oldNo); });
    else
      accessor->SetRenumberEvent(nullptr);
  }
}

const TVlnColumnOrigin* TVlnResultSet::Origin(int column) const {
  if (column < 1 || column > static_cast<int>(origins_.size())) return nullptr;
  return origins_[static_cast<size_t>(column - 1)].get();
}

TVlnAccessor& TVlnResultSet::BaseAccessor() const {
  TVlnAccessor* accessor = context_ ? context_->GetAccessorAt(0) : nullptr;
  if (!accessor) Unsupported();
  return *accessor;
}

TVlnRelation& TVlnResultSet::BaseRelation() const {
  TVlnRelation* relation = BaseAccessor().GetRelation();
  if (!relation) Unsupported();
  return *relation;
}

int16_t TVlnResultSet::RecordError(const EVlnEngine& e) {
  if (Services()) Services()->SetError(e.ErrorNumber(), e.Description());
  return static_cast<int16_t>(-e.ErrorNumber());
}

// --- columns, open and close ----------------------------------------------------------------

void TVlnResultSet::ClearColumns() {
  TVlnRelation::ClearColumns();
  origins_.clear();
}

void TVlnResultSet::AnalyzeColumns() {
  TVlnRelation::AnalyzeColumns();
  readColumnsStamp_ = 0;  // the offsets may move
  int32_t offset = 0;
  for (int i = 0; i < Columns.Count(); ++i) {
    TVlnColumnDef* def = Columns.Items(i);
    def->Offset = offset;
    offset += def->Size;
  }
}

int32_t TVlnResultSet::GetRecordSize() {
  if (Columns.Count() == 0) return 0;
  const TVlnColumnDef* last = Columns.Items(Columns.Count() - 1);
  return last->Offset + last->Size;
}

int16_t TVlnResultSet::DoOpen(int32_t) {
  RecordBuffer().assign(static_cast<size_t>(GetRecordSize()), 0);
  opened_ = true;
  return 0;
}

int16_t TVlnResultSet::DoClose() {
  if (opened_) {
    DropTemporaryIndexes();
    rows_.Release();
    DropRowImages();
    opened_ = false;
  }
  return 0;
}

// --- navigation ------------------------------------------------------------------------------

int32_t TVlnResultSet::FirstRecordNo() { return rows_.Count() > 0 ? 1 : -vleRecordNotFound; }

int32_t TVlnResultSet::NextRecordNo(int32_t n) {
  return n >= 0 && n < rows_.Count() ? n + 1 : -vleRecordNotFound;
}

int32_t TVlnResultSet::PriorRecordNo(int32_t n) {
  return n >= 2 ? n - 1 : -vleRecordNotFound;
}

int32_t TVlnResultSet::LastRecordNo() { return rows_.Count() > 0 ? rows_.Count() : -vleRecordNotFound; }

// --- what a result set does not offer ----------------------------------------------------------

int16_t TVlnResultSet::OpenIndex(int, const std::string&) { Unsupported(); }
void TVlnResultSet::CloseIndex(int) { Unsupported(); }
int16_t TVlnResultSet::DiscardChanges() { Unsupported(); }
int16_t TVlnResultSet::AssignAutoIncValue(uint8_t*) { Unsupported(); }
int16_t TVlnResultSet::NoteAutoIncValue(const uint8_t*) { Unsupported(); }
int16_t TVlnResultSet::GetTextById(int32_t, std::u16string&) { Unsupported(); }
int16_t TVlnResultSet::FulltextSearch(const std::string&, const std::u16string&, TVlnFulltextResult&, int, int32_t) {
  Unsupported();
}
int TVlnResultSet::GetUserCount() { Unsupported(); }
int16_t TVlnResultSet::TryReadLock() { Unsupported(); }
int16_t TVlnResultSet::Resynchronize(int32_t, int32_t, int64_t) { Unsupported(); }

// --- the base relation's ---------------------------------------------------------------------------

int32_t TVlnResultSet::GetCheckCount() { return BaseRelation().GetCheckCount(); }
TVlnCheckDef* TVlnResultSet::GetCheck(int32_t n) { return BaseRelation().GetCheck(n); }
int16_t TVlnResultSet::Flush() { return BaseRelation().Flush(); }
int16_t TVlnResultSet::GetStorageDirectory(std::string& directory) {
  return BaseRelation().GetStorageDirectory(directory);
}
int16_t TVlnResultSet::ReturnAutoIncValue(int32_t value) { return BaseRelation().ReturnAutoIncValue(value); }
int16_t TVlnResultSet::TryWriteLock() { return BaseRelation().TryWriteLock(); }
int16_t TVlnResultSet::ShareLock() { return BaseRelation().ShareLock(); }
int16_t TVlnResultSet::WriteLock() { return BaseRelation().WriteLock(); }
int16_t TVlnResultSet::ReleaseWriteLock() { return BaseRelation().ReleaseWriteLock(); }
int16_t TVlnResultSet::ReleaseShareLock() { return BaseRelation().ReleaseShareLock(); }

int TVlnResultSet::GetReadLockDepth() {
  return context_ && context_->Count() == 1 ? BaseRelation().GetReadLockDepth() : 0;
}

int TVlnResultSet::GetWriteLockDepth() {
  return context_ && context_->Count() == 1 ? BaseRelation().GetWriteLockDepth() : 0;
}

int TVlnResultSet::CheckForeignChanges() {
  if (!context_) return 0;
  int answer = 0;
  for (int i = 0; i < context_->Count(); ++i) {
    TVlnAccessor* accessor = context_->GetAccessorAt(i);
    TVlnRelation* relation = accessor ? accessor->GetRelation() : nullptr;
    if (!relation) continue;
    const int changed = relation->CheckForeignChanges();
    if (changed < 0) return changed;
    if (changed > 0) answer = 1;
  }
  return answer;
}

// The read lock covers every table the result reads, so that a row is
// built from one consistent state of all of them.  The set's slots are
// kept as a list in ascending order: a read takes this lock for every row.
// Inside a lock this result already holds (a loop over its rows under one
// lock) the tables are held and caught up: only the depth is counted, and
// the tables are given back when the outermost lock ends.
int16_t TVlnResultSet::ReadLock() {
  if (!session_) return 0;
  if (readLocks_ > 0) {
    ++readLocks_;
    return 0;
  }
  const int16_t status = session_->LockTableList(tableList_.data());
  if (status >= 0) ++readLocks_;
  return status;
}

void TVlnResultSet::ReleaseReadLock() {
  if (readLocks_ <= 0 || !session_) return;
  if (--readLocks_ == 0) VlnUnlockTableList(session_, tableList_);
}

int16_t TVlnResultSet::LockRecord(int32_t n, IRelationListener* listener) {
  return BaseRelation().LockRecord(rows_.FirstRecord(n), listener);
}

int16_t TVlnResultSet::UnlockRecord(int32_t n) { return BaseRelation().UnlockRecord(rows_.FirstRecord(n)); }

int16_t TVlnResultSet::RenameRecordLock(int32_t oldNo, int32_t newNo) {
  return BaseRelation().RenameRecordLock(rows_.FirstRecord(oldNo), rows_.FirstRecord(newNo));
}

// The base table calculates its own columns when the change reaches it;
// the result's record has another layout and is not handed down.
int16_t TVlnResultSet::CalculateRecord(uint8_t*, uint8_t) { return 0; }

int16_t TVlnResultSet::GetTableKeyDescriptor(TVlnKeyDescriptor& descriptor) {
  if (HasIdColumn()) {
    int sourceColumn = 0;
    if (TVlnRelation* source = SourceOf(IdColumn, sourceColumn)) return source->GetTableKeyDescriptor(descriptor);
  }
  descriptor = TVlnKeyDescriptor{};
  return 0;
}
