// Compiling a module file while a program runs (the built-in function
// "Compile"): a second compiler of the session compiles the file into its
// program file beside it, on a store whose program state was put aside.
//
// Invariants:
// - The running program's variables (its frame included), procedures,
//   modules, scope, external-call table, native classes and the solver's
//   error-reporting flag are as before on every exit, also when the
//   compilation throws.
// - The second compiler has a print output of its own that keeps no session
//   variables: settings lines and fonts of the compiled file never reach the
//   running program's report state, "Zeile" or "Seite".
#include <cstdint>

#include "engine/session/VlnServices.h"
#include "engine/session/VlnSolver.h"
#include "foundation/VlnStack.h"
#include "language/compiler/VlnCompiler.h"
#include "language/compiler/VlnModuleLoader.h"
#include "language/external/VlnExternalCalls.h"
#include "language/objects/VlnNativeClasses.h"
#include "language/print/VlnPrintOut.h"
#include "language/store/VlnVariables.h"

namespace {

// A print output that only holds what a compilation sets: it draws nothing.
class TCompileOnlyPrintOut : public TVlnPrintOut {
 public:
  explicit TCompileOnlyPrintOut(uint16_t session) : TVlnPrintOut(session, nullptr) { Fonts().DefaultFonts(); }
  TVlnReportBlock ReportBlock() const override { return {}; }
  TVlnPrintSettingsBlock SettingsBlock() const override { return {}; }
  void NewPage() override {}
  int64_t LinesLeft() const override { return INT64_MAX; }
  void HorizontalLine(int32_t) override {}
  void VerticalLine(int32_t) override {}
  void EndVerticalLines() override {}

 protected:
  void ScalePage() override {}
};

// The running program's state put aside for the length of the compilation.
class ProgramStateAside {
 public:
  ProgramStateAside(TVlnServices& services, VlnVariables::TVlnVariables& store)
      : services_(services), store_(store), guard_(store.StatisticsGuard) {
    if (TVlnSolver* solver = services_.Solver()) errorReporting_ = solver->ErrorReporting;
    store_.PushScope();
    VlnUnregisterModuleClasses(&store_);
    store_.SaveProgramState();
    store_.SaveLocals();
    VlnExternalCallsOf(services_).SaveState(*services_.Stack());
    mark_ = services_.Stack()->Mark();
  }
  ~ProgramStateAside() {
    // What a compilation that threw left on the stack goes first.
    services_.Stack()->UnwindTo(mark_);
    // What the compilation registered is gone with its compiler; the
    // program's own classes return with its modules.
    VlnUnregisterModuleClasses(&store_);
    VlnExternalCalls::TExternalCalls& calls = VlnExternalCallsOf(services_);
    calls.UnloadAll();
    calls.RestoreState(*services_.Stack());
    store_.RestoreLocals();
    store_.RestoreProgramState();
    store_.PopScope();
    store_.StatisticsGuard = guard_;
    VlnRegisterModuleClasses(store_);
    if (TVlnSolver* solver = services_.Solver()) solver->ErrorReporting = errorReporting_;
  }
  ProgramStateAside(const ProgramStateAside&) = delete;
  ProgramStateAside& operator=(const ProgramStateAside&) = delete;

 private:
  TVlnServices& services_;
  VlnVariables::TVlnVariables& store_;
  int16_t guard_;
  uint8_t errorReporting_ = 0;
  TVlnStackMark mark_ = nullptr;
};

}  // namespace

int TVlnCompiler::CompileModuleFile(const std::string& fileName, const std::vector<std::string>& searchPaths) {
  ProgramStateAside aside(services_, store_);
  TCompileOnlyPrintOut printOut(services_.SessionNumber());
  int status = 0;
  {
    TVlnCompiler second(services_, printOut);
    second.LineMarkers = LineMarkers;
    TVlnModuleLoader loader(services_, second, printOut);
    loader.SetSearchPaths(searchPaths);
    status = loader.CompileFile(fileName);
  }
  return -status;
}
