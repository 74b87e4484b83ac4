// Import and export through the flat engine interface: records of a
// cursor's table to and from native tables, delimited text, dBase files and
// (export only) XML data packets.  Each entry point configures one external
// table (VlnExtTable.h, VlnExtVln.h) and runs one of two loops shared by all
// formats.
//
// Invariants:
// - The target or source file is closed on every path; a refused export
//   leaves the rows written before the failure in a valid file and reports
//   their count.
// - Every lock, the solver's context and the session's abort flag are given
//   back on every path; an import in copy mode runs in one transaction, so
//   a failure or a stop leaves the table as it was.
// - Column maps hold one entry per engine column; an entry outside the
//   file's columns leaves the column out, never indexes past either side.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/api/VlnApiDispatch.h"
#include "engine/api/VlnApiTexts.h"
#include "engine/api/VlnEngineApi.h"
#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/external/VlnExtTable.h"
#include "engine/relations/external/VlnExtVln.h"
#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnCoder.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSolver.h"
#include "foundation/VlnCommon.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"

using namespace VlnApi;

namespace {

constexpr int kErrorCannotOpen = 1;
constexpr int kErrorWrite = 3;
constexpr int kErrorBadCondition = 7;
constexpr int kErrorNoRight = 34;
constexpr int32_t kExportFailed = -204;
constexpr int32_t kImportFailed = -205;
constexpr int kEvaluateFully = 3;
constexpr int kFlushEvery = 100;

enum : int32_t { kModeAppend = 0, kModeUpdate = 1, kModeAppendUpdate = 2, kModeCopy = 3, kModeDelete = 4 };

int32_t StepOf(int32_t total) { return std::max<int32_t>(total / 100, 1); }

// The engine error number an exception of the external tables carries.
int ErrorOf(const std::exception& e, int fallback) {
  if (const auto* table = dynamic_cast<const ETable*>(&e); table && table->Code > 0) return table->Code;
  if (const auto* engine = dynamic_cast<const EVlnEngine*>(&e); engine && engine->ErrorNumber() > 0)
    return engine->ErrorNumber();
  return fallback;
}

// A column that cannot be read fails the export instead of posting a row
// with its value missing.
class ColumnUnreadable : public std::exception {
 public:
  explicit ColumnUnreadable(int16_t status) : status_(status) {}
  const char* what() const noexcept override { return "column unreadable"; }
  int Number() const { return status_ < 0 ? -status_ : 2; }

 private:
  int16_t status_;
};

// Makes a context the solver's and a slot its current table for a scope.
class SolverScope {
 public:
  SolverScope(TVlnSolver& solver, TVlnDbContext& context, int slot)
      : solver_(solver), context_(context), previous_(solver.SwapDbContext(&context)),
        previousTable_(context.GetCurrentTable()), execution_(solver.ExecutionEnabled) {
    context_.SetCurrentTable(slot);
    // Conditions run what they call (procedures of the loaded program).
    solver_.ExecutionEnabled = 1;
  }
  ~SolverScope() {
    solver_.ExecutionEnabled = execution_;
    context_.SetCurrentTable(previousTable_);
    solver_.SwapDbContext(previous_);
  }
  SolverScope(const SolverScope&) = delete;
  SolverScope& operator=(const SolverScope&) = delete;

 private:
  TVlnSolver& solver_;
  TVlnDbContext& context_;
  TVlnDbContext* previous_;
  int previousTable_;
  uint8_t execution_;
};

// A condition compiled for one table; an empty text always holds.
class Condition {
 public:
  // False when the text does not compile or refers to a table outside the
  // allowed set.
  bool Compile(TVlnLocalSession& session, int slot, const std::u16string& text, const TVlnTableSet& allowed) {
    if (text.empty()) return true;
    TVlnServices* services = session.Services();
    TVlnCoder* coder = services ? services->Coder() : nullptr;
    solver_ = services ? services->Solver() : nullptr;
    if (!coder || !solver_) return false;
    TVlnTableSet all{};
    VlnSetFull(all);
    TVlnTableSet used{};
    int32_t position = 1;
    if (coder->Code(0, slot, position, text, all, code_, used) < 0) return false;
    if (!VlnSetIsSubset(used, allowed) || !session.DbContext()) return false;
    // The coder writes what it reads without judging the grammar: the
    // solver's analysis of the code as a condition is the check.
    SolverScope scope(*solver_, *session.DbContext(), slot);
    if (solver_->TestCondition(0, code_, 0) != 0) return false;
    active_ = true;
    return true;
  }
  // Needs a SolverScope.  error > 0: the evaluation failed.
  bool Holds(int& error) {
    error = 0;
    if (!active_) return true;
    uint16_t positions = 0;
    return solver_->EvaluateCondition(0, code_, positions, error, kEvaluateFully) && error <= 0;
  }
  bool Active() const { return active_; }

