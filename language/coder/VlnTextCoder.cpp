// The text coder: compiles source text character by character into
// expression code, resolving every name as it goes.  A compile of a bracketed
// part (a table's parentheses, a value list, a special form's arguments) is
// a nested pass over the same text between two positions, so that error
// positions always count in the caller's text.
#include <algorithm>

#include "engine/relations/relation/VlnColumns.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSolver.h"
#include "foundation/VlnDate.h"
#include "foundation/VlnDateText.h"
#include "foundation/hvCodePage.h"
#include "language/code/VlnCodeWalk.h"
#include "language/code/VlnExpressionCode.h"
#include "language/coder/VlnCoderNames.h"
#include "language/coder/VlnCoreCoder.h"
#include "language/declarations/VlnClassLookup.h"
#include "language/declarations/VlnTypeNames.h"
#include "language/scanner/VlnScanner.h"
#include "language/scanner/VlnTextReaders.h"
#include "language/store/VlnVariables.h"
#include "language/vocabulary/VlnResWords.h"

namespace {

// Accepts ASCII digits alone, so a digit found in the wide text is also a digit at the same
// position of the narrow copy, from which the number scanners read.
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// One pass over a stretch of the text, reading left to right and appending code as it goes.
// Positions are 1-based, and an end position is exclusive. A status of 0 means compiled and a
// negative one is the negated error number; the name-resolving helpers also use 1 for "not a name
// of this kind", which lets the caller try the next rule.
class TTextPass {
 public:
  // Text, narrow copy, allowed tables and both outputs are held by reference, so they must outlive
  // the pass. Code and used tables are written directly into the caller's objects, also when the
  // pass fails halfway.
  TTextPass(TVlnCoreCoder& coder, const std::u16string& text, const std::string& narrow,
            const TVlnTableSet& allowed, TVlnCode& code, TVlnTableSet& used)
      : coder_(coder), text_(text), narrow_(narrow), allowed_(allowed), code_(code), used_(used) {}

  // The class against which a name without a leading dot is looked up first. 0 stands for no
  // class; 32 and values from 1000 have their members looked up, while 8 and 254 accept a name as
  // an OLE member without a lookup.
  int contextClass = 0;
  // The table slot handed to the name lookup; TableParentheses replaces it while the text in a
  // table's parentheses is compiled.
  int currentTable = 0;
  int32_t lastBracket = 0;  // position of the ")" matched last
  bool shorthand = false;

  // Compiles from position up to (not including) end; 0 or the negated error.
  int Run(int32_t& position, int32_t end);

 private:
  // Reads a 1-based position and yields 0 outside the text, so the look-ahead loops stop at the
  // text's end without a bounds check of their own.
  char16_t At(int32_t p) const { return p >= 1 && p <= static_cast<int32_t>(text_.size()) ? text_[p - 1] : 0; }
  // Stores the text that goes with the error and returns the negated number; the position is added
  // later by Run, which knows where the element began.
  int Fail(int number, const std::u16string& argument) {
    coder_.ErrorText = argument;
    return -number;
  }
  void Use(int slot) { VlnSetInclude(used_, slot); }
  int Number(int32_t& p, int32_t end);
  int FormatSuffix(int32_t& p, bool& handled);
  int Identifier(int32_t& p, int32_t end, const std::u16string& name, int32_t nameEnd);
  int Resolve(int32_t& p, int32_t end, const std::u16string& full, int32_t start, int32_t nameEnd, bool braced);
  int DataReference(int32_t& p, int32_t end, const std::u16string& name, int32_t nameEnd);
  int SpecialForm(int32_t& p, int32_t end, uint8_t group, uint8_t token, const std::u16string& name);
  // Rule D: a user aggregate class and its argument list; 1 when the name
  // is no such class.
  int UserAggregate(int32_t& p, int32_t end, const std::string& name);
  int Nested(int32_t from, int32_t to, int context, TVlnCode& nested, TVlnTableSet& nestedUsed, bool noShorthand);
  int TableParentheses(int32_t& p, int32_t end, int slot);

