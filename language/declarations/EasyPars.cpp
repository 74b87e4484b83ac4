// The declaration parser; see EasyPars.h.
#include "language/declarations/EasyPars.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/session/VlnParse.h"
#include "foundation/VlnCollation.h"
#include "foundation/VlnDate.h"
#include "foundation/VlnDateText.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemoryStream.h"

namespace {

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

struct Keyword {
  const char* name;
  uint8_t token;
};

// Order matters where two spellings share a token: KeywordName returns the first entry, so
// messages name PROCEDURE and ENDPROC rather than the German forms.
constexpr Keyword kKeywords[] = {
    {"PROCEDURE", etProcedure}, {"PROZEDUR", etProcedure}, {"VARDEF", etVarDef},   {"USES", etUses},
    {"VAR", etVar},             {"ENDPROC", etEndProc},    {"ENDPROZ", etEndProc}, {"DLLPROC", etDllProc},
    {"LIBRARY", etLibrary},     {"CONST", etConst},        {"INCLUDE", etInclude},
};

// Compares in upper case, so "endproc" and "ENDPROC" give the same token. A word outside the table
// is a plain name; type names such as "Integer" therefore arrive as etName and are resolved later
// by the context.
uint8_t KeywordToken(const std::string& name) {
  const std::string upper = VlnUpperCaseShort(name);
  for (const Keyword& k : kKeywords)
    if (upper == k.name) return k.token;
  return etName;
}

// The first keyword of a token, for the "expected" message.
const char* KeywordName(uint8_t token) {
  for (const Keyword& k : kKeywords)
    if (k.token == token) return k.name;
  // Null tells Expect that the token is no keyword, which makes it raise the plain syntax error.
  return nullptr;
}

struct Operator {
  char first;
  char second;  // 0 for a one-character token
  uint8_t token;
};

// Two-character operators first.
constexpr Operator kOperators[] = {
    {'<', '=', etLessEqual}, {'>', '=', etGreaterEqual}, {'<', '>', etNotEqual}, {':', '=', etAssign},
    {';', 0, etSemicolon},   {',', 0, etComma},          {'(', 0, etOpen},        {')', 0, etClose},
    {'=', 0, etEqual},       {':', 0, etColon},          {'<', 0, etLess},        {'>', 0, etGreater},
    {'#', 0, etHash},        {'-', 0, etMinus},          {'+', 0, etPlus},        {'*', 0, etStar},
    {'/', 0, etSlash},       {'\\', 0, etBackslash},     {'[', 0, etOpenBracket}, {']', 0, etCloseBracket},
    {'_', 0, etUnderscore},  {'!', 0, etBang},           {'?', 0, etQuestion},
};

// Accepts the text only when the number uses it up: for "1.2.3" the conversion stops at the second
// dot and the result is false. The finite test is needed because from_chars also reads "inf" and
// "nan".
bool ParseDouble(const std::string& text, double& value) {
  if (text.empty()) return false;
  const char* last = text.data() + text.size();
  auto [end, ec] = std::from_chars(text.data(), last, value, std::chars_format::fixed);
  return ec == std::errc() && end == last && std::isfinite(value);
}

}  // namespace

bool EasyIsLetter(unsigned char c) { return VlnIsLetter(c); }

bool EasyIsNameChar(unsigned char c) { return EasyIsLetter(c) || IsDigit(c) || c == '-' || c == '_'; }

bool EasyIsIdentifier(const std::string& text) { return VlnIsIdentifier(text); }

// Replaces byte for byte, so the length stays as it was and an empty text stays empty.
std::string EasyMakeIdentifier(const std::string& text) {
  std::string result = text;
  for (size_t i = 0; i < result.size(); ++i) {
    const auto c = static_cast<unsigned char>(result[i]);
    if (i == 0 ? !EasyIsLetter(c) : !EasyIsNameChar(c)) result[i] = '_';
  }
  return result;
}

