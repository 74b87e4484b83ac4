// The language's solver: one per session, kept in the services object, that
// evaluates expression code (expressions, conditions, assignment lists)
// against the records of a database context.
//
// Invariants:
// - Every entry point saves the evaluator state (code, position, error,
//   mode, self handle, highest table, condition state) and restores it, so
//   evaluations nest on the same solver.
// - The evaluator reads the code only through the bounds-checked readers of
//   language/code: a code that ends early is error 41, never a read past it.
// - Recursion is bounded (kMaxDepth): deeper code is error 60, not a stack
//   overflow.
// - Table-level code (calculated columns, checks, defaults, index
//   expressions, filters and link conditions stored in tables) runs with
//   TableLevel set: functions with effects outside the record (files,
//   programs, native libraries, devices, other tables) are refused with
//   error 45 naming the function; programs run without that flag.
// - Error field: 0, a positive engine error number, or -1 (depends on data,
//   never stops an evaluation).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/relations/session/VlnKeptSession.h"
#include "engine/session/VlnSolver.h"
#include "foundation/VlnVariant.h"
#include "language/functions/VlnFunctionCall.h"
#include "language/records/VlnTableFunctions.h"
#include "language/solver/VlnCountingRound.h"
#include "language/solver/VlnDecodedExpression.h"
#include "language/solver/VlnValueSwap.h"
#include "language/system/VlnSystemFunctions.h"
#include "language/values/VlnValueScope.h"

class TVlnServices;
class TVlnAccessor;
class TVlnRelation;
class TVlnVariables;
class TEasyObjectTable;
class TErrorEasyObject;
class TVlnEasyProc;
class TVlnUserAggregate;
struct TMemberAttributes;
struct TEasyMemberSignature;
struct TUserStackEntry;
class TUserStackBuilder;
namespace VlnVariables {
class TVlnVariables;
}

class TVlnCoreSolver : public TVlnSolver {
 public:
  static constexpr int kMaxDepth = 200;

  explicit TVlnCoreSolver(TVlnServices& services);
  ~TVlnCoreSolver() override;

  // --- TVlnSolver
  uint8_t GetRangeScore() override { return rangeScore_; }
  int TableSlot(int slot) override;
  void SetError(int number, const std::u16string& argument) override;
  void SetErrorText(int number, const std::u16string& text) override;
  int CompareVariants(const TVlnVariant& a, const TVlnVariant& b, int flags) override;
  bool CanConvert(int targetType, int sourceType, bool strict) override;
  bool AreCompatible(int typeA, int typeB) override;
  int UpdateStatistics(const TVlnTableSet& tables) override;
  void ResetStatistics(int group, const TVlnTableSet& tables, bool totals) override;
  int Execute(int32_t selfHandle, const TVlnCode& code, TVlnVariant& value) override;
  int ExecuteOnRecord(int slot, const uint8_t* record, TVlnVariant& value, const TVlnCode& code,
                      int32_t selfHandle) override;
  int Evaluate(int32_t selfHandle, const TVlnCode& code, int& highestTable, TVlnVariant& value, uint8_t mode,
               int32_t& position) override;
  int Check(int32_t selfHandle, const TVlnCode& code) override;
  int EvaluateTop(const TVlnCode& code, uint8_t mode, int& highestTable, TVlnVariant& value) override;
  void AssignValue(int variable, const TVlnVariant& value, int& error) override;
  int CopyVariable(int targetVariable, int sourceVariable) override;
  int32_t ReadIntOperand(const TVlnCode& code, int32_t& position, int& error) override;
  void ResetRangeScore() override { rangeScore_ = 0; }
  bool EvaluateCondition(int32_t selfHandle, TVlnCode& code, uint16_t& tablePositions, int& error,
                         uint8_t mode) override;
  int TestCondition(int32_t selfHandle, TVlnCode& code, uint8_t mode) override;
  int TestConditionOnRecord(int slot, const uint8_t* record, uint8_t mode, TVlnCode& code,
                            int32_t selfHandle) override;
  int ReadFormatSuffix(int32_t& position, const TVlnCode& code) override;
  int ResolveLinkPath(const TVlnLinkPathEntry* path, int linkCount, std::string& recordIdBuffer, int& slot,
                      int& column) override;
  void ExecuteAssignmentList(const TVlnCode& code, bool keyChangeAllowed, int& error, bool checkOnly) override;
  TVlnAccessor* GetAccessor(int slot) override;
  TVlnDbContext* GetDbContext() override;
  TVlnDbContext* SwapDbContext(TVlnDbContext* context) override;
  // The context of the solver's session when it is a local one, else null.
  TVlnDbContext* LocalSessionDbContext();
  int EvaluateIn(int32_t selfHandle, const TVlnCode& code, int& highestTable, TVlnVariant& value,
                 TVlnDbContext* context, uint8_t mode, int32_t& position) override;
  bool EvaluateConditionIn(int32_t selfHandle, TVlnCode& code, uint16_t& tablePositions, int& error,
                           TVlnDbContext* context, uint8_t mode) override;
  void ExecuteAssignments(const TVlnCode& code, bool trial, int& error, int cursorHandle,
                          TVlnDbContext* context) override;
  int ConvertValue(TVlnVariant& result, const TVlnVariant& value, int targetType, bool nullAllowed) override;
  int32_t NewObject(int classId) override;

