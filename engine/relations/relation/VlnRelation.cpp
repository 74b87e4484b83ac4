// The abstract relation; see VlnRelation.h.
#include "engine/relations/relation/VlnRelation.h"

#include <algorithm>

#include "engine/relations/relation/VlnRelationList.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSolver.h"
#include "engine/session/VlnValueTypes.h"
#include "engine/storage/hvCompoundFileIntf.h"
#include "foundation/VlnCollation.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvUtils.h"

namespace {

constexpr size_t kMaxCompareLength = 255;
// Nine digits reach at most 999999999, which fits a 32-bit int, so std::stoi in ResolveColumn
// cannot throw for a number too large.
constexpr size_t kMaxNumberDigits = 9;

std::string Cut(const std::string& s) { return s.size() > kMaxCompareLength ? s.substr(0, kMaxCompareLength) : s; }

bool IsAllDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Keeps what follows the last path delimiter and drops a final ".dat" in any letter case:
// "Orders.DAT" gives "Orders", while "Orders.rel" stays whole. Only one ending is removed, so
// "a.dat.dat" gives "a.dat".
std::string VlnRelationNameOf(const std::string& fileName) {
  size_t start = 0;
  for (size_t i = 0; i < fileName.size(); ++i) {
    if (hvIsPathDelimiter(fileName[i])) start = i + 1;
  }
  std::string name = fileName.substr(start);
  if (name.size() >= 4) {
    std::string ext = name.substr(name.size() - 4);
    // Only this copy is lowered, and only A to Z, so the answer keeps its own case and does not
    // depend on the locale.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    if (ext == ".dat") name.resize(name.size() - 4);
  }
  return name;
}

// --- full-text result ----------------------------------------------------------------

TVlnFulltextResult::TVlnFulltextResult(const std::string& name, const std::u16string& text, int32_t recordCapacity)
    : Name(name), Text(text), capacity_(std::max(0, recordCapacity)) {
  Records = std::make_unique<TVlnBitArray>(capacity_, false);
}

// Record numbers count from 1 and bits from 0. Numbers outside 1 to capacity_ are ignored here and
// in Exclude, and Contains answers false for them.
void TVlnFulltextResult::Include(int32_t n) {
  if (n >= 1 && n <= capacity_) Records->SetBit(n - 1);
}

void TVlnFulltextResult::Exclude(int32_t n) {
  if (n >= 1 && n <= capacity_) Records->ClearBit(n - 1);
}

bool TVlnFulltextResult::Contains(int32_t n) const { return n >= 1 && n <= capacity_ && Records->GetBit(n - 1); }

// Mode 1 replaces the list, 2 toggles, 3 subtracts and 6 intersects; another mode leaves it alone.
// With records 2 and 3 in the result and 3 and 4 in the list, the modes give 2 and 3, 2 and 4, 4,
// and 3. The loops end at capacity_, so outside mode 1 larger numbers in the list are not touched.
void TVlnFulltextResult::ToBookmarkList(TVlnBookmarkList& list, int mode) const {
  switch (mode) {
    case 1:
      list.Clear();
      for (int32_t n = 1; n <= capacity_; ++n) {
        if (Contains(n)) list.Add(n);
      }
      break;
    case 2:
      for (int32_t n = 1; n <= capacity_; ++n) {
        if (Contains(n)) list.Toggle(n);
      }
      break;
    case 3:
      for (int32_t n = 1; n <= capacity_; ++n) {
        if (Contains(n)) list.Remove(n);
      }
      break;
    case 6:
      for (int32_t n = 1; n <= capacity_; ++n) {
        if (!Contains(n)) list.Remove(n);
      }
      break;
    default:
      break;
  }
}

// --- relation ------------------------------------------------------------------------

namespace {

// One counter serves all relations, so two of them never share a stamp. The first stamp is 1,
// which leaves 0 free for a compare plan that must still be made. Relaxed order is enough, as only
// the uniqueness of the number matters.
uint64_t NewColumnsStamp() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

TVlnRelation::TVlnRelation(TVlnServices* services) : ColumnsStamp(NewColumnsStamp()), services_(services) {}

TVlnRelation::~TVlnRelation() = default;

void TVlnRelation::ClearColumns() {
  Columns.Clear();
  // The plans took the columns' null flags.
  ColumnsStamp = NewColumnsStamp();
}

void TVlnRelation::GetDirectory(int, std::string& directory) { directory.clear(); }

TVlnEncryption* TVlnRelation::GetEncryption() { return nullptr; }

void TVlnRelation::NotifyIndexChanged(int) {}

// Which kinds of calculation the columns carry, and which column is the
// record id.
void TVlnRelation::AnalyzeColumns() {
  CalcKinds = 0;
  IdColumn = 0;
  for (int i = 0; i < Columns.Count(); ++i) {
    TVlnColumnDef* def = Columns.Items(i);
    CalcKinds |= def->CalculationKind();
    // The first record-id column wins. Column numbers count from 1, so 0 means there is none.
    if (def->ColumnType == kTypeRecordId && IdColumn == 0) IdColumn = static_cast<int16_t>(i + 1);
  }
}

int16_t TVlnRelation::DoClose() { return 0; }

void TVlnRelation::PublishIndexList() {}

ThvFileSystem* TVlnRelation::GetFileSystem(int) { return services_ ? services_->OSFileSystem() : nullptr; }

int16_t TVlnRelation::ResetName() {
  std::string fileName;
  GetFileName(fileName);
  name_ = VlnRelationNameOf(fileName);
  return 0;
}

// When DoClose answers a nonzero status, the columns and the record buffer are kept and the caller
// gets that status.
int16_t TVlnRelation::CloseAndRelease() {
  int16_t status = DoClose();
  if (status != 0) return status;
  ClearColumns();
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  std::vector<uint8_t>().swap(recordBuffer_);
  return 0;
}

int16_t TVlnRelation::AfterCreate() { return 0; }

void TVlnRelation::GetColumnName(int column, std::string& name) { name = ColumnName(column); }

int16_t TVlnRelation::ModifyRecord(uint8_t*, const uint8_t*, TVlnBlobDataList*, int32_t) { return 0; }

// Exceptions of the two caught kinds end here: the error goes to the services, if there are any,
// and the caller gets its number negated.
int16_t TVlnRelation::Open(int32_t mode) {
  int16_t status;
  try {
    status = DoOpen(mode);
  } catch (const EVlnEngine& e) {
    if (services_) services_->SetError(e.ErrorNumber(), e.Description());
    status = static_cast<int16_t>(-e.ErrorNumber());
  } catch (const Exception& e) {
    if (services_) services_->SetError(vleException, e.Message());
    status = -vleException;
  }
  // Only a negative status undoes the opening; a positive one is passed on with the relation left
  // open. The result of the cleanup is dropped, so that the caller sees why opening failed.
  if (status < 0) {
    CloseAndRelease();
    return status;
  }
  ResetName();
  for (int i = 0; i < Columns.Count(); ++i) {
    if (auto* link = dynamic_cast<TVlnAdlColumnDef*>(Columns.Items(i))) {
      // Reduced by the same rule as the relation's own name, so the two can be compared.
      link->LinkedTableName = VlnRelationNameOf(link->LinkedTableName);
    }
  }
  return status;
}

std::string TVlnRelation::SideFileName(const std::string& name) {
  // At level 1 the base name is cut to eight characters: "CustomerList" gives "Customer.rel".
  std::string base = GetLevel() == 1 && name.size() > 8 ? name.substr(0, 8) : name;
  return base + ".rel";
}

int32_t TVlnRelation::GetHandle() const {
  if (!services_) return 0;
  return TRelationList::MakeHandle(services_->SessionNumber(), Slot);
}

// --- columns ---------------------------------------------------------------------------

std::string TVlnRelation::ColumnName(int column) const {
  TVlnColumnDef* def = ColumnDef(column);
  return def ? def->Name : std::string();
}

int16_t TVlnRelation::ColumnType(int column) const {
  TVlnColumnDef* def = ColumnDef(column);
  return def ? def->ColumnType : static_cast<int16_t>(-1);
}

int16_t TVlnRelation::ColumnSize(int column) const {
  TVlnColumnDef* def = ColumnDef(column);
  return def ? def->Size : static_cast<int16_t>(0);
}

int32_t TVlnRelation::ColumnOffset(int column) const {
  TVlnColumnDef* def = ColumnDef(column);
  return def ? def->Offset : 0;
}

bool TVlnRelation::ColumnHasFlag(int column, uint32_t mask) const {
  TVlnColumnDef* def = ColumnDef(column);
  return def && (def->Flags & mask) != 0;
}

// Answers the number of the first match, counted from 1, or 0. Exact mode compares whole names;
// otherwise both sides are cut to 255 bytes before VlnCompareShortStr sees them.
int TVlnRelation::FindColumn(const std::string& name) const {
  bool exact = services_ && services_->ExactColumnNames();
  std::string wanted = Cut(name);
  for (int i = 0; i < Columns.Count(); ++i) {
    const std::string& columnName = Columns.Items(i)->Name;
    if (exact ? columnName == name : VlnCompareShortStr(Cut(columnName), wanted) == 0) return i + 1;
  }
  return 0;
}

int TVlnRelation::ResolveColumn(const std::string& text) const {
  if (text.empty()) return 0;
  // A number is tried before a name, so a column named "12" cannot be reached by that text. "007"
  // gives 7, without a check against the column count; "0" and texts of ten or more digits are
  // looked up as names.
  if (IsAllDigits(text) && text.size() <= kMaxNumberDigits) {
    int n = std::stoi(text);
    if (n > 0) return n;
  }
  int found = FindColumn(text);
  if (found > 0 || !services_ || !services_->ColumnNameFallback()) return found;
  for (int i = 0; i < Columns.Count(); ++i) {
    // The fallback takes the first column whose name begins with the text, case-sensitively:
    // "Cust" finds "Customer".
    if (Columns.Items(i)->Name.compare(0, text.size(), text) == 0) return i + 1;
  }
  return 0;
}

bool TVlnRelation::IsInlineType(int type) {
  return type != kTypeMemo && type != kTypeBlob && type != kTypeRelation && type != kTypeWideMemo;
}

bool TVlnRelation::IsOperationAllowed(int columnType, int valueType) const {
  // Strings are accepted for these three column types before the solver is asked, so this holds
  // even without services. Every other pair needs a solver and is refused when there is none.
  if (valueType == kVlnTypeString &&
      (columnType == kTypeEnum || columnType == kTypeLink || columnType == kTypeRelation)) {
    return true;
  }
  TVlnSolver* solver = services_ ? services_->Solver() : nullptr;
  if (!solver) return false;
  return solver->CanConvert(valueType, VlnValueTypeOfCode(columnType), solver->Strict() != 0);
}

void TVlnRelation::ReportError(int errorNumber, const std::string& text) const {
  if (services_) services_->SetError(errorNumber, text);
}

// --- listeners ---------------------------------------------------------------------------

void TVlnRelation::AddListener(IRelationListener* listener) {
  if (listener) listeners_.push_back(listener);
}

void TVlnRelation::RemoveListener(IRelationListener* listener) {
  auto it = std::find(listeners_.begin(), listeners_.end(), listener);
  if (it == listeners_.end()) return;
  // One entry goes per call, so a listener added twice must be removed twice. The removal count
  // rises only when an entry was really taken out.
  listeners_.erase(it);
  ++listenerRemovals_;
}

void TVlnRelation::NotifyRecordRenumbered(int32_t a, int32_t b) {
  // Notices raised during a suspension are dropped, not queued; the RecordsChanged sent at the
  // last resume stands in for them.
  if (NotifySuspendCount > 0) return;
  Notify([&](IRelationListener& l) { l.RecordRenumbered(a, b); });
}

void TVlnRelation::NotifyRecordModified(int32_t n) {
  if (NotifySuspendCount > 0) return;
  Notify([&](IRelationListener& l) { l.RecordModified(n); });
}

void TVlnRelation::NotifyRecordsChanged() {
  if (NotifySuspendCount > 0) return;
  Notify([&](IRelationListener& l) { l.RecordsChanged(); });
}

void TVlnRelation::NotifyAllDeleted() {
  if (NotifySuspendCount > 0) return;
  Notify([&](IRelationListener& l) { l.AllRecordsDeleted(); });
}

// Suspensions nest: after two calls with false, the first call with true sends nothing and the
// second sends a single RecordsChanged, even if no notice was dropped. A resume without a
// suspension does nothing, so the count cannot fall below zero.
void TVlnRelation::SuspendNotifications(bool resume) {
  if (!resume) {
    ++NotifySuspendCount;
    return;
  }
  if (NotifySuspendCount <= 0) return;
  if (--NotifySuspendCount == 0) Notify([&](IRelationListener& l) { l.RecordsChanged(); });
}

bool TVlnRelation::TransientIn(ThvFileSystem* fs) const {
  // A compound file never counts as transient, whatever the mark says, and neither does a null
  // file system.
  return TransientMark != 0 && fs && !dynamic_cast<ThvCompoundFileIntf*>(fs);
}
