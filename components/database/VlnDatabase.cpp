// The database component and the engine callbacks (see VlnDatabase.h).
//
// Texts of the component are UTF-8; the flat interface takes 8-bit texts in
// Windows-1252 and wide texts as zero-terminated UTF-16, converted here at
// the call.
#include "components/database/VlnDatabase.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "components/dataset/VlnEngineText.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/VlnCollation.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"

namespace {

const char* const kNameWhileOpen = "Der Datenbankname kann nicht geändert werden solange die Datenbank geöffnet ist";
const char* const kClosedDatabase = "Aktion kann auf geschlossener Datenbank nicht ausgeführt werden";
// Counted without the terminating zero, so the engine's password buffer has to hold 81 units.
constexpr int32_t kPasswordLength = 80;
// Byte positions inside the session parameter block. The directory takes 127 bytes and a zero, 257
// to 384; the connection id is an integer at 388, and the name follows at 392 with 40 bytes and a
// zero. A longer limit would run into the next field.
constexpr size_t kPrivateDirOffset = 257;
constexpr size_t kPrivateDirLength = 127;
constexpr size_t kConnectionIdOffset = 388;
constexpr size_t kConnectionNameOffset = 392;
constexpr size_t kConnectionNameLength = 40;

// The one test for equal database names in this file; the search, the duplicate check and the
// renaming of clients must agree on it.
bool SameName(const std::string& a, const std::string& b) { return VlnCompareShortStr(a, b) == 0; }

std::string Ansi(const std::string& utf8) { return ToEngineText(utf8); }

// A zero-terminated wide copy for the flat interface.
std::u16string WideZ(const std::u16string& text) { return text + u'\0'; }
// The pointer is good just as long as the string lives and stays unchanged, so callers keep the
// converted text in a named local for the whole engine call.
const uint16_t* WidePtr(const std::u16string& text) { return reinterpret_cast<const uint16_t*>(text.c_str()); }

// Overwrites the characters first, because clear() by itself only resets the length and may leave
// them in the buffer.
void Wipe(std::u16string& text) {
  std::fill(text.begin(), text.end(), u'\0');
  text.clear();
}

// A static inside a function is built on first use, so a handler can be set even while other
// global objects are still being constructed.
std::mutex& DefaultHandlerLock() {
  static std::mutex lock;
  return lock;
}
TVlnPasswordEvent& DefaultHandler() {
  static TVlnPasswordEvent handler;
  return handler;
}
TVlnPasswordEvent CurrentDefaultHandler() {
  // Returns a copy made under the lock, so the handler itself runs without it and may install
  // another default.
  std::lock_guard<std::mutex> guard(DefaultHandlerLock());
  return DefaultHandler();
}

// The progress callback is told two numbers and no data set, so the data set at work is kept here,
// one for each thread.
thread_local TDataSet* currentDataSet = nullptr;
thread_local std::exception_ptr pendingProgressError;

// Splits the table list of the engine, its ";" read as ",": names with a
// blank, a control character, a comma or a quote are in double quotes with
// inner quotes doubled.
std::vector<std::string> SplitCommaText(const std::string& text) {
  // For example, a,"b ""x""",c gives the three names a, b "x" and c. An empty text gives no names,
  // a comma at the end adds none, and two commas in a row give an empty name.
  std::vector<std::string> names;
  size_t i = 0;
  while (i < text.size()) {
    std::string name;
    if (text[i] == '"') {
      ++i;
      while (i < text.size()) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            name.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        name.push_back(text[i++]);
      }
      while (i < text.size() && text[i] != ',') ++i;
    } else {
      while (i < text.size() && text[i] != ',') name.push_back(text[i++]);
    }
    names.push_back(FromEngineText(name));
    if (i < text.size() && text[i] == ',') ++i;
  }
  return names;
}

// The directory part of a table name, with its separator.
std::u16string DirectoryPart(const std::u16string& name) {
  const size_t slash = name.find_last_of(u"/\\");
  return slash == std::u16string::npos ? std::u16string() : name.substr(0, slash + 1);
}

}  // namespace

// ---- the list --------------------------------------------------------------------------

