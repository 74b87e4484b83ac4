// One source line at a time: comments, conditional "?" lines, statement
// lines, settings lines, and the printed text lines of jobs with their "$"
// templates; and the markup conversion of the HT setting.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>

#include "engine/session/VlnCoder.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSolver.h"
#include "foundation/hvCodePage.h"
#include "language/code/VlnCodeWalk.h"
#include "language/code/VlnExpressionCode.h"
#include "language/compiler/VlnCompiler.h"
#include "language/compiler/VlnCompilerText.h"
#include "language/print/VlnTemplateLine.h"
#include "language/store/VlnVariables.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A "$(...)" item whose expression ends in a format suffix (":" width,
// "F" or decimals; the "L" and "R" forms): the suffix moves behind the
// parentheses in the form a template line reads after its item, the format
// letter and four numbers (width, decimals, and two not given), then "F".
void MoveFormatSuffix(TVlnCode& piece) {
  const auto size = static_cast<int32_t>(piece.size());
  if (size < 4 || piece.front() != '(' || piece.back() != ')') return;
  int32_t position = 2, last = 0;
  std::u16string walkError;
  while (position < size) {
    last = position;
    if (VlnSkipCodeElement(piece, position, walkError) < 0) return;
  }
  if (position != size || last <= 2) return;
  const uint8_t head = static_cast<uint8_t>(piece[static_cast<size_t>(last - 1)]);
  char letter;
  if (head == CodeByte::FormatSuffix)
    letter = ':';
  else if (head == CodeByte::LeftForm)
    letter = 'Y';
  else if (head == CodeByte::RightForm)
    letter = 'Z';
  else
    return;
  int64_t width = -1, decimals = -1;
  bool thousands = false;
  int32_t p = last + 1;
  if (p < size && VlnReadIntOperand(piece, p, width) != 0) width = -1;
  if (p < size) {
    const uint8_t next = static_cast<uint8_t>(piece[static_cast<size_t>(p - 1)]);
    if (next == CodeByte::FormatFlag) {
      thousands = true;
    } else if (next == CodeByte::Dot || next == CodeByte::DateConstant) {
      ++p;
      if (VlnReadIntOperand(piece, p, decimals) != 0) decimals = -1;
    }
  }
  TVlnCode moved = piece.substr(0, static_cast<size_t>(last - 1)) + ")" + letter;
  for (int64_t n : {width, decimals, int64_t{-1}, int64_t{-1}}) VlnEmitIntegerConstant(moved, n);
  if (thousands) VlnEmitByte(moved, 'F');
  piece = std::move(moved);
}

}  // namespace

int TVlnCompiler::CompileLine(const std::string& text, uint8_t kind, bool conditionalRest) {
  if (kind == kVlnLineBroken) return Fail(75, u"", 1);
  const std::string line = switches_.MarkupConversion ? ConvertMarkup(text) : text;
  if (static_cast<int32_t>(line.size()) < scanStart_) {
    if (!moduleMode_ && (line.empty() || line[0] != '.')) return CompileTextLine(line, kind, conditionalRest);
    return 0;
  }
  int32_t start = scanStart_;
  if (moduleMode_) {
    while (start <= static_cast<int32_t>(line.size()) && IsBlank(line[static_cast<size_t>(start - 1)])) ++start;
    if (start > static_cast<int32_t>(line.size())) return 0;
  }
  const size_t first = static_cast<size_t>(moduleMode_ ? start - 1 : 0);
  if (line.compare(first, 2, "..") == 0) return 0;
  if (LineMarkers && !conditionalRest) {
    const int module = MarkersNameNoModule ? 0 : store_.CurrentUnit();
    if (const int status = Emit(code_.EmitLine(module, lineNumber_), start); status != 0) return status;
  }
  if (line[first] == '?') return CompileConditionalLine(line, static_cast<int32_t>(first) + 1);
  int status;
  if (moduleMode_ || line[0] == '.' || line[0] == '!') {
    status = CompileStatementLine(line, line[0] == '!' ? 1 : start, conditionalRest);
  } else {
    status = CompileTextLine(line, kind, conditionalRest);
  }
  if (status != 0) return status;
  // Broken lines and lines of an AB 1 text run on with a blank.
  if (!moduleMode_ && (!switches_.AutomaticLineEnd || kind != kVlnLineComplete) && line[0] != '.') {
    TVlnCode blank;
    VlnEmitStringConstant(blank, u" ");
    if ((status = Emit(code_.EmitWithString(sopText, blank), 1)) != 0) return status;
    return Emit(code_.EmitOpcode(sopPrintTemplate), 1);
  }
  return 0;
}