 private:
  TVlnSolver* solver_ = nullptr;
  TVlnCode code_;
  bool active_ = false;
};

// The read locks of a set of slots, given back on destruction.
class ReadLocks {
 public:
  explicit ReadLocks(TVlnLocalSession& session) : session_(session) {}
  ~ReadLocks() {
    for (int slot : held_)
      if (TVlnRelation* r = session_.GetRelation(slot)) r->ReleaseReadLock();
  }
  ReadLocks(const ReadLocks&) = delete;
  ReadLocks& operator=(const ReadLocks&) = delete;
  int16_t Take(const TVlnTableSet& tables) {
    for (int slot = kVlnFirstTableSlot; slot <= kVlnLastTableSlot; ++slot) {
      if (!VlnSetContains(tables, slot)) continue;
      TVlnRelation* r = session_.GetRelation(slot);
      if (!r) continue;
      const int16_t s = r->ReadLock();
      if (s < 0) return s;
      held_.push_back(slot);
    }
    return 0;
  }

 private:
  TVlnLocalSession& session_;
  std::vector<int> held_;
};

// The tables a cursor uses: its own and those its table links to.
TVlnTableSet TablesOf(TVlnCursor& cursor) {
  TVlnTableSet tables = cursor.GetRelation()->LinkedTables;
  VlnSetInclude(tables, cursor.Slot());
  return tables;
}

// The map entry of engine column c (1-based); a null map maps every column
// to the file column of the same number.
int16_t MapEntry(const int16_t* map, int c) { return map ? map[c - 1] : static_cast<int16_t>(c); }

bool LosesLeadingBlanks(int type) {
  return type == kTypeSmallInt || type == kTypeFloat || type == kTypeByte || type == kTypeLongInt;
}

TVlnProgressCallback Progress(TVlnApiProgressCallback callback) { return CursorProgress(callback); }

// ==============================================================================
// Export
// ==============================================================================

struct ExportTarget {
  TExternalTable& table;
  TExtVlnTable* native = nullptr;  // blobs travel byte for byte into a native target
};

// One record of the cursor into the target's current row.
void CopyRow(TVlnCursor& cursor, ExportTarget& target, const int16_t* map) {
  TVlnRelation* relation = cursor.GetRelation();
  TVlnAccessor& accessor = cursor.Accessor();
  const int fileColumns = target.table.ColumnCount();
  for (int c = 1; c <= relation->ColumnCount(); ++c) {
    const int entry = MapEntry(map, c);
    if (entry <= 0 || entry > fileColumns) continue;
    const int type = relation->ColumnType(c);
    if (type == kTypeBlob) {
      if (!target.native) {
        target.table.SetValue(entry - 1, std::u16string());
        continue;
      }
      std::vector<uint8_t> bytes;
      const int32_t read = accessor.ReadBlob(c, bytes, -1);
      if (read < 0) throw ColumnUnreadable(static_cast<int16_t>(std::max<int32_t>(read, INT16_MIN)));
      TVlnAccessor* to = cursor.Session()->GetAccessor(target.native->Slot());
      if (!bytes.empty() && to) {
        const int16_t s = to->WriteBlob(entry, bytes);
        if (s < 0) VlnRaiseEngineError(-s, target.native->ColumnName(entry - 1));
      }
      continue;
    }
    std::u16string text;
    const int16_t s = accessor.GetFieldText(c, text);
    if (s < 0) throw ColumnUnreadable(s);
    if (LosesLeadingBlanks(type)) text.erase(0, text.find_first_not_of(u' ') == std::u16string::npos
                                                    ? text.size()
                                                    : text.find_first_not_of(u' '));
    target.table.SetValue(entry - 1, text);
  }
}

int32_t RunExport(TVlnCursor& cursor, ExportTarget target, const int16_t* map, const char* conditionText,
                  TVlnApiProgressCallback callback) {
  TVlnLocalSession* session = cursor.Session();
  TVlnRelation* relation = cursor.GetRelation();
  if (!session || !relation) return kVlnStatusInvalidCursor;
  TVlnServices* services = session->Services();
  const std::u16string conditionWide = hvAnsiToWide(Text(conditionText));
  const TVlnTableSet tables = TablesOf(cursor);
  Condition condition;
  if (!condition.Compile(*session, cursor.Slot(), conditionWide, tables)) {
    services->ClearError();
    services->SetError(kErrorBadCondition, conditionWide);
    return kExportFailed;
  }
  TVlnDbContext context(session, &cursor.Accessor());
  struct Release {
    TVlnDbContext& c;
    ~Release() { c.Clear(); }
  } release{context};
  std::unique_ptr<SolverScope> scope;
  if (condition.Active()) scope = std::make_unique<SolverScope>(*services->Solver(), context, cursor.Slot());
  ReadLocks locks(*session);
  if (const int16_t s = locks.Take(tables); s < 0) {
    services->SetErrorAt(-s, hvAnsiToWide(relation->Name()), true, u"Erfolgreich exportiert: 0", 0);
    return kExportFailed;
  }
  const TVlnProgressCallback progress = Progress(callback);
  const int32_t total = std::max(cursor.GetRecordCount(), 0);
  const int32_t step = StepOf(total);
  if (progress) progress(0, total);
  session->AbortFlag = false;
  int32_t written = 0, done = 0;
  int failure = 0;
  try {
    target.table.Open();
    for (int16_t s = cursor.First(); s >= 0 && !session->AbortFlag; s = cursor.Next()) {
      int error = 0;
      const bool holds = condition.Holds(error);
      if (error > 0) {
        failure = error;
        break;
      }
      if (holds) {
        target.table.Append();
        CopyRow(cursor, target, map);
        target.table.Post();
        ++written;
        if (written % kFlushEvery == 0 && target.native) {
          if (TVlnRelation* r = session->GetRelation(target.native->Slot())) r->Flush();
        }
      }
      ++done;
      if (progress && done % step == 0 && progress(done, total) == 1) session->AbortFlag = true;
    }
    target.table.Close();
  } catch (const ColumnUnreadable& e) {
    failure = e.Number();
  } catch (const std::exception& e) {
    failure = ErrorOf(e, kErrorWrite);
  }
  if (failure != 0) {
    // The rows written so far stay: the file is closed as a valid file of
    // them.
    try {
      target.table.Close();
    } catch (const std::exception&) {
    }
  }
  if (progress) progress(done, total);
  const bool stopped = session->AbortFlag;
  session->AbortFlag = false;
  if (failure != 0) {
    services->SetErrorAt(failure, hvAnsiToWide(target.table.FileName), true,
                         u"Erfolgreich exportiert: " + hvAnsiToWide(std::to_string(written)), 0);
    return kExportFailed;
  }
  if (stopped) services->SetError(vleCancelled, std::string());
  return written;
}

// The target's creation failed: its error becomes the session's.
int32_t RefuseTarget(TVlnServices* services, const std::exception& e, const std::string& fileName) {
  services->SetError(ErrorOf(e, kErrorWrite), fileName);
  return kExportFailed;
}

TVlnServices* ServicesOf(TVlnCursor& cursor) {
  return cursor.Session() ? cursor.Session()->Services() : nullptr;
}

ThvFileSystem* FileSystemOf(TVlnCursor& cursor) {
  TVlnServices* services = ServicesOf(cursor);
  return services ? services->OSFileSystem() : nullptr;
}

// ==============================================================================
// Import
// ==============================================================================

// Deletes every record of the table, one journaled delete at a time, so a
// rollback of the surrounding transaction brings them back.
int16_t DeleteAllJournaled(TVlnRelation& relation) {
  std::vector<uint8_t> image(static_cast<size_t>(relation.GetRecordSize()));
  for (int32_t n = relation.GetRecordCount(); n >= 1; --n) {
    int16_t s = relation.ReadRecord(n, image.data());
    if (s >= 0) s = relation.DeleteRecord(image.data(), n);
    if (s < 0) return s;
  }
  return 0;
}

struct ImportRequest {
  int32_t mode = kModeAppend;
  const int16_t* map = nullptr;
  const char* condition = nullptr;
  bool keepIds = false;
  TVlnApiProgressCallback callback = nullptr;
  int32_t* rejected = nullptr;
};

class Importer {
 public:
  Importer(TVlnCursor& cursor, TExternalTable& source, const ImportRequest& request)
      : cursor_(cursor), source_(source), request_(request), session_(*cursor.Session()),
        relation_(*cursor.GetRelation()), services_(*session_.Services()), slot_(cursor.Slot()) {}