  TVlnCoreCoder& coder_;
  const std::u16string& text_;
  const std::string& narrow_;
  const TVlnTableSet& allowed_;
  TVlnCode& code_;
  TVlnTableSet& used_;
  // True from the "in" keyword until the next character that is not blank; it makes a following
  // "[" open a value list instead of an ordinary bracket.
  bool afterIn_ = false;
  std::u16string open_;  // the closing brackets expected, innermost last
};

// Takes one element per turn: a symbol, constant, name or whole bracketed form. What a branch
// consumes is shown by how far it moves p. Two-character tokens and the letter prefixes are tested
// before the switch, because their first character would otherwise be taken as a token or a name
// of its own.
int TTextPass::Run(int32_t& p, int32_t end) {
  // Bracketed parts recurse into Run, so the depth counter, kept in the coder and shared by the
  // nested passes, bounds the recursion. This early exit has to take its own increment back, as it
  // skips the end of the method.
  if (++coder_.Nesting > kVlnMaxCoderNesting) {
    --coder_.Nesting;
    return Fail(171, std::u16string());
  }
  int status = 0;
  int32_t elementStart = p;
  // A failing branch sets status and continues rather than returning. The loop condition then ends
  // the pass, and the code behind the loop still records the failing position and lowers the
  // nesting count.
  while (status == 0 && p < end) {
    elementStart = p;
    const char16_t c = VlnCoderUpper(At(p));
    // The look-ahead is 0 when the next position is the end, so a two-character operator cannot
    // take its second half from behind the stretch being compiled.
    const char16_t n = p + 1 < end ? VlnCoderUpper(At(p + 1)) : 0;
    // The flag is saved before it is cleared, since the "[" branch needs the value from before
    // this character. Blanks leave it standing, so "in [1,2]" and "in[1,2]" compile alike.
    const bool wasIn = afterIn_;
    if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') afterIn_ = false;
    // An element may leave the class of its result for a "." that follows directly. Any other
    // character, a blank included, puts the context class back, so a new operand does not inherit
    // the class of the one before.
    if (c != u'.') coder_.ResultClassValue = static_cast<uint16_t>(contextClass);
    // Must come before the test for a lone ":", which would take the colon as a format suffix and
    // leave "=" to compile as a comparison.
    if (c == u':' && n == u'=') {
      VlnEmitByte(code_, CodeByte::Assign);
      p += 2;
      continue;
    }
    // A single L or R before a blank may be a format or a name. FormatSuffix leaves handled false
    // when no digit follows, and the letter then falls through to name resolution.
    if (c == u':' || ((c == u'L' || c == u'R') && n == u' ')) {
      bool handled = false;
      status = FormatSuffix(p, handled);
      if (handled || status != 0) continue;
    }
    // Two dots end the text: the position jumps behind the last character of the whole text, not
    // just to this pass's end, and what follows the dots is not compiled.
    if (c == u'.' && n == u'.') {
      p = static_cast<int32_t>(text_.size()) + 1;
      break;
    }
    // A quoted text directly behind D or T is a date constant, compiled to a double: the day
    // number plus the time as a fraction of a day. A time of half VlnMsPerDay thus adds 0.5. Text
    // that does not convert fails with 137.
    if ((c == u'D' || c == u'T') && (n == u'\'' || n == u'"')) {
      int32_t q = p + 1;
      std::u16string quoted;
      if (VlnReadQuoted(coder_, text_, q, quoted) != 0) {
        status = Fail(41, coder_.ErrorText);
        continue;
      }
      TVlnTimeStamp stamp;
      if (VlnStrToTimeStamp(hvWideToAnsi(quoted), stamp) != 0) {
        status = Fail(137, quoted);
        continue;
      }
      VlnEmitDoubleConstant(code_, static_cast<double>(VlnDateToDays(stamp.Date)) +
                                       static_cast<double>(stamp.Time) / VlnMsPerDay);
      p = q;
      continue;
    }
    switch (c) {
      case u' ': case u'\t': case u'\r': case u'\n':
        ++p;
        continue;
      case u')': case u']':
        // Code reaches the solver balanced: a closing bracket must close
        // the one opened last in this pass.
        if (open_.empty() || open_.back() != c) {
          status = Fail(45, std::u16string(1, c));
          continue;
        }
        open_.pop_back();
        VlnEmitByte(code_, static_cast<uint8_t>(c));
        ++p;
        continue;
      case u'_':
        // Only the decimals of a width may follow "_"; as an operand byte it
        // would be read as a date.
        status = Fail(45, u"_");
        continue;
      // These characters serve as their own code byte, so they are copied unchanged.
      case u'!': case u'*': case u'+': case u',': case u'-': case u'/': case u';':
      case u'\\': case u'}': case u'~':
        VlnEmitByte(code_, static_cast<uint8_t>(c));
        ++p;
        continue;
      case u'(': {
        // A bracket inside a pair already matched is not searched again. In "((a))" the first "("
        // sets lastBracket to 5, and the second, at position 2, skips the search; otherwise deep
        // nesting would rescan the same text at each level.
        if (p > lastBracket) {
          int32_t q = p;
          if (VlnMatchBracketW(coder_, text_, q) != 0) {
            status = Fail(41, u")");
            continue;
          }
          lastBracket = q - 1;
        }
        open_.push_back(u')');
        VlnEmitByte(code_, CodeByte::OpenParen);
        ++p;
        continue;
      }
      case u'\'': case u'"': {
        std::u16string quoted;
        int32_t q = p;
        if (VlnReadQuoted(coder_, text_, q, quoted) != 0) {
          status = Fail(41, coder_.ErrorText);
          continue;
        }
        status = VlnEmitStringConstant(code_, quoted);
        p = q;
        continue;
      }
      case u'#': VlnEmitByte(code_, CodeByte::NotEqual); ++p; continue;
      case u'&': VlnEmitByte(code_, CodeByte::Comma); ++p; continue;
      case u'=': VlnEmitByte(code_, CodeByte::Equal); ++p; continue;
      case u'|': VlnEmitByte(code_, CodeByte::Contains); ++p; continue;
      case u'<':
        if (n == u'=') { VlnEmitByte(code_, CodeByte::LessEqual); p += 2; }
        else if (n == u'>') { VlnEmitByte(code_, CodeByte::NotEqual); p += 2; }
        else { VlnEmitByte(code_, CodeByte::Less); ++p; }
        continue;
      case u'>':
        if (n == u'=') { VlnEmitByte(code_, CodeByte::GreaterEqual); p += 2; }
        else if (n == u'<') { VlnEmitByte(code_, CodeByte::NotEqual); p += 2; }
        else { VlnEmitByte(code_, CodeByte::Greater); ++p; }
        continue;
      case u'?':
        if (n == u'?') {
          p += 2;
          status = SpecialForm(p, end, 0, CodeByte::Sel, u"??");
        } else {
          VlnEmitByte(code_, CodeByte::Like);
          ++p;
        }
        continue;
      // Compiles a caret and the next character to a one-character string holding the low five
      // bits: "^M" is 0x4D & 0x1F = 0x0D, a carriage return, and "^m" gives the same. A caret with
      // nothing behind it before the end is an error.
      case u'^':
        if (p + 1 >= end) {
          status = Fail(45, u"^");
          continue;
        }
        status = VlnEmitStringConstant(code_, std::u16string(1, static_cast<char16_t>(At(p + 1) & 0x1F)));
        p += 2;
        continue;
      case u'.': {
        VlnEmitByte(code_, CodeByte::Dot);
        ++p;
        // A dot that no name follows stays a bare Dot byte, and what comes next is compiled as an
        // element of its own.
        if (!VlnCoderIsNameStart(At(p))) continue;
        int32_t q = p;
        std::u16string name = VlnScanNameCharsW(text_, q, 0);
        const int resultClass = coder_.ResultClassValue;
        // The class left by the previous element decides how the name is read. For 32 and from
        // 1000 up it must be a member found through the class chain. For 8 and 254 the name goes
        // into the code unchecked, and the result stays 254, so further dots in the chain are read
        // as OLE members too.
        if (resultClass == 32 || resultClass >= 1000) {
          const int32_t member = FindMember(resultClass, hvWideToAnsi(name.substr(0, 40)));
          TVlnClassMemberInfo info;
          if (member > 0 && VlnMemberOfChain(resultClass, member, info)) {
            VlnEmitTaggedWord(code_, info.Property ? CodeByte::Property : CodeByte::Method,
                              static_cast<uint16_t>(member));
            // Only a result type of 7 or from 1000 up is passed on as a class. With 0 stored, a
            // further ".name" directly behind fails with 50.
            coder_.ResultClassValue = (info.ResultType == 7 || info.ResultType >= 1000) ? info.ResultType : 0;
            p = q;
            continue;
          }
        } else if (resultClass == 8 || resultClass == 254) {
          status = VlnEmitOleMember(code_, name);
          coder_.ResultClassValue = 254;
          p = q;
          continue;
        }
        status = Fail(50, name);
        continue;
      }
      case u'@': {
        int32_t q = p + 1;
        std::u16string name = VlnScanNameCharsW(text_, q, 0);
        if (name.empty() || !coder_.EnterModuleHook || coder_.EnterModuleHook(name) == 0) {
          status = Fail(50, name);
          continue;
        }
        status = VlnEmitHostName(code_, hvWideToAnsi(name));
        p = q;
        continue;
      }
      case u'$': {
        int32_t q = p + 1;
        std::u16string name;
        // The reference is either a braced name, taken literally, or a dotted name. The match
        // leaves close one behind the "}": in "${ab}" q is 2 and close is 6, so two characters are
        // taken from index 2.
        if (At(q) == u'{') {
          int32_t close = q;
          if (VlnMatchBracketW(coder_, text_, close) != 0) {
            status = Fail(41, u"}");
            continue;
          }
          name = text_.substr(static_cast<size_t>(q), static_cast<size_t>(close - q - 2));
          q = close;
        } else {
          name = VlnScanNameCharsW(text_, q, u'.');
          // Trailing dots are given back to the text by moving q along with the shortened name, so
          // Run meets them as its next element.
          while (!name.empty() && name.back() == u'.') {
            name.pop_back();
            --q;
          }
        }
        p = q;
        status = DataReference(p, end, name, q);
        continue;
      }
      case u'{': {
        int32_t close = p;
        if (VlnMatchBracketW(coder_, text_, close) != 0) {
          status = Fail(41, u"}");
          continue;
        }
        std::u16string name = text_.substr(static_cast<size_t>(p), static_cast<size_t>(close - p - 2));
        const int32_t start = p;
        p = close;
        status = Resolve(p, end, name, start, close, true);
        continue;
      }
      case u'[': {
        if (!wasIn) {
          int32_t q = p;
          if (VlnMatchBracketW(coder_, text_, q) != 0 || q - 1 > end) {
            status = Fail(41, u"]");
            continue;
          }
          open_.push_back(u']');
          VlnEmitByte(code_, CodeByte::OpenBracket);
          ++p;
          continue;
        }
        int32_t close = p;
        if (VlnMatchBracketW(coder_, text_, close) != 0 || close - 1 > end) {
          status = Fail(41, u"]");
          continue;
        }
        TVlnCode nested;
        // The list is compiled into its own buffer, because VlnEmitValueList needs the finished
        // code of the values. Its tables are collected separately too and then merged, so the
        // expression still counts them as used. The enumeration shorthand is off inside the list.
        TVlnTableSet nestedUsed{};
        status = Nested(p + 1, close - 1, contextClass, nested, nestedUsed, true);
        if (status == 0) status = VlnEmitValueList(code_, nested);
        VlnSetUnion(used_, nestedUsed);
        p = close;
        continue;
      }
      default:
        break;
    }
    if (IsDigit(c)) {
      status = Number(p, end);
      continue;
    }
    if (VlnCoderIsNameStart(c)) {
      int32_t q = p;
      std::u16string name = VlnScanNameCharsW(text_, q, u'.');
      // A name ends before two dots and does not end in a dot.
      const size_t twoDots = name.find(u"..");
      // For "ab..c" at position 1 the scan stops at 6 with five characters. The dots are found at
      // index 2, so q goes back by 3 to position 3, the name becomes "ab", and the next turn sees
      // the two dots.
      if (twoDots != std::u16string::npos) {
        q -= static_cast<int32_t>(name.size() - twoDots);
        name.resize(twoDots);
      }
      while (!name.empty() && name.back() == u'.') {
        name.pop_back();
        --q;
      }
      const int32_t start = p;
      p = q;
      status = Resolve(p, end, name, start, q, false);
      continue;
    }
    status = Fail(45, std::u16string(1, At(p)));
  }
  if (status == 0 && !open_.empty()) status = Fail(41, std::u16string(1, open_.back()));
  // The innermost pass knows best where the failing element began.
  if (status != 0 && coder_.FailPosition == 0) coder_.FailPosition = elementStart;
  --coder_.Nesting;
  return status;
}

// Reads a numeric constant from the narrow copy. The copy is cut before the next two dots, so
// "1..5" yields 1 and leaves the dots to Run; cutting the tail does not shift positions.
// Characters scanned beyond end are dropped again, and p moves only once the number has parsed.
int TTextPass::Number(int32_t& p, int32_t end) {
  // Two dots end the text, also inside a number.
  const size_t twoDots = narrow_.find("..", static_cast<size_t>(p - 1));
  const std::string scanned = twoDots == std::string::npos ? narrow_ : narrow_.substr(0, twoDots);
  int32_t q = p;
  std::string number = VlnScanNumberText(scanned, q);
  if (q > end) {
    number.resize(number.size() - static_cast<size_t>(q - end));
    q = end;
  }
  TVlnVariant value;
  const int status = VlnParseNumberText(number, value);
  if (status != 0) return Fail(-status, hvAnsiToWide(number));
  p = q;
  return VlnEmitValueConstant(code_, value);
}

// Compiles ":" or an L or R form, followed by the width and an optional flag or separator. A colon
// without a digit emits just its own byte, whereas L or R without one emits nothing and stays
// unhandled, so it can still be a name.
int TTextPass::FormatSuffix(int32_t& p, bool& handled) {
  const char16_t c = VlnCoderUpper(At(p));
  int32_t q = p + 1;
  while (At(q) == u' ' || At(q) == u'\t') ++q;
  if (!IsDigit(At(q))) {
    if (c != u':') return 0;
    VlnEmitByte(code_, CodeByte::FormatSuffix);
    handled = true;
    ++p;
    return 0;
  }
  handled = true;
  VlnEmitByte(code_, c == u':' ? CodeByte::FormatSuffix : c == u'L' ? CodeByte::LeftForm : CodeByte::RightForm);
  int32_t width = 0;
  VlnScanNumber32(narrow_, q, width);
  VlnEmitIntegerConstant(code_, width);
  int32_t r = q;
  while (At(r) == u' ' || At(r) == u'\t') ++r;
  // A single F behind the width is the flag; an F that begins a longer name is not. A "." or "_"
  // is emitted here and the decimals are left for Run: ":10_2" gives the suffix byte, 10 and "_",
  // then 2 as an ordinary number. Consuming "_" here matters, since Run rejects one it meets
  // itself. Two dots are left alone because they end the text.
  if (VlnCoderUpper(At(r)) == u'F' && !VlnCoderIsNameChar(At(r + 1))) {
    VlnEmitByte(code_, CodeByte::FormatFlag);
    q = r + 1;
  } else if ((At(r) == u'.' && At(r + 1) != u'.') || At(r) == u'_') {
    VlnEmitByte(code_, static_cast<uint8_t>(At(r)));
    q = r + 1;
  }
  // When neither a flag nor a separator was found, q still stands right behind the width, and the
  // blanks looked over are read again by Run.
  p = q;
  return 0;
}

// Compiles the stretch from "from" up to, not including, "to" with a fresh pass that has its own
// bracket and "in" state but writes into the buffers given. The current table carries over, and
// the text is the whole one, so positions need no translation. The result class is saved and
// restored, since the inner Run overwrites it in the shared coder.
int TTextPass::Nested(int32_t from, int32_t to, int context, TVlnCode& nested, TVlnTableSet& nestedUsed,
                      bool noShorthand) {
  TTextPass inner(coder_, text_, narrow_, allowed_, nested, nestedUsed);
  inner.contextClass = context;
  inner.currentTable = currentTable;
  inner.shorthand = noShorthand ? false : shorthand;
  const uint16_t resultClass = coder_.ResultClassValue;
  int32_t position = from;
  const int status = inner.Run(position, to);
  coder_.ResultClassValue = resultClass;
  return status;
}

// Compiles an optional parenthesis behind a table name with that table as the current one. Unlike
// Nested, it runs this same pass again, so code and used tables go straight into the expression.
// Without a "(" it returns 0 and leaves the table reference standing alone.
int TTextPass::TableParentheses(int32_t& p, int32_t end, int slot) {
  int32_t q = p;
  while (At(q) == u' ' || At(q) == u'\t') ++q;
  if (At(q) != u'(') return 0;
  int32_t close = q;
  if (VlnMatchBracketW(coder_, text_, close) != 0 || close - 1 >= end + 0 + 1) return Fail(41, u")");
  VlnEmitByte(code_, CodeByte::OpenParen);
  const int saved = currentTable;
  currentTable = slot;
  int32_t inner = q + 1;
  const int status = Run(inner, close - 1);
  // Restored before the status is looked at, so a failure inside the parentheses does not leave
  // the wrong table current.
  currentTable = saved;
  if (status != 0) return status;
  VlnEmitByte(code_, CodeByte::CloseParen);
  p = close;
  return 0;
}

// Resolves a "$" name as data, past functions and keywords. Normally the order is field, table,
// variable; with a strict solver the table comes before the field, which decides a name that both
// share. A positive status moves on to the next kind, while 0 or an error ends the search.
int TTextPass::DataReference(int32_t& p, int32_t end, const std::u16string& name, int32_t nameEnd) {
  TVlnCoderNames names(coder_, allowed_, currentTable);
  const bool strict = coder_.Services().Solver() && coder_.Services().Solver()->Strict();
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int rule = strict ? (attempt == 0 ? 1 : attempt == 1 ? 0 : 2) : attempt;
    int status = 1;
    if (rule == 0) {
      status = names.Field(name, code_, used_);
    } else if (rule == 1) {
      const int slot = names.Table(name);
      if (slot > 0) {
        VlnEmitTableReference(code_, static_cast<uint8_t>(slot));
        Use(slot);
        p = nameEnd;
        return TableParentheses(p, end, slot);
      }
    } else {
      status = names.Variable(name, code_, used_);
    }
    if (status <= 0) {
      p = nameEnd;
      return status;
    }
  }
  return Fail(50, name);
}

