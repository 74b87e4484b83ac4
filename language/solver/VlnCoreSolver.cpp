// The solver's entry points: evaluation and condition runs with their state
// saved and restored around each, value assignment to the store's
// variables, statistics of aggregate functions, link paths and assignment
// lists, and the engine's view of the database context.
#include "language/solver/VlnCoreSolver.h"

#include "language/objects/VlnEasyClasses.h"
#include "language/objects/VlnExceptionClass.h"
#include "language/store/VlnVariable.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnServices.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"
#include "language/code/VlnCodeBytes.h"
#include "language/code/VlnExpressionCode.h"
#include "language/objects/VlnEasyObjectTable.h"
#include "language/objects/VlnUserAggregates.h"
#include "language/store/VlnVariables.h"
#include "language/values/VlnValueArithmetic.h"
#include "language/values/VlnValueComparison.h"
#include "language/values/VlnValueConversion.h"
#include "language/values/VlnValueHelpers.h"

namespace {

// Maps each byte to the code unit of the same value, so the length stays the same. The step
// through uint8_t matters where char is signed: byte 0xE4 becomes 0x00E4, and without it 0xFFE4.
std::u16string Widen(const std::string& text) {
  std::u16string wide;
  for (char c : text) wide.push_back(static_cast<char16_t>(static_cast<uint8_t>(c)));
  return wide;
}

}  // namespace

TVlnCoreSolver::TVlnCoreSolver(TVlnServices& services)
    : TVlnSolver(services.SessionNumber()),
      services_(services),
      objects_(std::make_unique<TEasyObjectTable>(services.SessionNumber())) {
  ErrorObject();  // the session's "Error" variable, when the store is ready for it
}

// Defined here, where TEasyObjectTable is a complete type, which deleting objects_ requires.
TVlnCoreSolver::~TVlnCoreSolver() = default;

// Puts back what an evaluation overwrites, so that one can run inside another. ErrorText is not
// part of the state: a caller can still read the message after the restore. context_ is not part
// of it either and is handled by SwapDbContext.
void TVlnCoreSolver::RestoreState(const EvaluatorState& s) {
  code_ = s.code;
  position_ = s.position;
  error_ = s.error;
  mode_ = s.mode;
  self_ = s.self;
  highest_ = s.highest;
  condCode_ = s.condCode;
  zeroPosition_ = s.zero;
  depth_ = s.depth;
  kept_ = s.kept;
  keptCode_ = s.keptCode;
}

// Strict() is read when the scope is built, so the functions here build a scope for the operation
// at hand instead of keeping one.
TVlnValueScope TVlnCoreSolver::Scope() { return TVlnValueScope{ErrorText, Strict() != 0, objects_.get(), &services_}; }

// Works on code_, so it has to be called before RestoreState puts the outer code back. Without a
// coder or current code it does nothing.
void TVlnCoreSolver::Report(int error, int32_t start, int32_t end) {
  if (TVlnCoder* coder = services_.Coder())
    if (code_) coder->ReportError(error, ErrorText, false, end, start, *code_, 0);
}

// ---- context ---------------------------------------------------------------------

TVlnDbContext* TVlnCoreSolver::GetDbContext() {
  // A context set through SwapDbContext comes first, then the remembered one, then a look-up by
  // session number. The result of the look-up is remembered only while sessionContextScopes_ is
  // above 0; outside of that the next call looks it up again.
  if (context_) return context_;
  if (sessionContext_) return sessionContext_;
  TVlnLocalSession* session = session_.Get(static_cast<uint16_t>(services_.SessionNumber()));
  TVlnDbContext* context = session ? session->DbContext() : nullptr;
  if (sessionContextScopes_ > 0) sessionContext_ = context;
  return context;
}

// Unlike GetDbContext this ignores a swapped-in context. IsLocal is tested before the cast, so a
// session of another kind gives null, and a null context_ sends GetDbContext on to its own
// look-up.
TVlnDbContext* TVlnCoreSolver::LocalSessionDbContext() {
  TVlnSession* session = VlnSessionByNumber(services_.SessionNumber());
  return session && session->IsLocal() ? static_cast<TVlnLocalSession*>(session)->DbContext() : nullptr;
}

// Returns the context it replaces; the caller has to pass that back when done. Null means that no
// context is set and the session's is used.
TVlnDbContext* TVlnCoreSolver::SwapDbContext(TVlnDbContext* context) {
  TVlnDbContext* previous = context_;
  context_ = context;
  return previous;
}

TVlnAccessor* TVlnCoreSolver::GetAccessor(int slot) {
  TVlnDbContext* context = GetDbContext();
  return context ? context->GetAccessor(slot) : nullptr;
}

// Position of the table in the context, counted from 1: index 2 gives 3. Without a context the
// answer is 1. ConditionWith uses the position of slot 0 as the starting value of its range.
int TVlnCoreSolver::TableSlot(int slot) {
  TVlnDbContext* context = GetDbContext();
  if (!context) return 1;
  return context->IndexOfTable(slot) + 1;
}

// ---- values ------------------------------------------------------------------

int TVlnCoreSolver::CompareVariants(const TVlnVariant& a, const TVlnVariant& b, int flags) {
  TVlnValueScope scope = Scope();
  return VlnCompareVariants(scope, a, b, flags);
}

bool TVlnCoreSolver::CanConvert(int targetType, int sourceType, bool strict) {
  return VlnCanConvert(targetType, sourceType, strict);
}

bool TVlnCoreSolver::AreCompatible(int typeA, int typeB) { return VlnAreCompatible(typeA, typeB); }

// A negative result is the error number with its sign turned, as in the other value functions used
// here. VlnConvertValue takes nullAllowed before the type, the reverse of the order here.
int TVlnCoreSolver::ConvertValue(TVlnVariant& result, const TVlnVariant& value, int targetType, bool nullAllowed) {
  TVlnValueScope scope = Scope();
  return VlnConvertValue(scope, result, value, nullAllowed, static_cast<uint16_t>(targetType));
}

int32_t TVlnCoreSolver::NewObject(int classId) { return objects_->NewObject(classId); }

// ---- errors ------------------------------------------------------------------