int VlnDatabaseIndexOf(const std::string& name, const TVlnDatabase* skip) {
  // The lock is recursive because this search is also called with it held, and DatabaseName()
  // takes it once more for each entry. The first match wins; skip leaves out one database, and
  // null skips nobody.
  std::lock_guard<std::recursive_mutex> guard(VlnDatabaseListLock());
  for (int i = 0; i < VlnDatabaseCount(); ++i) {
    TVlnDatabase* database = VlnDatabaseAt(i);
    if (database != nullptr && database != skip && SameName(database->DatabaseName(), name)) return i;
  }
  return -1;
}

// Gives null for a registered object of another class, so loops over the list must test each
// entry.
TVlnDatabase* VlnDatabaseAt(int index) { return dynamic_cast<TVlnDatabase*>(VlnRegisteredDatabaseAt(index)); }

TVlnDatabase* VlnFindDatabaseComponent(const std::string& name) {
  // Held across both steps, so the index still means the same database when it is turned into a
  // pointer. The lock ends with the return and does not keep the database alive afterwards.
  std::lock_guard<std::recursive_mutex> guard(VlnDatabaseListLock());
  const int index = VlnDatabaseIndexOf(name, nullptr);
  return index < 0 ? nullptr : VlnDatabaseAt(index);
}

void VlnSetDefaultPasswordHandler(TVlnPasswordEvent handler) {
  std::lock_guard<std::mutex> guard(DefaultHandlerLock());
  DefaultHandler() = std::move(handler);
}

void VlnSetCurrentDataSet(TDataSet* dataSet) { currentDataSet = dataSet; }
TDataSet* VlnCurrentDataSet() { return currentDataSet; }

// ---- callbacks ---------------------------------------------------------------------------

int32_t VlnDatabasePasswordTrampoline(uint16_t session, const char* tableName, uint16_t* password) {
  // Finds the component by its session handle, asks its handler or the default one, and answers 0
  // with the password filled in or 1 to give up. The list lock is released before the handler
  // runs, so a handler that waits for the user does not block other threads on the list.
  TVlnDatabase* database = nullptr;
  {
    std::lock_guard<std::recursive_mutex> guard(VlnDatabaseListLock());
    for (int i = 0; i < VlnDatabaseCount() && database == nullptr; ++i) {
      TVlnDatabase* candidate = VlnDatabaseAt(i);
      if (candidate != nullptr && candidate->SessionHandle() == session) database = candidate;
    }
  }
  TVlnPasswordEvent handler = database != nullptr && database->OnPassword ? database->OnPassword
                                                                           : CurrentDefaultHandler();
  if (!handler) return 1;
  std::u16string key;
  bool retry = false;
  try {
    handler(nullptr, FromEngineText(tableName != nullptr ? tableName : ""), key, retry);
  } catch (...) {
    // Raised again by the database once the engine has returned; without a
    // database there is nobody to raise it, and giving up is the answer.
    if (database != nullptr) database->pending_ = std::current_exception();
    Wipe(key);
    return 1;
  }
  if (!retry) {
    // Tells OpenTableWithLinks that the user has already said no, so it ends its loop instead of
    // asking again.
    if (database != nullptr) database->passwordDeclined_ = true;
    Wipe(key);
    return 1;
  }
  if (password != nullptr) {
    // A longer key is cut: of 85 units the first 80 are copied and the zero goes to index 80.
    const size_t length = std::min(key.size(), static_cast<size_t>(kPasswordLength));
    for (size_t i = 0; i < length; ++i) password[i] = static_cast<uint16_t>(key[i]);
    password[length] = 0;
  }
  Wipe(key);
  return 0;
}

int16_t VlnProgressCallback(int32_t done, int32_t total) {
  // The cast gives null both when no data set is current and when it reports no progress; the
  // engine then simply carries on.
  auto* source = dynamic_cast<TVlnProgressSource*>(currentDataSet);
  if (source == nullptr || !source->OnProgress) return 0;
  // The product is formed in 64 bits, since 30,000,000 records times 100 would already overflow
  // 32. The fraction is cut off, so 2 of 3 gives 66, and a total of 0 or less counts as finished.
  const int32_t percent =
      total <= 0 ? 100 : static_cast<int32_t>(static_cast<int64_t>(done) * 100 / static_cast<int64_t>(total));
  bool stop = false;
  try {
    source->OnProgress(currentDataSet, percent, stop);
  } catch (...) {
    // The exception is parked and the engine told to stop; VlnRaisePendingProgressError raises it
    // later and must run on the same thread, because the store belongs to the thread.
    pendingProgressError = std::current_exception();
    return 1;
  }
  return stop ? 1 : 0;
}

