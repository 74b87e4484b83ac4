// The declaration parser: lists of names with a type and optional array
// dimensions, as they stand in the parameter lists of member descriptions
// and in the declaration lines of modules, and the small tokenizer of single
// declaration lines.
//
// Texts are 8-bit (Windows-1252).  The parser reads its stream one byte at a
// time and keeps the line number (from 0), the column (1 for the first
// character of a line) and the text of the current line, so that every
// EParser it raises names the place of the token that failed.  Type names
// resolve through the parser's TEasyContext, which knows the built-in type
// names and the classes declared to it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/hvObject.h"
#include "foundation/hvStream.h"

// Character classes of declarations: letters are A-Z, Ä, Ö, Ü and ß in
// either case; name characters add the digits, "-" and "_".
bool EasyIsLetter(unsigned char c);
bool EasyIsNameChar(unsigned char c);
// 1 to 40 characters, a letter first, then name characters.
bool EasyIsIdentifier(const std::string& text);
// A first character that is no letter, and every later one that is no name
// character, replaced by "_".
std::string EasyMakeIdentifier(const std::string& text);

// Tokens of declarations.
enum TEasyToken : uint8_t {
  etUses = 1,
  etProcedure = 2,
  etEndProc = 3,
  etOpen = 4,
  etColon = 5,
  etSemicolon = 6,
  etComment = 7,
  etName = 8,
  etVarDef = 9,
  etComma = 10,
  etClose = 11,
  etLineBreak = 12,
  etEnd = 13,
  etEqual = 14,
  etLessEqual = 15,
  etLess = 16,
  etGreater = 17,
  etGreaterEqual = 18,
  etMinus = 19,
  etPlus = 20,
  etNumber = 21,
  etTime = 22,        // of EasyNextDeclToken only
  etDate = 23,        // of EasyNextDeclToken only
  etAssign = 24,
  etHash = 25,
  etNotEqual = 26,
  etVar = 27,
  etDot = 28,
  etQuoted = 29,
  etStar = 30,
  etSlash = 31,
  etDllProc = 32,
  etOpenBracket = 33,
  etCloseBracket = 34,
  etLibrary = 35,
  etConst = 37,
  etUnderscore = 38,
  etBang = 39,
  etQuestion = 40,
  etInclude = 41,
  etBackslash = 42,
};

// One token of a declaration line after spaces and tabs: ":" 5, ";" 6,
// "=" 14, a name 8, a number text (digits, "." and ":") 22 with a colon, 21
// with at most one dot, 23 with two dots, else 0; a quoted text 29 with the
// text without its quotes; any other character 0 with an empty text (the
// position passes it).  The text is cut to maximumLength.
int EasyNextDeclToken(const std::string& line, int32_t& position, std::string& text, size_t maximumLength);
// The value of a number token: 21 the number ("." as decimal separator),
// 22 the time of day in minutes since midnight, 23 the day number of the
// date (0 when it is none).  EConvertError "Unknown token" for any other
// token, EConvertError for a number text that is no number.
double EasyDeclTokenValue(const std::string& text, int token);

// The error numbers of EParser.
constexpr int kEasyUnexpectedCharacter = 45;
constexpr int kEasyUnknownType = 50;
constexpr int kEasyKeywordExpected = 56;
constexpr int kEasySyntaxError = 102;
constexpr int kEasyTooManyDimensions = 171;

class EParser : public Exception {
 public:
  // The message is the engine's message of the number with the argument;
  // empty for the syntax error.
  EParser(int errorNumber, const std::string& argument, int32_t line, int32_t column, std::string lineText);
  int ErrorNumber() const { return errorNumber_; }
  int32_t Line() const { return line_; }
  int32_t Column() const { return column_; }
  const std::string& LineText() const { return lineText_; }
  const std::string& Argument() const { return argument_; }

 private:
  int errorNumber_;
  int32_t line_;
  int32_t column_;
  std::string lineText_;
  std::string argument_;
};

class TEasyClass : public TObject {
 public:
  TEasyClass(std::string name, uint16_t typeCode, uint16_t size)
      : Name(std::move(name)), TypeCode(typeCode), Size(size) {}
  std::string Name;
  uint16_t TypeCode;
  uint16_t Size;
};

// The type names a declaration may use: the built-in ones ("Real",
// "Number", "Integer", "Time", "Date", "DateTime", "String", "Object") and
// the classes declared to it.
class TEasyContext : public TObject {
 public:
  TEasyContext();
  // 0 for an unknown name; compared without regard to case.
  uint16_t TypeCode(const std::string& name) const;
  void AddClass(const std::string& name, uint16_t typeCode, uint16_t size);
  const std::vector<std::unique_ptr<TEasyClass>>& Types() const { return types_; }
  const std::vector<std::unique_ptr<TEasyClass>>& Classes() const { return classes_; }

 private:
  std::vector<std::unique_ptr<TEasyClass>> types_;
  std::vector<std::unique_ptr<TEasyClass>> classes_;
};

constexpr int kEasyMaxNameLength = 40;
constexpr int kEasyMaxDimensions = 10;

// One name of a declaration.  An open array "[]" has one dimension of -1.
struct TEasyDeclaredName {
  std::string Name;  // at most 40 characters
  uint8_t ByReference = 0;
  uint16_t TypeCode = 0;
  int32_t DimensionCount = 0;
  std::array<int32_t, kEasyMaxDimensions> Dimensions{};
};

class TEasyParser : public TObject {
 public:
  // The stream is the caller's and must outlive the parser.
  explicit TEasyParser(ThvStream* stream);

  // Back to line 0; reads the first character and the first token.
  void Start();
  // Reads one token; false at the end of the text.  EParser for a character
  // that starts no token and for a quoted text without its closing quote.
  bool NextToken();
  // Reads declarations from the current token on and appends one declared
  // name per name read.
  void ParseVarDecl(std::vector<TEasyDeclaredName>& names);

  uint8_t Token() const { return token_; }
  // The characters read for the token, blanks before it included.
  const std::string& TokenText() const { return tokenText_; }
  // The name, the number text, the quoted text with both quotes, or the
  // comment with its two dots.
  const std::string& TokenValue() const { return tokenValue_; }
  double NumberValue() const { return numberValue_; }
  int32_t Line() const { return line_; }
  int32_t Column() const { return column_; }
  const std::string& LineText() const { return lineText_; }
  TEasyContext& Context() { return *context_; }

 private:
  void ReadChar();
  void TakeChar();
  [[noreturn]] void Raise(int number, const std::string& argument) const;
  void Expect(uint8_t token);

  ThvStream* stream_;
  std::unique_ptr<TEasyContext> context_;
  uint8_t token_ = etComment;
  std::string tokenText_;
  std::string tokenValue_;
  double numberValue_ = 0;
  unsigned char current_ = ' ';
  bool atEnd_ = false;
  bool afterCarriageReturn_ = false;
  bool newLinePending_ = false;
  int32_t line_ = 0;
  int32_t column_ = 0;
  std::string lineText_;
  // Where the current token began.
  int32_t tokenLine_ = 0;
  int32_t tokenColumn_ = 0;
};

// Parses declarations from a text (a new parser over it).
void EasyParseDeclarations(const std::string& text, std::vector<TEasyDeclaredName>& names);