int TVlnCompiler::CompileConditionalLine(const std::string& line, int32_t start) {
  const size_t slash = VlnFindOutsideQuotes(line, '/', static_cast<size_t>(start));
  if (slash == std::string::npos) return Fail(56, u"/", start);
  const std::string condition = line.substr(static_cast<size_t>(start), slash - static_cast<size_t>(start));
  TVlnCode code;
  if (const int status = CompileExpression(condition, start + 1, code); status != 0) return status;
  if (const int status = CheckCode(code, start + 1); status != 0) return status;
  if (const int status = Emit(code_.EmitWithString(sopCondition, code), start); status != 0) return status;
  TVlnOpenBlock* block = nullptr;
  if (const int status = OpenBlock(0, start, block); status != 0) return status;
  block->Conditional = true;
  if (const int status = Emit(code_.EmitJump(sopJumpIfFalse, block->Placeholder), start); status != 0) return status;
  const size_t depth = blocks_.size();
  std::string rest = line.substr(slash + 1);
  size_t restStart = 0;
  while (restStart < rest.size() && IsBlank(rest[restStart])) ++restStart;
  if (restStart >= rest.size()) return Fail(25, u"", static_cast<int32_t>(slash) + 2);
  // The rest is a line of its own: a statement in module mode or after ".",
  // else printed text.
  rest = rest.substr(moduleMode_ ? restStart : 0);
  int status;
  if (moduleMode_ || rest[0] == '.' || rest[0] == '!') {
    status = CompileStatementLine(rest, rest[0] == '!' || moduleMode_ ? 1 : 2, true);
  } else {
    status = CompileTextLine(rest, kVlnLineComplete, true);
  }
  if (status != 0) return status;
  if (blocks_.size() != depth || !blocks_.back().Conditional) return Fail(93, u"", start);
  code_.PatchJump(blocks_.back().Placeholder, code_.Position());
  blocks_.pop_back();
  return 0;
}

int TVlnCompiler::CompileStatementLine(const std::string& line, int32_t start, bool conditionalRest) {
  const TVlnStatementLine statement = VlnLookupStatementKeyword(line, start);
  int32_t keywordColumn = start;
  while (keywordColumn <= static_cast<int32_t>(line.size()) && IsBlank(line[static_cast<size_t>(keywordColumn - 1)]))
    ++keywordColumn;
  if (statement.Token == stkNoKeyword) {
    size_t first = 0;
    while (first < line.size() && IsBlank(line[first])) ++first;
    if (first < line.size() && line[first] == '.') {
      if (first + 1 < line.size() && line[first + 1] == '.') return 0;
      return CompileSettingsLine(line, static_cast<int32_t>(first) + 1);
    }
    if (moduleMode_) return CompileExpressionStatements(line.substr(static_cast<size_t>(keywordColumn - 1)), keywordColumn);
    return Fail(45, line.substr(static_cast<size_t>(keywordColumn - 1), 1), keywordColumn);
  }
  (void)conditionalRest;
  // The argument's column: the rest of the line after the keyword.
  int32_t argumentColumn = static_cast<int32_t>(line.size()) + 1;
  if (!statement.Argument.empty()) {
    size_t from = static_cast<size_t>(keywordColumn - 1);
    if (line[from] == '!') {
      ++from;
    } else {
      while (from < line.size() && VlnIsWordChar(line[from])) ++from;
    }
    const size_t found = line.find(statement.Argument, from);
    if (found != std::string::npos) argumentColumn = static_cast<int32_t>(found) + 1;
  }
  // A ".." outside quotes ends the statement as a comment.
  std::string argument = statement.Argument;
  if (const size_t comment = VlnFindComment(argument); comment != std::string::npos)
    argument = VlnTrimBlanks(argument.substr(0, comment));
  return CompileStatement(statement.Token, argument, statement.Dynamic, keywordColumn, argumentColumn);
}

int TVlnCompiler::CompileSettingsLine(const std::string& line, int32_t column) {
  const bool wasOn = switches_.AutomaticLineEnd;
  // SV and AK act while the program compiles too: SV decides how the names
  // of the lines after it resolve and the option of the procedures declared
  // after it.  The compile gives both back to its caller when it ends.
  TVlnSolver* solver = services_.Solver();
  switches_.SolverOption = solver ? solver->Strict() : 0;
  switches_.AkOption = services_.AkOption() != 0;
  const TVlnSettingsError error = VlnParseSettings(hvAnsiToWide(line), true, printOut_, switches_);
  if (solver) solver->ExchangeOption(switches_.SolverOption);
  services_.SetAkOption(switches_.AkOption ? 1 : 0);
  if (error.Number != 0) return Fail(error.Number, error.Argument, error.Column > 0 ? error.Column : column);
  if (!wasOn && switches_.AutomaticLineEnd) {
    if (const int status = Emit(code_.EmitOpcode(sopLineEnd), column); status != 0) return status;
  }
  if (const int status = Emit(code_.EmitWithString(sopText, line), column); status != 0) return status;
  return Emit(code_.EmitOpcode(sopSettings), column);
}

