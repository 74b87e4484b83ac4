// The expression scanner and the bracket matchers; see VlnScanner.h.
#include "language/scanner/VlnScanner.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/VlnCollation.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"

namespace {

constexpr char16_t kCapitalAUmlaut = 0xC4;
constexpr char16_t kCapitalOUmlaut = 0xD6;
constexpr char16_t kCapitalUUmlaut = 0xDC;

struct OperatorWord {
  std::u16string_view word;
  uint8_t token;
};

// Tried in this order; the first match wins.
constexpr std::array<OperatorWord, 20> kOperatorWords{{
    {u"wie", CodeByte::Like},      {u"like", CodeByte::Like},       {u"von", CodeByte::RangeFrom},     {u"from", CodeByte::RangeFrom},
    {u"bis", CodeByte::LessEqual},      {u"upto", CodeByte::LessEqual},       {u"in", CodeByte::In},        {u"hat", CodeByte::Contains},
    {u"enth\u00e4lt", CodeByte::Contains}, {u"has", CodeByte::Contains},      {u"\u00e4hnlich", CodeByte::Similar}, {u"similar", CodeByte::Similar},
    {u"and", CodeByte::Comma},       {u"und", CodeByte::Comma},         {u"or", CodeByte::Or},        {u"oder", CodeByte::Or},
    {u"not", CodeByte::Not},       {u"nicht", CodeByte::Not},       {u"mod", CodeByte::Mod},      {u"div", CodeByte::Div},
}};

bool IsScanBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Folds ASCII letters only; other characters pass through unchanged.
char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// The operator words are short texts: compared as the engine compares short
// texts, without regard to case.
uint8_t OperatorToken(const std::u16string& name) {
  // The longest operator words have seven characters, so a longer name cannot match and skips the
  // conversions and comparisons.
  if (name.size() > 7) return 0;
  const std::string shortName = hvWideToAnsi(name);
  for (const OperatorWord& w : kOperatorWords)
    if (VlnCompareShortStr(shortName, hvWideToAnsi(w.word)) == 0) return w.token;
  return 0;
}

// Moves Position back to the start of the failing token, so the caller can point at it, and
// returns the error number negated. TokenStart must therefore be set before any failure is
// reported.
int Fail(TVlnCoder& coder, int number, std::u16string errorText) {
  coder.ErrorText = std::move(errorText);
  coder.Position = coder.TokenStart;
  return -number;
}

// Reads name characters from index i on; returns the index after them.
size_t NameEnd(const std::u16string& text, size_t i) {
  while (i < text.size() && VlnIsNameCharW(text[i])) ++i;
  return i;
}

// A number text: digits, ".", ":" and "_"; trailing dots are given back so
// that a ".." comment may follow a number directly.
size_t NumberEnd(const std::u16string& text, size_t start) {
  size_t i = start;
  while (i < text.size() && (IsDigit(text[i]) || text[i] == u'.' || text[i] == u':' || text[i] == u'_')) ++i;
  while (i > start + 1 && text[i - 1] == u'.') --i;
  // At least one character is kept. For "1..x" the first loop runs to index 3, then both dots are
  // given back and the number is "1"; in "1.5" nothing is given back.
  return i;
}

// start and end are 0-based with end exclusive, while Position is 1-based and names the next
// character to read. For "<=" at the start of the text, start 0 and end 2 give Position 3.
void SetToken(TVlnCoder& coder, uint8_t token, size_t start, size_t end) {
  coder.Token = token;
  coder.TokenText = coder.SourceText.substr(start, end - start);
  coder.Position = static_cast<int32_t>(end) + 1;
}

// A name in braces from the "{" at index open: every character up to the
// next "}".  Index definitions write such a name after a "$" as well.
int ScanBraces(TVlnCoder& coder, size_t open) {
  const size_t close = coder.SourceText.find(u'}', open + 1);
  if (close == std::u16string::npos) return Fail(coder, 45, u"<end of file>");
  SetToken(coder, tkName, open + 1, close);
  // SetToken left Position on the closing brace, so it is moved one further. In "{ab}" the brace
  // has index 3, the token text is "ab" and Position becomes 5.
  coder.Position = static_cast<int32_t>(close) + 2;
  return 0;
}

// The shared walk of both matchers over 8-bit or wide text.
template <typename Text>
int MatchBracket(TVlnCoder& coder, const Text& text, int32_t& position) {
  using Char = typename Text::value_type;
  // A stack of the closing characters still awaited, innermost last. Its size is the nesting
  // depth, and an empty stack after a step ends the walk.
  std::vector<Char> expected;
  expected.reserve(kVlnMaxBracketDepth);
  if (position < 1) position = 1;
  size_t i = static_cast<size_t>(position) - 1;
  auto push = [&](Char closing, Char opening) {
    // At the depth limit the error text names the opening character that no longer fits, and
    // position is not moved on.
    if (static_cast<int>(expected.size()) >= kVlnMaxBracketDepth) {
      coder.ErrorText = std::u16string(1, static_cast<char16_t>(static_cast<std::make_unsigned_t<Char>>(opening)));
      return false;
    }
    expected.push_back(closing);
    return true;
  };
  auto expectedText = [&]() {
    return expected.empty() ? std::u16string()
                            : std::u16string(1, static_cast<char16_t>(
                                                    static_cast<std::make_unsigned_t<Char>>(expected.back())));
  };
  while (i < text.size()) {
    const Char c = text[i];
    if (c == Char('\'') || c == Char('"')) {
      // A quote takes a place on the stack like a bracket, so it counts toward the depth limit. If
      // its partner is missing it stays there and becomes the expected character in the error
      // text.
      if (!push(c, c)) return vleCapacityReached;
      size_t close = text.find(c, i + 1);
      if (close == Text::npos) {
        i = text.size();
        break;
      }
      expected.pop_back();
      // Jumps to the closing quote, so brackets inside the quoted part are not counted.
      i = close;
    } else if (c == Char('(')) {
      if (!push(Char(')'), c)) return vleCapacityReached;
    } else if (c == Char('[')) {
      if (!push(Char(']'), c)) return vleCapacityReached;
    } else if (c == Char('{')) {
      if (!push(Char('}'), c)) return vleCapacityReached;
    } else if (c == Char(')') || c == Char(']') || c == Char('}')) {
      // A closing character must match the innermost open one. For "(]" the error text is ")" and
      // position is 2, the place of the wrong character.
      if (expected.empty() || expected.back() != c) {
        coder.ErrorText = expectedText();
        position = static_cast<int32_t>(i) + 1;
        return 41;
      }
      expected.pop_back();
    } else if (c == Char('^')) {
      // Steps over the character after "^" as well, so a bracket or quote there is not taken as
      // one.
      ++i;
    }
    ++i;
    // Also true when the first character opens nothing, in which case the walk ends after that one
    // step. For "(a[1])x" from position 1 it ends with position 7, on the "x".
    if (expected.empty()) {
      // A "^" as the last character pushes i one past the end, hence the limit.
      position = static_cast<int32_t>(std::min(i, text.size())) + 1;
      return 0;
    }
  }
  // Reached when the text ends with something still open, or when position lay beyond the text; in
  // the latter case the stack and the error text are empty.
  coder.ErrorText = expectedText();
  position = static_cast<int32_t>(text.size()) + 1;
  return 41;
}

}  // namespace