  // Execute and EvaluateCondition for code whose caller keeps it unchanged
  // and keeps its decoded forms beside it (see TVlnKeptForms): the same
  // results, errors and positions, without looking the forms up by the
  // code's bytes.
  int ExecuteKept(int32_t selfHandle, const TVlnCode& code, TVlnKeptForms& kept, TVlnVariant& value);
  // Consecutive statements, each run as ExecuteKept runs it, in one entry
  // into the solver: the evaluator's state is saved once for them all and
  // put back at the end (and before a statement the reader evaluates); a
  // statement whose form is entered directly sets every field its
  // evaluation reads, as ExecuteKept does.  The caller runs nothing else
  // on the solver while the series is open.  A statement's value
  // overwrites the value it is given (the previous statement's, which the
  // caller need not clear): the same value as into a cleared one.
  class KeptSeries;
  // AssignValue for an assignment statement whose caller keeps the binding
  // of its variable handle beside it: a value of the variable's own type
  // goes straight in, anything else (and a carried error) the general way.
  void AssignKept(int handle, TVlnVariableBinding& binding, const TVlnVariant& value, int& error);
  bool EvaluateConditionKept(int32_t selfHandle, TVlnCode& code, TVlnKeptForms& kept, uint16_t& tablePositions,
                             int& error, uint8_t mode);
  // One round of a counting loop: its increment (kept forms of "v := v + 1")
  // and its test (kept forms of "v <= bound") in one call, where both have
  // been evaluated through their forms before, v is a plain Integer
  // variable holding an integer that may be assigned and the bound is an
  // integer constant or a plain variable holding an integer.  The same
  // variable, result value (the increment's) and truth as ExecuteKept and
  // EvaluateConditionKept in mode 3 give there, which cannot fail.  1 when
  // the test holds, 0 when it does not; -1 when the round is not of that
  // kind, with nothing changed: the caller evaluates both as usual.  The
  // forms' shape is checked once and kept in "round", which the caller
  // keeps beside the increment's forms.
  int CountingLoopRound(const TVlnKeptForms& increment, const TVlnKeptForms& test, TVlnCountingRound& round,
                        TVlnVariant& result);
  // EvaluateIn the same way (a calculated column's code, evaluated for
  // every row).
  int EvaluateInKept(int32_t selfHandle, const TVlnCode& code, TVlnKeptForms& kept, int& highestTable,
                     TVlnVariant& value, TVlnDbContext* context, uint8_t mode, int32_t& position);

