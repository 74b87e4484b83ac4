// What every function of the flat compiler interface shares: the session's
// compiler looked up by number, the guard that turns every exception into a
// status, and the conversions of C arguments.
//
// Invariants:
// - A session number that names no active local session has no compiler;
//   a number reused by a new session gets a new compiler.
// - Guarded never lets an exception out: it records it in the session's
//   services as engine error 123 and answers kVlnFlatException.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "engine/session/VlnServices.h"
#include "engine/session/VlnSolver.h"
#include "language/flat/VlnFlatCompiler.h"
#include "language/flat/VlnSessionCompiler.h"

class TEasyObjectTable;

namespace VlnFlat {

constexpr int kExceptionError = 123;

TVlnServices* ServicesOf(int32_t session);
// The session's compiler, made on first use; nullptr for a session that
// does not exist.
TVlnSessionCompiler* CompilerOf(int32_t session);
// Frees the session's compiler: false when it has none.
bool FreeCompilerOf(int32_t session);

// The object table of the session's solver; nullptr when it has none.
TEasyObjectTable* ObjectsOf(TVlnServices& services);
// The class id of the self object: 0 for none, -1 for a handle that names
// no object.
int SelfClass(TVlnServices& services, int32_t self);

void RecordException(TVlnServices& services, const std::string& message);

// Runs the body for the session's compiler; every exception becomes
// kVlnFlatException with engine error 123 recorded.
template <typename Result, typename Body>
Result Guarded(int32_t session, Body body) {
  TVlnSessionCompiler* compiler = nullptr;
  try {
    compiler = CompilerOf(session);
    if (compiler == nullptr) return static_cast<Result>(kVlnFlatInvalidSession);
    return body(*compiler);
  } catch (const std::exception& e) {
    if (compiler != nullptr) RecordException(compiler->Services(), e.what());
  } catch (...) {
    if (compiler != nullptr) RecordException(compiler->Services(), "");
  }
  return static_cast<Result>(kVlnFlatException);
}

// A null text is empty.
std::string Text(const char* text);
std::u16string WideText(const uint16_t* text);
// Copies at most max characters and always terminates (max counts the
// characters, the buffer holds max + 1); a null buffer is skipped.
void CopyOut(const std::string& text, char* out, int32_t max);

// The bytes of a counted text (32-bit little-endian length, then the
// bytes); a null pointer or a length of 0 or less is an empty text.
std::string CountedText(const uint8_t* counted);

// The code of a text compiled for evaluation as a value holds one
// expression: text after it is refused with error 56, recorded in the
// services at its place in the rendered text, before anything of the text
// runs.  0 or 56.
int RefuseTextAfterExpression(TVlnServices& services, int32_t self, int selfClass, const TVlnCode& code);

// The solver's execution flag on for the length of a run, as it was
// afterwards.
class ExecutionScope {
 public:
  explicit ExecutionScope(TVlnSolver* solver) : solver_(solver) {
    if (solver_ != nullptr) {
      saved_ = solver_->ExecutionEnabled;
      solver_->ExecutionEnabled = 1;
    }
  }
  ~ExecutionScope() {
    if (solver_ != nullptr) solver_->ExecutionEnabled = saved_;
  }
  ExecutionScope(const ExecutionScope&) = delete;
  ExecutionScope& operator=(const ExecutionScope&) = delete;

 private:
  TVlnSolver* solver_;
  uint8_t saved_ = 0;
};

}  // namespace VlnFlat
