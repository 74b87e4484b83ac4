// The flat functions that compile texts for the application's editors and
// fields: the modules visible to later texts, the class of an expression
// being typed, an expression stored as a record field, and a cursor brought
// to the position of the language's accessor.
#include <algorithm>
#include <set>
#include <vector>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/cursor/VlnCursor.h"
#include "engine/relations/cursor/VlnCursorTable.h"
#include "engine/relations/relation/VlnFields.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnCoder.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"
#include "foundation/VlnFileHelpers.h"
#include "language/coder/VlnCoreCoder.h"
#include "language/compiler/VlnModuleLoader.h"
#include "language/flat/VlnFlatCompiler.h"
#include "language/flat/VlnFlatGuard.h"
#include "language/flat/VlnFlatTables.h"
#include "language/store/VlnVariables.h"

using namespace VlnFlat;

namespace {

constexpr int kUnknownModuleError = 20;
constexpr int16_t kRecordFieldLevel = 5;

// The option byte of the solver as given for the length of an evaluation.
class OptionScope {
 public:
  // ExchangeOption sets the new value and hands back the one before it, so setting and saving are
  // a single step.
  OptionScope(TVlnSolver& solver, uint8_t value) : solver_(solver), saved_(solver.ExchangeOption(value)) {}
  // Restoring in the destructor covers early returns and exceptions as well. Copying is ruled out
  // because a copy would put the old value back a second time, possibly over a newer one.
  ~OptionScope() { solver_.ExchangeOption(saved_); }
  OptionScope(const OptionScope&) = delete;
  OptionScope& operator=(const OptionScope&) = delete;

 private:
  TVlnSolver& solver_;
  uint8_t saved_;
};

struct FieldShape {
  uint8_t Type;
  // One flag byte plus the data: 9 is 1 + 8 and a date's 5 is 1 + 4.
  int32_t Size;  // with the null-flag byte
};

// The engine field that holds a value of the type; wide string otherwise.
FieldShape FieldFor(uint16_t valueType) {
  // Strings, nulls and all types not named here end in the default. Their size of 0 is never used,
  // because StoreAsField works it out from the text.
  switch (valueType) {
    case ValueType::Integer: return {kTypeLargeInt, 9};
    case ValueType::Float: return {kTypeFloat, 9};
    case ValueType::Time: return {kTypeTime, 9};
    case ValueType::Date: return {kTypeDate, 5};
    case ValueType::TimeStamp: return {kTypeDateTime, 9};
    default: return {kTypeWideString, 0};
  }
}

// Writes the value as one field at the buffer's start: the field type, or
// kVlnFlatBufferTooSmall.
int16_t StoreAsField(const TVlnVariant& value, uint8_t* buffer, int32_t bufferSize, int32_t& size) {
  const FieldShape shape = FieldFor(value.VType);
  if (shape.Type != kTypeWideString) {
    // The size is set before the buffer is checked, so a caller whose buffer is null or too small
    // still learns how many bytes are needed.
    size = shape.Size;
    if (buffer == nullptr || bufferSize < size) return kVlnFlatBufferTooSmall;
    std::fill(buffer, buffer + size, uint8_t{0});
    VlnVariantToField(buffer, shape.Type, 0, size, true, kRecordFieldLevel, value);
    return shape.Type;
  }
  // A value that is neither a string nor one of the fixed types, such as a null, is stored as an
  // empty text of 2 bytes. A text takes two bytes per unit and two for the terminator: "Tee" needs
  // (3 + 1) * 2 = 8, with the terminator at offset 6.
  const std::u16string text = value.VType == ValueType::String ? value.Str : std::u16string();
  size = static_cast<int32_t>((text.size() + 1) * 2);
  if (buffer == nullptr || bufferSize < size) return kVlnFlatBufferTooSmall;
  for (size_t i = 0; i < text.size(); ++i) ThvMemory::WriteWord(buffer, i * 2, static_cast<uint16_t>(text[i]));
  ThvMemory::WriteWord(buffer, text.size() * 2, 0);
  return kTypeWideString;
}

// "Helper" becomes "Helper.mod", while a name that already has an extension is kept as it is.
std::string WithModuleExtension(const std::string& name) {
  return VlnSplitFileName(name).extension.empty() ? name + ".mod" : name;
}

}  // namespace

