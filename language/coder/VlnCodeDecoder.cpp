// Rendering expression code back to text: for error messages (the column of
// the failing element in the rendered text) and for showing stored code.
// Wherever the rendering can be read back, it is written so that the text
// coder compiles it to the same code again: words are set off by blanks, a
// form's nested code keeps its parentheses, fields and paths are written as
// "$" references, aggregates as their word over their argument.
//
// The walk reads through the bounds-checked code readers; damaged code ends
// the rendering at the damage, never reads past the code.
#include <cmath>
#include <cstdio>

#include "engine/relations/relation/VlnColumns.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnValueTypes.h"
#include "foundation/VlnDate.h"
#include "foundation/hvCodePage.h"
#include "language/code/VlnCodeBytes.h"
#include "language/code/VlnExpressionCode.h"
#include "language/coder/VlnCoreCoder.h"
#include "language/declarations/VlnClassLookup.h"
#include "language/external/VlnExternalCalls.h"
#include "language/objects/VlnEasyClasses.h"
#include "language/store/VlnVariables.h"
#include "language/vocabulary/VlnResWords.h"

namespace {

// Turns expression code into text in one walk from left to right: DecodeToText sets up a TDecoder,
// whose Render reads a tag byte, consumes that tag's operands and appends the text to out.
// Bracketed forms and the codes kept as aggregate names go back into Render with a range of their
// own, while out, column and resultClass_ are shared by the whole walk. Positions count from 1 and
// an end lies one past the last byte, so whole code runs to size + 1. The cut to the 255
// characters set here comes after the walk, followed by the clamp of the column.
constexpr size_t kMaxRendered = 255;

class TDecoder {
 public:
  TDecoder(TVlnCoreCoder& coder, int contextClass, int32_t stop)
      : coder_(coder), context_(contextClass), resultClass_(contextClass), stop_(stop) {}

  std::u16string out;
  // Offset into out at which the element at the stop position begins; -1 until the outer walk gets
  // there.
  int32_t column = -1;

  // Renders code from position to end; false on damaged code.
  bool Render(const TVlnCode& code, int32_t position, int32_t end, bool top);

 private:
  void Put(const std::string& text) { out += hvAnsiToWide(text); }
  void Put(const std::u16string& text) { out += text; }
  // Sets a word off by one blank in front, except at the start, after a blank or after "(", and
  // leaves one behind it. Callers that want "(" or "[" directly after the word pop that last
  // blank, which is there even if the name is empty.
  void Word(uint8_t group, uint8_t token) {
    if (!out.empty() && out.back() != u' ' && out.back() != u'(') out += u' ';
    Put(VlnResWordName(group, token));
    out += u' ';
  }
  std::u16string TableName(int slot) const {
    TVlnRelation* table = coder_.TableAt(slot);
    return table ? hvAnsiToWide(table->Name()) : std::u16string(u"<unknown table>");
  }
  // An unknown slot or column gives an empty string, not a placeholder, so that the Field case can
  // put its own text for the whole reference.
  std::u16string ColumnName(int slot, int column) const {
    TVlnRelation* table = coder_.TableAt(slot);
    TVlnColumnDef* def = table ? table->ColumnDef(column) : nullptr;
    return def ? hvAnsiToWide(def->Name) : std::u16string();
  }
  bool Nested(const TVlnCode& code, int32_t& p, int32_t length);
  bool VariableName(int handle);

