// The services object of a session; see VlnServices.h.
#include "engine/session/VlnServices.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <system_error>
#include <unistd.h>

#include "engine/session/VlnCoder.h"
#include "engine/session/VlnExternalCalls.h"
#include "engine/session/VlnSolver.h"
#include "engine/session/VlnVariables.h"
#include "engine/storage/hvFileSystem.h"
#include "foundation/VlnFileHelpers.h"
#include "foundation/VlnCollation.h"
#include "foundation/VlnErrors.h"
#include "foundation/VlnSort.h"
#include "foundation/VlnStack.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvUtils.h"
#include "platform/hvOSPath.h"

namespace {

constexpr int kMaxLogLevel = 4;
constexpr int kLogFilesKept = 5;
constexpr int kMinDriverVersion = 600;
// The prefix of every driver library name.
constexpr const char* kDriverPrefix = "VlnLDr60.";

// Folds any integer to -1, 0 or 1, so that a language driver's answer comes out in the same form
// whatever its size: 7 becomes 1.
int Sign(int32_t r) { return r < 0 ? -1 : (r > 0 ? 1 : 0); }

// Letters, digits and "_" only: a driver name comes from table headers and
// SQL text and must not be able to name a path.
bool IsValidDriverName(const std::string& name) {
  // Plain ASCII ranges keep the answer independent of the locale. An empty name passes as well;
  // LoadLanguageDriver has dealt with it before asking here.
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

std::string CurrentDateTimeText() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &local);
  return text;
}

}  // namespace

// The range leaves out 0, the value a services object starts with, and stays within a signed int,
// which LogFileName casts to. Both the constructor of random_device and the draw from it may
// throw, so both stand inside the try.
uint32_t VlnDrawSessionId() {
  std::uniform_int_distribution<uint32_t> range(1, 2147483646);
  try {
    std::random_device device;
    return range(device);
  } catch (const std::exception&) {
    // No entropy source: a generator seeded from the clock and the process.
    std::mt19937 generator(static_cast<uint32_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count()) ^
                           (static_cast<uint32_t>(getpid()) << 16));
    return range(generator);
  }
}

// The order matters: the sorter is built on the stack, and an installed factory receives this
// object with both already in place. While the variables factory runs, ExternalCalls() still
// answers null.
TVlnServices::TVlnServices(uint16_t sessionNumber) : sessionNumber_(sessionNumber) {
  stack_ = new TVlnStack;
  sorter_ = new TVlnSorter(stack_);
  TVlnVariablesFactory variablesFactory = VlnVariablesFactory();
  variables_ = variablesFactory ? variablesFactory(*this) : new TVlnVariables(stack_, sorter_);
  TExternalCallsFactory externalCallsFactory = VlnExternalCallsFactory();
  externalCalls_ = externalCallsFactory ? externalCallsFactory(*this) : new TExternalCalls;
}

// Members go in reverse order of dependence: variables before the sorter and stack they were built
// on, and the sorter before its stack. An exception must not leave a destructor, so one from Close
// is swallowed and the file system is freed all the same.
TVlnServices::~TVlnServices() {
  RemoveTemporaryIndexDirectory();
  if (osFileSystem_) {
    try {
      osFileSystem_->Close();
    } catch (...) {
    }
    hvFreeAndNil(osFileSystem_);
  }
  // Lent by the page manager, so only the pointers are dropped.
  databaseFileSystem_ = nullptr;
  directoryFileSystem_ = nullptr;
  hvFreeAndNil(solver_);
  hvFreeAndNil(coder_);
  SetLogLevel(0);
  UnloadLanguageDriver();
  hvFreeAndNil(externalCalls_);
  hvFreeAndNil(variables_);
  hvFreeAndNil(sorter_);
  hvFreeAndNil(stack_);
}

namespace {
// A depth, not a flag: with two guards nested on one thread, the end of the inner one leaves 1 and
// recording stays off until the outer one ends too.
thread_local int unrecordedDepth = 0;
}  // namespace

TVlnErrorsUnrecorded::TVlnErrorsUnrecorded() { ++unrecordedDepth; }
TVlnErrorsUnrecorded::~TVlnErrorsUnrecorded() { --unrecordedDepth; }
bool TVlnErrorsUnrecorded::OnThisThread() { return unrecordedDepth > 0; }