  // The print output of the output opcode, installed by the program's
  // compiler: the argument's code and the context; a negative status
  // becomes the error.  Called only while executing.
  std::function<int(const TVlnCode& code, TVlnDbContext* context)> PrintHook;
  // Runs a module procedure whose parameters the solver has bound in the
  // store (installed by whoever runs the program): the self handle, the
  // context, the result the procedure hands back and its number; 0 or a
  // negative status.  Without it a procedure call is error 45.
  std::function<int(int32_t self, TVlnDbContext* context, TVlnVariant& result, int procedure)> ProcedureHook;
  // ExecMacro's module switch: makes the named module current (0, or a
  // negative status when it is refused) and, after the arguments, switches
  // back.  Without it ExecMacro is error 45.
  std::function<int(const std::u16string& module)> EnterModuleHook;
  std::function<void()> LeaveModuleHook;
  // Table-level code: functions with effects outside the record are refused.
  bool TableLevel = false;
  // Set while a record loop over linked tables runs.
  bool RecordLoop = false;
  // How many times the condition evaluator evaluated a right operand of and
  // or or (skipped operands are not counted); for tests of the skip markers.
  int64_t RightOperandsEvaluated = 0;
  // Records the record functions' loops have visited (tests: an Exists
  // stops at the first hit).
  int64_t RecordsVisited = 0;
  // Expressions are evaluated through their decoded form (decoded once and
  // kept while their code stays the same) wherever the form covers them;
  // off: the byte-code reader alone, the reference the decoded form is
  // tested against.
  bool DecodedEvaluation = true;
  // The solver's error field as it stands (tests).
  int PendingError() const { return error_; }
  TEasyObjectTable& Objects() { return *objects_; }
  // The texts of Note and of the one-shot note.
  TVlnSolverNotes Notes;
  // The object of the session's "Error" variable, made with the variable
  // when the store has its session variables and none is there; nullptr
  // without a store.
  TErrorEasyObject* ErrorObject();
  // The text of the language's last error (SetError).
  const std::u16string& LastErrorText() const { return lastErrorText_; }