  int32_t Run();

 private:
  // Fills the shared accessor's new record from the source row; false
  // when a value is refused (failure_ set).
  bool FillNewRecord();
  // Sets the mapped columns of the shared accessor's buffer; false when a
  // value is refused.
  bool SetMappedColumns(bool withIds);
  // The record whose key in the current index equals the new record's; 0
  // when none or in natural order.
  int32_t FindMatch();
  // One row; false ends the loop.
  bool ImportRow();
  void Fail(int number, const std::u16string& argument) {
    if (failure_ == 0) {
      failure_ = number;
      failureArgument_ = argument;
    }
  }

  TVlnCursor& cursor_;
  TExternalTable& source_;
  const ImportRequest& request_;
  TVlnLocalSession& session_;
  TVlnRelation& relation_;
  TVlnServices& services_;
  const int slot_;
  TVlnAccessor* shared_ = nullptr;
  std::unique_ptr<TVlnAccessor> finder_;
  Condition condition_;
  int32_t imported_ = 0;
  int32_t rejected_ = 0;
  int failure_ = 0;
  std::u16string failureArgument_;
  std::u16string lastValue_;
};

bool Importer::SetMappedColumns(bool withIds) {
  const int sourceColumns = source_.ColumnCount();
  for (int c = 1; c <= relation_.ColumnCount(); ++c) {
    const int entry = MapEntry(request_.map, c);
    if (entry <= 0 || entry > sourceColumns) continue;
    if (relation_.ColumnType(c) == kTypeRecordId && !withIds) continue;
    lastValue_ = source_.GetValue(entry - 1);
    const int16_t s = shared_->SetFieldAsWideString(c, lastValue_, false);
    if (s < 0) {
      Fail(-s, hvAnsiToWide(relation_.ColumnName(c)));
      return false;
    }
  }
  return true;
}

bool Importer::FillNewRecord() {
  const int16_t s = shared_->Append();
  if (s < 0) {
    Fail(-s, hvAnsiToWide(relation_.Name()));
    return false;
  }
  if (request_.keepIds) shared_->ClearBuffer(shared_->GetRecordBuffer());
  return SetMappedColumns(request_.keepIds);
}

int32_t Importer::FindMatch() {
  if (!finder_) return 0;
  const int index = finder_->IndexNo();
  TVlnIndexFile* file = relation_.EnsureIndexOpen(index, true) ? relation_.GetIndex(index) : nullptr;
  if (!file) return 0;
  std::vector<uint8_t> key(static_cast<size_t>(file->KeyLength()) + 16, 0);
  relation_.BuildKey(shared_->GetRecordBuffer(), file->Descriptor(), 0, key.data());
  bool exact = true;
  const int32_t found = finder_->FindKey(index, key.data(), exact);
  return found > 0 ? found : 0;
}

bool Importer::ImportRow() {
  if (!FillNewRecord()) {
    shared_->Cancel();
    ++rejected_;
    return false;
  }
  int error = 0;
  const bool holds = condition_.Holds(error);
  if (error > 0) {
    shared_->Cancel();
    Fail(error, hvAnsiToWide(Text(request_.condition)));
    return false;
  }
  if (!holds) {
    shared_->Cancel();
    return true;
  }
  const int32_t mode = request_.mode;
  const int32_t match = mode == kModeUpdate || mode == kModeAppendUpdate || mode == kModeDelete ? FindMatch() : 0;
  int16_t status = 0;
  bool counted = false;
  if (mode == kModeAppend || mode == kModeCopy || (mode == kModeAppendUpdate && match == 0)) {
    status = shared_->Post();
    counted = status >= 0;
  } else {
    shared_->Cancel();
    if (match > 0) {
      status = shared_->GoToRecord(match);
      if (status >= 0 && mode == kModeDelete) {
        status = shared_->Delete();
      } else if (status >= 0) {
        // The record keeps the columns the file does not carry (and its id
        // unless ids are kept): only the mapped columns change.
        status = shared_->Edit();
        if (status >= 0 && !SetMappedColumns(request_.keepIds)) {
          shared_->Cancel();
          ++rejected_;
          return false;
        }
        if (status >= 0) status = shared_->Post();
      }
      counted = status >= 0;
    }
  }
  if (status < 0) {
    shared_->Cancel();
    ++rejected_;
    Fail(-status, hvAnsiToWide(relation_.Name()));
    return false;
  }
  if (counted) ++imported_;
  return true;
}

int32_t Importer::Run() {
  if (!cursor_.IsWritable() || relation_.IsReadOnly()) {
    services_.SetError(kErrorNoRight, relation_.Name());
    return kVlnStatusReadOnly;
  }
  TVlnTableSet own{};
  VlnSetSingle(slot_, own);
  const std::u16string conditionWide = hvAnsiToWide(Text(request_.condition));
  if (!condition_.Compile(session_, slot_, conditionWide, own)) {
    services_.ClearError();
    services_.SetError(kErrorBadCondition, conditionWide);
    return kImportFailed;
  }
  shared_ = session_.GetAccessor(slot_);
  if (!shared_) return kVlnStatusInvalidCursor;
  shared_->Assign(cursor_.Accessor(), 2);
  if (shared_->OrderKind() == kOrderIndex &&
      (request_.mode == kModeUpdate || request_.mode == kModeAppendUpdate || request_.mode == kModeDelete)) {
    finder_ = std::make_unique<TVlnAccessor>(session_.GetSessionNumber(), "Import_Find", static_cast<uint16_t>(slot_));
    finder_->SetOrder(kOrderIndex, shared_->IndexNo());
  }
  session_.AbortFlag = false;
  if (request_.rejected) *request_.rejected = 0;
  try {
    source_.Open();
  } catch (const std::exception& e) {
    services_.SetError(ErrorOf(e, kErrorCannotOpen), source_.FileName);
    return kImportFailed;
  }
  const TVlnProgressCallback progress = Progress(request_.callback);
  const int64_t size = source_.Size();
  const auto total = static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
  if (progress) progress(0, total);
  // A copy replaces the table's records: all or nothing.  The transaction
  // comes first: the table journals what it changes under a write lock
  // taken inside one.
  const bool ownTransaction = request_.mode == kModeCopy && !session_.InTransaction();
  if (ownTransaction && session_.StartTransaction() < 0) {
    source_.Close();
    services_.SetErrorAt(kErrorWrite, hvAnsiToWide(relation_.Name()), true, u"Erfolgreich importiert: 0, Feld: ",
                         0);
    return kImportFailed;
  }
  if (const int16_t s = relation_.WriteLock(); s < 0) {
    if (ownTransaction) session_.EndTransaction(false);
    source_.Close();
    services_.SetErrorAt(-s, hvAnsiToWide(relation_.Name()), true, u"Erfolgreich importiert: 0, Feld: ", 0);
    return kImportFailed;
  }
  std::unique_ptr<SolverScope> scope;
  if (condition_.Active()) scope = std::make_unique<SolverScope>(*services_.Solver(), *session_.DbContext(), slot_);
  try {
    if (request_.mode == kModeCopy) {
      const int16_t s = DeleteAllJournaled(relation_);
      if (s < 0) Fail(-s, hvAnsiToWide(relation_.Name()));
    }
    if (failure_ == 0) {
      for (source_.First(); !source_.Eof() && !session_.AbortFlag; source_.Next()) {
        if (!ImportRow()) break;
        if (progress) {
          const auto position = static_cast<int32_t>(std::min<int64_t>(source_.Position(), INT32_MAX));
          if (progress(position, total) == 1) session_.AbortFlag = true;
        }
      }
    }
  } catch (const std::exception& e) {
    shared_->Cancel();
    Fail(ErrorOf(e, kErrorCannotOpen), hvAnsiToWide(source_.FileName));
  }
  scope.reset();
  const bool stopped = session_.AbortFlag;
  const bool failed = failure_ != 0 || stopped;
  // The records kept before a failure keep their ids too.
  if (request_.keepIds && relation_.HasIdColumn()) {
    if (TVlnTable* table = AsTable(relation_)) table->ResetAutoIncCounter();
  }
  relation_.Flush();
  if (failed || imported_ > 0) cursor_.SetRelinkFlag();
  relation_.ReleaseWriteLock();
  try {
    source_.Close();
  } catch (const std::exception&) {
  }
  if (ownTransaction) {
    const int16_t ended = session_.EndTransaction(!failed);
    if (ended < 0 && !failed) Fail(kErrorWrite, hvAnsiToWide(relation_.Name()));
  }
  if (!failed && failure_ == 0 && progress) progress(100, 100);
  session_.AbortFlag = false;
  if (request_.rejected) *request_.rejected = rejected_;
  if (stopped) {
    services_.SetError(vleCancelled, std::string());
    return kImportFailed;
  }
  if (failure_ != 0) {
    services_.SetErrorAt(failure_, failureArgument_, true,
                         u"Erfolgreich importiert: " + hvAnsiToWide(std::to_string(imported_)) + u", Feld: " +
                             lastValue_,
                         0);
    return kImportFailed;
  }
  return imported_;
}

// Imports and the file exports are not passed to a server.
bool IsRemoteCursor(int32_t cursor) {
  try {
    return CursorKind(cursor) == kRemote;
  } catch (...) {
    return false;
  }
}

}  // namespace