void VlnRaisePendingProgressError() {
  if (!pendingProgressError) return;
  // Emptied before raising, so one error is reported once and does not surface again after a later
  // call.
  std::exception_ptr error = pendingProgressError;
  pendingProgressError = nullptr;
  std::rethrow_exception(error);
}

TVlnDatabase* VlnConnectDatabaseFor(const std::string& databaseName) {
  TVlnDatabase* database = VlnFindDatabaseComponent(databaseName);
  if (database == nullptr) {
    // With no component of that name, the name also serves as the location. The new database has
    // no owner; being marked automatic, it is deleted by UnRegisterClient when its last data set
    // leaves.
    auto* created = new TVlnDatabase(nullptr);
    created->SetDatabaseName(databaseName);
    created->SetLocation(databaseName);
    created->MarkAutomatic();
    try {
      created->SetConnected(true);
    } catch (...) {
      // No data set has registered with it yet, so the automatic deletion would not come and it
      // has to be freed here.
      delete created;
      throw;
    }
    return created;
  }
  database->SetConnected(true);
  return database;
}

// ---- the component ---------------------------------------------------------------------

TVlnDatabase::TVlnDatabase(TComponent* owner) : TCustomConnection(owner) { VlnRegisterDatabase(this); }

TVlnDatabase::~TVlnDatabase() {
  // Comes before the disconnect, which closes the data sets: when the last one unregisters,
  // UnRegisterClient must find csDestroying set, or it would delete an automatic database a second
  // time.
  BeginDestroy();
  try {
    if (Connected()) SetConnected(false);
  } catch (...) {
    // A destructor cannot report; the session is freed below all the same.
  }
  // DoDisconnect sets the handle to 0 when it gets through, so a positive one here means the
  // disconnect broke off before that point.
  if (session_.load() > 0) {
    VlnFreeSession(session_.load());
    session_ = 0;
  }
  VlnUnregisterDatabase(this);
  Wipe(DatabasePassword);
  Wipe(lastPassword_);
}

std::string TVlnDatabase::DatabaseName() const {
  // Other threads compare names while searching the list, so the name is read and written under
  // the list lock and handed out as a copy.
  std::lock_guard<std::recursive_mutex> guard(VlnDatabaseListLock());
  return databaseName_;
}

void TVlnDatabase::SetName(const std::string& name) {
  TCustomConnection::SetName(name);
  // The component name becomes the database name while there is none; later renames leave an
  // existing database name alone.
  if (DatabaseName().empty()) SetDatabaseName(name);
}

void TVlnDatabase::CheckClosedForName() const {
  if (Connected()) DatabaseError(kNameWhileOpen);
}

// Appends the number of this database: "Main" with number 2 becomes "Main_2".
std::string TVlnDatabase::AutoNamed(const std::string& name) const {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "_%d", autoNameNumber_.load());
  return name + suffix;
}

void TVlnDatabase::SetDatabaseName(const std::string& name) {
  CheckClosedForName();
  {
    std::lock_guard<std::recursive_mutex> guard(VlnDatabaseListLock());
    // With automatic naming on, the caller passes the bare name and the suffix is added here, so a
    // name read from DatabaseName() and set again would gain a second suffix.
    databaseName_ = autoDatabaseName_ ? AutoNamed(name) : name;
  }
  if (autoDatabaseName_) RenameOwnedClients();
}

