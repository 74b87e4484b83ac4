// Program files: the compiled program of a session (modules, variables,
// procedures, external calls and statement code) written to a stream, and
// loaded on top of the current program, which returns when the loaded one is
// unloaded.
//
// Layout, little-endian: format byte 0x21, debug byte, the store's module,
// variable and procedure sections, the external-call table, the code area's
// capacity (int32, a multiple of 4096) and that many bytes of code.
//
// Invariants:
// - A load trusts nothing in the file: every count and length is checked by
//   the section readers, and every position the program keeps (procedure
//   entries, section tables) must lie inside the code, every module number
//   inside the module list.  A refused file restores the program below
//   completely; nothing of it stays behind.
// - Loaded programs nest strictly: each load pushes the current program and
//   each unload pops exactly what its load pushed, in reverse order.
#include <algorithm>

#include "engine/session/VlnServices.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvMemoryStream.h"
#include "foundation/hvStreamStrings.h"
#include "language/compiler/VlnCompiler.h"
#include "language/compiler/VlnModuleLoader.h"
#include "language/external/VlnExternalCalls.h"
#include "language/objects/VlnNativeClasses.h"
#include "language/store/VlnVariables.h"
#include "platform/hvOSFile.h"

namespace {

bool InsideCode(int32_t position, int32_t capacity) { return position >= 1 && position <= capacity; }

}  // namespace

TVlnCompiler::~TVlnCompiler() { VlnUnregisterModuleClasses(&store_); }

int TVlnCompiler::WriteProgram(ThvStream& stream) const {
  try {
    hvWriteU8(stream, kVlnProgramFormat);
    hvWriteU8(stream, LineMarkers ? 1 : 0);
  } catch (const std::exception&) {
    return vleWriteError;
  }
  int status = store_.SaveUnits(stream);
  if (status == 0) status = store_.SaveVariables(stream);
  if (status == 0) status = store_.SaveProcedures(stream);
  if (status == 0 && VlnExternalCallsOf(services_).SaveToStream(stream) != 0) status = vleWriteError;
  if (status != 0) return status;
  try {
    const TVlnCode& code = code_.Code();
    const int32_t capacity = std::max<int32_t>(code_.Capacity(), static_cast<int32_t>(code.size()));
    hvWriteI32(stream, capacity);
    if (!code.empty()) stream.WriteBuffer(code.data(), static_cast<int32_t>(code.size()));
    const std::vector<uint8_t> rest(static_cast<size_t>(capacity) - code.size(), 0);
    if (!rest.empty()) stream.WriteBuffer(rest.data(), static_cast<int32_t>(rest.size()));
  } catch (const std::exception&) {
    return vleWriteError;
  }
  return 0;
}

int TVlnCompiler::SaveProgram(const std::string& fileName) const {
  ThvMemoryStream memory;
  if (const int status = WriteProgram(memory); status != 0) return status;
  if (memory.GetSize() > kVlnMaxProgramFile) return vleReadError;  // the program does not fit its file
  const int32_t handle = hvFileCreate(fileName);
  if (handle < 0) return vleWriteError;
  const auto size = static_cast<int32_t>(memory.GetSize());
  const bool ok = hvFileWrite(handle, memory.Memory(), 0, size) == size;
  hvFileClose(handle);
  return ok ? 0 : vleWriteError;
}

int TVlnCompiler::LoadProgram(const std::string& fileName) {
  std::vector<uint8_t> bytes;
  if (fileName.empty() || !VlnReadWholeFile(fileName, bytes, kVlnMaxProgramFile)) {
    services_.SetError(vleReadError, fileName);
    return -vleReadError;
  }
  return LoadProgramImage(bytes.data(), bytes.size(), fileName);
}

int TVlnCompiler::CheckLoadedProgram() const {
  const int32_t capacity = code_.Capacity();
  const int units = store_.UnitCount();
  for (int p = 1; p <= store_.ProcedureCount(); ++p) {
    const TVlnEasyProc* procedure = const_cast<VlnVariables::TVlnVariables&>(store_).Procedure(p);
    // 0: declared, never given code (a call of it is refused when it runs).
    const bool entryOk = procedure->CodePosition == 0 || InsideCode(procedure->CodePosition, capacity);
    if (!entryOk || procedure->Module > units) return vleReadError;
  }
  for (int u = 1; u <= units; ++u) {
    const TVlnEasyUnit* unit = const_cast<VlnVariables::TVlnVariables&>(store_).UnitRecord(u);
    if (unit->kind > kVlnUnitJob) return vleReadError;
    for (int32_t entry : unit->sectionTable) {
      if (entry != 0 && !InsideCode(entry, capacity)) return vleReadError;
    }
  }
  for (int slot = 1; slot <= store_.HighestSlot(); ++slot) {
    const TVlnVariable* variable = store_.VariableAt(slot);
    if (variable && variable->Module() > units) return vleReadError;
  }
  return 0;
}