 private:
  // Runs a user aggregate's reset or calculate code for its instance (made
  // first when it has none in this solver) in mode 3; the error number, 0
  // on success.  A calculation hands its result to the aggregate.
  int RunUserAggregate(TVlnUserAggregate& aggregate, bool reset);
  // Evaluator (VlnCoreSolverEval.cpp).
  void SimpleExpression(TVlnVariant& value);
  void Term(TVlnVariant& value);
  void Factor(TVlnVariant& value);
  void Operand(uint8_t opcode, TVlnVariant& value);
  bool ReadByte(uint8_t& b);
  bool ReadWord(uint16_t& w);
  bool Peek(uint8_t b) const;
  bool Accept(uint8_t b);
  bool Expect(uint8_t b);
  bool Failed() const { return error_ > 0; }
  void Fail(int error, std::u16string text = std::u16string());
  void FailStatus(int status);  // a negative status of a reader or operation
  void VariableOperand(uint8_t opcode, TVlnVariant& value);
  void ArrayOperand(TVlnVariant& value);
  void FieldOperand(TVlnVariant& value);
  void PathOperand(TVlnVariant& value);
  void FunctionCall(uint8_t group, TVlnVariant& value);
  // A built-in's call on evaluated arguments (entry null: a table function).
  void CallFunction(const TVlnFunctionEntry* entry, uint8_t group, uint8_t token, TVlnFunctionArgs args,
                    TVlnVariant& value);
  // The operand steps and operators, shared by the reader and the decoded
  // form: each does the checks and sets the errors of its operation.
  void StartOperand(TVlnVariant& value) const {
    VlnVarClearQuick(value);
    if (self_ != 0)
      VlnVarSetOrdinal(value, ValueType::Object, static_cast<uint32_t>(self_), false);
    else
      value.VType = ValueType::Null;  // VlnVarSetNull of the cleared value
  }
  void ReadVariable(uint16_t handle, TVlnVariant& value);
  // A plain variable, the common operand, read straight from its value (no
  // definition to compute, no table behind it); false, nothing done, for
  // any other handle.
  bool ReadPlainVariable(uint16_t handle, TVlnVariant& value);
  // AssignValue of an integer, real or text to a plain variable of that
  // type, straight into the variable's value; false, nothing done, for
  // anything else.
  bool AssignPlainVariable(uint16_t handle, const TVlnVariant& value);
  // The accessor and relation of a field reference; null with error 58.
  TVlnAccessor* FieldOf(uint8_t slot, uint16_t column, TVlnRelation*& relation);
  void ReadField(TVlnAccessor& accessor, TVlnRelation& relation, uint16_t column, TVlnVariant& value);
  void NegateValue(TVlnVariant& value);
  void AddOperand(bool plus, TVlnVariant& value, const TVlnVariant& right);
  void TermOperation(uint8_t op, TVlnVariant& value, const TVlnVariant& right, TVlnVariant& result);
  void ConvertToType(uint16_t type, TVlnVariant& value);
  // The decoded form (VlnCoreSolverDecoded.cpp): evaluates the simple
  // expression at position_ through its form and sets position_ as the
  // reader would; false when the form does not cover it (nothing done).
  bool EvaluateDecoded(TVlnVariant& value);
  // The form of the code at position_ from the caller's kept forms (decoded
  // on first need); false when they are not for this code or not usable.
  bool KeptForm(const TVlnDecodedExpression*& form);
  bool RunForm(const TVlnDecodedExpression* form, TVlnVariant& value);
  // A field step's column looked up in the relation and kept in the
  // binding; false (nothing kept) for a column the relation does not have.
  static bool BindColumn(const TVlnRelation& relation, uint16_t column, TVlnFieldBinding& binding);
  // The form of the kept code as a whole (its expression at position 1),
  // found or decoded at its first use and kept; null: the reader's.
  const TVlnDecodedExpression* WholeForm(TVlnKeptForms& kept, const TVlnCode& code) {
    if (kept.WholeFound) return kept.Stable ? kept.Whole : nullptr;
    return FindWholeForm(kept, code);
  }
  const TVlnDecodedExpression* FindWholeForm(TVlnKeptForms& kept, const TVlnCode& code);
  // Whether the form may run now in place of the reader (RunForm's test):
  // the evaluation switches and the nesting depth allow it.
  bool Direct(const TVlnDecodedExpression& form) const {
    return DecodedEvaluation && !SingleOperand && depth_ + form.MaxDepth <= kMaxDepth &&
           !(form.Assigns && ErrorReporting);
  }
  int EvaluateWith(int32_t selfHandle, const TVlnCode& code, int& highestTable, TVlnVariant& value, uint8_t mode,
                   int32_t& position, TVlnKeptForms* kept);
  // EvaluateWith from position 1 for a form that may run Direct.
  int RunWhole(int32_t selfHandle, const TVlnCode& code, TVlnKeptForms& kept, const TVlnDecodedExpression& form,
               uint8_t mode, int& highestTable, TVlnVariant& value, int32_t& position);
  int EvaluateInContext(int32_t selfHandle, const TVlnCode& code, TVlnKeptForms* kept, int& highestTable,
                        TVlnVariant& value, TVlnDbContext* context, uint8_t mode, int32_t& position);
  bool ConditionWith(int32_t selfHandle, TVlnCode& code, TVlnKeptForms* kept, uint16_t& tablePositions, int& error,
                     uint8_t mode);
  // Inline where forms are entered: a numeric or text form runs without
  // the step loop's set-up (a Numeric form's variables holding texts as a
  // Text form).
  void RunDecoded(const TVlnDecodedExpression& form, TVlnVariant& value) {
    if ((form.Numeric && RunNumeric(form, value)) || (form.Text && RunText(form, value))) return;
    RunSteps(form, value);
  }
  // RunDecoded's step loop (a Numeric or Text form's too, where its
  // operands do not do).
  void RunSteps(const TVlnDecodedExpression& form, TVlnVariant& value);
  // A Numeric form computed on bare numbers, a Text form on numbers and
  // the pieces of its texts, as RunDecoded would compute them; false, with
  // nothing changed, where their steps must run instead.
  bool RunNumeric(const TVlnDecodedExpression& form, TVlnVariant& value);
  bool RunText(const TVlnDecodedExpression& form, TVlnVariant& value);
  // What RunNumeric and RunText ask first: no error carried in, the
  // assignment theirs to make, the variables bound (BindNumbers) and the
  // checked one no constant.
  bool FastFormMayRun(const TVlnDecodedExpression& form);
  // The form's variables resolved in the store's generation; false where
  // one of them is not a plain variable.
  bool BindNumbers(const TVlnDecodedExpression& form);
  // The parts of the decoded form's steps: an operator on two values into
  // the left one (scratch: the general term operation's result), a
  // variable's value pushed, the top assigned to a variable.
  void Operate(EVlnStep op, TVlnVariant& left, const TVlnVariant& right, TVlnVariant& scratch);
  void OperateStep(EVlnStep op, TVlnVariant& left, const TVlnVariant& right, TVlnVariant& scratch);
  // Through the step's binding of the handle.
  void PushVariable(uint16_t handle, TVlnVariableBinding& binding, TVlnVariant& target);
  void AssignTop(uint16_t handle, TVlnVariableBinding& binding, const TVlnVariant& assigned);
  // A CheckAssignable step's test: false where the assignment is error 125.
  bool Assignable(const TVlnStep& check);
  // The handle's variable (ValidVariable) through the binding, resolved
  // again only after the store's variables or frame changed; null without
  // a store or a variable.
  TVlnVariable* BoundVariable(int handle, TVlnVariableBinding& binding);
  // ReadPlainVariable and AssignPlainVariable on the variable itself.
  bool ReadPlain(TVlnVariable* variable, TVlnVariant& value);
  bool AssignPlain(TVlnVariable* variable, const TVlnVariant& value);
  // AssignPlain's store into the variable, leaving the evaluation's error
  // field alone.
  bool StorePlain(TVlnVariable* variable, const TVlnVariant& value);
  // An operand of a comparison: through its decoded form where it has one.
  void ConditionOperand(TVlnVariant& value) {
    if (!EvaluateDecoded(value)) SimpleExpression(value);
  }
  // Memo and blob functions: their first argument is a field, not a value.
  void FieldFunctionCall(uint8_t token, TVlnVariant& value);
  void CallFieldFunction(uint8_t token, TVlnAccessor& accessor, int column, bool noRecord, TVlnVariant& value);
  // System functions: they ask the solver for its session, notes and objects.
  void SystemFunctionCall(uint8_t group, uint8_t token, TVlnVariant& value);
  // A built-in's context: the session's settings, the mode, the conversion.
  void PrepareFunctionContext(TVlnFunctionContext& ctx);
  // The settings a call context takes from the evaluation as it stands.
  void RefreshFunctionContext(TVlnFunctionContext& ctx);
  void RecordForm(uint8_t opcode, TVlnVariant& value);
  // The table functions' view of this solver: accessors, context, session, store.
  TVlnTableFunctionHost TableFunctionHost();
  // A table function with a variable or field-list argument (marks to and
  // from arrays, raw record copies, full-text indexing and search).
  void TableFunctionWithCodeArguments(uint8_t token, TVlnVariant& value);
  // A property read or assignment or a method call on the object in value
  // (VlnCoreSolverCalls.cpp).
  void MemberCall(uint8_t opcode, TVlnVariant& value);
  // A member of an automation object (184), by name.
  void AutomationCall(TVlnVariant& value);
  // A function of a function library (232) or an external function (231).
  void FunctionOfLibraryCall(uint8_t opcode, TVlnVariant& value);
  // The call itself on an argument frame (handle 0 for functions).
  void FrameCall(uint8_t opcode, const TMemberAttributes& attributes, int32_t handle, uint16_t member,
                 TVlnVariant& value);
  // An array variable (251 with no index) as the argument of an array
  // parameter; false with the error set.
  bool PushArrayArgument(TUserStackBuilder& frame, const TEasyMemberSignature& parameter);
  // A by-reference array entry's elements back into its variable.
  void WriteBackArray(const TUserStackEntry& entry, uint16_t type);
  // A procedure of the loaded modules (223): its arguments bound to its
  // parameters in a new frame of the store, then the procedure hook.
  void ProcedureCall(uint16_t number, TVlnVariant& value);
  // The arguments of a procedure call into the parameters of the frame
  // being built (VlnCoreSolverCalls.cpp).
  void BindProcedureArguments(VlnVariables::TVlnVariables& store, TVlnEasyProc& procedure);
  // ExecMacro (220): arguments evaluated with another module current.
  void MacroCall(TVlnVariant& value);
  // The loop of the record functions over the current table
  // (VlnCoreSolverRecords.cpp); 0 or a negative status.
  int TableRecordLoop(uint8_t opcode, TVlnCode& code, TVlnVariant& value);
  // The same over the rows of a plan that joins the current table's record
  // with its linked tables (VlnCoreSolverLinkedRecords.cpp).
  int LinkedRecordLoop(uint8_t opcode, const TVlnTableSet& tables, TVlnCode& code, TVlnVariant& value);
  void ChoiceForm(TVlnVariant& value);
  void ValueSetForm(TVlnVariant& value);
  void CountingLoop(TVlnVariant& value);
  void SkipNestedCall();
  void MarkDependsOnData() {
    if (error_ == 0 && mode_ != 3) error_ = -1;
  }
  // A simple expression that must give a number, rounded to an integer.
  bool IntegerOperand(int64_t& n);
  // A value that must be a number, rounded to an integer (error 44).
  bool WholeNumberOf(const TVlnVariant& value, int64_t& n);
  // An array element's parts, the reader's and the decoded steps' alike:
  // the array has the dimensions (error 51); the element read (in a trial
  // its type's trial value); a value assigned to it (error 161 without a
  // value, 44 for a value its type does not take, the store's error).
  bool ArrayHasDimensions(uint16_t handle, uint8_t dimensions);
  void ReadArrayElement(uint16_t handle, const std::vector<int32_t>& indexes, TVlnVariant& value);
  void AssignArrayElement(uint16_t handle, const std::vector<int32_t>& indexes, const TVlnVariant& value);
  void UpdateHighest(int slot);
  static void TrialValue(uint16_t type, TVlnVariant& value);