void TVlnCoreSolver::SetError(int number, const std::u16string& argument) {
  // Negative numbers count as no error; 0 then reaches SetErrorText with an empty text and clears
  // the error.
  if (number < 0) number = 0;
  std::u16string text;
  // 9999 is replaced by the error the services currently hold, both number and text. abs is needed
  // because that number may be negative, and SetErrorText would treat it as no error.
  if (number == 9999) {
    number = std::abs(services_.ErrorNumber());
    text = services_.GetErrorTextW();
  } else if (number != 0) {
    std::string message = VlnErrorMessage(number).value_or(std::string());
    const size_t at = message.find("%s");
    std::u16string wide = Widen(message);
    if (at != std::string::npos) {
      // Replaces the first placeholder only. The argument is put in after the search, so a "%s"
      // inside it stays as it is.
      const size_t wideAt = wide.find(u"%s");
      if (wideAt != std::u16string::npos) wide.replace(wideAt, 2, argument);
    }
    // The cut to 255 characters comes after the argument was put in, so a long argument can push
    // out the end of the message.
    text = wide.substr(0, 255);
  }
  SetErrorText(number, text);
}

// Keeps three places in step: lastErrorText_, the global number that programs read, and the
// "Error" object. Number 0 empties the text and clears the object. Here 9999 takes the services'
// error argument as the text, where SetError takes their full error text.
void TVlnCoreSolver::SetErrorText(int number, const std::u16string& text) {
  if (number < 0) number = 0;
  if (number == 9999) {
    number = std::abs(services_.ErrorNumber());
    lastErrorText_ = services_.ErrorArgument();
  } else {
    lastErrorText_ = number == 0 ? std::u16string() : text;
  }
  if (VlnVariables::TVlnVariables* store = Store()) store->SetGlobalInteger(kVlnGlobalError, number);
  if (TErrorEasyObject* error = ErrorObject()) {
    if (number == 0)
      error->Clear();
    else
      error->SetError(number, lastErrorText_);
  }
}

TErrorEasyObject* TVlnCoreSolver::ErrorObject() {
  // Returns null while the store has no globals yet, so callers have to test the result. That is
  // the normal case when the constructor calls it too early; a later call makes the object.
  VlnVariables::TVlnVariables* store = Store();
  if (!store || store->GlobalCount() == 0) return nullptr;
  const int variable = store->FindGlobal(kVlnErrorVariableName);
  if (variable > 0) {
    auto* held = VlnAsSingle(store->VariableAt(variable));
    // The variable holds a handle, not a pointer. A handle whose object is of another class gives
    // null through the dynamic_cast.
    return held ? dynamic_cast<TErrorEasyObject*>(objects_->ObjectOfHandle(held->Value().Ref)) : nullptr;
  }
  // The session's "Error" variable: made once the store has its session
  // variables, with an object of the "Exception" class.  The class is
  // registered on first need, after the classes the start-up registers, so
  // that their ids stay as they were.
  VlnRegisterExceptionClass();
  const int classId = VlnEasyClasses().FindByName(kVlnExceptionClassName);
  // 0 stands for failure in both cases: the class was not found, or no object could be made.
  const uint16_t handle = classId > 0 ? objects_->NewObject(classId) : 0;
  if (handle == 0) return nullptr;
  auto* made = new TVlnSingleVariable(kVlnErrorVariableName, static_cast<uint16_t>(classId), kVlnVarConstant);
  // The value's type is the class id and its number is the object handle, the form in which the
  // look-up above reads it back.
  VlnVarSetOrdinal(made->Value(), static_cast<uint16_t>(classId), handle, false);
  if (store->AddGlobal(made) < 0) {
    // Without a variable nothing would refer to the object any more, so its handle is given back.
    objects_->FreeObject(handle);
    return nullptr;
  }
  return dynamic_cast<TErrorEasyObject*>(objects_->ObjectOfHandle(handle));
}

// ---- evaluation ----------------------------------------------------------------

int TVlnCoreSolver::Evaluate(int32_t selfHandle, const TVlnCode& code, int& highestTable, TVlnVariant& value,
                             uint8_t mode, int32_t& position) {
  return EvaluateWith(selfHandle, code, highestTable, value, mode, position, nullptr);
}

// Runs one expression from position, which counts from 1, and returns 0 or a positive error
// number. On return position stands behind what was read, so a caller can go on from there, as
// UpdateStatistics does for the condition of kind 3. kept may be null, which means there are no
// decoded forms to reuse.
int TVlnCoreSolver::EvaluateWith(int32_t selfHandle, const TVlnCode& code, int& highestTable, TVlnVariant& value,
                                 uint8_t mode, int32_t& position, TVlnKeptForms* kept) {
  const SessionContextScope context(*this);
  // The evaluated code can start further evaluations on the same solver. Each saves the members
  // first and restores them last, so the outer one continues where it was.
  const EvaluatorState saved = SaveState();
  kept_ = kept;
  keptCode_ = &code;
  mode_ = mode;
  position_ = position;
  error_ = 0;
  code_ = &code;
  highest_ = 0;
  self_ = selfHandle;
  const int32_t start = position_;
  // EvaluateDecoded returns false when it did not handle the code; the reader then evaluates it
  // byte by byte from position_.
  if (!EvaluateDecoded(value)) SimpleExpression(value);
  if (error_ > 0) Report(error_, start, position_);
  // Position, highest table and error are copied out before RestoreState overwrites the members
  // that hold them.
  position = position_;
  highestTable = highest_;
  const int result = error_;
  RestoreState(saved);
  return result;
}

// Runs code from its first byte in mode 3 and drops the end position and highest table, for
// callers that need just the value and the error.
int TVlnCoreSolver::Execute(int32_t selfHandle, const TVlnCode& code, TVlnVariant& value) {
  int highest = 0;
  int32_t position = 1;
  return Evaluate(selfHandle, code, highest, value, 3, position);
}

// What EvaluateWith does around the form of the whole code, without the
// look-ups of the form and the reader's tests it makes on every evaluation.
// Inlined into ExecuteKept: a statement of a loop enters it every pass.
[[gnu::always_inline]] inline int TVlnCoreSolver::RunWhole(int32_t selfHandle, const TVlnCode& code, TVlnKeptForms& kept,
                             const TVlnDecodedExpression& form, uint8_t mode, int& highestTable, TVlnVariant& value,
                             int32_t& position) {
  const SessionContextScope context(*this);
  const EvaluatorState saved = SaveState();
  kept_ = &kept;
  keptCode_ = &code;
  code_ = &code;
  mode_ = mode;
  // A whole form covers the code from its first byte, so the position is fixed at 1 and the
  // caller's is used for output only. The caller must have checked the form with Direct.
  position_ = 1;
  error_ = 0;
  highest_ = 0;
  self_ = selfHandle;
  RunDecoded(form, value);
  if (error_ > 0) Report(error_, 1, position_);
  position = position_;
  highestTable = highest_;
  const int result = error_;
  RestoreState(saved);
  return result;
}

