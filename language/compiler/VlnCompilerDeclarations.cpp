// Declarations: procedure heads and their end, variable declarations
// ("dim", "vardef" and parameter groups), constants and external DLL
// procedures.  Names go into the session's store (or its external-call
// table); a procedure's parameters and locals live in a frame of the store
// that is opened at the head and released at "endproc".
#include <cctype>

#include "engine/session/VlnServices.h"
#include "engine/session/VlnSolver.h"
#include "engine/session/VlnValueTypes.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"
#include "engine/relations/relation/VlnRelation.h"
#include "language/coder/VlnCoreCoder.h"
#include "language/compiler/VlnCompiler.h"
#include "language/compiler/VlnCompilerText.h"
#include "language/declarations/VlnTypeNames.h"
#include "language/external/VlnExternalCalls.h"
#include "language/store/VlnVariables.h"

namespace {

// A cursor over one declaration text with the column of its first
// character in the line.
struct Cursor {
  // Held by reference, so the string must outlive the cursor.
  const std::string& text;
  int32_t column;
  size_t at = 0;

  void SkipBlanks() {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  }
  bool AtEnd() {
    SkipBlanks();
    return at >= text.size();
  }
  // Returns '\0' at the end of the text, which lets Take fail there without a bounds check of its
  // own. Blanks are skipped for good, even when the caller then takes nothing.
  char Peek() {
    SkipBlanks();
    return at < text.size() ? text[at] : '\0';
  }
  bool Take(char c) {
    if (Peek() != c) return false;
    ++at;
    return true;
  }
  // An empty result means that the next character cannot start a word; the cursor then stays on
  // it, so callers can quote it in their error.
  std::string Word() {
    SkipBlanks();
    const size_t start = at;
    while (at < text.size() && VlnIsWordChar(text[at])) ++at;
    return text.substr(start, at - start);
  }
  // The column of the next token.
  int32_t Column() {
    SkipBlanks();
    return column + static_cast<int32_t>(at);
  }
};

// Compares without regard to case. The casts to unsigned char are needed because std::tolower is
// undefined for negative values, which a plain char above 127 may have.
bool SameWord(const std::string& a, const char* b) {
  const std::string other(b);
  if (a.size() != other.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(other[i]))) return false;
  return true;
}

// Only blanks and ";" may follow a declaration.
bool AtDeclarationEnd(Cursor& cursor) {
  while (cursor.Take(';')) {
  }
  return cursor.AtEnd();
}

}  // namespace

// Procedure code lies in line with the surrounding code, so a jump is emitted first to carry
// execution past the body; CompileEndProc gives it its target. There is one procedureJump_ and one
// current procedure, hence the refusal of a nested head.
int TVlnCompiler::CompileProcedureHead(const std::string& argument, int32_t keywordColumn, int32_t argumentColumn) {
  if (!moduleMode_ && section_ == kVlnSectionNone) return Fail(86, u"", keywordColumn);
  if (currentProcedure_ != 0) return Fail(101, u"", keywordColumn);
  if (!blocks_.empty()) return Fail(97, BlockName(blocks_.back().Token), keywordColumn);
  if (const int status = Emit(code_.EmitJump(sopJump, procedureJump_), keywordColumn); status != 0) return status;
  return DeclareProcedure(argument, argumentColumn) > 0 ? 0 : -error_;
}