// Tries the rules in a fixed order, and the first that knows the name wins, so moving a rule
// changes the meaning of texts where two kinds share a name. Of a dotted name the rules up to the
// vocabulary see just the first part, and p is set to the dot: "A.B" at position 1 puts p at 2,
// and Run then compiles ".B" as a member. A braced name is not split at its dots.
int TTextPass::Resolve(int32_t& p, int32_t end, const std::u16string& full, int32_t start, int32_t nameEnd,
                       bool braced) {
  const size_t dot = braced ? std::u16string::npos : full.find(u'.');
  const std::u16string first = full.substr(0, dot);
  const int32_t firstEnd = dot == std::u16string::npos ? nameEnd : start + static_cast<int32_t>(dot);
  p = firstEnd;
  const std::string ansi = hvWideToAnsi(first);
  // 1 to 3: constants and "as".
  if (VlnCoderSameName(first, u"NULL")) {
    VlnEmitByte(code_, CodeByte::Null);
    return 0;
  }
  if (VlnCoderSameName(first, u"Ja") || VlnCoderSameName(first, u"True")) {
    VlnEmitIntConstant(code_, 1);
    return 0;
  }
  if (VlnCoderSameName(first, u"Nein") || VlnCoderSameName(first, u"False")) {
    VlnEmitIntConstant(code_, 0);
    return 0;
  }
  if (VlnCoderSameName(first, u"as")) {
    int32_t q = p;
    std::u16string typeName = VlnScanNameW(text_, q, 0);
    const int type = VlnTypeCodeOfName(hvWideToAnsi(typeName));
    if (type <= 0) return Fail(164, typeName);
    VlnEmitTaggedWord(code_, CodeByte::AsType, static_cast<uint16_t>(type));
    p = q;
    return 0;
  }
  // 4 and 5: members of the result class.
  const int resultClass = coder_.ResultClassValue;
  // Here the result class equals the context class, because Run has just reset it. A name that is
  // no member of class 32 or of one from 1000 up falls through to the later rules; with 8 or 254
  // the name is taken as an OLE member and none of the later rules is reached.
  if (resultClass == 32 || resultClass >= 1000) {
    const int32_t member = FindMember(resultClass, hvWideToAnsi(first.substr(0, 40)));
    TVlnClassMemberInfo info;
    if (member > 0 && VlnMemberOfChain(resultClass, member, info)) {
      VlnEmitTaggedWord(code_, info.Property ? CodeByte::Property : CodeByte::Method, static_cast<uint16_t>(member));
      coder_.ResultClassValue = (info.ResultType == 7 || info.ResultType >= 1000) ? info.ResultType : 0;
      return 0;
    }
  } else if (resultClass == 8 || resultClass == 254) {
    coder_.ResultClassValue = 254;
    return VlnEmitOleMember(code_, first);
  }
  TVlnCoderNames names(coder_, allowed_, currentTable);
  const bool strict = coder_.Services().Solver() && coder_.Services().Solver()->Strict();
  // The rules for pending enumerations, variables, procedures and user aggregates, bundled because
  // their place depends on the solver. In strict mode they run before functions and keywords, so a
  // variable hides a function of the same name; otherwise they run after them and the function
  // wins.
  auto rulesAtoD = [&]() -> int {
    if (names.PendingEnumeration(first, code_)) return 0;
    int status = names.Variable(first, code_, used_);
    if (status <= 0) return status;
    status = names.Procedure(first, code_);
    if (status <= 0) return status;
    return UserAggregate(p, end, ansi);
  };
  // The search through the enumerations in general. Strict mode asks it before the functions;
  // otherwise it is the last resort, behind fields and tables.
  auto ruleE = [&]() -> int { return names.AnyEnumeration(first, code_, used_, shorthand) ? 0 : 1; };
  if (strict) {
    int status = rulesAtoD();
    if (status <= 0) return status;
    if (ruleE() == 0) return 0;
  }
  // 7 and 8: external and library functions.
  const int external = coder_.FindExternalFunction(first);
  if (external >= 0) {
    VlnEmitTaggedWord(code_, CodeByte::External, static_cast<uint16_t>(external));
    return 0;
  }
  const int library = VlnFindLibraryFunction(ansi);
  if (library >= 0) {
    VlnEmitTaggedWord(code_, CodeByte::LibraryFunction, static_cast<uint16_t>(library));
    // The result of a library function carries no class. Without this reset, a dot behind the call
    // would look up a member of the context class.
    coder_.ResultClassValue = 0;
    return 0;
  }
  // 9 and 10: the vocabulary.
  uint8_t group = 0;
  uint8_t token = 0;
  if (VlnFindResWord(first, group, token)) {
    if (VlnCoderIsSpecialForm(group, token)) return SpecialForm(p, end, group, token, first);
    if (group != 0) VlnEmitByte(code_, group);
    VlnEmitByte(code_, token);
    if (group == 0 && token == CodeByte::Procedure) VlnEmitWord(code_, 0);
    // Set after Run has cleared the flag for this element, so it lasts until the next character
    // that is not blank.
    afterIn_ = group == 0 && token == CodeByte::In;
    return 0;
  }
  if (!strict) {
    int status = rulesAtoD();
    if (status <= 0) return status;
  }
  // 12: fields and tables, with the whole dotted name for a path.
  auto field = [&]() -> int {
    const int status = names.Field(full, code_, used_);
    // A field uses up the whole dotted name, so p moves from the first dot to the name's end. A
    // table matches the first part alone and leaves the rest to Run.
    if (status <= 0) p = nameEnd;
    return status;
  };
  auto table = [&]() -> int {
    const int slot = names.Table(first);
    if (slot <= 0) return 1;
    VlnEmitTableReference(code_, static_cast<uint8_t>(slot));
    Use(slot);
    return TableParentheses(p, end, slot);
  };
  int status = strict ? table() : field();
  if (status <= 0) return status;
  status = strict ? field() : table();
  if (status <= 0) return status;
  if (!strict && ruleE() == 0) return 0;
  return Fail(50, full);
}