// ==============================================================================
// Exports
// ==============================================================================

int32_t VlnExportNative(int32_t cursor, const char* target, const int16_t* columnMap, const char* condition,
                        TVlnApiProgressCallback progress) {
  // The server writes the file; the progress callback stays here unused.
  if (IsRemoteCursor(cursor))
    return VlnApi::RemoteCursorCall(cursor, [&](TVlnRemoteSession& remote) {
      const int32_t columns = columnMap == nullptr ? 0 : remote.GetColumnCount(cursor);
      if (columns < 0) return columns;
      return remote.ExportNative(cursor, target, columnMap, columns, condition);
    });
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    TVlnRelation* relation = found.GetRelation();
    if (!relation || !found.Session()) return kVlnStatusInvalidCursor;
    TExtVlnTable table(found.Session()->GetSessionNumber());
    table.WritingMode = true;
    table.Level = relation->GetLevel();
    for (int c = 1; c <= relation->ColumnCount(); ++c) {
      TVlnFieldSpec spec;
      relation->GetColumnInfo(c, spec);
      // The copy holds values, not the rules that made them.
      std::fill(spec.bytes.begin() + 44, spec.bytes.begin() + 300, 0);
      spec.bytes[43] = static_cast<uint8_t>(spec.bytes[43] & ~3u);
      table.AddColumnSpec(spec);
    }
    table.SetFileName(Text(target));
    return RunExport(found, ExportTarget{table, &table}, columnMap, condition, progress);
  });
}