void TVlnServices::ClearError() {
  // A guarded thread may not wipe the owning thread's error either.
  if (TVlnErrorsUnrecorded::OnThisThread()) return;
  errorLevel_ = kVlnNoError;
  errorNumber_ = 0;
  errorArgument_.clear();
  positionText_.clear();
  position_ = 0;
}

void TVlnServices::SetError(int number, const std::string& argument) { SetError(number, hvAnsiToWide(argument)); }

void TVlnServices::SetError(int number, const std::u16string& argument) {
  if (number == kVlnKeepError || TVlnErrorsUnrecorded::OnThisThread()) return;
  // Stored negated: error 3 is kept as -3, and GetErrorTextW turns it back to look up the message.
  errorNumber_ = static_cast<int16_t>(-number);
  errorArgument_ = argument;
  errorLevel_ = kVlnErrorRecorded;
  // Logged last, because GetErrorTextW answers an empty text until the level has been set.
  if (number != 19) WriteLogLine(2, "Error " + std::to_string(number), hvWideToUtf8(GetErrorTextW()));
}

// Completes an error in two stages. With nothing recorded, SetError first stores and logs the
// number; when an inner operation has already recorded one at level 1, that number and argument
// stay and only the position is added. At level 2 an unforced call changes nothing.
void TVlnServices::SetErrorAt(int number, const std::u16string& argument, bool force,
                              const std::u16string& positionText, int position) {
  if (TVlnErrorsUnrecorded::OnThisThread()) return;
  if ((force || errorLevel_ == kVlnNoError) && number != kVlnKeepError) SetError(number, argument);
  if (!force && errorLevel_ == kVlnErrorWithPosition) return;
  positionText_ = positionText;
  // One character for one, so the position still points at the same place in the text.
  std::replace(positionText_.begin(), positionText_.end(), u'\t', u' ');
  position_ = position;
  errorLevel_ = kVlnErrorWithPosition;
  if (solver_) solver_->SetError(number, argument.substr(0, 255));
}

std::u16string TVlnServices::GetErrorTextW() const {
  if (errorLevel_ == kVlnNoError) return std::u16string();
  return VlnErrorTextW(-errorNumber_, errorArgument_);
}

std::string TVlnServices::GetErrorText() const { return hvWideToAnsi(GetErrorTextW()); }

// Session id 7 and number 1 give "VlnLog7_01.txt". The directory is joined without a delimiter,
// since SetTempDirectory has already ended it with one.
std::string TVlnServices::LogFileName(int number) const {
  std::string dir = tempDirectory_.empty() ? hvGetTempPath() : tempDirectory_;
  char name[64];
  std::snprintf(name, sizeof name, "VlnLog%d_%.2d.txt", static_cast<int>(sessionId_), number);
  return dir + name;
}

// Three cases: from off to on rotates and opens, from on to off closes, and anything else only
// changes the level. A running log is therefore never rotated by a new level.
int TVlnServices::SetLogLevel(int level) {
  if (logLevel_ == 0 && level > 0) {
    std::error_code ec;
    // From the oldest down: 05 is removed, 04 becomes 05, and so on to 01 becoming 02. Counting
    // upwards would move 01 onto 02 before 02 had been saved. Errors go to ec, so a failed step
    // does not keep the log from opening.
    for (int n = kLogFilesKept; n >= 1; --n) {
      const std::string path = NativeFileName(LogFileName(n));
      if (!std::filesystem::exists(path, ec)) continue;
      if (n == kLogFilesKept)
        std::filesystem::remove(path, ec);
      else
        std::filesystem::rename(path, NativeFileName(LogFileName(n + 1)), ec);
    }
    const std::string first = LogFileName(1);
    logFile_ = std::fopen(NativeFileName(first).c_str(), "w");
    if (!logFile_) {
      SetError(vleWriteError, first);
      return -vleWriteError;
    }
    // Set before the first line is written, because WriteLogLine drops everything while the level
    // is below 1.
    logLevel_ = std::min(level, kMaxLogLevel);
    Log(1, "Services", "VorlaneDB log file opened");
    return 0;
  }
  if (logLevel_ > 0 && level <= 0) {
    // Written while file and level still stand; afterwards the line would be dropped.
    Log(1, "Services", "VorlaneDB log file closed");
    std::fclose(logFile_);
    logFile_ = nullptr;
    logLevel_ = 0;
    return 0;
  }
  // Out-of-range values are pulled in: 9 becomes 4, and -1 with the log off stays 0.
  logLevel_ = std::clamp(level, 0, kMaxLogLevel);
  return 0;
}