int EasyNextDeclToken(const std::string& line, int32_t& position, std::string& text, size_t maximumLength) {
  text.clear();
  // Positions count from 1. One below 1 is treated as the end of the line, which gives token 0 and
  // an empty text.
  size_t i = position < 1 ? line.size() : static_cast<size_t>(position) - 1;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  int token = 0;
  if (i < line.size()) {
    const auto c = static_cast<unsigned char>(line[i]);
    // The default end lies one character on, so a character that starts no token is still passed
    // and a caller's loop moves forward.
    size_t end = i + 1;
    if (c == ':' || c == ';' || c == '=') {
      token = c == ':' ? etColon : c == ';' ? etSemicolon : etEqual;
      text = line.substr(i, 1);
    } else if (EasyIsLetter(c)) {
      while (end < line.size() && EasyIsNameChar(static_cast<unsigned char>(line[end]))) ++end;
      token = etName;
      text = line.substr(i, end - i);
    } else if (IsDigit(c)) {
      while (end < line.size() && (IsDigit(static_cast<unsigned char>(line[end])) || line[end] == '.' ||
                                   line[end] == ':'))
        ++end;
      text = line.substr(i, end - i);
      const auto dots = std::count(text.begin(), text.end(), '.');
      token = text.find(':') != std::string::npos ? etTime : dots <= 1 ? etNumber : dots == 2 ? etDate : 0;
    } else if (c == '\'' || c == '"') {
      const size_t close = line.find(static_cast<char>(c), i + 1);
      // Without a closing quote the rest of the line is the text; unlike TEasyParser::NextToken,
      // this tokenizer raises no error for it.
      const size_t last = close == std::string::npos ? line.size() : close;
      text = line.substr(i + 1, last - i - 1);
      end = close == std::string::npos ? line.size() : close + 1;
      token = etQuoted;
    }
    i = end;
  }
  position = static_cast<int32_t>(i) + 1;
  // Cut only after the position is set, so the next call starts behind the whole token and not
  // within its cut-off tail.
  if (text.size() > maximumLength) text.resize(maximumLength);
  return token;
}

double EasyDeclTokenValue(const std::string& text, int token) {
  double value = 0;
  switch (token) {
    case etNumber:
      if (!ParseDouble(text, value)) throw EConvertError("\"" + text + "\" is not a valid floating point value");
      return value;
    case etTime: {
      int32_t minutes = 0;
      if (VlnStrToTimeMinutes(text, minutes) != 0) throw EConvertError("\"" + text + "\" is not a valid time");
      return minutes;
    }
    case etDate: {
      int32_t packed = 0;
      // An impossible date gives 0, whereas a malformed number or time throws.
      if (VlnStrToDate(text, packed) != 0 || packed == 0) return 0;
      return VlnDateToDays(packed);
    }
    default:
      throw EConvertError("Unknown token");
  }
}

EParser::EParser(int errorNumber, const std::string& argument, int32_t line, int32_t column, std::string lineText)
    : Exception(errorNumber == kEasySyntaxError ? std::u16string() : VlnErrorTextW(errorNumber, hvAnsiToWide(argument))),
      errorNumber_(errorNumber),
      line_(line),
      column_(column),
      lineText_(std::move(lineText)),
      argument_(argument) {}

TEasyContext::TEasyContext() {
  // Real and Number share code 2, so a declared name does not show which of the two words was
  // written.
  static constexpr struct {
    const char* name;
    uint16_t code;
  } kBuiltIn[] = {{"Real", 2},   {"Number", 2},   {"Integer", 1}, {"Time", 4},
                  {"Date", 5},   {"DateTime", 6}, {"String", 3},  {"Object", 7}};
  for (const auto& t : kBuiltIn) types_.push_back(std::make_unique<TEasyClass>(t.name, t.code, 0));
}

// Searches the built-in types before the classes, so a class named like a built-in type is not
// found. AddClass does not check for duplicates; the first class of a name wins. Since 0 means
// unknown, a class needs a code other than 0.
uint16_t TEasyContext::TypeCode(const std::string& name) const {
  const std::string upper = VlnUpperCaseShort(name);
  for (const auto* list : {&types_, &classes_})
    for (const auto& t : *list)
      if (VlnUpperCaseShort(t->Name) == upper) return t->TypeCode;
  return 0;
}

void TEasyContext::AddClass(const std::string& name, uint16_t typeCode, uint16_t size) {
  classes_.push_back(std::make_unique<TEasyClass>(name, typeCode, size));
}

TEasyParser::TEasyParser(ThvStream* stream) : stream_(stream), context_(std::make_unique<TEasyContext>()) {}