int TVlnCoreSolver::ExecuteKept(int32_t selfHandle, const TVlnCode& code, TVlnKeptForms& kept, TVlnVariant& value) {
  // WholeForm may give null, and a form may not be fit to be entered directly. Both cases take the
  // general way, which still gets kept and can use its forms.
  const TVlnDecodedExpression* form = WholeForm(kept, code);
  if (!form || !Direct(*form)) {
    int highest = 0;
    int32_t position = 1;
    return EvaluateWith(selfHandle, code, highest, value, 3, position, &kept);
  }
  int highest = 0;
  int32_t position = 1;
  return RunWhole(selfHandle, code, kept, *form, 3, highest, value, position);
}

int TVlnCoreSolver::KeptSeries::ExecuteByReader(int32_t selfHandle, const TVlnCode& code, TVlnKeptForms& kept,
                                                 TVlnVariant& value) {
  // The reader may leave the value alone (a statement without one): it
  // must not show the previous statement's.
  VlnVarClearQuick(value);
  // Goes back to the state saved in saved_ first, so that ExecuteKept saves that one and returns
  // to it, not to what an earlier statement left in the members.
  solver_.RestoreState(saved_);
  return solver_.ExecuteKept(selfHandle, code, kept, value);
}

// Evaluates in mode 0 and throws the value away. The error comes back negative, so error 41 gives
// -41, and 0 means that the code passed. Assignments are not switched off here; CompileAndCheck
// does that itself before the call.
int TVlnCoreSolver::Check(int32_t selfHandle, const TVlnCode& code) {
  TVlnVariant value;
  int highest = 0;
  int32_t position = 1;
  const int error = Evaluate(selfHandle, code, highest, value, 0, position);
  return error <= 0 ? 0 : -error;
}

// Evaluates without an object (handle 0) and with SingleOperand off for the time of the call. The
// error is returned negative, while Evaluate returns it positive.
int TVlnCoreSolver::EvaluateTop(const TVlnCode& code, uint8_t mode, int& highestTable, TVlnVariant& value) {
  const uint8_t single = SingleOperand;
  SingleOperand = 0;
  int32_t position = 1;
  const int error = Evaluate(0, code, highestTable, value, mode, position);
  SingleOperand = single;
  return -error;
}

int TVlnCoreSolver::EvaluateIn(int32_t selfHandle, const TVlnCode& code, int& highestTable, TVlnVariant& value,
                               TVlnDbContext* context, uint8_t mode, int32_t& position) {
  return EvaluateInContext(selfHandle, code, nullptr, highestTable, value, context, mode, position);
}

int TVlnCoreSolver::EvaluateInKept(int32_t selfHandle, const TVlnCode& code, TVlnKeptForms& kept, int& highestTable,
                                   TVlnVariant& value, TVlnDbContext* context, uint8_t mode, int32_t& position) {
  return EvaluateInContext(selfHandle, code, &kept, highestTable, value, context, mode, position);
}

int TVlnCoreSolver::EvaluateInContext(int32_t selfHandle, const TVlnCode& code, TVlnKeptForms* kept,
                                      int& highestTable, TVlnVariant& value, TVlnDbContext* context, uint8_t mode,
                                      int32_t& position) {
  // Cleared up front because the reader may leave value alone for a statement without one, and an
  // old value would then look like the result.
  VlnVarClear(value);
  // Without a context of its own an evaluation reads through the session's:
  // looked up once here instead of once per field it reads.
  TVlnDbContext* previous = SwapDbContext(context ? context : LocalSessionDbContext());
  // Kept code evaluated as a whole (a calculation on every record) enters
  // its form straight away.
  const TVlnDecodedExpression* form = kept && position == 1 ? WholeForm(*kept, code) : nullptr;
  const int error = form && Direct(*form) ? RunWhole(selfHandle, code, *kept, *form, mode, highestTable, value, position)
                                          : EvaluateWith(selfHandle, code, highestTable, value, mode, position, kept);
  // The evaluation is over by now. Putting the context back earlier would make fields read through
  // the wrong one.
  SwapDbContext(previous);
  return error;
}

namespace {

// Puts a copy of the record into the slot's accessor for the scope and the
// accessor's own record back afterwards; nothing to do when the record is
// the accessor's own buffer already.
class RecordStandIn {
 public:
  // Sets accessor_ to null when there is nothing to exchange, and the destructor takes that as the
  // sign that nothing has to be put back.
  RecordStandIn(TVlnAccessor* accessor, const uint8_t* record) : accessor_(accessor) {
    TVlnRelation* relation = accessor_ ? accessor_->GetRelation() : nullptr;
    if (!relation || !record || record == accessor_->GetRecordBuffer()) {
      accessor_ = nullptr;
      return;
    }
    const size_t size = static_cast<size_t>(relation->GetRecordSize());
    saved_.resize(size);
    // The accessor's own record must be saved before the next line overwrites it.
    accessor_->CopyRecordTo(saved_.data());
    accessor_->CopyRecordFrom(record);
  }
  ~RecordStandIn() {
    if (accessor_) accessor_->CopyRecordFrom(saved_.data());
  }
  // A copy would write the saved record back a second time, perhaps after the accessor had moved
  // on.
  RecordStandIn(const RecordStandIn&) = delete;
  RecordStandIn& operator=(const RecordStandIn&) = delete;

 private:
  TVlnAccessor* accessor_;
  std::vector<uint8_t> saved_;
};

}  // namespace

int TVlnCoreSolver::ExecuteOnRecord(int slot, const uint8_t* record, TVlnVariant& value, const TVlnCode& code,
                                    int32_t selfHandle) {
  // Stays alive until Execute has returned, so the code reads the given record and the accessor
  // gets its own back afterwards. If the slot has no accessor, the code runs without an exchange.
  RecordStandIn standIn(GetAccessor(slot), record);
  return Execute(selfHandle, code, value);
}

// ---- conditions --------------------------------------------------------------

bool TVlnCoreSolver::EvaluateCondition(int32_t selfHandle, TVlnCode& code, uint16_t& tablePositions, int& error,
                                       uint8_t mode) {
  return ConditionWith(selfHandle, code, nullptr, tablePositions, error, mode);
}