void TVlnDatabase::SetAutoDatabaseName(bool value) {
  // Also keeps a repeated switch-on from adding another suffix to the name. Switching off leaves
  // the current name with its suffix.
  if (value == autoDatabaseName_) return;
  CheckClosedForName();
  if (!value) {
    autoDatabaseName_ = false;
    return;
  }
  // RenameOwnedClients points all database clients of the owner at this one database, which would
  // be wrong with a second database under the same owner.
  if (Owner() != nullptr)
    for (int i = 0; i < Owner()->ComponentCount(); ++i)
      if (Owner()->Components(i) != this && dynamic_cast<TVlnDatabase*>(Owner()->Components(i)) != nullptr)
        DatabaseError("Cannot enable AutoSessionName property with more than one session on a form or data-module");
  {
    std::lock_guard<std::recursive_mutex> guard(VlnDatabaseListLock());
    // Takes one more than the highest number among the other databases; with no others in the list
    // that is -1 + 1, so the first gets 0. Searching and storing happen under one lock, so two
    // threads cannot pick the same number.
    int32_t highest = -1;
    for (int i = 0; i < VlnDatabaseCount(); ++i) {
      const TVlnDatabase* other = VlnDatabaseAt(i);
      if (other != nullptr && other != this) highest = std::max(highest, other->autoNameNumber_.load());
    }
    autoNameNumber_ = highest + 1;
    autoDatabaseName_ = true;
    databaseName_ = AutoNamed(databaseName_);
  }
  RenameOwnedClients();
}

void TVlnDatabase::RenameOwnedClients() {
  if (Owner() == nullptr) return;
  const std::string name = DatabaseName();
  for (int i = 0; i < Owner()->ComponentCount(); ++i) {
    auto* client = dynamic_cast<TVlnDatabaseClient*>(Owner()->Components(i));
    if (client != nullptr && !SameName(client->ClientDatabaseName(), name)) client->SetClientDatabaseName(name);
  }
}

void TVlnDatabase::Loaded() {
  TCustomConnection::Loaded();
  // Clients that joined the owner after the name was set were not reached then, so they are
  // brought into line once loading is done.
  if (autoDatabaseName_) RenameOwnedClients();
}

void TVlnDatabase::SetLocation(const std::string& location) {
  if (Connected()) DatabaseError("Cannot change location while database is open");
  location_ = location;
}

void TVlnDatabase::SetPrivateDir(const std::string& directory) {
  if (Connected()) DatabaseError("Cannot change private directory while database is open");
  privateDir_ = directory;
}

void TVlnDatabase::CloseForChange() {
  // Settings that matter when connecting close the database instead of raising an error, and its
  // data sets close with it. Nothing reopens it here; the new value counts at the next connect.
  if (Connected()) SetConnected(false);
}

void TVlnDatabase::SetExclusive(bool value) {
  if (value == exclusive_) return;
  CloseForChange();
  exclusive_ = value;
}

void TVlnDatabase::SetReadOnly(bool value) {
  CloseForChange();
  readOnly_ = value;
}

void TVlnDatabase::SetDatabaseType(TVlnDatabaseType value) {
  // The value decides what CreateDatabase makes. A successful connect overwrites it with the kind
  // of database actually found.
  if (value == databaseType_) return;
  CloseForChange();
  databaseType_ = value;
}

void TVlnDatabase::SetIndexPageSize(uint32_t size) {
  // The engine takes both sizes in one call, so the unchanged one goes along. On a closed database
  // the value just waits for DoConnect, which sends both.
  indexPageSize_ = size;
  if (Connected())
    VlnSetPageSizes(session_, static_cast<int32_t>(indexPageSize_), static_cast<int32_t>(blobBlockSize_));
}

void TVlnDatabase::SetBlobBlockSize(uint32_t size) {
  blobBlockSize_ = size;
  if (Connected())
    VlnSetPageSizes(session_, static_cast<int32_t>(indexPageSize_), static_cast<int32_t>(blobBlockSize_));
}

void TVlnDatabase::SetExactColumnNames(bool value) {
  if (value == exactColumnNames_) return;
  exactColumnNames_ = value;
  if (Connected()) VlnSetLockParams(session_, exactColumnNames_ ? 1 : 0, caretSwap_ ? 1 : 0, LockTimeout);
}

void TVlnDatabase::SetCaretSwap(bool value) {
  if (value == caretSwap_) return;
  caretSwap_ = value;
  if (Connected()) VlnSetLockParams(session_, exactColumnNames_ ? 1 : 0, caretSwap_ ? 1 : 0, LockTimeout);
}

