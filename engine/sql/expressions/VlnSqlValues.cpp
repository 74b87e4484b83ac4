/*
 * Links the column type codes of the SQL tree to the engine's value types and runs arithmetic,
 * comparison and conversion on variants. A tree node first obtains a runtime from its binding,
 * which supplies the solver, services and options. The operations then take that runtime, wrap it
 * in a short-lived scope and call the engine's value routines. Those routines report failure as a
 * negative status, which is turned into an EVlnEngine exception carrying the text left in the
 * scope.
 */
#include "engine/sql/expressions/VlnSqlValues.h"

#include "engine/relations/relation/VlnColumns.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnServices.h"
#include "foundation/VlnCommon.h"
#include "foundation/hvCodePage.h"
#include "language/solver/VlnCoreSolver.h"
#include "language/values/VlnValueArithmetic.h"
#include "language/values/VlnValueComparison.h"
#include "language/values/VlnValueConversion.h"

// Several codes share one value type, so the way back through VlnSqlColumnTypeOfValue is not
// exact: 5 becomes Integer, and Integer becomes 20.
uint16_t VlnSqlValueTypeOf(uint8_t columnType) {
  switch (columnType) {
    case 0: case 1: case 7: case 18: case 19: case 21: return ValueType::String;
    case 2: case 4: case 5: case 8: case 9: case 10: case 14: case 16: case 20: return ValueType::Integer;
    case 3: return ValueType::Float;
    case 6: return ValueType::Date;
    case 13: return ValueType::Time;
    case 17: return ValueType::TimeStamp;
    case 11: return ValueType::Bytes;
    case kSqlTypeNull: return ValueType::Null;
    default: return ValueType::None;
  }
}

uint8_t VlnSqlColumnTypeOfValue(uint16_t valueType) {
  switch (valueType) {
    case ValueType::Integer: return 20;
    case ValueType::Float: return 3;
    case ValueType::String: return 18;
    case ValueType::Time: return 13;
    case ValueType::Date: return 6;
    case ValueType::TimeStamp: return 17;
    case ValueType::Bytes: return 11;
    case ValueType::Null: return kSqlTypeNull;
    default: return kSqlTypeUnknown;
  }
}

bool VlnSqlIsIntegerType(uint8_t columnType) { return VlnSqlValueTypeOf(columnType) == ValueType::Integer; }
bool VlnSqlIsFloatType(uint8_t columnType) { return columnType == 3; }
bool VlnSqlIsStringType(uint8_t columnType) { return VlnSqlValueTypeOf(columnType) == ValueType::String; }

// Error messages are built from this name, so a code without one yields "?" instead of a blank.
std::u16string VlnSqlTypeName(uint8_t columnType) {
  if (columnType == kSqlTypeNull) return u"NULL";
  const std::string name = VlnColumnTypeName(columnType);
  return name.empty() ? u"?" : hvAnsiToWide(name);
}

// What is found is stored in the binding, so the lookup happens once and later nodes reuse it. The
// result is a copy: a node keeps the options as they were when it was prepared. Without a
// TVlnCoreSolver, error 187 is raised.
TVlnSqlRuntime VlnSqlRuntimeOf(TVlnSqlBinding& binding) {
  if (!binding.Services && binding.Context && binding.Context->Session())
    binding.Services = binding.Context->Session()->Services();
  if (!binding.Solver) {
    TVlnServices* services = binding.Services;
    TVlnCoreSolver* solver = services ? dynamic_cast<TVlnCoreSolver*>(services->Solver()) : nullptr;
    if (!solver) throw EVlnEngine(187, std::u16string());
    binding.Solver = solver;
  }
  TVlnSqlRuntime runtime;
  runtime.Services = binding.Services;
  runtime.Solver = binding.Solver;
  // Services can still be null if the binding came with its own solver; the separator is then a
  // comma.
  runtime.DecimalSeparator = binding.Services ? binding.Services->DecimalSeparator() : ',';
  runtime.Options = binding.Options;
  return runtime;
}

namespace {

struct Scope {
  explicit Scope(const TVlnSqlRuntime& runtime)
      : value{text, false, runtime.Solver ? &runtime.Solver->Objects() : nullptr, runtime.Services} {}
  // Members are built in the order declared, so text has to stay ahead of value, which is
  // initialised from it.
  std::u16string text;
  TVlnValueScope value;
};

// Status and error number differ only in sign: -44 is raised as error 44.
[[noreturn]] void RaiseStatus(int status, const std::u16string& text) {
  throw EVlnEngine(static_cast<int16_t>(-status), text);
}

}  // namespace

// The result replaces left. Codes 0 and 1 match the operators of an expression; a term's 0 to 3
// correspond to 2 to 5 here.
void VlnSqlArithmetic(const TVlnSqlRuntime& runtime, int operation, TVlnVariant& left, const TVlnVariant& right) {
  Scope scope(runtime);
  int status = 0;
  switch (operation) {
    case 0: status = VlnAddValues(scope.value, left, right); break;
    case 1: status = VlnSubtractValues(scope.value, left, right); break;
    case 2: status = VlnMultiplyValues(scope.value, left, right, left); break;
    case 3: status = VlnDivideValues(scope.value, left, right, left); break;
    case 4: status = VlnDivValues(scope.value, left, right, left); break;
    default: status = VlnModValues(scope.value, left, right, left); break;
  }
  if (status < 0) RaiseStatus(status, scope.text);
}

// Returns 0 without comparing when either side is NULL. Negative results are raised, so a caller
// sees zero or more. partial has an effect only between two strings.
int VlnSqlCompare(const TVlnSqlRuntime& runtime, const TVlnVariant& left, const TVlnVariant& right, bool partial) {
  if (VlnVarIsNull(left) || VlnVarIsNull(right)) return 0;
  Scope scope(runtime);
  if (partial && left.VType == ValueType::String && right.VType == ValueType::String) {
    // The engine's compare takes a trailing "*" of the right text as the
    // mark of a prefix test.
    TVlnVariant prefix = right;
    // right is const, so the mark goes on a copy: "Mei" becomes "Mei*".
    prefix.Str += u'*';
    const int result = VlnCompareVariants(scope.value, left, prefix, 2);
    if (result < 0) RaiseStatus(result, scope.text);
    return result;
  }
  const int result = VlnCompareVariants(scope.value, left, right, 0);
  if (result < 0) RaiseStatus(result, scope.text);
  return result;
}

// value is both source and target. A NULL is left as it is and does not take on the requested
// type.
void VlnSqlConvert(const TVlnSqlRuntime& runtime, TVlnVariant& value, uint16_t valueType) {
  if (value.VType == valueType || VlnVarIsNull(value)) return;
  Scope scope(runtime);
  const int status = VlnConvertValue(scope.value, value, value, true, valueType);
  if (status < 0) RaiseStatus(status, scope.text);
}

// Mind the order: the target type comes before the source.
bool VlnSqlCanConvert(const TVlnSqlRuntime&, uint16_t target, uint16_t source, bool strict) {
  return VlnCanConvert(target, source, strict);
}
