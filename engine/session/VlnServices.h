// The services object of one session: the session's toolbox shared by the
// engine and the language.
//
// It holds the session's last engine error with its argument and position,
// the session log, the value stack and sorter that nested operations save
// their state on, the language's variable store and external-call table, the
// coder and solver, the file systems of the database and of outside files,
// the text compare (the engine's collation, or a language driver library
// that replaces it), and the per-session settings the engine reads.
//
// Ownership: the stack, sorter, variables and external calls are created with
// the object and freed with it.  The coder, the solver and the
// operating-system file system are installed by the session, which normally
// frees them when it closes its database; whatever is still installed is freed
// here.  The database and directory file systems belong to the page manager
// that lent them and are never freed here.
//
// A services object is used by the thread that works on its session; it has
// no lock of its own.
//
// Language drivers: a driver name (from a table header or SQL text) selects
// the library "VlnLDr60.<name>" in the driver directory, that is the shared
// object "libVlnLDr60.<name>.so" or "VlnLDr60.<name>.so" there (the program's
// own directory when no driver directory is set).  Only letters, digits and
// "_" are accepted in a name, so a name can never reach another directory.
// A driver exports, with C linkage:
//   int32_t GetVersion();                       more than 599
//   int32_t CompareStrL(const char* a, const char* b, int32_t lenA, int32_t lenB, int32_t flags);
//   int32_t CompareStrW(const char16_t* a, const char16_t* b, int32_t lenA, int32_t lenB, int32_t flags);
// answering -1, 0 or 1 (below -1 means failure); flags carry only the
// case-sensitive and trailing-wildcard bits.
//
// The log: level 0 is off, 1 to 4 write every line whose level is at most the
// log level.  Opening it rotates the files "VlnLog<id>_01.txt" ..
// "VlnLog<id>_05.txt" in the temporary directory (the newest is 01) and starts
// a new 01.  A line is the date and time right-aligned in 12 characters, the
// level in 2, the category in 20 and the message, one blank between the
// columns; lines are UTF-8 and flushed one by one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/types.h>

#include "foundation/hvObject.h"
#include "platform/hvDynamicLibrary.h"

class ThvFileSystem;
class TVlnStack;
class TVlnSorter;
class TVlnCoder;
class TVlnSolver;
class TVlnVariables;
class TExternalCalls;

using TVlnDriverGetVersion = int32_t (*)();
using TVlnDriverCompareStrL = int32_t (*)(const char* a, const char* b, int32_t lengthA, int32_t lengthB,
                                          int32_t flags);
using TVlnDriverCompareStrW = int32_t (*)(const char16_t* a, const char16_t* b, int32_t lengthA, int32_t lengthB,
                                          int32_t flags);

struct TVlnLanguageDriver {
  ThvLibraryHandle handle = nullptr;
  TVlnDriverGetVersion getVersion = nullptr;
  TVlnDriverCompareStrL compareStrL = nullptr;
  TVlnDriverCompareStrW compareStrW = nullptr;
};

// While one lives on a thread, errors raised on that thread are recorded in
// no services: a background thread (a session's unlock thread) has nobody to
// report to, and the error state belongs to the thread that owns the
// session.
class TVlnErrorsUnrecorded {
 public:
  TVlnErrorsUnrecorded();
  ~TVlnErrorsUnrecorded();
  TVlnErrorsUnrecorded(const TVlnErrorsUnrecorded&) = delete;
  TVlnErrorsUnrecorded& operator=(const TVlnErrorsUnrecorded&) = delete;
  static bool OnThisThread();
};

// Error levels.
constexpr uint8_t kVlnNoError = 0;
constexpr uint8_t kVlnErrorRecorded = 1;
constexpr uint8_t kVlnErrorWithPosition = 2;

// An error number that records nothing: the error of an inner operation
// stands.
constexpr int kVlnKeepError = 9999;

// The session flag of a running transaction.
constexpr uint8_t kVlnTransactionFlag = 2;

// Table name -> slot (below 1 when not open); slot -> relation handle.
using TVlnTableLookup = std::function<int(const std::string& name)>;
using TVlnRelationHandleLookup = std::function<int32_t(int slot)>;
// (session number, table name, buffer of 256 wide characters) -> 0 when a
// password was entered, non-zero to cancel.
using TVlnPasswordCallback = int (*)(uint16_t sessionNumber, const char* tableName, char16_t* passwordBuffer);

// A random session id in 1 .. 2147483646 from a seeded generator, so that two
// processes do not draw the same one.
uint32_t VlnDrawSessionId();

class TVlnServices : public TObject {
 public:
  explicit TVlnServices(uint16_t sessionNumber);
  ~TVlnServices() override;
  TVlnServices(const TVlnServices&) = delete;
  TVlnServices& operator=(const TVlnServices&) = delete;

  uint16_t SessionNumber() const { return sessionNumber_; }