// Resets the state a former scan left in the coder and reads the first token at once, so the
// caller finds it in Token on return and calls VlnScanToken for the next ones.
int VlnStartScan(TVlnCoder& coder, int tableSlot, int32_t position, const std::u16string& text) {
  coder.SourceText = text;
  coder.Position = position;
  coder.WorkCode.clear();
  VlnSetClear(coder.TableSet);
  coder.CurrentTable = static_cast<int16_t>(tableSlot);
  return VlnScanToken(coder);
}

int VlnReadQuoted(TVlnCoder& coder, const std::u16string& text, int32_t& position, std::u16string& result) {
  result.clear();
  // position is 1-based and must lie on the opening quote; whichever character stands there is
  // taken as the delimiter.
  if (position < 1 || static_cast<size_t>(position) > text.size()) {
    coder.ErrorText.clear();
    return -41;
  }
  const size_t open = static_cast<size_t>(position) - 1;
  const char16_t quote = text[open];
  size_t i = open + 1;
  for (;;) {
    if (i >= text.size()) {
      // The error text is everything from the opening quote on. position keeps its old value,
      // since it is changed only on success.
      coder.ErrorText = text.substr(open);
      result.clear();
      return -41;
    }
    if (text[i] == quote) {
      // A doubled quote stands for one quote character and does not end the text. Reading 'a''b'
      // from position 1 gives a'b and leaves position at 7, just after the closing quote.
      if (i + 1 < text.size() && text[i + 1] == quote) {
        result += quote;
        i += 2;
        continue;
      }
      position = static_cast<int32_t>(i) + 2;
      return 0;
    }
    result += text[i++];
  }
}

