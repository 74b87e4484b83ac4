// Sessions and databases of the flat engine interface (see VlnEngineApi.h).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <string>
#include <vector>

#include "engine/api/VlnApiDispatch.h"
#include "engine/api/VlnApiRecords.h"
#include "engine/api/VlnApiDatabaseAddress.h"
#include "engine/api/VlnApiStatements.h"
#include "engine/api/VlnApiTexts.h"
#include "engine/api/VlnEngineApi.h"
#include "engine/relations/cursor/VlnCursor.h"
#include "engine/relations/cursor/VlnCursorTable.h"
#include "engine/relations/link/VlnAdlModel.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnCoder.h"
#include "engine/session/VlnSolver.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSession.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"
#include "platform/hvOSPath.h"
#include "foundation/hvUtils.h"
#include "language/flat/VlnFlatGuard.h"
#include "language/objects/VlnEasyObjectTable.h"
#include "language/store/VlnVariables.h"
#include "language/scripting/VlnScriptingEvaluate.h"

using namespace VlnApi;

namespace {

// Two below 2^31, so a drawn id stays a non-negative number when the record's four bytes are read
// back as a signed integer.
constexpr uint32_t kHighestDrawnId = 2147483646;

// The two free texts of the parameter record, by session number: nothing
// in the engine reads them, the session keeps them for its callers.
struct KeptTexts {
  std::string text = "AUTO";
  std::string secondText;
};

// Sessions are made and freed from any thread, so the map is only touched
// under its lock.
std::mutex& KeptTextsLock() {
  // A static inside the function is built on its first call, under the language's own guard, so
  // two threads creating the first sessions at once still share one mutex.
  static std::mutex lock;
  return lock;
}

std::map<int32_t, KeptTexts>& TextsBySession() {
  static std::map<int32_t, KeptTexts> texts;
  return texts;
}

// Replaces the whole entry, so a text left out of the new value falls back to its default instead
// of keeping the old one. The texts come by value and are moved in, which keeps the copying
// outside the lock.
void KeepTexts(int32_t session, KeptTexts texts) {
  std::lock_guard<std::mutex> hold(KeptTextsLock());
  TextsBySession()[session] = std::move(texts);
}

void ForgetTexts(int32_t session) {
  // Erasing a number that has no entry does nothing, so this may be called for a session whose
  // texts were never kept.
  std::lock_guard<std::mutex> hold(KeptTextsLock());
  TextsBySession().erase(session);
}

// What a session gives back before it closes its database.
void ReleaseSessionParts(int32_t number, TVlnLocalSession& session) {
  VlnRemoveStatementsOf(number);
  CloseCursorsOf(session);
  VlnFlat::FreeCompilerOf(number);
}

// An object of the module class for one evaluation, freed afterwards.
class ModuleObject {
 public:
  // Class id 0 asks for no object, and the handle stays 0. It also stays 0 when there is no object
  // table or the class is unknown, so the caller has to look at the id it passed to tell "none
  // wanted" from "could not be made".
  ModuleObject(TVlnServices& services, int classId) {
    if (classId == 0) return;
    objects_ = VlnFlat::ObjectsOf(services);
    if (objects_ != nullptr) handle_ = objects_->NewObject(classId);
  }
  ~ModuleObject() {
    if (objects_ != nullptr && handle_ != 0) objects_->FreeObject(handle_);
  }
  // A copy would free the same handle a second time.
  ModuleObject(const ModuleObject&) = delete;
  ModuleObject& operator=(const ModuleObject&) = delete;
  int32_t Handle() const { return handle_; }