// Turns a user aggregate call into a variable: the argument code, parentheses included, goes to
// the coder, and the expression receives just the variable's handle. Parentheses are optional;
// without them the argument code is empty and p stays behind the name.
int TTextPass::UserAggregate(int32_t& p, int32_t end, const std::string& name) {
  const int classId = VlnFindAggregateClass(name);
  if (classId == 0) return 1;
  TVlnCode arguments;
  int32_t open = p;
  while (At(open) == u' ' || At(open) == u'\t') ++open;
  if (At(open) == u'(') {
    int32_t close = open;
    if (VlnMatchBracketW(coder_, text_, close) != 0 || close - 1 >= end + 1) return Fail(41, u")");
    TVlnCode nested;
    TVlnTableSet nestedUsed{};
    const int status = Nested(open + 1, close - 1, coder_.ResultClassValue, nested, nestedUsed, false);
    if (status != 0) return status;
    VlnEmitByte(arguments, CodeByte::OpenParen);
    arguments += nested;
    VlnEmitByte(arguments, CodeByte::CloseParen);
    p = close;
  }
  uint16_t handle = 0;
  const int status = VlnCoderUserAggregateVariable(coder_, static_cast<uint16_t>(classId), arguments, handle);
  if (status != 0) return status;
  VlnEmitTaggedWord(code_, CodeByte::Variable, handle);
  return 0;
}