  // Condition evaluator (VlnCoreSolverConditions.cpp); each returns a truth
  // code and the pair of table positions.
  uint8_t CondOr(int depth, uint8_t& low, uint8_t& high);
  uint8_t CondAnd(int depth, uint8_t& low, uint8_t& high);
  uint8_t CondNot(int depth, uint8_t& low, uint8_t& high);
  uint8_t CondComparison(int depth, uint8_t& low, uint8_t& high);
  // Reads or inserts the skip field after an and/or at the position; false
  // when the right operand must be evaluated.
  bool SkipRightOperand(bool decided, uint8_t& result, uint8_t (TVlnCoreSolver::*level)(int, uint8_t&, uint8_t&),
                        int depth, uint8_t& low, uint8_t& high, bool isOr);
  // The comparison of two operand values (a negative status for a value
  // missing or a mismatch), the truth of a comparison operator (not "in")
  // on its evaluated operands and the truth of a bare value: shared by the
  // evaluator and the decoded condition.
  int CompareOperands(const TVlnVariant& a, const TVlnVariant& b, int flags);
  uint8_t ComparisonTruth(uint8_t op, const TVlnVariant& left, const TVlnVariant& right, const TVlnVariant& second);
  uint8_t BareTruth(const TVlnVariant& left);
  // A whole condition through its decoded form, as CondOr(0, ...) reads it
  // from the code as compiled (VlnCoreSolverConditions.cpp).
  uint8_t RunCondition(const TVlnDecodedCondition& form, uint8_t& low, uint8_t& high);
  // After a failure inside a decoded condition: the skip markers the
  // evaluator would have written for the completed right operands, written
  // into the condition's code, and the failure's position moved by them.
  void WriteSkipMarkers(const TVlnDecodedCondition& form, size_t completed);
  void AnalyseRange(int column, uint8_t op, const TVlnVariant& first, const TVlnVariant& second);
  bool ValueListContains(const TVlnVariant& left, const TVlnCode& list);
  // CountingLoopRound's check of the forms' shape, kept in the round.
  static void CheckCountingRound(const TVlnKeptForms& increment, const TVlnKeptForms& test, TVlnCountingRound& round);
  bool AllFieldsMatch(int slot, const std::u16string& text);

