/*
 * Brings the language up in one fixed sequence and takes it down in the reverse one, so the
 * language objects come first and go last, while the session compiler hooks come last and go
 * first.
 */
#include "language/VlnLanguage.h"

#include "engine/session/VlnCoder.h"
#include "engine/session/VlnExternalCalls.h"
#include "engine/session/VlnVariables.h"
#include "language/coder/VlnCoreCoder.h"
#include "language/external/VlnExternalCalls.h"
#include "language/flat/VlnSessionCompiler.h"
#include "language/library/VlnCommObject.h"
#include "language/library/VlnSystemObject.h"
#include "language/objects/VlnEasyClasses.h"
#include "language/solver/VlnCoreSolver.h"
#include "language/solver/VlnTplCalculation.h"
#include "language/store/VlnVariables.h"

void VlnStartLanguage() {
  VlnStartLanguageObjects();
  // Neither library registration has a counterpart of its own in VlnEndLanguage.
  VlnRegisterSystemLibrary();
  VlnRegisterCommLibrary();
  VlnRegisterVariablesStore();
  VlnRegisterExternalCalls();
  VlnRegisterCoder();
  VlnRegisterSolver();
  VlnRegisterTplCalculations();
  VlnInstallSessionCompilerHooks();
}

void VlnEndLanguage() {
  VlnRemoveSessionCompilerHooks();
  VlnUnregisterTplCalculations();
  VlnUnregisterSolver();
  // Coder, external calls and variables are withdrawn by clearing their factories, in reverse
  // order of registration.
  VlnSetCoderFactory(nullptr);
  VlnSetExternalCallsFactory(nullptr);
  VlnSetVariablesFactory(nullptr);
  VlnEndLanguageObjects();
}
