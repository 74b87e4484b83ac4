// The language's store of one session: modules, procedures with their local
// declarations, program variables and session variables, addressed by 16-bit
// handles that byte code and program files carry.
//
// Handles: 1..8192 a program variable slot; 8192 + n the n-th session variable
// (room for 512); bit 15 set a frame-relative handle, slot = (handle and
// 0x7FFF) + frame base; 0 no variable.  Modules are numbered 1..500,
// procedures 1..5000.  Every capacity ends in its error when reached; no
// table ever grows past it.
//
// Ownership: the store owns every variable, procedure and module record,
// also while they are saved away for a nested program; the session's stack
// only carries tokens and plain numbers for them, so unwinding the stack
// cannot leak or free what the store still uses.
//
// This class takes the place of the engine's plain store (same name in the
// engine's session layer, hence the namespace): VlnRegisterVariablesStore
// installs its factory at start-up and VlnVariablesOf reaches it from a
// services object.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/session/VlnVariables.h"
#include "foundation/VlnErrors.h"
#include "language/store/VlnStoreRecords.h"
#include "language/store/VlnVariable.h"

class TVlnBookmarkList;
class TVlnServices;
class TVlnStack;
class TVlnSorter;

constexpr int kVlnMaxVariables = 8192;
constexpr int kVlnMaxGlobals = 512;
constexpr int kVlnMaxUnits = 500;
constexpr int kVlnMaxProcedures = 5000;
constexpr uint16_t kVlnNoFrame = 0xFFFF;
constexpr uint16_t kVlnFrameRelative = 0x8000;

// Engine error numbers the store reports beyond the foundation's named ones.
constexpr int kVlnErrTooManyVariables = 53;
constexpr int kVlnErrOutOfRange = 81;
constexpr int kVlnErrNotSingle = 56;
constexpr int kVlnErrConstant = 125;

// Session variables in the order CreatePredefined makes them.
constexpr int kVlnGlobalError = 1;      // "Fehler"
constexpr int kVlnGlobalLine = 4;       // "Zeile"
constexpr int kVlnGlobalPage = 5;       // "Seite"
constexpr int kVlnGlobalInput = 9;      // "T-Eingabe"

// (definition code, mode, out error, out value) -> status.
using TVlnEvaluationHook = std::function<int(const TVlnCode& definition, uint8_t mode, int& error, TVlnVariant& value)>;

namespace VlnVariables {

class TVlnVariables : public ::TVlnVariables {
 public:
  TVlnVariables(TVlnStack* stack, TVlnSorter* sorter);
  ~TVlnVariables() override;
  TVlnVariables(const TVlnVariables&) = delete;
  TVlnVariables& operator=(const TVlnVariables&) = delete;

  void SetEvaluationHook(TVlnEvaluationHook hook) { hook_ = std::move(hook); }
  void CreatePredefined() override;
  void Reset() override;

  // --- modules
  // The new module's number; error 99 and 0 when 500 exist.
  int AddUnit(const std::string& name, const std::string& fileName, int& error, uint8_t kind,
              const std::string& className, const std::string& tableName);
  int FindUnit(const std::string& name) const;
  TVlnEasyUnit* UnitRecord(int number);
  TVlnEasyUnit* CurrentUnitRecord() { return UnitRecord(currentUnit_); }
  int UnitCount() const { return static_cast<int>(units_.size()); }
  int CurrentUnit() const { return currentUnit_; }
  void SetCurrentUnit(int number) { currentUnit_ = static_cast<int16_t>(number); }
  void BeginUnit(int number);
  void EndUnit(const TVlnReportBlock& report, const TVlnSectionTable& sections, const TVlnPrintSettingsBlock& print);
  void UseUnit(int number);
  void AddScopeUnit(int number) { scope_.push_back(static_cast<int16_t>(number)); }
  bool IsInScope(int number) const;
  void ClearScope() { scope_.clear(); }
  const std::vector<int16_t>& Scope() const { return scope_; }
  void TakeScope(std::vector<int16_t>& holder);
  void GiveScope(std::vector<int16_t>& holder);
  void ClearUnits();