int32_t VlnExportText(int32_t cursor, const char* target, uint8_t quote, uint8_t separator, uint8_t columnNames,
                      uint8_t charSet, const int16_t* columnMap, const char* condition,
                      TVlnApiProgressCallback progress) {
  if (IsRemoteCursor(cursor)) return kVlnStatusNotSupported;
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    TVlnRelation* relation = found.GetRelation();
    if (!relation || !FileSystemOf(found)) return kVlnStatusInvalidCursor;
    TPlainTextTable table(FileSystemOf(found));
    table.WritingMode = true;
    table.Quote = static_cast<char>(quote);
    table.Separator = static_cast<char>(separator);
    table.FirstLineNames = columnNames;
    table.CharSet = charSet;
    for (int c = 1; c <= relation->ColumnCount(); ++c)
      if (MapEntry(columnMap, c) > 0)
        table.AddColumn(relation->ColumnName(c), relation->ColumnType(c), relation->ColumnSize(c));
    table.SetFileName(Text(target));
    return RunExport(found, ExportTarget{table}, columnMap, condition, progress);
  });
}

int32_t VlnExportDBase(int32_t cursor, const char* target, uint8_t charSet, const int16_t* columnMap,
                       const char* condition, TVlnApiProgressCallback progress) {
  if (IsRemoteCursor(cursor)) return kVlnStatusNotSupported;
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    TVlnRelation* relation = found.GetRelation();
    if (!relation || !FileSystemOf(found)) return kVlnStatusInvalidCursor;
    TDBaseTable table(FileSystemOf(found));
    table.WritingMode = true;
    table.CharSet = charSet;
    table.SetFileName(Text(target));
    try {
      table.CopyStructure(*relation, 0);
    } catch (const std::exception& e) {
      return RefuseTarget(ServicesOf(found), e, table.FileName);
    }
    return RunExport(found, ExportTarget{table}, columnMap, condition, progress);
  });
}

