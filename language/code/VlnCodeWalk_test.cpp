// Walking expression code: the extent of every element, argument lists whose
// operands hold bracket bytes, operands of the grammar, damaged code at every
// cut, nesting limits, and the fuzz target's corpus replayed.
#include "language/code/VlnCodeWalk.h"

#include <gtest/gtest.h>

#include "foundation/testsupport/FuzzCorpus.h"

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <set>

#include "foundation/hvCodePage.h"
#include "language/code/VlnExpressionCode.h"
#include "language/code/testsupport/CodeBytes.h"

namespace {

// The byte values that carry a meaning, straight from the table of byte
// values (200 to 209 are all group bytes; 214 is the value-set opcode).
std::set<int> MeaningfulBytes() {
  // Written as numbers and not with the CodeByte names, so a changed constant makes the test fail
  // instead of moving along with it. Values in the gaps, such as 137, 212 and 225, are expected to
  // be refused.
  std::set<int> s;
  auto range = [&s](int from, int to) {
    for (int b = from; b <= to; ++b) s.insert(b);
  };
  range(33, 33);
  range(40, 47);
  range(58, 59);
  range(63, 76);
  range(88, 96);
  range(125, 136);
  range(138, 138);
  range(153, 154);
  range(181, 186);
  range(200, 211);
  range(213, 224);
  range(227, 227);
  range(231, 232);
  range(236, 236);
  range(250, 255);
  return s;
}

// The element holds exactly its own bytes; the tests add what stands before and after it, or cut
// it short.
struct ElementCase {
  const char* name;
  TVlnCode element;
};

// Shared by the extent test and the truncation test, so an entry has to need its last byte. A
// suffix with optional parts does not fit here: 58 68 10 46 68 2 cut after the 10 is still
// complete. Such forms have their own test below.
std::vector<ElementCase> CompleteElements() {
  // Fills the fixed 32 bytes of a record-set form's table set, so that the short text after it is
  // read from the right place.
  TVlnCode set = Zeros(32);
  return {
      {"byte constant", B({68, 7})},
      {"word constant", B({67, 0, 1})},
      {"int64 constant", B({66, 1, 2, 3, 4, 5, 6, 7, 8})},
      {"double", B({64, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F})},
      {"string", B({65, 2, 0, 41, 0, 40, 0})},
      {"time", B({94, 1, 2, 3, 4, 5, 6, 7, 8})},
      {"date", B({95, 0x9F, 0xB3, 0x0F, 0})},
      {"timestamp", B({96, 1, 2, 3, 4, 5, 6, 7, 8})},
      {"table", B({69, 3})},
      {"host name", B({72, 2, 'a', 'b'})},
      {"old variable", B({181, 1, 0})},
      {"property", B({182, 1, 0})},
      {"method", B({183, 1, 0})},
      {"ole member", B({184, 1, 0, 'x', 0})},
      {"field", B({185, 1, 2, 0})},
      {"as", B({186, 3, 0})},
      {"function", B({203, 42})},
      {"unknown group 205 still has its token", B({205, 1})},
      {"Print", B({210, 2, 68, 1})},
      {"Choice", B({213, 2, 0, 4, 0, 6, 0, 68, 1, 44, 68, 2})},
      {"NLoop", B({215, 250, 6, 255, 1, 0, 44, 68, 3, 0})},
      {"Sel", B({216}) + set + B({2, 68, 1})},
      {"ExecMacro", B({220, 40, 65, 1, 0, 'M', 0, 44, 201, 5, 40, 68, 41, 41, 41})},
      {"Fields", B({221, 1, 63})},
      {"procedure", B({223, 0, 0})},
      {"value list", B({224, 3, 0, 0, 0, 68, 41, 44})},
      {"aggregate head", B({227, 4, 2})},
      {"external", B({231, 1, 0})},
      {"library function", B({232, 112, 0})},
      {"user aggregate", B({236, 0xE9, 3})},
      {"span marker", B({250, 9})},
      {"array element", B({251, 1, 0, 2})},
      {"skip field", B({252, 6, 0})},
      {"path", B({254, 1, 1, 2, 0, 3, 4, 0})},
      {"variable", B({255, 1, 0})},
  };
}

TEST(CodeWalk, EveryElementHasTheExtentOfItsForm) {
  for (const auto& c : CompleteElements()) {
    SCOPED_TRACE(c.name);
    // A byte follows that must not be taken into the element.
    TVlnCode code = B({43}) + c.element + B({41});
    // The leading 43 occupies position 1. Starting at 2 shows that the extent does not depend on
    // the element standing at the front of the code.
    int32_t position = 2;
    std::u16string errorText;
    ASSERT_EQ(VlnSkipCodeElement(code, position, errorText), 0) << Hex(code);
    // The walk must stop on the trailing 41: the two bytes of the byte constant take the position
    // from 2 to 4.
    EXPECT_EQ(position, static_cast<int32_t>(c.element.size()) + 2);
  }
}

TEST(CodeWalk, ATruncatedElementIsIncompleteAtEveryCut) {
  for (const auto& c : CompleteElements()) {
    // A cut of 0 leaves nothing but the leading 43, so the walk starts just past the end of the
    // code.
    for (size_t cut = 0; cut < c.element.size(); ++cut) {
      SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(cut));
      TVlnCode code = B({43}) + c.element.substr(0, cut);
      int32_t position = 2;
      std::u16string errorText;
      int status = VlnSkipCodeElement(code, position, errorText);
      // ExecMacro's arguments are a bracketed group: a cut between two of
      // its elements is a missing ")", a cut inside one (the token of 201,
      // the byte of 68) is incomplete.
      if (std::string(c.name) == "ExecMacro" && cut >= 7 && cut != 9 && cut != 12) {
        EXPECT_EQ(status, -56);
        // Where the cut leaves two brackets open, both wait for ")", so the name is the same for
        // the inner and the outer one.
        EXPECT_EQ(errorText, u")");
      } else {
        EXPECT_EQ(status, -41);
      }
      EXPECT_EQ(position, 2);
    }
  }
}