  // --- procedures
  // The new procedure's number; 0 with error 99 (5000 exist) or 71 (a
  // visible procedure of the current module has that name).
  int AddProcedure(const std::string& name, int& error);
  int FindProcedure(const std::string& name) const;
  int FindProcedureInModule(const std::string& fileName, const std::string& name) const;
  TVlnEasyProc* Procedure(int number);
  std::string ProcedureName(int number) const;
  uint16_t ProcedureResultType(int number) const;
  int ProcedureCount() const { return static_cast<int>(procedures_.size()); }
  std::string ParameterSignature(int number) const;
  void AddLocalDef(int procedure, const std::string& name, const TVlnDimensionBlock& dimensions,
                   const TVlnTableSet& tableSet, uint8_t flags, uint16_t kind, uint16_t type);
  bool IsDeclared(int procedure, const std::string& name);
  int DeclareParameters(TVlnLocalVarDefs& definitions, bool run);
  void ReleaseParamHandles(TVlnLocalVarDefs& definitions);
  void ClearProcedures();

  // --- variables
  int AddVariable(TVlnVariable* variable);
  int AddSingle(const std::string& name, bool reference, uint16_t type);
  int AddArray(const std::string& name, bool reference, const TVlnDimensionBlock& dimensions, uint16_t type);
  int AddConstant(const std::string& name, const TVlnVariant& value);
  int AddDefVariable(const std::string& name, const TVlnTableSet& tableSet);
  int AddStatisticFunction(const std::string& key, uint16_t type, const TVlnTableSet& tableSet);
  // The new session variable's number n (handle 8192 + n); -53 (and the
  // variable freed) when 512 exist.
  int AddGlobal(TVlnVariable* variable);
  int SetDefinition(int handle, const TVlnCode& definition);
  int LocalizeHandle(int procedure, const std::string& name, int handle);
  int ResolveHandle(int handle) const;
  int FindVariable(const std::string& name) const;
  int FindGlobal(const std::string& name) const;
  static int GlobalHandle(int n) { return kVlnMaxVariables + n; }
  TVlnVariable* Global(int n) const;
  int GlobalCount() const { return static_cast<int>(globals_.size()); }
  TVlnVariable* Variable(int handle) const { return VariableAt(ResolveHandle(handle)); }
  TVlnVariable* VariableAt(int slot) const;
  uint16_t VariableTypeCode(int slot) const;
  bool VariableNameAndType(int handle, std::string& name, uint16_t& type) const;
  static int VariableKind(const TVlnVariable* variable);
  bool IsValidHandle(int handle) const;
  // The variable of a handle IsValidHandle accepts, else nullptr: one
  // look-up for the evaluator's operands.
  TVlnVariable* ValidVariable(int handle) const;
  // Changes whenever what a handle resolves to may change: a variable made,
  // replaced or freed, a frame entered or left, locals or a program's state
  // put aside or back, variables loaded.  Unique across all stores of the
  // process, so a binding made against one store never matches another.
  // What Variable/ValidVariable gave for a handle stays right as long as
  // this is the same; the variable's type and flags may change meanwhile.
  uint64_t Generation() const { return generation_; }
  bool IsConstant(int handle) const;
  bool IsArray(int handle) const;
  bool IsStatisticFunction(int handle) const;
  const TVlnTableSet& TableSetOf(int handle) const;
  // Whether the variable's value depends on tables: its table set is not
  // empty (only defined variables and statistic functions have one).
  bool DependsOnTables(int handle) const;
  int ReadVariable(int handle, uint8_t mode, int& error, TVlnVariant& value);
  int ReadVariableRaw(int handle, uint8_t mode, uint16_t& type, uint8_t* buffer, bool& isNull);
  int AssignVariable(int handle, const TVlnVariant& value);
  void SetGlobalInteger(int n, int64_t value);
  void ReplaceVariable(TVlnVariable* variable, int handle);
  void FreeVariable(int slot);
  void ReleaseAbove();
  void ClearGlobals();
  void FreeVariables();
  int LocalCount() const;
  int HighestSlot() const { return highest_; }
  uint16_t FrameBase() const { return frameBase_; }
  uint16_t Ceiling() const { return ceiling_; }
  static bool StartsWithCode(const std::string& text);

  // The solver's guard while it feeds statistic functions.
  int16_t StatisticsGuard = 0;