bool TVlnCoreSolver::EvaluateConditionKept(int32_t selfHandle, TVlnCode& code, TVlnKeptForms& kept,
                                           uint16_t& tablePositions, int& error, uint8_t mode) {
  return ConditionWith(selfHandle, code, &kept, tablePositions, error, mode);
}

// Evaluates a condition and also reports the table positions it covers, lowest in the low byte and
// highest in the high byte. code is not const because analysis in mode 0 narrows ranges as it
// reads. An error arrives in error as a positive number; the return value is then false and the
// positions are 0.
bool TVlnCoreSolver::ConditionWith(int32_t selfHandle, TVlnCode& code, TVlnKeptForms* kept, uint16_t& tablePositions,
                                   int& error, uint8_t mode) {
  const SessionContextScope context(*this);
  error = 0;
  // Limited to 255 because each position has one byte. Position 3 gives 0x0303, which means lowest
  // and highest are both 3.
  const uint8_t zero = static_cast<uint8_t>(std::min(TableSlot(0), 255));
  tablePositions = static_cast<uint16_t>(zero | (zero << 8));
  // An empty condition holds, with the range still at the starting position. It returns before
  // SaveState, so nothing has to be restored.
  if (code.empty()) return true;
  const EvaluatorState saved = SaveState();
  kept_ = kept;
  keptCode_ = &code;
  code_ = &code;
  condCode_ = &code;
  position_ = 1;
  error_ = 0;
  mode_ = mode;
  self_ = selfHandle;
  highest_ = 0;
  zeroPosition_ = zero;
  uint8_t low = zero, high = zero;
  // Kept code as compiled is evaluated through its decoded form; analysis
  // (mode 0) narrows ranges as it reads and stays with the evaluator.
  const TVlnDecodedCondition* form = nullptr;
  if (kept && kept->Stable && mode != 0 && DecodedEvaluation) {
    if (!kept->ConditionDecoded) {
      kept->Condition = VlnDecodeCondition(code);
      // Set even when decoding gave no form, so code that cannot be decoded is tried once and then
      // left to the evaluator.
      kept->ConditionDecoded = true;
    }
    form = kept->Condition.get();
  }
  const uint8_t result = form ? RunCondition(*form, low, high) : CondOr(0, low, high);
  // The condition has to use up the whole code: with 10 bytes position_ must be 11 at the end.
  // Anything left over is error 56, unless an earlier error already explains the stop.
  if (error_ <= 0 && position_ <= static_cast<int32_t>(code.size())) Fail(56, u"or");
  bool holds = false;
  // The same result can hold in one mode and not in another: a result of 2 holds in modes 0 and 2
  // but not in 3, and a result of 0 holds in modes 2 and 3 but not in 0. In other modes the
  // condition does not hold.
  switch (mode) {
    case 0:
      holds = result == 2;
      break;
    case 2:
      holds = result != 1;
      break;
    case 3:
      holds = result == 0;
      break;
    default:
      holds = false;
      break;
  }
  if (error_ > 0) {
    error = error_;
    tablePositions = 0;
    Report(error_, 1, position_);
    holds = false;
  } else {
    // Lowest position 2 and highest 5 give 0x0502.
    tablePositions = static_cast<uint16_t>(low | (high << 8));
  }
  RestoreState(saved);
  return holds;
}

bool TVlnCoreSolver::EvaluateConditionIn(int32_t selfHandle, TVlnCode& code, uint16_t& tablePositions, int& error,
                                         TVlnDbContext* context, uint8_t mode) {
  // Works like EvaluateInContext: the context is exchanged around the call, and null means that of
  // the local session.
  TVlnDbContext* previous = SwapDbContext(context ? context : LocalSessionDbContext());
  const bool holds = EvaluateCondition(selfHandle, code, tablePositions, error, mode);
  SwapDbContext(previous);
  return holds;
}

// Runs the condition for its error alone; whether it holds is dropped. Assignments are off during
// the run and the flag returns to its earlier value. The error comes back negative, so error 56
// gives -56.
int TVlnCoreSolver::TestCondition(int32_t selfHandle, TVlnCode& code, uint8_t mode) {
  const uint8_t suppress = SuppressAssignment;
  SuppressAssignment = 1;
  uint16_t positions = 0;
  int error = 0;
  EvaluateCondition(selfHandle, code, positions, error, mode);
  SuppressAssignment = suppress;
  return -error;
}

int TVlnCoreSolver::TestConditionOnRecord(int slot, const uint8_t* record, uint8_t mode, TVlnCode& code,
                                          int32_t selfHandle) {
  RecordStandIn standIn(GetAccessor(slot), record);
  return TestCondition(selfHandle, code, mode);
}

// ---- variables ---------------------------------------------------------------

void TVlnCoreSolver::AssignValue(int variable, const TVlnVariant& value, int& error) {
  // error goes in as well as out. -1 counts as no error. With ErrorReporting on, the number is
  // handed to SetError and reset, so the assignment goes on without it. This happens before the
  // test of SuppressAssignment, so the error is recorded even when nothing is assigned.
  if (error == -1) error = 0;
  if (ErrorReporting) {
    SetError(error, ErrorText);
    error = 0;
  }
  if (SuppressAssignment) return;
  VlnVariables::TVlnVariables* store = Store();
  TVlnVariable* target = store ? store->Variable(variable) : nullptr;
  auto* single = VlnAsSingle(target);
  if (!single) {
    error = 51;
    return;
  }
  const uint16_t type = single->Type();
  TVlnVariant stored;
  // A value without content does not fail: the variable gets the default of its own type.
  if (value.VType == ValueType::None || value.VType == 254) {
    VlnVarSetDefault(stored, type);
  } else if (value.VType == type || (type >= 1000 && VlnObjectTypeAccepts(type, value.VType)) ||
             (type == ValueType::Object && value.VType >= 1000)) {
    // Taken as it is: straight into the variable, without a copy between.
    const int status = store->AssignVariable(variable, value);
    if (status < 0) error = -status;
    return;
  } else if (VlnCanConvert(type, value.VType, Strict() != 0)) {
    // The strict setting also goes in as the null-allowed argument of the conversion.
    TVlnValueScope scope = Scope();
    const int status = VlnConvertValue(scope, stored, value, Strict() != 0, type);
    if (status < 0) {
      error = -status;
      return;
    }
  } else if (Strict()) {
    // The message names the value's type first and the variable's type second.
    ErrorText = vln_values::TypeNameW(value.VType) + u"->" + vln_values::TypeNameW(type);
    error = 44;
    return;
  } else {
    // Outside strict mode the variable adapts to the value: a string turns it into a string
    // variable, anything else into Float. Its type is changed before storing because
    // AssignVariable then gets a value of the new type.
    const uint16_t newType = value.VType == ValueType::String ? ValueType::String : ValueType::Float;
    single->SetType(newType);
    TVlnValueScope scope = Scope();
    const int status = VlnConvertValue(scope, stored, value, false, newType);
    if (status < 0) {
      error = -status;
      return;
    }
  }
  const int status = store->AssignVariable(variable, stored);
  if (status < 0) error = -status;
}