extern "C" {

int16_t VlnSetUsedModules(int32_t session, const char* modules) {
  return Guarded<int16_t>(session, [&](TVlnSessionCompiler& c) -> int16_t {
    if (c.Services().Variables() == nullptr) return kVlnFlatUnknownModule;
    VlnVariables::TVlnVariables& store = VlnVariablesOf(c.Services());
    // A list naming an unknown module leaves the visible modules as they
    // were.
    std::vector<int> units;
    for (const std::string& item : VlnModuleListItems(Text(modules))) {
      if (item.empty()) continue;
      const std::string name = WithModuleExtension(item);
      const int unit = store.FindUnit(name);
      if (unit <= 0) {
        c.Services().SetError(kUnknownModuleError, name);
        return kVlnFlatUnknownModule;
      }
      units.push_back(unit);
    }
    // Reached only when each name was found. The old scope is dropped and the units are added in
    // the order of the list; a list without names therefore leaves no module in scope.
    store.ClearScope();
    for (int unit : units) store.AddScopeUnit(unit);
    return kVlnFlatOk;
  });
}

int32_t VlnGetExpressionClass(int32_t session, const char* text, int32_t job, const char* searchPaths) {
  return Guarded<int32_t>(session, [&](TVlnSessionCompiler& c) -> int32_t {
    // The result class is kept by this kind of coder only; with another one there is nothing to
    // ask.
    auto* coder = dynamic_cast<TVlnCoreCoder*>(c.Services().Coder());
    if (coder == nullptr) return kVlnFlatCompileFailed;
    const std::string source = Text(text);
    c.Loader().SetSearchPaths(Text(searchPaths));
    // A text without an expression has no class.
    coder->ResultClassValue = 0;
    const int status = c.Loader().CompileDynamicText(source, job != 0);
    if (status == 0) return coder->ResultClass();
    // An expression still being typed fails at the end of the last line.
    const std::vector<TVlnSourceLine> lines = VlnSplitSourceLines(source);
    const TVlnCompileError& error = c.Compiler().FirstError();
    const int32_t lastLine = static_cast<int32_t>(std::max<size_t>(lines.size(), 1));
    const int32_t lastLength = lines.empty() ? 0 : static_cast<int32_t>(lines.back().Text.size());
    if (error.Line == lastLine && error.Column >= lastLength) return coder->ResultClass();
    return kVlnFlatCompileFailed;
  });
}

int16_t VlnEvaluateToRecord(int32_t session, int32_t self, const int16_t* tableHandles, int32_t handleCount,
                            const uint8_t* countedText, uint8_t* fieldBuffer, int32_t bufferSize, int32_t* size,
                            uint8_t* isNull) {
  return Guarded<int16_t>(session, [&](TVlnSessionCompiler& c) -> int16_t {
    const int selfClass = SelfClass(c.Services(), self);
    if (selfClass < 0) return kVlnFlatInvalidObject;
    TableScope tables(c.Services(), tableHandles, handleCount);
    if (tables.Status() != 0) return static_cast<int16_t>(tables.Status());
    TVlnCoder* coder = c.Services().Coder();
    TVlnSolver* solver = c.Services().Solver();
    if (coder == nullptr || solver == nullptr) return kVlnFlatEvaluationFailed;
    TVlnCode code;
    TVlnTableSet used{};
    const std::u16string text = hvAnsiToWide(CountedText(countedText));
    if (coder->CompileText(selfClass, tables.CurrentSlot(), text, code, used) < 0) return kVlnFlatEvaluationFailed;
    // The text must be one expression and nothing else; anything left after it is refused before
    // evaluation starts.
    if (RefuseTextAfterExpression(c.Services(), self, selfClass, code) != 0) return kVlnFlatEvaluationFailed;
    ExecutionScope execution(solver);
    // Declared after the execution scope, so it is destroyed first: the option byte is back before
    // the execution scope ends, also when the evaluation fails.
    OptionScope option(*solver, 1);
    TVlnVariant value;
    int highest = 0;
    int32_t position = 1;
    if (solver->Evaluate(self, code, highest, value, 3, position) != 0) return kVlnFlatEvaluationFailed;
    int32_t written = 0;
    const int16_t type = StoreAsField(value, fieldBuffer, bufferSize, written);
    // Written even when the result is kVlnFlatBufferTooSmall, so a first call can ask for the
    // size. Each call evaluates the expression again, so effects of functions called in it happen
    // again too.
    if (size != nullptr) *size = written;
    // A null is stored as an empty wide string, so this flag is the only way to tell it from a
    // text that is really empty.
    if (isNull != nullptr) *isNull = value.VType == ValueType::Null ? 1 : 0;
    return type;
  });
}

// There is a cursor handle here and no session number for Guarded, so the function catches
// exceptions itself; none may leave a C function.
int16_t VlnSyncCompilerCursor(int32_t cursorHandle, int32_t withOrder) {
  try {
    TVlnCursor* cursor = VlnGetCursor(cursorHandle);
    if (cursor == nullptr || cursor->Session() == nullptr) return kVlnFlatInvalidTableHandle;
    TVlnLocalSession* session = cursor->Session();
    TVlnSolver* solver = session->Services() != nullptr ? session->Services()->Solver() : nullptr;
    if (solver == nullptr) return kVlnFlatInvalidTableHandle;
    const int mode = withOrder != 0 ? 2 : 0;
    auto take = [&](TVlnCursor& target) {
      // A cursor whose slot has no accessor in the solver keeps its position, and the cursors
      // linked to it are still visited.
      TVlnAccessor* source = solver->GetAccessor(target.Slot());
      if (source != nullptr) target.Accessor().Assign(*source, mode);
    };
    take(*cursor);
    std::set<int> synced = {cursorHandle};
    // Repeats until a pass adds nothing, because a linked cursor may have a lower handle than its
    // master. Starting from 7, with 5 linked to 7 and 3 linked to 5, the first pass takes 5, the
    // second takes 3 and the third ends the loop. Masters are thus always taken before their
    // details, and the set keeps a ring of links from looping forever.
    for (bool changed = true; changed;) {
      changed = false;
      for (int h = 1; h <= kVlnCursorTableSize; ++h) {
        TVlnCursor* linked = VlnGetCursor(h);
        if (linked == nullptr || linked->Session() != session || synced.count(h) != 0) continue;
        if (linked->LinkMaster() == 0 || synced.count(linked->LinkMaster()) == 0) continue;
        take(*linked);
        synced.insert(h);
        changed = true;
      }
    }
    return kVlnFlatOk;
  } catch (...) {
    return kVlnFlatException;
  }
}

int16_t VlnSyncTableHandles(const int16_t* tableHandles, int32_t handleCount) {
  try {
    auto solverOf = [](TVlnCursor* cursor) -> TVlnSolver* {
      if (cursor == nullptr || cursor->Session() == nullptr || cursor->Session()->Services() == nullptr) return nullptr;
      return cursor->Session()->Services()->Solver();
    };
    // A null list is accepted when the count is zero or negative; both loops then do nothing and
    // the call succeeds.
    if (tableHandles == nullptr && handleCount > 0) return kVlnFlatInvalidTableHandle;
    // All handles are checked before the first cursor is touched, so one bad handle leaves every
    // cursor where it was. The second loop relies on this check when it uses cursor and solver
    // without testing them.
    for (int32_t i = 0; i < handleCount; ++i)
      if (solverOf(VlnGetCursor(tableHandles[i])) == nullptr) return kVlnFlatInvalidTableHandle;
    for (int32_t i = 0; i < handleCount; ++i) {
      TVlnCursor* cursor = VlnGetCursor(tableHandles[i]);
      HandCursorToLanguage(*solverOf(cursor), *cursor);
    }
    return kVlnFlatOk;
  } catch (...) {
    return kVlnFlatException;
  }
}

}  // extern "C"