 private:
  // Borrowed from the services; only the object behind the handle is given back here.
  TEasyObjectTable* objects_ = nullptr;
  int32_t handle_ = 0;
};

// Shared by VlnEvaluate and VlnEvaluateOnCursors once they have sent remote sessions elsewhere.
// The result has three ranges: 0 with the code copied to out, a positive position for a compile
// error, and a negative status for the rest.
int32_t CompileAndCheck(int32_t session, int16_t moduleContext, const int16_t* cursors, uint8_t* out,
                        const uint16_t* text, int32_t size, bool condition) {
  return WithSession(session, Need::Active, [&](TVlnLocalSession& local) -> int32_t {
    TVlnServices& services = *local.Services();
    // An error left by an earlier call would otherwise supply the position that is read below.
    services.ClearError();
    const std::vector<int16_t> handles = CursorList(cursors);
    // One handle that is not a local cursor refuses the whole list before anything is compiled.
    for (int16_t handle : handles)
      if (CursorKind(handle) != kLocal) return kVlnStatusInvalidCursor;
    // Lives to the end of the lambda, so the handle stays valid through the compilation and the
    // trial evaluation.
    ModuleObject module(services, moduleContext);
    if (moduleContext != 0 && module.Handle() == 0) return kVlnStatusBadExpression;
    // A null buffer counts as no room whatever size says, and a negative size counts as 0. Both
    // then end as a buffer that is too small: out = null with size 100 gives room 0.
    const int32_t room = out == nullptr ? 0 : std::max(size, 0);
    std::vector<uint8_t> code;
    const std::u16string wide = WideText(text);
    // The two engine functions take module and cursors in opposite order. Code is built in a local
    // vector, so the caller's buffer stays untouched unless the result is 0.
    const int result = condition ? ::VlnEvaluateOnCursors(session, handles, module.Handle(), code, wide, room)
                                 : ::VlnEvaluate(session, module.Handle(), handles, code, wide, room);
    // A compile error answers its position, never 0.
    if (result > 0) return std::max(services.PositionOfError(), 1);
    if (result == 0 && !code.empty()) std::memcpy(out, code.data(), code.size());
    return result;
  });
}

}  // namespace

// The address only decides between remote and local here. For a local session the path is not
// stored or opened; VlnConnectDatabase supplies it later, so a session can be made for a database
// that does not exist yet.
int32_t VlnCreateSession(const char* address) {
  try {
    const DatabaseAddress spec = ParseDatabaseAddress(Text(address));
    if (spec.remote) return CreateRemoteSession(spec.path, spec.host);
    TSessionList* list = VlnSessionList();
    if (list == nullptr) return kVlnStatusNoSession;
    auto session = std::make_unique<TVlnLocalSession>();
    const int number = list->Add(session.get());
    if (number < 0) return kVlnStatusNoSession;
    // After Add the list holds the pointer, so the unique_ptr lets go of it. From here on the
    // session is given up through the list's Remove, in the failure path below as in
    // VlnFreeSession.
    TVlnLocalSession* local = session.release();
    const int16_t started = local->Start(static_cast<uint16_t>(number));
    if (started < 0) {
      list->Remove(number);
      return started;
    }
    // Done after Start has succeeded, so a failed start leaves no entry behind.
    KeepTexts(number, KeptTexts());
    return number;
  } catch (...) {
    return kVlnStatusException;
  }
}

int32_t VlnFreeSession(int32_t session) {
  try {
    switch (SessionKind(session)) {
      case kRemote:
        return FreeRemoteSession(session);
      case kLocal:
        break;
      default:
        return kVlnStatusInvalidSession;
    }
    TVlnLocalSession* local = LocalSession(session);
    ReleaseSessionParts(session, *local);
    // Must come before Remove. Once the number is out of the list another thread can be given it,
    // and a later erase would delete the texts of that new session.
    ForgetTexts(session);
    VlnSessionList()->Remove(session);
    return kVlnStatusOk;
  } catch (...) {
    return kVlnStatusException;
  }
}

namespace {

// A caller hands the same "path@host" address to the session and to the
// database calls; the server knows its databases by the path alone, as the
// login already sends it.
std::string ServerSidePath(const char* path) { return ParseDatabaseAddress(Text(path)).path; }

}  // namespace