TEST(CodeWalk, AByteIsNamedAsItsCharacterInTheCodePage) {
  int32_t position = 1;
  std::u16string errorText;
  // 0x8C starts no element. Widening the byte directly would give U+008C, so the expected U+0152
  // shows that the name goes through the code page.
  EXPECT_EQ(VlnSkipCodeElement(B({0x8C}), position, errorText), -45);
  EXPECT_EQ(errorText, u"\u0152");  // OE ligature
}

TEST(CodeWalk, PlainBytesStandAlone) {
  for (int b : {33, 40,  41,  42,  43,  44,  45,  46,  47,  63,  70,  71,  73,  74,  75,  76,  88,  91,  92,
                93, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 138, 153, 154, 211, 214, 253}) {
    // The 68 1 behind the byte is a valid width. A byte that wrongly took a format tail would end
    // at 4 instead of 2.
    TVlnCode code = B({b, 68, 1});
    int32_t position = 1;
    std::u16string errorText;
    EXPECT_EQ(VlnSkipCodeElement(code, position, errorText), 0) << b;
    EXPECT_EQ(position, 2) << b;
  }
}

TEST(CodeWalk, ABytelessMeaningIsRefusedNamingTheByte) {
  std::set<int> known = MeaningfulBytes();
  for (int b = 0; b < 256; ++b) {
    // Forty zeros are more than a record-set form's 32-byte table set and the count of its text,
    // so for those forms the code does not end too early.
    TVlnCode code = B({b}) + Zeros(40);
    int32_t position = 1;
    std::u16string errorText;
    int status = VlnSkipCodeElement(code, position, errorText);
    if (known.count(b)) {
      // A known byte may still fail for another reason: among zeros NLoop lacks its span marker
      // (-56) and Choice has no offsets (-41). The test rules out only the answer that the byte
      // has no meaning.
      EXPECT_NE(status, -45) << b;
    } else {
      EXPECT_EQ(status, -45) << b;
      EXPECT_EQ(errorText, std::u16string(1, hvAnsiCharToWide(static_cast<unsigned char>(b)))) << b;
      EXPECT_EQ(position, 1);
    }
  }
}

