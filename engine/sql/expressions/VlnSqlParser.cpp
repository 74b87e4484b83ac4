// The scanner and the syntax errors of the SQL parser.  The dialect keeps a
// few oddities that stored texts rely on: "-" is a name character (a-b is
// one identifier, a subtraction needs a blank before the minus), NUMERIC
// scans as NULL, "<>" and "<=>" both give the inequality token, an unclosed
// string or comment ends at the end of the text.  "||" is concatenation and
// a lone "|" its own token.
#include "engine/sql/expressions/VlnSqlParser.h"

#include <algorithm>

#include "engine/relations/session/VlnLocalSession.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"
#include "language/declarations/VlnClassLookup.h"
#include "language/vocabulary/VlnResWords.h"

namespace {

std::u16string Number16(int32_t value) { return hvAsciiToWide(std::to_string(value)); }

std::u16string SyntaxMessage(int16_t errorNumber, int32_t row, int32_t column, const std::u16string& argument) {
  return u"SQL syntax error at row " + Number16(row) + u", column " + Number16(column) + u": " +
         VlnErrorTextW(errorNumber, argument);
}

std::u16string UnexpectedMessage(const std::u16string& expected, int32_t row, int32_t column,
                                 const std::u16string& found) {
  return u"\"" + expected + u"\" expected at row " + Number16(row) + u", column " + Number16(column) +
         u".\r\n\"" + found + u"\" found";
}

constexpr int16_t kErrorCharacterRefused = 45;
// Only the number goes into ErrorNumber for this one; its message is worded by UnexpectedMessage,
// whereas SyntaxMessage fetches the text for its number through VlnErrorTextW.
constexpr int16_t kErrorTokenExpected = 56;

}  // namespace

// The argument is passed on as a copy, not moved, because SyntaxMessage reads it in the same call
// and C++ does not fix the order in which the two parameters are evaluated.
ESqlParser::ESqlParser(int16_t errorNumber, int32_t row, int32_t column, std::u16string argument,
                       std::u16string lineText)
    : ESqlParser(errorNumber, row, column, argument, std::move(lineText),
                 SyntaxMessage(errorNumber, row, column, argument)) {}

ESqlParser::ESqlParser(int16_t errorNumber, int32_t row, int32_t column, std::u16string argument,
                       std::u16string lineText, std::u16string message)
    : Exception(std::move(message)),
      ErrorNumber(errorNumber),
      Row(row),
      Column(column),
      Argument(std::move(argument)),
      LineText(std::move(lineText)),
      LineColumn(column) {}

// The expected text serves twice, as Argument and inside the message, so it is copied. The found
// text may be moved into its member because the base class, and with it the message, is complete
// by then.
EVlnSqlUnexpectedToken::EVlnSqlUnexpectedToken(std::u16string expectedText, int32_t row, int32_t column,
                                               std::u16string foundText, std::u16string lineText)
    : ESqlParser(kErrorTokenExpected, row, column, expectedText, std::move(lineText),
                 UnexpectedMessage(expectedText, row, column, foundText)),
      FoundText(std::move(foundText)) {}

bool SqlIsIdentifierStart(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == 196 || c == 214 || c == 220 || c == 228 ||
         c == 246 || c == 252;
}

// ß, digits, the hyphen and the underscore continue a name but cannot start one, so "x_1" is one
// identifier while "_x" is refused at its underscore.
bool SqlIsIdentifierChar(char16_t c) {
  return SqlIsIdentifierStart(c) || c == 223 || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
}

// The shape of a number is not checked here: "12:30" and "1_000" are each one token, and so is
// "1.2.3".
bool SqlIsNumberChar(char16_t c) { return (c >= u'0' && c <= u'9') || c == u'_' || c == u'.' || c == u':'; }

// SourceText and the two flags must be set before this call, since the first token is scanned
// here. ParameterCount is left as it is, so a second Start goes on numbering "?" where the first
// run stopped.
void TSqlParser::Start(TVlnLocalSession* session) {
  Session = session;
  Position = 1;
  NextToken();
}