// Keeps one character of look-ahead in current_, with line_ and column_ giving the place of that
// character. NextToken relies on this: the character that starts a token is already read and
// counted when it is called.
void TEasyParser::ReadChar() {
  unsigned char c = 0;
  // The end is sticky until Start(). Returning here leaves a pending line break unapplied, so for
  // "x\n" the line stays 0 and its text stays "x".
  if (atEnd_ || stream_ == nullptr || stream_->Read(&c, 1) != 1) {
    atEnd_ = true;
    current_ = 0;
    return;
  }
  current_ = c;
  // The LF of a CR LF pair belongs to the break the CR has already announced; counted again, it
  // would end a second line.
  if (c == '\n' && afterCarriageReturn_) {
    afterCarriageReturn_ = false;
    return;
  }
  // The line ends with its break: the next line starts with the character
  // after it, so an error at the last token of a line still shows that line.
  if (newLinePending_) {
    lineText_.clear();
    ++line_;
    column_ = 0;
    newLinePending_ = false;
  }
  if (c == '\r' || c == '\n') {
    newLinePending_ = true;
  } else {
    // A tab adds two blanks to the text but one to the column, so behind a tab the column is no
    // index into the line text: in "\tX" the X has column 2 but is the third character shown.
    if (c == '\t') lineText_ += "  ";
    else lineText_ += static_cast<char>(c);
    ++column_;
  }
  afterCarriageReturn_ = c == '\r';
}

// Adds to both texts. The blanks before a token go through NextToken's own loop instead, which is
// why they appear in the token text but not in its value.
void TEasyParser::TakeChar() {
  tokenText_ += static_cast<char>(current_);
  tokenValue_ += static_cast<char>(current_);
  ReadChar();
}

// Reports where the token began, not how far reading has come. The line text reaches only to the
// look-ahead character: for an unknown type in "X: Widget foo" it is "X: Widget ".
void TEasyParser::Raise(int number, const std::string& argument) const {
  throw EParser(number, argument, tokenLine_, tokenColumn_, lineText_);
}

// Resets the parser's own state but does not seek the stream, so the caller must have placed it at
// the start of the text.
void TEasyParser::Start() {
  line_ = 0;
  column_ = 0;
  lineText_.clear();
  atEnd_ = false;
  afterCarriageReturn_ = false;
  newLinePending_ = false;
  ReadChar();
  NextToken();
}

bool TEasyParser::NextToken() {
  tokenText_.clear();
  tokenValue_.clear();
  numberValue_ = 0;
  while (!atEnd_ && (current_ == ' ' || current_ == '\t')) {
    tokenText_ += static_cast<char>(current_);
    ReadChar();
  }
  // Taken after the blanks and before the first TakeChar, so it is the place of the token's first
  // character. At the end of the text the column is still that of the last character: 3 for "VAR".
  tokenLine_ = line_;
  tokenColumn_ = column_;
  if (atEnd_) {
    token_ = etEnd;
    return false;
  }
  const unsigned char c = current_;
  // "$" may only begin a name, while "-" may stand within one: "a-1" is one name, "a$b" is the two
  // names "a" and "$b".
  if (EasyIsLetter(c) || c == '$') {
    TakeChar();
    while (!atEnd_ && EasyIsNameChar(current_)) TakeChar();
    token_ = KeywordToken(tokenValue_);
    return true;
  }
  if (IsDigit(c)) {
    while (!atEnd_ && (IsDigit(current_) || current_ == '.')) TakeChar();
    // Digits and dots: the leading number of the text ("1.2.3" is 1.2).
    const char* last = tokenValue_.data() + tokenValue_.size();
    std::from_chars(tokenValue_.data(), last, numberValue_, std::chars_format::fixed);
    token_ = etNumber;
    return true;
  }
  if (c == '\'' || c == '"') {
    // The other kind of quote and line breaks are ordinary content here, and there is no escape: a
    // doubled quote ends one text and begins the next.
    TakeChar();
    while (!atEnd_ && current_ != c) TakeChar();
    // The place raised is that of the opening quote, since tokenLine_ and tokenColumn_ were set
    // before the text was read.
    if (atEnd_) Raise(kEasySyntaxError, std::string());
    TakeChar();
    token_ = etQuoted;
    return true;
  }
  // A comment stops before the line break, so the break still arrives as a token of its own.
  if (c == '.') {
    TakeChar();
    if (!atEnd_ && current_ == '.') {
      while (!atEnd_ && current_ != '\r' && current_ != '\n') TakeChar();
      token_ = etComment;
    } else {
      token_ = etDot;
    }
    return true;
  }
  if (c == '\r' || c == '\n') {
    TakeChar();
    if (c == '\r' && !atEnd_ && current_ == '\n') TakeChar();
    token_ = etLineBreak;
    return true;
  }
  // The one-character entry is looked up first, and its absence raises the error. A new
  // two-character operator therefore needs an entry for its first character alone as well, as ":"
  // has beside ":=".
  const Operator* single = nullptr;
  for (const Operator& op : kOperators)
    if (op.first == static_cast<char>(c) && op.second == 0) single = &op;
  if (single == nullptr) Raise(kEasyUnexpectedCharacter, std::string(1, static_cast<char>(c)));
  TakeChar();
  for (const Operator& pair : kOperators)
    if (!atEnd_ && pair.second != 0 && pair.first == static_cast<char>(c) && pair.second == static_cast<char>(current_)) {
      TakeChar();
      token_ = pair.token;
      return true;
    }
  token_ = single->token;
  return true;
}