int TVlnCompiler::ReadProgram(ThvStream& stream, size_t size) {
  uint8_t debug = 0;
  try {
    if (hvReadU8(stream) != kVlnProgramFormat) return vleWrongVersion;
    debug = hvReadU8(stream);
  } catch (const std::exception&) {
    return vleReadError;
  }
  if (debug > 1) return vleReadError;
  int status = store_.LoadUnits(stream);
  if (status == 0) status = store_.LoadVariables(stream);
  if (status == 0) status = store_.LoadProcedures(stream);
  if (status == 0 && VlnExternalCallsOf(services_).LoadFromStream(stream) != 0) status = vleReadError;
  if (status != 0) return vleReadError;
  int32_t capacity = 0;
  try {
    capacity = hvReadI32(stream);
  } catch (const std::exception&) {
    return vleReadError;
  }
  const int64_t rest = static_cast<int64_t>(size) - stream.GetPosition();
  if (capacity < 0 || capacity > kVlnMaxStatementCode || capacity % kVlnStatementCodePage != 0 || capacity != rest) {
    return vleReadError;
  }
  TVlnCode code(static_cast<size_t>(capacity), '\0');
  if (capacity > 0) stream.ReadBuffer(code.data(), capacity);
  code_.Assign(std::move(code), capacity);
  LineMarkers = debug != 0;
  return CheckLoadedProgram();
}

int TVlnCompiler::LoadProgramImage(const uint8_t* bytes, size_t size, const std::string& fileName) {
  VlnExternalCalls::TExternalCalls& calls = VlnExternalCallsOf(services_);
  TVlnStack& stack = *services_.Stack();
  TVlnNestedProgram below;
  below.Code = code_;
  below.LineMarkers = LineMarkers;
  below.FileName = programFile_;
  below.UseCount = useCount_;
  below.Sections = sections_;
  below.ModuleMode = moduleMode_;
  below.ModuleKind = moduleKind_;
  below.CurrentModule = store_.CurrentUnit();
  store_.TakeScope(below.Scope);
  VlnUnregisterModuleClasses(&store_);
  store_.SaveLocals();
  store_.SaveProcsAndUnits();
  calls.SaveState(stack);

  int status = vleReadError;
  if (size <= static_cast<size_t>(kVlnMaxProgramFile)) {
    ThvMemoryStream stream;
    if (size > 0) stream.WriteBuffer(bytes, static_cast<int32_t>(size));
    stream.SetPosition(0);
    status = ReadProgram(stream, size);
  }
  if (status == 0) status = VlnRegisterModuleClasses(store_);
  if (status != 0) {
    VlnUnregisterModuleClasses(&store_);
    calls.RestoreState(stack);
    store_.RestoreProcsAndUnits();
    store_.RestoreLocals();
    VlnRegisterModuleClasses(store_);
    store_.GiveScope(below.Scope);
    store_.SetCurrentUnit(below.CurrentModule);
    code_ = std::move(below.Code);
    LineMarkers = below.LineMarkers;
    services_.SetError(status, fileName);
    return -status;
  }
  // Every module of the loaded program is visible to what it compiles at
  // run time (statement lists, text run at once).
  store_.ClearScope();
  for (int u = 0; u <= store_.UnitCount(); ++u) store_.AddScopeUnit(u);
  store_.SetCurrentUnit(0);
  nested_.push_back(std::move(below));
  programFile_ = fileName;
  useCount_ = 1;
  sections_ = {};
  return 0;
}

void TVlnCompiler::UnloadProgram() {
  if (nested_.empty()) return;
  if (--useCount_ > 0) return;
  VlnExternalCalls::TExternalCalls& calls = VlnExternalCallsOf(services_);
  VlnUnregisterModuleClasses(&store_);
  calls.UnloadAll();
  calls.RestoreState(*services_.Stack());
  store_.RestoreProcsAndUnits();
  store_.RestoreLocals();
  TVlnNestedProgram& below = nested_.back();
  code_ = std::move(below.Code);
  LineMarkers = below.LineMarkers;
  programFile_ = std::move(below.FileName);
  useCount_ = below.UseCount;
  sections_ = below.Sections;
  moduleMode_ = below.ModuleMode;
  moduleKind_ = below.ModuleKind;
  store_.GiveScope(below.Scope);
  store_.SetCurrentUnit(below.CurrentModule);
  nested_.pop_back();
  // The classes of the program below return with its modules.
  VlnRegisterModuleClasses(store_);
}

void TVlnCompiler::ResetProgram() {
  VlnUnregisterModuleClasses(&store_);
  VlnExternalCalls::TExternalCalls& calls = VlnExternalCallsOf(services_);
  calls.UnloadAll();
  calls.Clear();
  store_.Reset();
  store_.ClearUnits();
  Clear();
}