void TVlnServices::Log(int level, const std::string& category, const std::string& message) {
  WriteLogLine(level, category, hvAnsiToUtf8(message));
}

void TVlnServices::WriteLogLine(int level, const std::string& category, const std::string& utf8Message) {
  if (!logFile_ || logLevel_ < 1 || logLevel_ < level) return;
  char head[96];
  // The widths are minimums, so the 19 characters of date and time are written in full. The buffer
  // bounds only these columns; the message is appended outside it and may have any length.
  std::snprintf(head, sizeof head, "%12s %2d %20s ", CurrentDateTimeText().c_str(), level,
                hvAnsiToUtf8(category).c_str());
  std::string line = head + utf8Message + "\n";
  std::fputs(line.c_str(), logFile_);
  std::fflush(logFile_);
}

int TVlnServices::CompareStrA(const char* a, int32_t lengthA, const char* b, int32_t lengthB, int flags) const {
  // The driver takes both texts before both lengths, unlike this method. The mask drops flag 4,
  // which only the built-in collation knows.
  if (driver_.compareStrL) return Sign(driver_.compareStrL(a, b, lengthA, lengthB, flags & 3));
  return VlnCompareBuf(a, lengthA, b, lengthB, flags);
}

int TVlnServices::CompareStrW(const char16_t* a, int32_t lengthA, const char16_t* b, int32_t lengthB,
                              int flags) const {
  if (driver_.compareStrW) return Sign(driver_.compareStrW(a, b, lengthA, lengthB, flags & 3));
  return VlnCompareBufW(a, lengthA, b, lengthB, flags);
}

int TVlnServices::CompareShortStrings(const std::string& a, const std::string& b, int flags) const {
  return CompareStrA(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()), flags);
}

int TVlnServices::CompareWideStrings(const std::u16string& a, const std::u16string& b, int flags) const {
  return CompareStrW(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()), flags);
}

void TVlnServices::SetSolverErrorText(const std::string& name) {
  if (solver_) solver_->ErrorText = hvAnsiToWide(name);
}

// Hands a loaded driver to the caller, who then owns its handle. Status 0 does not promise a
// handle: the name already in use and the empty name both leave the driver empty. The name "*"
// means that nothing is chosen yet; after any choice, even the empty name, a different name gets
// -147 until UnloadLanguageDriver.
int TVlnServices::LoadLanguageDriver(const std::string& name, TVlnLanguageDriver& driver) {
  driver = TVlnLanguageDriver();
  if (name == driverName_) return 0;
  if (driverName_ != "*") {
    SetSolverErrorText(name);
    return -147;
  }
  if (name.empty()) return 0;
  TVlnLanguageDriver loaded;
  // A refused name leaves the handle null and ends in -138 below, like a missing library.
  if (IsValidDriverName(name)) loaded.handle = hvLoadLibrary(driverPath_, kDriverPrefix + name);
  if (loaded.handle) {
    loaded.getVersion = reinterpret_cast<TVlnDriverGetVersion>(hvGetProcAddress(loaded.handle, "GetVersion"));
    loaded.compareStrL = reinterpret_cast<TVlnDriverCompareStrL>(hvGetProcAddress(loaded.handle, "CompareStrL"));
    loaded.compareStrW = reinterpret_cast<TVlnDriverCompareStrW>(hvGetProcAddress(loaded.handle, "CompareStrW"));
  }
  // The pointers are tested first, so the version is asked only of a complete driver. 600 passes,
  // 599 does not.
  if (!loaded.getVersion || !loaded.compareStrL || !loaded.compareStrW ||
      loaded.getVersion() < kMinDriverVersion) {
    hvFreeLibrary(loaded.handle);
    SetSolverErrorText(name);
    return -138;
  }
  // A trial compare through both entries; only an answer below -1 counts as failure, whatever
  // order the driver gives.
  if (loaded.compareStrL("a", "b", 1, 1, 0) < -1 || loaded.compareStrW(u"a", u"b", 1, 1, 0) < -1) {
    hvFreeLibrary(loaded.handle);
    SetSolverErrorText(name);
    return -159;
  }
  driver = loaded;
  return 0;
}

int TVlnServices::SetLanguageDriver(const std::string& name) {
  TVlnLanguageDriver loaded;
  const int status = LoadLanguageDriver(name, loaded);
  if (status != 0) return status;
  // For the name in use the load came back empty, and storing it would lose the working driver and
  // its handle.
  if (name != driverName_) {
    driver_ = loaded;
    driverName_ = name;
  }
  return 0;
}