void TVlnDatabase::RaisePending() {
  if (!pending_) return;
  std::exception_ptr error = pending_;
  pending_ = nullptr;
  std::rethrow_exception(error);
}

// ---- connecting ---------------------------------------------------------------------------

void TVlnDatabase::DoConnect() {
  TCustomConnection::DoConnect();
  {
    // Two open databases must not share a name, since data sets find theirs by name. Closed ones
    // may have the same name, and this database leaves itself out.
    std::lock_guard<std::recursive_mutex> guard(VlnDatabaseListLock());
    for (int i = 0; i < VlnDatabaseCount(); ++i) {
      const TVlnDatabase* other = VlnDatabaseAt(i);
      if (other != nullptr && other != this && other->Connected() && SameName(other->DatabaseName(), DatabaseName()))
        DatabaseErrorFmt("Doppelter Datenbank-Name: \"%s\"", Name().c_str());
    }
  }
  int16_t flags = 0;
  if (readOnly_) flags |= kVlnConnectReadOnly;
  if (exclusive_) flags |= kVlnConnectExclusive;
  if (FlushMode == tfmSecure) flags |= kVlnConnectSecureFlush;
  const std::string location = ToEngineName(location_);
  const int32_t session = VlnCreateSession(location.c_str());
  VlnCheckResult(session, -1, "Connecting to database \"%s\"", location_.c_str());
  // Stored before the connect, because the password callback may come during it and finds this
  // component by its session handle.
  session_ = session;
  try {
    std::vector<uint8_t> params(kVlnSessionParamsSize, 0);
    // Starts from the engine's defaults and changes single fields, so the rest of the block goes
    // back as it came.
    VlnGetDefaultSessionParams(session, params.data());
    params[0] = 0;
    const std::string privateDir = Ansi(privateDir_).substr(0, kPrivateDirLength);
    // Clears the whole field and its terminator first, so no rest of a longer default directory
    // stays behind a shorter one.
    std::fill(params.begin() + kPrivateDirOffset, params.begin() + kPrivateDirOffset + kPrivateDirLength + 1, 0);
    std::memcpy(params.data() + kPrivateDirOffset, privateDir.data(), privateDir.size());
    const std::string connection = Ansi(ConnectionName).substr(0, kConnectionNameLength);
    std::fill(params.begin() + kConnectionNameOffset,
              params.begin() + kConnectionNameOffset + kConnectionNameLength + 1, 0);
    std::memcpy(params.data() + kConnectionNameOffset, connection.data(), connection.size());
    connectionId_ = ThvMemory::ReadInteger(params.data(), kConnectionIdOffset);
    VlnSetSessionParams(session, params.data());
    VlnSetPasswordCallback(session, VlnDatabasePasswordTrampoline);
    VlnSetPageSizes(session, static_cast<int32_t>(indexPageSize_), static_cast<int32_t>(blobBlockSize_));
    const std::u16string server = WideZ(ServerText);
    const std::u16string password = WideZ(DatabasePassword);
    int32_t connected =
        VlnConnectDatabase(session, location.c_str(), WidePtr(server), WidePtr(password), CacheSize, flags);
    // Comes before the status is looked at: if the password handler threw, its exception is what
    // the caller should see, not the engine error that followed from it.
    RaisePending();
    if (connected == kVlnStatusDatabaseNotFound && !readOnly_ && !exclusive_) {
      // A database that cannot be opened for writing may still be read
      // alone: the second try asks for no more.
      connected = VlnConnectDatabase(session, location.c_str(), WidePtr(server), WidePtr(password), CacheSize,
                                     static_cast<int16_t>(flags | kVlnConnectReadOnly | kVlnConnectExclusive));
      RaisePending();
      if (connected == 0) {
        // The properties now tell what was really obtained, and a later connect starts with these
        // restrictions.
        readOnly_ = true;
        exclusive_ = true;
      }
    }
    if (connected != 0)
      VlnDatabaseErrorFmt(session, connected, "Opening database \"%s\"", location_.c_str());
  } catch (...) {
    // Any failure after the session was created ends here, so a failed connect leaves neither a
    // session nor a stale handle.
    VlnFreeSession(session);
    session_ = 0;
    throw;
  }
  int16_t properties[2] = {0, 0};
  VlnGetDatabaseProperties(session, properties);
  // Both values come from the opened database and replace those set before; CreateDatabase would
  // use them for the next one it makes.
  catalogTables_ = static_cast<uint8_t>(properties[0]);
  encryptionMethod_ = static_cast<uint8_t>(properties[1]);
  VlnSetLockParams(session, exactColumnNames_ ? 1 : 0, caretSwap_ ? 1 : 0, LockTimeout);
  VlnSetLogLevel(session, LogLevel);
  databaseType_ = VlnIsSingleFileDatabase(session) == 1 ? dbtSingleFile : dbtDirectory;
}

