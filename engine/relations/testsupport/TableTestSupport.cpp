// See TableTestSupport.h.
#include "engine/relations/testsupport/TableTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/storage/hvCompoundFileIntf.h"
#include "engine/storage/hvOSFileSystem.h"
#include "foundation/hvCodePage.h"

namespace {

// Sets up one session's services on a directory or compound-file database, and creates, opens and
// fills tables there. Setting up has a fixed order: the location is attached first, which fills
// the paths, the kind and the file systems, and SetUpServices then wires the services from them. A
// table passes through NewTable, which gives it its path and the raw services pointer, before its
// files are created or opened, so tables must be gone before their database object. Functions that
// return a status use negative values for failure, while those that return a table report the
// failure to the test and give nullptr.
std::unique_ptr<ThvOSFileSystem> OSFileSystemAt(const std::string& root) {
  auto fs = std::make_unique<ThvOSFileSystem>();
  fs->SetRootDir(root);
  return fs;
}

// "/tmp/a" becomes "/tmp/a/", "/tmp/a/" stays as it is, and an empty name becomes "/". The empty
// test must come first, because back() on an empty string is undefined.
std::string WithSlash(std::string directory) {
  if (directory.empty() || directory.back() != '/') directory += '/';
  return directory;
}

}  // namespace

// A negative status from InitRecord ends the append before anything is written. Without a memo the
// pending list is still passed, but empty.
int32_t AppendNamed(TVlnTable& table, const std::string& name, const std::string& memo) {
  std::vector<uint8_t> record(static_cast<size_t>(table.GetRecordSize()), 0);
  if (int16_t status = table.InitRecord(record.data()); status < 0) return status;
  table.PutStringOf(record.data(), table.FindColumn("Name"), name, false);
  TVlnBlobDataList pending;
  if (!memo.empty()) {
    pending.resize(1);
    pending[0].kind = table.FindColumn("Notiz");
    pending[0].text = memo;
  }
  return table.AppendRecord(record.data(), &pending);
}

std::string StringOf(TVlnTable& table, int32_t n, const std::string& column) {
  std::vector<uint8_t> record(static_cast<size_t>(table.GetRecordSize()), 0);
  if (table.ReadRecord(n, record.data()) < 0) return "<unreadable>";
  std::string text;
  table.GetStringOf(record.data(), table.FindColumn(column), text);
  return text;
}

TableTestDatabase::TableTestDatabase(uint16_t sessionNumber) {
  tempDir_.emplace();
  AttachDirectory(tempDir_->Path().string());
  SetUpServices(sessionNumber);
}

// The copied shared pointer is what makes both sessions use one database file system, and its
// count tells the destructor who is last. tempDir_ stays empty here: the temporary directory
// belongs to the first object and goes with it.
TableTestDatabase::TableTestDatabase(TableTestDatabase& sameProcess, uint16_t sessionNumber)
    : directory_(sameProcess.directory_),
      location_(sameProcess.location_),
      singleFile_(sameProcess.singleFile_),
      databaseFs_(sameProcess.databaseFs_) {
  directoryFs_ = OSFileSystemAt(singleFile_ ? std::string() : directory_);
  SetUpServices(sessionNumber);
  // A directory database reaches its tables through the one registered file
  // system, also under their full paths.
  if (!singleFile_) services_->SetDirectoryFileSystem(databaseFs_.get());
}

TableTestDatabase::TableTestDatabase(const std::string& location, uint16_t sessionNumber, bool singleFile) {
  if (singleFile) {
    AttachCompound(location);
  } else {
    AttachDirectory(location);
  }
  SetUpServices(sessionNumber);
}

std::unique_ptr<TableTestDatabase> TableTestDatabase::SingleFile(const std::string& baseName,
                                                                 uint16_t sessionNumber) {
  // The tagged constructor is private, so std::make_unique cannot call it. The tag gives an object
  // with nothing attached, whose temporary directory can be made before the path is known.
  std::unique_ptr<TableTestDatabase> db(new TableTestDatabase(Unattached{}));
  db->tempDir_.emplace();
  const std::string path = db->tempDir_->File(baseName + ".vlnd");
  // The temporary object that creates the file is destroyed at the end of this statement;
  // AttachCompound then opens the file through a view of its own.
  ThvCompoundFileIntf(path).CreateNew();
  db->AttachCompound(path);
  db->SetUpServices(sessionNumber);
  return db;
}

