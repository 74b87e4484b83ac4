// Compiling and evaluating for the scripting components (see
// VlnScriptingEvaluate.h).
#include "language/scripting/VlnScriptingEvaluate.h"

#include "engine/relations/relation/VlnFields.h"
#include "engine/session/VlnCoder.h"
#include "engine/session/VlnSolver.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"
#include "language/flat/VlnFlatCompiler.h"
#include "language/flat/VlnFlatGuard.h"
#include "language/flat/VlnFlatTables.h"
#include "language/scripting/VlnScriptingErrors.h"

namespace {

// Result for a condition whose trial run reports an error; an expression that fails its check gets
// kVlnFlatEvaluationFailed instead.
constexpr int kBadCondition = -44;
// Serves VlnEvaluateToVariant twice: as the limit for the compiled code with its 4-byte length,
// which leaves 8188 bytes of code, and as the size of the area that receives the value.
constexpr int32_t kValueArea = 8192;

enum class TextKind { Condition, Expression };

// Common body of VlnEvaluateOnCursors and VlnEvaluate. The steps run in a fixed order (class,
// tables, compile, check, size), and the first that fails decides the result. out is written at
// the very end, so after a failure it still holds what the caller passed in.
int CompileAndCheck(int32_t session, const std::vector<int16_t>& handles, int32_t object, std::vector<uint8_t>& out,
                    const std::u16string& text, int32_t bufferSize, TextKind kind) {
  return VlnFlat::Guarded<int>(session, [&](TVlnSessionCompiler& c) -> int {
    TVlnServices& services = c.Services();
    const int selfClass = VlnFlat::SelfClass(services, object);
    if (selfClass < 0) return kVlnFlatInvalidObject;
    // Must live until the lambda returns: both the compiler and the check below work on the tables
    // it selects. An empty list is passed as a null pointer with count 0.
    VlnFlat::TableScope tables(services, handles.empty() ? nullptr : handles.data(),
                               static_cast<int32_t>(handles.size()));
    if (tables.Status() != 0) return tables.Status();
    TVlnCoder* coder = services.Coder();
    TVlnSolver* solver = services.Solver();
    if (coder == nullptr || solver == nullptr) return kVlnFlatEvaluationFailed;
    TVlnCode code;
    TVlnTableSet used{};
    const int compiled = coder->CompileText(selfClass, tables.CurrentSlot(), text, code, used);
    // CompileText reports an error as a negative number. It is turned positive here so that
    // callers can tell compile errors from the negative status codes.
    if (compiled < 0) return -compiled;
    // The earlier value is put back after the check instead of 0, because the caller may already
    // have switched assignments off.
    const uint8_t suppress = solver->SuppressAssignment;
    solver->SuppressAssignment = 1;
    int checked = 0;
    if (kind == TextKind::Condition) {
      // TestCondition takes the code by non-const reference, and analysis in mode 0 narrows ranges
      // as it reads. The trial copy keeps the code that goes into out as it was compiled.
      TVlnCode trial = code;
      checked = solver->TestCondition(object, trial, 0);
    } else {
      checked = solver->Check(object, code);
    }
    solver->SuppressAssignment = suppress;
    if (checked != 0) return kind == TextKind::Condition ? kBadCondition : kVlnFlatEvaluationFailed;
    // The 4 bytes are the length prefix. With a bufferSize of 8192, 8188 bytes of code fit and
    // 8189 do not. The sum is made in 64 bits so that it cannot overflow.
    if (static_cast<int64_t>(code.size()) + 4 > bufferSize) return kVlnFlatBufferTooSmall;
    out.assign(4 + code.size(), 0);
    ThvMemory::WriteInteger(out.data(), 0, static_cast<int32_t>(code.size()));
    std::copy(code.begin(), code.end(), out.begin() + 4);
    return 0;
  });
}

}  // namespace

int VlnEvaluateOnCursors(int32_t session, const std::vector<int16_t>& handles, int32_t object,
                         std::vector<uint8_t>& out, const std::u16string& condition, int32_t bufferSize) {
  return CompileAndCheck(session, handles, object, out, condition, bufferSize, TextKind::Condition);
}

int VlnEvaluate(int32_t session, int32_t object, const std::vector<int16_t>& handles, std::vector<uint8_t>& out,
                const std::u16string& expression, int32_t bufferSize) {
  return CompileAndCheck(session, handles, object, out, expression, bufferSize, TextKind::Expression);
}

void VlnEvaluateToVariant(int32_t session, const std::vector<int16_t>& handles, int32_t object, TVlnVariant& result,
                          const std::u16string& expression) {
  std::vector<uint8_t> code;
  // A first pass for its status alone: the code is not used afterwards. It separates a text that
  // does not compile (positive) from the other failures (negative), which raise different errors.
  const int compiled = VlnEvaluate(session, object, handles, code, expression, kValueArea);
  if (compiled > 0)
    VlnDatabaseError(session, "Ausdruck \"" + hvWideToUtf8(expression) + "\" auswerten", kVlnFlatEvaluationFailed);
  if (compiled < 0) VlnRaiseExpressionError(session, expression, compiled);
  // The record path takes the text, not the code, as ANSI bytes behind a 32-bit length. The length
  // is therefore taken after the conversion.
  const std::string ansi = hvWideToAnsi(expression);
  std::vector<uint8_t> counted(4 + ansi.size());
  ThvMemory::WriteInteger(counted.data(), 0, static_cast<int32_t>(ansi.size()));
  std::copy(ansi.begin(), ansi.end(), counted.begin() + 4);
  std::vector<uint8_t> area(kValueArea);
  int32_t size = 0;
  uint8_t isNull = 0;
  const int16_t type = VlnEvaluateToRecord(session, object, handles.empty() ? nullptr : handles.data(),
                                           static_cast<int32_t>(handles.size()), counted.data(), area.data(),
                                           kValueArea, &size, &isNull);
  if (type < 0) VlnRaiseExpressionError(session, expression, type);
  // A type without a case here leaves result as the caller passed it in.
  switch (type) {
    case kTypeFloat:
    case kTypeDate:
    case kTypeTime:
    case kTypeDateTime:
    case kTypeLargeInt:
      result = TVlnVariant();
      VlnFieldToVariant(area.data(), type, 0, size, true, 5, result);
      if (isNull != 0) VlnVarSetNull(result);
      break;
    case kTypeWideString: {
      std::u16string text;
      // Reads whole 16-bit units up to a zero unit or the end of the value. An odd last byte is
      // ignored: size 5 reads the units at 0 and 2.
      for (int32_t i = 0; i + 1 < size; i += 2) {
        const char16_t ch = static_cast<char16_t>(ThvMemory::ReadWord(area.data(), static_cast<size_t>(i)));
        if (ch == 0) break;
        text.push_back(ch);
      }
      result = TVlnVariant();
      if (isNull != 0) {
        VlnVarSetNull(result);
      } else {
        result.VType = ValueType::String;
        result.Str = text;
      }
      break;
    }
    default:
      break;
  }
}
