// The local session's start and stop, opening, closing and creating
// databases of both kinds, the control file of a directory database, the
// system tables sys_UserTables and sys_UserColumns, table paths and the user
// break.  See VlnLocalSession.h for the invariants.
//
// The session opens its database without a coder and solver until the
// language registers them; whatever needs them records its engine error.
//
// The system tables are read and written through their relations' record
// operations, in record order, not through the slots' default accessors: a
// delete fills its gap with the last row, and a scan that went on from the
// accessor's neighbour would never look at that row.
#include "engine/relations/session/VlnLocalSession.h"

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/fulltext/VlnFulltextIndexFile.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/schema/VlnTableSchema.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/relations/session/VlnUnlockThread.h"
#include "engine/relations/session/VlnVirtualRelation.h"
#include "engine/session/VlnCoder.h"
#include "engine/session/VlnExternalCalls.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSolver.h"
#include "engine/session/VlnVariables.h"
#include "engine/storage/VlnPageMan.h"
#include "engine/storage/hvCompoundFileIntf.h"
#include "engine/storage/hvOSFileSystem.h"
#include "engine/relations/link/VlnAdlModel.h"
#include "foundation/VlnCollation.h"
#include "foundation/VlnErrors.h"
#include "foundation/VlnFileHelpers.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvUtils.h"
#include "platform/hvOSPath.h"

namespace {

constexpr uint16_t kSystemTableFlags = 15;
constexpr int16_t kNewestLevel = 5;
constexpr int32_t kCompoundPageSizeForNew = 8192;

bool IsDelimiter(char c) { return c == '/' || c == '\\'; }

std::string WithoutTrailingDelimiters(std::string path) {
  while (path.size() > 1 && IsDelimiter(path.back())) path.pop_back();
  return path;
}

// The parts of a path between its delimiters, "." and ".." folded away
// (".." never climbs above the start).
std::vector<std::string> FoldedParts(const std::string& path, std::vector<std::string> parts = {}) {
  std::string part;
  auto flush = [&] {
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(part);
    }
    part.clear();
  };
  for (char c : path) {
    if (IsDelimiter(c))
      flush();
    else
      part += c;
  }
  flush();
  return parts;
}

// A name inside a compound file, resolved against its root "\".
std::string CompoundPath(const std::string& name) {
  std::string result;
  for (const std::string& part : FoldedParts(name)) result += "\\" + part;
  return result.empty() ? std::string("\\") : result;
}

// "C:\..." or "\\server\...": a path written on the system the database
// came from.
bool IsForeignAbsolutePath(const std::string& path) {
  bool drive =
      path.size() >= 2 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  bool share = path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
  return drive || share;
}

bool CanReadFile(const std::string& path) {
  int32_t handle = hvFileOpen(path, fmOpenRead | fmShareDenyNone);
  if (handle < 0) return false;
  hvFileClose(handle);
  return true;
}

std::u16string WideOf(const std::string& text) { return hvAnsiToWide(text); }

std::string ParentDirectory(const std::string& path) {
  std::string trimmed = WithoutTrailingDelimiters(path);
  size_t cut = trimmed.find_last_of("/\\");
  if (cut == std::string::npos) return std::string();
  return cut == 0 ? trimmed.substr(0, 1) : trimmed.substr(0, cut);
}

}  // namespace

TVlnLocalSession::TVlnLocalSession()
    : dbContext_(std::make_unique<TVlnDbContext>(this, true)), linkModel_(std::make_unique<TVlnAdlModel>(this)) {
  slots_.SetCount(256);
}

TVlnLocalSession::~TVlnLocalSession() {
  try {
    Stop();
  } catch (...) {
    // Whatever the close reported is recorded; a destructor does not throw.
  }
}

bool TVlnLocalSession::IsActive() { return services_ && services_->DatabaseFileSystem() != nullptr; }

int16_t TVlnLocalSession::Start(uint16_t sessionNumber) {
  services_ = std::make_unique<TVlnServices>(sessionNumber);
  services_->SetTableLookup([this](const std::string& name) { return FindTable(name); },
                            [this](int slot) { return GetRelationHandle(slot); });
  while (services_->SessionId() == 0) services_->SetSessionId(VlnDrawSessionId());
  services_->SetLogLevel(0);
  // Tables of this session keep their full-text indexes with the real ones.
  VlnRegisterFulltextIndexes();
  return 0;
}