// Returns the procedure's number, or 0 after Fail has recorded the error. The frame is opened
// before the parameter list is read, so that the parameters are added inside it.
int TVlnCompiler::DeclareProcedure(const std::string& head, int32_t column) {
  Cursor cursor{head, column};
  const std::string name = cursor.Word();
  if (name.empty()) return Fail(25, head, column), 0;
  int error = 0;
  const int procedure = store_.AddProcedure(name, error);
  if (procedure == 0) return Fail(error != 0 ? error : 99, name, column), 0;
  TVlnEasyProc* record = store_.Procedure(procedure);
  // CompileProcedureHead has already emitted its jump, so this is the first position of the body.
  record->CodePosition = code_.Position();
  record->ParameterCount = 0;
  record->Flags = services_.Solver() && services_.Solver()->Strict() ? 1 : 0;
  // The local scope: parameters and locals go above the frame.
  procedureCeiling_ = store_.BeginCall(store_.CurrentUnit());
  procedureFrame_ = store_.EnterFrame();
  currentProcedure_ = procedure;
  coder_.CurrentProcedure = static_cast<int16_t>(procedure);
  if (cursor.Take('(')) {
    const size_t close = VlnFindOutsideQuotes(head, ')', cursor.at);
    if (close == std::string::npos) return Fail(56, u")", column + static_cast<int32_t>(head.size())), 0;
    size_t groupStart = cursor.at;
    // Each group between semicolons is declared separately, and blank groups are skipped, so "()"
    // declares nothing. In "p(a: Real; b: Real)" the groups end at offsets 9 and 18; 18 is the
    // ")", so groupStart becomes 19 and the loop stops.
    while (groupStart <= close) {
      size_t groupEnd = head.find(';', groupStart);
      if (groupEnd == std::string::npos || groupEnd > close) groupEnd = close;
      const std::string group = head.substr(groupStart, groupEnd - groupStart);
      if (!VlnTrimBlanks(group).empty() &&
          DeclareVariables(procedure, group, true, column + static_cast<int32_t>(groupStart)) < 0)
        return 0;
      groupStart = groupEnd + 1;
    }
    cursor.at = close + 1;
  }
  // The result type is optional; without the colon, ResultType is not set here.
  if (cursor.Take(':')) {
    const int32_t typeColumn = cursor.Column();
    const std::string type = cursor.Word();
    const int code = VlnTypeCodeOfName(type);
    if (code == 0) return Fail(164, type, typeColumn), 0;
    record->ResultType = static_cast<uint16_t>(code);
  }
  if (!AtDeclarationEnd(cursor)) return Fail(45, head.substr(cursor.at, 1), cursor.Column()), 0;
  return procedure;
}

int TVlnCompiler::CompileEndProc(int32_t column) {
  if (currentProcedure_ == 0) return Fail(56, u"procedure", column);
  if (!blocks_.empty()) return Fail(97, BlockName(blocks_.back().Token), column);
  // The end instruction is emitted before the jump is patched, so code that skips the body
  // continues behind it. RestoreFrame needs the ceiling and frame saved by DeclareProcedure.
  if (const int status = Emit(code_.EmitEndProc(), column); status != 0) return status;
  store_.RestoreFrame(store_.CurrentUnit(), procedureCeiling_, procedureFrame_);
  code_.PatchJump(procedureJump_, code_.Position());
  currentProcedure_ = 0;
  coder_.CurrentProcedure = 0;
  return 0;
}

