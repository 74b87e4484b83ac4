// The coder's operations beside the text coder, the token-level coder and
// the decoder: errors, the session's tables as the coder sees them,
// comparisons of texts, variable definitions and the registration of the
// coder's factory.
#include "language/coder/VlnCoreCoder.h"

#include "engine/relations/relation/VlnColumns.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/relation/VlnRelationList.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSolver.h"
#include "engine/session/VlnValueTypes.h"
#include "foundation/hvCodePage.h"
#include "language/coder/VlnCoderNames.h"
#include "language/external/VlnExternalCalls.h"
#include "language/scanner/VlnTextReaders.h"
#include "language/store/VlnVariables.h"

// Answers questions about the session's tables, compares and defines expressions, and passes
// errors on to the services object. TableAt decides whether a slot really holds an open relation,
// and FindTableSlot and OpenTables both rest on it. A variable definition runs from
// DeclareVariable through ParseVariableDefinition to CompileText, and the variable store is
// changed only after the whole definition has parsed without error. The services object is held by
// reference and must outlive the coder.
TVlnCoreCoder::TVlnCoreCoder(TVlnServices& services) : services_(services) {}

void TVlnCoreCoder::SetErrorAt(int number, const std::u16string& errorText, int32_t position,
                               const std::u16string& sourceText) {
  services_.SetErrorAt(number, errorText, true, sourceText, position);
}

int TVlnCoreCoder::FindExternalFunction(const std::u16string& name) {
  int number = -1;
  TExternalDeclaration attributes;
  if (!VlnExternalCallsOf(services_).FindFunction(hvWideToAnsi(name), number, attributes)) return -1;
  return number;
}

// A handle recorded for the slot is not enough: the relation list must also report it open,
// otherwise a stale handle would be followed. Slot 0 means no table, and 255 is the highest slot.
TVlnRelation* TVlnCoreCoder::TableAt(int slot) const {
  TRelationList* list = VlnRelationList();
  if (slot <= 0 || slot > 255 || list == nullptr) return nullptr;
  const int32_t handle = services_.RelationHandleOf(slot);
  if (handle <= 0 || !list->IsOpen(handle)) return nullptr;
  return list->Items(handle);
}

int TVlnCoreCoder::FindTableSlot(const std::u16string& name) const {
  if (name.empty()) return 0;
  const int slot = services_.FindTable(hvWideToAnsi(name));
  return slot > 0 && TableAt(slot) ? slot : 0;
}

TVlnTableSet TVlnCoreCoder::OpenTables() const {
  TVlnTableSet set{};
  for (int slot = 1; slot < 256; ++slot)
    if (TableAt(slot)) VlnSetInclude(set, slot);
  return set;
}

uint16_t TVlnCoreCoder::ColumnValueType(const TVlnColumnDef& column) {
  const uint16_t type = VlnValueTypeOfCode(column.ColumnType);
  return type >= 1 && type <= 6 ? type : 254;
}

// The compiled bytes are compared and not the texts, so spellings that compile to the same code
// count as equal. The statuses must agree too.
bool TVlnCoreCoder::IsSameExpression(int tableSlot, const std::u16string& a, const std::u16string& b) {
  TVlnCode codeA;
  TVlnCode codeB;
  TVlnTableSet usedA{};
  TVlnTableSet usedB{};
  const int statusA = CompileText(0, tableSlot, a, codeA, usedA);
  const int statusB = CompileText(0, tableSlot, b, codeB, usedB);
  return statusA == statusB && codeA == codeB;
}

// Both 7 and 32 are reported as 32, and values from 1000 up pass unchanged. Everything else gives
// 0: 12 becomes 0, while 1005 stays 1005.
int TVlnCoreCoder::ResultClass() {
  if (ResultClassValue == 7 || ResultClassValue == 32) return 32;
  return ResultClassValue >= 1000 ? ResultClassValue : 0;
}

// The positions given refer to code bytes, so the code is decoded first to obtain a text and the
// matching column that can be shown with the error.
void TVlnCoreCoder::ReportError(int number, const std::u16string& errorText, bool force, int32_t stopPosition,
                                int32_t startPosition, const TVlnCode& code, int contextClass) {
  std::u16string text;
  int32_t column = 0;
  DecodeToText(contextClass, code, stopPosition, startPosition, text, column);
  services_.SetErrorAt(number, errorText, force, text, column);
}

// Positions count from 1. In "Total = 3" the name ends at 5 and the equals sign is at 7, so
// definition[6] is tested and substr(7) starts just behind the sign. Nothing is stored here; the
// outcome is left in the result record.
void TVlnCoreCoder::ParseVariableDefinition(int tableSlot, const std::u16string& definition, TSourceVarRec& result) {
  result = TSourceVarRec();
  auto& store = VlnVariablesOf(services_);
  int32_t position = 1;
  VlnSkipBlanksW(definition, position);
  result.Name = hvWideToAnsi(VlnScanNameW(definition, position, 0));
  VlnSkipBlanksW(definition, position);
  // Existing variables are looked up only while no frame is active. Inside a frame the name is
  // treated as new.
  if (store.FrameBase() == kVlnNoFrame) {
    const int existing = store.FindVariable(result.Name);
    result.ExistingVariable = static_cast<uint16_t>(existing > 0 ? existing : 0);
  }
  result.Position = position;
  // A full store refuses new names only, since an existing variable needs no further slot.
  if (result.ExistingVariable == 0 && store.HighestSlot() >= kVlnMaxVariables) {
    result.ParseError = 53;
    return;
  }
  if (position > static_cast<int32_t>(definition.size()) || definition[static_cast<size_t>(position - 1)] != u'=') {
    result.ParseError = 54;
    return;
  }
  const int status = CompileText(0, tableSlot, definition.substr(static_cast<size_t>(position)), result.Code,
                                 result.TableSet);
  if (status != 0) {
    result.ParseError = static_cast<uint16_t>(-status);
    return;
  }
  result.Type = VlnCoderTypeOf(*this, result.Code);
  // An untyped value becomes type 1 in either case; only a strict solver also records it as an
  // evaluation error.
  if (result.Type == 254) {
    // A value without a type.
    if (services_.Solver() && services_.Solver()->Strict()) result.EvaluationError = 161;
    result.Type = 1;
  }
}

// Returns the variable's handle, or 0 with the positive error number in error. The caller's table
// set is extended, not replaced, and only on success.
int TVlnCoreCoder::DeclareVariable(int tableSlot, const std::u16string& definition, TVlnTableSet& tables,
                                   int& error) {
  TSourceVarRec parsed;
  ParseVariableDefinition(tableSlot, definition, parsed);
  error = parsed.ParseError != 0 ? parsed.ParseError : parsed.EvaluationError;
  if (error != 0) return 0;
  auto& store = VlnVariablesOf(services_);
  int handle = parsed.ExistingVariable;
  if (handle == 0) {
    handle = store.AddDefVariable(parsed.Name, parsed.TableSet);
    if (handle <= 0) {
      // A negative answer is a negated error number, while 0 carries no number and is reported as
      // too many variables.
      error = handle < 0 ? -handle : kVlnErrTooManyVariables;
      return 0;
    }
    error = store.SetDefinition(handle, parsed.Code);
    if (error != 0) return 0;
  }
  VlnSetUnion(tables, parsed.TableSet);
  return handle;
}

namespace {
TVlnCoder* MakeCoder(TVlnServices& services) { return new TVlnCoreCoder(services); }
}  // namespace

void VlnRegisterCoder() { VlnSetCoderFactory(&MakeCoder); }