void TVlnLocalSession::Stop() {
  if (services_) CloseDatabase();
  linkModel_.reset();
  dbContext_.reset();
  // Counted on both sides: a relation kept from a slot is looked up again,
  // also by what the freed relations run while they go.
  ++slotChanges_;
  slots_.Clear();
  ++slotChanges_;
  services_.reset();
}

// --- opening and closing ----------------------------------------------------------------

int16_t TVlnLocalSession::OpenDatabase() {
  if (!services_) return -vleFileNotFoundOrDenied;
  if (IsActive()) CloseDatabase();
  std::string location = location_;
  bool singleFile = false;
  if (VlnIsPlainFile(location)) {
    if (ThvCompoundFileIntf::IsCompoundFile(location) || !CanReadFile(location)) {
      // A file that cannot be read is taken for a single-file database, so
      // that the open fails on it instead of opening its directory.
      singleFile = true;
    } else {
      location = ParentDirectory(location);
      location_ = location;
      childRuleMemo_.valid = false;
    }
  } else if (!location.empty() && !hvDirectoryExists(hvResolveNativePath(location))) {
    services_->SetError(vleFileNotFoundOrDenied, location);
    return -vleFileNotFoundOrDenied;
  }
  std::string fileDirectory = singleFile ? ParentDirectory(location) : location;
  services_->SetDriverPath(fileDirectory);

  TVlnPageManager& pages = VlnPageManager();
  std::string directoryKey = singleFile ? std::string() : location;
  ThvFileSystem* directoryFs = pages.AcquireFileSystem(directoryKey);
  if (!directoryFs) {
    auto fs = std::make_unique<ThvOSFileSystem>();
    fs->SetRootDir(directoryKey);
    pages.RegisterFileSystem(directoryKey, std::move(fs));
    directoryFs = pages.AcquireFileSystem(directoryKey);
  }
  services_->SetDirectoryFileSystem(directoryFs);

  ThvFileSystem* databaseFs = pages.AcquireFileSystem(location);
  if (!databaseFs && singleFile) {
    auto compound = std::make_unique<ThvCompoundFileIntf>(location);
    compound->SetReadOnly(ReadOnly);
    compound->SetExclusive(Exclusive);
    bool opened = true;
    try {
      compound->Open();
    } catch (const Exception&) {
      opened = false;
    } catch (const std::exception&) {
      opened = false;
    }
    if (!opened) {
      compound.reset();
      ReleaseServices();
      services_->SetError(vleFileNotFoundOrDenied, location);
      return -vleFileNotFoundOrDenied;
    }
    // Every writer of the engine compares the single file's undone count
    // around what it leaves uncommitted, so a failed idle commit is told
    // to the table whose changes it carried, never to whoever syncs next.
    compound->SharedFile()->SetIdleFailuresCounted(true);
    pages.RegisterFileSystem(location, std::move(compound));
    databaseFs = pages.AcquireFileSystem(location);
  }

  auto osFs = std::make_unique<ThvOSFileSystem>();
  osFs->SetRootDir(fileDirectory);
  services_->SetOSFileSystem(osFs.release());
  services_->ExternalCalls()->SetBaseDirectory(fileDirectory);
  services_->Variables()->CreatePredefined();
  if (TVlnCoderFactory makeCoder = VlnCoderFactory(); makeCoder && !services_->Coder())
    services_->SetCoder(makeCoder(*services_));
  if (!services_->Solver())
    if (TVlnSolverFactory factory = VlnSolverFactory()) services_->SetSolver(factory(*services_));
  if (singleFile) {
    services_->SetDatabaseType(kVlnSingleFileDatabase);
    services_->SetDatabaseFileSystem(databaseFs);
  } else {
    services_->SetDatabaseType(kVlnDirectoryDatabase);
    services_->SetDatabaseFileSystem(databaseFs ? databaseFs : directoryFs);
    WriteControlFile();
  }

  int16_t result = 0;
  try {
    result = OpenSystemTables();
    if (result == 0 && hasSystemTables_) OpenListedTables();
  } catch (const EVlnEngine& e) {
    // Mostly a single file another process keeps: its system tables are
    // not known to be absent, so the database is not opened without them.
    services_->SetError(e.ErrorNumber(), e.Description());
    result = static_cast<int16_t>(-e.ErrorNumber());
  }
  if (result >= 0) {
    RemoveStaleCommitMarks();
    pages.AddCacheLimit(CacheShare);
    cacheShareAdded_ = true;
    unlockThread_ = std::make_unique<TVlnUnlockThread>(this);
    unlockThread_->Start();
  } else {
    // Tables opened before the failure must not outlive the file systems.
    TVlnTableSet all;
    VlnSetFull(all);
    CloseTableSet(all);
    ForceCloseRemainingTables();
    hasSystemTables_ = false;
    ReleaseServices();
  }
  return result;
}

