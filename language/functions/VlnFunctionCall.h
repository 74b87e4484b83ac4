// The calling convention of the language's built-in functions: every routine
// takes the evaluation's context, the argument values and the result value,
// so that the solver's dispatcher (keyed by vocabulary group and code) and
// SQL's function nodes call the same code.
//
// Arguments arrive as the solver evaluated them, in their order; a missing
// optional argument is simply absent from the span.  A routine checks the
// count first (fewer than required: error 177; more than it takes: error 56
// naming ")", as the byte-code reader reports a "," where ")" belongs), then
// reads each argument as the type it needs with the readers below.  On an
// error the routine records it in the context and leaves the result value as
// the caller prepared it unless the function names another result.
//
// Invariant: a routine never reads beyond the span and never makes a text
// longer than kVlnMaxTextResult units; a longer result is error 99 instead of
// an allocation that would exhaust the process.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/VlnVariant.h"

class TVlnServices;

struct TVlnFunctionContext {
  // Evaluation mode 3 with execution on: only then do functions with side
  // effects act and do the functions that say so report their errors.
  bool Executing = false;
  // The solver's strictness (calculated columns, conditions, strict programs).
  bool Strict = false;
  // The session's decimal separator, ',' or '.'.
  char DecimalSeparator = ',';
  // The solver's error cell: 0 or an engine error number, with its text.
  int ErrorNumber = 0;
  std::u16string ErrorText;
  // Set by functions whose result must not be cached (Random).
  bool NotConstant = false;

  // The solver's value conversion (status 0, or a negated engine error
  // number with its text); the readers use it for the conversions they do
  // not make themselves.  Without it such an argument is a type mismatch.
  std::function<int(TVlnVariant& dest, const TVlnVariant& source, uint16_t targetType, std::u16string& errorText)>
      Convert;
  // Compiles a text as an expression and evaluates it in mode 3 (Val):
  // 0 and the value, or an engine error number and the coder's message.
  std::function<int(const std::u16string& text, TVlnVariant& result, std::u16string& message)> EvaluateText;
  // The session's record-reading switch (code 26 of group 202).
  std::function<void(bool on)> SetRecordReading;
  // Set by the caller while Str's first argument is a field of an
  // enumeration column read directly: the name of an enumeration value
  // (empty when out of range).
  std::function<std::u16string(int64_t value)> EnumValueName;

  void SetError(int number, std::u16string text = std::u16string());
  void ClearError();
  bool Failed() const { return ErrorNumber != 0; }
  // What one call leaves behind cleared for the next (error, its text, the
  // constant mark); callbacks and settings stay as the caller set them.
  void ResetForCall();
};

// The contexts of one caller's built-in calls, one per nesting (a routine
// may evaluate a text whose expression calls again), each made once with
// the caller's callbacks and reset for every call instead of being built
// afresh.  A Scope is one call: the context of its nesting, reset.
class TVlnFunctionContextStack {
 public:
  class Scope {
   public:
    // make sets up a context the first time its nesting is reached.
    template <typename Make>
    Scope(TVlnFunctionContextStack& stack, Make&& make) : stack_(stack) {
      if (stack_.depth_ == stack_.contexts_.size()) {
        auto made = std::make_unique<TVlnFunctionContext>();
        make(*made);
        stack_.contexts_.push_back(std::move(made));
      }
      context_ = stack_.contexts_[stack_.depth_++].get();
      context_->ResetForCall();
    }
    ~Scope() { --stack_.depth_; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    TVlnFunctionContext& Context() const { return *context_; }

   private:
    TVlnFunctionContextStack& stack_;
    TVlnFunctionContext* context_ = nullptr;
  };

 private:
  std::vector<std::unique_ptr<TVlnFunctionContext>> contexts_;
  size_t depth_ = 0;
};

// Takes the session's settings (decimal separator) into a context.
void VlnUseSessionSettings(TVlnFunctionContext& ctx, const TVlnServices& services);

using TVlnFunctionArgs = std::span<const TVlnVariant>;
using TVlnFunctionRoutine = void (*)(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result);

// One routine of a vocabulary group and code.
struct TVlnFunctionEntry {
  uint8_t Group;
  uint8_t Code;
  const char* Name;  // the English word, or a description for nameless codes
  TVlnFunctionRoutine Routine;
};

// A routine's shortcut for the argument shapes of its commonest calls (the
// right count, each of the type the routine takes as it is), which need no
// context: no setting, conversion, error or callback (a context that names
// enumeration values is SQL's, which calls routines only).  It gives the
// routine's result and true for such arguments, and does nothing and returns false
// for any other (the routine itself is called then).  The result may be
// the first argument's own value: a shortcut reads its arguments before it
// writes the result.
using TVlnQuickRoutine = bool (*)(TVlnFunctionArgs args, TVlnVariant& result);

struct TVlnQuickEntry {
  uint8_t Group;
  uint8_t Code;
  TVlnQuickRoutine Routine;
};

constexpr size_t kVlnMaxTextResult = size_t(1) << 27;

// Error 177 when fewer than `required` arguments are given, error 56 with ")"
// when more than `maximum`.
bool VlnCheckArgCount(TVlnFunctionContext& ctx, TVlnFunctionArgs args, size_t required, size_t maximum);
// Error 99 when a text result would be longer than kVlnMaxTextResult.
bool VlnCheckTextLength(TVlnFunctionContext& ctx, uint64_t length);

// Argument readers.  A value of the wanted type is taken as it is; null
// becomes the zero value of the type (the timestamp reader: the empty
// timestamp); an integer serves where a real is wanted, a date or a time of
// day where a timestamp is (the date at midnight, the time on day 0), and a
// date or a timestamp where a real is (days with their fraction).  Anything
// else goes through the context's conversion; error 44 ("type->type")
// without one.  False after an error.
bool VlnArgInteger(TVlnFunctionContext& ctx, const TVlnVariant& arg, int64_t& value);
bool VlnArgReal(TVlnFunctionContext& ctx, const TVlnVariant& arg, double& value);
bool VlnArgString(TVlnFunctionContext& ctx, const TVlnVariant& arg, std::u16string& value);
// The same without a copy: a view of the argument's own text, or of its
// conversion held in scratch (which must outlive the view).
bool VlnArgText(TVlnFunctionContext& ctx, const TVlnVariant& arg, TVlnVariant& scratch, std::u16string_view& value);
bool VlnArgTimeStamp(TVlnFunctionContext& ctx, const TVlnVariant& arg, TVlnTimeStamp& value);
bool VlnArgTime(TVlnFunctionContext& ctx, const TVlnVariant& arg, int64_t& ticks);
// Day numbers below 367 (before year 1) are error 137 unless checkYearOne is
// false.
bool VlnArgDate(TVlnFunctionContext& ctx, const TVlnVariant& arg, int32_t& days, bool checkYearOne);

// Result setters.
void VlnSetIntegerResult(TVlnVariant& result, int64_t value);
void VlnSetRealResult(TVlnVariant& result, double value);
// The text may be any view, also of the result's own text.
void VlnSetTextResult(TVlnVariant& result, std::u16string_view text);

// "Integer", "Real", ... for type-mismatch texts.
std::u16string VlnTypeNameW(uint16_t typeCode);
