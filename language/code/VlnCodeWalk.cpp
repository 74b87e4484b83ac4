// Walking expression code element by element.  The extent of every element
// follows from its first byte alone (and, for the format suffix, from the
// tags after it), so a walk needs no knowledge of types or of the session.
// Bracketed groups are walked with an explicit stack; only forms that hold
// further code (ExecMacro's arguments, the nested code checked by
// VlnCheckCodeShape) recurse, and that recursion is bounded.
#include "language/code/VlnCodeWalk.h"

#include <vector>

#include "foundation/hvCodePage.h"
#include "language/code/VlnExpressionCode.h"

namespace {

// kIncomplete and kTooDeep are returned bare and leave errorText as it was; kNotAllowedHere and
// kExpected go through Fail, which puts the byte in question there.
constexpr int kIncomplete = -41;
constexpr int kNotAllowedHere = -45;
constexpr int kExpected = -56;
constexpr int kTooDeep = -60;
// Compared with ">" in SkipElement and CheckShape, so depths 0 to 64 are walked and 65 is refused
// with kTooDeep.
constexpr int kMaxNesting = 64;

// The byte named in the message is shown as the character it is in the
// 8-bit code page.
int Fail(int status, uint8_t byte, std::u16string& errorText) {
  errorText.assign(1, hvAnsiCharToWide(byte));
  return status;
}

// Reads through a copy of the position, so the caller's own does not move. False means that no
// byte stands there, which callers take either as an incomplete code or as an optional part that
// is absent.
bool PeekByte(const TVlnCode& code, int32_t position, uint8_t& value) {
  int32_t p = position;
  return VlnReadCodeByte(code, p, value) == 0;
}

// Asked before VlnReadIntOperand wherever a number is optional: another byte then means "no number
// here" and stays for the next element instead of becoming an error.
bool IsIntTag(uint8_t b) {
  return b == CodeByte::ByteConstant || b == CodeByte::WordConstant || b == CodeByte::Int64Constant;
}

// 216 to 219 and 222. The two values in between, ExecMacro (220) and Fields (221), have layouts of
// their own and must stay out of the range.
bool IsRecordSetForm(uint8_t b) { return (b >= CodeByte::Sel && b <= CodeByte::CountRecs) || b == CodeByte::LinkSum; }

// Bytes that stand alone: punctuation, operators, print and format words.
bool IsPlainByte(uint8_t b) {
  // FormatFlag and RecordSetSuffix are listed too, so they also pass as elements when they stand
  // apart from their form. CenterForm is here because it takes no width; LeftForm and RightForm
  // may have one and are handled in SkipElement.
  switch (b) {
    case CodeByte::Exclamation:
    case CodeByte::OpenParen:
    case CodeByte::CloseParen:
    case CodeByte::Multiply:
    case CodeByte::Plus:
    case CodeByte::Comma:
    case CodeByte::Minus:
    case CodeByte::Dot:
    case CodeByte::Divide:
    case CodeByte::Null:
    case CodeByte::FormatFlag:
    case CodeByte::RecordSetSuffix:
    case CodeByte::PrintHL:
    case CodeByte::PrintVL:
    case CodeByte::PrintEVL:
    case CodeByte::PrintVX:
    case CodeByte::CenterForm:
    case CodeByte::OpenBracket:
    case CodeByte::Or:
    case CodeByte::CloseBracket:
    case CodeByte::CloseBrace:
    case CodeByte::Not:
    case CodeByte::In:
    case CodeByte::Mod:
    case CodeByte::Div:
    case CodeByte::All:
    case CodeByte::ValueSet:
    case CodeByte::Assign:
      return true;
    default:
      // 127 to 136, the range test and the comparisons. 137 has no meaning and falls outside; In
      // (138) is listed above.
      return b >= CodeByte::RangeFrom && b <= CodeByte::Similar;
  }
}

// Declared ahead because SkipElement and SkipGroup call each other: a group consists of elements,
// and ExecMacro's element contains a group.
int SkipGroup(const TVlnCode& code, int32_t& position, std::u16string& errorText, int depth);

// The tail of a format suffix after its head byte: an optional width, then
// "F" or a separator and the decimals.
int SkipFormatTail(const TVlnCode& code, int32_t& p) {
  // Each part is optional, so running out of code between two parts is success; only a number that
  // has begun and is cut short fails. For 58 68 10 46 68 2 with the head at position 1, p enters
  // as 2, is 4 after the width and 7 after the decimals.
  uint8_t next;
  if (!PeekByte(code, p, next) || !IsIntTag(next)) return 0;
  int64_t ignored;
  int status = VlnReadIntOperand(code, p, ignored);
  if (status != 0) return status;
  if (!PeekByte(code, p, next)) return 0;
  if (next == CodeByte::FormatFlag) {
    ++p;
  } else if (next == CodeByte::Dot || next == CodeByte::DateConstant) {
    // The separator bytes have other meanings: 46 is also member access and 95 also starts a date
    // constant. They are taken only when an integer tag follows. In 58 68 10 46 183 1 0 the suffix
    // therefore ends after the 10, and the dot is left for the member call.
    uint8_t after;
    if (PeekByte(code, p + 1, after) && IsIntTag(after)) {
      int32_t q = p + 1;
      status = VlnReadIntOperand(code, q, ignored);
      if (status != 0) return status;
      p = q;
    }
  }
  return 0;
}

// Finds the extent by calling the reader that belongs to the first byte and looking at where it
// leaves p; the values read are dropped. All work is done on p, and position is written at the
// very end, so every early return leaves the caller's position alone.
int SkipElement(const TVlnCode& code, int32_t& position, std::u16string& errorText, int depth) {
  // Within one walk the depth grows through ExecMacro alone. CheckShape passes its own depth in,
  // so macros and nested codes count against the same limit.
  if (depth > kMaxNesting) return kTooDeep;
  int32_t p = position;
  uint8_t b;
  if (VlnReadCodeByte(code, p, b) != 0) return kIncomplete;
  int status = 0;
  uint8_t u8;
  uint16_t u16;
  int32_t i32;
  int64_t i64;
  double d;
  std::string shortText;
  std::u16string wideText;
  TVlnCode nested;
  TVlnTableSet tables;
  TVlnTimeStamp stamp;
  if (IsPlainByte(b)) {
    // nothing follows
  } else if (b >= CodeByte::FirstGroup && b <= CodeByte::LastGroup) {
    // The token is not looked up, so a group or token without a function still has its two bytes
    // and the walk stays in step with the code.
    status = VlnReadCodeByte(code, p, u8);
  } else {
    switch (b) {
      case CodeByte::FormatSuffix:
      case CodeByte::LeftForm:
      case CodeByte::RightForm:
        status = SkipFormatTail(code, p);
        break;
      case CodeByte::RoundingSuffix:
        // A ";" without an integer tag after it is complete by itself.
        if (PeekByte(code, p, u8) && IsIntTag(u8)) status = VlnReadIntOperand(code, p, i64);
        break;
      case CodeByte::DoubleConstant:
        status = VlnReadCodeDouble(code, p, d);
        break;
      case CodeByte::StringConstant:
      case CodeByte::OleMember:
        status = VlnReadCodeWideString(code, p, wideText);
        break;
      case CodeByte::Int64Constant:
      case CodeByte::WordConstant:
      case CodeByte::ByteConstant:
        // The integer reader starts at the tag, which tells it the operand's width, so p goes back
        // onto the byte just read.
        --p;
        status = VlnReadIntOperand(code, p, i64);
        break;
      case CodeByte::TableReference:
      case CodeByte::SpanMarker:
        status = VlnReadCodeByte(code, p, u8);
        break;
      case CodeByte::HostName:
      case CodeByte::Print:
      case CodeByte::Fields:
        // The nested code is passed over as counted text and its content is not looked at here;
        // CheckShape does that through NestedCode.
        status = VlnReadCodeShortString(code, p, shortText);
        break;
      case CodeByte::TimeConstant:
        status = VlnReadCodeTime(code, p, i64);
        break;
      case CodeByte::DateConstant:
        status = VlnReadCodeDate(code, p, i32);
        break;
      case CodeByte::TimeStampConstant:
        status = VlnReadCodeTimeStamp(code, p, stamp);
        break;
      case CodeByte::OldVariable:
      case CodeByte::Property:
      case CodeByte::Method:
      case CodeByte::AsType:
      case CodeByte::Procedure:
      case CodeByte::External:
      case CodeByte::LibraryFunction:
      case CodeByte::UserAggregate:
      case CodeByte::SkipField:
      case CodeByte::Variable:
        status = VlnReadCodeWord(code, p, u16);
        break;
      case CodeByte::Field: {
        TVlnFieldRef field;
        // Back onto the 185, because the operand reader takes the tag together with the slot and
        // the column.
        --p;
        status = VlnReadCodeOperand(code, p, field);
        break;
      }
      case CodeByte::FieldPath: {
        TVlnFieldPath path;
        status = VlnReadCodeFieldPath(code, p, path);
        break;
      }
      case CodeByte::ArrayElement:
        status = VlnReadCodeWord(code, p, u16);
        // The index count ends the element. The bracketed index list that follows is a separate
        // group, which VlnSkipOperand takes in.
        if (status == 0) status = VlnReadCodeByte(code, p, u8);
        break;
      case CodeByte::Aggregate:
        status = VlnReadCodeByte(code, p, u8);
        if (status == 0) status = VlnReadCodeByte(code, p, u8);
        break;
      case CodeByte::ValueList:
        status = VlnReadCodeLong(code, p, nested);
        break;
      case CodeByte::Choice: {
        std::vector<uint16_t> offsets;
        status = VlnReadChoiceTable(code, p, offsets);
        // The last offset says where evaluation goes on after the form.
        if (status == 0 && offsets.empty()) status = kIncomplete;
        // Offsets count from 1 at the first byte after the table. For 213 2 0 4 0 6 0 68 1 44 68 2
        // at position 1 the table ends with p at 8, and the last offset 6 moves p by 5 to 13, just
        // behind the final 2.
        if (status == 0) p += offsets.back() - 1;
        break;
      }
      case CodeByte::NLoop:
        if (VlnReadCodeByte(code, p, u8) != 0) {
          status = kIncomplete;
        } else if (u8 != CodeByte::SpanMarker) {
          // The marker that was expected is named, not the byte found there.
          return Fail(kExpected, CodeByte::SpanMarker, errorText);
        } else {
          status = VlnReadCodeShortString(code, p, shortText);
          // The closing zero lies outside the counted length: in 215 250 6, six bytes, 0 the text
          // reader stops on the zero, which is read separately. Another byte in its place is named
          // as not allowed.
          if (status == 0) status = VlnReadCodeByte(code, p, u8);
          if (status == 0 && u8 != 0) return Fail(kNotAllowedHere, u8, errorText);
        }
        break;
      case CodeByte::ExecMacro: {
        uint8_t open, tag;
        // The bracket and the module name's tag are only peeked at, so p still stands on "(" when
        // SkipGroup starts and the group is walked from its opening byte.
        if (!PeekByte(code, p, open)) return kIncomplete;
        if (open != CodeByte::OpenParen) return Fail(kExpected, CodeByte::OpenParen, errorText);
        if (!PeekByte(code, p + 1, tag)) return kIncomplete;
        if (tag != CodeByte::StringConstant) return Fail(kExpected, CodeByte::StringConstant, errorText);
        status = SkipGroup(code, p, errorText, depth + 1);
        break;
      }
      default:
        if (IsRecordSetForm(b)) {
          status = VlnReadCodeTableSet(code, p, tables);
          if (status == 0) status = VlnReadCodeShortString(code, p, shortText);
          // The "S" is part of the form when present. Left behind, it would pass as a plain
          // element of its own, and the form would end one byte early.
          if (status == 0 && PeekByte(code, p, u8) && u8 == CodeByte::RecordSetSuffix) ++p;
        } else {
          return Fail(kNotAllowedHere, b, errorText);
        }
    }
  }
  if (status != 0) return status;
  position = p;
  return 0;
}

// Keeps a stack of the closing bytes still due, so nested brackets cost no recursion. Bracket
// bytes update the stack and then pass through SkipElement like any other element. Operands are
// stepped over whole, so a 41 inside a word or a text does not count as ")".
int SkipGroup(const TVlnCode& code, int32_t& position, std::u16string& errorText, int depth) {
  int32_t p = position;
  uint8_t b;
  if (!PeekByte(code, p, b)) return kIncomplete;
  if (b != CodeByte::OpenParen && b != CodeByte::OpenBracket) return Fail(kNotAllowedHere, b, errorText);
  std::vector<uint8_t> closers;
  do {
    if (!PeekByte(code, p, b)) {
      // The stack is not empty here: the first pass has pushed a closer for the opening byte
      // checked above, and the loop ends once the stack runs empty.
      return Fail(kExpected, closers.back(), errorText);
    }
    if (b == CodeByte::OpenParen) {
      closers.push_back(CodeByte::CloseParen);
    } else if (b == CodeByte::OpenBracket) {
      closers.push_back(CodeByte::CloseBracket);
    } else if (b == CodeByte::CloseParen || b == CodeByte::CloseBracket) {
      if (b != closers.back()) return Fail(kExpected, closers.back(), errorText);
      closers.pop_back();
    }
    // The depth is handed on unchanged, since brackets alone do not count as nesting.
    int status = SkipElement(code, p, errorText, depth);
    if (status != 0) return status;
  } while (!closers.empty());
  position = p;
  return 0;
}

// Whether an argument list may follow the element that starts with b.
bool TakesArguments(uint8_t b) {
  // For these elements the list is optional: a function without arguments ends after its token.
  return (b >= CodeByte::FirstGroup && b <= CodeByte::LastGroup) || b == CodeByte::Property || b == CodeByte::Method ||
         b == CodeByte::OleMember || b == CodeByte::Procedure || b == CodeByte::External ||
         b == CodeByte::LibraryFunction || b == CodeByte::UserAggregate;
}

// Narrower than what SkipElement accepts: operators, suffixes, closing brackets, skip fields and
// "as" are elements but start no operand. "(" and the signs are missing because VlnSkipOperand
// deals with them before it asks here.
bool IsOperandStart(uint8_t b) {
  if (TakesArguments(b) || IsRecordSetForm(b)) return true;
  switch (b) {
    case CodeByte::Null:
    case CodeByte::DoubleConstant:
    case CodeByte::StringConstant:
    case CodeByte::Int64Constant:
    case CodeByte::WordConstant:
    case CodeByte::ByteConstant:
    case CodeByte::TableReference:
    case CodeByte::HostName:
    case CodeByte::TimeConstant:
    case CodeByte::DateConstant:
    case CodeByte::TimeStampConstant:
    case CodeByte::OldVariable:
    case CodeByte::Field:
    case CodeByte::Print:
    case CodeByte::All:
    case CodeByte::Choice:
    case CodeByte::NLoop:
    case CodeByte::ExecMacro:
    case CodeByte::Fields:
    case CodeByte::ValueList:
    case CodeByte::ArrayElement:
    case CodeByte::FieldPath:
    case CodeByte::Variable:
      return true;
    default:
      return false;
  }
}

// The nested codes that an element carries, for checking them in turn.
int NestedCode(const TVlnCode& code, int32_t start, uint8_t b, TVlnCode& nested, bool& hasNested) {
  // Runs after SkipElement has accepted the element at start, so the form's fixed bytes are known
  // to be there. The nested code is copied out and is walked from its own position 1. ExecMacro
  // reports none, because its arguments stand in the outer code and were walked there.
  hasNested = false;
  int32_t p = start + 1;
  std::string shortText;
  TVlnTableSet tables;
  int status = 0;
  if (b == CodeByte::Print || b == CodeByte::Fields) {
    status = VlnReadCodeShortString(code, p, shortText);
  } else if (IsRecordSetForm(b)) {
    status = VlnReadCodeTableSet(code, p, tables);
    if (status == 0) status = VlnReadCodeShortString(code, p, shortText);
  } else if (b == CodeByte::NLoop) {
    // Steps over the span marker, which SkipElement has already compared with 250.
    ++p;
    status = VlnReadCodeShortString(code, p, shortText);
  } else if (b == CodeByte::Choice) {
    // The argument code runs up to where the last offset continues; the
    // text coder's closing zero byte is no element of it.
    std::vector<uint16_t> offsets;
    status = VlnReadChoiceTable(code, p, offsets);
    if (status != 0 || offsets.empty()) return status != 0 ? status : kIncomplete;
    // Positions count from 1 and string indexes from 0, hence p - 1. With four offsets ending in
    // 13, p is 12 after the table of a form at position 1, and the 12 bytes from index 11 are
    // copied.
    nested.assign(code, static_cast<size_t>(p) - 1, offsets.back() - 1u);
    if (!nested.empty() && nested.back() == '\0') nested.pop_back();
    hasNested = true;
    return 0;
  } else if (b == CodeByte::ValueList) {
    status = VlnReadCodeLong(code, p, nested);
    hasNested = status == 0;
    return status;
  } else {
    return 0;
  }
  if (status != 0) return status;
  nested.assign(shortText);
  hasNested = true;
  return 0;
}

// Goes on to the end of the code, where SkipGroup stops at its matching bracket. Each level has
// its own stack, so a bracket opened in a nested code must be closed in that same code.
int CheckShape(const TVlnCode& code, int32_t position, std::u16string& errorText, int depth) {
  if (depth > kMaxNesting) return kTooDeep;
  int32_t p = position;
  std::vector<uint8_t> closers;
  uint8_t b;
  while (PeekByte(code, p, b)) {
    if (b == CodeByte::OpenParen) {
      closers.push_back(CodeByte::CloseParen);
    } else if (b == CodeByte::OpenBracket) {
      closers.push_back(CodeByte::CloseBracket);
    } else if (b == CodeByte::CloseParen || b == CodeByte::CloseBracket) {
      // At this level a closer may come with nothing open, which has to be caught before back() is
      // called on the stack.
      if (closers.empty()) return Fail(kNotAllowedHere, b, errorText);
      if (b != closers.back()) return Fail(kExpected, closers.back(), errorText);
      closers.pop_back();
    }
    // SkipElement moves p past the element, while NestedCode has to start again from its first
    // byte.
    int32_t start = p;
    int status = SkipElement(code, p, errorText, depth);
    if (status != 0) return status;
    TVlnCode nested;
    bool hasNested;
    status = NestedCode(code, start, b, nested, hasNested);
    if (status != 0) return status;
    if (hasNested) {
      status = CheckShape(nested, 1, errorText, depth + 1);
      if (status != 0) return status;
    }
  }
  // Names the closer of the innermost bracket still open when the code ran out.
  if (!closers.empty()) return Fail(kExpected, closers.back(), errorText);
  return 0;
}

}  // namespace