// Only checks the current token; the caller still reads its value and then moves on with
// NextToken.
void TEasyParser::Expect(uint8_t token) {
  if (token_ == token) return;
  if (const char* keyword = KeywordName(token)) Raise(kEasyKeywordExpected, keyword);
  Raise(kEasySyntaxError, std::string());
}

// Each turn of the loop reads one group, names with their common type and dimensions, and appends
// it only when the group is complete. An error in a later group thus leaves the earlier ones in
// the list. The first token behind a group that is no ";" ends the reading and stays current for
// the caller.
void TEasyParser::ParseVarDecl(std::vector<TEasyDeclaredName>& names) {
  for (;;) {
    // Set anew for each group, so in "VAR A: Integer; B: Real" only A is passed by reference.
    uint8_t byReference = 0;
    if (token_ == etVar) {
      byReference = 1;
      NextToken();
    }
    std::vector<std::string> collected;
    Expect(etName);
    collected.push_back(tokenValue_.substr(0, kEasyMaxNameLength));
    NextToken();
    while (token_ == etComma) {
      NextToken();
      Expect(etName);
      collected.push_back(tokenValue_.substr(0, kEasyMaxNameLength));
      NextToken();
    }
    Expect(etColon);
    NextToken();
    Expect(etName);
    const uint16_t typeCode = context_->TypeCode(tokenValue_);
    if (typeCode == 0) Raise(kEasyUnknownType, tokenValue_);
    NextToken();
    int32_t count = 0;
    std::array<int32_t, kEasyMaxDimensions> sizes{};
    if (token_ == etOpenBracket) {
      NextToken();
      if (token_ == etCloseBracket) {
        count = 1;
        sizes[0] = -1;
      } else {
        // Commas are skipped wherever they stand, so "[3 4]" and "[3, 4]" give the same
        // dimensions. A missing "]" ends in the Expect below, because the end token is no number.
        while (token_ != etCloseBracket) {
          if (token_ == etComma) {
            NextToken();
            continue;
          }
          Expect(etNumber);
          // Tested before the store, so an eleventh dimension raises the error instead of writing
          // past the array. The message names the first name of the group.
          if (count == kEasyMaxDimensions) Raise(kEasyTooManyDimensions, collected.front());
          // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5
          // gives 4. The clamp must come before the cast, which is undefined for a value outside
          // the 32-bit range.
          const double rounded = std::nearbyint(numberValue_);
          sizes[static_cast<size_t>(count++)] =
              static_cast<int32_t>(std::clamp(rounded, -2147483648.0, 2147483647.0));
          NextToken();
        }
      }
      NextToken();
    }
    for (const std::string& name : collected) {
      TEasyDeclaredName d;
      d.Name = name;
      d.ByReference = byReference;
      d.TypeCode = typeCode;
      d.DimensionCount = count;
      d.Dimensions = sizes;
      names.push_back(d);
    }
    if (token_ != etSemicolon) return;
    NextToken();
    // A ";" promises another group, so "A: Integer;" is an error, placed at column 11 on the
    // semicolon itself.
    if (token_ == etEnd) Raise(kEasySyntaxError, std::string());
  }
}

void EasyParseDeclarations(const std::string& text, std::vector<TEasyDeclaredName>& names) {
  ThvMemoryStream stream;
  if (!text.empty()) stream.Write(text.data(), static_cast<int32_t>(text.size()));
  // Writing leaves the stream at its end; without the seek the parser would see an empty text.
  stream.Seek(0, TSeekOrigin::soBeginning);
  TEasyParser parser(&stream);
  parser.Start();
  // Text behind the declarations is neither read to its end nor reported. On an error, groups
  // already appended stay in the caller's list.
  parser.ParseVarDecl(names);
}