int TVlnCoreSolver::CopyVariable(int targetVariable, int sourceVariable) {
  VlnVariables::TVlnVariables* store = Store();
  TVlnVariable* target = store ? store->Variable(targetVariable) : nullptr;
  TVlnVariable* source = store ? store->Variable(sourceVariable) : nullptr;
  if (!target || !source) return -51;
  // -51 above means that one of the two variables does not exist; nothing has been copied then.
  int result = 0;
  // What a variable is, not how it was made or bound, must agree.
  constexpr uint8_t kKindFlags = kVlnVarArray | kVlnVarStatistic | kVlnVarConstant;
  // The mismatch sets the result and the message but does not end the function: Assign still runs,
  // and -44 replaces -212 if it throws.
  if (Strict() &&
      (target->Type() != source->Type() || (target->Flags() & kKindFlags) != (source->Flags() & kKindFlags))) {
    ErrorText = vln_values::TypeNameW(source->Type()) + u"->" + vln_values::TypeNameW(target->Type());
    result = -212;
  }
  try {
    target->Assign(*source);
  } catch (const Exception&) {
    return -44;
  }
  return result;
}

// Reads a whole number that stands in the code either as a constant or as a variable. position
// counts from 1 and ends up behind the operand. The errors are 41 for code that cannot be read, 51
// for a missing or unreadable variable and 44 for a value that is no number; the result is then 0.
int32_t TVlnCoreSolver::ReadIntOperand(const TVlnCode& code, int32_t& position, int& error) {
  error = 0;
  if (position < 1 || position > static_cast<int32_t>(code.size())) {
    error = 41;
    return 0;
  }
  if (static_cast<uint8_t>(code[position - 1]) == CodeByte::Variable) {
    // A separate position, so that position moves only once the variable's handle has been read
    // completely.
    int32_t at = position + 1;
    uint16_t handle = 0;
    if (VlnReadCodeWord(code, at, handle) != 0) {
      error = 41;
      return 0;
    }
    position = at;
    VlnVariables::TVlnVariables* store = Store();
    TVlnVariant value;
    int readError = 0;
    if (!store || !store->IsValidHandle(handle) || store->ReadVariable(handle, 3, readError, value) != 0) {
      error = 51;
      return 0;
    }
    if (value.VType == ValueType::Integer) return static_cast<int32_t>(value.Num);
    if (value.VType == ValueType::Float) {
      // Rounds halves away from zero, 2.5 to 3 and -2.5 to -3, and limits the result to the 32-bit
      // range, since converting a larger double would be undefined.
      const double x = std::round(VlnVarAsFloat(value));
      return static_cast<int32_t>(std::clamp(x, -2147483648.0, 2147483647.0));
    }
    ErrorText = vln_values::TypeNameW(value.VType) + u"->Integer";
    error = 44;
    return 0;
  }
  int64_t n = 0;
  if (VlnReadIntOperand(code, position, n) != 0) {
    error = 41;
    return 0;
  }
  return static_cast<int32_t>(n);
}

// Returns the width plus 1, so that 0 can mean that there is no suffix: width 0 gives 1 and width
// 2 gives 3. The caller has to subtract 1 again. position moves only when a suffix was read in
// full, so after a 0 the same byte can be read as something else.
int TVlnCoreSolver::ReadFormatSuffix(int32_t& position, const TVlnCode& code) {
  if (position < 1 || position > static_cast<int32_t>(code.size()) ||
      static_cast<uint8_t>(code[position - 1]) != CodeByte::FormatSuffix)
    return 0;
  int32_t at = position + 1;
  if (at > static_cast<int32_t>(code.size())) return 0;
  const uint8_t tag = static_cast<uint8_t>(code[at - 1]);
  if (tag != CodeByte::WordConstant && tag != CodeByte::ByteConstant && tag != CodeByte::Variable) return 0;
  int error = 0;
  const int32_t width = ReadIntOperand(code, at, error);
  if (error != 0) return 0;
  position = at;
  return width + 1;
}

// ---- statistics -------------------------------------------------------------------