  // The evaluator state that every entry point saves and restores.
  struct EvaluatorState {
    const TVlnCode* code;
    int32_t position;
    int error;
    uint8_t mode;
    int32_t self;
    int highest;
    TVlnCode* condCode;
    uint8_t zero;
    int depth;
    TVlnKeptForms* kept;
    const TVlnCode* keptCode;
  };
  EvaluatorState SaveState() const {
    return {code_, position_, error_, mode_, self_, highest_, condCode_, zeroPosition_, depth_, kept_, keptCode_};
  }
  void RestoreState(const EvaluatorState& s);

  // An evaluation without a context of its own reads through the
  // session's: looked up at its first use and kept to the end of the
  // outermost evaluation (each look-up locks the session list) instead of
  // looked up per field and table reference.  The session keeps its
  // context as long as its solver lives.
  class SessionContextScope {
   public:
    explicit SessionContextScope(TVlnCoreSolver& solver) : solver_(solver) { ++solver_.sessionContextScopes_; }
    ~SessionContextScope() {
      if (--solver_.sessionContextScopes_ == 0) solver_.sessionContext_ = nullptr;
    }
    SessionContextScope(const SessionContextScope&) = delete;
    SessionContextScope& operator=(const SessionContextScope&) = delete;

   private:
    TVlnCoreSolver& solver_;
  };