TEST(CodeWalk, FormatAndRoundingSuffixes) {
  struct Case {
    const char* name;
    TVlnCode code;
    // Bytes that belong to the suffix, counting its head but not what follows it.
    int32_t length;
  };
  // Where a 41 follows, it must stay outside the suffix. The word in ":300" is stored low byte
  // first, 44 + 1 * 256. In the case with the member dot, 46 is followed by 183 and not by an
  // integer tag, so the suffix ends after three bytes.
  std::vector<Case> cases = {
      {":10.2", B({58, 68, 10, 46, 68, 2, 41}), 6},
      {":10_2", B({58, 68, 10, 95, 68, 2, 41}), 6},
      {":10F", B({58, 68, 10, 70, 41}), 4},
      {":300", B({58, 67, 44, 1, 41}), 4},
      {": alone", B({58, 41}), 1},
      {":10 then a member dot", B({58, 68, 10, 46, 183, 1, 0}), 3},
      {"L 5", B({89, 68, 5, 41}), 3},
      {"R 5.1", B({90, 68, 5, 46, 68, 1}), 6},
      {"C_Form takes no width", B({88, 68, 5}), 1},
      {";2", B({59, 68, 2, 41}), 3},
      {"; given back", B({59, 41}), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t position = 1;
    std::u16string errorText;
    ASSERT_EQ(VlnSkipCodeElement(c.code, position, errorText), 0);
    EXPECT_EQ(position, c.length + 1);
  }
  // A width or decimals cut short is incomplete.
  for (TVlnCode code : {B({58, 67, 1}), B({58, 68, 10, 46, 67, 1}), B({59, 66, 1, 2})}) {
    int32_t position = 1;
    std::u16string errorText;
    // With no integer tag the suffix would simply have had no number. Once the tag is there its
    // bytes are due, and running out of them is an error.
    EXPECT_EQ(VlnSkipCodeElement(code, position, errorText), -41) << Hex(code);
    EXPECT_EQ(position, 1);
  }
}

TEST(CodeWalk, RecordSetSuffixBelongsToTheForm) {
  TVlnCode code = B({217}) + Zeros(32) + B({1, 63, 71, 41});
  int32_t position = 1;
  std::u16string errorText;
  ASSERT_EQ(VlnSkipCodeElement(code, position, errorText), 0);
  // The form byte is at 1, the table set at 2 to 33, the text's count and its one byte at 34 and
  // 35, and the suffix at 36. The walk ends on the 41 at 37.
  EXPECT_EQ(position, 37);
}

TEST(CodeWalk, MalformedSpecialForms) {
  struct Case {
    const char* name;
    TVlnCode code;
    int status;
    // Left empty where the failure names no byte; the text is then not compared.
    std::u16string text;
  };
  // Each code breaks one rule of its form. NLoop without the marker names character 250, the byte
  // it expected. The last offset 9 of a Choice asks for eight bytes where two are left. The path
  // of 16 hops carries all 17 elements of three bytes, 51 in total, so it fails on the hop limit
  // and not on its length.
  std::vector<Case> cases = {
      {"NLoop without span marker", B({215, 6, 255, 1, 0, 44, 68, 3, 0}), -56, u"\u00FA"},
      {"NLoop without closing zero", B({215, 250, 1, 63, 41}), -45, u")"},
      {"NLoop length past the end", B({215, 250, 9, 63, 0}), -41, u""},
      {"ExecMacro without (", B({220, 65, 1, 0, 'M', 0, 41}), -56, u"("},
      {"ExecMacro without module", B({220, 40, 68, 1, 41}), -56, u"A"},
      {"ExecMacro mismatched bracket", B({220, 40, 65, 0, 0, 44, 91, 68, 1, 41, 41}), -56, u"]"},
      {"Choice without offsets", B({213, 0, 0, 68, 1}), -41, u""},
      {"Choice continuing past the end", B({213, 1, 0, 9, 0, 68, 1}), -41, u""},
      {"Print length past the end", B({210, 5, 68, 1}), -41, u""},
      {"Sel with a short table set", B({216}) + Zeros(20), -41, u""},
      {"value list with negative length", B({224, 0xFF, 0xFF, 0xFF, 0xFF, 68, 1}), -41, u""},
      {"path of 16 hops", B({254, 16}) + Zeros(51), -60, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t position = 1;
    std::u16string errorText;
    EXPECT_EQ(VlnSkipCodeElement(c.code, position, errorText), c.status);
    if (!c.text.empty()) {
      EXPECT_EQ(errorText, c.text);
    }
    // The special forms fail after several successful reads, and none of that progress may reach
    // the caller.
    EXPECT_EQ(position, 1);
  }
}

TEST(CodeWalk, ArgumentListsSeeOperandBytesAsOperands) {
  // ( C 0x2829 , "')'" , [ D ']' ] , 255 h=0x29 ) and then 99: the bracket
  // bytes inside the operands must not end the list early.
  TVlnCode code = B({40, 67, 41, 40, 44, 65, 1, 0, 41, 0, 44, 91, 68, 93, 93, 44, 255, 41, 0, 41, 99});
  int32_t position = 1;
  std::u16string errorText;
  ASSERT_EQ(VlnSkipArgumentList(code, position, errorText), 0);
  EXPECT_EQ(position, static_cast<int32_t>(code.size()));  // on the 99

  struct Case {
    const char* name;
    TVlnCode code;
    int status;
    std::u16string text;
  };
  // With crossed brackets the closer that was due is named, not the one found: "] for )" answers
  // ")" and ") for ]" answers "]".
  std::vector<Case> cases = {
      {"no (", B({68, 1}), -56, u"("},
      {"no )", B({40, 68, 1, 44, 68, 2}), -56, u")"},
      {"] for )", B({40, 68, 1, 93}), -56, u")"},
      {") for ]", B({40, 91, 68, 1, 41, 41}), -56, u"]"},
      {"an operand cut short", B({40, 67, 1}), -41, u""},
      {"empty code", TVlnCode(), -41, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    position = 1;
    // A -41 leaves errorText untouched, so a name from the previous case would still be there and
    // spoil the comparison with the empty text.
    errorText.clear();
    EXPECT_EQ(VlnSkipArgumentList(c.code, position, errorText), c.status);
    EXPECT_EQ(errorText, c.text);
    EXPECT_EQ(position, 1);
  }
}

TEST(CodeWalk, OperandsOfTheGrammar) {
  struct Case {
    const char* name;
    TVlnCode code;
    int status;
    int32_t length;  // consumed on success
  };
  // Most codes go on after the operand, so a walk that takes too much shows in the length. The
  // array element covers 11 bytes with its index list and leaves the assignment 253 behind. A lone
  // 41 is a valid element but no operand, hence -45 here.
  std::vector<Case> cases = {
      {"constant", B({68, 1, 43, 68, 2}), 0, 2},
      {"signs", B({45, 43, 45, 68, 1, 42}), 0, 5},
      {"parenthesis", B({40, 68, 1, 43, 68, 2, 41, 42}), 0, 7},
      {"function with arguments", B({201, 5, 40, 65, 1, 0, 'a', 0, 41, 43}), 0, 9},
      {"function without arguments", B({207, 33, 43, 68, 1}), 0, 2},
      {"array element", B({251, 1, 0, 2, 91, 68, 1, 44, 68, 2, 93, 253, 68, 1}), 0, 11},
      {"library call", B({232, 112, 0, 40, 41, 43}), 0, 5},
      {"variable before an assignment", B({255, 1, 0, 253, 68, 1}), 0, 3},
      {"field", B({185, 1, 2, 0, 130}), 0, 4},
      {"array element without [", B({251, 1, 0, 1, 68, 1}), -56, 0},
      {"a closing byte", B({41}), -45, 0},
      {"an operator", B({130, 68, 1}), -45, 0},
      {"only signs", B({45, 45}), -41, 0},
      {"open argument list", B({201, 5, 40, 68, 1}), -56, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t position = 1;
    std::u16string errorText;
    EXPECT_EQ(VlnSkipOperand(c.code, position, errorText), c.status);
    // A failing operand must leave the position at 1, even after signs or a whole call head have
    // been walked.
    EXPECT_EQ(position, c.status == 0 ? c.length + 1 : 1);
  }
}

TEST(CodeWalk, CodeShapeOfWholeCodes) {
  struct Case {
    const char* name;
    TVlnCode code;
    int status;
  };
  // In the first Choice the last offset 13 covers 12 bytes, the final one being the zero that is
  // dropped, and 43 68 1 continues the outer code. The second has last offset 8 and seven bytes
  // without a zero. Several failing cases have an intact outer form with the damage in the nested
  // code, so they fail only if the check goes down into it.
  std::vector<Case> cases = {
      {"empty", TVlnCode(), 0},
      // Price = 5 , 252 6 0 b = 2 \ x in [1, 2]
      {"condition", B({185, 1,  2,   0, 130, 68,  5,   44, 252, 6, 0, 255, 2, 0,  130, 68,
                       2,   92, 255, 3, 0,   138, 224, 5,  0,   0, 0, 68,  1, 44, 68,  2}),
       0},
      {"substring", B({65, 2, 0, 'a', 0, 'b', 0, 91, 68, 2, 44, 68, 1, 93}), 0},
      {"stray )", B({68, 1, 41}), -45},
      {"unclosed (", B({40, 68, 1}), -56},
      {"crossed brackets", B({40, 91, 41, 93}), -56},
      {"Choice", B({213, 4, 0, 4, 0, 7, 0, 10, 0, 13, 0, 68, 1, 44, 68, 7, 44, 68, 8, 44, 68, 9, 0, 43, 68, 1}), 0},
      {"Choice of the token-level coder", B({213, 3, 0, 4, 0, 7, 0, 8, 0, 68, 1, 44, 68, 7, 44, 63}), 0},
      {"Choice holding an unclosed (", B({213, 2, 0, 4, 0, 6, 0, 40, 68, 1, 44, 63}), -56},
      {"Print holding a bad byte", B({210, 2, 68, 1, 43, 210, 1, 0}), -45},
      {"value list holding a cut operand", B({138, 224, 2, 0, 0, 0, 67, 1}), -41},
      {"Sel holding an unclosed (", B({216}) + Zeros(32) + B({2, 40, 63}), -56},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string errorText;
    EXPECT_EQ(VlnCheckCodeShape(c.code, 1, errorText), c.status);
  }
}

TEST(CodeWalk, NestingIsBounded) {
  // ExecMacro inside ExecMacro: a walk recurses once per level.
  auto macros = [](int depth) {
    // Builds each level as an open ExecMacro with an empty module name and a comma, puts one
    // constant in the middle and closes all brackets at the end. At 60 levels the constant is
    // reached at depth 60, inside the limit of 64.
    TVlnCode code;
    for (int i = 0; i < depth; ++i) code += B({220, 40, 65, 0, 0, 44});
    code += B({68, 1});
    for (int i = 0; i < depth; ++i) code += B({41});
    return code;
  };
  auto lists = [](int depth) {
    // Works from the inside out: each pass wraps everything built so far in one more value list.
    // This nesting is followed by CheckShape's recursion, not by the bracket walk.
    TVlnCode code = B({68, 1});
    for (int i = 0; i < depth; ++i) {
      TVlnCode outer;
      VlnEmitValueList(outer, code);
      code = outer;
    }
    return code;
  };
  std::u16string errorText;
  for (const auto& [name, code, status] :
       {std::tuple{"macros 60", macros(60), 0}, std::tuple{"macros 1000", macros(1000), -60},
        std::tuple{"lists 60", lists(60), 0}, std::tuple{"lists 1000", lists(1000), -60}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(VlnCheckCodeShape(code, 1, errorText), status);
    int32_t position = 1;
    int skipped = VlnSkipCodeElement(code, position, errorText);
    // Both answers are right, depending on the form. A value list is stepped over by its length
    // whatever its nesting, so 1000 lists give 0, while 1000 macros are walked level by level and
    // give -60.
    EXPECT_TRUE(skipped == 0 || skipped == -60);
  }
}

// The fuzz target's corpus, replayed in every build: every input walked
// element by element, every reader tried at every position; nothing may read
// outside the code, fail to advance or move a position on failure.  Seeds
// named "ok_" are well-formed codes, "bad_" damaged ones; inputs the fuzzer
// adds only have to end cleanly.
TEST(CodeWalk, TheFuzzCorpusWalksOrFailsCleanly) {
  const std::string corpus = "fuzz_expression_code";
  int files = 0, walkedToTheEnd = 0;
  for (const FuzzInput& entry : ReadFuzzCorpus(corpus)) {
    TVlnCode code(entry.bytes.begin(), entry.bytes.end());
    ++files;
    SCOPED_TRACE(entry.name);
    // Positions count from 1, so this is the one just behind the last byte, where a complete walk
    // stops.
    const int32_t end = static_cast<int32_t>(code.size()) + 1;
    std::u16string errorText;
    int32_t position = 1;
    int status = 0;
    while (position < end && status == 0) {
      int32_t before = position;
      status = VlnSkipCodeElement(code, position, errorText);
      if (status == 0) {
        // An element that succeeded without moving would keep this loop running forever.
        ASSERT_GT(position, before);
        ASSERT_LE(position, end);
      } else {
        ASSERT_EQ(position, before);
      }
    }
    // An empty input counts as well, since the loop does not run and status stays 0.
    if (status == 0) ++walkedToTheEnd;
    // Asked separately because the walk above passes brackets as single elements and does not look
    // into counted nested codes. An input can be walked to its end and still have a bad shape.
    int shape = VlnCheckCodeShape(code, 1, errorText);
    std::string name = entry.name;
    if (name.rfind("ok_", 0) == 0) {
      EXPECT_EQ(shape, 0);
    } else if (name.rfind("bad_", 0) == 0) {
      EXPECT_LT(shape, 0);
    }
    // Most starts fall in the middle of an element, so the readers meet operand bytes as if they
    // were lengths and tags. The last start is just behind the code, where there is nothing to
    // read.
    for (int32_t start = 1; start <= end; ++start) {
      int64_t n;
      std::u16string w;
      std::string t;
      TVlnCode l;
      TVlnFieldPath path;
      std::vector<uint16_t> offsets;
      bool present;
      uint16_t skip;
      // Gives each reader its own copy of the start. Success may leave the position where it was,
      // unlike in the element walk above, but may not pass the end; a failure must not move it at
      // all.
      auto at = [&](const char* what, auto read) {
        int32_t p = start;
        int r = read(p);
        EXPECT_LE(r, 0) << what << " at " << start;
        EXPECT_TRUE(r == 0 ? p >= start && p <= end : p == start) << what << " at " << start;
      };
      at("int", [&](int32_t& p) { return VlnReadIntOperand(code, p, n); });
      at("wide", [&](int32_t& p) { return VlnReadCodeWideString(code, p, w); });
      at("short", [&](int32_t& p) { return VlnReadCodeShortString(code, p, t); });
      at("long", [&](int32_t& p) { return VlnReadCodeLong(code, p, l); });
      at("path", [&](int32_t& p) { return VlnReadCodeFieldPath(code, p, path); });
      at("choice", [&](int32_t& p) { return VlnReadChoiceTable(code, p, offsets); });
      at("skip field", [&](int32_t& p) { return VlnReadSkipField(code, p, present, skip); });
      at("operand", [&](int32_t& p) { return VlnSkipOperand(code, p, errorText); });
      at("arguments", [&](int32_t& p) { return VlnSkipArgumentList(code, p, errorText); });
    }
  }
  // Without these lower limits a corpus that was not found or is nearly empty would pass, because
  // the loop would check little or nothing.
  EXPECT_GE(files, 10);
  EXPECT_GE(walkedToTheEnd, 15);
}

}  // namespace