// A remote session passes on serverText and leaves out cacheShareKB; a local one does the reverse.
// A failed local open leaves the session started but inactive, so the caller can read the error
// and connect again on the same number.
int32_t VlnConnectDatabase(int32_t session, const char* path, const uint16_t* serverText,
                           const uint16_t* password, int32_t cacheShareKB, int16_t connectFlags) {
  if (SessionKind(session) == kRemote)
    return RemoteSessionCall(session, [&](TVlnRemoteSession& remote) {
      return remote.ConnectDatabase(ServerSidePath(path).c_str(), serverText, password, connectFlags);
    });
  return WithSession(session, Need::Started, [&](TVlnLocalSession& local) -> int32_t {
    // Connecting again replaces the open database: its statements, cursors and compiler go first,
    // then the database itself.
    if (local.IsActive()) {
      ReleaseSessionParts(session, local);
      local.CloseDatabase();
    }
    SecretText secret(WideText(password));
    local.SetDatabasePath(Text(path));
    // The old password is wiped before the assignment, because assigning alone may leave its
    // characters in released memory.
    WipeText(local.PasswordText);
    local.PasswordText = secret.text;
    // Each flag is set from this call's bits, so a flag that is absent now is switched off even if
    // the previous connect had it. They have to be in place before OpenDatabase.
    local.ReadOnly = (connectFlags & kVlnConnectReadOnly) != 0;
    local.Exclusive = (connectFlags & kVlnConnectExclusive) != 0;
    local.WriteThrough = (connectFlags & kVlnConnectSecureFlush) != 0;
    local.NoLockFileForReadOnly = (connectFlags & kVlnConnectLockFreeReading) != 0;
    local.CacheShare = cacheShareKB > 0 ? static_cast<uint32_t>(cacheShareKB) : kVlnDefaultCacheShare;
    local.Services()->ClearError();
    const int16_t opened = local.OpenDatabase();
    if (opened >= 0) return kVlnStatusOk;
    // A missing database and a wrong password share one status. The recorded error still tells
    // them apart, which is why the errors are cleared before the open and not after it.
    if (opened == -vleFileNotFoundOrDenied || opened == -vleInvalidCredentials) return kVlnStatusDatabaseNotFound;
    return kVlnStatusNoSession;
  });
}

int32_t VlnCreateDatabase(int32_t session, int32_t type, const char* path, int16_t withSystemTables,
                          int16_t encryptionMethod, const uint16_t* password) {
  if (SessionKind(session) == kRemote)
    return RemoteSessionCall(session, [&](TVlnRemoteSession& remote) {
      return remote.CreateDatabase(type, ServerSidePath(path).c_str(), withSystemTables, encryptionMethod, password);
    });
  // Started is enough, since there need not be a database yet. If one is open, CreateDatabase
  // throws, and the exception leaves before the CloseDatabase below, so the open database stays
  // open.
  return WithSession(session, Need::Started, [&](TVlnLocalSession& local) -> int32_t {
    SecretText secret(WideText(password));
    // Type 1 is the single file and any other value the directory kind. Only the low byte of
    // withSystemTables counts, so 1 is true and 256 is false.
    const int16_t created = local.CreateDatabase(type == 1 ? 1 : 0, hvAnsiToWide(Text(path)), secret.text,
                                                 static_cast<uint8_t>(encryptionMethod),
                                                 (withSystemTables & 0xFF) != 0);
    // Creating system tables opens the database on the way; the caller
    // connects by itself.
    if (local.IsActive()) local.CloseDatabase();
    return created == 0 ? kVlnStatusOk : kVlnStatusCannotCreateDatabase;
  });
}