int32_t VlnExportXml(int32_t cursor, const char* target, const int16_t* columnMap, const char* condition,
                     TVlnApiProgressCallback progress) {
  if (IsRemoteCursor(cursor)) return kVlnStatusNotSupported;
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    TVlnRelation* relation = found.GetRelation();
    if (!relation || !FileSystemOf(found)) return kVlnStatusInvalidCursor;
    TXmlTable table(FileSystemOf(found));
    table.WritingMode = true;
    for (int c = 1; c <= relation->ColumnCount(); ++c) {
      // The packet has no form for single characters and links: as a
      // string and an integer they keep their values.
      const int type = relation->ColumnType(c);
      if (type == kTypeGuid) table.AddColumn(relation->ColumnName(c), kTypeString, 38);
      else if (type == kTypeChar) table.AddColumn(relation->ColumnName(c), kTypeString, 1);
      else if (type == kTypeLink) table.AddColumn(relation->ColumnName(c), kTypeLongInt, 4);
      else table.AddColumn(relation->ColumnName(c), type, relation->ColumnSize(c));
    }
    table.SetFileName(Text(target));
    return RunExport(found, ExportTarget{table}, columnMap, condition, progress);
  });
}

// ==============================================================================
// Imports
// ==============================================================================

int32_t VlnImportNative(int32_t cursor, const char* source, const char*, int32_t, int32_t mode,
                        const int16_t* columnMap, const char* condition, uint8_t, uint8_t keepRecordIds,
                        TVlnApiProgressCallback progress, int32_t* rejected) {
  if (IsRemoteCursor(cursor)) return kVlnStatusNotSupported;
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    if (!found.GetRelation() || !found.Session()) return kVlnStatusInvalidCursor;
    TExtVlnTable table(found.Session()->GetSessionNumber());
    table.SetFileName(Text(source));
    const ImportRequest request{mode, columnMap, condition, keepRecordIds != 0, progress, rejected};
    return Importer(found, table, request).Run();
  });
}