void TVlnDatabase::DoDisconnect() {
  // Runs backwards because closing a data set can take it off the list, and checks the index again
  // because one close may remove several. The data sets must go before the session they work in.
  for (int i = DataSetCount() - 1; i >= 0; --i)
    if (i < DataSetCount()) DataSets(i)->Close();
  const int32_t session = session_.load();
  if (session > 0) {
    VlnCloseDatabase(session);
    VlnFreeSession(session);
  }
  session_ = 0;
  TCustomConnection::DoDisconnect();
}

void TVlnDatabase::UnRegisterClient(TDataSet* client) {
  TCustomConnection::UnRegisterClient(client);
  // The last data set of an automatic database takes it along.
  if (automatic_ && DataSetCount() == 0 && (ComponentState() & csDestroying) == 0) delete this;
}

// ---- databases and tables --------------------------------------------------------------------

void TVlnDatabase::CreateDatabase() {
  CheckClosedForName();
  const std::string location = ToEngineName(location_);
  // Uses a session of its own that is freed on both paths; session_ stays untouched and the
  // component is still closed afterwards.
  const int32_t session = VlnCreateSession(location.c_str());
  VlnCheckResult(session, session, "Establishing session \"%s\"", location_.c_str());
  try {
    const std::u16string password = WideZ(DatabasePassword);
    const int32_t created = VlnCreateDatabase(session, databaseType_ == dbtSingleFile ? 1 : 0, location.c_str(),
                                              catalogTables_, encryptionMethod_, WidePtr(password));
    VlnCheckResult(created, session, "Creating database \"%s\"", location_.c_str());
  } catch (...) {
    VlnFreeSession(session);
    throw;
  }
  VlnFreeSession(session);
}

void TVlnDatabase::GetTableNames(std::vector<std::string>& names) {
  // A closed database is connected just for this call and disconnected again, also when reading
  // fails; an open one stays open.
  const bool connectedHere = !Connected();
  if (connectedHere) DoConnect();
  std::string text;
  try {
    char empty[1] = {0};
    // The first call, with size 0, returns the length needed and the second fetches the text; the
    // extra byte keeps it terminated. A length of 0 or less gives an empty list.
    const int32_t length = VlnGetTableNames(session_, empty, 0);
    if (length > 0) {
      std::vector<char> buffer(static_cast<size_t>(length) + 1, 0);
      VlnGetTableNames(session_, buffer.data(), length);
      text.assign(buffer.data());
    }
  } catch (...) {
    if (connectedHere) DoDisconnect();
    throw;
  }
  if (connectedHere) DoDisconnect();
  std::replace(text.begin(), text.end(), ';', ',');
  names = SplitCommaText(text);
}

int16_t TVlnDatabase::OpenMode(bool exclusive, uint8_t rights, TVlnFlushMode flushMode) const {
  // Unsigned because the top bit is set: 0xF8F0 is 63728 here and turns into -1808 in the engine's
  // signed mode.
  uint16_t mode = 0xF8F0;
  mode += rights & kVlnOpenWriteBits;
  if (exclusive || exclusive_) mode += kVlnOpenExclusive;
  // A flush mode given for the table goes first; tfmDefault falls back to the database's own mode,
  // so it adds the flag when the database is set to tfmSecure.
  if (flushMode == tfmSecure || (flushMode == tfmDefault && FlushMode == tfmSecure)) mode += kVlnOpenSecureFlush;
  return static_cast<int16_t>(mode);
}

