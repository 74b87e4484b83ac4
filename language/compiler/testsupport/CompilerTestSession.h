// A statement compiler over the coder's test session (tables Kunden,
// Auftraege and Ort in slots 1 to 3, the variables and procedure of
// CoderTestSession) with a recording print output, for the compiler's tests
// and the replay of its fuzz corpus.
#pragma once

#include <memory>
#include <string>

#include "language/coder/testsupport/CoderTestSession.h"
#include "language/compiler/VlnCompiler.h"
#include "language/compiler/testsupport/CompilerListing.h"
#include "language/print/testsupport/RecordingPrintOut.h"

class CompilerTestSession {
 public:
  CompilerTestSession()
      : printOut(1, &db.Store()), compiler(std::make_unique<TVlnCompiler>(*db.services, printOut)) {
    printOut.Fonts().DefaultFonts();
  }

  // Compiles a new program from the text; module mode for modules.
  int Compile(const std::string& text, bool module) {
    compiler->Clear();
    compiler->SetModuleMode(module);
    return compiler->CompileText(text, true, module ? "test.mod" : "test.job");
  }
  std::string Listing() { return CompilerListing(*db.coder, compiler->Code().Code()); }

  CoderTestSession db;
  TRecordingPrintOut printOut;
  std::unique_ptr<TVlnCompiler> compiler;
};