int32_t VlnImportText(int32_t cursor, const char* source, int32_t mode, uint8_t quote, uint8_t separator,
                      uint8_t columnNames, uint8_t charSet, const int16_t* columnMap, const char* condition, uint8_t,
                      uint8_t keepRecordIds, TVlnApiProgressCallback progress, int32_t* rejected) {
  if (IsRemoteCursor(cursor)) return kVlnStatusNotSupported;
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    if (!found.GetRelation() || !FileSystemOf(found)) return kVlnStatusInvalidCursor;
    TPlainTextTable table(FileSystemOf(found));
    table.Quote = static_cast<char>(quote);
    table.Separator = static_cast<char>(separator);
    table.FirstLineNames = columnNames;
    table.CharSet = charSet;
    table.SetFileName(Text(source));
    const ImportRequest request{mode, columnMap, condition, keepRecordIds != 0, progress, rejected};
    return Importer(found, table, request).Run();
  });
}

int32_t VlnImportDBase(int32_t cursor, const char* source, int32_t mode, uint8_t charSet, const int16_t* columnMap,
                       const char* condition, uint8_t, int32_t keepRecordIds, TVlnApiProgressCallback progress,
                       int32_t* rejected) {
  if (IsRemoteCursor(cursor)) return kVlnStatusNotSupported;
  return WithCursor(cursor, [&](TVlnCursor& found) -> int32_t {
    if (!found.GetRelation() || !FileSystemOf(found)) return kVlnStatusInvalidCursor;
    TDBaseTable table(FileSystemOf(found));
    table.CharSet = charSet;
    table.SetFileName(Text(source));
    const ImportRequest request{mode, columnMap, condition, keepRecordIds != 0, progress, rejected};
    return Importer(found, table, request).Run();
  });
}