void TVlnServices::UnloadLanguageDriver() {
  hvFreeLibrary(driver_.handle);
  // The function pointers lead into the freed library, so they are cleared with it. The name "*"
  // then allows any driver to be chosen next.
  driver_ = TVlnLanguageDriver();
  driverName_ = "*";
}

// Tries a driver under the same rules and lets it go again; the session's own driver stays as it
// was.
int TVlnServices::CheckLanguageDriver(const std::string& name) {
  TVlnLanguageDriver loaded;
  const int status = LoadLanguageDriver(name, loaded);
  if (status == 0) hvFreeLibrary(loaded.handle);
  return status;
}

ThvFileSystem* TVlnServices::FileSystemOf(const std::string& path) const {
  // Only one delimiter is taken off: "" and "/" choose the database file system, "data/" the
  // directory one.
  std::string dir = path;
  if (!dir.empty() && hvIsPathDelimiter(dir.back())) dir.pop_back();
  return dir.empty() ? databaseFileSystem_ : directoryFileSystem_;
}

void TVlnServices::SetTempDirectory(const std::string& directory) {
  tempDirectory_ = directory.empty() ? hvGetTempPath() : directory;
  if (!hvIsPathDelimiter(tempDirectory_.back())) tempDirectory_ += '/';
}

const std::string& TVlnServices::TemporaryIndexDirectory() {
  if (!temporaryIndexDirectory_.empty() && temporaryIndexOwner_ == getpid()) return temporaryIndexDirectory_;
  // Reached by a forked child too, which forgets the parent's folder without deleting it.
  temporaryIndexDirectory_.clear();
  std::string pattern = (tempDirectory_.empty() ? hvGetTempPath() : tempDirectory_) + "vlnidx-XXXXXX";
  // mkdtemp writes the chosen name over the X's in place and creates the folder for this user
  // alone. On failure the member stays empty, so the next call tries again.
  if (mkdtemp(pattern.data()) != nullptr) {
    temporaryIndexDirectory_ = pattern + "/";
    temporaryIndexOwner_ = getpid();
  }
  return temporaryIndexDirectory_;
}

void TVlnServices::RemoveTemporaryIndexDirectory() {
  if (temporaryIndexDirectory_.empty()) return;
  // A forked child leaves its parent's folder alone.
  if (temporaryIndexOwner_ == getpid()) {
    std::error_code ignored;
    std::filesystem::remove_all(temporaryIndexDirectory_, ignored);
  }
  temporaryIndexDirectory_.clear();
}

void TVlnServices::RemoveEmptyTemporaryIndexDirectory() {
  if (temporaryIndexDirectory_.empty() || temporaryIndexOwner_ != getpid()) return;
  std::error_code failed;
  // This removes a directory only when it is empty; otherwise it fails and the name is kept for
  // further use.
  if (std::filesystem::remove(temporaryIndexDirectory_, failed)) temporaryIndexDirectory_.clear();
}

void TVlnServices::SetSessionId(uint32_t id) {
  sessionId_ = id;
  // Replaces any name given earlier, so a connection name of one's own has to be set after the id.
  connectionName_ = std::to_string(id);
}

void TVlnServices::SetLockTimeout(int32_t milliseconds, uint8_t lockOption, uint8_t caretOption) {
  lockTimeout_ = milliseconds;
  lockOption_ = lockOption;
  caretOption_ = caretOption;
}

void TVlnServices::SetTableLookup(TVlnTableLookup findTable, TVlnRelationHandleLookup relationHandle) {
  findTable_ = std::move(findTable);
  relationHandle_ = std::move(relationHandle);
}

// Calling an empty std::function would throw, hence the test; 0 reads as not open.
int TVlnServices::FindTable(const std::string& name) const { return findTable_ ? findTable_(name) : 0; }

int32_t TVlnServices::RelationHandleOf(int slot) const { return relationHandle_ ? relationHandle_(slot) : 0; }

// A negative n gives an empty string; cast unchecked, it would turn into a huge size.
std::string VlnMaxString(int n) { return std::string(static_cast<size_t>(std::max(n, 0)), '\x7F'); }

std::u16string VlnMaxStringW(int n) { return std::u16string(static_cast<size_t>(std::max(n, 0)), u'\x7F'); }