int TVlnCoreSolver::UpdateStatistics(const TVlnTableSet& tables) {
  VlnVariables::TVlnVariables* store = Store();
  // The guard is above 0 while statistics are being fed or reset. Code run from there may come
  // back here, and the inner call then does nothing.
  if (!store || store->StatisticsGuard != 0) return 0;
  ++store->StatisticsGuard;
  int result = 0;
  for (int slot = 1; slot <= store->HighestSlot() && result >= 0; ++slot) {
    if (auto* aggregate = VlnAsUserAggregate(store->VariableAt(slot))) {
      // User aggregates run on each call, whatever tables was passed. The loop condition ends the
      // loop at the first error.
      if (const int error = RunUserAggregate(*aggregate, false); error > 0) result = -error;
      continue;
    }
    auto* function = VlnAsStatistic(store->VariableAt(slot));
    if (!function || !function->Active) continue;
    const TVlnTableSet& set = function->TableSet();
    // A function is fed when all its tables are in the given set, and when both sets agree on
    // containing slot 0.
    if (!VlnSetIsSubset(set, tables) || VlnSetContains(set, 0) != VlnSetContains(tables, 0)) continue;
    if (RecordLoop && function->IsBareReference()) continue;
    // The key is the function's code: marker, kind, level, then the argument
    // expression (and for Pick its condition).
    const TVlnCode code = function->Name().size() > 3 ? TVlnCode(function->Name().substr(3)) : TVlnCode();
    TVlnVariant value;
    int highest = 0;
    int32_t position = 1;
    // Evaluation needs execution switched on whatever the caller had set. The old value is put
    // back on the error path here and after the switch below.
    const uint8_t enabled = ExecutionEnabled;
    ExecutionEnabled = 1;
    const int error = Evaluate(0, code, highest, value, 3, position);
    if (error > 0) {
      ExecutionEnabled = enabled;
      result = -error;
      // Leaves the loop instead of returning, so that the guard is lowered again below.
      break;
    }
    TVlnVariant& current = function->Value();
    const bool isNull = VlnVarIsNull(value) || value.VType == ValueType::None;
    TVlnValueScope scope = Scope();
    bool take = false;
    switch (function->FunctionCode()) {
      // Kind 1 takes the first value that is not null and kind 2 the latest one.
      case 1:
        take = !isNull && !function->HasValue;
        break;
      case 2:
        take = !isNull;
        break;
      case 3: {
        // The argument evaluated above left position on the byte behind it. If the argument took 5
        // bytes, position is 6 and the condition starts at offset 5, after a separating comma if
        // there is one. The value is taken when the condition holds, null or not.
        TVlnCode condition = code.substr(std::min<size_t>(code.size(), static_cast<size_t>(position - 1)));
        if (!condition.empty() && condition[0] == static_cast<char>(CodeByte::Comma)) condition.erase(0, 1);
        uint16_t positions = 0;
        int conditionError = 0;
        take = EvaluateCondition(0, condition, positions, conditionError, 3);
        if (conditionError > 0) result = -conditionError;
        break;
      }
      case 4:
      case 11: {
        // The first value is copied instead of being added to 0, so the sum starts with that
        // value's own type.
        if (!function->HasValue) {
          current = value;
        } else {
          const int status = VlnAddValues(scope, current, value);
          if (status < 0) result = status;
        }
        function->HasValue = 1;
        break;
      }
      case 5:
      case 6: {
        if (isNull) break;
        if (!function->HasValue) {
          take = true;
          break;
        }
        // Kind 5 keeps the greater and kind 6 the lesser value; on a tie the current one stays. A
        // negative result is an error of the comparison, not an order.
        const int c = VlnCompareVariants(scope, value, current, 0);
        if (c < 0) {
          result = c;
          break;
        }
        take = function->FunctionCode() == 5 ? c == kVlnCompareGreater : c == kVlnCompareLess;
        break;
      }
      case kVlnStatMaxN:
      case kVlnStatMinN: {
        // Extra holds the best values, best first, and current is the threshold a new value has to
        // beat. For the greatest three with 9, 7, 4 stored and no threshold yet, 8 beats 4 and 7
        // and gets place 1; 4 falls out and becomes the threshold, leaving 9, 8, 7. A following 3
        // does not beat 4 and is dropped at once.
        if (isNull) break;
        std::vector<TVlnVariant>& best = function->Extra;
        const bool maxN = function->FunctionCode() == kVlnStatMaxN;
        auto beats = [&](const TVlnVariant& a, const TVlnVariant& b) {
          const int c = VlnCompareVariants(scope, a, b, 0);
          return maxN ? c == kVlnCompareGreater : c == kVlnCompareLess;
        };
        if (function->HasValue && !beats(value, current)) break;
        // The place: from the end, back over empty entries and entries the
        // value beats.
        int place = static_cast<int>(best.size());
        while (place > 0 && (VlnVarIsNull(best[place - 1]) || best[place - 1].VType == ValueType::None ||
                             beats(value, best[place - 1])))
          --place;
        // The function has a value once it has a threshold: the best value
        // that fell out of the array or never made it in.
        if (place >= static_cast<int>(best.size())) {
          current = value;
          function->HasValue = 1;
        } else {
          // An empty last entry means that the array is not full yet, so nothing falls out and
          // there is still no threshold.
          const TVlnVariant& last = best.back();
          if (!VlnVarIsNull(last) && last.VType != ValueType::None) {
            current = last;
            function->HasValue = 1;
          }
          // Moves from the end towards place; in the other direction each entry would overwrite
          // the next before it was moved.
          for (int i = static_cast<int>(best.size()) - 1; i > place; --i) best[i] = best[i - 1];
          best[place] = value;
        }
        break;
      }
      case 9:
      case 12: {
        // Counts the values that are not null. HasValue is set for a null as well, so a run of
        // nulls ends with a count of 0 and not without a value.
        if (!function->HasValue) VlnVarSetInt64(current, false, 0);
        if (!isNull) current.Num += 1;
        function->HasValue = 1;
        break;
      }
      case kVlnStatAvg: {
        if (isNull) break;
        // Keeps sum and count in Extra and works the average out anew each time: 4 and then 8 give
        // sum 12, count 2 and average 6. A null changes neither. Without HasValue both start again
        // from 0, as they do after a reset.
        if (function->Extra.size() < 2) function->Extra.assign(2, TVlnVariant());
        TVlnVariant& sum = function->Extra[0];
        TVlnVariant& count = function->Extra[1];
        if (!function->HasValue) {
          VlnVarSetFloat(sum, false, ValueType::Float, 0);
          VlnVarSetInt64(count, false, 0);
        }
        VlnVarSetFloat(sum, false, ValueType::Float, VlnVarAsFloat(sum) + VlnVarAsFloat(value));
        count.Num += 1;
        VlnVarSetFloat(current, false, ValueType::Float, VlnVarAsFloat(sum) / static_cast<double>(count.Num));
        function->HasValue = 1;
        break;
      }
      default:
        break;
    }
    ExecutionEnabled = enabled;
    if (take) {
      current = value;
      function->HasValue = 1;
    }
  }
  --store->StatisticsGuard;
  return result;
}

void TVlnCoreSolver::ResetStatistics(int group, const TVlnTableSet& tables, bool totals) {
  VlnVariables::TVlnVariables* store = Store();
  if (!store) return;
  // The kind numbers decide what is cleared: a group reset leaves kinds 1 to 3 alone, and a totals
  // reset leaves those below 11. totals is tested last, so it wins when both are given.
  int lowest = 1;
  if (group != 0) lowest = 4;
  if (totals) lowest = 11;
  // Group and totals resets ignore the tables passed in and use a full set without 0 and 255, so a
  // function on one of those two slots is left out.
  TVlnTableSet set = tables;
  if (group != 0 || totals) {
    VlnSetFull(set);
    VlnSetExclude(set, 0);
    VlnSetExclude(set, 255);
  }
  // A reset runs program code; the statistics it might feed on the way
  // (the end of a run) are not fed while it runs.
  ++store->StatisticsGuard;
  for (int slot = 1; slot <= store->HighestSlot(); ++slot) {
    if (auto* aggregate = VlnAsUserAggregate(store->VariableAt(slot))) {
      // User aggregates are reset on each call, without a look at group, level or tables.
      RunUserAggregate(*aggregate, true);
      continue;
    }
    auto* function = VlnAsStatistic(store->VariableAt(slot));
    if (!function) continue;
    const int kind = function->FunctionCode();
    if (kind < lowest || kind > 12) continue;
    if (!VlnSetIsSubset(function->TableSet(), set)) continue;
    if (group != 0 && function->Level() != group) continue;
    if (RecordLoop && function->IsBareReference()) continue;
    function->Clear();
    // The entries are set to null but stay in place, because the size of the array is the number
    // of places that the greatest and least N functions work with.
    for (TVlnVariant& v : function->Extra) VlnVarSetNull(v);
    function->HasValue = 0;
  }
  --store->StatisticsGuard;
}