// Declares one group such as "var a, b: Real[9]", where all names share the type, the bounds and
// the "var" mark. Returns the number of names, or a negative value on failure. A procedure of 0
// means a declaration at module level.
int TVlnCompiler::DeclareVariables(int procedure, const std::string& text, bool parameters, int32_t column) {
  Cursor cursor{text, column};
  bool byReference = false;
  std::vector<std::pair<std::string, int32_t>> names;
  while (true) {
    const int32_t nameColumn = cursor.Column();
    const std::string name = cursor.Word();
    if (name.empty()) {
      if (cursor.AtEnd()) return Fail(56, u":", cursor.Column());
      return Fail(45, text.substr(cursor.at, 1), cursor.Column());
    }
    // "var" is accepted once and only before the first name; in any other place it is an error, so
    // it cannot serve as a variable name.
    if (SameWord(name, "var")) {
      if (!names.empty() || byReference) return Fail(45, name, nameColumn);
      byReference = true;
      continue;
    }
    // The names of this group are not in the store yet, so IsDeclared alone would miss a
    // repetition such as "a, a".
    for (const auto& [other, otherColumn] : names)
      if (other == name) return Fail(71, name, nameColumn);
    if (store_.IsDeclared(procedure, name)) return Fail(71, name, nameColumn);
    names.emplace_back(name, nameColumn);
    if (cursor.Take(',')) continue;
    if (!cursor.Take(':')) return Fail(56, u":", cursor.Column());
    break;
  }
  const int32_t typeColumn = cursor.Column();
  const std::string typeName = cursor.Word();
  int type = VlnTypeCodeOfName(typeName);
  std::vector<int32_t> bounds;
  if (type == 0 && !parameters) {
    // A table's name: a buffer for its records, a Real array whose elements
    // hold the record's bytes (what GetRec and PutRec copy).
    const int32_t recordSize = TableRecordSize(typeName);
    if (recordSize > 0) {
      if (cursor.Peek() == '[') return Fail(44, typeName, typeColumn);
      type = kVlnTypeReal;
      // Rounds the record up to whole 8-byte elements and turns the count into a highest index: 20
      // bytes give 27 / 8 = 3 elements, so the bound is 2.
      bounds.push_back((recordSize + 7) / 8 - 1);
    }
  }
  if (type == 0) return Fail(164, typeName, typeColumn);
  if (bounds.empty() && cursor.Take('[')) {
    while (true) {
      cursor.SkipBlanks();
      const int32_t boundColumn = cursor.Column();
      const size_t start = cursor.at;
      while (cursor.at < text.size() && std::isdigit(static_cast<unsigned char>(text[cursor.at]))) ++cursor.at;
      // Nine digits at most keep std::stoi within the range of an int.
      if (cursor.at == start || cursor.at - start > 9) return Fail(56, u"<Number>", boundColumn);
      if (bounds.size() >= static_cast<size_t>(kVlnMaxDimensions)) return Fail(171, u"[]", boundColumn);
      bounds.push_back(std::stoi(text.substr(start, cursor.at - start)));
      if (cursor.Take(',')) continue;
      if (!cursor.Take(']')) return Fail(56, u"]", cursor.Column());
      break;
    }
    // An array parameter must be passed by reference.
    if (parameters && !byReference) return Fail(89, u"", typeColumn);
    if (type == 0 || type == 8 || type == 9 || type >= 1000) return Fail(44, typeName, typeColumn);
    // A bound is the highest index, so [9, 4] has 10 * 5 = 50 elements. The loop stops once the
    // product passes the limit, before further bounds could overflow it; the factor 8 is there
    // because type 10 packs eight elements into a byte.
    int64_t elements = 1;
    for (int32_t bound : bounds) {
      elements *= static_cast<int64_t>(bound) + 1;
      if (elements > kVlnMaxArrayBytes * int64_t{8}) break;
    }
    // For 50 elements, type 10 needs 57 / 8 = 7 bytes, the 8-byte types 400 and the others 200.
    int64_t bytes = type == 10 ? (elements + 7) / 8 : elements * ((type == 1 || type == 2 || type == 4 || type == 6) ? 8 : 4);
    if (bytes > kVlnMaxArrayBytes) return Fail(127, u"", typeColumn);
  }
  // Checked before the first name is stored, so a syntax error in the group declares none of it.
  if (!AtDeclarationEnd(cursor)) return Fail(45, text.substr(cursor.at, 1), cursor.Column());
  for (const auto& [name, nameColumn] : names) {
    if (store_.HighestSlot() >= kVlnMaxVariables) return Fail(53, u"", nameColumn);
    int handle = bounds.empty()
                     ? store_.AddSingle(name, byReference, static_cast<uint16_t>(type))
                     : store_.AddArray(name, byReference, VlnMakeDimensionBlock(static_cast<uint16_t>(type), bounds),
                                       static_cast<uint16_t>(type));
    if (handle <= 0) return Fail(53, u"", nameColumn);
    // Inside a procedure the handle is tied to the procedure's local name, and parameters are
    // counted as well.
    if (procedure != 0) {
      store_.LocalizeHandle(procedure, name, handle);
      if (parameters) ++store_.Procedure(procedure)->ParameterCount;
    } else if (moduleKind_ == kVlnKindClass) {
      // A member of the module's class: every object of it re-creates the
      // declaration; the variable itself lets the module's code compile.
      if (TVlnEasyUnit* unit = store_.CurrentUnitRecord()) {
        TVlnLocalVarDef member;
        member.name = name;
        member.type = static_cast<uint16_t>(type);
        member.kind = bounds.empty() ? kVlnKindSingle : kVlnKindArray;
        if (!bounds.empty()) member.dimensions = VlnMakeDimensionBlock(static_cast<uint16_t>(type), bounds);
        unit->declarations.push_back(std::move(member));
      }
    }
  }
  return static_cast<int>(names.size());
}

// Returns 0 for an empty or unknown name, a slot outside 1 to 254, a coder that is not a
// TVlnCoreCoder or a slot without a table. DeclareVariables takes 0 as "not a table" and reports
// an unknown type.
int32_t TVlnCompiler::TableRecordSize(const std::string& name) const {
  const int slot = name.empty() ? 0 : services_.FindTable(name);
  auto* core = dynamic_cast<TVlnCoreCoder*>(&coder_);
  TVlnRelation* table = core && slot >= 1 && slot <= 254 ? core->TableAt(slot) : nullptr;
  return table ? table->GetRecordSize() : 0;
}