void TVlnLocalSession::WriteControlFile() {
  ThvFileSystem* fs = services_->OSFileSystem();
  std::string directory = WithoutTrailingDelimiters(location_.empty() ? hvGetCurrentDir() : location_);
  size_t cut = directory.find_last_of("/\\");
  std::string name = cut == std::string::npos ? directory : directory.substr(cut + 1);
  if (name.empty()) return;
  name += ".vlnd";
  if (fs->FileExists(name)) return;
  int32_t handle = fs->CreateFile(name);
  if (handle <= 0) return;
  std::string text = kVlnControlFileText;
  fs->WriteAt(handle, text.data(), 0, static_cast<int32_t>(text.size()));
  fs->CloseFile(handle);
}

int16_t TVlnLocalSession::OpenSystemTables() {
  hasSystemTables_ = false;
  ThvFileSystem* fs = services_->DatabaseFileSystem();
  if (!fs->FileExists(std::string(kVlnSysUserTables) + ".dat") ||
      !fs->FileExists(std::string(kVlnSysUserColumns) + ".dat"))
    return 0;
  int16_t result = EnsureTableOpen(kVlnSysUserTables, PasswordText, kSystemTableFlags, true, false);
  if (result > 0) {
    hasSystemTables_ = true;
    result = OpenTable(kVlnSysUserColumns, GetDefaultPassword(), kSystemTableFlags, true, 0, false, false);
  }
  return result > 0 ? 0 : result;
}

// Paths that the database's rows carry from the system they were written on
// are looked for inside this database: the longest tail of the path that
// names a table file here.
std::string TVlnLocalSession::ResolveStoredTablePath(const std::string& path) {
  if (!IsForeignAbsolutePath(path)) return path;
  std::vector<std::string> parts = FoldedParts(path.substr(path[1] == ':' ? 2 : 0));
  for (size_t first = 0; first < parts.size(); ++first) {
    std::string tail;
    for (size_t i = first; i < parts.size(); ++i) tail += (tail.empty() ? "" : "/") + parts[i];
    if (VlnTableFileExists(this, tail)) return tail;
  }
  return path;
}

void TVlnLocalSession::OpenListedTables() {
  TVlnRelation* tables = GetRelation(1);
  if (!tables) return;
  std::vector<std::pair<std::string, std::u16string>> listed;
  ForEachRecord(*tables, [&](int32_t, const uint8_t* record) {
    std::u16string fileName, key;
    tables->GetWideStringOf(record, 2, fileName);
    tables->GetWideStringOf(record, 3, key);
    listed.emplace_back(hvWideToAnsi(fileName), key);
    return true;
  });
  for (const auto& [fileName, key] : listed)
    OpenTable(ResolveStoredTablePath(fileName), key, kSystemTableFlags, true, 0, false, false);
}

int16_t TVlnLocalSession::CloseDatabase() {
  if (!services_) return 0;
  StopUnlockThread();
  TVlnTableSet all;
  VlnSetFull(all);
  // A table's close answers its own failures (CloseTable); here they stay
  // recorded: most were answered already by the call that met them (a
  // failed commit or flush whose error is still pending), and the tables
  // go whatever happened.
  CloseTableSet(all);
  ForceCloseRemainingTables();
  // The rules stay known for the next open of the same database; the
  // passwords its tables were last open with go with the database.
  for (auto& [key, entry] : childCatalog_) {
    std::fill(entry.password.begin(), entry.password.end(), u'\0');
    entry.password.clear();
  }
  hasSystemTables_ = false;
  if (cacheShareAdded_) {
    VlnPageManager().SubtractCacheLimit(CacheShare);
    cacheShareAdded_ = false;
  }
  // What the file systems could not write at their close was answered by
  // nobody: that is the session's answer.
  return ReleaseServices();
}