// Runs one of the aggregate's two codes on its own object: the reset code or the calculation.
// Returns 0 or a positive error number; 133 means that the codes or the object could not be made,
// with the class id as the error text.
int TVlnCoreSolver::RunUserAggregate(TVlnUserAggregate& aggregate, bool reset) {
  const uint16_t classId = aggregate.ClassId();
  if (aggregate.CalculateCode.empty()) {
    // A loaded program keeps only the key: the codes follow from it.
    uint16_t type = 0;
    const TVlnCode arguments = aggregate.Name().substr(3);
    if (!VlnUserAggregateCodes(classId, arguments, aggregate.ResetCode, aggregate.CalculateCode, type)) {
      ErrorText = hvAnsiToWide(std::to_string(classId));
      return 133;
    }
  }
  // Made on first need, and again when the handle no longer belongs to an object of this class.
  if (!objects_->IsObject(aggregate.ObjectHandle) || objects_->ClassOfObject(aggregate.ObjectHandle) != classId) {
    const int32_t handle = NewObject(classId);
    // ObjectHandle has 16 bits, so a larger handle counts as a failure and is not cut off.
    if (handle <= 0 || handle > 0xFFFF) {
      ErrorText = hvAnsiToWide(std::to_string(classId));
      return 133;
    }
    aggregate.ObjectHandle = static_cast<uint16_t>(handle);
  }
  TVlnVariant value;
  int highest = 0;
  int32_t position = 1;
  const uint8_t enabled = ExecutionEnabled;
  // Only the calculation forces execution on; a reset runs under the caller's setting.
  if (!reset) ExecutionEnabled = 1;
  const int error =
      Evaluate(aggregate.ObjectHandle, reset ? aggregate.ResetCode : aggregate.CalculateCode, highest, value, 3, position);
  ExecutionEnabled = enabled;
  if (error > 0) return error;
  // A calculation that returns nothing leaves the aggregate's value as it was, and so does a reset
  // here.
  if (reset || value.VType == ValueType::None) return 0;
  if (value.VType == aggregate.Type() || value.VType == ValueType::Null) {
    aggregate.SetValue(value);
    return 0;
  }
  // What Calculate returned, as the type it declares.
  TVlnVariant converted;
  const int status = ConvertValue(converted, value, aggregate.Type(), true);
  if (status < 0) return -status;
  aggregate.SetValue(converted);
  return 0;
}

// ---- link paths and assignment lists --------------------------------------------

int TVlnCoreSolver::ResolveLinkPath(const TVlnLinkPathEntry* path, int linkCount, std::string& recordIdBuffer,
                                    int& slot, int& column) {
  // Follows links from path[0] over linkCount hops, so path needs linkCount + 1 entries. slot and
  // column name the end of the path. After 0 and after -19 (a link that leads to no record) the
  // end table's accessor has its state pushed, and one PopState is still owed. After the other
  // errors no push is left open and slot and column stay 0.
  slot = 0;
  column = 0;
  if (!path || linkCount < 0 || linkCount > kVlnMaxPathHops) return -58;
  TVlnAccessor* first = GetAccessor(path[0].slot);
  if (!first || !first->GetRelation()) return -58;
  TVlnVariant link;
  int status = first->GetFieldData(path[0].column, link);
  if (status < 0) return status;
  if (linkCount == 0) {
    first->PushState();
    slot = path[0].slot;
    column = path[0].column;
    return 0;
  }
  for (int i = 1; i <= linkCount; ++i) {
    TVlnAccessor* accessor = GetAccessor(path[i].slot);
    TVlnRelation* relation = accessor ? accessor->GetRelation() : nullptr;
    if (!relation || !relation->HasIdColumn()) return -1;
    int64_t id = 0;
    // A null link, or one of a type not handled here, leaves id at 0 and ends below as a link to
    // no record.
    if (!VlnVarIsNull(link)) {
      if (link.VType == ValueType::Integer)
        id = link.Num;
      else if (link.VType == ValueType::Float)
        vln_values::RoundToInt64(VlnVarAsFloat(link), id);
      else if (link.VType == ValueType::String)
        for (char16_t c : link.Str) {
          // Skips leading blanks and stops at the first character that is no digit, so " 42a"
          // gives 42. It also stops once id has passed the 32-bit limit, which keeps the
          // multiplication inside 64 bits; the range test below then rejects the number.
          if (c == u' ' && id == 0) continue;
          if (c < u'0' || c > u'9' || id > INT32_MAX) break;
          id = id * 10 + (c - u'0');
        }
    }
    recordIdBuffer = std::to_string(id);
    accessor->PushState();
    if (id <= 0 || id > INT32_MAX) {
      slot = path[linkCount].slot;
      column = path[linkCount].column;
      if (i != linkCount) {
        accessor->PopState();
        if (TVlnAccessor* end = GetAccessor(slot)) end->PushState();
      }
      recordIdBuffer.clear();
      return -19;
    }
    {
      // The lock covers only the positioning and ends with this block, before the next field is
      // read.
      RelationLockScope lock(*relation, false);
      if (lock.status() < 0) {
        accessor->PopState();
        return lock.status();
      }
      // Order and record change after the PushState above, so both changes fall within the pushed
      // state.
      accessor->SetOrder(0, 0);
      status = accessor->GoToRecord(static_cast<int32_t>(id));
    }
    if (status < 0) {
      accessor->PopState();
      // An intermediate hop failed: its own state is popped, and the end table is pushed in its
      // place, so the caller finds the same situation wherever the path broke off.
      slot = path[linkCount].slot;
      column = path[linkCount].column;
      if (TVlnAccessor* end = GetAccessor(slot)) end->PushState();
      recordIdBuffer.clear();
      return -19;
    }
    if (i == linkCount) {
      slot = path[i].slot;
      column = path[i].column;
      return 0;
    }
    // The next link has to be read before PopState, which takes the accessor off the record just
    // found.
    status = accessor->GetFieldData(path[i].column, link);
    accessor->PopState();
    if (status < 0) return status;
  }
  return 0;
}