// Position must already stand behind the token. Both indexes are 1-based: for "<=" in "a <= b"
// TokenStart is 3 and Position 5, which gives offset 2 and length 2.
void TSqlParser::SetToken(uint8_t code) {
  Token = code;
  TokenText.assign(SourceText, TokenStart - 1, Position - TokenStart);
}

void TSqlParser::SkipWhiteSpace() {
  while (!AtEnd(Position)) {
    const char16_t c = CharAt(Position);
    if (c != u' ' && c != 9 && c != 10 && c != 13) break;
    ++Position;
  }
}

// Stops on the line feed without consuming it; the white space skip of the next round in NextToken
// takes it. A carriage return alone does not end the comment.
void TSqlParser::SkipToLineEnd() {
  while (!AtEnd(Position) && CharAt(Position) != 10) ++Position;
}

void TSqlParser::SkipBlockComment() {
  // Position stands after "/*".
  while (!AtEnd(Position)) {
    if (CharAt(Position) == u'*' && !AtEnd(Position + 1) && CharAt(Position + 1) == u'/') {
      Position += 2;
      return;
    }
    ++Position;
  }
}

// Builds TokenText itself, because SetToken would copy the raw source with its quotes. In 'It''s'
// the first inner quote is followed by another, so one quote is added and both are passed; the
// last quote has no twin and ends the loop, leaving It's.
void TSqlParser::ReadQuoted(char16_t quote) {
  // Position stands after the opening quote; a doubled quote is one quote.
  std::u16string content;
  while (!AtEnd(Position)) {
    const char16_t c = CharAt(Position++);
    if (c != quote) {
      content += c;
    } else if (NextIs(quote)) {
      content += quote;
      ++Position;
    } else {
      break;
    }
  }
  TokenText = std::move(content);
}

// A bracket name has no escape: "[a]]b]" gives the name a, and the second "]" is then refused as a
// character of its own.
void TSqlParser::ReadBracketName() {
  const int32_t first = Position;
  while (!AtEnd(Position) && CharAt(Position) != u']') ++Position;
  TokenText.assign(SourceText, first - 1, Position - first);
  // An unclosed name leaves Position one past the end; stepping further would break the limit that
  // the other scanner methods keep.
  if (!AtEnd(Position)) ++Position;
}

void TSqlParser::ReadIdentifierChars() {
  while (!AtEnd(Position) && SqlIsIdentifierChar(CharAt(Position))) ++Position;
}

char16_t TSqlParser::DecimalSeparator() const {
  // Going through unsigned char keeps a separator above 127 from being sign-extended into a
  // different UTF-16 unit. Without a session the comma is used.
  return Session ? static_cast<char16_t>(static_cast<unsigned char>(Session->GetDecimalSeparator())) : u',';
}

void TSqlParser::ReadNumber() {
  // The separator is accepted in addition to the dot, which is a number character anyway. With the
  // flag set and a comma as separator, "1,5" and "1.5" are each one number; without it "1,5" is
  // three tokens.
  const char16_t separator = LocalDecimalSeparator ? DecimalSeparator() : u'.';
  while (!AtEnd(Position) && (SqlIsNumberChar(CharAt(Position)) || CharAt(Position) == separator)) ++Position;
  // An exponent only when digits follow, so that 1e or 2Else do not swallow
  // a letter that starts the next token.
  if (NextIs(u'E') || NextIs(u'e')) {
    // The look-ahead runs on its own index and Position moves only once a digit is found. In
    // "3E+2" it passes E and the plus and finds 2; in "3E+x" it finds no digit, so the number ends
    // at 3 and E starts an identifier.
    int32_t digits = Position + 1;
    if (!AtEnd(digits) && (CharAt(digits) == u'+' || CharAt(digits) == u'-')) ++digits;
    if (!AtEnd(digits) && CharAt(digits) >= u'0' && CharAt(digits) <= u'9') {
      Position = digits;
      while (!AtEnd(Position) && CharAt(Position) >= u'0' && CharAt(Position) <= u'9') ++Position;
    }
  }
  SetToken(SqlToken::Number);
}

void TSqlParser::RefuseCharacter() const {
  // The character is taken from TokenStart, since Position has already moved past it. For ":1"
  // this reports the colon, not the digit.
  RaiseError(kErrorCharacterRefused, std::u16string(1, CharAt(TokenStart)));
}