std::unique_ptr<TableTestDatabase> TableTestDatabase::New(bool singleFile, const std::string& baseName) {
  return singleFile ? SingleFile(baseName) : std::make_unique<TableTestDatabase>();
}

// The services go first, as they were given raw pointers to the file systems. tempDir_ is the
// first member and so is destroyed last, after the files in it have been let go.
TableTestDatabase::~TableTestDatabase() {
  services_.reset();
  // Only the last owner closes the database: with two sessions on it the first to go sees a count
  // of 2 and leaves it open. The count is 0 when nothing was attached, which also keeps Close from
  // being called on a null pointer.
  if (databaseFs_.use_count() == 1) {
    try {
      databaseFs_->Close();
    } catch (const std::exception&) {
    }
  }
  databaseFs_.reset();
  directoryFs_.reset();
}

void TableTestDatabase::AttachDirectory(const std::string& directory) {
  directory_ = WithSlash(directory);
  location_ = directory;
  singleFile_ = false;
  databaseFs_ = OSFileSystemAt(directory);
}

void TableTestDatabase::AttachCompound(const std::string& path) {
  location_ = path;
  directory_ = WithSlash(std::filesystem::path(path).parent_path().string());
  singleFile_ = true;
  auto view = std::make_shared<ThvCompoundFileIntf>(path);
  view->Open();
  // As the session opens it: the tables hear of a failed idle commit.
  view->SharedFile()->SetIdleFailuresCounted(true);
  databaseFs_ = view;
  directoryFs_ = OSFileSystemAt(std::string());
}

// Reads singleFile_, directory_ and the file systems, so one of the attach steps must have run
// before.
void TableTestDatabase::SetUpServices(uint16_t sessionNumber) {
  services_ = std::make_unique<TVlnServices>(sessionNumber);
  services_->SetSessionId(VlnDrawSessionId());
  services_->SetDatabaseType(singleFile_ ? 1 : 0);
  services_->SetDatabaseFileSystem(databaseFs_.get());
  // In a directory database one object serves as both file systems; a single-file database needs a
  // separate one for the operating-system directory.
  services_->SetDirectoryFileSystem(singleFile_ ? directoryFs_.get() : databaseFs_.get());
  // Takes off the slash that WithSlash added, so "/tmp/a/" gives the root "/tmp/a". After
  // release() this object no longer frees the file system; it is left to the services.
  services_->SetOSFileSystem(OSFileSystemAt(directory_.substr(0, directory_.size() - 1)).release());
  services_->SetTempDirectory(directory_);
}

// For "Orders" this gives "\Orders.dat" in a single file and "/tmp/a/Orders.dat" in the directory
// "/tmp/a/".
std::string TableTestDatabase::TablePath(const std::string& name, const std::string& extension) const {
  if (singleFile_) return "\\" + name + extension;
  return directory_ + name + extension;
}

std::vector<std::string> TableTestDatabase::DirectoryFiles() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> TableTestDatabase::InnerFiles() {
  std::vector<std::string> names;
  if (!singleFile_) return names;
  ThvFindFileRec rec;
  if (databaseFs_->FindFirst("\\*.*", 0, rec)) {
    // FindFirst already delivers the first name, so it is stored before FindNext overwrites rec.
    do {
      names.push_back(rec.name);
    } while (databaseFs_->FindNext(rec));
  }
  databaseFs_->FindClose(rec);
  std::sort(names.begin(), names.end());
  return names;
}

std::unique_ptr<TVlnTable> TableTestDatabase::NewTable(const std::string& name, const std::string& extension) {
  auto table = std::make_unique<TVlnTable>(services_.get());
  table->FilePath = TablePath(name, extension);
  return table;
}

