// The SQL parser's lower half: the parser object's state, the scanner that
// turns the UTF-16 text into one token at a time, the positions that error
// messages report, the lookups in the dialect's tables and the two
// exceptions through which every syntax error leaves the parser.
//
// Invariants: the grammar sees exactly one current token (`Token`,
// `TokenText`, `TokenStart`) and asks for the next when it has consumed it;
// there is no token list, and one saved state is the only way back.
// `Position` is the 1-based index of the next character to read and never
// passes one past the end of `SourceText`; every read is bounds-checked, so
// any text scans to <end of statement> or an ESqlParser, never past its end.
// Once at the end, every further NextToken returns <end of statement> again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/sql/expressions/VlnSqlKeywords.h"
#include "foundation/hvObject.h"

class TVlnLocalSession;
class TVlnExpression;
class TVlnSearchCondition;
class TVlnSqlCommand;
class TVlnSqlQuery;

// A syntax error: the engine error number with its argument, where it
// happened, and the source line for the caller's error record.
class ESqlParser : public Exception {
 public:
  ESqlParser(int16_t errorNumber, int32_t row, int32_t column, std::u16string argument, std::u16string lineText);
  int16_t ErrorNumber;
  int32_t Row;
  int32_t Column;
  std::u16string Argument;
  std::u16string LineText;
  int32_t LineColumn;

 protected:
  // For subclasses that word their own message.
  ESqlParser(int16_t errorNumber, int32_t row, int32_t column, std::u16string argument, std::u16string lineText,
             std::u16string message);
};

// A token other than the required one: error 56 with the expected token's
// display text as argument, and the text of the token found.
class EVlnSqlUnexpectedToken : public ESqlParser {
 public:
  EVlnSqlUnexpectedToken(std::u16string expectedText, int32_t row, int32_t column, std::u16string foundText,
                         std::u16string lineText);
  std::u16string FoundText;
};

class TSqlParser : public TObject {
 public:
  TSqlParser() = default;

  // Set by every parse entry point; not owned.  May be null for texts that
  // need neither tables nor the session's decimal separator.
  TVlnLocalSession* Session = nullptr;
  // true: "?" is a parameter and ":" is refused; false: ":name" is a
  // parameter and "?" is refused.
  bool PositionalParameters = false;
  // true: the session's decimal separator is a number character too.
  bool LocalDecimalSeparator = false;
  std::u16string SourceText;
  int32_t ParameterCount = 0;
  int32_t Position = 0;
  std::u16string TokenText;
  int32_t TokenStart = 0;
  uint8_t Token = 0;

  // Stores the session, starts at the first character and reads the first
  // token.
  void Start(TVlnLocalSession* session);

  // Expression entry points (VlnSqlExpressionParser.cpp).  Start, then one
  // search condition; the caller then calls ExpectEndOfStatement.
  std::unique_ptr<TVlnSearchCondition> ParseSearchCondition(TVlnLocalSession* session);
  // One search condition or value expression from the current token.
  std::unique_ptr<TVlnSearchCondition> ParseCondition();
  std::unique_ptr<TVlnExpression> ParseExpression();
  // <end of statement> is required (a ";" is not accepted).
  void ExpectEndOfStatement();

  // Statement entry points (VlnSqlStatementParser.cpp).  Start, then one
  // statement; the caller owns what is returned.
  std::unique_ptr<TVlnSqlCommand> ParseFirstStatement(TVlnLocalSession* session);
  // The next statement, or nullptr at <end of statement>.
  std::unique_ptr<TVlnSqlCommand> ParseNextStatement(TVlnLocalSession* session);
  // A query from the current token; stores the session.
  std::unique_ptr<TVlnSqlQuery> ParseQuery(TVlnLocalSession* session);
  // The rules as parts of a larger text: the nesting depth carries on.
  std::unique_ptr<TVlnSearchCondition> ReadCondition();
  std::unique_ptr<TVlnExpression> ReadExpression();
  std::unique_ptr<TVlnSqlQuery> ReadQuery();
  // How deeply the expression rules are nested; bounded so that any text
  // ends in an error rather than exhausting the stack.
  int32_t NestingDepth = 0;
  // The deepest NestingDepth has been since it was last set back.
  int32_t NestingPeak = 0;
  static constexpr int32_t kMaxNestingDepth = 200;
  void NextToken();
  // Raises EVlnSqlUnexpectedToken for the code unless the current token has
  // it; does not advance.
  void CheckToken(uint8_t code);
  void Expect(uint8_t code);
  // An identifier, a name or a string; else the unexpected-token error for
  // <name of table, index, column etc.>.
  void CheckName();
  void SaveState();
  void RestoreState();

  int32_t GetRow() const;
  int32_t GetColumn() const;
  std::u16string GetCurrentLine() const;

  // Raises ESqlParser with the number and argument at the current token.
  [[noreturn]] void RaiseError(int16_t errorNumber, const std::u16string& argument) const;

  static uint8_t FindTypeName(std::u16string_view name) { return SqlFindTypeName(name); }
  static std::string TypeNameOf(uint8_t sqlType) { return SqlTypeNameOf(sqlType); }
  static uint8_t EngineColumnType(uint8_t sqlType) { return SqlEngineColumnType(sqlType); }
  static uint8_t FindFunction(std::u16string_view name) { return SqlFindFunction(name); }
  static int FunctionIndex(uint8_t functionId) { return SqlFunctionIndex(functionId); }
  static std::string TokenDisplayText(uint8_t code) { return SqlTokenDisplayText(code); }
  // true, with the vocabulary group and token, when the name is a built-in
  // function of the language that SQL may call (usage class 1).
  static bool IsEngineFunction(std::u16string_view name, uint8_t& group, uint8_t& token);
  // The class id of a user aggregate class of the language (members Reset
  // and Calculate); 0 when the name is none.
  static int FindAggregateClass(std::u16string_view name);

 private:
  bool AtEnd(int32_t position) const { return position < 1 || position > static_cast<int32_t>(SourceText.size()); }
  char16_t CharAt(int32_t position) const { return SourceText[position - 1]; }
  bool NextIs(char16_t c) const { return !AtEnd(Position) && CharAt(Position) == c; }
  void SkipWhiteSpace();
  void SkipToLineEnd();
  void SkipBlockComment();
  void SetToken(uint8_t code);
  void ReadQuoted(char16_t quote);
  void ReadBracketName();
  void ReadIdentifierChars();
  void ReadNumber();
  char16_t DecimalSeparator() const;
  [[noreturn]] void RefuseCharacter() const;

  int32_t SavedPosition = 0;
  uint8_t SavedToken = 0;
  std::u16string SavedTokenText;
  int32_t SavedTokenStart = 0;
};

// Counts one level of rule nesting for as long as it lives; past
// kMaxNestingDepth it raises error 60, so that any text ends in an error
// rather than exhausting the stack.
class TSqlNesting {
 public:
  explicit TSqlNesting(TSqlParser& parser);
  ~TSqlNesting();
  TSqlNesting(const TSqlNesting&) = delete;
  TSqlNesting& operator=(const TSqlNesting&) = delete;

 private:
  TSqlParser& parser_;
};

// The scanner's character classes, on UTF-16 units.
bool SqlIsIdentifierStart(char16_t c);  // A-Z, a-z, Ä Ö Ü ä ö ü
bool SqlIsIdentifierChar(char16_t c);   // those, ß, 0-9, "-", "_"
bool SqlIsNumberChar(char16_t c);       // 0-9, "_", ".", ":"