int32_t VlnCloseDatabase(int32_t session) {
  if (SessionKind(session) == kRemote)
    return RemoteSessionCall(session, [&](TVlnRemoteSession& remote) { return remote.CloseDatabase(); });
  // Asks for Started and not Active, so a session without an open database is not turned away
  // here.
  return WithSession(session, Need::Started, [&](TVlnLocalSession& local) -> int32_t {
    ReleaseSessionParts(session, local);
    local.CloseDatabase();
    return kVlnStatusOk;
  });
}

int32_t VlnIsSingleFileDatabase(int32_t session) {
  if (SessionKind(session) == kRemote)
    return RemoteSessionCall(session, [&](TVlnRemoteSession& remote) { return remote.IsSingleFileDatabase(); });
  return WithSession(session, Need::Active,
                     [&](TVlnLocalSession& local) -> int32_t { return local.IsSingleFileDatabase() ? 1 : 0; });
}

int32_t VlnGetDatabaseProperties(int32_t session, int16_t* properties) {
  if (SessionKind(session) == kRemote)
    return RemoteSessionCall(session,
                             [&](TVlnRemoteSession& remote) { return remote.GetDatabaseProperties(properties); });
  // The caller provides room for two numbers: whether there are system tables, and the encryption
  // method. Without an open database or without system tables the answer is 0 and 1; a database
  // with system tables and method 6 gives 1 and 6.
  return WithSession(session, Need::Started, [&](TVlnLocalSession& local) -> int32_t {
    if (properties == nullptr) return kVlnStatusOk;
    const bool withSystemTables = local.IsActive() && local.HasSystemTables();
    properties[0] = withSystemTables ? 1 : 0;
    properties[1] = withSystemTables ? local.GetEncryptionMethod() : 1;
    return kVlnStatusOk;
  });
}

int32_t VlnGetDefaultSessionParams(int32_t session, uint8_t* record) {
  if (SessionKind(session) == kRemote)
    return RemoteSessionCall(session,
                             [&](TVlnRemoteSession& remote) { return remote.GetDefaultSessionParams(record); });
  return WithSession(session, Need::Started, [&](TVlnLocalSession&) -> int32_t {
    if (record == nullptr) return kVlnStatusOk;
    SessionParams params;
    params.text = "AUTO";
    // The remainder brings the draw into 0 to 2147483646; a draw of 2147483647 becomes 0. Each
    // call draws afresh, and the id is not set on the session until the caller hands the record to
    // VlnSetSessionParams.
    params.sessionId = VlnDrawSessionId() % (kHighestDrawnId + 1);
    params.connectionName = "Undefined";
    params.Write(record);
    return kVlnStatusOk;
  });
}

int32_t VlnSetSessionParams(int32_t session, const uint8_t* record) {
  if (SessionKind(session) == kRemote)
    return RemoteSessionCall(session, [&](TVlnRemoteSession& remote) { return remote.SetSessionParams(record); });
  return WithSession(session, Need::Started, [&](TVlnLocalSession& local) -> int32_t {
    if (record == nullptr) return kVlnStatusOk;
    const SessionParams params = SessionParams::Read(record);
    TVlnServices& services = *local.Services();
    // The record holds an engine name, so it is turned into the native path before the folder is
    // made. An empty name makes no folder but is still set below, which clears the earlier one.
    if (!params.privateDirectory.empty()) hvForceDirectories(hvResolveNativePath(params.privateDirectory));
    services.SetPrivateDirectory(params.privateDirectory);
    // One field of the record serves as both the private and the temporary directory.
    services.SetTempDirectory(params.privateDirectory);
    services.SetSessionId(params.sessionId);
    services.SetConnectionName(params.connectionName);
    KeptTexts texts;
    texts.text = params.text;
    texts.secondText = params.secondText;
    KeepTexts(session, std::move(texts));
    return kVlnStatusOk;
  });
}