void TVlnLocalSession::StopUnlockThread() {
  if (!unlockThread_) return;
  unlockThread_->Terminate();
  unlockThread_.reset();
}

// A table still read by an accessor of another owner cannot stay open once
// the file systems go: it is closed and its slot released all the same (the
// owner's accessor then finds its slot empty).  A relation that wraps
// another (a query's alias of a table) goes first: it still reads the
// wrapped one when it goes.
int16_t TVlnLocalSession::ForceCloseRemainingTables() {
  int16_t status = 0;
  const auto wrapped = [this](const TVlnRelation* relation) {
    for (int other = kVlnFirstTableSlot; other <= kVlnLastTableSlot; ++other)
      if (auto* wrapper = dynamic_cast<TVlnVirtualRelation*>(GetRelation(other)))
        if (wrapper->GetWrapped() == relation) return true;
    return false;
  };
  for (bool closedOne = true; closedOne;) {
    closedOne = false;
    for (int slot = kVlnFirstTableSlot; slot <= kVlnLastTableSlot; ++slot) {
      TVlnRelation* relation = GetRelation(slot);
      if (!relation || wrapped(relation)) continue;
      const int16_t closed = relation->CloseAndRelease();
      if (closed < 0 && status == 0) status = closed;
      ReleaseSlot(slot);
      closedOne = true;
    }
  }
  return status;
}

int16_t TVlnLocalSession::ReleaseServices() {
  if (!services_) return 0;
  // Every table is closed: no temporary index is open any more.
  services_->RemoveTemporaryIndexDirectory();
  TVlnPageManager& pages = VlnPageManager();
  // A file system that cannot write what it still held (a single file
  // whose disk failed) is given up all the same; its failure is answered,
  // never thrown: callers close sessions where nothing may be thrown.
  int16_t status = 0;
  const auto release = [&](ThvFileSystem* fs, bool shared, const std::string& name) {
    try {
      if (shared) {
        pages.ReleaseFileSystem(fs);
      } else {
        std::unique_ptr<ThvFileSystem> owned(fs);
        owned->Close();
      }
    } catch (...) {
      if (status == 0) {
        services_->SetError(vleWriteError, name);
        status = -vleWriteError;
      }
    }
  };
  if (ThvFileSystem* fs = services_->DatabaseFileSystem()) {
    services_->SetDatabaseFileSystem(nullptr);
    release(fs, true, location_);
  }
  if (ThvFileSystem* fs = services_->OSFileSystem()) {
    services_->SetOSFileSystem(nullptr);
    release(fs, false, fs->GetRootDir());
  }
  if (ThvFileSystem* fs = services_->DirectoryFileSystem()) {
    services_->SetDirectoryFileSystem(nullptr);
    release(fs, true, location_);
  }
  services_->Variables()->Reset();
  if (TVlnSolver* solver = services_->Solver()) {
    services_->SetSolver(nullptr);
    delete solver;
  }
  if (TVlnCoder* coder = services_->Coder()) {
    services_->SetCoder(nullptr);
    delete coder;
  }
  return status;
}

// --- creating -------------------------------------------------------------------------