// Everything the specification says is set on the unopened table object, and CreateFiles comes
// last and writes it out. The first column that is refused ends the creation before that, with its
// status.
int16_t TableTestDatabase::CreateTable(const std::string& name, const TestTableSpec& spec,
                                       const std::string& extension) {
  auto table = NewTable(name, extension);
  table->CreationState = spec.uniqueTableKey ? 1 : 0;
  table->SetFileLevel(spec.level);
  TVlnDataFile1* data = table->DataFile();
  data->SetEncryptionMethod(spec.method);
  if (!spec.password.empty()) data->SetPassword(spec.password);
  if (spec.capacity > 0) data->SetCapacity(spec.capacity);
  for (const TestColumn& c : spec.columns) {
    const int32_t status = data->AddField(c.name, c.type, c.expression, c.spec, c.flags, c.size);
    if (status < 0) return static_cast<int16_t>(status);
  }
  for (const auto& [checkName, condition] : spec.checks) data->AddConstraint(checkName, condition);
  if (!spec.tableKey.empty()) {
    TVlnShortKeyDescriptor key;
    int entry = 0;
    // Entries follow the order of spec.tableKey, not that of the columns. With columns Id and Name
    // and the key {"Name", "Id"}, entry 0 is column 2 and entry 1 is column 1. A name that matches
    // no column adds no entry.
    for (const std::string& column : spec.tableKey) {
      for (int i = 1; i <= data->GetFieldCount(); ++i) {
        TColumnDefinition def;
        if (!data->GetColumnDef(i, def) || def.name != column) continue;
        key.SetEntry(entry++, static_cast<uint16_t>(i), static_cast<uint16_t>(def.OccupiedBytes()), def.type);
      }
    }
    table->SetTableKeyDescriptor(key);
  }
  TVlnNamedDefs keys;
  for (const TestKey& k : spec.keys) keys.Add(new TVlnCandidateKeyDef(k.name, k.fields, k.primary ? 1 : 0));
  return table->CreateFiles(&keys, spec.foreignKeys);
}

std::unique_ptr<TVlnTable> TableTestDatabase::OpenTable(const std::string& name, uint16_t openFlags, int32_t mode,
                                                        const std::u16string& password,
                                                        const std::string& extension) {
  auto table = NewTable(name, extension);
  table->SetFlags(openFlags);
  table->Password = password;
  const int16_t status = table->Open(mode);
  if (status < 0) {
    // ADD_FAILURE does not stop the test, so the caller has to check for nullptr before using the
    // table.
    ADD_FAILURE() << "opening " << table->FilePath << ": " << status << " " << services_->GetErrorText();
    return nullptr;
  }
  return table;
}

std::unique_ptr<TVlnTable> TableTestDatabase::CreateAndOpen(const std::string& name, const TestTableSpec& spec,
                                                            uint16_t openFlags) {
  const int16_t created = CreateTable(name, spec);
  if (created != 0) {
    ADD_FAILURE() << "creating " << name << ": " << created << " " << services_->GetErrorText();
    return nullptr;
  }
  // A table with indexes to make is opened with kOpenIndexes added, even if the caller did not ask
  // for it.
  auto table = OpenTable(name, openFlags | (spec.indexes.empty() ? 0 : kOpenIndexes), 0, spec.password);
  if (!table) return nullptr;
  for (const TestIndex& index : spec.indexes) {
    const int16_t slot = table->CreateIndex(index.name, index.definition, nullptr, 0, index.unique);
    if (slot < 0) {
      ADD_FAILURE() << "index " << index.name << ": " << slot << " " << services_->GetErrorText();
      return nullptr;
    }
  }
  // If kOpenIndexes was added only for making the indexes, the table is opened again with exactly
  // the caller's flags.
  if (!spec.indexes.empty() && (openFlags & kOpenIndexes) == 0 && Reopen(*table, openFlags) < 0) return nullptr;
  return table;
}

// The same table object is closed and opened, so references the test holds to it stay valid. The
// new flags are set between the two steps, in time for Open.
int16_t TableTestDatabase::Reopen(TVlnTable& table, uint16_t openFlags, int32_t mode) {
  table.CloseAndRelease();
  table.SetFlags(openFlags);
  return table.Open(mode);
}