  // --- arrays (handles resolved first; the variable must be an array)
  int32_t ArrayBound(int handle, int dimension) const;
  int64_t ArrayElementCount(int handle) const;
  int ArrayDimensions(int handle) const;
  uint8_t* ArrayData(int handle);
  int32_t ArrayByteSize(int handle) const;
  int ArrayReDim(int handle, const std::array<int32_t, kVlnMaxDimensions>& bounds);
  int ArrayClear(int handle);
  int ArrayGetElement(int handle, const std::vector<int32_t>& indexes, TVlnVariant& value) const;
  int ArraySetElement(int handle, const std::vector<int32_t>& indexes, const TVlnVariant& value);
  int ArrayReadRaw(int slot, uint8_t* buffer, int32_t size) const;
  int ArrayWriteRaw(int slot, const uint8_t* buffer, int32_t size);
  int ArrayFindInteger(int slot, int64_t key) const;
  int ArrayFindReal(int slot, double key) const;
  int ArrayFindString(const std::u16string& key, int slot) const;
  // The string elements up to the first empty one.
  std::vector<std::u16string> ArrayStrings(int handle) const;
  int ArraySort(bool sort, int slot, int lastIndex);
  int ArrayToMarks(int handle, TVlnBookmarkList& marks) const;
  int ArrayFromMarks(int handle, const TVlnBookmarkList& marks);

  // --- state on the session's stack
  void SaveProcsAndUnits();
  void RestoreProcsAndUnits();
  void SaveLocals();
  void RestoreLocals();
  void PushScope();
  void PopScope();
  void SaveProgramState();
  void RestoreProgramState();
  // Calls.
  int BeginCall(int module);
  int EnterFrame();
  void RestoreFrame(int module, int ceiling, int frameBase);
  void SetFrame();
  void SaveFrameBase();

  // --- program sections: 0 or the stream's error (2 reading, 3 writing)
  int SaveVariables(ThvStream& stream) const;
  int LoadVariables(ThvStream& stream);
  int SaveProcedures(ThvStream& stream) const;
  int LoadProcedures(ThvStream& stream);
  int SaveUnits(ThvStream& stream) const;
  int LoadUnits(ThvStream& stream);
  static void SaveLocalDefs(ThvStream& stream, const TVlnLocalVarDefs& definitions);
  static void LoadLocalDefs(ThvStream& stream, TVlnLocalVarDefs& definitions);

 private:
  // What a nested program put aside; the stack carries the token.
  struct SavedProgram {
    uint32_t token = 0;
    std::vector<std::unique_ptr<TVlnEasyProc>> procedures;
    std::vector<TVlnEasyUnit> units;
  };
  struct SavedLocals {
    uint32_t token = 0;
    std::vector<TVlnVariable*> slots;  // owned
  };

  TVlnArrayVariable* ArrayOf(int handle) const;
  // Every change of the slots, the session variables or the frame calls
  // this (see Generation).
  void Changed();
  int ElementOffset(const TVlnArrayValue& store, const std::vector<int32_t>& indexes, int64_t& position) const;
  // Splits "module.name"; false when the module is unknown.
  bool Qualify(const std::string& name, std::string& bare, int& module) const;
  void PushWord(uint32_t value);
  uint32_t PopWord();

  TVlnEvaluationHook hook_;
  std::vector<TVlnEasyUnit> units_;
  std::vector<std::unique_ptr<TVlnEasyProc>> procedures_;
  std::vector<TVlnVariable*> slots_;  // slots_[0] unused; 8193 entries
  std::vector<TVlnVariable*> globals_;
  uint16_t highest_ = 0;
  uint16_t frameBase_ = kVlnNoFrame;
  uint16_t ceiling_ = kVlnNoFrame;
  uint16_t savedFrameBase_ = kVlnNoFrame;
  int16_t currentUnit_ = 0;
  std::vector<int16_t> scope_;
  bool declarationCheck_ = false;
  std::vector<std::unique_ptr<SavedProgram>> savedPrograms_;
  std::vector<std::unique_ptr<SavedLocals>> savedLocals_;
  uint32_t nextToken_ = 1;
  uint64_t generation_ = 0;
};

}  // namespace VlnVariables

// Installs the store's factory (and the language's external-call table is
// installed by its own registration): call once at start-up, before any
// session is created.
void VlnRegisterVariablesStore();
// The language's store of a services object; EhvPreconditionFailed when the
// services object was created before the registration.
VlnVariables::TVlnVariables& VlnVariablesOf(const TVlnServices& services);