int VlnScanToken(TVlnCoder& coder) {
  const std::u16string& text = coder.SourceText;
  // A Position below 1 is read as the start of the text.
  size_t i = coder.Position < 1 ? 0 : static_cast<size_t>(coder.Position) - 1;
  while (i < text.size() && IsScanBlank(text[i])) ++i;
  coder.TokenStart = static_cast<int32_t>(i) + 1;
  coder.Position = coder.TokenStart;
  if (i >= text.size()) {
    // The end is not an error: the call returns 0, and repeating it gives tkEnd again.
    coder.Token = tkEnd;
    coder.TokenText.clear();
    return 0;
  }
  // The folded character only selects the case; token texts are cut from the source and keep their
  // spelling.
  const char16_t c = UpperAscii(text[i]);
  const char16_t next = i + 1 < text.size() ? text[i + 1] : 0;
  switch (c) {
    case u'!': case u')': case u'*': case u'+': case u',': case u'-': case u'/': case u';':
    case u'\\': case u']': case u'_': case u'}': case u'~': case u'(': case u'[':
      // These characters are their own token codes.
      SetToken(coder, static_cast<uint8_t>(c), i, i + 1);
      return 0;
    case u'#': SetToken(coder, CodeByte::NotEqual, i, i + 1); return 0;
    // Symbols share their codes with operator words, so a parser sees no difference between "&"
    // and "und", or between "?" and "wie".
    case u'&': SetToken(coder, CodeByte::Comma, i, i + 1); return 0;
    case u'=': SetToken(coder, CodeByte::Equal, i, i + 1); return 0;
    case u'?': SetToken(coder, CodeByte::Like, i, i + 1); return 0;
    case u'@': SetToken(coder, CodeByte::HostName, i, i + 1); return 0;
    case u'|': SetToken(coder, CodeByte::Contains, i, i + 1); return 0;
    case u':':
      if (next == u'=') SetToken(coder, CodeByte::Assign, i, i + 2);
      else SetToken(coder, CodeByte::FormatSuffix, i, i + 1);
      return 0;
    case u'<':
      // The two-character forms are tested first; otherwise "<=" would split into two tokens.
      if (next == u'=') SetToken(coder, CodeByte::LessEqual, i, i + 2);
      else if (next == u'>') SetToken(coder, CodeByte::NotEqual, i, i + 2);
      else SetToken(coder, CodeByte::Less, i, i + 1);
      return 0;
    case u'>':
      if (next == u'=') SetToken(coder, CodeByte::GreaterEqual, i, i + 2);
      else if (next == u'<') SetToken(coder, CodeByte::NotEqual, i, i + 2);
      else SetToken(coder, CodeByte::Greater, i, i + 1);
      return 0;
    case u'.':
      if (next == u'.') {
        coder.Token = tkEnd;
        coder.TokenText.clear();
        // Two dots start a comment that runs to the end of the whole text, line breaks included.
        // Position moves past the end so that the next call also reports tkEnd.
        coder.Position = static_cast<int32_t>(text.size()) + 1;
      } else {
        SetToken(coder, '.', i, i + 1);
      }
      return 0;
    case u'\'': case u'"': {
      // A local copy, so coder.Position moves only once the closing quote has been found.
      int32_t position = coder.TokenStart;
      std::u16string quoted;
      const int status = VlnReadQuoted(coder, text, position, quoted);
      if (status != 0) return Fail(coder, 41, coder.ErrorText);
      coder.Token = CodeByte::StringConstant;
      coder.TokenText = std::move(quoted);
      coder.Position = position;
      return 0;
    }
    case u'^':
      if (i + 1 >= text.size()) return Fail(coder, 45, u"^");
      coder.Token = CodeByte::StringConstant;
      // Keeps the low five bits of the next character: for "^A", 0x41 & 0x1F gives the control
      // character 1.
      coder.TokenText = std::u16string(1, static_cast<char16_t>(next & 0x1F));
      coder.Position = static_cast<int32_t>(i) + 3;
      return 0;
    case u'$':
      if (next == u'{') return ScanBraces(coder, i + 1);
      // The "$" is left out of the token text and the name is not looked up among the operator
      // words, so "$in" is a name while "in" is an operator.
      SetToken(coder, tkName, i + 1, NameEnd(text, i + 1));
      return 0;
    case u'{':
      return ScanBraces(coder, i);
    default:
      break;
  }
  if (IsDigit(c)) {
    SetToken(coder, tkNumber, i, NumberEnd(text, i));
    return 0;
  }
  if ((c >= u'A' && c <= u'Z') || c == kCapitalAUmlaut || c == kCapitalOUmlaut || c == kCapitalUUmlaut) {
    const size_t end = NameEnd(text, i + 1);
    SetToken(coder, tkIdentifier, i, end);
    // Only the code is replaced; TokenText still holds the word as it was written.
    if (const uint8_t op = OperatorToken(coder.TokenText)) coder.Token = op;
    return 0;
  }
  // Reports the character as it stands in the source, not the folded one.
  return Fail(coder, 45, std::u16string(1, text[i]));
}

// Both matchers return their error numbers positive, unlike the scanner functions, which return
// them negated; callers should test for nonzero.
int VlnMatchBracketW(TVlnCoder& coder, const std::u16string& text, int32_t& position) {
  return MatchBracket(coder, text, position);
}

// Works on bytes, so position counts bytes here and wide characters in the other matcher.
int VlnMatchBracket(TVlnCoder& coder, const std::string& text, int32_t& position) {
  return MatchBracket(coder, text, position);
}
