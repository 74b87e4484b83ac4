// The store's modules, procedures, variables and lookups; see VlnVariables.h.
// Arrays are in VlnVariablesArrays.cpp, saved state and program sections in
// VlnVariablesState.cpp.
#include "language/store/VlnVariables.h"

#include <algorithm>
#include <atomic>

#include "engine/session/VlnServices.h"
#include "engine/session/VlnSolver.h"
#include "foundation/VlnCollation.h"
#include "foundation/hvCodePage.h"
#include "platform/hvDynamicLibrary.h"

namespace {

// "heute" = DateStr(Today), "jetzt" = TimeStr(Now), as expression code.
const TVlnCode kTodayDefinition{'\xC8', '\x05', '(', '\xCF', '\x21', ')'};
const TVlnCode kNowDefinition{'\xC8', '\x04', '(', '\xCF', '\x22', ')'};

// A dot counts only after the last separator: "dir.x/haupt" has its dot at 3 and its slash at 5,
// so it has no extension, while "dir/haupt.mod" has one.
bool HasExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  const size_t slash = name.find_last_of("/\\");
  return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

std::string WithModExtension(const std::string& name) { return HasExtension(name) ? name : name + ".mod"; }

std::string FileNameOnly(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Module names are equal when VlnCompareShortStr returns 0, whereas FindVariable and FindProcedure
// compare names byte for byte.
bool SameUnitName(const std::string& a, const std::string& b) { return VlnCompareShortStr(a, b) == 0; }

// The name of a module used for qualified lookups: unknown ones get chr(255),
// which no variable is called.
const std::string kNoName(1, '\xFF');

}  // namespace

namespace VlnVariables {

namespace {
// One sequence for all stores: a generation is never taken twice.
std::atomic<uint64_t> lastGeneration{0};
}  // namespace

// fetch_add returns the number before the increment, so adding 1 gives this store a number no
// other call receives. Relaxed order is enough because only the uniqueness of the number matters,
// not the visibility of other writes. Methods that add, free or replace variables or move the
// frame call this.
void TVlnVariables::Changed() { generation_ = lastGeneration.fetch_add(1, std::memory_order_relaxed) + 1; }

// Slots are used from 1 to kVlnMaxVariables, hence the extra element. Index 0 stays empty so that
// 0 can mean "not found" as a handle.
TVlnVariables::TVlnVariables(TVlnStack* stack, TVlnSorter* sorter)
    : ::TVlnVariables(stack, sorter), slots_(kVlnMaxVariables + 1, nullptr) {
  Changed();
  // AddUnit refuses to grow beyond this capacity, so the vector does not reallocate and a pointer
  // from UnitRecord survives later AddUnit calls.
  units_.reserve(kVlnMaxUnits);
  AddSingle("T-Eingabe", false, ValueType::String);
}

// The store owns its variables through raw pointers in three places: the slots, the globals and
// the slots of saved locals. Each has to be emptied here.
TVlnVariables::~TVlnVariables() {
  FreeVariables();
  ClearGlobals();
  for (auto& saved : savedLocals_) {
    for (TVlnVariable* v : saved->slots) delete v;
  }
}

// Clearing first lets this run again without duplicates. The order of the AddGlobal calls fixes
// the numbers that Global and SetGlobalInteger take: "Fehler" is 1, "heute" 2, "Zeile" 4 and
// "T-Eingabe" 9, so a new entry belongs at the end.
void TVlnVariables::CreatePredefined() {
  ClearGlobals();
  auto integer = [](const char* name, int64_t value) {
    auto* v = new TVlnSingleVariable(name, ValueType::Integer, kVlnVarConstant);
    VlnVarSetInt64(v->Value(), false, value);
    return v;
  };
  // This sets the definition on the variable itself, not through the store's SetDefinition, so
  // nothing is evaluated and no result type is worked out here.
  auto defined = [](const char* name, const TVlnCode& code) {
    auto* v = new TVlnDefVariable(name);
    v->SetDefinition(code);
    return v;
  };
  AddGlobal(integer("Fehler", 0));
  AddGlobal(defined("heute", kTodayDefinition));
  AddGlobal(defined("jetzt", kNowDefinition));
  AddGlobal(integer("Zeile", 0));
  AddGlobal(integer("Seite", 0));
  auto* path = new TVlnSingleVariable("VLN-Pfad", ValueType::String, kVlnVarConstant);
  path->SetText(hvUtf8ToWide(hvProgramDirectory()));
  AddGlobal(path);
  AddGlobal(integer("ToMargin", -2));
  AddGlobal(new TVlnSingleVariable("SysBrowser", ValueType::Object, kVlnVarConstant));
  AddGlobal(new TVlnSingleVariable("T-Eingabe", ValueType::String, 0));
}

// Variables, procedures, scope and frame state go, while globals and modules stay; ClearGlobals
// and ClearUnits remove those.
void TVlnVariables::Reset() {
  FreeVariables();
  Changed();
  frameBase_ = kVlnNoFrame;
  ceiling_ = kVlnNoFrame;
  savedFrameBase_ = kVlnNoFrame;
  currentUnit_ = 0;
  StatisticsGuard = 0;
  scope_.clear();
  ClearProcedures();
}

// --- modules -----------------------------------------------------------------------------

int TVlnVariables::AddUnit(const std::string& name, const std::string& fileName, int& error, uint8_t kind,
                           const std::string& className, const std::string& tableName) {
  error = 0;
  // A full table is reported through error together with the result 0, which is no module's
  // number.
  if (units_.size() >= kVlnMaxUnits) {
    error = vleOutOfMemory;
    return 0;
  }
  TVlnEasyUnit unit;
  unit.name = name;
  unit.fileName = fileName;
  unit.kind = kind;
  unit.className = className;
  unit.tableName = tableName;
  units_.push_back(std::move(unit));
  // Modules are numbered from 1 in the order they are added, so the new size is the new module's
  // number.
  return static_cast<int>(units_.size());
}

// The name is completed before comparing, so "haupt" finds the module "haupt.mod". The first match
// wins and 0 means there is none.
int TVlnVariables::FindUnit(const std::string& name) const {
  const std::string wanted = WithModExtension(name);
  for (size_t i = 0; i < units_.size(); ++i) {
    if (SameUnitName(units_[i].name, wanted)) return static_cast<int>(i + 1);
  }
  return 0;
}

TVlnEasyUnit* TVlnVariables::UnitRecord(int number) {
  if (number < 1 || number > static_cast<int>(units_.size())) return nullptr;
  return &units_[static_cast<size_t>(number - 1)];
}

// The scope shrinks to the module being compiled, so names of the importing module are not visible
// inside it. PushScope has to run before scope_ is overwritten; EndUnit makes the matching
// PopScope call.
void TVlnVariables::BeginUnit(int number) {
  PushScope();
  if (TVlnEasyUnit* unit = UnitRecord(number)) unit->state = kVlnUnitCompiling;
  scope_.assign(1, static_cast<int16_t>(number));
  currentUnit_ = static_cast<int16_t>(number);
}

void TVlnVariables::EndUnit(const TVlnReportBlock& report, const TVlnSectionTable& sections,
                            const TVlnPrintSettingsBlock& print) {
  // Read before PopScope, because the number is still needed afterwards to bring the finished
  // module into the scope that is then in force.
  const int finished = currentUnit_;
  if (TVlnEasyUnit* unit = UnitRecord(finished)) {
    unit->reportBlock = report;
    unit->sectionTable = sections;
    unit->printSettings = print;
    unit->state = kVlnUnitCompiled;
  }
  PopScope();
  UseUnit(finished);
}

// The new module goes just before the last entry, which stays the innermost one. Starting from
// {3}, using 1 and then 2 gives {1, 2, 3}; lookups walk backwards and try 3, 2, 1, so a later
// import hides an earlier one.
void TVlnVariables::UseUnit(int number) {
  if (scope_.empty()) {
    scope_.push_back(static_cast<int16_t>(number));
  } else {
    scope_.insert(scope_.end() - 1, static_cast<int16_t>(number));
  }
}

bool TVlnVariables::IsInScope(int number) const {
  return std::find(scope_.begin(), scope_.end(), number) != scope_.end();
}

void TVlnVariables::TakeScope(std::vector<int16_t>& holder) {
  holder = std::move(scope_);
  // A moved-from vector has no guaranteed content, so it is emptied explicitly; GiveScope does the
  // same for the holder.
  scope_.clear();
}

void TVlnVariables::GiveScope(std::vector<int16_t>& holder) {
  scope_ = std::move(holder);
  holder.clear();
}

void TVlnVariables::ClearUnits() {
  // The scope holds module numbers, which would point at nothing or at a different module once
  // units_ is refilled.
  scope_.clear();
  units_.clear();
}

// --- procedures --------------------------------------------------------------------------

int TVlnVariables::AddProcedure(const std::string& name, int& error) {
  error = 0;
  if (procedures_.size() >= kVlnMaxProcedures) {
    error = vleOutOfMemory;
    return 0;
  }
  const int existing = FindProcedure(name);
  // Only a namesake in the current module is a duplicate. One found in an imported module may be
  // hidden by the new procedure.
  if (existing > 0 && procedures_[static_cast<size_t>(existing - 1)]->Module == static_cast<uint8_t>(currentUnit_)) {
    error = vleDuplicateIdentifier;
    return 0;
  }
  auto procedure = std::make_unique<TVlnEasyProc>();
  procedure->Name = name;
  procedure->Module = static_cast<uint8_t>(currentUnit_);
  // Each procedure is held by its own pointer, so what Procedure returned stays valid while the
  // list grows.
  procedures_.push_back(std::move(procedure));
  return static_cast<int>(procedures_.size());
}

// Splits at the first dot: "haupt.x" gives the module number of "haupt" and the bare name "x".
// Without a dot the module is 0, meaning no restriction. The result is false only for a qualifier
// that names no known module.
bool TVlnVariables::Qualify(const std::string& name, std::string& bare, int& module) const {
  module = 0;
  const size_t dot = name.find('.');
  if (dot == std::string::npos) {
    bare = name;
    return true;
  }
  module = FindUnit(name.substr(0, dot));
  bare = name.substr(dot + 1);
  return module != 0;
}

// Scope entries are tried from the innermost outwards and, within each, procedures from the newest
// to the oldest. The result is a number from 1, or 0 when nothing matches.
int TVlnVariables::FindProcedure(const std::string& name) const {
  std::string bare;
  int restriction = 0;
  if (!Qualify(name, bare, restriction)) bare = kNoName;
  for (auto entry = scope_.rbegin(); entry != scope_.rend(); ++entry) {
    for (int number = static_cast<int>(procedures_.size()); number >= 1; --number) {
      const TVlnEasyProc& p = *procedures_[static_cast<size_t>(number - 1)];
      if (p.Module != static_cast<uint8_t>(*entry)) continue;
      // A qualifier only narrows the search: the named module must also be in scope, or its
      // procedures are not found.
      if (restriction != 0 && p.Module != static_cast<uint8_t>(restriction)) continue;
      if (p.Name == bare) return number;
    }
  }
  return 0;
}

// Works without regard to the scope. Directory and extension are dropped and ".mod" is put on, so
// "dir/haupt.txt" looks in the module "haupt.mod". Unlike FindProcedure it compares names with
// VlnCompareShortStr and takes the oldest match.
int TVlnVariables::FindProcedureInModule(const std::string& fileName, const std::string& name) const {
  std::string unitName = FileNameOnly(fileName);
  const size_t dot = unitName.rfind('.');
  if (dot != std::string::npos) unitName.resize(dot);
  const int module = FindUnit(unitName + ".mod");
  if (module == 0) return 0;
  for (size_t i = 0; i < procedures_.size(); ++i) {
    const TVlnEasyProc& p = *procedures_[i];
    if (p.Module == static_cast<uint8_t>(module) && VlnCompareShortStr(p.Name, name) == 0) {
      return static_cast<int>(i + 1);
    }
  }
  return 0;
}

TVlnEasyProc* TVlnVariables::Procedure(int number) {
  if (number < 1 || number > static_cast<int>(procedures_.size())) return nullptr;
  return procedures_[static_cast<size_t>(number - 1)].get();
}

std::string TVlnVariables::ProcedureName(int number) const {
  if (number < 1 || number > static_cast<int>(procedures_.size())) return std::string();
  return procedures_[static_cast<size_t>(number - 1)]->Name;
}

uint16_t TVlnVariables::ProcedureResultType(int number) const {
  if (number < 1 || number > static_cast<int>(procedures_.size())) return 0;
  return procedures_[static_cast<size_t>(number - 1)]->ResultType;
}

// Parameters are the first ParameterCount entries of Locals. An Integer by value followed by a
// Float by reference gives "Ir"; an array gives "A" whatever its element type or flags. An unknown
// procedure gives an empty text.
std::string TVlnVariables::ParameterSignature(int number) const {
  if (number < 1 || number > static_cast<int>(procedures_.size())) return std::string();
  const TVlnEasyProc& p = *procedures_[static_cast<size_t>(number - 1)];
  std::string signature;
  for (size_t i = 0; i < p.ParameterCount && i < p.Locals.size(); ++i) {
    const TVlnLocalVarDef& d = p.Locals[i];
    const bool byReference = (d.flags & kVlnVarReference) != 0;
    if (d.kind == kVlnKindArray) {
      signature += "A";
    } else if (d.type == ValueType::Integer) {
      signature += byReference ? "i" : "I";
    } else if (d.type == ValueType::Float) {
      signature += byReference ? "r" : "R";
    } else if (d.type == ValueType::String) {
      signature += "Result";
    } else {
      signature += "?";
    }
  }
  return signature;
}

void TVlnVariables::AddLocalDef(int procedure, const std::string& name, const TVlnDimensionBlock& dimensions,
                                const TVlnTableSet& tableSet, uint8_t flags, uint16_t kind, uint16_t type) {
  TVlnEasyProc* p = Procedure(procedure);
  if (!p) return;
  // The first definition of a name stays. LocalizeHandle comes here for each handle it converts,
  // so repeated uses of one local must not add further entries.
  for (const TVlnLocalVarDef& d : p->Locals) {
    if (d.name == name) return;
  }
  TVlnLocalVarDef d;
  d.name = name;
  d.type = type;
  d.kind = kind;
  d.flags = flags;
  d.tableSet = tableSet;
  d.dimensions = dimensions;
  p->Locals.push_back(std::move(d));
}

// For a procedure only its own list of locals counts. With procedure 0 the question goes to
// FindVariable, which also searches the globals, so a predefined name counts as declared.
bool TVlnVariables::IsDeclared(int procedure, const std::string& name) {
  if (procedure != 0) {
    const TVlnEasyProc* p = Procedure(procedure);
    if (!p) return false;
    return std::any_of(p->Locals.begin(), p->Locals.end(), [&](const TVlnLocalVarDef& d) { return d.name == name; });
  }
  // While the flag is set, FindVariable takes the name whole, without splitting at a dot, and
  // accepts slots of the current module only. It must be cleared again, or ordinary lookups would
  // stay restricted.
  declarationCheck_ = true;
  const int found = FindVariable(name);
  declarationCheck_ = false;
  return found != 0;
}

// Returns 0 when all definitions got a variable, otherwise the first failing result, which is -1
// for an unknown kind. Variables made before the failure stay in their slots until the frame is
// released.
int TVlnVariables::DeclareParameters(TVlnLocalVarDefs& definitions, bool run) {
  for (TVlnLocalVarDef& d : definitions) {
    int handle;
    switch (d.kind) {
      case kVlnKindSingle:
        // A scalar becomes a by-reference variable only when the call really runs; otherwise it is
        // declared as a plain one. Arrays keep their reference flag in both cases.
        handle = AddSingle(d.name, run && (d.flags & kVlnVarReference) != 0, d.type);
        break;
      case kVlnKindArray:
        handle = AddArray(d.name, (d.flags & kVlnVarReference) != 0, d.dimensions, d.type);
        break;
      case kVlnKindStatistic:
        handle = AddStatisticFunction(d.name, d.type, d.tableSet);
        break;
      case kVlnKindDefined:
        handle = AddDefVariable(d.name, d.tableSet);
        break;
      default:
        handle = -1;
    }
    if (handle <= 0) return handle;
    // The handles form a stack with one entry per active call, so a recursive call does not lose
    // those of the outer one. ReleaseParamHandles takes the newest off again.
    if (run) d.handles.push_back(handle);
  }
  return 0;
}

void TVlnVariables::ReleaseParamHandles(TVlnLocalVarDefs& definitions) {
  for (TVlnLocalVarDef& d : definitions) {
    if (!d.handles.empty()) d.handles.pop_back();
  }
}

void TVlnVariables::ClearProcedures() { procedures_.clear(); }

// --- variables ---------------------------------------------------------------------------

int TVlnVariables::AddVariable(TVlnVariable* variable) {
  // New variables go above the frame, and during a call's set-up above the
  // ceiling too, so a hole left in the caller's frame never receives a
  // variable of the callee.
  int start = frameBase_ == kVlnNoFrame ? 1 : frameBase_ + 1;
  // With frameBase_ 4 and ceiling_ 7 the search starts at 8, so a free slot 6 of the caller is
  // passed over.
  if (ceiling_ != kVlnNoFrame && ceiling_ + 1 > start) start = ceiling_ + 1;
  int slot = 0;
  if (highest_ < start) {
    slot = highest_ + 1;
  } else {
    // The lowest free slot is reused first: with start 5, highest_ 7 and slot 6 free the variable
    // goes to 6; with no gap it goes to 8.
    for (int s = start; s <= highest_; ++s) {
      if (!slots_[static_cast<size_t>(s)]) {
        slot = s;
        break;
      }
    }
    if (slot == 0) slot = highest_ + 1;
  }
  if (slot > kVlnMaxVariables) {
    // The store takes ownership even when it fails, so a caller must not use or delete the
    // variable after a negative result.
    delete variable;
    return -kVlnErrTooManyVariables;
  }
  // The module number decides in which scope the name is found, so currentUnit_ must already be
  // the owning module when a variable is added.
  variable->SetModule(static_cast<uint8_t>(currentUnit_));
  Changed();
  slots_[static_cast<size_t>(slot)] = variable;
  if (slot > highest_) highest_ = static_cast<uint16_t>(slot);
  return slot;
}

int TVlnVariables::AddSingle(const std::string& name, bool reference, uint16_t type) {
  return AddVariable(new TVlnSingleVariable(name, type, reference ? kVlnVarReference : 0));
}

int TVlnVariables::AddArray(const std::string& name, bool reference, const TVlnDimensionBlock& dimensions,
                            uint16_t type) {
  return AddVariable(new TVlnArrayVariable(name, type, dimensions, reference));
}

int TVlnVariables::AddConstant(const std::string& name, const TVlnVariant& value) {
  // Values without a type and types above TimeStamp are turned down before any variable is made.
  if (value.VType == 0 || value.VType > ValueType::TimeStamp) return -vleTypeMismatch;
  auto* variable = new TVlnSingleVariable(name, value.VType, kVlnVarConstant);
  variable->SetValue(value);
  return AddVariable(variable);
}

int TVlnVariables::AddDefVariable(const std::string& name, const TVlnTableSet& tableSet) {
  auto* variable = new TVlnDefVariable(name);
  variable->SetTableSet(tableSet);
  return AddVariable(variable);
}

int TVlnVariables::AddStatisticFunction(const std::string& key, uint16_t type, const TVlnTableSet& tableSet) {
  auto* variable = new TVlnStatisticFunction(key, type);
  variable->SetTableSet(tableSet);
  return AddVariable(variable);
}

// Owns the variable in every case, as AddVariable does, but returns the global's number, not its
// handle. Module 0 is set because globals are looked up by name alone, outside the scope.
int TVlnVariables::AddGlobal(TVlnVariable* variable) {
  if (globals_.size() >= kVlnMaxGlobals) {
    delete variable;
    return -kVlnErrTooManyVariables;
  }
  variable->SetModule(0);
  Changed();
  globals_.push_back(variable);
  return static_cast<int>(globals_.size());
}

int TVlnVariables::SetDefinition(int handle, const TVlnCode& definition) {
  auto* variable = VlnAsDefined(Variable(handle));
  // The error comes back positive here, while AssignVariable returns the same code negated.
  if (!variable) return kVlnErrNotSingle;
  variable->SetDefinition(definition);
  if (!hook_) return 0;
  int error = 0;
  TVlnVariant value;
  // The definition is evaluated once just to learn its type. It stays stored even if this fails,
  // and the result type then follows whatever the value holds.
  const int status = hook_(definition, 0, error, value);
  variable->SetResultType(value.VType);
  return status;
}

// Turns a slot of the current frame into a handle relative to its base and records the variable
// among the procedure's locals. With frameBase_ 10, slot 13 becomes relative 3; in a later call
// with base 20, ResolveHandle makes it slot 23.
int TVlnVariables::LocalizeHandle(int procedure, const std::string& name, int handle) {
  // Handles that are already relative, lie at or below the frame base or belong to globals mean
  // the same in every call and are returned unchanged.
  if (frameBase_ == kVlnNoFrame || (handle & kVlnFrameRelative) || handle <= frameBase_ ||
      handle > kVlnMaxVariables) {
    return handle;
  }
  const TVlnVariable* variable = VariableAt(handle);
  if (!variable) return handle;
  TVlnTableSet tableSet;
  TVlnDimensionBlock dimensions;
  if (const auto* single = VlnAsSingle(variable)) tableSet = single->TableSet();
  if (const auto* array = VlnAsArray(variable)) dimensions = array->Store().Block;
  int kind = VariableKind(variable);
  if (kind == 0) kind = kVlnKindSingle;
  AddLocalDef(procedure, name, dimensions, tableSet, variable->Flags(), static_cast<uint16_t>(kind),
              variable->Type());
  return (handle - frameBase_) | kVlnFrameRelative;
}

// A relative handle without an active frame gives 0, for which VariableAt finds no variable.
int TVlnVariables::ResolveHandle(int handle) const {
  if (handle & kVlnFrameRelative) {
    // Never past the program slots: a frame-relative handle must not reach
    // a session variable.
    const int slot = (handle & 0x7FFF) + frameBase_;
    return frameBase_ == kVlnNoFrame || slot > kVlnMaxVariables ? 0 : slot;
  }
  return handle;
}

int TVlnVariables::FindVariable(const std::string& name) const {
  // Between BeginCall and EnterFrame the search stops at the ceiling, so argument expressions see
  // the caller's variables and not the callee's parameters already created above it.
  const int upper = ceiling_ != kVlnNoFrame ? ceiling_ : highest_;
  std::string bare;
  int restriction = 0;
  if (declarationCheck_) {
    bare = name;
    restriction = currentUnit_;
  } else if (!Qualify(name, bare, restriction)) {
    bare = kNoName;
  }
  for (auto entry = scope_.rbegin(); entry != scope_.rend(); ++entry) {
    // Higher slots are tried first, so of two variables with the same name and module the one in
    // the higher slot is found, such as a local before a module variable.
    for (int slot = std::min(upper, kVlnMaxVariables); slot >= 1; --slot) {
      const TVlnVariable* v = slots_[static_cast<size_t>(slot)];
      if (!v || v->Module() != static_cast<uint8_t>(*entry)) continue;
      if (restriction != 0 && v->Module() != static_cast<uint8_t>(restriction)) continue;
      if (v->Name() != bare) continue;
      // Slots above the base are given relative to it, so compiled code can hold the handle and
      // work in any later frame: slot 13 over base 10 gives relative 3.
      if (frameBase_ != kVlnNoFrame && slot > frameBase_) return (slot - frameBase_) | kVlnFrameRelative;
      return slot;
    }
  }
  // Globals come last and can be hidden by any matching slot. After an unknown qualifier the bare
  // name is kNoName, so nothing is found here either.
  return FindGlobal(bare);
}

int TVlnVariables::FindGlobal(const std::string& name) const {
  for (size_t i = 0; i < globals_.size(); ++i) {
    if (globals_[i]->Name() == name) return GlobalHandle(static_cast<int>(i + 1));
  }
  return 0;
}

TVlnVariable* TVlnVariables::Global(int n) const {
  if (n < 1 || n > static_cast<int>(globals_.size())) return nullptr;
  return globals_[static_cast<size_t>(n - 1)];
}

// Slots and globals share one numbering: 1 to kVlnMaxVariables are slots, and kVlnMaxVariables + 2
// is global 2. Zero and negative numbers end in Global, which returns null for them.
TVlnVariable* TVlnVariables::VariableAt(int slot) const {
  if (slot >= 1 && slot <= kVlnMaxVariables) return slots_[static_cast<size_t>(slot)];
  return Global(slot - kVlnMaxVariables);
}

uint16_t TVlnVariables::VariableTypeCode(int slot) const {
  const TVlnVariable* v = VariableAt(slot);
  return v ? v->Type() : 0;
}

bool TVlnVariables::VariableNameAndType(int handle, std::string& name, uint16_t& type) const {
  const TVlnVariable* v = Variable(handle);
  if (!v) return false;
  name = v->Name().substr(0, 255);
  type = v->Type();
  return true;
}

// User aggregates count as single variables here, and 0 is returned only for a null pointer.
int TVlnVariables::VariableKind(const TVlnVariable* variable) {
  if (!variable) return 0;
  if (VlnAsArray(variable)) return kVlnKindArray;
  if (VlnAsStatistic(variable)) return kVlnKindStatistic;
  if (VlnAsDefined(variable)) return kVlnKindDefined;
  return kVlnKindSingle;
}

bool TVlnVariables::IsValidHandle(int handle) const {
  const int slot = ResolveHandle(handle);
  if (slot >= 1 && slot <= highest_) return slots_[static_cast<size_t>(slot)] != nullptr;
  return slot > kVlnMaxVariables && slot <= kVlnMaxVariables + static_cast<int>(globals_.size());
}

// Accepts the same ranges as IsValidHandle but hands back the variable, which saves a second
// lookup. Slots above highest_ are refused without being read.
TVlnVariable* TVlnVariables::ValidVariable(int handle) const {
  const int slot = ResolveHandle(handle);
  if (slot >= 1 && slot <= highest_) return slots_[static_cast<size_t>(slot)];
  if (slot > kVlnMaxVariables && slot <= kVlnMaxVariables + static_cast<int>(globals_.size()))
    return globals_[static_cast<size_t>(slot - kVlnMaxVariables - 1)];
  return nullptr;
}

bool TVlnVariables::IsConstant(int handle) const {
  const TVlnVariable* v = Variable(handle);
  return v && (v->Flags() & kVlnVarConstant);
}

bool TVlnVariables::IsArray(int handle) const {
  const TVlnVariable* v = Variable(handle);
  return v && (v->Flags() & kVlnVarArray);
}

bool TVlnVariables::IsStatisticFunction(int handle) const {
  return VlnAsStatistic(Variable(handle)) != nullptr;
}

const TVlnTableSet& TVlnVariables::TableSetOf(int handle) const {
  // The result is a reference, so variables without a table set need an object that outlives the
  // call.
  static const TVlnTableSet kEmpty;
  const TVlnVariable* v = Variable(handle);
  if (VlnAsDefined(v) || VlnAsStatistic(v)) {
    return static_cast<const TVlnSingleVariable*>(v)->TableSet();
  }
  return kEmpty;
}

bool TVlnVariables::DependsOnTables(int handle) const {
  const TVlnVariable* v = Variable(handle);
  if (!v || (v->Kind() != TVlnVariableKind::Defined && v->Kind() != TVlnVariableKind::Statistic)) return false;
  return !VlnSetIsEmpty(static_cast<const TVlnSingleVariable*>(v)->TableSet());
}

// An expression-defined variable has no stored value to return: its definition is evaluated again
// on every read. Other single variables are refreshed and then copied out. Arrays and unknown
// handles give vleSyntaxError.
int TVlnVariables::ReadVariable(int handle, uint8_t mode, int& error, TVlnVariant& value) {
  error = 0;
  TVlnVariable* v = Variable(handle);
  if (auto* defined = VlnAsDefined(v)) {
    // Without a hook the read succeeds and leaves value as the caller passed it.
    if (!hook_) return 0;
    return hook_(defined->Definition(), mode, error, value);
  }
  auto* single = VlnAsSingle(v);
  if (!single) return vleSyntaxError;
  single->Refresh();
  single->GetValue(value);
  return 0;
}

// The caller provides a buffer large enough for the type. On a nonzero status type, buffer and
// isNull are left untouched.
int TVlnVariables::ReadVariableRaw(int handle, uint8_t mode, uint16_t& type, uint8_t* buffer, bool& isNull) {
  int error = 0;
  TVlnVariant value;
  const int status = ReadVariable(handle, mode, error, value);
  if (status != 0) return status;
  VlnVarToRaw(value, type, buffer, isNull);
  return 0;
}

// Turns the exception of an incompatible value into a negative code. The constant flag is not
// looked at, so callers that must respect it ask IsConstant first.
int TVlnVariables::AssignVariable(int handle, const TVlnVariant& value) {
  auto* single = VlnAsSingle(Variable(handle));
  if (!single) return -kVlnErrNotSingle;
  try {
    single->SetValue(value);
  } catch (const Exception&) {
    return -vleTypeMismatch;
  }
  return 0;
}

void TVlnVariables::SetGlobalInteger(int n, int64_t value) {
  if (auto* single = VlnAsSingle(Global(n))) {
    TVlnVariant v;
    VlnVarSetInt64(v, false, value);
    // A global that cannot take an integer keeps its value, and the caller is not told.
    try {
      single->SetValue(v);
    } catch (const Exception&) {
    }
  }
}

// Takes ownership of the new variable whatever the handle: it replaces and deletes the old one, or
// is itself deleted when the handle fits no place. Its module number is left as it is, unlike in
// AddVariable. Pointers to the old variable are invalid afterwards.
void TVlnVariables::ReplaceVariable(TVlnVariable* variable, int handle) {
  Changed();
  const int slot = ResolveHandle(handle);
  if (slot >= 1 && slot <= kVlnMaxVariables) {
    delete slots_[static_cast<size_t>(slot)];
    slots_[static_cast<size_t>(slot)] = variable;
    if (slot > highest_) highest_ = static_cast<uint16_t>(slot);
  } else if (slot > kVlnMaxVariables && slot <= kVlnMaxVariables + static_cast<int>(globals_.size())) {
    TVlnVariable*& entry = globals_[static_cast<size_t>(slot - kVlnMaxVariables - 1)];
    delete entry;
    entry = variable;
  } else {
    delete variable;
  }
}

// Leaves highest_ alone, so the freed slot becomes a gap that AddVariable may fill again.
void TVlnVariables::FreeVariable(int slot) {
  if (slot < 1 || slot > kVlnMaxVariables) return;
  Changed();
  delete slots_[static_cast<size_t>(slot)];
  slots_[static_cast<size_t>(slot)] = nullptr;
}

// Frees what lies above the current frame base, or everything when there is no frame. With
// frameBase_ 4 and highest_ 7, slots 7, 6 and 5 go and highest_ becomes 4.
void TVlnVariables::ReleaseAbove() {
  const int base = frameBase_ == kVlnNoFrame ? 0 : frameBase_;
  Changed();
  for (int slot = highest_; slot > base; --slot) FreeVariable(slot);
  if (highest_ > base) highest_ = static_cast<uint16_t>(base);
}

void TVlnVariables::ClearGlobals() {
  Changed();
  for (TVlnVariable* v : globals_) delete v;
  globals_.clear();
}

void TVlnVariables::FreeVariables() {
  Changed();
  for (int slot = 1; slot <= highest_; ++slot) FreeVariable(slot);
  // Lowered only after the loop, which uses highest_ as its limit.
  highest_ = 0;
}

// With frameBase_ 4 and highest_ 7 there are 3; without a frame all slots count. Gaps are
// included.
int TVlnVariables::LocalCount() const {
  if (frameBase_ == kVlnNoFrame || highest_ < frameBase_) return highest_;
  return highest_ - frameBase_;
}

bool TVlnVariables::StartsWithCode(const std::string& text) {
  if (text.empty()) return false;
  const auto c = static_cast<uint8_t>(text[0]);
  return c >= 4 && c <= 12;
}

// --- calls -------------------------------------------------------------------------------

int TVlnVariables::BeginCall(int module) {
  const int old = ceiling_;
  ceiling_ = highest_;
  currentUnit_ = static_cast<int16_t>(module);
  return old;
}

int TVlnVariables::EnterFrame() {
  const int old = frameBase_;
  Changed();
  // The ceiling becomes the base, so a parameter in slot 8 over base 7 is now relative 1. Removing
  // the ceiling lets lookups reach the callee's variables.
  frameBase_ = ceiling_;
  ceiling_ = kVlnNoFrame;
  return old;
}

void TVlnVariables::RestoreFrame(int module, int ceiling, int frameBase) {
  // Must run while frameBase_ is still the callee's. With the caller's lower base already restored
  // it would free the caller's locals too.
  ReleaseAbove();
  Changed();
  currentUnit_ = static_cast<int16_t>(module);
  ceiling_ = static_cast<uint16_t>(ceiling);
  frameBase_ = static_cast<uint16_t>(frameBase);
}

// Undoes SaveFrameBase: variables above the temporary base are freed first, then the saved base
// returns.
void TVlnVariables::SetFrame() {
  ReleaseAbove();
  Changed();
  frameBase_ = savedFrameBase_;
  savedFrameBase_ = kVlnNoFrame;
}

// Only one base can be saved, so a second call before SetFrame would lose the first. A ceiling
// must be set: with kVlnNoFrame as the base, SetFrame would free every slot.
void TVlnVariables::SaveFrameBase() {
  Changed();
  savedFrameBase_ = frameBase_;
  frameBase_ = ceiling_;
}

}  // namespace VlnVariables

// --- registration ------------------------------------------------------------------------

namespace {

::TVlnVariables* CreateStore(TVlnServices& services) {
  auto* store = new VlnVariables::TVlnVariables(services.Stack(), services.Sorter());
  // The session's solver evaluates expression-defined variables; it is looked
  // up on each call because the session installs it only with its database.
  TVlnServices* owner = &services;
  // The hook keeps a plain pointer, so the services object must outlive the store.
  store->SetEvaluationHook([owner](const TVlnCode& definition, uint8_t mode, int& error, TVlnVariant& value) {
    TVlnSolver* solver = owner->Solver();
    // Until a solver exists an evaluation counts as successful and leaves value unchanged.
    if (!solver) {
      error = 0;
      return 0;
    }
    int highestTable = 0;
    const int status = solver->EvaluateTop(definition, mode, highestTable, value);
    // The status is passed on both ways, since ReadVariable hands its callers the error and the
    // result separately.
    error = status;
    return status;
  });
  return store;
}

}  // namespace

void VlnRegisterVariablesStore() { VlnSetVariablesFactory(CreateStore); }

VlnVariables::TVlnVariables& VlnVariablesOf(const TVlnServices& services) {
  // The cast gives null both for a missing store and for one of another class, so one check covers
  // both before the pointer is dereferenced.
  auto* store = dynamic_cast<VlnVariables::TVlnVariables*>(services.Variables());
  if (!store) hvCheckPrecondition(false, "The language's store is not registered");
  return *store;
}