// Each round either sets a token and returns, raises an error, or skips a comment and starts
// again, so comments do not reach the grammar. The first character is consumed before the switch;
// the NextIs tests therefore look at the second one.
void TSqlParser::NextToken() {
  for (;;) {
    SkipWhiteSpace();
    TokenStart = Position;
    // TokenStart is then one past the last character, so an error at the end reports the column
    // behind the text.
    if (AtEnd(Position)) {
      Token = SqlToken::EndOfStatement;
      TokenText.clear();
      return;
    }
    const char16_t c = CharAt(Position++);
    switch (c) {
      case u'(': return SetToken(SqlToken::OpenParen);
      case u')': return SetToken(SqlToken::CloseParen);
      case u'*': return SetToken(SqlToken::Asterisk);
      case u'+': return SetToken(SqlToken::Plus);
      case u',': return SetToken(SqlToken::Comma);
      case u'.': return SetToken(SqlToken::Dot);
      case u';': return SetToken(SqlToken::Semicolon);
      case u'=': return SetToken(SqlToken::Equal);
      case u'!':
        if (NextIs(u'=')) {
          ++Position;
          return SetToken(SqlToken::NotEqual);
        }
        return SetToken(SqlToken::Exclamation);
      case u'<': {
        uint8_t code = SqlToken::Less;
        if (NextIs(u'=')) {
          ++Position;
          code = SqlToken::LessEqual;
        }
        // Tested after the "=" and not as its alternative, so that "<=>" passes both tests and
        // ends as one inequality token.
        if (NextIs(u'>')) {
          ++Position;
          code = SqlToken::NotEqual;
        }
        return SetToken(code);
      }
      case u'>':
        if (NextIs(u'=')) {
          ++Position;
          return SetToken(SqlToken::GreaterEqual);
        }
        return SetToken(SqlToken::Greater);
      // Reached only when the minus does not continue an identifier: "a--b" is one name, while "a
      // --b" is the name a and a comment.
      case u'-':
        if (NextIs(u'-')) {
          SkipToLineEnd();
          continue;
        }
        return SetToken(SqlToken::Minus);
      case u'/':
        if (NextIs(u'/')) {
          SkipToLineEnd();
          continue;
        }
        if (NextIs(u'*')) {
          ++Position;
          SkipBlockComment();
          continue;
        }
        return SetToken(SqlToken::Slash);
      case u'|':
        if (NextIs(u'|')) {
          ++Position;
          // Shares its code with "+", so only TokenText tells a concatenation from an addition.
          return SetToken(SqlToken::Plus);
        }
        return SetToken(SqlToken::Bar);
      case u'\'':
        ReadQuoted(u'\'');
        Token = SqlToken::String;
        return;
      case u'"':
        ReadQuoted(u'"');
        Token = SqlToken::Name;
        return;
      case u'[':
        ReadBracketName();
        Token = SqlToken::Name;
        return;
      case u'$':
        ReadIdentifierChars();
        Token = SqlToken::Name;
        // TokenStart is the 1-based index of "$" and so the 0-based offset of the character after
        // it. "$name" at the start gives offset 1 and length 6 - 1 - 1 = 4. A lone "$" gives an
        // empty name; at the end of the text the offset equals the size, which assign accepts.
        TokenText.assign(SourceText, TokenStart, Position - TokenStart - 1);
        return;
      case u':':
        // RefuseCharacter throws, so the lines below see a colon followed by a letter. A digit is
        // not enough: ":1" is refused.
        if (PositionalParameters || AtEnd(Position) || !SqlIsIdentifierStart(CharAt(Position))) RefuseCharacter();
        ReadIdentifierChars();
        Token = SqlToken::Colon;
        TokenText.assign(SourceText, TokenStart, Position - TokenStart - 1);
        return;
      case u'?':
        if (!PositionalParameters) RefuseCharacter();
        ++ParameterCount;
        Token = SqlToken::Colon;
        TokenText = u"Param" + Number16(ParameterCount);
        return;
      default:
        break;
    }
    if (c >= u'0' && c <= u'9') return ReadNumber();
    if (SqlIsIdentifierStart(c)) {
      ReadIdentifierChars();
      SetToken(SqlToken::Identifier);
      // The look-up replaces just the code; TokenText keeps the spelling of the source. Quoted and
      // bracketed names do not come through here, so [select] stays a name.
      const int word = SqlFindReservedWord(TokenText);
      if (word >= 0) Token = static_cast<uint8_t>(word);
      return;
    }
    RefuseCharacter();
  }
}