void TVlnDatabase::OpenTable(const std::string& name, const std::u16string& password, bool exclusive,
                             uint8_t rights, TVlnFlushMode flushMode) {
  if (!Connected()) DatabaseError(kClosedDatabase);
  const int16_t handle = OpenTableWithLinks(hvUtf8ToWide(name), password, OpenMode(exclusive, rights, flushMode), 0);
  if (handle < 0) VlnDatabaseErrorFmt(session_, handle, "Opening table \"%s\"", name.c_str());
}

int16_t TVlnDatabase::OpenTableWithLinks(const std::u16string& name, const std::u16string& password, int16_t mode,
                                         uint8_t openRelated) {
  const std::u16string wideName = WideZ(name);
  // A table that is already open is reused without asking for a password, but the tables it links
  // to are still looked at below.
  int32_t handle = VlnFindRelation(session_, WidePtr(wideName));
  if (handle <= 0) {
    std::u16string key = password;
    for (;;) {
      const std::u16string keyZ = WideZ(key);
      // Reset before each try, so the flag speaks of this attempt and not of an earlier refusal.
      passwordDeclined_ = false;
      handle = VlnOpenTable(session_, WidePtr(wideName), WidePtr(keyZ), mode, 1, openRelated);
      RaisePending();
      if (handle == kVlnStatusNoMemory) {
        // Closing idle tables may free enough memory for one more try; its result stands, whatever
        // it is, and no password question follows.
        CloseIdleTables();
        handle = VlnOpenTable(session_, WidePtr(wideName), WidePtr(keyZ), mode, 1, openRelated);
        RaisePending();
        break;
      }
      if (handle != kVlnStatusWrongPassword) break;
      Wipe(key);
      // The engine asked through its callback and the answer was no: the
      // same question again would make the user cancel twice.
      if (passwordDeclined_) break;
      bool retry = false;
      // Reached when the password was wrong and the callback did not decline. The handler gets an
      // emptied key to fill, and retry decides whether the loop goes round again.
      const TVlnPasswordEvent handler = OnPassword ? OnPassword : CurrentDefaultHandler();
      if (handler) {
        try {
          handler(this, hvWideToUtf8(name), key, retry);
        } catch (...) {
          Wipe(key);
          throw;
        }
      }
      if (!retry) break;
    }
    if (handle > 0) {
      // Keeps the password that worked, which may be one the user typed and not the one passed in,
      // so that linked tables can be tried with it.
      Wipe(lastPassword_);
      lastPassword_ = key;
    }
    Wipe(key);
    if (handle <= 0) return static_cast<int16_t>(handle);
  }
  // The tables its relation columns lead to are opened with it, each once.
  char linked[4096] = {};
  if (VlnGetLinkTableNames(handle, linked, sizeof linked) == 0) {
    const std::u16string directory = DirectoryPart(name);
    // The names lie one after another, each with its zero, and an empty name ends the list: "A",
    // "B", "" opens two tables.
    for (const char* entry = linked; *entry != '\0'; entry += std::strlen(entry) + 1) {
      // Linked names are taken relative to the table that refers to them: "Orte" linked from
      // "data/Leute" becomes "data/Orte".
      const std::u16string target = directory + hvAnsiToWide(entry);
      const std::u16string targetZ = WideZ(target);
      // This test also ends circles: when two tables link to each other, the first is already open
      // by the time the second looks for it.
      if (VlnFindRelation(session_, WidePtr(targetZ)) <= 0) {
        // A copy, because the nested call may wipe and replace lastPassword_ while its parameter
        // still refers to the text.
        const std::u16string password = lastPassword_;
        // The result is dropped on purpose of the flow: a linked table that fails to open does not
        // make the main table fail, though an exception from a password handler still passes
        // through.
        OpenTableWithLinks(target, password, mode, openRelated);
      }
    }
  }
  return static_cast<int16_t>(handle);
}

void TVlnDatabase::CloseIdleTables() {
  if (!Connected()) DatabaseError(kClosedDatabase);
  const int32_t status = VlnCloseIdleTables(session_);
  if (status < 0) VlnDatabaseError(session_, "Closing tables", status);
}
