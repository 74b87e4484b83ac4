// The flat interface's compiler list and argument helpers (see
// VlnFlatGuard.h).
#include "language/flat/VlnFlatGuard.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnCoder.h"
#include "engine/session/VlnSession.h"
#include "foundation/hvMemory.h"
#include "language/objects/VlnEasyObjectTable.h"
#include "language/solver/VlnCoreSolver.h"

namespace VlnFlat {

namespace {

// Pairs a compiler with the services it was built on. Session numbers are reused, so the number
// alone can't tell whether the compiler still belongs to the running session; the services pointer
// is compared for that.
struct CompilerEntry {
  TVlnServices* services = nullptr;
  std::unique_ptr<TVlnSessionCompiler> compiler;
};

std::recursive_mutex& ListLock() {
  static std::recursive_mutex lock;
  return lock;
}

std::map<int32_t, CompilerEntry>& CompilerList() {
  static std::map<int32_t, CompilerEntry> list;
  return list;
}

}  // namespace

TVlnServices* ServicesOf(int32_t session) {
  // Also yields nullptr for an active session that is not a local one, because the cast below
  // fails.
  if (session <= 0 || !VlnSessionIsActive(session)) return nullptr;
  auto* local = dynamic_cast<TVlnLocalSession*>(VlnSessionByNumber(session));
  return local == nullptr ? nullptr : local->Services();
}

TVlnSessionCompiler* CompilerOf(int32_t session) {
  TVlnServices* services = ServicesOf(session);
  if (services == nullptr) return nullptr;
  std::lock_guard<std::recursive_mutex> guard(ListLock());
  // Indexing adds an empty entry for a new number. If building the compiler throws, the entry
  // keeps a null compiler, so the next call tries again and FreeCompilerOf answers false.
  CompilerEntry& entry = CompilerList()[session];
  if (entry.compiler == nullptr || entry.services != services) {
    // The old session's services are gone with it: its parts must not be
    // torn down against them.
    if (entry.compiler != nullptr) (void)entry.compiler.release();
    entry.compiler = std::make_unique<TVlnSessionCompiler>(*services);
    entry.services = services;
  }
  // The list keeps ownership, and the lock ends here: the pointer is used unlocked and dangles
  // once FreeCompilerOf erases the entry.
  return entry.compiler.get();
}

bool FreeCompilerOf(int32_t session) {
  std::lock_guard<std::recursive_mutex> guard(ListLock());
  auto found = CompilerList().find(session);
  if (found == CompilerList().end() || found->second.compiler == nullptr) return false;
  // For an ended session ServicesOf gives nullptr, which differs too. The compiler is then let go
  // without running its destructor, and the erase drops only an empty pointer.
  if (found->second.services != ServicesOf(session)) (void)found->second.compiler.release();
  CompilerList().erase(found);
  return true;
}

TEasyObjectTable* ObjectsOf(TVlnServices& services) {
  auto* solver = dynamic_cast<TVlnCoreSolver*>(services.Solver());
  return solver == nullptr ? nullptr : &solver->Objects();
}

int SelfClass(TVlnServices& services, int32_t self) {
  // Tested before the object table is fetched, so no self object gives 0 even when the solver has
  // no table.
  if (self == 0) return 0;
  TEasyObjectTable* objects = ObjectsOf(services);
  if (objects == nullptr || !objects->IsObject(self)) return -1;
  return objects->ClassOfObject(self);
}

void RecordException(TVlnServices& services, const std::string& message) {
  // Guarded calls this from its catch handlers, where a second exception would leave the guard. A
  // failure to record is dropped and the status is still returned.
  try {
    services.SetError(kExceptionError, message);
  } catch (...) {
  }
}

std::string Text(const char* text) { return text == nullptr ? std::string() : std::string(text); }

std::u16string WideText(const uint16_t* text) {
  std::u16string wide;
  if (text != nullptr)
    for (const uint16_t* p = text; *p != 0; ++p) wide.push_back(static_cast<char16_t>(*p));
  return wide;
}

void CopyOut(const std::string& text, char* out, int32_t max) {
  if (out == nullptr || max < 0) return;
  // With "Kunden" and max 3, "Kun" is copied and the zero goes to out[3], the fourth byte.
  const size_t n = std::min(text.size(), static_cast<size_t>(max));
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

std::string CountedText(const uint8_t* counted) {
  if (counted == nullptr) return {};
  const int32_t length = static_cast<int32_t>(ThvMemory::ReadInteger(counted, 0));
  if (length <= 0) return {};
  // The text starts behind the four length bytes and may contain zeros. Nothing here checks the
  // length against the buffer, so the caller must supply that many bytes.
  return std::string(reinterpret_cast<const char*>(counted) + 4, static_cast<size_t>(length));
}

int RefuseTextAfterExpression(TVlnServices& services, int32_t self, int selfClass, const TVlnCode& code) {
  TVlnCoder* coder = services.Coder();
  TVlnSolver* solver = services.Solver();
  if (coder == nullptr || solver == nullptr || code.empty()) return 0;
  // Where the expression ends is found by walking it without running it: no
  // procedure runs, no field is read and nothing is assigned.
  const uint8_t executing = solver->ExecutionEnabled;
  // The flag belongs to the shared solver, so it is put back on the normal path and before the
  // rethrow.
  solver->ExecutionEnabled = 0;
  TVlnVariant value;
  int highest = 0;
  int32_t position = 1;
  int error = 0;
  try {
    error = solver->Evaluate(self, code, highest, value, 0, position);
  } catch (...) {
    solver->ExecutionEnabled = executing;
    throw;
  }
  solver->ExecutionEnabled = executing;
  // A text that does not walk fails as it fails when it runs.
  if (error != 0 || position > static_cast<int32_t>(code.size())) return 0;
  constexpr int kExpectedError = 56;
  coder->ReportError(kExpectedError, u"<end of Line>", true, position, 1, code, selfClass);
  return kExpectedError;
}

}  // namespace VlnFlat