// Accepts "name = value;" outside procedures only, where the value is a quoted string or a number
// with an optional minus sign. Unlike in variable declarations, the semicolon is required.
int TVlnCompiler::CompileConst(const std::string& argument, int32_t column) {
  if (currentProcedure_ != 0) return Fail(25, argument, column);
  Cursor cursor{argument, column};
  const std::string name = cursor.Word();
  if (name.empty() || !cursor.Take('=')) return Fail(25, argument, column);
  cursor.SkipBlanks();
  const int32_t valueColumn = cursor.Column();
  TVlnVariant value;
  const char first = cursor.Peek();
  if (first == '\'' || first == '"') {
    // The string ends at the next quote of the same kind. There is no escape, but the other kind
    // of quote may appear inside.
    const size_t close = argument.find(first, cursor.at + 1);
    if (close == std::string::npos) return Fail(25, argument, valueColumn);
    VlnVarSetString(value, hvAnsiToWide(argument.substr(cursor.at + 1, close - cursor.at - 1)), false);
    cursor.at = close + 1;
  } else {
    const size_t start = cursor.at;
    if (cursor.Take('-')) cursor.SkipBlanks();
    const size_t digits = cursor.at;
    bool dot = false;
    while (cursor.at < argument.size() &&
           (std::isdigit(static_cast<unsigned char>(argument[cursor.at])) || (!dot && argument[cursor.at] == '.'))) {
      dot = dot || argument[cursor.at] == '.';
      ++cursor.at;
    }
    // Eighteen characters, a dot included, always fit the 64-bit conversion below, whose largest
    // value has 19 digits.
    if (cursor.at == digits || cursor.at - digits > 18) return Fail(25, argument, valueColumn);
    std::string number = argument.substr(digits, cursor.at - digits);
    const bool negative = argument[start] == '-';
    // The dot alone decides the type: "12" is stored as Int64 and "-1.5" as Float.
    if (dot) {
      VlnVarSetFloat(value, false, ValueType::Float, (negative ? -1.0 : 1.0) * std::stod(number));
    } else {
      VlnVarSetInt64(value, false, (negative ? -1 : 1) * std::stoll(number));
    }
  }
  if (!cursor.Take(';')) return Fail(56, u";", cursor.Column());
  if (!cursor.AtEnd()) return Fail(25, argument, cursor.Column());
  if (store_.IsDeclared(0, name)) return Fail(71, name, column);
  const int handle = store_.AddConstant(name, value);
  // A negative handle is an error number with its sign reversed. Error 44 concerns the value's
  // type, so it is reported at the value and not at the name.
  if (handle == -44) return Fail(44, VlnTypeName(value.VType), valueColumn);
  if (handle <= 0) return Fail(handle < 0 ? -handle : 53, u"", column);
  return 0;
}

namespace {

// The order matters: CompileDllProc casts index + 1 to TVlnNativeType, and its search loop has the
// length 12 written out.
const char* const kNativeTypeNames[] = {"I1", "I2", "I4", "I8", "R4", "R8", "U1", "U2", "U4", "U8", "LPStr", "LPWStr"};

// Checks an explicit "as" type against the language type code. I8 and U8 are known names but fit
// none of the codes, so they end in error 44.
bool NativeFits(int type, TVlnNativeType native) {
  switch (type) {
    case 1: return native == tntI1 || native == tntI2 || native == tntI4 || native == tntU1 || native == tntU2 ||
                   native == tntU4;
    case 2: return native == tntR4 || native == tntR8;
    case 3: return native == tntLPStr || native == tntLPWStr;
    default: return false;
  }
}

// Used when "as" is absent. Codes other than 1 to 3 get tntNone, and NativeFits also refuses every
// explicit native type for them.
TVlnNativeType DefaultNative(int type) {
  switch (type) {
    case 1: return tntI4;
    case 2: return tntR8;
    case 3: return tntLPWStr;
    default: return tntNone;
  }
}

}  // namespace