  // Errors.  Numbers are engine error numbers 1..188; the recorded number is
  // kept negated, as the current status.
  void ClearError();
  // 9999 does nothing.  Otherwise records the number and argument (level 1)
  // and, unless the number is 19 (record not found), logs it at level 2.
  void SetError(int number, const std::string& argument);
  void SetError(int number, const std::u16string& argument);
  // Records the error (when forced or none is recorded) and its position (tabs
  // shown as blanks), unless an error with position is already recorded and
  // the call is not forced; then hands the error to the solver so that the
  // language sees it.
  void SetErrorAt(int number, const std::u16string& argument, bool force, const std::u16string& positionText,
                  int position);
  // The message of the recorded error with its argument; empty without one.
  std::string GetErrorText() const;
  std::u16string GetErrorTextW() const;
  uint8_t ErrorLevel() const { return errorLevel_; }
  int16_t ErrorNumber() const { return errorNumber_; }
  const std::u16string& ErrorArgument() const { return errorArgument_; }
  const std::u16string& PositionText() const { return positionText_; }
  int PositionOfError() const { return position_; }

  // The log.  0 or -3 (engine error 3 recorded when the file cannot be
  // created; logging then stays off).
  int SetLogLevel(int level);
  int LogLevel() const { return logLevel_; }
  // message and category in the 8-bit code page.
  void Log(int level, const std::string& category, const std::string& message);

  // Text compare: -1, 0 or 1.  Lengths in characters.  Flags: 1
  // case-sensitive, 2 trailing wildcard, 4 no sharp-s expansion (the last
  // only for the built-in collation).
  int CompareStrA(const char* a, int32_t lengthA, const char* b, int32_t lengthB, int flags) const;
  int CompareStrW(const char16_t* a, int32_t lengthA, const char16_t* b, int32_t lengthB, int flags) const;
  int CompareShortStrings(const std::string& a, const std::string& b, int flags) const;
  // Whether a language driver orders 8-bit text; without one CompareStrA is
  // the built-in collation.
  bool DriverComparesText() const { return driver_.compareStrL != nullptr; }
  int CompareWideStrings(const std::u16string& a, const std::u16string& b, int flags) const;

  // Language drivers; statuses 0, -138 (missing, old or incomplete driver),
  // -147 (another driver in use), -159 (the driver's compare fails).
  int LoadLanguageDriver(const std::string& name, TVlnLanguageDriver& driver);
  int SetLanguageDriver(const std::string& name);
  void UnloadLanguageDriver();
  int CheckLanguageDriver(const std::string& name);
  const std::string& DriverName() const { return driverName_; }
  void SetDriverPath(const std::string& directory) { driverPath_ = directory; }
  const std::string& DriverPath() const { return driverPath_; }

  // File systems.
  void SetDatabaseType(uint8_t type) { databaseType_ = type; }
  uint8_t DatabaseType() const { return databaseType_; }
  void SetDatabaseFileSystem(ThvFileSystem* fs) { databaseFileSystem_ = fs; }
  ThvFileSystem* DatabaseFileSystem() const { return databaseFileSystem_; }
  void SetOSFileSystem(ThvFileSystem* fs) { osFileSystem_ = fs; }
  ThvFileSystem* OSFileSystem() const { return osFileSystem_; }
  void SetDirectoryFileSystem(ThvFileSystem* fs) { directoryFileSystem_ = fs; }
  ThvFileSystem* DirectoryFileSystem() const { return directoryFileSystem_; }
  // The directory file system for a path that is not empty without its
  // trailing delimiter, else the database file system.
  ThvFileSystem* FileSystemOf(const std::string& path) const;

  // Containers and language.
  TVlnStack* Stack() const { return stack_; }
  TVlnSorter* Sorter() const { return sorter_; }
  TVlnVariables* Variables() const { return variables_; }
  TExternalCalls* ExternalCalls() const { return externalCalls_; }
  void SetCoder(TVlnCoder* coder) { coder_ = coder; }
  TVlnCoder* Coder() const { return coder_; }
  void SetSolver(TVlnSolver* solver) { solver_ = solver; }
  TVlnSolver* Solver() const { return solver_; }