int16_t TVlnLocalSession::CreateDatabase(int kind, const std::u16string& location, const std::u16string& password,
                                         uint8_t encryptionMethod, bool createSystemTables) {
  if (IsActive()) throw Exception(std::string("Session must not be open to create a new database."));
  std::string path = hvWideToAnsi(location);
  int16_t result = 0;
  if (kind == 1) {
    if (VlnSplitFileName(path).extension.empty()) path += ".vlnd";
    std::string parent = ParentDirectory(path);
    // The locations are engine names: the folders are made under their
    // native names, as every later open looks for them.
    if (path.empty() || VlnIsPlainFile(path) || hvDirectoryExists(hvResolveNativePath(path)) ||
        !(parent.empty() || hvForceDirectories(hvResolveNativePath(parent)))) {
      result = -54;
    } else {
      try {
        ThvCompoundFileIntf compound(path);
        compound.SetPageSize(kCompoundPageSizeForNew);
        compound.CreateNew();
      } catch (...) {
        result = -54;
      }
    }
  } else {
    result = (!path.empty() && hvForceDirectories(hvResolveNativePath(path))) ? 0 : -54;
  }
  if (result != 0 || !createSystemTables) return result;

  SetDatabasePath(path);
  OpenDatabase();
  if (IsActive()) {
    static const SystemColumn kUserTables[] = {
        {"Name", kTypeWideString, 44, 0},
        {"FileName", kTypeWideString, 255, 0},
        {"Key", kTypeWideString, 40, 16},
    };
    static const SystemColumn kUserColumns[] = {
        {"Table", kTypeWideString, 44, 0},         {"Name", kTypeWideString, 40, 0},
        {"DataType", kTypeSmallInt, 0, 0},         {"Param", kTypeLongInt, 0, 0},
        {"SelectOrLink", kTypeWideString, 128, 0}, {"RangeOrFormula", kTypeWideString, 128, 0},
        {"Default", kTypeWideString, 128, 0},
    };
    CreateSystemTable(kVlnSysUserTables, kUserTables, 3, 1000, password, encryptionMethod);
    CreateSystemTable(kVlnSysUserColumns, kUserColumns, 7, 10000, password, encryptionMethod);
  }
  CloseDatabase();
  return result;
}

int16_t TVlnLocalSession::CreateSystemTable(const std::string& name, const SystemColumn* columns, int count,
                                            int32_t capacity, const std::u16string& password,
                                            uint8_t encryptionMethod) {
  auto table = std::make_unique<TVlnTable>(services_.get());
  table->FilePath = TablePath(name);
  TVlnEncryptionMethod method = static_cast<TVlnEncryptionMethod>(encryptionMethod);
  std::u16string key = password;
  if (method == temDefault) {
    method = static_cast<TVlnEncryptionMethod>(GetEncryptionMethod());
    key = GetDefaultPassword();
  }
  try {
    table->SetFileLevel(kNewestLevel);
    TVlnDataFile1* data = table->DataFile();
    data->SetCapacity(capacity);
    data->SetEncryptionMethod(method);
    if (!key.empty()) data->SetPassword(key);
    for (int i = 0; i < count; ++i) {
      int32_t status = data->AddField(columns[i].name, columns[i].type, std::u16string(), std::u16string(),
                                      columns[i].flags, columns[i].size);
      if (status < 0) return static_cast<int16_t>(status);
    }
    return table->CreateFiles(nullptr, nullptr);
  } catch (const EVlnEngine& e) {
    services_->SetError(e.ErrorNumber(), e.Description());
    return static_cast<int16_t>(-e.ErrorNumber());
  }
}

// --- answers ----------------------------------------------------------------------------

bool TVlnLocalSession::IsSingleFileDatabase() {
  return services_ && dynamic_cast<ThvCompoundFileIntf*>(services_->DatabaseFileSystem()) != nullptr;
}

void TVlnLocalSession::GetTableNames(std::vector<std::string>& names) {
  if (!services_) return;
  if (hasSystemTables_) {
    TVlnRelation* tables = GetRelation(1);
    if (!tables) return;
    ForEachRecord(*tables, [&](int32_t, const uint8_t* record) {
      std::u16string name;
      tables->GetWideStringOf(record, 1, name);
      names.push_back(hvWideToAnsi(name));
      return true;
    });
    return;
  }
  ThvFileSystem* fs = services_->DatabaseFileSystem();
  if (!fs) return;
  ThvFindFileRec found;
  for (bool more = fs->FindFirst("*.*", 0, found); more; more = fs->FindNext(found)) {
    std::string extension = VlnSplitFileName(found.name).extension;
    if (VlnIsRestructureName(found.name)) continue;
    if (VlnCompareStr(extension, ".dat") == 0 || VlnCompareStr(extension, ".rel") == 0)
      names.push_back(VlnRelationNameOf(found.name));
  }
  fs->FindClose(found);
}

