// TVlnDatabase: the connection component of the data sets.  It owns one
// engine session, opens a database in it (a directory of tables or a
// single-file database), opens tables for its data sets together with the
// tables they link to, and asks for table passwords.  Every database is in
// the process-wide registry of the scripting layer (VlnFindDatabase), by
// which data sets and the scripting session find it by name.
//
// Also here: the two engine callbacks into the components (password and
// progress) and the calling thread's current data set.
//
// Invariants:
// - Connected exactly while the session handle is above 0; a failed connect
//   frees its session and leaves the handle 0.
// - No two connected databases share a DatabaseName (compared without
//   regard to case, as every lookup compares).
// - No exception unwinds through engine code: a handler's exception inside
//   a callback is kept, the callback answers "give up" or "stop", and the
//   exception is raised again after the flat call returns.
// - Passwords handed to handlers are wiped after use and never logged.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "components/base/Connection.h"
#include "language/scripting/VlnScriptingDatabase.h"

enum TVlnDatabaseType : uint8_t { dbtDirectory, dbtSingleFile };
enum TVlnFlushMode : uint8_t { tfmDefault, tfmSecure, tfmFast };

// Sender (the database, or none when the engine asks), the table name, the
// key to fill and whether to try again with it.
using TVlnPasswordEvent =
    std::function<void(TObject* sender, const std::string& tableName, std::u16string& key, bool& retry)>;
// Sender, the percentage done, and whether to stop.
using TVlnProgressEvent = std::function<void(TObject* sender, int32_t percent, bool& stop)>;

// What the progress callback needs of a data set: its OnProgress.
class TVlnProgressSource {
 public:
  virtual ~TVlnProgressSource() = default;
  TVlnProgressEvent OnProgress;
};

// What AutoDatabaseName needs of the data sets of the same owner.
class TVlnDatabaseClient {
 public:
  virtual ~TVlnDatabaseClient() = default;
  virtual std::string ClientDatabaseName() const = 0;
  virtual void SetClientDatabaseName(const std::string& name) = 0;
};

class TVlnDatabase : public TCustomConnection, public TVlnScriptingDatabase {
 public:
  explicit TVlnDatabase(TComponent* owner = nullptr);
  ~TVlnDatabase() override;

  // ---- TVlnScriptingDatabase
  std::string DatabaseName() const override;
  bool Connected() const override { return session_.load() > 0; }
  int32_t SessionHandle() const override { return session_.load(); }

  void SetName(const std::string& name) override;
  void Loaded() override;

  void SetDatabaseName(const std::string& name);
  bool AutoDatabaseName() const { return autoDatabaseName_; }
  void SetAutoDatabaseName(bool value);
  const std::string& Location() const { return location_; }
  void SetLocation(const std::string& location);
  const std::string& PrivateDir() const { return privateDir_; }
  void SetPrivateDir(const std::string& directory);
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool value);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  TVlnDatabaseType DatabaseType() const { return databaseType_; }
  void SetDatabaseType(TVlnDatabaseType value);
  uint32_t IndexPageSize() const { return indexPageSize_; }
  uint32_t BlobBlockSize() const { return blobBlockSize_; }
  void SetIndexPageSize(uint32_t size);
  void SetBlobBlockSize(uint32_t size);
  bool ExactColumnNames() const { return exactColumnNames_; }
  bool CaretSwap() const { return caretSwap_; }
  void SetExactColumnNames(bool value);
  void SetCaretSwap(bool value);
  uint8_t CatalogTables() const { return catalogTables_; }
  uint8_t EncryptionMethod() const { return encryptionMethod_; }
  int32_t ConnectionId() const { return connectionId_; }
  bool Automatic() const { return automatic_; }
  int32_t AutoNameNumber() const { return autoNameNumber_.load(); }

  // Read on the next connect.
  TVlnFlushMode FlushMode = tfmDefault;
  std::string ConnectionName;
  int32_t LockTimeout = 20000;
  int32_t CacheSize = 40960;
  uint16_t LogLevel = 0;
  std::u16string ServerText;
  std::u16string DatabasePassword;
  TVlnPasswordEvent OnPassword;

  void CreateDatabase();
  // The database's table names; connects and disconnects around the call
  // when not connected (without the connect events).
  void GetTableNames(std::vector<std::string>& names);
  void OpenTable(const std::string& name, const std::u16string& password, bool exclusive, uint8_t rights,
                 TVlnFlushMode flushMode);
  // The relation handle, or a negative status.
  int16_t OpenTableWithLinks(const std::u16string& name, const std::u16string& password, int16_t mode,
                             uint8_t openRelated);
  int16_t OpenMode(bool exclusive, uint8_t rights, TVlnFlushMode flushMode) const;
  void CloseIdleTables();

  void UnRegisterClient(TDataSet* client) override;

  // For the data sets' automatic databases.
  void MarkAutomatic() { automatic_ = true; }

 protected:
  void DoConnect() override;
  void DoDisconnect() override;
  bool GetConnected() const override { return Connected(); }

 private:
  friend int32_t VlnDatabasePasswordTrampoline(uint16_t, const char*, uint16_t*);
  void CheckClosedForName() const;
  std::string AutoNamed(const std::string& name) const;
  void RenameOwnedClients();
  // Raises what a callback kept during the last flat call.
  void RaisePending();
  void CloseForChange();

  std::atomic<int32_t> session_{0};
  bool automatic_ = false;
  int32_t connectionId_ = 0;
  std::string privateDir_;
  std::string databaseName_;
  std::atomic<int32_t> autoNameNumber_{-1};
  std::string location_;
  bool exclusive_ = false;
  bool readOnly_ = false;
  bool exactColumnNames_ = false;
  bool caretSwap_ = false;
  TVlnDatabaseType databaseType_ = dbtDirectory;
  uint8_t catalogTables_ = 0;
  uint8_t encryptionMethod_ = 0;
  bool autoDatabaseName_ = false;
  uint32_t blobBlockSize_ = 512;
  uint32_t indexPageSize_ = 4096;
  std::u16string lastPassword_;
  std::exception_ptr pending_;
  // The engine's password callback was answered with "give up" during the
  // last flat call: the user cancelled the question already.
  bool passwordDeclined_ = false;
};

// The index of the first database other than skip whose DatabaseName is
// name (case-insensitive), -1 when none.
int VlnDatabaseIndexOf(const std::string& name, const TVlnDatabase* skip);
// nullptr outside the list, or for a registered database of another kind.
TVlnDatabase* VlnDatabaseAt(int index);
// The first database component of that name (case-insensitive).
TVlnDatabase* VlnFindDatabaseComponent(const std::string& name);
// The application's password dialog, asked when a database has no
// OnPassword.
void VlnSetDefaultPasswordHandler(TVlnPasswordEvent handler);
// The data set whose OnProgress the progress callback reports to, for the
// calling thread only.
void VlnSetCurrentDataSet(TDataSet* dataSet);
TDataSet* VlnCurrentDataSet();

// The engine callbacks, handed to the flat interface.
int32_t VlnDatabasePasswordTrampoline(uint16_t session, const char* tableName, uint16_t* password);
int16_t VlnProgressCallback(int32_t done, int32_t total);
// Raises the exception a progress handler threw on this thread during the
// last flat call, if any; the callers of long flat calls call it after them.
void VlnRaisePendingProgressError();

// What a data set's ConnectDatabase does: the listed database of that
// name, or a new automatic one whose name and location are the name; then
// connected.  A new database that cannot connect is freed again.
TVlnDatabase* VlnConnectDatabaseFor(const std::string& databaseName);