  TVlnCoreCoder& coder_;
  int context_;
  // Class in which the next Property or Method number is looked up; it follows the last variable
  // or member rendered and falls back to context_.
  int resultClass_;
  int32_t stop_;
};

// A whole number gets ".0" so that it reads back as a real constant and not as an integer: 2 gives
// "2.0", while 0.5 and 1e+20 stay as they are. The "n" in the search keeps "inf" and "nan" from
// getting the suffix.
std::string NumberText(double value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  std::string text = buffer;
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

// Renders length bytes from p in parentheses and moves p behind them, also when the inner walk
// fails. The last byte has to lie inside the code: p = 4 and length = 3 cover positions 4 to 6, so
// 4 + 3 - 1 = 6 may not exceed the size. A length of 0 gives "()".
bool TDecoder::Nested(const TVlnCode& code, int32_t& p, int32_t length) {
  if (length < 0 || p + length - 1 > static_cast<int32_t>(code.size())) return false;
  out += u'(';
  const bool ok = Render(code, p, p + length, false);
  out += u')';
  p += length;
  return ok;
}

// An unknown handle is rendered as a placeholder and isn't damage; false comes back only when the
// code held in an aggregate's name is damaged.
bool TDecoder::VariableName(int handle) {
  auto& store = VlnVariablesOf(coder_.Services());
  const TVlnVariable* variable = store.Variable(handle);
  if (!variable) {
    Put(u"<unknown Variable>");
    return true;
  }
  if (store.IsStatisticFunction(handle)) {
    // The definition: 227, the aggregate, the level and the argument code.
    const TVlnCode definition = variable->Name();
    if (definition.size() >= 3) {
      Word(CodeByte::Aggregate, static_cast<uint8_t>(definition[1]));
      if (!out.empty() && out.back() == u' ') out.pop_back();
      const uint8_t level = static_cast<uint8_t>(definition[2]);
      if (level != 0) Put("[" + std::to_string(level) + "]");
      // The argument starts at position 4, behind the three head bytes, so its length is the size
      // less 3.
      int32_t p = 4;
      return Nested(definition, p, static_cast<int32_t>(definition.size()) - 3);
    }
  }
  if (const auto* aggregate = VlnAsUserAggregate(variable)) {
    // The key: 236, the class id and the argument list's code.
    const TEasyObjectClass* cls = VlnEasyClasses().GetClass(aggregate->ClassId());
    Put(cls ? cls->Name() : std::to_string(aggregate->ClassId()));
    const TVlnCode& key = variable->Name();
    // Render is called directly and not through Nested, so parentheses appear here only if the
    // key's own code has them.
    return Render(key, 4, static_cast<int32_t>(key.size()) + 1, false);
  }
  Put(variable->Name());
  const uint16_t type = variable->Type();
  // The same mapping as in TVlnCoderNames::Variable, so that a member after the variable is looked
  // up in the class the coder used. A change to one has to be made in both.
  resultClass_ = type == 7 ? 32 : (type == 8 || type >= 1000) ? type : context_;
  return true;
}

bool TDecoder::Render(const TVlnCode& code, int32_t p, int32_t end, bool top) {
  while (p < end) {
    // Marks the column before the element is written: in 68 1 43 68 2 with stop 3, "1" is already
    // out when the "+" at position 3 is met, so the column is 1. The test is >= because the stop
    // may fall inside an operand. Nested walks don't mark, so a stop inside a form lands on the
    // next outer element.
    if (top && p >= stop_ && column < 0) column = static_cast<int32_t>(out.size());
    uint8_t b = 0;
    if (VlnReadCodeByte(code, p, b) != 0) return false;
    switch (b) {
      case '!': case '(': case ')': case ';': case ']': case '{': case '}': case '.': case '[':
        out += static_cast<char16_t>(b);
        // A dot keeps the class of what stands before it, which the member after it needs; the
        // other marks end that chain.
        if (b != '.') resultClass_ = context_;
        continue;
      case ':':
        out += u':';
        continue;
      case '*': case '+': case '-': case '/':
        out += u' ';
        out += static_cast<char16_t>(b);
        out += u' ';
        continue;
      case ',':
        Put(u", ");
        continue;
      case CodeByte::Null:
        Put(u"NULL");
        continue;
      case CodeByte::FormatFlag:
        Put(u"F");
        continue;
      case CodeByte::DoubleConstant: {
        double value = 0;
        if (VlnReadCodeDouble(code, p, value) != 0) return false;
        Put(NumberText(value));
        continue;
      }
      case CodeByte::StringConstant: {
        std::u16string text;
        if (VlnReadCodeWideString(code, p, text) != 0) return false;
        out += u'\'';
        for (char16_t c : text) {
          // A quote inside the text is doubled, as otherwise it would end the constant when read
          // back.
          if (c == u'\'') out += u'\'';
          out += c == u'\t' ? u' ' : c;
        }
        out += u'\'';
        continue;
      }
      case CodeByte::ByteConstant: case CodeByte::WordConstant: case CodeByte::Int64Constant: {
        int64_t value = 0;
        // The reader takes the tag itself to tell the three integer widths apart, so p goes back
        // onto it.
        --p;
        if (VlnReadIntOperand(code, p, value) != 0) return false;
        Put(std::to_string(value));
        continue;
      }
      case CodeByte::TableReference: {
        uint8_t slot = 0;
        if (VlnReadCodeByte(code, p, slot) != 0) return false;
        Put(u"$" + TableName(slot));
        continue;
      }
      case CodeByte::TimeConstant: {
        int64_t ticks = 0;
        if (VlnReadCodeTime(code, p, ticks) != 0) return false;
        int h = 0, m = 0, s = 0, ms = 0;
        int64_t rest = 0;
        VlnDecodeTicks(ticks, h, m, s, ms, rest);
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", h, m, s);
        Put(buffer);
        continue;
      }
      case CodeByte::DateConstant: {
        int32_t packed = 0;
        if (VlnReadCodeDate(code, p, packed) != 0) return false;
        // A negative packed date has no day to show; its operand is already consumed, so the walk
        // goes on without text.
        if (packed < 0) continue;
        int y = 0, m = 0, d = 0;
        VlnUnpackDate(packed, y, m, d);
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d", d, m, y);
        Put(buffer);
        continue;
      }
      case CodeByte::TimeStampConstant: {
        TVlnTimeStamp stamp;
        if (VlnReadCodeTimeStamp(code, p, stamp) != 0) return false;
        int y = 0, mo = 0, d = 0;
        VlnUnpackDate(stamp.Date, y, mo, d);
        char buffer[48];
        std::snprintf(buffer, sizeof buffer, "D'%02d.%02d.%04d_%02d:%02d:%02d'", d, mo, y,
                      VlnTimeStampHour(stamp), VlnTimeStampMinute(stamp), VlnTimeStampSecond(stamp));
        Put(buffer);
        continue;
      }
      case CodeByte::Less: case CodeByte::LessEqual: case CodeByte::Equal: case CodeByte::NotEqual:
      case CodeByte::GreaterEqual: case CodeByte::Greater: {
        // Indexed by distance from Less, so the order here has to stay that of the comparison
        // tags.
        static const char* const kOperators[] = {"<", "<=", "=", "<>", ">=", ">"};
        Put(kOperators[b - CodeByte::Less]);
        continue;
      }
      case CodeByte::OldVariable: case CodeByte::Variable: case CodeByte::ArrayElement: {
        uint16_t handle = 0;
        if (VlnReadCodeWord(code, p, handle) != 0) return false;
        uint8_t count = 0;
        // The count of dimensions is read to get past it and isn't rendered; the index brackets
        // are left to the elements that follow.
        if (b == CodeByte::ArrayElement && VlnReadCodeByte(code, p, count) != 0) return false;
        if (!VariableName(handle)) return false;
        continue;
      }
      case CodeByte::Property: case CodeByte::Method: case CodeByte::LibraryFunction: {
        uint16_t number = 0;
        if (VlnReadCodeWord(code, p, number) != 0) return false;
        TVlnClassMemberInfo info;
        bool known = false;
        if (b == CodeByte::LibraryFunction) {
          // The number packs class and member: 0 is member 1 of class 1000, and
          // kVlnLibraryMembersPerClassId + 2 is member 3 of class 1001.
          known = VlnMemberOfChain(number / kVlnLibraryMembersPerClassId + 1000,
                                   number % kVlnLibraryMembersPerClassId + 1, info);
        } else {
          known = VlnMemberOfChain(resultClass_, number, info);
        }
        Put(known ? info.EnglishName : std::string("<unknown member>"));
        resultClass_ = known && (info.ResultType == 7 || info.ResultType >= 1000) ? info.ResultType : context_;
        continue;
      }
      case CodeByte::OleMember: {
        std::u16string name;
        if (VlnReadCodeWideString(code, p, name) != 0) return false;
        Put(name);
        continue;
      }
      case CodeByte::Field: {
        // Back onto the tag, which VlnReadCodeOperand expects to read itself.
        --p;
        TVlnFieldRef field;
        if (VlnReadCodeOperand(code, p, field) != 0) return false;
        const std::u16string column = ColumnName(field.Slot, field.Column);
        Put(column.empty() ? u"<unknown field>" : u"$" + TableName(field.Slot) + u"." + column);
        continue;
      }
      case CodeByte::FieldPath: {
        TVlnFieldPath path;
        if (VlnReadCodeFieldPath(code, p, path) != 0) return false;
        std::u16string text = u"$" + TableName(path.Elements[0].Slot);
        // A path has one element more than it has hops, hence <=. Only the first table is named:
        // one hop gives "$", the table, the link column and the column reached, joined by dots.
        for (int i = 0; i <= path.Hops; ++i)
          text += u"." + ColumnName(path.Elements[static_cast<size_t>(i)].Slot, path.Elements[static_cast<size_t>(i)].Column);
        Put(text);
        continue;
      }
      case CodeByte::AsType: {
        uint16_t type = 0;
        if (VlnReadCodeWord(code, p, type) != 0) return false;
        Put(" as " + VlnTypeName(type));
        continue;
      }
      case CodeByte::Procedure: {
        uint16_t number = 0;
        if (VlnReadCodeWord(code, p, number) != 0) return false;
        Put(number == 0 ? std::string("Default") : VlnVariablesOf(coder_.Services()).ProcedureName(number));
        continue;
      }
      case CodeByte::External: {
        uint16_t number = 0;
        if (VlnReadCodeWord(code, p, number) != 0) return false;
        const auto* calls = VlnFindExternalCalls(coder_.Services());
        const auto* function = calls ? calls->FunctionAttributes(number) : nullptr;
        Put(function ? function->Name : std::string("<unknown external call>"));
        continue;
      }
      case CodeByte::HostName: {
        std::string name;
        if (VlnReadCodeShortString(code, p, name) != 0) return false;
        Put("@" + name);
        continue;
      }
      case CodeByte::ValueList: {
        TVlnCode list;
        if (VlnReadCodeLong(code, p, list) != 0) return false;
        out += u'[';
        // The list is a code string of its own, so its positions start again at 1 and p already
        // stands behind it.
        if (!Render(list, 1, static_cast<int32_t>(list.size()) + 1, false)) return false;
        out += u']';
        continue;
      }
      case CodeByte::SkipField: {
        uint16_t distance = 0;
        // The distance has no counterpart in the text; it is read so that its bytes aren't taken
        // for tags.
        if (VlnReadCodeWord(code, p, distance) != 0) return false;
        continue;
      }
      case CodeByte::Assign:
        Put(u" := ");
        continue;
      case CodeByte::Choice: {
        std::vector<uint16_t> offsets;
        if (VlnReadChoiceTable(code, p, offsets) != 0 || offsets.empty()) return false;
        Word(0, CodeByte::Choice);
        out.pop_back();
        // The arguments end before the last offset; in code of the text
        // coder a closing zero byte is their last byte.
        int32_t length = offsets.back() - 1;
        // Offsets count from the first argument byte, where p now stands. A last offset of 17
        // means 16 bytes; if the last of them is the closing zero, 15 are rendered and p then
        // steps over the zero, which would otherwise be met as a tag.
        const int32_t last = p + length - 1;
        const bool zero = length > 0 && last <= static_cast<int32_t>(code.size()) && code[static_cast<size_t>(last - 1)] == 0;
        if (zero) --length;
        if (!Nested(code, p, length)) return false;
        if (zero) ++p;
        continue;
      }
      case CodeByte::Print: case CodeByte::Fields: case CodeByte::Sel: case CodeByte::Link: case CodeByte::Sub:
      case CodeByte::CountRecs: case CodeByte::LinkSum: {
        // The other forms carry a table set before the length; it isn't shown, but has to be read
        // to reach the length byte.
        if (b != CodeByte::Print && b != CodeByte::Fields) {
          TVlnTableSet tables;
          if (VlnReadCodeTableSet(code, p, tables) != 0) return false;
        }
        uint8_t length = 0;
        if (VlnReadCodeByte(code, p, length) != 0) return false;
        Word(0, b);
        out.pop_back();
        if (!Nested(code, p, length)) return false;
        // The suffix tag stands behind the arguments, outside the nested length, and is written as
        // an "S" after the closing parenthesis.
        if (p < end && static_cast<uint8_t>(code[static_cast<size_t>(p - 1)]) == CodeByte::RecordSetSuffix) {
          out += u'S';
          ++p;
        }
        continue;
      }
      case CodeByte::NLoop: {
        uint8_t marker = 0;
        uint8_t length = 0;
        if (VlnReadCodeByte(code, p, marker) != 0 || VlnReadCodeByte(code, p, length) != 0) return false;
        Word(0, b);
        out.pop_back();
        if (!Nested(code, p, length)) return false;
        uint8_t zero = 0;
        // The byte behind the arguments is consumed without being rendered; if it is missing, the
        // code counts as damaged.
        if (VlnReadCodeByte(code, p, zero) != 0) return false;
        continue;
      }
      case CodeByte::ExecMacro: {
        uint8_t open = 0;
        uint8_t tag = 0;
        std::u16string module;
        if (VlnReadCodeByte(code, p, open) != 0 || VlnReadCodeByte(code, p, tag) != 0 ||
            VlnReadCodeWideString(code, p, module) != 0)
          return false;
        Word(0, b);
        out.pop_back();
        // Only the opening parenthesis and the module are written here; the rest of the call is
        // rendered by the loop as ordinary elements.
        Put(u"(" + module);
        continue;
      }
      default:
        // A byte in the group range is followed by the token within that group, so it has to be
        // sorted out before the single-byte words.
        if (b >= CodeByte::FirstGroup && b <= CodeByte::LastGroup) {
          uint8_t token = 0;
          if (VlnReadCodeByte(code, p, token) != 0) return false;
          Word(b, token);
          out.pop_back();
          continue;
        }
        // A byte without a name is no known element. Its operand length can't be told, so the walk
        // can't go on behind it.
        if (VlnResWordName(0, b).empty()) return false;
        Word(0, b);
        continue;
    }
  }
  return true;
}

}  // namespace

void TVlnCoreCoder::DecodeToText(int contextClass, const TVlnCode& code, int32_t stopPosition, int32_t startPosition,
                                 std::u16string& text, int32_t& column) {
  TDecoder decoder(*this, contextClass, stopPosition);
  if (startPosition < 1) startPosition = 1;
  // The result is ignored: after damage the text rendered so far is still returned.
  decoder.Render(code, startPosition, static_cast<int32_t>(code.size()) + 1, true);
  text = std::move(decoder.out);
  if (text.size() > kMaxRendered) text.resize(kMaxRendered);
  // A stop that the walk didn't reach points to the end of the text, and one behind the cut is
  // moved back to the cut.
  column = decoder.column < 0 ? static_cast<int32_t>(text.size()) : decoder.column;
  if (column > static_cast<int32_t>(text.size())) column = static_cast<int32_t>(text.size());
}