int VlnSkipCodeElement(const TVlnCode& code, int32_t& position, std::u16string& errorText) {
  return SkipElement(code, position, errorText, 0);
}

int VlnSkipBracketGroup(const TVlnCode& code, int32_t& position, std::u16string& errorText) {
  return SkipGroup(code, position, errorText, 0);
}

int VlnSkipArgumentList(const TVlnCode& code, int32_t& position, std::u16string& errorText) {
  uint8_t b;
  if (!PeekByte(code, position, b)) return kIncomplete;
  // SkipGroup would also accept "[" and would report other bytes as not allowed, so the missing
  // "(" is told apart here.
  if (b != CodeByte::OpenParen) return Fail(kExpected, CodeByte::OpenParen, errorText);
  return SkipGroup(code, position, errorText, 0);
}

int VlnSkipOperand(const TVlnCode& code, int32_t& position, std::u16string& errorText) {
  int32_t p = position;
  uint8_t b;
  // Signs stack up without recursion.
  for (;;) {
    // Signs with nothing behind them are an incomplete operand, not a wrong byte.
    if (!PeekByte(code, p, b)) return kIncomplete;
    if (b != CodeByte::Plus && b != CodeByte::Minus) break;
    ++p;
  }
  int status;
  if (b == CodeByte::OpenParen) {
    status = SkipGroup(code, p, errorText, 0);
  } else if (!IsOperandStart(b)) {
    return Fail(kNotAllowedHere, b, errorText);
  } else {
    status = SkipElement(code, p, errorText, 0);
    uint8_t next;
    if (status == 0 && b == CodeByte::ArrayElement) {
      // For an array element the index list is required, unlike the argument list below.
      if (!PeekByte(code, p, next)) return kIncomplete;
      if (next != CodeByte::OpenBracket) return Fail(kExpected, CodeByte::OpenBracket, errorText);
      status = SkipGroup(code, p, errorText, 0);
    } else if (status == 0 && TakesArguments(b) && PeekByte(code, p, next) && next == CodeByte::OpenParen) {
      status = SkipGroup(code, p, errorText, 0);
    }
  }
  if (status != 0) return status;
  // Reached only when the signs, the element and its list have all been walked, so a failure in
  // any of them leaves position on the first sign.
  position = p;
  return 0;
}

int VlnCheckCodeShape(const TVlnCode& code, int32_t position, std::u16string& errorText) {
  return CheckShape(code, position, errorText, 0);
}