int32_t VlnSetPasswordCallback(int32_t session, TVlnApiPasswordCallback callback) {
  // A remote session answers success without passing the callback on.
  if (SessionKind(session) == kRemote) return kVlnStatusOk;
  return WithSession(session, Need::Started, [&](TVlnLocalSession& local) -> int32_t {
    // The engine's callback takes the same arguments: char16_t and uint16_t
    // are one representation.
    local.Services()->SetPasswordCallback(reinterpret_cast<::TVlnPasswordCallback>(callback));
    return kVlnStatusOk;
  });
}

int32_t VlnSetLockParams(int32_t session, uint8_t exactColumnNames, uint8_t swapKeyParts, int32_t lockTimeoutMs) {
  if (SessionKind(session) == kRemote)
    return RemoteSessionCall(session, [&](TVlnRemoteSession& remote) {
      return remote.SetLockParams(exactColumnNames, swapKeyParts, lockTimeoutMs);
    });
  return WithSession(session, Need::Started, [&](TVlnLocalSession& local) -> int32_t {
    TVlnServices& services = *local.Services();
    services.SetExactColumnNames(exactColumnNames != 0 ? 1 : 0);
    // The setter takes timeout, option and key order together, so the present option is read and
    // handed back unchanged. A negative timeout becomes 0.
    services.SetLockTimeout(std::max(lockTimeoutMs, 0), services.LockOption(), swapKeyParts != 0 ? 1 : 0);
    return kVlnStatusOk;
  });
}

int32_t VlnSetPageSizes(int32_t session, int32_t indexPageSize, int32_t blobBlockSize) {
  if (SessionKind(session) == kRemote)
    return RemoteSessionCall(
        session, [&](TVlnRemoteSession& remote) { return remote.SetPageSizes(indexPageSize, blobBlockSize); });
  return WithSession(session, Need::Active, [&](TVlnLocalSession& local) -> int32_t {
    TVlnServices& services = *local.Services();
    // Zero or a negative size leaves that setting as it is, so a caller can change one of the two
    // alone.
    if (indexPageSize > 0) services.SetIndexPageSize(indexPageSize);
    if (blobBlockSize > 0) services.SetBlockSize(blobBlockSize);
    return kVlnStatusOk;
  });
}

int32_t VlnSetLogLevel(int32_t session, int32_t level) {
  if (SessionKind(session) == kRemote) return kVlnStatusOk;
  return WithSession(session, Need::Started, [&](TVlnLocalSession& local) -> int32_t {
    // Levels outside the range are pulled to its ends: -3 becomes 0 and 9 becomes 4.
    local.Services()->SetLogLevel(std::clamp(level, 0, 4));
    return kVlnStatusOk;
  });
}

int32_t VlnCloseIdleTables(int32_t session) {
  if (SessionKind(session) == kRemote)
    return RemoteSessionCall(session, [&](TVlnRemoteSession& remote) { return remote.CloseIdleTables(); });
  return WithSession(session, Need::Active, [&](TVlnLocalSession& local) -> int32_t {
    local.CloseIdleTables(false, false);
    return kVlnStatusOk;
  });
}

int32_t VlnEvaluate(int32_t session, int16_t moduleContext, const int16_t* cursors, uint8_t* out,
                    const uint16_t* expressions, int32_t size) {
  if (SessionKind(session) == kRemote)
    return RemoteSessionCall(session, [&](TVlnRemoteSession& remote) {
      return remote.Evaluate(moduleContext, CursorList(cursors), out, expressions, size);
    });
  return CompileAndCheck(session, moduleContext, cursors, out, expressions, size, false);
}

int32_t VlnEvaluateOnCursors(int32_t session, const int16_t* cursors, int16_t moduleContext, uint8_t* out,
                             const uint16_t* condition, int32_t size) {
  if (SessionKind(session) == kRemote)
    return RemoteSessionCall(session, [&](TVlnRemoteSession& remote) {
      return remote.EvaluateOnCursors(CursorList(cursors), moduleContext, out, condition, size);
    });
  return CompileAndCheck(session, moduleContext, cursors, out, condition, size, true);
}