  VlnVariables::TVlnVariables* Store() const;
  TVlnValueScope Scope();
  bool Evaluating() const { return code_ != nullptr; }
  bool Executing() const { return mode_ == 3 && ExecutionEnabled != 0; }
  void Report(int error, int32_t start, int32_t end);

  TVlnServices& services_;
  std::unique_ptr<TEasyObjectTable> objects_;
  std::u16string lastErrorText_;
  TVlnDbContext* context_ = nullptr;
  TVlnDbContext* sessionContext_ = nullptr;  // kept while sessionContextScopes_ > 0
  TVlnKeptSession session_;
  int sessionContextScopes_ = 0;
  // The services' store as the language's store, cast once: the services
  // make their store before any evaluation and keep it to the end.
  mutable ::TVlnVariables* storeSeen_ = nullptr;
  mutable VlnVariables::TVlnVariables* store_ = nullptr;
  // Evaluator state.
  const TVlnCode* code_ = nullptr;
  int32_t position_ = 1;
  int error_ = 0;
  uint8_t mode_ = 3;
  int32_t self_ = 0;
  int highest_ = 0;
  int depth_ = 0;
  // The caller's kept forms (nullptr: none) and the code they belong to:
  // used only while code_ is that code.
  TVlnKeptForms* kept_ = nullptr;
  const TVlnCode* keptCode_ = nullptr;
  // Condition state.
  TVlnCode* condCode_ = nullptr;
  uint8_t rangeScore_ = 0;
  uint8_t zeroPosition_ = 0;
  bool statisticsRunning_ = false;
  std::u16string rangeFirstValue_;  // the exact first key part of the range
  // The first key part's bounds as last set (empty: open) and their column.
  std::u16string rangeLower_, rangeUpper_;
  int rangeColumn_ = 0;
  // Arguments of the function calls under way, one frame per nesting level,
  // kept for the next call so that no evaluation allocates them anew; a
  // frame's values are cleared when its call ends.
  std::vector<std::unique_ptr<std::vector<TVlnVariant>>> argFrames_;
  // The built-in calls' contexts, one per nesting, reused call after call.
  TVlnFunctionContextStack builtInContexts_;
  size_t argDepth_ = 0;
  // The right operands of additions under way, one per nesting level.
  std::vector<std::unique_ptr<TVlnVariant>> rightOperands_;
  // A term's right operand and result per nesting level, kept like
  // rightOperands_ (a term's factor evaluates one level deeper, so a level's
  // pair is never in use twice).
  struct TermOperands {
    TVlnVariant Right;
    TVlnVariant Result;
  };
  std::vector<std::unique_ptr<TermOperands>> termOperands_;
  // Decoded forms, found by their code's bytes and start position.  An
  // entry whose form is being evaluated is never replaced (a nested
  // evaluation that would need its place uses the reader).
  struct DecodedEntry {
    TVlnCode Code;
    int32_t Position = 0;
    uint64_t Hash = 0;
    bool Used = false;
    int Running = 0;
    std::unique_ptr<TVlnDecodedExpression> Form;  // null: not covered
  };
  static bool SameCode(const DecodedEntry& entry, const TVlnCode& code, int32_t position);
  std::vector<DecodedEntry> decoded_;
  // The entry last used for code at a given address and position.
  struct DecodedPlace {
    const char* Data = nullptr;
    DecodedEntry* Entry = nullptr;
  };
  std::vector<DecodedPlace> decodedPlaces_;
  // The value stacks of decoded evaluations under way, one per nesting.
  struct DecodedStack {
    std::vector<TVlnVariant> Values;
    TVlnVariant Result;
  };
  std::vector<std::unique_ptr<DecodedStack>> decodedStacks_;
  size_t decodedDepth_ = 0;
  // An array step's indexes, kept for its buffer.
  std::vector<int32_t> decodedIndexes_;
  // A Text form's text made aside where its pieces lie in the buffer it is
  // made in (s := 'a' + s), then swapped in: both buffers stay.
  std::u16string textScratch_;
  // The truth stacks and operand values of decoded conditions under way,
  // one per nesting.
  struct ConditionFrame {
    struct Truth {
      uint8_t Value, Low, High;
    };
    std::vector<Truth> Truths;
    TVlnVariant Left, Right, Second;
  };
  std::vector<std::unique_ptr<ConditionFrame>> conditionFrames_;
  size_t conditionDepth_ = 0;
};