void TSqlParser::CheckToken(uint8_t code) {
  if (Token == code) return;
  throw EVlnSqlUnexpectedToken(hvAnsiToWide(SqlTokenDisplayText(code)), GetRow(), GetColumn(), TokenText,
                               GetCurrentLine());
}

void TSqlParser::Expect(uint8_t code) {
  CheckToken(code);
  NextToken();
}

void TSqlParser::CheckName() {
  if (Token == SqlToken::Identifier || Token == SqlToken::Name || Token == SqlToken::String) return;
  // The token cannot be a Name at this point, so this call always throws; it is used for its error
  // with the display text of <name>.
  CheckToken(SqlToken::Name);
}

// Holds one state, and a second call overwrites the first. The current token is saved with its
// text, so RestoreState need not scan again, but SourceText must not change in between.
void TSqlParser::SaveState() {
  SavedPosition = Position;
  SavedToken = Token;
  SavedTokenText = TokenText;
  SavedTokenStart = TokenStart;
}

void TSqlParser::RestoreState() {
  Position = SavedPosition;
  Token = SavedToken;
  TokenText = SavedTokenText;
  TokenStart = SavedTokenStart;
}

// Counts line feeds before the token on each call, so the scanner keeps no row counter. The clamp
// covers TokenStart 0, its value before Start, which gives row 1.
int32_t TSqlParser::GetRow() const {
  const int32_t before = std::clamp<int32_t>(TokenStart - 1, 0, static_cast<int32_t>(SourceText.size()));
  return 1 + static_cast<int32_t>(std::count(SourceText.begin(), SourceText.begin() + before, u'\n'));
}

int32_t TSqlParser::GetColumn() const {
  const int32_t before = std::clamp<int32_t>(TokenStart - 1, 0, static_cast<int32_t>(SourceText.size()));
  // The search starts before the token, and offset 0 is handled apart because before - 1 would
  // turn into npos and search the whole text. For b in "a\n  b" the offset is 4 and the line feed
  // is at 1, hence column 3.
  const size_t lineFeed = before == 0 ? std::u16string::npos : SourceText.rfind(u'\n', before - 1);
  return lineFeed == std::u16string::npos ? before + 1 : before - static_cast<int32_t>(lineFeed);
}

std::u16string TSqlParser::GetCurrentLine() const {
  const int32_t size = static_cast<int32_t>(SourceText.size());
  const int32_t before = std::clamp<int32_t>(TokenStart - 1, 0, size);
  const size_t lineFeed = before == 0 ? std::u16string::npos : SourceText.rfind(u'\n', before - 1);
  const int32_t first = lineFeed == std::u16string::npos ? 0 : static_cast<int32_t>(lineFeed) + 1;
  int32_t last = first;
  while (last < size && SourceText[last] != 13 && SourceText[last] != 10) ++last;
  // An empty line yields its line-end character instead of an empty string, unless the text ends
  // there.
  if (last == first && first < size) ++last;
  return SourceText.substr(first, last - first);
}

void TSqlParser::RaiseError(int16_t errorNumber, const std::u16string& argument) const {
  throw ESqlParser(errorNumber, GetRow(), GetColumn(), argument, GetCurrentLine());
}

// The results go through locals, so group and token stay untouched when the word is unknown or not
// callable from SQL.
bool TSqlParser::IsEngineFunction(std::u16string_view name, uint8_t& group, uint8_t& token) {
  uint8_t foundGroup = 0, foundToken = 0;
  int number = 0;
  if (!VlnFindResWord(name, foundGroup, foundToken, &number)) return false;
  if (VlnResWordUsageClass(number) != kResWordSqlFunction) return false;
  group = foundGroup;
  token = foundToken;
  return true;
}

int TSqlParser::FindAggregateClass(std::u16string_view name) { return VlnFindAggregateClass(hvWideToAnsi(name)); }