// Wraps the one cursor in a list and goes through VlnEvaluate on the session the cursor belongs
// to, so statuses and buffer rules are the same as there.
int32_t VlnEvaluateOnCursor(int32_t cursor, uint8_t* out, const uint16_t* expressions, int32_t size) {
  if (IsRemoteCursor(cursor))
    return RemoteCursorCall(
        cursor, [&](TVlnRemoteSession& remote) { return remote.EvaluateOnCursor(cursor, out, expressions, size); });
  try {
    // The kind is checked on the full 32-bit number, before the cast to 16 bits below. Otherwise
    // cursor + 65536 would be cut down to a valid handle and pass for it.
    switch (CursorKind(cursor)) {
      case kRemote:
        return RemoteCall();
      case kLocal:
        break;
      default:
        return kVlnStatusInvalidCursor;
    }
    TVlnCursor* found = VlnGetCursor(cursor);
    if (found == nullptr || found->Session() == nullptr) return kVlnStatusInvalidCursor;
    void* list = nullptr;
    // The list has to be an engine array, since that is what VlnEvaluate reads its cursors from.
    // Setting its length to 0 afterwards releases it.
    if (VlnSetArrayLength(&list, kVlnArrayLargeInt, 1) != 0) return kVlnStatusNoMemory;
    static_cast<int16_t*>(list)[0] = static_cast<int16_t>(cursor);
    const int32_t status =
        VlnEvaluate(found->Session()->GetSessionNumber(), 0, static_cast<int16_t*>(list), out, expressions, size);
    VlnSetArrayLength(&list, 0, 0);
    return status;
  } catch (...) {
    return kVlnStatusException;
  }
}

// Compiles and tries the expression like VlnEvaluateOnCursor and drops the code, so just the
// status or the error position reaches the caller.
int32_t VlnCheckExpression(int32_t cursor, const uint16_t* expressions) {
  uint8_t scratch[255];
  return VlnEvaluateOnCursor(cursor, scratch, expressions, sizeof scratch);
}

// Compiles the expression, runs it once and assigns the value; the variable must already exist.
// Each step returns on failure, so the variable keeps its old value unless the last line is
// reached.
int32_t VlnSetVariable(int32_t session, const char* name, const char* expression) {
  if (SessionKind(session) == kRemote) return kVlnStatusNotSupported;
  return WithSession(session, Need::Active, [&](TVlnLocalSession& local) -> int32_t {
    TVlnServices& services = *local.Services();
    auto* variables = dynamic_cast<VlnVariables::TVlnVariables*>(services.Variables());
    TVlnCoder* coder = services.Coder();
    TVlnSolver* solver = services.Solver();
    if (variables == nullptr || coder == nullptr || solver == nullptr) return kVlnStatusNotSupported;
    const int handle = variables->FindVariable(Text(name).substr(0, 255));
    if (handle == 0) return kVlnStatusCannotOpenTable;
    services.ClearError();
    // Column names in the expression refer to the primary table of the link model; 0 stands for no
    // table.
    const int primary = local.LinkModel() != nullptr ? local.LinkModel()->GetPrimaryTable() : 0;
    TVlnCode code;
    TVlnTableSet used{};
    const int compiled = coder->CompileText(0, primary, hvAnsiToWide(Text(expression)), code, used);
    if (compiled < 0) return compiled;
    TVlnVariant value;
    VlnFlat::ExecutionScope executing(solver);
    if (solver->Execute(0, code, value) != 0) {
      // The sign of the recorded number does not matter: 123 and -123 both answer -123. If nothing
      // was recorded, a fixed status keeps the failure from looking like success.
      const int error = std::abs(static_cast<int>(services.ErrorNumber()));
      return error != 0 ? -error : kVlnStatusBadExpression;
    }
    return variables->AssignVariable(handle, value);
  });
}