// Works through a list of assignments separated by commas, each with a plain field or a link path
// as its target. Plain fields must belong to one table, listSlot. With checkOnly the values are
// evaluated in mode 1 and no plain field is written. The first error ends the list; fields written
// before it keep their new values.
void TVlnCoreSolver::ExecuteAssignmentList(const TVlnCode& code, bool keyChangeAllowed, int& error,
                                           bool checkOnly) {
  (void)keyChangeAllowed;
  error = 0;
  if (code.empty()) return;
  const EvaluatorState saved = SaveState();
  code_ = &code;
  error_ = 0;
  position_ = 1;
  mode_ = checkOnly ? 1 : 3;
  int listSlot = 0;
  int32_t end = static_cast<int32_t>(code.size());
  uint8_t first = static_cast<uint8_t>(code[0]);
  // A list with a table header has its slot in the second byte, and the assignments start at
  // position 4. The last byte is not part of them: 20 bytes give an end of 19.
  if (first == CodeByte::TableReference && code.size() >= 3) {
    listSlot = static_cast<uint8_t>(code[1]);
    position_ = 4;
    end = static_cast<int32_t>(code.size()) - 1;
  } else if (first == CodeByte::Field && code.size() >= 2) {
    // A list without a header takes the table of its first field as its own. position_ stays at 1,
    // so that this field is read again as the first target.
    listSlot = static_cast<uint8_t>(code[1]);
  } else if (TVlnDbContext* context = GetDbContext()) {
    listSlot = context->GetCurrentTable();
  }
  while (!Failed() && position_ <= end) {
    uint8_t target = 0;
    if (!ReadByte(target)) break;
    uint8_t slot = 0;
    uint16_t column = 0;
    if (target == CodeByte::Field) {
      if (!ReadByte(slot) || !ReadWord(column)) break;
      // A field of another table is error 25; other tables can be reached through a link path
      // only.
      if (slot != listSlot) {
        Fail(25);
        break;
      }
    } else if (target == CodeByte::FieldPath) {
      --position_;
      int32_t before = position_;
      TVlnVariant ignored;
      ++position_;
      // A link-path target runs as an assignment operand.
      position_ = before;
      uint8_t op = 0;
      ReadByte(op);
      TVlnFieldPath path;
      if (VlnReadCodeFieldPath(code, position_, path) != 0) {
        Fail(41);
        break;
      }
      if (!Accept(CodeByte::Assign) && !Accept(CodeByte::Equal)) {
        Fail(54);
        break;
      }
      // Rewind to evaluate the path with its assignment through the
      // evaluator.
      TVlnCode single;
      VlnEmitFieldPath(single, path);
      VlnEmitByte(single, CodeByte::Assign);
      // The expression is evaluated once to find where it ends, and its value is not used. Its
      // bytes are then put behind the path and an Assign byte, so a target written with Equal runs
      // as an assignment too. An expression from position 10 up to 15 is copied as 5 bytes from
      // offset 9.
      const int32_t exprStart = position_;
      TVlnVariant value;
      SimpleExpression(value);
      if (Failed()) break;
      single.append(code.substr(exprStart - 1, position_ - exprStart));
      int highest = 0;
      int32_t at = 1;
      // Runs with its own code and position; position_ is back in this list when it returns.
      const int e = Evaluate(0, single, highest, ignored, mode_, at);
      // A check accepts error 19, since the link may simply have no record at the moment. Error 58
      // is reported as 52. ErrorText is passed on because the nested run has set it.
      if (e > 0 && !(checkOnly && e == 19)) Fail(e == 58 ? 52 : e, ErrorText);
      if (!Failed() && position_ <= end && !Expect(CodeByte::Comma)) break;
      continue;
    } else {
      Fail(25);
      break;
    }
    if (!Accept(CodeByte::Equal) && !Accept(CodeByte::Assign)) {
      Fail(54);
      break;
    }
    TVlnVariant value;
    SimpleExpression(value);
    if (Failed()) break;
    TVlnAccessor* accessor = GetAccessor(slot);
    TVlnRelation* relation = accessor ? accessor->GetRelation() : nullptr;
    if (!relation) {
      Fail(58);
      break;
    }
    if (!checkOnly) {
      const int status = accessor->SetFieldValue(column, value);
      if (status < 0) {
        // Error 44 is a type that does not fit; the message names the value's type and the column
        // it was meant for.
        if (-status == 44) ErrorText = vln_values::TypeNameW(value.VType) + u" -> " + Widen(relation->ColumnName(column));
        FailStatus(status);
        break;
      }
    }
    // A comma is required between assignments, but not after the last one.
    if (position_ <= end && !Expect(CodeByte::Comma)) break;
  }
  if (error_ > 0) {
    error = error_;
    Report(error_, 1, position_);
  }
  RestoreState(saved);
}

void TVlnCoreSolver::ExecuteAssignments(const TVlnCode& code, bool trial, int& error, int cursorHandle,
                                        TVlnDbContext* context) {
  (void)cursorHandle;
  // Null keeps the context that is current now, where EvaluateInContext changes to that of the
  // local session.
  TVlnDbContext* previous = SwapDbContext(context ? context : GetDbContext());
  ExecuteAssignmentList(code, false, error, trial);
  SwapDbContext(previous);
}

// ---- registration ------------------------------------------------------------------

namespace {

TVlnSolver* CreateCoreSolver(TVlnServices& services) {
  auto* solver = new TVlnCoreSolver(services);
  // A variable store of another class gets no hook. The hook holds a plain pointer to the solver,
  // so the store must not call it after the solver is gone.
  if (auto* store = dynamic_cast<VlnVariables::TVlnVariables*>(services.Variables()))
    store->SetEvaluationHook([solver](const TVlnCode& definition, uint8_t mode, int& error, TVlnVariant& value) {
      int highest = 0;
      int32_t position = 1;
      error = solver->Evaluate(0, definition, highest, value, mode, position);
      // The hook's own result is 0 in each case; a failed evaluation shows in error.
      return 0;
    });
  return solver;
}

}  // namespace

// Installs the factory and makes no solver itself; CreateCoreSolver makes one when it is called
// with a session's services.
void VlnRegisterSolver() { VlnSetSolverFactory(CreateCoreSolver); }

void VlnUnregisterSolver() { VlnSetSolverFactory(nullptr); }