// Compiles a form whose arguments must be finished before its head can be written, such as an
// aggregate, a choice or a record set form. The arguments go into a separate buffer, which the
// branch for the token then wraps. p enters right behind the name.
int TTextPass::SpecialForm(int32_t& p, int32_t end, uint8_t group, uint8_t token, const std::u16string& name) {
  const bool aggregate = group == rgAggregate;
  uint8_t level = 0;
  // The optional level must follow the name without a blank, and is 0 when left out. It is stored
  // in one byte, so more than 255 is an error: for "Sum[300](x)" p is 4 and q is 8, and the error
  // text is "[300]".
  if (aggregate && token >= agSum && token <= agAvg && At(p) == u'[') {
    int32_t q = p + 1;
    int32_t value = 0;
    VlnScanNumber32(narrow_, q, value);
    if (At(q) != u']') return Fail(56, u"]");
    if (value > 255) return Fail(25, text_.substr(static_cast<size_t>(p - 1), static_cast<size_t>(q - p + 1)));
    level = static_cast<uint8_t>(value);
    p = q + 1;
  }
  int32_t open = p;
  while (At(open) == u' ' || At(open) == u'\t') ++open;
  if (At(open) != u'(') return Fail(177, std::u16string());
  int32_t close = open;
  if (VlnMatchBracketW(coder_, text_, close) != 0 || close - 1 >= end + 1) return Fail(41, u")");
  int32_t from = open + 1;
  const int32_t to = close - 1;  // the ")"
  // Parentheses holding nothing but spaces and tabs count as missing arguments and give the same
  // error as no parentheses.
  bool blank = true;
  for (int32_t i = from; i < to; ++i) blank = blank && (At(i) == u' ' || At(i) == u'\t');
  if (blank) return Fail(177, std::u16string());
  p = close;
  const int context = coder_.ResultClassValue;
  TVlnCode nested;
  TVlnTableSet nestedUsed{};
  std::u16string moduleName;
  // The module name comes first in the parentheses and is not part of the argument code, so
  // compiling starts behind it. The arguments are compiled between the enter and leave hooks. Once
  // the module has been entered there is no early return, so the leave hook, where set, is called
  // after a failure too.
  if (token == CodeByte::ExecMacro && group == 0) {
    int32_t q = from;
    moduleName = VlnScanPathW(text_, q);
    if (moduleName.empty() || !coder_.EnterModuleHook || coder_.EnterModuleHook(moduleName) == 0)
      return Fail(20, moduleName);
    from = q;
    int status = Nested(from, to, context, nested, nestedUsed, false);
    if (status == 0) status = VlnEmitExecMacroHead(code_, moduleName);
    if (status == 0) {
      code_.append(nested);
      VlnEmitByte(code_, CodeByte::CloseParen);
    }
    if (coder_.LeaveModuleHook) coder_.LeaveModuleHook();
    return status;
  }
  int status = Nested(from, to, context, nested, nestedUsed, false);
  if (status != 0) return status;
  // The aggregate's code and the tables it reads go to a variable of the coder, and the expression
  // holds just that variable's handle. Its tables are not added to those used by the expression
  // itself.
  if (aggregate) {
    uint16_t handle = 0;
    status = VlnCoderAggregateVariable(coder_, token, level, nested, nestedUsed, handle);
    if (status != 0) return status;
    VlnEmitTaggedWord(code_, CodeByte::Variable, handle);
    return 0;
  }
  switch (token) {
    case CodeByte::Choice: {
      std::vector<uint32_t> offsets;
      status = VlnCoderChoiceOffsets(nested, offsets, coder_.ErrorText);
      if (status != 0) return status;
      if (offsets.size() < 2) return Fail(177, std::u16string());
      // Evaluation goes on after the closing zero byte.
      VlnEmitByte(nested, 0);
      // The last offset moves along with the zero byte just added, from N to N + 1.
      ++offsets.back();
      return VlnEmitChoice(code_, offsets, nested);
    }
    case CodeByte::NLoop:
      return VlnEmitNLoop(code_, nested);
    case CodeByte::Print:
    case CodeByte::Fields:
      VlnSetUnion(used_, nestedUsed);
      return VlnEmitShortCodeForm(code_, token, nested);
    default: {
      // An S directly behind the closing parenthesis belongs to the form unless a name character
      // follows it. It is skipped only after the form has been emitted.
      const bool suffix = VlnCoderUpper(At(p)) == u'S' && !VlnCoderIsNameChar(At(p + 1));
      status = VlnEmitRecordSetForm(code_, token, nestedUsed, nested, suffix);
      if (status == 0 && suffix) ++p;
      (void)name;
      return status;
    }
  }
}

}  // namespace