uint16_t TVlnLocalSession::GetSessionNumber() const { return services_ ? services_->SessionNumber() : 0; }

char TVlnLocalSession::GetDecimalSeparator() const { return services_ ? services_->DecimalSeparator() : ','; }

TVlnCoder* TVlnLocalSession::GetCoder() const { return services_ ? services_->Coder() : nullptr; }

TVlnSolver* TVlnLocalSession::GetSolver() const { return services_ ? services_->Solver() : nullptr; }

std::u16string TVlnLocalSession::GetDefaultPassword() {
  if (!IsActive()) return PasswordText;
  if (hasSystemTables_)
    if (auto* tables = dynamic_cast<TVlnTable*>(GetRelation(1))) return tables->Password;
  return std::u16string();
}

uint8_t TVlnLocalSession::GetEncryptionMethod() {
  if (hasSystemTables_)
    if (auto* tables = dynamic_cast<TVlnTable*>(GetRelation(1)))
      if (tables->DataFile()) return tables->DataFile()->EncryptionMethod();
  return temNone;
}

std::string TVlnLocalSession::TablePath(const std::string& name) {
  std::string path;
  // Temporary tables live in the session's temporary directory, outside
  // the database even when that is a single file.
  const std::string temporary = services_ ? services_->TempDirectory() : std::string();
  if (!temporary.empty() && name.compare(0, temporary.size(), temporary) == 0)
    path = name;
  else if (IsSingleFileDatabase())
    path = CompoundPath(name);
  else if (!location_.empty())
    path = hvExpandFileName(hvExpandRelativePath(location_, name));
  else
    path = hvExpandFileName(name);
  if (VlnSplitFileName(path).extension.empty()) path += ".dat";
  return path;
}

bool VlnTableFileExists(TVlnLocalSession* session, const std::string& fileName) {
  if (!session || !session->Services()) return false;
  std::string name = fileName;
  if (VlnSplitFileName(name).extension.empty()) name += ".dat";
  ThvFileSystem* fs = session->Services()->FileSystemOf(VlnSplitFileName(name).directory);
  return fs && fs->FileExists(name);
}

bool TVlnLocalSession::UserBreak() {
  if (AbortFlag.load()) return true;
  return breakCallback_ && breakCallback_();
}

TVlnLocalSession* VlnGetLocalSession(int sessionNumber) {
  TVlnSession* session = VlnSessionByNumber(sessionNumber);
  if (!session) return nullptr;
  if (!session->IsLocal()) throw EInvalidCast(std::string("Invalid class typecast"));
  return static_cast<TVlnLocalSession*>(session);
}

// --- system-table upkeep ---------------------------------------------------------------

void TVlnLocalSession::ForEachRecord(TVlnRelation& relation,
                                     const std::function<bool(int32_t, const uint8_t*)>& visit) {
  std::vector<uint8_t> record(static_cast<size_t>(std::max(relation.GetRecordSize(), 1)));
  for (int32_t n = relation.FirstRecordNo(); n > 0; n = relation.NextRecordNo(n)) {
    if (relation.ReadRecord(n, record.data()) < 0) break;
    if (!visit(n, record.data())) break;
  }
}

void TVlnLocalSession::RegisterTable(TVlnRelation* table) {
  if (!hasSystemTables_ || !table) return;
  const std::string& name = table->Name();
  if (name == kVlnSysUserTables || name == kVlnSysUserColumns || IsRegisteredTable(name)) return;
  TVlnRelation* tables = GetRelation(1);
  TVlnRelation* columns = GetRelation(2);
  if (!tables || !columns) return;
  std::string path;
  std::u16string key;
  if (auto* engineTable = dynamic_cast<TVlnTable*>(table)) {
    path = engineTable->FilePath;
    key = engineTable->Password;
  }
  std::vector<uint8_t> record(static_cast<size_t>(std::max(tables->GetRecordSize(), 1)));
  tables->InitRecord(record.data());
  tables->PutWideStringOf(record.data(), 1, WideOf(name), false);
  tables->PutWideStringOf(record.data(), 2, WideOf(path), false);
  tables->PutWideStringOf(record.data(), 3, key, false);
  tables->AppendRecord(record.data(), nullptr);

  record.assign(static_cast<size_t>(std::max(columns->GetRecordSize(), 1)), 0);
  for (int c = 1; c <= table->ColumnCount(); ++c) {
    columns->InitRecord(record.data());
    columns->PutWideStringOf(record.data(), 1, WideOf(name), false);
    columns->PutWideStringOf(record.data(), 2, WideOf(table->ColumnName(c)), false);
    columns->SetFieldFromText(record.data(), 3, std::to_string(table->ColumnType(c)), false);
    columns->AppendRecord(record.data(), nullptr);
  }
}

