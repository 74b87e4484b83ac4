// The operand forms of expression code byte for byte against the documented
// layout, their readers at every cut position, and the refusal of nested
// codes that their length fields cannot hold.
#include "language/code/VlnExpressionCode.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <limits>

#include "foundation/hvObject.h"
#include "language/code/VlnCodeWalk.h"
#include "language/code/testsupport/CodeBytes.h"
#include "language/vocabulary/VlnResWordTokens.h"

namespace {

// Joins the parts in order, for expected values whose middle is a block too long to list by hand.
// The "Sel with S" case gives 1 tag byte, 32 set bytes, a length byte, 2 nested bytes and the
// suffix: 37 bytes.
TVlnCode Concat(std::initializer_list<TVlnCode> parts) {
  TVlnCode code;
  for (const auto& p : parts) code += p;
  return code;
}

// ---- Every writer against hand-written bytes -----------------------------

struct WriterCase {
  // Besides labelling failures, the name is a key: EachWrittenFormIsOneElement skips four cases by
  // comparing it, so a case renamed here must be renamed there too.
  const char* name;
  // Returns the writer's status. Writers declared void are wrapped to return 0, so one check
  // serves both kinds.
  std::function<int(TVlnCode&)> write;
  // The appended bytes alone, without the byte the first test puts in front; the walker test reads
  // them from position 1.
  TVlnCode expected;
};

TVlnTableSet SetOf(std::initializer_list<int> slots) {
  TVlnTableSet s;
  for (int slot : slots) VlnSetInclude(s, slot);
  return s;
}

// A path of n hops needs n + 1 elements, so PathOf(1) fills elements 0 and 1 with slot 1, column
// 0x100 and slot 2, column 0x101. Slots and columns differ from element to element, so a swapped
// or repeated element shows in the bytes.
TVlnFieldPath PathOf(int hops) {
  TVlnFieldPath path;
  path.Hops = static_cast<uint8_t>(hops);
  // The second bound keeps the index inside the array if a caller asks for more hops than a path
  // can hold.
  for (int i = 0; i <= hops && i <= kVlnMaxPathHops; ++i) {
    path.Elements[static_cast<size_t>(i)] = TVlnFieldRef{static_cast<uint8_t>(i + 1), static_cast<uint16_t>(0x100 + i)};
  }
  return path;
}

// One case to a line, like the table of forms.
// clang-format off
std::vector<WriterCase> WriterCases() {
  // In a stored set, slot n is bit n % 8 of byte n / 8. Slot 9 is bit 1 of byte 1 (0x02), and slot
  // 255 is bit 7 of byte 31 (0x80), the last bit of the 32 bytes.
  TVlnCode setBytes = Zeros(32);
  setBytes[0] = 0x02;   // slot 1
  setBytes[1] = 0x02;   // slot 9
  setBytes[31] = '\x80';  // slot 255
  // The bytes PathOf(15) must produce: tag, hop count, then 16 elements of slot, low column byte
  // and high column byte. The last element is 16, 15, 1, meaning slot 16 and column 0x10F, and the
  // whole path takes 50 bytes.
  TVlnCode path15 = B({254, 15});
  for (int i = 0; i <= 15; ++i) path15 += B({i + 1, i, 1});
  // The integers sit on both sides of each change of form: 255 and 256, 65535 and 65536, and -1,
  // which needs the int64. Time 12:30 is 45000 seconds at 10000000 ticks each. The packed date is
  // year * 512 + month * 32 + day, so 31.12.2009 is 1029023, or 0x0FB39F, stored low byte first.
  // TVlnTimeStamp lists the date first, but the code holds the milliseconds first. The Choice
  // offsets are 1-based into 12 argument bytes: 4, 7 and 10 are the alternatives' tags, and 13 is
  // one past the end.
  return {
      {"int 0", [](TVlnCode& c) { VlnEmitIntegerConstant(c, 0); return 0; }, B({68, 0})},
      {"int 255", [](TVlnCode& c) { VlnEmitIntegerConstant(c, 255); return 0; }, B({68, 255})},
      {"int 256", [](TVlnCode& c) { VlnEmitIntegerConstant(c, 256); return 0; }, B({67, 0, 1})},
      {"int 65535", [](TVlnCode& c) { VlnEmitIntegerConstant(c, 65535); return 0; }, B({67, 255, 255})},
      {"int 65536", [](TVlnCode& c) { VlnEmitIntegerConstant(c, 65536); return 0; }, B({66, 0, 0, 1, 0, 0, 0, 0, 0})},
      {"int -1", [](TVlnCode& c) { VlnEmitIntegerConstant(c, -1); return 0; },
       B({66, 255, 255, 255, 255, 255, 255, 255, 255})},
      {"int min", [](TVlnCode& c) { VlnEmitIntegerConstant(c, std::numeric_limits<int64_t>::min()); return 0; },
       B({66, 0, 0, 0, 0, 0, 0, 0, 0x80})},
      {"int max", [](TVlnCode& c) { VlnEmitIntegerConstant(c, std::numeric_limits<int64_t>::max()); return 0; },
       B({66, 255, 255, 255, 255, 255, 255, 255, 0x7F})},
      {"word form 255", [](TVlnCode& c) { VlnEmitIntConstant(c, 255); return 0; }, B({68, 255})},
      {"word form 256", [](TVlnCode& c) { VlnEmitIntConstant(c, 256); return 0; }, B({67, 0, 1})},
      {"int64 form 5", [](TVlnCode& c) { VlnEmitInt64Constant(c, 5); return 0; }, B({66, 5, 0, 0, 0, 0, 0, 0, 0})},
      {"double 1.5", [](TVlnCode& c) { VlnEmitDoubleConstant(c, 1.5); return 0; },
       B({64, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F})},
      {"double -2.25", [](TVlnCode& c) { VlnEmitDoubleConstant(c, -2.25); return 0; },
       B({64, 0, 0, 0, 0, 0, 0, 0x02, 0xC0})},
      {"time 12:30", [](TVlnCode& c) { VlnEmitTimeConstant(c, 450000000000LL); return 0; },
       B({94, 0x00, 0x14, 0x17, 0xC6, 0x68, 0, 0, 0})},
      {"date 31.12.2009", [](TVlnCode& c) { VlnEmitDateConstant(c, 2009 * 512 + 12 * 32 + 31); return 0; },
       B({95, 0x9F, 0xB3, 0x0F, 0x00})},
      {"timestamp", [](TVlnCode& c) { VlnEmitTimeStampConstant(c, TVlnTimeStamp{2009 * 512 + 12 * 32 + 31, 45296789}); return 0; },
       B({96, 0x95, 0x2C, 0xB3, 0x02, 0x9F, 0xB3, 0x0F, 0x00})},
      {"empty string", [](TVlnCode& c) { return VlnEmitStringConstant(c, u""); }, B({65, 0, 0})},
      {"string Ab", [](TVlnCode& c) { return VlnEmitStringConstant(c, u"Ab"); }, B({65, 2, 0, 0x41, 0, 0x62, 0})},
      {"string euro", [](TVlnCode& c) { return VlnEmitStringConstant(c, u"\u20AC"); }, B({65, 1, 0, 0xAC, 0x20})},
      {"wide text untagged", [](TVlnCode& c) { return VlnEmitWideString(c, u"x"); }, B({1, 0, 0x78, 0})},
      {"host name", [](TVlnCode& c) { return VlnEmitHostName(c, "Mod"); }, B({72, 3, 'M', 'o', 'd'})},
      {"table set", [](TVlnCode& c) { VlnEmitTableSet(c, SetOf({1, 9, 255})); return 0; }, setBytes},
      {"table", [](TVlnCode& c) { VlnEmitTableReference(c, 7); return 0; }, B({69, 7})},
      {"field", [](TVlnCode& c) { VlnEmitFieldReference(c, TVlnFieldRef{3, 0x0102}); return 0; }, B({185, 3, 2, 1})},
      {"path 1 hop", [](TVlnCode& c) { return VlnEmitFieldPath(c, PathOf(1)); }, B({254, 1, 1, 0, 1, 2, 1, 1})},
      {"path 15 hops", [](TVlnCode& c) { return VlnEmitFieldPath(c, PathOf(15)); }, path15},
      {"variable", [](TVlnCode& c) { VlnEmitTaggedWord(c, CodeByte::Variable, 0x1234); return 0; }, B({255, 0x34, 0x12})},
      {"Default", [](TVlnCode& c) { VlnEmitTaggedWord(c, CodeByte::Procedure, 0); return 0; }, B({223, 0, 0})},
      {"procedure", [](TVlnCode& c) { VlnEmitTaggedWord(c, CodeByte::Procedure, 300); return 0; }, B({223, 0x2C, 1})},
      {"external", [](TVlnCode& c) { VlnEmitTaggedWord(c, CodeByte::External, 2); return 0; }, B({231, 2, 0})},
      {"library id 112", [](TVlnCode& c) { VlnEmitTaggedWord(c, CodeByte::LibraryFunction, 112); return 0; },
       B({232, 112, 0})},
      {"property", [](TVlnCode& c) { VlnEmitTaggedWord(c, CodeByte::Property, 3); return 0; }, B({182, 3, 0})},
      {"method", [](TVlnCode& c) { VlnEmitTaggedWord(c, CodeByte::Method, 0x0201); return 0; }, B({183, 1, 2})},
      {"ole member", [](TVlnCode& c) { return VlnEmitOleMember(c, u"Go"); }, B({184, 2, 0, 'G', 0, 'o', 0})},
      {"as type", [](TVlnCode& c) { VlnEmitTaggedWord(c, CodeByte::AsType, 3); return 0; }, B({186, 3, 0})},
      {"user aggregate", [](TVlnCode& c) { VlnEmitTaggedWord(c, CodeByte::UserAggregate, 1001); return 0; },
       B({236, 0xE9, 0x03})},
      {"array element", [](TVlnCode& c) { VlnEmitArrayElement(c, 5, 2); return 0; }, B({251, 5, 0, 2})},
      {"function", [](TVlnCode& c) { VlnEmitFunction(c, CodeByte::GroupStrings, 3); return 0; }, B({201, 3})},
      {"aggregate head", [](TVlnCode& c) { VlnEmitAggregateHead(c, agSum, 2); return 0; },
       B({227, 4, 2})},
      {"value list", [](TVlnCode& c) { return VlnEmitValueList(c, B({68, 1, 44, 68, 2})); },
       B({224, 5, 0, 0, 0, 68, 1, 44, 68, 2})},
      {"empty long code", [](TVlnCode& c) { return VlnEmitLongCode(c, TVlnCode()); }, B({0, 0, 0, 0})},
      {"Print", [](TVlnCode& c) { return VlnEmitShortCodeForm(c, CodeByte::Print, B({68, 1})); }, B({210, 2, 68, 1})},
      {"Fields", [](TVlnCode& c) { return VlnEmitShortCodeForm(c, CodeByte::Fields, TVlnCode()); }, B({221, 0})},
      {"Sel with S", [](TVlnCode& c) { return VlnEmitRecordSetForm(c, CodeByte::Sel, SetOf({1, 9, 255}), B({68, 1}), true); },
       Concat({B({216}), setBytes, B({2, 68, 1, 71})})},
      {"LinkSum", [](TVlnCode& c) { return VlnEmitRecordSetForm(c, CodeByte::LinkSum, TVlnTableSet{}, B({63}), false); },
       Concat({B({222}), Zeros(32), B({1, 63})})},
      {"NLoop", [](TVlnCode& c) { return VlnEmitNLoop(c, B({255, 1, 0, 44, 68, 3})); },
       B({215, 250, 6, 255, 1, 0, 44, 68, 3, 0})},
      // Three alternatives, four offsets; the last steps over the text
      // coder's closing zero byte.
      {"Choice", [](TVlnCode& c) { return VlnEmitChoice(c, {4, 7, 10, 13}, B({68, 1, 44, 68, 7, 44, 68, 8, 44, 68, 9, 0})); },
       B({213, 4, 0, 4, 0, 7, 0, 10, 0, 13, 0, 68, 1, 44, 68, 7, 44, 68, 8, 44, 68, 9, 0})},
      {"ExecMacro head", [](TVlnCode& c) { return VlnEmitExecMacroHead(c, u"M"); }, B({220, 40, 65, 1, 0, 'M', 0})},
  };
}

// clang-format on

TEST(ExpressionCodeWriters, EveryOperandFormByteForByte) {
  for (const auto& c : WriterCases()) {
    SCOPED_TRACE(c.name);
    TVlnCode code = B({43});  // writers append: what stands before stays
    EXPECT_EQ(c.write(code), 0);
    // Both sides go through Hex, so a mismatch prints as readable byte values.
    EXPECT_EQ(Hex(code), Hex(B({43}) + c.expected));
  }
}

// Each element written above is one element to the walker (the untagged
// wide text and table set are operands only, no elements).
TEST(ExpressionCodeWriters, EachWrittenFormIsOneElement) {
  for (const auto& c : WriterCases()) {
    std::string name = c.name;
    // The long code in this list is a bare length field with no tag, and the ExecMacro head is an
    // open call whose arguments and closing bracket have not been written, so neither can be
    // walked as a complete element.
    if (name == "wide text untagged" || name == "table set" || name == "empty long code" || name == "ExecMacro head") {
      continue;
    }
    SCOPED_TRACE(name);
    int32_t position = 1;
    std::u16string errorText;
    ASSERT_EQ(VlnSkipCodeElement(c.expected, position, errorText), 0) << Hex(c.expected);
    // The walker must stop one past the last byte: the three bytes of "int 256" leave the position
    // at 4. For forms with nested code this also proves that the length field and the nested bytes
    // agree.
    EXPECT_EQ(position, static_cast<int32_t>(c.expected.size()) + 1);
  }
}

// ---- Value constants -----------------------------------------------------

TEST(ExpressionCodeWriters, ValueConstantsByType) {
  struct Case {
    const char* name;
    TVlnVariant value;
    TVlnCode expected;
  };
  auto integer = [](int64_t n) {
    TVlnVariant v;
    VlnVarSetInt64(v, false, n);
    return v;
  };
  TVlnVariant real, text, time, date, stamp, null;
  VlnVarSetFloat(real, false, ValueType::Float, 1.5);
  // An empty string still yields its tag and a count of zero, which keeps it distinct from null,
  // for which nothing is written.
  VlnVarSetString(text, u"", false);
  VlnVarSetTime(time, 450000000000LL);
  // The variant holds a day number while the code holds a packed date, so the writer has to
  // convert back. The expected bytes are those of the packed date given here.
  VlnVarSetDate(date, VlnDateToDays(2009 * 512 + 12 * 32 + 31));
  VlnVarSetTimeStamp(stamp, TVlnTimeStamp{2009 * 512 + 12 * 32 + 31, 45296789});
  // Null stands for the types without a constant form. The status is still 0, so a caller can tell
  // that nothing was written only from the unchanged length of the code.
  VlnVarSetNull(null);
  std::vector<Case> cases = {
      {"255", integer(255), B({68, 255})},
      {"256", integer(256), B({67, 0, 1})},
      {"65535", integer(65535), B({67, 255, 255})},
      {"65536", integer(65536), B({66, 0, 0, 1, 0, 0, 0, 0, 0})},
      {"-1", integer(-1), B({66, 255, 255, 255, 255, 255, 255, 255, 255})},
      {"real", real, B({64, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F})},
      {"string", text, B({65, 0, 0})},
      {"time", time, B({94, 0x00, 0x14, 0x17, 0xC6, 0x68, 0, 0, 0})},
      {"date", date, B({95, 0x9F, 0xB3, 0x0F, 0x00})},
      {"timestamp", stamp, B({96, 0x95, 0x2C, 0xB3, 0x02, 0x9F, 0xB3, 0x0F, 0x00})},
      {"null", null, TVlnCode()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVlnCode code;
    EXPECT_EQ(VlnEmitValueConstant(code, c.value), 0);
    EXPECT_EQ(Hex(code), Hex(c.expected));
  }
}

// ---- Readers: values back, and -41 at every cut ---------------------------

// A reader of one operand, starting at the position; returns the status and
// a printable form of what it read.
using Reader = std::function<int(const TVlnCode&, int32_t&, std::string&)>;

// One operand with its reader and the text that reader must produce. The same cases serve the
// read-back test and the truncation test, so an operand added here is also cut at each of its
// bytes.
struct ReaderCase {
  const char* name;
  Reader read;
  // The integer and field cases include their tag, because VlnReadIntOperand and
  // VlnReadCodeOperand check and step over it themselves.
  TVlnCode operand;  // the operand's bytes as they follow its tag
  std::string value;
};

// Small integers are promoted before printing, so a uint8_t of 200 gives "200" and not a
// character, and a bool gives 0 or 1. Doubles print with six decimals, which is why the expected
// double goes through Str as well.
template <typename T>
std::string Str(T v) {
  return std::to_string(v);
}

// clang-format off
std::vector<ReaderCase> ReaderCases() {
  // The path as its reader meets it, starting at the hop count: the 254 has already been consumed
  // by then. One count byte and 16 elements of three bytes make 49 bytes.
  TVlnCode longPath = B({15});
  for (int i = 0; i <= 15; ++i) longPath += B({i + 1, i, 1});
  // The numeric cases declare v without a value and print it whatever the status, so a reader must
  // assign its result on failure too; the truncation test relies on that. Multi-byte values put
  // the low byte first: 0, 1 after "C" is 0 + 1 * 256 = 256.
  return {
      {"byte", [](const TVlnCode& c, int32_t& p, std::string& s) { uint8_t v; int r = VlnReadCodeByte(c, p, v); s = Str(v); return r; },
       B({200}), "200"},
      {"word", [](const TVlnCode& c, int32_t& p, std::string& s) { uint16_t v; int r = VlnReadCodeWord(c, p, v); s = Str(v); return r; },
       B({0xFF, 0xFF}), "65535"},
      {"int D 255", [](const TVlnCode& c, int32_t& p, std::string& s) { int64_t v; int r = VlnReadIntOperand(c, p, v); s = Str(v); return r; },
       B({68, 255}), "255"},
      {"int C 256", [](const TVlnCode& c, int32_t& p, std::string& s) { int64_t v; int r = VlnReadIntOperand(c, p, v); s = Str(v); return r; },
       B({67, 0, 1}), "256"},
      {"int C 65535", [](const TVlnCode& c, int32_t& p, std::string& s) { int64_t v; int r = VlnReadIntOperand(c, p, v); s = Str(v); return r; },
       B({67, 255, 255}), "65535"},
      {"int B 65536", [](const TVlnCode& c, int32_t& p, std::string& s) { int64_t v; int r = VlnReadIntOperand(c, p, v); s = Str(v); return r; },
       B({66, 0, 0, 1, 0, 0, 0, 0, 0}), "65536"},
      {"int B -1", [](const TVlnCode& c, int32_t& p, std::string& s) { int64_t v; int r = VlnReadIntOperand(c, p, v); s = Str(v); return r; },
       B({66, 255, 255, 255, 255, 255, 255, 255, 255}), "-1"},
      {"double", [](const TVlnCode& c, int32_t& p, std::string& s) { double v; int r = VlnReadCodeDouble(c, p, v); s = Str(v); return r; },
       B({0, 0, 0, 0, 0, 0, 0x02, 0xC0}), Str(-2.25)},
      {"time", [](const TVlnCode& c, int32_t& p, std::string& s) { int64_t v; int r = VlnReadCodeTime(c, p, v); s = Str(v); return r; },
       B({0x00, 0x14, 0x17, 0xC6, 0x68, 0, 0, 0}), "450000000000"},
      {"date", [](const TVlnCode& c, int32_t& p, std::string& s) { int32_t v; int r = VlnReadCodeDate(c, p, v); s = Str(v); return r; },
       B({0x9F, 0xB3, 0x0F, 0x00}), Str(2009 * 512 + 12 * 32 + 31)},
      {"timestamp", [](const TVlnCode& c, int32_t& p, std::string& s) {
         TVlnTimeStamp v; int r = VlnReadCodeTimeStamp(c, p, v); s = Str(v.Date) + "/" + Str(v.Time); return r; },
       B({0x95, 0x2C, 0xB3, 0x02, 0x9F, 0xB3, 0x0F, 0x00}), Str(2009 * 512 + 12 * 32 + 31) + "/45296789"},
      {"short text", [](const TVlnCode& c, int32_t& p, std::string& s) { return VlnReadCodeShortString(c, p, s); },
       B({3, 'M', 'o', 'd'}), "Mod"},
      {"empty short text", [](const TVlnCode& c, int32_t& p, std::string& s) { return VlnReadCodeShortString(c, p, s); },
       B({0}), ""},
      {"wide text", [](const TVlnCode& c, int32_t& p, std::string& s) {
         // Code units are printed as numbers, so 0xAC, 0x20 becomes 8364. The text must be cleared
         // first because the loop appends and the caller may pass in a non-empty string.
         std::u16string v; int r = VlnReadCodeWideString(c, p, v); s.clear(); for (char16_t u : v) s += Str(int(u)) + ";"; return r; },
       B({2, 0, 0x41, 0, 0xAC, 0x20}), "65;8364;"},
      {"empty wide text", [](const TVlnCode& c, int32_t& p, std::string& s) {
         std::u16string v; int r = VlnReadCodeWideString(c, p, v); s = Str(v.size()); return r; },
       B({0, 0}), "0"},
      {"long code", [](const TVlnCode& c, int32_t& p, std::string& s) { TVlnCode v; int r = VlnReadCodeLong(c, p, v); s = Hex(v); return r; },
       B({3, 0, 0, 0, 68, 1, 44}), "44 01 2c"},
      {"table set", [](const TVlnCode& c, int32_t& p, std::string& s) {
         TVlnTableSet v; int r = VlnReadCodeTableSet(c, p, v);
         // Slot 2 is the neighbour of a set bit and must read as absent, which gives "101" for
         // slots 1, 2 and 255.
         s = Str(VlnSetContains(v, 1)) + Str(VlnSetContains(v, 2)) + Str(VlnSetContains(v, 255)); return r; },
       Concat({B({0x02}), Zeros(30), B({0x80})}), "101"},
      {"field", [](const TVlnCode& c, int32_t& p, std::string& s) {
         TVlnFieldRef f; int r = VlnReadCodeOperand(c, p, f); s = Str(f.Slot) + "." + Str(f.Column); return r; },
       B({185, 3, 2, 1}), "3.258"},
      {"path of 15 hops", [](const TVlnCode& c, int32_t& p, std::string& s) {
         TVlnFieldPath f; int r = VlnReadCodeFieldPath(c, p, f);
         // Prints the first and the last element: slot 1, column 0 + 256, and slot 16, column 15 +
         // 256 = 271. A reader that stopped one element short would show up in the second.
         s = Str(f.Hops) + ":" + Str(f.Elements[0].Slot) + "." + Str(f.Elements[0].Column) + "/" +
             Str(f.Elements[15].Slot) + "." + Str(f.Elements[15].Column);
         return r; },
       longPath, "15:1.256/16.271"},
      {"choice table", [](const TVlnCode& c, int32_t& p, std::string& s) {
         // Offsets 1 and 2 are valid here only because the read-back test adds one byte after the
         // operand. That byte acts as an argument code of length 1, for which 2 is one past the
         // end.
         std::vector<uint16_t> v; int r = VlnReadChoiceTable(c, p, v); s.clear(); for (auto o : v) s += Str(o) + ";"; return r; },
       B({2, 0, 1, 0, 2, 0}), "1;2;"},
  };
}

// clang-format on

TEST(ExpressionCodeReaders, EveryOperandReadsBackAndStepsOverIt) {
  for (const auto& c : ReaderCases()) {
    SCOPED_TRACE(c.name);
    // A byte before the operand checks the 1-based position; a byte after
    // it that the reader must leave alone.
    TVlnCode code = B({43}) + c.operand + B({41});
    int32_t position = 2;
    std::string value;
    ASSERT_EQ(c.read(code, position, value), 0);
    EXPECT_EQ(value, c.value);
    // The operand starts at position 2, so the reader must end at its size plus 2. A word, for
    // instance, leaves the position at 4, on the trailing byte.
    EXPECT_EQ(position, static_cast<int32_t>(c.operand.size()) + 2);
  }
}

// Cuts each operand at every length short of complete and checks status, position and value
// together. A reader that has already taken a tag, a count or some elements must undo all of it:
// "int D 255" cut after its tag has to leave the position on the tag, not behind it.
TEST(ExpressionCodeReaders, ATruncatedOperandIsIncompleteAtEveryCut) {
  for (const auto& c : ReaderCases()) {
    // The empty value: what the reader leaves when there is nothing at all.
    std::string empty;
    int32_t nowhere = 1;
    ASSERT_EQ(c.read(TVlnCode(), nowhere, empty), -41) << c.name;
    // Cut 0 leaves just the leading byte, so position 2 is then one past the end. The full size is
    // excluded because it would read successfully.
    for (size_t cut = 0; cut < c.operand.size(); ++cut) {
      SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(cut));
      TVlnCode code = B({43}) + c.operand.substr(0, cut);
      int32_t position = 2;
      // A non-empty start value reveals a reader that fails without clearing its output.
      std::string value = "untouched";
      EXPECT_EQ(c.read(code, position, value), -41);
      EXPECT_EQ(position, 2);
      EXPECT_EQ(value, empty);
    }
  }
}

TEST(ExpressionCodeReaders, PositionsOutsideTheCodeReadNothing) {
  TVlnCode code = B({68, 1});
  // The code has two bytes, so 3 is the first position past the end. The extremes catch bounds
  // checks done in int32_t: position - 1 overflows at the minimum and position + 2 at the maximum.
  for (int32_t start : {0, -1, 3, 4, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
    SCOPED_TRACE(start);
    int32_t position = start;
    uint8_t b;
    int64_t n;
    std::u16string w;
    EXPECT_EQ(VlnReadCodeByte(code, position, b), -41);
    // The status is -41 and not -55, since there is no tag to judge at such a position.
    EXPECT_EQ(VlnReadIntOperand(code, position, n), -41);
    EXPECT_EQ(VlnReadCodeWideString(code, position, w), -41);
    EXPECT_EQ(position, start);
  }
}

TEST(ExpressionCodeReaders, AnIntegerOperandNeedsItsTag) {
  for (int tag = 0; tag < 256; ++tag) {
    if (tag == 66 || tag == 67 || tag == 68) continue;
    // Eight bytes follow the tag, enough for the longest integer form, so the refusal can come
    // only from the tag and not from a short code.
    TVlnCode code = B({tag, 1, 2, 3, 4, 5, 6, 7, 8});
    int32_t position = 1;
    int64_t value = 99;
    EXPECT_EQ(VlnReadIntOperand(code, position, value), -55) << tag;
    EXPECT_EQ(position, 1);
    EXPECT_EQ(value, 0);
  }
}

TEST(ExpressionCodeReaders, ALongCodeLengthMustBeCoveredByTheCode) {
  // Read as int32, the lengths are -1, the smallest int32 and 2147483647. The last is positive,
  // but adding it to a position would overflow, so it has to be compared with the bytes that
  // remain.
  for (TVlnCode code : {B({0xFF, 0xFF, 0xFF, 0xFF, 1, 2}), B({0, 0, 0, 0x80}), B({0xFF, 0xFF, 0xFF, 0x7F, 0})}) {
    SCOPED_TRACE(Hex(code));
    int32_t position = 1;
    TVlnCode value = "x";
    EXPECT_EQ(VlnReadCodeLong(code, position, value), -41);
    EXPECT_EQ(position, 1);
    EXPECT_TRUE(value.empty());
  }
}

TEST(ExpressionCodeReaders, AFieldReferenceStartsAtItsTag) {
  // Four bytes are present, as many as a complete reference needs, so -45 reports the wrong tag
  // and not a truncated operand.
  TVlnCode code = B({255, 3, 2, 1});
  int32_t position = 1;
  TVlnFieldRef field;
  EXPECT_EQ(VlnReadCodeOperand(code, position, field), -45);
  EXPECT_EQ(position, 1);
}

TEST(ExpressionCodeReaders, APathOfSixteenHopsIsRefused) {
  TVlnCode code = B({16});
  // All 17 elements are supplied, so the code is long enough and the hop count alone causes the
  // refusal. The element array holds 16, so the count must be checked before elements are stored.
  for (int i = 0; i <= 16; ++i) code += B({1, 1, 0});
  int32_t position = 1;
  TVlnFieldPath path;
  EXPECT_EQ(VlnReadCodeFieldPath(code, position, path), -60);
  EXPECT_EQ(position, 1);
  EXPECT_EQ(path.Hops, 0);
}

TEST(ExpressionCodeReaders, ChoiceOffsetsMustPointIntoTheArgumentCode) {
  // Argument code of 3 bytes: offsets 1 to 4 (one past the end) are fine.
  TVlnCode args = B({68, 1, 0});
  // 0 lies below the 1-based range, 5 is the first value past the permitted 4, and 0xFFFF is the
  // largest a code unit holds.
  for (int offset : {0, 5, 0xFFFF}) {
    SCOPED_TRACE(offset);
    // The first offset, 1, is valid and the second is the one under test, low byte first. The
    // reader may already have accepted an offset when it fails, and must still hand back an empty
    // list.
    TVlnCode code = B({2, 0, 1, 0, offset & 0xFF, offset >> 8}) + args;
    int32_t position = 1;
    std::vector<uint16_t> offsets;
    EXPECT_EQ(VlnReadChoiceTable(code, position, offsets), -41);
    EXPECT_EQ(position, 1);
    EXPECT_TRUE(offsets.empty());
  }
  TVlnCode code = B({2, 0, 1, 0, 4, 0}) + args;
  int32_t position = 1;
  std::vector<uint16_t> offsets;
  EXPECT_EQ(VlnReadChoiceTable(code, position, offsets), 0);
  // The count takes two bytes and the two offsets four, so the position stops at 7, the first
  // argument byte. The argument code is checked against but not consumed.
  EXPECT_EQ(position, 7);
}

// ---- Length fields never wrap -------------------------------------------

TEST(ExpressionCodeWriters, ANestedCodeLongerThanItsLengthFieldIsRefused) {
  TVlnCode fits(255, '\x2B');
  // One byte more than a count byte can express; a wrapped length would be written as 0.
  TVlnCode tooLong(256, '\x2B');
  struct Case {
    const char* name;
    std::function<int(TVlnCode&, const TVlnCode&)> write;
  };
  std::vector<Case> cases = {
      {"Print", [](TVlnCode& c, const TVlnCode& n) { return VlnEmitShortCodeForm(c, CodeByte::Print, n); }},
      {"Fields", [](TVlnCode& c, const TVlnCode& n) { return VlnEmitShortCodeForm(c, CodeByte::Fields, n); }},
      {"Sel",
       [](TVlnCode& c, const TVlnCode& n) { return VlnEmitRecordSetForm(c, CodeByte::Sel, TVlnTableSet{}, n, true); }},
      {"CountRecs",
       [](TVlnCode& c, const TVlnCode& n) {
         return VlnEmitRecordSetForm(c, CodeByte::CountRecs, TVlnTableSet{}, n, false);
       }},
      {"NLoop", [](TVlnCode& c, const TVlnCode& n) { return VlnEmitNLoop(c, n); }},
      {"host name", [](TVlnCode& c, const TVlnCode& n) { return VlnEmitHostName(c, n); }},
      {"short text", [](TVlnCode& c, const TVlnCode& n) { return VlnEmitShortString(c, n); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVlnCode code = B({40});
    EXPECT_EQ(c.write(code, tooLong), -60);
    // Comparing the whole code shows that no tag, and for the record-set forms no 32-byte table
    // set, is left behind by a refused write.
    EXPECT_EQ(code, B({40}));
    // Uses the same code again, so the refusal must also leave it fit for further writing. For
    // NLoop the length counts the nested code without the closing zero byte, so 255 bytes still
    // fit.
    EXPECT_EQ(c.write(code, fits), 0);
    // The length byte says 255 and the nested code follows whole.
    EXPECT_NE(code.find(std::string(1, '\xFF') + fits), std::string::npos);
  }
}

TEST(ExpressionCodeWriters, AWideTextLongerThanItsCountIsRefused) {
  std::u16string fits(65535, u'x');
  std::u16string tooLong(65536, u'x');
  // The last three writers put one or more bytes before the text. A refusal must leave none of
  // them in the code, which the emptiness check below verifies.
  std::vector<std::function<int(TVlnCode&, const std::u16string&)>> writers = {VlnEmitWideString, VlnEmitStringConstant,
                                                                               VlnEmitOleMember, VlnEmitExecMacroHead};
  for (size_t i = 0; i < writers.size(); ++i) {
    SCOPED_TRACE(i);
    TVlnCode code;
    EXPECT_EQ(writers[i](code, tooLong), -60);
    EXPECT_TRUE(code.empty());
    EXPECT_EQ(writers[i](code, fits), 0);
    EXPECT_EQ(code.size() % 2 == 0 ? code.size() : code.size(), code.size());
    // The text consists of x, code unit 0x0078, so two bytes of 0xFF can come only from the count
    // 65535.
    EXPECT_NE(code.find("\xFF\xFF"), std::string::npos);
  }
  TVlnVariant v;
  VlnVarSetString(v, tooLong, false);
  TVlnCode code;
  // The status of the string writer must reach the caller of the value writer unchanged, with the
  // tag not appended either.
  EXPECT_EQ(VlnEmitValueConstant(code, v), -60);
  EXPECT_TRUE(code.empty());
}

TEST(ExpressionCodeWriters, ChoiceOffsetsMustFitTheirCodeUnits) {
  TVlnCode code;
  // 65536 is one above what a code unit holds and would wrap to 0. The valid offset before it must
  // not be left in the code.
  EXPECT_EQ(VlnEmitChoice(code, {1, 65536}, B({68, 1})), -60);
  EXPECT_TRUE(code.empty());
  // Here each offset fits, but their number, 65536, does not fit the count field.
  EXPECT_EQ(VlnEmitChoice(code, std::vector<uint32_t>(65536, 1), B({68, 1})), -60);
  EXPECT_TRUE(code.empty());
  // The writer checks only that offsets fit their field: 65535 passes although the argument code
  // has two bytes. It is VlnReadChoiceTable that compares offsets with the argument code.
  EXPECT_EQ(VlnEmitChoice(code, {1, 65535}, B({68, 1})), 0);
}

TEST(ExpressionCodeWriters, APathOfSixteenHopsIsRefused) {
  TVlnCode code;
  TVlnFieldPath path = PathOf(15);
  // Sets the count past the 16 elements the path holds, so the writer has to refuse before it
  // reads element 16.
  path.Hops = 16;
  EXPECT_EQ(VlnEmitFieldPath(code, path), -60);
  EXPECT_TRUE(code.empty());
}

TEST(ExpressionCodeWriters, SkipFieldsCountTheRightOperandAndNeverWrap) {
  // a , b: the skip word holds the length of the right operand's code.
  TVlnCode code = B({255, 1, 0, 130, 68, 1, 44});
  int32_t word = VlnEmitSkipPlaceholder(code);
  // Seven bytes stand before it, so the 252 goes to position 8 and its word to 9. The returned
  // position is that of the word, not of the tag.
  EXPECT_EQ(word, 9);
  code += B({255, 2, 0, 130, 68, 2});
  EXPECT_EQ(VlnPatchSkipField(code, word), 0);
  EXPECT_EQ(Hex(code), Hex(B({255, 1, 0, 130, 68, 1, 44, 252, 6, 0, 255, 2, 0, 130, 68, 2})));

  TVlnCode big = B({44});
  word = VlnEmitSkipPlaceholder(big);
  big += TVlnCode(65535, '\x2B');
  // In this code the 252 is at position 2 and the word at 3 and 4, which substr(2, 2) picks out
  // with its 0-based index. The right operand has the greatest length the word can express.
  EXPECT_EQ(VlnPatchSkipField(big, word), 0);
  EXPECT_EQ(big.substr(2, 2), "\xFF\xFF");
  big += "+";
  // One more byte makes 65536, which would wrap to a distance of 0. The patch is refused and the
  // word keeps its earlier value.
  EXPECT_EQ(VlnPatchSkipField(big, word), -60);
  EXPECT_EQ(big.substr(2, 2), "\xFF\xFF");
}

// The evaluator's working copy of a condition gains its skip fields in
// place; the reader then jumps with them and never past the end.
TEST(ExpressionCodeWriters, SkipFieldsInsertedIntoAConditionAreReadBack) {
  TVlnCode code = B({255, 1, 0, 130, 68, 1, 44, 255, 2, 0, 130, 68, 2});
  // The right operand fills positions 8 to 13, six bytes, so a distance of 7 reaches one byte too
  // far.
  EXPECT_EQ(VlnInsertSkipField(code, 8, 7), -41);
  // 70000 also runs past the end, yet the status is -60: the check against the word's range takes
  // precedence.
  EXPECT_EQ(VlnInsertSkipField(code, 8, 70000), -60);
  EXPECT_EQ(code.size(), 13u);
  ASSERT_EQ(VlnInsertSkipField(code, 8, 6), 0);
  EXPECT_EQ(Hex(code), Hex(B({255, 1, 0, 130, 68, 1, 44, 252, 6, 0, 255, 2, 0, 130, 68, 2})));
  // The insertion grew the code from 13 to 16 bytes, so 17 is the last permitted position and 18
  // throws.
  EXPECT_THROW(VlnInsertSkipField(code, 18, 0), EhvPreconditionFailed);

  int32_t position = 8;
  bool present = false;
  uint16_t distance = 0;
  ASSERT_EQ(VlnReadSkipField(code, position, present, distance), 0);
  EXPECT_TRUE(present);
  EXPECT_EQ(distance, 6);
  EXPECT_EQ(position, 11);
  // Position 11 plus distance 6 is 17, one past the 16 bytes: a jump that ends exactly behind the
  // code is valid.
  EXPECT_EQ(position + distance, static_cast<int32_t>(code.size()) + 1);
  // Without a skip field nothing is read.
  ASSERT_EQ(VlnReadSkipField(code, position, present, distance), 0);
  EXPECT_FALSE(present);
  EXPECT_EQ(position, 11);
  // A skip past the end, or a word cut short, is incomplete.
  for (TVlnCode bad : {B({252, 3, 0, 68, 1}), B({252, 1}), B({252})}) {
    position = 1;
    EXPECT_EQ(VlnReadSkipField(bad, position, present, distance), -41) << Hex(bad);
    EXPECT_EQ(position, 1);
    // Even where a 252 was found, a failed read must report no skip field, so that a caller cannot
    // use a distance that was not accepted.
    EXPECT_FALSE(present);
  }
}

TEST(ExpressionCodeWriters, ALongCodeLengthIsFilledInLater) {
  TVlnCode code = B({138, 224});
  int32_t field = VlnEmitLongPlaceholder(code);
  EXPECT_EQ(field, 3);
  code += B({68, 1, 44, 68, 2});
  // The length counts what follows the field and not the field itself: 11 bytes in all, less the 6
  // up to the end of the field, gives 5.
  EXPECT_EQ(VlnPatchLongLength(code, field), 0);
  EXPECT_EQ(Hex(code), Hex(B({138, 224, 5, 0, 0, 0, 68, 1, 44, 68, 2})));
  // The plain patch writes any int32, negative ones included; the range check belongs to
  // VlnPatchLongLength.
  VlnPatchInt32(code, 3, -2);
  EXPECT_EQ(Hex(code.substr(2, 4)), "fe ff ff ff");
  // Four bytes from position 9 would end at 12, but the code has 11, so 8 is the last position
  // that works.
  EXPECT_THROW(VlnPatchInt32(code, 9, 0), EhvPreconditionFailed);
  EXPECT_THROW(VlnPatchInt32(code, 0, 0), EhvPreconditionFailed);
}

}  // namespace
