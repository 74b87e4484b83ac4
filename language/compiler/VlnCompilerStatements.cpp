// Statements by token: the dispatch, and the statements that compile into
// one or two instructions (expressions, assignments, definitions, table
// and access statements, fonts, module kinds, loading other sources).
// Blocks, declarations and report sections have files of their own.
#include "engine/session/VlnCoder.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSolver.h"
#include "engine/session/VlnValueTypes.h"
#include "foundation/hvCodePage.h"
#include "language/code/VlnCodeWalk.h"
#include "language/coder/VlnCoderNames.h"
#include "language/coder/VlnCoreCoder.h"
#include "language/compiler/VlnCompiler.h"
#include "language/compiler/VlnCompilerText.h"
#include "language/store/VlnVariables.h"

namespace {

// Tokens allowed only in module mode or in a report's prologue or epilogue.
bool IsModuleOnly(uint8_t token) {
  // A true result here makes CompileStatement answer with error 93 unless ModuleOnlyAllowed()
  // agrees. stkInclude is not in the list, so including a source passes this test where using a
  // module may not.
  switch (token) {
    case stkFilter: case stkPrimTable: case stkRelation: case stkSelection: case stkUses: case stkSetAccess:
    case stkSortBy:
      return true;
    default:
      return false;
  }
}

// The run-time opcode of a keyword whose argument may be computed; 0 when
// the keyword takes no such argument.
uint8_t DynamicOpcode(uint8_t token) {
  // CompileStatement reads 0 as "refuse the computed form" before it calls CompileDynamic, so a
  // keyword gains a computed argument by being added here. stkSub has no entry because its
  // computed form goes straight to OpenSubreport.
  switch (token) {
    case stkDef: return sopDeclare;
    case stkFilter: return sopFilter;
    case stkRelation: return sopRelation;
    case stkSelection: return sopSelection;
    case stkSolve: return sopSolve;
    case stkSetAccess: return sopSetAccess;
    default: return 0;
  }
}

// Statements that take no argument: only blanks and ";" may follow them.
bool TakesNoArgument(uint8_t token) {
  // stkGroup, stkGroupHeader and stkEndSub are left out on purpose, since their arguments are
  // handed on to CompileSection and CloseSubreport. A token listed here by mistake would lose its
  // argument to error 45.
  switch (token) {
    case stkEnd: case stkElse: case stkExit: case stkTry: case stkRepeat: case stkExcept: case stkFinally:
    case stkNext: case stkEndProc: case stkData: case stkPrologue: case stkEpilogue: case stkFooter:
    case stkHeader: case stkGroupFooter: case stkClass: case stkLetter: case stkModule: case stkReport:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Refusals that hold for whole groups of tokens come first, then the computed arguments, then the
// switch for the single statements. The result is 0 or the status of the step that failed.
// Statements with an operand write the operand's instruction first and the opcode after it, and
// stop at the first emit that fails.
int TVlnCompiler::CompileStatement(uint8_t token, const std::string& argument, bool dynamic, int32_t keywordColumn,
                                   int32_t argumentColumn) {
  // The place of the statement is judged before its argument, so ".sortby Name" after ".data"
  // gives 93 at the keyword even if the argument is faulty too.
  if (IsModuleOnly(token) && !ModuleOnlyAllowed()) return Fail(93, u"", keywordColumn);
  if (TakesNoArgument(token) && !dynamic) {
    // The first character that is neither blank nor ";" is the one reported. In "repeat ; junk"
    // that is the "j" at column 10, found by adding its 0-based index to the column where the
    // argument starts.
    const size_t other = argument.find_first_not_of(" \t;");
    if (other != std::string::npos) return Fail(45, argument.substr(other, 1), argumentColumn + static_cast<int32_t>(other));
  }
  // This has to stand before the general test below: DynamicOpcode gives 0 for stkSub and would
  // refuse a computed subreport condition.
  if (dynamic && token == stkSub) return OpenSubreport(argument, true, argumentColumn);
  if (dynamic) {
    // The "_" that marks a computed argument is no longer in the argument, so it is put back for
    // the message: "if _x" reports "_x".
    if (DynamicOpcode(token) == 0) return Fail(82, "_" + argument, argumentColumn);
    return CompileDynamic(token, argument, argumentColumn);
  }
  int status = 0;
  switch (token) {
    case stkAggregates:
      return CompileAggregates(argument, argumentColumn);
    case stkAppend:
    case stkReplace: {
      TVlnCode code;
      if ((status = CompileExpression(argument, argumentColumn, code)) != 0) return status;
      // With a solver at hand the list is tried out now, so that a faulty assignment is refused at
      // its line. The solver may give its error with either sign, and Fail gets the positive
      // number. Without a solver the compiled list is written untried.
      if (TVlnSolver* solver = services_.Solver()) {
        int error = 0;
        solver->ExecuteAssignmentList(code, true, error, true);
        if (error != 0) return Fail(error < 0 ? -error : error, solver->ErrorText, argumentColumn);
      }
      if ((status = Emit(code_.EmitWithString(sopText, code), keywordColumn)) != 0) return status;
      return Emit(code_.EmitOpcode(token == stkAppend ? sopAppend : sopReplace), keywordColumn);
    }
    case stkUntil: case stkElsIf: case stkEnd: case stkExcept: case stkIf: case stkFinally: case stkFor:
    case stkNext: case stkWhile: case stkElse: case stkTry: case stkRepeat:
      return CompileBlockStatement(token, argument, keywordColumn, argumentColumn);
    case stkClass: case stkLetter: case stkModule: case stkReport:
      return CompileFirstLineKind(token, keywordColumn);
    case stkConst:
      return CompileConst(argument, argumentColumn);
    case stkData: case stkEpilogue: case stkFooter: case stkGroup: case stkHeader: case stkPrologue:
    case stkGroupHeader: case stkGroupFooter: {
      int section = kVlnSectionData;
      // The section starts out as kVlnSectionData, so stkData needs no case here and falls to the
      // default. Group and group header are two keywords for one section, and their errors point
      // at the argument instead of the keyword.
      switch (token) {
        case stkPrologue: section = kVlnSectionPrologue; break;
        case stkHeader: section = kVlnSectionHeader; break;
        case stkFooter: section = kVlnSectionFooter; break;
        case stkGroup: case stkGroupHeader: section = kVlnSectionGroupHeader; break;
        case stkGroupFooter: section = kVlnSectionGroupFooter; break;
        case stkEpilogue: section = kVlnSectionEpilogue; break;
        default: break;
      }
      return CompileSection(section, argument, token == stkGroup || token == stkGroupHeader ? argumentColumn
                                                                                             : keywordColumn);
    }
    case stkDef:
      return CompileDefinition(argument, argumentColumn);
    case stkDllProc:
      return CompileDllProc(argument, argumentColumn);
    case stkInclude: case stkUses:
      return CompileUses(token, argument, argumentColumn);
    case stkEndProc:
      return CompileEndProc(keywordColumn);
    case stkEndSub:
      // An endsub with no open subreport is refused before CloseSubreport looks at the argument,
      // which may hold a sort key.
      if (subreports_.empty()) return Fail(82, u"endsub", keywordColumn);
      return CloseSubreport(argument, argumentColumn);
    case stkExit:
      return Emit(code_.EmitOpcode(sopExit), keywordColumn);
    case stkFilter: case stkRelation: case stkSetAccess:
      // The relations are set during the compile and a faulty one ends the statement before code
      // is written. For all three keywords the code carries the argument as source text, not as a
      // compiled expression.
      if (token == stkRelation && (status = SetRelations(argument, argumentColumn)) != 0) return status;
      if ((status = Emit(code_.EmitWithString(sopText, argument), keywordColumn)) != 0) return status;
      return Emit(code_.EmitOpcode(token == stkFilter ? sopFilter : token == stkRelation ? sopRelation : sopSetAccess),
                  keywordColumn);
    case stkPrimTable: {
      const int slot = services_.FindTable(argument);
      // The instruction holds the slot in one byte, hence the range 1 to 255. A slot of 256 would
      // turn into 0 in the cast below. An unknown name ends here as well, with error 88.
      if (slot < 1 || slot > 255) return Fail(88, argument, argumentColumn);
      if ((status = Emit(code_.EmitTable(static_cast<uint8_t>(slot)), keywordColumn)) != 0) return status;
      // Later lines are compiled against this table: sortby checks its key with it, and
      // definitions and assignments are parsed with it. It changes after the instruction has been
      // written, so a failed emit leaves the old table in force.
      coder_.CurrentTable = static_cast<int16_t>(slot);
      return 0;
    }
    case stkProcedure:
      return CompileProcedureHead(argument, keywordColumn, argumentColumn);
    case stkReturn:
      return CompileReturn(argument, argumentColumn);
    case stkSelection: {
      // The condition is compiled for two purposes, to find its errors and to collect the tables
      // it uses. The compiled code is then dropped, and what goes into the program is the source
      // text.
      TVlnCode code;
      TVlnTableSet used{};
      if ((status = CompileExpression(argument, argumentColumn, code, &used)) != 0) return status;
      if ((status = CheckCode(code, argumentColumn)) != 0) return status;
      dataPart_.Record.ConditionTables = used;
      if ((status = Emit(code_.EmitWithString(sopText, argument), keywordColumn)) != 0) return status;
      return Emit(code_.EmitOpcode(sopSelection), keywordColumn);
    }
    case stkSolve: {
      TVlnCode code;
      if ((status = CompileExpression(argument, argumentColumn, code)) != 0) return status;
      if ((status = CheckCode(code, argumentColumn)) != 0) return status;
      // The plain form needs no opcode of its own: the checked code is written as one sopEvaluate.
      // sopSolve is written for the computed form, through CompileDynamic.
      return Emit(code_.EmitWithString(sopEvaluate, code), keywordColumn);
    }
    case stkSub:
      return OpenSubreport(argument, false, argumentColumn);
    case stkLet:
      return CompileAssignment(argument, argumentColumn);
    case stkDim:
      // A negative result says that the declaration failed and that the error is already in
      // error_, so it is passed on negated and not reported a second time.
      return DeclareVariables(currentProcedure_, argument, false, argumentColumn) < 0 ? -error_ : 0;
    case stkFont: case stkSetFont:
      return CompileFont(token, argument, argumentColumn);
    case stkSortBy: {
      std::string key = argument;
      // One leading "!" is not part of the key: "!Name" is checked, remembered and written as
      // "Name".
      if (!key.empty() && key[0] == '!') key.erase(0, 1);
      TVlnKeyDescriptor descriptor{};
      // The key is read against the current table, so a primtableis line has to come before the
      // sortby line that relies on it. A key that does not compile gives error 9999 with the key
      // as its argument.
      if (coder_.IndexKeyDescriptorChecked(hvAnsiToWide(key), coder_.CurrentTable, descriptor) != 0)
        return Fail(9999, key, argumentColumn);
      pendingSortKey_ = key;
      if ((status = Emit(code_.EmitWithString(sopText, key), keywordColumn)) != 0) return status;
      return Emit(code_.EmitOpcode(sopSortBy), keywordColumn);
    }
    default:
      return Fail(82, u"", keywordColumn);
  }
}

// The computed form of a statement: the argument is compiled as an expression and written with
// sopEvaluateText, followed by the keyword's opcode. "filter _x" thus writes the code of x where
// the plain form writes a fixed sopText. The caller must have made sure that DynamicOpcode does
// not give 0 for the token, as the result is cast to an opcode unchecked.
int TVlnCompiler::CompileDynamic(uint8_t token, const std::string& argument, int32_t column) {
  TVlnCode code;
  if (const int status = CompileExpression(argument, column, code); status != 0) return status;
  if (const int status = Emit(code_.EmitWithString(sopEvaluateText, code), column); status != 0) return status;
  return Emit(code_.EmitOpcode(static_cast<TVlnStatementOpcode>(DynamicOpcode(token))), column);
}

// The whole text is compiled once, and the finished code is then cut at its top-level ";" bytes.
// Positions in code count from 1, so each access to the string subtracts 1. Every part is emitted
// as soon as its end is known, which means that parts before a faulty one are already in the code
// area.
int TVlnCompiler::CompileExpressionStatements(const std::string& text, int32_t column) {
  TVlnCode code;
  if (const int status = CompileExpression(text, column, code); status != 0) return status;
  // One sopEvaluate per top-level part between ";" separators.
  int32_t position = 1;
  int32_t partStart = 1;
  int depth = 0;
  bool separated = true;
  std::u16string walkError;
  // The end is the position just behind the part. With ten bytes of code and a ";" at position 5,
  // the first call gets 5 and takes bytes 1 to 4, and the last gets 11 and takes 6 to 10. An empty
  // part writes nothing, so a closing ";" or a doubled one does no harm.
  const auto emitPart = [&](int32_t end) -> int {
    if (end <= partStart) return 0;
    if (!separated) return Fail(56, u";", column);
    const TVlnCode part = code.substr(static_cast<size_t>(partStart - 1), static_cast<size_t>(end - partStart));
    if (const int status = CheckCode(part, column); status != 0) return status;
    return Emit(code_.EmitWithString(sopEvaluate, part), column);
  };
  while (position <= static_cast<int32_t>(code.size())) {
    const int32_t elementStart = position;
    const char byte = code[static_cast<size_t>(position - 1)];
    // The walk goes element by element because the bytes inside a longer element mean something
    // else. A text or a three-byte variable reference may hold a byte equal to ";" or a bracket,
    // and a plain byte search would cut it in two.
    if (VlnSkipCodeElement(code, position, walkError) != 0) return Fail(41, walkError, column);
    if (position - elementStart != 1) continue;
    if (byte == '(' || byte == '[') ++depth;
    if (byte == ')' || byte == ']') --depth;
    // A ";" inside brackets belongs to the expression around it and must not end the part.
    if (byte == ';' && depth == 0) {
      if (const int status = emitPart(elementStart); status != 0) return status;
      partStart = position;
    }
  }
  // The last part has no ";" behind it. The position is now one past the code, which is the end
  // that emitPart expects.
  return emitPart(position);
}

// The items are compiled one by one and collected, and a single instruction is written for the
// whole list. Nothing is emitted when one item is refused.
int TVlnCompiler::CompileAggregates(const std::string& argument, int32_t column) {
  std::vector<std::string> items;
  size_t at = 0;
  while (true) {
    const size_t comma = VlnFindOutsideQuotes(argument, ',', at);
    const std::string item = VlnTrimBlanks(argument.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    const int32_t itemColumn = column + static_cast<int32_t>(at);
    // An empty item shows a comma too many. In "aggregates x," the argument starts at column 12
    // and the empty item at index 2, so the error stands at column 14.
    if (item.empty()) return Fail(56, u",", itemColumn);
    // A single variable compiles to exactly three bytes, the first being 255. "x + 1" compiles to
    // more and is refused with 89 at the item's own column.
    TVlnCode code;
    if (const int status = CompileExpression(item, itemColumn, code); status != 0) return status;
    // Each item names one variable (a statistic function is a hidden one).
    if (code.size() != 3 || static_cast<uint8_t>(code[0]) != 255) return Fail(89, u"", itemColumn);
    items.push_back(code);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  const int status = code_.EmitAggregates(items);
  // This one status is given a compile error of its own, for the list as a whole. Other results,
  // success included, go through Emit.
  if (status == -43) return Fail(89, u"", column);
  return Emit(status, column);
}

namespace {

// "name := expression" or "name = expression" as the definition parser
// reads it ("name = expression").
std::u16string DefinitionText(const std::string& argument) {
  // Blanks and ";" after the value end the statement and are not part of the
  // expression (a ";" followed by a number is the value's rounding suffix
  // and stays).
  std::string text = argument.substr(0, argument.find_last_not_of(" \t;") + 1);
  // Dropping the ":" turns "g := 2" into "g = 2". A text that already has "=" stays as it is, and
  // so does a ":" that is not followed by "=". Quoted texts are stepped over, so a ":=" inside one
  // is not touched.
  const size_t assign = VlnFindOutsideQuotes(text, ':', 0);
  if (assign != std::string::npos && assign + 1 < text.size() && text[assign + 1] == '=') text.erase(assign, 1);
  return hvAnsiToWide(text);
}

}  // namespace

// Handles "name := value" and "name: Type := value". The typed form is first declared like a dim
// and then cut down to the untyped one, so both share the parsing below. The variable is then
// found, converted or created, gets its value for the rest of the compile, and the code is written
// as sopEvaluate followed by sopAssign. While declared is above 0, the name was declared by this
// very statement.
int TVlnCompiler::CompileAssignment(const std::string& argument, int32_t column) {
  std::string assignment = argument;
  int32_t assignmentColumn = column;
  int declared = 0;
  std::string declaredType;
  // "name: Type := value" declares the name with its type first.
  const size_t colon = VlnFindOutsideQuotes(argument, ':', 0);
  // A ":" directly followed by "=" is the assignment itself, and another ":" starts a type. One at
  // the very end of the text counts as a type too, so the missing value is reported below.
  if (colon != std::string::npos && (colon + 1 >= argument.size() || argument[colon + 1] != '=')) {
    size_t assign = colon + 1;
    // Searches on for the ":=" behind the type and skips a ":" without "=". npos means that the
    // declaration has no value.
    while ((assign = VlnFindOutsideQuotes(argument, ':', assign)) != std::string::npos &&
           (assign + 1 >= argument.size() || argument[assign + 1] != '='))
      ++assign;
    const std::string name = VlnTrimBlanks(argument.substr(0, colon));
    const size_t first = argument.find_first_not_of(" \t");
    // One name is allowed here, although DeclareVariables would take a list. "var a, b: Integer :=
    // 1" stops at the comma, index 1 of an argument at column 5, which gives column 6.
    for (size_t i = 0; i < name.size(); ++i)
      if (!VlnIsWordChar(name[i])) return Fail(45, name.substr(i, 1), column + static_cast<int32_t>(first + i));
    if (assign == std::string::npos)
      return Fail(56, u":=", column + static_cast<int32_t>(argument.find_last_not_of(" \t;") + 1));
    // The declaring part goes through the same routine as dim, so a name already in use or an
    // unknown type gives the same errors, 71 and 164.
    if (DeclareVariables(currentProcedure_, argument.substr(0, assign), false, column) < 0) return -error_;
    declared = store_.FindVariable(name);
    declaredType = VlnTrimBlanks(argument.substr(colon + 1, assign - colon - 1));
    // One value cannot fill an array, so "Integer[3] := 1" is refused. The column is that of the
    // type's first character: 5 + 3 = 8 for "var m: Integer[3] := 1".
    if (declared <= 0 || store_.IsArray(declared))
      return Fail(44, declaredType, column + static_cast<int32_t>(argument.find_first_not_of(" \t", colon + 1)));
    assignment = name + " " + argument.substr(assign);
    // Keeps the columns right from ":=" on, although the type has been cut out. In "var n: Integer
    // := 1" the argument starts at column 5 and ":=" has index 11, so this gives 5 + 11 - 1 - 1 =
    // 14. The ":=" at index 2 of "n := 1" then falls on column 16, as in the source.
    assignmentColumn = column + static_cast<int32_t>(assign) - static_cast<int32_t>(name.size()) - 1;
  }
  TSourceVarRec parsed;
  coder_.ParseVariableDefinition(coder_.CurrentTable, DefinitionText(assignment), parsed);
  if (parsed.Name.empty()) return Fail(89, u"", column);
  // The parser's error 54 is reported as a missing ":=". Its positions count from 1, hence the -
  // 1.
  if (parsed.ParseError == 54) return Fail(56, u":=", assignmentColumn + parsed.Position - 1);
  if (parsed.ParseError != 0)
    return Fail(parsed.ParseError, coder_.ErrorText, assignmentColumn + parsed.Position - 1);
  // A value that parses but cannot be evaluated now is refused only while ErrorReporting is off.
  // The parse errors above end the statement in either case.
  if (parsed.EvaluationError != 0 && !switches_.ErrorReporting)
    return Fail(parsed.EvaluationError, hvAnsiToWide(parsed.Name), column);
  UseTables(parsed.TableSet);
  // The freshly declared variable goes first, then the one the parser found, then a search by
  // name. A handle still 0 after that means a new variable.
  int handle = declared > 0 ? declared : parsed.ExistingVariable;
  if (handle == 0) handle = store_.FindVariable(parsed.Name);
  if (declared > 0) {
    const uint16_t type = store_.Variable(handle)->Type();
    TVlnSolver* solver = services_.Solver();
    // The declared type stands and the value must convert to it: 'a' for an Integer gives 44 with
    // "String->Integer". Without a solver nobody can tell which types convert, so the value is let
    // through.
    if (parsed.Type != type && solver && !solver->CanConvert(type, parsed.Type, solver->Strict() != 0))
      return Fail(44, VlnTypeName(parsed.Type) + "->" + VlnTypeName(type), assignmentColumn + parsed.Position);
  } else if (handle != 0 &&
             VlnVariables::TVlnVariables::VariableKind(store_.Variable(handle)) == kVlnKindDefined) {
    // A name that so far stood for a definition becomes an ordinary variable. It keeps its handle,
    // so code already written with that handle still refers to this name.
    store_.ReplaceVariable(new TVlnSingleVariable(parsed.Name, parsed.Type, 0), handle);
  } else if (handle == 0) {
    handle = store_.AddSingle(parsed.Name, false, parsed.Type);
    if (handle <= 0) return Fail(53, u"", column);
    // Inside a procedure the new variable becomes one of its locals and is used by its local
    // handle from here on. At module level declared takes the handle, which leads to the flag
    // below. An assignment to a variable that already existed leaves declared at 0 and sets no
    // flag.
    if (currentProcedure_ != 0) handle = store_.LocalizeHandle(currentProcedure_, parsed.Name, handle);
    declared = currentProcedure_ == 0 ? handle : 0;
  }
  // A module-level declaration with its value: loading the program gives
  // the variable that value (VlnDeclarationCode.h).
  if (declared > 0 && currentProcedure_ == 0) {
    TVlnVariable* variable = store_.Variable(declared);
    variable->SetFlags(static_cast<uint8_t>(variable->Flags() | kVlnVarDeclaredValue));
  }
  AssignCompileTimeValue(handle, parsed.Code);
  // The order matters: sopEvaluate computes the value and sopAssign then stores it under the
  // handle. "let g := 2" gives sopEvaluate {2} and a sopAssign.
  if (const int status = Emit(code_.EmitWithString(sopEvaluate, parsed.Code), column); status != 0) return status;
  return Emit(code_.EmitWithInt16(sopAssign, static_cast<int16_t>(handle)), column);
}

void TVlnCompiler::AssignCompileTimeValue(int handle, const TVlnCode& code) {
  // Later lines compile against the variable as it will be: the value the
  // checking solver computes is given to it at once.  Without one (no
  // solver, or the check failed) the variable keeps what it holds.
  TVlnSolver* solver = services_.Solver();
  if (!solver) return;
  TVlnVariant value;
  int highest = 0;
  if (solver->EvaluateTop(code, 0, highest, value) != 0 || value.VType == ValueType::None) return;
  // This lets one line build on another while compiling: after "let k := 6 * 7", the line "let y
  // := k + 1" is worked out with 42 and gives y the value 43.
  store_.AssignVariable(handle, value);
}

// In contrast to an assignment, the variable gets the code of the expression and not its value.
// The parsing and its error columns follow CompileAssignment. The program receives the expression
// as source text, followed by sopDefine with the handle.
int TVlnCompiler::CompileDefinition(const std::string& argument, int32_t column) {
  TSourceVarRec parsed;
  const std::u16string definition = DefinitionText(argument);
  coder_.ParseVariableDefinition(coder_.CurrentTable, definition, parsed);
  if (parsed.Name.empty()) return Fail(89, u"", column);
  if (parsed.ParseError == 54) return Fail(56, u":=", column + parsed.Position - 1);
  if (parsed.ParseError != 0) return Fail(parsed.ParseError, coder_.ErrorText, column + parsed.Position - 1);
  UseTables(parsed.TableSet);
  int handle = parsed.ExistingVariable;
  if (handle == 0) handle = store_.FindVariable(parsed.Name);
  // A variable of another kind is exchanged for a definition under the same handle. One that is a
  // definition already stays in place and merely gets new code from SetDefinition.
  if (handle != 0 && VlnVariables::TVlnVariables::VariableKind(store_.Variable(handle)) != kVlnKindDefined) {
    store_.ReplaceVariable(new TVlnDefVariable(parsed.Name), handle);
  } else if (handle == 0) {
    handle = store_.AddDefVariable(parsed.Name, parsed.TableSet);
    if (handle <= 0) return Fail(53, u"", column);
  }
  if (const int error = store_.SetDefinition(handle, parsed.Code); error != 0) return Fail(error, u"", column);
  // The source text behind the parser's position is what gets written. std::min holds the start
  // within the text, because substr throws when it starts beyond the end.
  const std::string expression =
      hvWideToAnsi(definition.substr(static_cast<size_t>(std::min<int32_t>(parsed.Position, definition.size()))));
  if (const int status = Emit(code_.EmitWithString(sopTextValue, VlnTrimBlanks(expression)), column); status != 0)
    return status;
  return Emit(code_.EmitWithInt16(sopDefine, static_cast<int16_t>(handle)), column);
}

int TVlnCompiler::CompileReturn(const std::string& argument, int32_t column) {
  if (currentProcedure_ == 0) return Fail(82, u"return", column);
  // An argument that begins with ";" or "." is the end of the statement or a comment, so it counts
  // as no value.
  if (!argument.empty() && argument[0] != ';' && argument[0] != '.') {
    const uint16_t resultType = store_.ProcedureResultType(currentProcedure_);
    // A procedure without a result type has 0 here, and a value after return is refused as if the
    // statement should have ended there.
    if (resultType == 0) return Fail(56, u";", column);
    TVlnCode code;
    if (const int status = CompileExpression(argument, column, code); status != 0) return status;
    if (const int status = CheckCode(code, column); status != 0) return status;
    // The type of compiled code can be asked of a TVlnCoreCoder, so with another coder this test
    // is left out. It is also passed over for type 254, for equal types and when there is no
    // solver.
    if (auto* core = dynamic_cast<TVlnCoreCoder*>(&coder_)) {
      const uint16_t type = VlnCoderTypeOf(*core, code);
      TVlnSolver* solver = services_.Solver();
      if (type != 254 && type != resultType && solver && !solver->CanConvert(resultType, type, solver->Strict() != 0))
        return Fail(44, VlnTypeName(type) + "->" + VlnTypeName(resultType), column);
    }
    if (const int status = Emit(code_.EmitWithString(sopEvaluate, code), column); status != 0) return status;
  }
  return Emit(code_.EmitOpcode(sopReturn), column);
}

int TVlnCompiler::CompileFirstLineKind(uint8_t token, int32_t column) {
  // A used module is compiled as a continuation of its user (into the
  // program file) and may still be a class module; every other kind, and
  // text run at once, belongs to the program's own first line.
  if (lineNumber_ != 1 || (continuation_ && (token != stkClass || !stored_))) return Fail(86, u"", column);
  switch (token) {
    case stkClass: {
      // The class is named after the module file, without folder and extension.
      std::string name = fileName_.substr(fileName_.find_last_of("/\\") == std::string::npos
                                              ? 0
                                              : fileName_.find_last_of("/\\") + 1);
      // Cuts at the last dot, so "/src/a.b.mod" gives the class name "a.b".
      if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
      // The hook registers the class and gives its id. Without a hook the id stays 0 and the
      // module is refused with 164 and the class name.
      const int id = ClassHook ? ClassHook(name) : 0;
      if (id <= 0) return Fail(164, name, column);
      selfClass_ = id;
      moduleKind_ = kVlnKindClass;
      // Program files carry the kind: loading one registers the class again.
      if (TVlnEasyUnit* unit = store_.CurrentUnitRecord()) unit->kind = kVlnUnitClassModule;
      moduleMode_ = true;
      break;
    }
    case stkLetter:
      moduleKind_ = kVlnKindLetter;
      reportMode_ = true;
      printOut_.ReportMode = 2;
      section_ = 1;
      break;
    case stkModule:
      moduleKind_ = kVlnKindModule;
      moduleMode_ = true;
      break;
    // Stands for stkReport, as CompileStatement sends four tokens here and the other three have
    // cases. Letter and report differ in moduleKind_ and in ReportMode, 2 against 1.
    default:
      moduleKind_ = kVlnKindReport;
      reportMode_ = true;
      printOut_.ReportMode = 1;
      section_ = 1;
      break;
  }
  // Module statements are read from column 1. In a job the first column holds the "." of the
  // statement, so reading starts at column 2.
  scanStart_ = moduleMode_ ? 1 : 2;
  return 0;
}

// Reads a name with an optional number after a comma, then lets the matching hook compile that
// source with this same compiler. Since the nested compile changes the members that describe the
// current source, they are saved before the call and put back after it, whether or not it
// succeeded.
int TVlnCompiler::CompileUses(uint8_t token, const std::string& argument, int32_t column) {
  std::string name = argument;
  int32_t number = 0;
  const size_t comma = VlnFindOutsideQuotes(argument, ',', 0);
  if (comma != std::string::npos) {
    name = VlnTrimBlanks(argument.substr(0, comma));
    // Nothing but digits is allowed, and nine at most. The largest number is then 999999999, which
    // std::stoi can hold in an int.
    const std::string rest = VlnTrimBlanks(argument.substr(comma + 1));
    if (rest.empty() || rest.find_first_not_of("0123456789") != std::string::npos || rest.size() > 9)
      return Fail(56, u"<Number>", column + static_cast<int32_t>(argument.find_first_not_of(" \t", comma + 1)));
    number = std::stoi(rest);
  } else if (token == stkUses && name.find_first_of(" \t;") != std::string::npos) {
    return Fail(56, u"<end of Line>", column + static_cast<int32_t>(name.find_first_of(" \t;")));
  }
  if (name.size() >= 2 && (name[0] == '"' || name[0] == '\'') && name.back() == name[0])
    name = name.substr(1, name.size() - 2);
  if (name.empty()) return Fail(25, u"", column);
  const auto& hook = token == stkUses ? UsesHook : IncludeHook;
  if (!hook) return Fail(37, name, column);
  // The loader compiles the other source with this compiler as a
  // continuation; the state of this source's compile is put back after it.
  struct Saved {
    // The initializer list fills these members in order. A new one must be added here, at the same
    // place in that list, and among the lines after the hook that put the state back.
    bool stored, continuation, moduleMode;
    int32_t scanStart, lineNumber, procedureJump;
    std::vector<TVlnOpenBlock> blocks;
    std::vector<TVlnOpenSection> subreports;
    int currentProcedure, procedureCeiling, procedureFrame, subreportsInPart, selfClass;
    int16_t coderProcedure, coderTable;
    const std::vector<TVlnSourceLine>* lines;
    std::string fileName;
  } saved{stored_, continuation_, moduleMode_, scanStart_, lineNumber_, procedureJump_, blocks_, subreports_,
          currentProcedure_, procedureCeiling_, procedureFrame_, subreportsInPart_, selfClass_,
          coder_.CurrentProcedure, coder_.CurrentTable, lines_, fileName_};
  // error_ is left out of the saved state, so that an error found in the other source is still
  // there when control comes back.
  const int status = hook(name, number);
  stored_ = saved.stored;
  continuation_ = saved.continuation;
  moduleMode_ = saved.moduleMode;
  scanStart_ = saved.scanStart;
  lineNumber_ = saved.lineNumber;
  procedureJump_ = saved.procedureJump;
  blocks_ = std::move(saved.blocks);
  subreports_ = std::move(saved.subreports);
  currentProcedure_ = saved.currentProcedure;
  procedureCeiling_ = saved.procedureCeiling;
  procedureFrame_ = saved.procedureFrame;
  subreportsInPart_ = saved.subreportsInPart;
  selfClass_ = saved.selfClass;
  coder_.CurrentProcedure = saved.coderProcedure;
  coder_.CurrentTable = saved.coderTable;
  // This is just a pointer. It must name this source's lines again, because the other source's
  // lines need not live longer than the hook.
  lines_ = saved.lines;
  fileName_ = saved.fileName;
  // When the other source has already recorded an error, that one remains the first error, with
  // its own file and line. The second test catches a hook that returns 0 although an error was
  // recorded.
  if (status != 0) return Fail(status < 0 ? -status : status, name, column);
  return error_ != 0 ? -error_ : 0;
}

// Both statements act on the print output's font table during the compile and also write their
// text into the program for the run. Fonts are looked up in the order of the lines, so a font line
// has to come before the setfont that names it.
int TVlnCompiler::CompileFont(uint8_t token, const std::string& argument, int32_t column) {
  TVlnFontTable& fonts = printOut_.Fonts();
  if (token == stkFont) {
    switch (fonts.DefineFont(hvAnsiToWide(argument))) {
      case kVlnFontTableFull: return Fail(99, u"", column);
      case kVlnFontWithoutName: return Fail(56, u"=", column);
      default: break;
    }
    return Emit(code_.EmitWithString(sopFont, argument), column);
  }
  const int font = fonts.FindFont(hvAnsiToWide(argument));
  if (font < 0) return Fail(50, argument, column);
  printOut_.SelectedFont = font;
  return Emit(code_.EmitWithString(sopSetFont, argument), column);
}