// Parses a form such as "f(var a: Real as R8): Real library 'name';" completely before registering
// it, so a syntax error leaves the external-call table unchanged. Each parameter has its own type;
// name lists with commas are not accepted.
int TVlnCompiler::CompileDllProc(const std::string& argument, int32_t column) {
  Cursor cursor{argument, column};
  TExternalDeclaration declaration;
  std::vector<TVlnNativeType> natives;
  declaration.Name = cursor.Word();
  if (declaration.Name.empty()) return Fail(25, argument, column);
  // A language type and an optional "as" native type; false with the error set.
  const auto typeAndNative = [&](TExternalSignatureEntry& entry, TVlnNativeType& native) -> bool {
    const int32_t typeColumn = cursor.Column();
    const std::string typeName = cursor.Word();
    const int type = VlnTypeCodeOfName(typeName);
    if (type == 0) return Fail(164, typeName, typeColumn), false;
    entry.TypeCode = static_cast<uint16_t>(type);
    native = DefaultNative(type);
    const size_t save = cursor.at;
    const int32_t asColumn = cursor.Column();
    if (SameWord(cursor.Word(), "as")) {
      const int32_t nativeColumn = cursor.Column();
      const std::string nativeName = cursor.Word();
      int found = 0;
      for (int i = 0; i < 12 && found == 0; ++i)
        if (services_.CompareShortStrings(nativeName, kNativeTypeNames[i], 0) == 0) found = i + 1;
      if (found == 0) return Fail(164, nativeName, nativeColumn), false;
      native = static_cast<TVlnNativeType>(found);
      if (!NativeFits(type, native))
        return Fail(44, VlnTypeName(type) + "->" + kNativeTypeNames[found - 1], nativeColumn), false;
    } else {
      // The word read was not "as" but may be the "library" that follows, so the cursor goes back
      // for the caller to read it.
      cursor.at = save;
    }
    (void)asColumn;
    return true;
  };
  TExternalSignatureEntry result;
  TVlnNativeType resultNative = tntNone;
  std::vector<TExternalSignatureEntry> parameters;
  if (cursor.Take('(')) {
    if (!cursor.Take(')')) {
      while (true) {
        TExternalSignatureEntry entry;
        const size_t save = cursor.at;
        if (SameWord(cursor.Word(), "var")) {
          entry.ReferenceKind = 1;
        } else {
          // Without "var" the word just read is the parameter's name, so it is read again below.
          cursor.at = save;
        }
        const int32_t nameColumn = cursor.Column();
        entry.Name = cursor.Word();
        if (entry.Name.empty()) return Fail(25, argument, nameColumn);
        if (!cursor.Take(':')) return Fail(56, u":", cursor.Column());
        TVlnNativeType native = tntNone;
        if (!typeAndNative(entry, native)) return -error_;
        parameters.push_back(entry);
        natives.push_back(native);
        if (cursor.Take(';')) continue;
        if (!cursor.Take(')')) return Fail(56, u")", cursor.Column());
        break;
      }
    }
  }
  // Without a colon there is no result type: the default entry and tntNone still take the result's
  // place.
  if (cursor.Take(':') && !typeAndNative(result, resultNative)) return -error_;
  const int32_t libraryColumn = cursor.Column();
  if (!SameWord(cursor.Word(), "library")) return Fail(56, u"LIBRARY", libraryColumn);
  const char quote = cursor.Peek();
  if (quote != '\'' && quote != '"') return Fail(56, u"'", cursor.Column());
  const size_t close = argument.find(quote, cursor.at + 1);
  if (close == std::string::npos) return Fail(56, u"'", column + static_cast<int32_t>(argument.size()));
  const std::string library = argument.substr(cursor.at + 1, close - cursor.at - 1);
  cursor.at = close + 1;
  cursor.Take(';');
  if (!cursor.AtEnd()) return Fail(56, u";", cursor.Column());
  // Entry 0 is the result and the parameters follow in order. natives gets the same layout, so
  // that one index means the same entry in both; RequiredCount leaves the result out.
  declaration.Signature.push_back(result);
  declaration.Signature.insert(declaration.Signature.end(), parameters.begin(), parameters.end());
  declaration.RequiredCount = static_cast<int32_t>(parameters.size());
  natives.insert(natives.begin(), resultNative);
  auto* calls = dynamic_cast<VlnExternalCalls::TExternalCalls*>(services_.ExternalCalls());
  if (!calls) return Fail(99, u"", column);
  // A return of 0 is reported as error 71, the same number as for a name declared twice.
  if (calls->DeclareFunction(library, declaration, static_cast<int>(parameters.size()), natives) == 0)
    return Fail(71, declaration.Name, column);
  return 0;
}