// Compiles text from position on and returns 0 or the negated error. The outputs and the previous
// error are cleared first. On return position tells where compiling ended, or, after a failure,
// where the failing element began. The context class must be 0, 32 or a valid class; otherwise
// error 133 is set before anything is compiled.
int TVlnCoreCoder::Code(int contextClass, int currentTable, int32_t& position, const std::u16string& text,
                        const TVlnTableSet& allowedTables, TVlnCode& code, TVlnTableSet& usedTables) {
  code.clear();
  VlnSetClear(usedTables);
  VlnSetClear(LinkTableSet);
  Services().ClearError();
  if (contextClass != 0 && contextClass != 32 && !VlnIsValidClass(contextClass)) {
    ErrorText.clear();
    SetErrorAt(133, ErrorText, position, text);
    return -133;
  }
  ResultClassValue = static_cast<uint16_t>(contextClass);
  // Digits and number punctuation are ASCII: a narrow copy with every other
  // character masked keeps the positions of the wide text.
  std::string narrow(text.size(), '?');
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] < 0x80) narrow[i] = static_cast<char>(text[i]);
  TTextPass pass(*this, text, narrow, allowedTables, code, usedTables);
  pass.contextClass = contextClass;
  pass.currentTable = currentTable;
  pass.shorthand = EnumerationShorthand;
  if (position < 1) position = 1;
  FailPosition = 0;
  // The end is exclusive, so one more than the length takes in the last character.
  int status = pass.Run(position, static_cast<int32_t>(text.size()) + 1);
  if (status == 0) {
    // Whatever compiles is code the solver can walk: a text whose pieces
    // are each allowed but do not fit together fails here.
    const int32_t end = position;
    status = VlnCheckCodeShape(code, 1, ErrorText);
    // After a complete pass the position is one behind the text, so it is pulled back to the last
    // character: 6 becomes 5 for five characters. An empty text gives 0, and position then keeps
    // its value below.
    if (status != 0) FailPosition = end > static_cast<int32_t>(text.size()) ? static_cast<int32_t>(text.size()) : end;
  }
  if (status != 0) {
    if (FailPosition > 0) position = FailPosition;
    SetErrorAt(-status, ErrorText, position, text);
  }
  return status;
}

// Compiles a whole text from its first character with the open tables allowed. The end position is
// dropped; after a failure the place is known from the error that Code has set.
int TVlnCoreCoder::CompileText(int contextClass, int tableSlot, const std::u16string& text, TVlnCode& code,
                               TVlnTableSet& usedTables) {
  int32_t position = 1;
  return Code(contextClass, tableSlot, position, text, OpenTables(), code, usedTables);
}