int16_t TVlnLocalSession::OpenAndRegisterTable(const std::string& name, bool repair, uint16_t openMode,
                                               const std::u16string& password) {
  int16_t slot = OpenTable(name, password, openMode, true, 0, repair, false);
  if (slot > 0) RegisterTable(GetRelation(slot));
  return slot;
}

bool TVlnLocalSession::IsRegisteredTable(const std::string& name) {
  TVlnRelation* tables = hasSystemTables_ ? GetRelation(1) : nullptr;
  if (!tables) return false;
  std::u16string wanted = WideOf(name);
  bool found = false;
  ForEachRecord(*tables, [&](int32_t, const uint8_t* record) {
    std::u16string have;
    tables->GetWideStringOf(record, 1, have);
    found = services_->CompareWideStrings(have, wanted, 0) == 0;
    return !found;
  });
  return found;
}

// Deletes the records of the relation that match, from the first on; the
// record that fills a deleted one's number is looked at next.
void TVlnLocalSession::DeleteMatching(TVlnRelation& relation, const std::function<bool(const uint8_t*)>& matches,
                                      bool firstOnly) {
  std::vector<uint8_t> record(static_cast<size_t>(std::max(relation.GetRecordSize(), 1)));
  int32_t n = relation.FirstRecordNo();
  while (n > 0) {
    if (relation.ReadRecord(n, record.data()) < 0) return;
    if (!matches(record.data())) {
      n = relation.NextRecordNo(n);
      continue;
    }
    if (relation.DeleteRecord(record.data(), n) < 0 || firstOnly) return;
    int32_t last = relation.LastRecordNo();
    if (last < n) return;
  }
}

void TVlnLocalSession::UnregisterRelation(TVlnRelation* relation) {
  if (!hasSystemTables_ || !relation) return;
  TVlnRelation* tables = GetRelation(1);
  TVlnRelation* columns = GetRelation(2);
  if (!tables || !columns) return;
  std::u16string name = WideOf(relation->Name());
  auto named = [&name](TVlnRelation& r, int column) {
    return [&name, &r, column](const uint8_t* record) {
      std::u16string have;
      r.GetWideStringOf(record, column, have);
      return have == name;
    };
  };
  DeleteMatching(*tables, named(*tables, 1), true);
  DeleteMatching(*columns, named(*columns, 1), false);
}

void TVlnLocalSession::RenameRegisteredTable(const std::string& oldName, const std::string& newName) {
  if (!hasSystemTables_) return;
  TVlnRelation* tables = GetRelation(1);
  TVlnRelation* columns = GetRelation(2);
  if (!tables || !columns) return;
  std::u16string from = WideOf(oldName);
  std::u16string to = WideOf(newName);
  auto rename = [&](TVlnRelation& relation, int column, bool firstOnly) {
    std::vector<uint8_t> record(static_cast<size_t>(std::max(relation.GetRecordSize(), 1)));
    std::vector<uint8_t> old(record.size());
    for (int32_t n = relation.FirstRecordNo(); n > 0; n = relation.NextRecordNo(n)) {
      if (relation.ReadRecord(n, record.data()) < 0) return;
      std::u16string have;
      relation.GetWideStringOf(record.data(), column, have);
      if (services_->CompareWideStrings(have, from, 0) != 0) continue;
      old = record;
      relation.PutWideStringOf(record.data(), column, to, false);
      if (relation.ModifyRecord(record.data(), old.data(), nullptr, n) < 0 || firstOnly) return;
    }
  };
  rename(*tables, 1, true);
  rename(*columns, 1, false);
}