  // Session settings.
  // With a trailing delimiter; the system's temporary directory when set
  // empty.
  void SetTempDirectory(const std::string& directory);
  const std::string& TempDirectory() const { return tempDirectory_; }
  // The folder of this session's temporary indexes, with a trailing
  // delimiter: made on first use under the temporary directory, private to
  // this session and this process so that no other one meets its files.
  // Empty when it cannot be made.
  const std::string& TemporaryIndexDirectory();
  // Removes that folder with whatever is still in it.
  void RemoveTemporaryIndexDirectory();
  // Removes that folder when nothing is left in it; it is made again when
  // needed.
  void RemoveEmptyTemporaryIndexDirectory();
  // Also makes the id's decimal text the connection name.
  void SetSessionId(uint32_t id);
  uint32_t SessionId() const { return sessionId_; }
  void SetConnectionName(const std::string& name) { connectionName_ = name; }
  const std::string& ConnectionName() const { return connectionName_; }
  void SetUserName(const std::string& name) { userName_ = name; }
  const std::string& UserName() const { return userName_; }
  void SetPrivateDirectory(const std::string& directory) { privateDirectory_ = directory; }
  const std::string& PrivateDirectory() const { return privateDirectory_; }
  void SetSessionFlags(uint8_t flags) { sessionFlags_ = flags; }
  uint8_t GetSessionFlags() const { return sessionFlags_; }
  // 44 (",") or 46 (".").
  void SetDecimalSeparator(char separator) { decimalSeparator_ = separator == '.' ? '.' : ','; }
  char DecimalSeparator() const { return decimalSeparator_; }
  // Set together by the engine interface.
  void SetLockTimeout(int32_t milliseconds, uint8_t lockOption, uint8_t caretOption);
  int32_t LockTimeout() const { return lockTimeout_; }
  uint8_t LockOption() const { return lockOption_; }
  // Texts keyed with their parts around "^" swapped; "^" a pattern character.
  uint8_t CaretOption() const { return caretOption_; }
  // Clear: the engine table reads records as zeros.
  void SetRecordRead(uint8_t on) { recordRead_ = on; }
  uint8_t RecordRead() const { return recordRead_; }
  // Set: an unknown column name matches the first column that begins with it.
  void SetColumnNameFallback(uint8_t on) { columnNameFallback_ = on; }
  uint8_t ColumnNameFallback() const { return columnNameFallback_; }
  // Set: column names compare case-sensitively.
  void SetExactColumnNames(uint8_t on) { exactColumnNames_ = on; }
  uint8_t ExactColumnNames() const { return exactColumnNames_; }
  // Bit 0 case-sensitive, bit 1 trailing wildcard; set by filters around
  // their work.
  void SetCompareOptions(uint8_t options) { compareOptions_ = options; }
  uint8_t CompareOptions() const { return compareOptions_; }
  void SetAbortFlag(uint8_t on) { abortFlag_ = on; }
  uint8_t AbortFlag() const { return abortFlag_; }
  // The AK option of the language's settings lines; the engine only keeps it.
  void SetAkOption(uint8_t on) { akOption_ = on; }
  uint8_t AkOption() const { return akOption_; }
  void SetBlockSize(int32_t size) { blockSize_ = size; }
  int32_t BlockSize() const { return blockSize_; }
  void SetIndexPageSize(int32_t size) { indexPageSize_ = size; }
  int32_t IndexPageSize() const { return indexPageSize_; }

  // Callbacks into the session and the engine interface.
  void SetTableLookup(TVlnTableLookup findTable, TVlnRelationHandleLookup relationHandle);
  // Below 1 without a lookup.
  int FindTable(const std::string& name) const;
  // 0 without a lookup.
  int32_t RelationHandleOf(int slot) const;
  void SetPasswordCallback(TVlnPasswordCallback callback) { passwordCallback_ = callback; }
  TVlnPasswordCallback PasswordCallback() const { return passwordCallback_; }

 private:
  void WriteLogLine(int level, const std::string& category, const std::string& utf8Message);
  std::string LogFileName(int number) const;
  void SetSolverErrorText(const std::string& name);

  uint16_t sessionNumber_;
  uint8_t lockOption_ = 0;
  uint8_t caretOption_ = 0;
  char decimalSeparator_ = ',';
  std::string tempDirectory_;
  std::string temporaryIndexDirectory_;
  // The process that made the folder: a forked child makes its own.
  pid_t temporaryIndexOwner_ = 0;
  uint32_t sessionId_ = 0;
  std::string connectionName_;
  std::string userName_;
  std::string privateDirectory_;
  uint8_t sessionFlags_ = 0;
  TVlnStack* stack_ = nullptr;
  TVlnSorter* sorter_ = nullptr;
  TVlnVariables* variables_ = nullptr;
  TVlnCoder* coder_ = nullptr;
  TVlnSolver* solver_ = nullptr;
  TExternalCalls* externalCalls_ = nullptr;
  uint8_t databaseType_ = 0;
  ThvFileSystem* databaseFileSystem_ = nullptr;
  ThvFileSystem* osFileSystem_ = nullptr;
  ThvFileSystem* directoryFileSystem_ = nullptr;
  std::string driverPath_;
  std::string driverName_ = "*";
  TVlnLanguageDriver driver_;
  uint8_t errorLevel_ = kVlnNoError;
  int16_t errorNumber_ = 0;
  std::u16string errorArgument_;
  std::u16string positionText_;
  int position_ = 0;
  uint8_t recordRead_ = 1;
  uint8_t columnNameFallback_ = 0;
  uint8_t exactColumnNames_ = 0;
  uint8_t compareOptions_ = 0;
  uint8_t abortFlag_ = 0;
  uint8_t akOption_ = 0;
  int32_t lockTimeout_ = 0;
  std::FILE* logFile_ = nullptr;
  int logLevel_ = 0;
  TVlnTableLookup findTable_;
  TVlnRelationHandleLookup relationHandle_;
  TVlnPasswordCallback passwordCallback_ = nullptr;
  int32_t blockSize_ = 512;
  int32_t indexPageSize_ = 4096;
};

// n characters of code 127: the upper bound of key parts and word ranges.
std::string VlnMaxString(int n);
std::u16string VlnMaxStringW(int n);