class TVlnCoreSolver::KeptSeries {
 public:
  explicit KeptSeries(TVlnCoreSolver& solver) : solver_(solver), context_(solver), saved_(solver.SaveState()) {}
  ~KeptSeries() { solver_.RestoreState(saved_); }
  KeptSeries(const KeptSeries&) = delete;
  KeptSeries& operator=(const KeptSeries&) = delete;
  // Inline: a loop's statements enter it every pass.
  [[gnu::always_inline]] int Execute(int32_t selfHandle, const TVlnCode& code, TVlnKeptForms& kept,
                                     TVlnVariant& value) {
    TVlnCoreSolver& solver = solver_;
    const TVlnDecodedExpression* form = solver.WholeForm(kept, code);
    if (!form || !solver.Direct(*form)) [[unlikely]]
      return ExecuteByReader(selfHandle, code, kept, value);
    // RunWhole's evaluation, within the series' scope and saved state.  The
    // fields it does not set are as saved: the condition's code and zero
    // position are only changed by evaluations that put them back, and
    // RunDecoded ends at the depth it started at.
    solver.kept_ = &kept;
    solver.keptCode_ = &code;
    solver.code_ = &code;
    solver.mode_ = 3;
    solver.position_ = 1;
    solver.error_ = 0;
    solver.highest_ = 0;
    solver.self_ = selfHandle;
    // The form writes the whole value wherever it does not fail.
    solver.RunDecoded(*form, value);
    if (solver.error_ > 0) [[unlikely]]
      solver.Report(solver.error_, 1, solver.position_);
    return solver.error_;
  }

 private:
  // A statement the form does not run: ExecuteKept outside the series'
  // state, into a cleared value.
  int ExecuteByReader(int32_t selfHandle, const TVlnCode& code, TVlnKeptForms& kept, TVlnVariant& value);
  TVlnCoreSolver& solver_;
  SessionContextScope context_;
  EvaluatorState saved_;
};

// Installs the solver factory (each session that opens a database gets a
// TVlnCoreSolver, which also computes the store's defined variables); call
// once at start-up.  VlnUnregisterSolver undoes it.
void VlnRegisterSolver();
void VlnUnregisterSolver();