int TVlnCompiler::CompileTextLine(const std::string& line, uint8_t kind, bool conditionalRest) {
  if (section_ == kVlnSectionFooter && !printOut_.FooterReserveFixed) {
    // One line of the chosen font (or the default size) more to keep free.
    const TVlnFontTable& fonts = printOut_.Fonts();
    const int32_t size = printOut_.SelectedFont >= 0 && static_cast<size_t>(printOut_.SelectedFont) < fonts.Count()
                             ? fonts.Font(static_cast<size_t>(printOut_.SelectedFont)).Size
                             : kVlnDefaultFontSize;
    // Any font size over any number of lines keeps the reserve within its
    // range: at most the largest, never wrapped round to a negative one.
    const int64_t reserve = int64_t{printOut_.FooterReserve} + std::llround(size * 5.7);
    printOut_.FooterReserve = static_cast<int32_t>(std::min<int64_t>(reserve, INT32_MAX));
  }
  int status;
  if (line.find('$') != std::string::npos) {
    TVlnCode code;
    if ((status = CompileTemplate(line, code)) != 0) return status;
    if ((status = Emit(code_.EmitWithString(sopText, code), 1)) != 0) return status;
    if ((status = Emit(code_.EmitOpcode(sopPrintTemplate), 1)) != 0) return status;
  } else if (conditionalRest || stored_ || continuation_ || !switches_.AutomaticLineEnd) {
    TVlnCode code;
    if (VlnEmitStringConstant(code, hvAnsiToWide(line)) != 0) return Fail(75, u"", 1);
    if ((status = Emit(code_.EmitWithString(sopText, code), 1)) != 0) return status;
    if ((status = Emit(code_.EmitOpcode(sopPrintTemplate), 1)) != 0) return status;
  } else {
    // Code run at once prints the source line from memory.
    if ((status = Emit(code_.EmitPrintLine(lineNumber_), 1)) != 0) return status;
  }
  if (kind == kVlnLineComplete && switches_.AutomaticLineEnd) return Emit(code_.EmitOpcode(sopLineEnd), 1);
  return 0;
}

int TVlnCompiler::CompileTemplate(const std::string& line, TVlnCode& code) {
  code.clear();
  std::string literal;
  const auto addPiece = [&](const TVlnCode& piece) {
    if (!code.empty()) VlnEmitByte(code, '+');
    code += piece;
  };
  const auto flushLiteral = [&]() -> int {
    if (literal.empty()) return 0;
    TVlnCode piece;
    if (VlnEmitStringConstant(piece, hvAnsiToWide(literal)) != 0) return Fail(75, u"", 1);
    addPiece(piece);
    literal.clear();
    return 0;
  };
  size_t at = 0;
  while (at < line.size()) {
    if (line[at] != '$') {
      literal += line[at++];
      continue;
    }
    const int32_t column = static_cast<int32_t>(at) + 1;
    if (at + 1 >= line.size()) return Fail(41, u"", column);
    if (line[at + 1] == '$') {
      literal += '$';
      at += 2;
      continue;
    }
    std::string expression;
    size_t next;
    if (line[at + 1] == '(') {
      const size_t close = VlnFindClosingParenthesis(line, at + 1);
      if (close == std::string::npos) return Fail(56, u")", column + 1);
      expression = line.substr(at + 1, close - at);
      next = close + 1;
    } else {
      next = at + 1;
      while (next < line.size() && VlnIsWordChar(line[next])) ++next;
      if (next == at + 1) return Fail(41, u"", column);
      expression = line.substr(at, next - at);
    }
    if (const int status = flushLiteral(); status != 0) return status;
    TVlnCode piece;
    if (const int status = CompileExpression(expression, line[at + 1] == '(' ? column + 1 : column, piece); status != 0)
      return status;
    // A name whose code a template line does not read as a value (a
    // member, a table) is printed as the value of its expression.
    if (!piece.empty() && !VlnIsTemplateExpression(static_cast<uint8_t>(piece[0])) &&
        static_cast<uint8_t>(piece[0]) != CodeByte::Field && static_cast<uint8_t>(piece[0]) != CodeByte::FieldPath)
      piece = "(" + piece + ")";
    MoveFormatSuffix(piece);
    addPiece(piece);
    at = next;
  }
  return flushLiteral();
}

std::string TVlnCompiler::ConvertMarkup(const std::string& line, const std::string& defaultFont) {
  std::string result;
  size_t at = 0;
  while (at < line.size()) {
    if (line[at] != '<') {
      result += line[at++];
      continue;
    }
    const size_t close = line.find('>', at + 1);
    if (close == std::string::npos || close - at - 1 > 20) {
      result += line[at++];
      continue;
    }
    std::string tag = line.substr(at + 1, close - at - 1);
    std::string lower;
    for (char c : tag) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "b") {
      result += "$(bold(1))";
    } else if (lower == "/b") {
      result += "$(bold(0))";
    } else if (lower == "i") {
      result += "$(italic(1))";
    } else if (lower == "/i") {
      result += "$(italic(0))";
    } else if (!tag.empty() && tag[0] == '/') {
      result += "$(@" + defaultFont + ")";
    } else {
      result += "$(@" + tag + ")";
    }
    at = close + 1;
  }
  return result;
}
