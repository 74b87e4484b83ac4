/*
 * Compiles short expression texts and checks the bytes, error numbers, table sets and stored
 * variables that result. Most tests go through db.Compile, which takes a text and a current table
 * and fills a code; others call the coder's Code, CompileText or DecodeToText directly, or
 * position the scanner with VlnStartScan and run the token-level entry points. The expected bytes
 * are mostly literals, so the handles, table slots and column numbers set up by CoderTestSession
 * are part of what the tests rely on. A status is 0 or a negated error number. The aggregate tests
 * also look into the variable store, because such an expression leaves a variable behind there.
 */
#include <gtest/gtest.h>

#include "foundation/hvCodePage.h"
#include "language/coder/testsupport/CodeBytes.h"
#include "language/coder/testsupport/CoderTestSession.h"
#include "language/scanner/VlnScanner.h"
#include "language/store/VlnVariable.h"

namespace {

class TextCoderTest : public ::testing::Test {
 protected:
  // googletest builds a new fixture object for each TEST_F, so the strict flag, module hooks and
  // column links that a test sets on this session are not handed on to the next one.
  CoderTestSession db;
};

// The tables below spell handles out as low and high byte, as in 255, 2, 0 for handle 2. If the
// session declared its variables in another order, many rows would fail at once, and this test
// would show the common cause.
TEST_F(TextCoderTest, FixtureHandlesAreTheOnesTheTablesUse) {
  EXPECT_EQ(db.x, 2);
  EXPECT_EQ(db.s, 3);
  EXPECT_EQ(db.day, 4);
  EXPECT_EQ(db.umsatz, 5);
  EXPECT_EQ(db.a, 6);
  EXPECT_EQ(db.wagen, 7);
  EXPECT_EQ(db.rechne, 1);
}

// One text with its compile settings. A currentTable of 0 means that no table is current, so a
// column name shared by several tables cannot be settled; the error cases show this with
// "Bemerkung".
struct CodeCase {
  const char* text;
  int currentTable;
  bool strict;
  TVlnCode expected;
};

// Takes the first code by value and returns a joined one. The Sel rows use it to put together the
// form byte, the 32 bytes of the table set and the counted condition.
TVlnCode Join(TVlnCode a, const TVlnCode& b) { return a + b; }

// Slots: 1 Kunden (Nr, Name, Ort, Status, Umsatz, Bemerkung), 2 Auftraege
// (Nr, Kunde, Betrag, Datum, Bemerkung), 3 Ort (Plz).  Variables x=2, s=3,
// Day=4, Umsatz=5, a=6 (array of 2), wagen=7 (class Auto).
std::vector<CodeCase> CodeCases(const CoderTestSession& db) {
  // Member 1 of ":Test" as its library function id (class − 1000) × 110.
  const int ping = (db.testLibrary - 1000) * 110;
  // The next three codes come from the emitters instead of literals, so their rows check which
  // kind of constant the coder picks, not its byte layout. 70000 takes this wider form, while 100
  // fits the short form 68, 100.
  TVlnCode int64;
  VlnEmitInt64Constant(int64, 70000);
  TVlnCode date;
  VlnEmitDateConstant(date, VlnPackDate(2009, 12, 31));
  TVlnCode time;
  VlnEmitTimeConstant(time, 12 * VlnTicksPerHour + 30 * VlnTicksPerMinute);
  // Noon is half a day, hence the 0.5 added to the whole days of the date.
  const double stamp = VlnDateToDays(VlnPackDate(2009, 12, 31)) + 0.5;
  // Words are stored low byte first. A field is 185, its table and a column word; a string is 65,
  // a length word and two bytes per character. The value list [1, 2] is 224 with a four-byte
  // length of 5, for 68, 1, 44, 68, 2. In the Choice row, 5 and 11 are the one-based places of the
  // second and third argument, and 17 lies one past the closing 0. In the Sel rows the set byte 2
  // is the bit of table 1, and 7 counts the condition alone, so the trailing 71 is outside it.
  return {
      // Constants and operators.
      {"1 + 2", 0, false, CodeOf({68, 1, 43, 68, 2})},
      {"1+2..anything at all", 0, false, CodeOf({68, 1, 43, 68, 2})},
      {"70000", 0, false, int64},
      {"1.5", 0, false, DoubleCode(1.5)},
      {"31.12.2009", 0, false, date},
      {"12:30", 0, false, time},
      {"D'31.12.2009_12:00'", 0, false, DoubleCode(stamp)},
      {"Ja", 0, false, CodeOf({68, 1})},
      {"TRUE", 0, false, CodeOf({68, 1})},
      {"nein", 0, false, CodeOf({68, 0})},
      {"NULL", 0, false, CodeOf({63})},
      {"'ab' + \"c\"", 0, false, CodeOf({65, 2, 0, 'a', 0, 'b', 0, 43, 65, 1, 0, 'c', 0})},
      {"^M", 0, false, CodeOf({65, 1, 0, 13, 0})},
      {"2 * (3 - 1) / 4", 0, false, CodeOf({68, 2, 42, 40, 68, 3, 45, 68, 1, 41, 47, 68, 4})},
      {"7 mod 2 + 7 div 2", 0, false, CodeOf({68, 7, 153, 68, 2, 43, 68, 7, 154, 68, 2})},
      // Conditions.
      {"x # 1 & x <> 2 & x >< 3", 0, false,
       CodeOf({255, 2, 0, 131, 68, 1, 44, 255, 2, 0, 131, 68, 2, 44, 255, 2, 0, 131, 68, 3})},
      {"x<1\\x<=2\\x>=3\\x>4", 0, false,
       CodeOf({255, 2, 0, 128, 68, 1, 92, 255, 2, 0, 129, 68, 2, 92, 255, 2, 0, 132, 68, 3, 92, 255, 2, 0, 133, 68, 4})},
      {"not x = 1 or s ? 'a*'", 0, false,
       CodeOf({126, 255, 2, 0, 130, 68, 1, 92, 255, 3, 0, 135, 65, 2, 0, 'a', 0, '*', 0})},
      {"s | 'b'", 0, false, CodeOf({255, 3, 0, 134, 65, 1, 0, 'b', 0})},
      {"x von 1 bis 2", 0, false, CodeOf({255, 2, 0, 127, 68, 1, 129, 68, 2})},
      {"x in [1, 2]", 0, false, CodeOf({255, 2, 0, 138, 224, 5, 0, 0, 0, 68, 1, 44, 68, 2})},
      {"Name = 'Al' und Nr > 100", 1, false,
       CodeOf({185, 1, 2, 0, 130, 65, 2, 0, 'A', 0, 'l', 0, 44, 185, 1, 1, 0, 133, 68, 100})},
      // Widths.
      {"Betrag:10.2", 2, false, CodeOf({185, 2, 3, 0, 58, 68, 10, 46, 68, 2})},
      {"Betrag:10F", 2, false, CodeOf({185, 2, 3, 0, 58, 68, 10, 70})},
      {"Betrag:10", 2, false, CodeOf({185, 2, 3, 0, 58, 68, 10})},
      {"L 5", 0, false, CodeOf({89, 68, 5})},
      {"s R 12", 0, false, CodeOf({255, 3, 0, 90, 68, 12})},
      // Fields, tables and paths.
      {"Bemerkung", 1, false, CodeOf({185, 1, 6, 0})},
      {"Kunden.Bemerkung", 0, false, CodeOf({185, 1, 6, 0})},
      {"Betrag", 0, false, CodeOf({185, 2, 3, 0})},
      {"$Name", 1, false, CodeOf({185, 1, 2, 0})},
      {"${Name}", 1, false, CodeOf({185, 1, 2, 0})},
      {"$Kunden", 0, false, CodeOf({69, 1})},
      {"Auftraege.Kunde.Name", 0, false, CodeOf({254, 1, 2, 2, 0, 1, 2, 0})},
      {"Kunde.Ort", 2, false, CodeOf({254, 1, 2, 2, 0, 1, 3, 0})},
      {"Auftraege(Betrag > 1)", 1, false, CodeOf({69, 2, 40, 185, 2, 3, 0, 133, 68, 1, 41})},
      {"Status = Alt", 1, false, CodeOf({185, 1, 4, 0, 130, 68, 2})},
      {"Neu", 0, false, CodeOf({68, 1})},
      // Variables, procedures, members, library functions, words.
      {"x := x + 1", 0, false, CodeOf({255, 2, 0, 253, 255, 2, 0, 43, 68, 1})},
      {"a[1, 2]", 0, false, CodeOf({251, 6, 0, 2, 91, 68, 1, 44, 68, 2, 93})},
      {"Rechne(1)", 0, false, CodeOf({223, 1, 0, 40, 68, 1, 41})},
      {"wagen.Hupe", 0, false, CodeOf({255, 7, 0, 46, 183, 2, 0})},
      {"Ping(1)", 0, false,
       CodeOf({232, ping & 0xFF, ping >> 8, 40, 68, 1, 41})},
      {"Upper(s)", 0, false, CodeOf({201, 3, 40, 255, 3, 0, 41})},
      {"Default", 0, false, CodeOf({223, 0, 0})},
      {"as Integer", 0, false, CodeOf({186, 1, 0})},
      // The strict flag changes the order of the rules.
      {"Day", 0, false, CodeOf({200, 1})},
      {"Day", 0, true, CodeOf({255, 4, 0})},
      {"Umsatz", 1, false, CodeOf({255, 5, 0})},
      {"Umsatz", 1, true, CodeOf({255, 5, 0})},
      {"Ort", 1, false, CodeOf({185, 1, 3, 0})},
      {"Ort", 1, true, CodeOf({69, 3})},
      {"$Ort", 1, false, CodeOf({185, 1, 3, 0})},
      {"$Ort", 1, true, CodeOf({69, 3})},
      // Special forms.
      {"Choice(x, 'a', 'b')", 0, false,
       CodeOf({213, 3, 0, 5, 0, 11, 0, 17, 0, 255, 2, 0, 44, 65, 1, 0, 'a', 0, 44, 65, 1, 0, 'b', 0, 0})},
      {"Sel(Nr > 1)", 1, false,
       Join(Join(CodeOf({216}), CodeOf({2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})),
            CodeOf({7, 185, 1, 1, 0, 133, 68, 1}))},
      {"Sel(Nr > 1)S", 1, false,
       Join(Join(CodeOf({216}), CodeOf({2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})),
            CodeOf({7, 185, 1, 1, 0, 133, 68, 1, 71}))},
      {"Print(x)", 0, false, CodeOf({210, 3, 255, 2, 0})},
      {"NLoop(x)", 0, false, CodeOf({215, 250, 3, 255, 2, 0, 0})},
  };
}

TEST_F(TextCoderTest, TextsCompileToTheirCode) {
  // The list is built inside the test because the Ping row depends on the library class id of this
  // session.
  for (const CodeCase& c : CodeCases(db)) {
    SCOPED_TRACE(c.text);
    // Set for each row, since all rows share one session and a strict row would otherwise change
    // the ones after it. "Day" shows the difference: 200, 1 without the flag, the variable 255, 4,
    // 0 with it.
    db.SetStrict(c.strict);
    TVlnCode code;
    const int status = db.Compile(hvUtf8ToWide(c.text), c.currentTable, code);
    EXPECT_EQ(status, 0) << hvWideToUtf8(db.coder->ErrorText);
    EXPECT_EQ(CodeText(code), CodeText(c.expected));
  }
}

TEST_F(TextCoderTest, AggregatesBecomeHiddenVariablesThatAreReused) {
  TVlnCode first;
  ASSERT_EQ(db.Compile(u"Sum[2](Betrag)", 2, first), 0);
  // The expression keeps nothing of the aggregate but a tag and a handle word; function, level and
  // argument live in the variable.
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(static_cast<uint8_t>(first[0]), 255);
  // The casts to uint8_t come before the shift because char may be signed, and a byte of 128 or
  // more would then spread its sign over the whole handle.
  const int handle = static_cast<uint8_t>(first[1]) | (static_cast<uint8_t>(first[2]) << 8);
  auto& store = db.Store();
  ASSERT_TRUE(store.IsStatisticFunction(handle));
  // The variable's name is its lookup key: after two leading bytes comes the level 2 from the
  // brackets, then the code of Betrag. Since the key is made of code, compiling the same text
  // again finds the same variable.
  EXPECT_EQ(CodeText(store.Variable(handle)->Name()), CodeText(CodeOf({227, 4, 2, 185, 2, 3, 0})));
  EXPECT_EQ(store.VariableTypeCode(handle), 2);
  EXPECT_TRUE(VlnSetContains(store.TableSetOf(handle), 2));
  TVlnCode again;
  ASSERT_EQ(db.Compile(u"Sum[2](Betrag)", 2, again), 0);
  EXPECT_EQ(again, first);
  TVlnCode count;
  // Count accepts the text column Name, whereas Sum(Name) fails with 139 in the error cases. Its
  // result has type code 1, the one that "as Integer" carries too.
  ASSERT_EQ(db.Compile(u"Count(Name)", 1, count), 0);
  const int countHandle = static_cast<uint8_t>(count[1]) | (static_cast<uint8_t>(count[2]) << 8);
  EXPECT_NE(countHandle, handle);
  EXPECT_EQ(store.VariableTypeCode(countHandle), 1);
}

// A class with the methods Reset and Calculate (Real) is an aggregate: the
// expression holds a hidden variable keyed by 236, the class id and the
// argument list, whose codes call the class's members for its instance.
TEST_F(TextCoderTest, UserAggregateClassesBecomeHiddenVariablesThatAreReused) {
  // The member numbers set here come back as the words after 183 in ResetCode and CalculateCode
  // below.
  TMemberAttributesList members(2);
  members[0].Number = 1;
  members[0].Name = "Reset";
  members[1].Number = 2;
  members[1].Name = "Calculate";
  members[1].Signature = {TEasyMemberSignature{"", ValueType::Float, 1, 0},
                          TEasyMemberSignature{"x", ValueType::Float, 0, 0}};
  struct AggregateClass : TEasyObjectClass {
    explicit AggregateClass(const TMemberAttributesList& list) : TEasyObjectClass("Spanne", list, "") {}
    // The test compiles and decodes but evaluates nothing, so no instance has to exist.
    TEasyObject* CreateObject(uint16_t, uint16_t) override { return nullptr; }
  };
  const int classId = VlnRegisterEasyClass(std::make_unique<AggregateClass>(members));
  ASSERT_GE(classId, 1000);
  // The class id is handed out at registration, so the expected key has to be put together from
  // its two bytes at run time.
  const uint8_t low = static_cast<uint8_t>(classId & 0xFF);
  const uint8_t high = static_cast<uint8_t>(classId >> 8);
  TVlnCode first;
  ASSERT_EQ(db.Compile(u"Spanne(Betrag) + 1", 2, first), 0) << hvWideToAnsi(db.coder->ErrorText);
  // Three bytes for the hidden variable, then 43, 68, 1 for "+ 1".
  ASSERT_EQ(first.size(), 6u);
  EXPECT_EQ(static_cast<uint8_t>(first[0]), 255);
  const int handle = static_cast<uint8_t>(first[1]) | (static_cast<uint8_t>(first[2]) << 8);
  auto& store = db.Store();
  const auto* aggregate = VlnAsUserAggregate(store.Variable(handle));
  ASSERT_NE(aggregate, nullptr);
  EXPECT_EQ(CodeText(aggregate->Name()), CodeText(CodeOf({236, low, high, '(', 185, 2, 3, 0, ')'})));
  EXPECT_EQ(aggregate->Type(), ValueType::Float);
  EXPECT_EQ(CodeText(aggregate->ResetCode), CodeText(CodeOf({183, 1, 0})));
  EXPECT_EQ(CodeText(aggregate->CalculateCode), CodeText(CodeOf({183, 2, 0, '(', 185, 2, 3, 0, ')'})));
  TVlnCode again;
  ASSERT_EQ(db.Compile(u"Spanne( Betrag )", 2, again), 0);
  // The first text went on with "+ 1", so just its first three bytes are compared. The blanks
  // inside the parentheses make no difference because the key holds the compiled arguments, not
  // their text.
  EXPECT_EQ(again, first.substr(0, 3)) << "the same argument list shares the variable";
  TVlnCode other;
  ASSERT_EQ(db.Compile(u"Spanne(Betrag * 2)", 2, other), 0);
  EXPECT_NE(other, again) << "another argument list has its own";
  // Decoded, the variable is the class and its arguments again.
  std::u16string text;
  int32_t column = 0;
  // The decoder writes the field with "$" and its table name although the source said plain
  // Betrag, so decoded text need not equal the text that was compiled.
  db.coder->DecodeToText(0, first, 0, 1, text, column);
  EXPECT_EQ(text, u"Spanne($Auftraege.Betrag) + 1");
  // A class without Calculate is no aggregate: its name stays unknown.
  TVlnCode plain;
  EXPECT_EQ(db.Compile(u"Auto(Betrag)", 2, plain), -50);
}

// The path starts in table 2 and reaches Name in table 1 over the link column Kunde. The start
// table and the table of Plz count as used; the table reached over the link is reported in
// LinkTableSet instead.
TEST_F(TextCoderTest, UsedTablesAndLinkTables) {
  TVlnCode code;
  TVlnTableSet used{};
  ASSERT_EQ(db.coder->CompileText(0, 0, u"Auftraege.Kunde.Name + Plz", code, used), 0);
  EXPECT_TRUE(VlnSetContains(used, 2));
  EXPECT_TRUE(VlnSetContains(used, 3));
  EXPECT_FALSE(VlnSetContains(used, 1));
  EXPECT_TRUE(VlnSetContains(db.coder->LinkTableSet, 1));
}

TEST_F(TextCoderTest, OnlyAllowedTablesAreSeen) {
  TVlnTableSet allowed{};
  VlnSetInclude(allowed, 1);
  TVlnCode code;
  TVlnTableSet used{};
  int32_t position = 1;
  // Betrag exists in table 2 alone, which is not in the allowed set, so the name counts as unknown
  // and gives 50, not a message about access.
  EXPECT_EQ(db.coder->Code(0, 0, position, u"Betrag", allowed, code, used), -50);
  // The position is passed as a variable that the call may move, so it is put back to the first
  // character.
  position = 1;
  EXPECT_EQ(db.coder->Code(0, 0, position, u"Umsatz + Name", allowed, code, used), 0);
}

// The error is written as a positive number and negated in the checks; the position counts
// characters from 1. In "1 + Unbekannt" the unknown name starts at 5. A missing closing bracket is
// reported where the bracket was opened: 6 in "x in [1, 2".
struct ErrorCase {
  const char* text;
  int currentTable;
  int error;
  const char* argument;
  int position;
};

TEST_F(TextCoderTest, MalformedTextsFailWithTheirError) {
  const ErrorCase cases[] = {
      {"Bemerkung", 0, 174, "Bemerkung", 1},
      {"1 + Unbekannt", 0, 50, "Unbekannt", 5},
      {"(1 + 2", 0, 41, ")", 1},
      {"1 + %", 0, 45, "%", 5},
      {"'abc", 0, 41, "'abc", 1},
      {"x in [1, 2", 0, 41, "]", 6},
      {"Sum", 2, 177, "", 1},
      {"Sum(  )", 2, 177, "", 1},
      {"Sum[2(Betrag)", 2, 56, "]", 1},
      {"Sum(Name)", 1, 139, "", 1},
      {"Sum(1 + %)", 1, 45, "%", 9},
      {"Choice(1)", 0, 177, "", 1},
      {"as Blah", 0, 164, "Blah", 1},
      {"D'xx'", 0, 137, "xx", 1},
      {"31.13.2009", 0, 158, "31.13.2009", 1},
      {"Auftraege.Betrag.Name", 0, 25, "Auftraege.Betrag.Name", 1},
      {"Auftraege.Kunde.Gibts", 0, 14, "Auftraege.Kunde.Gibts", 1},
      {"x.Foo", 0, 50, "Foo", 2},
      {"@Modul", 0, 50, "Modul", 1},
      {"ExecMacro(Modul, 1)", 0, 20, "Modul", 1},
      {"x in [1, Unbekannt]", 0, 50, "Unbekannt", 10},
      {"1)", 0, 45, ")", 2},
      {"a[1", 0, 41, "]", 2},
      {"a[1)", 0, 41, "]", 2},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.text);
    TVlnCode code;
    const std::u16string text = hvUtf8ToWide(c.text);
    EXPECT_EQ(db.Compile(text, c.currentTable, code), -c.error);
    EXPECT_EQ(hvWideToUtf8(db.coder->ErrorText), c.argument);
    // The same failure must also reach the session's services, with the negated number, the
    // position and the complete source text, not just the return value and ErrorText.
    EXPECT_EQ(db.services->ErrorNumber(), -c.error);
    EXPECT_EQ(db.services->PositionOfError(), c.position);
    EXPECT_EQ(db.services->PositionText(), text);
  }
}

TEST_F(TextCoderTest, SixteenPathStepsFail) {
  // A table whose link column leads back to itself.
  auto& self = *db.tables[1];
  // tables is indexed from 0, so entry 1 is slot 2, Auftraege, and column 2 is Kunde. Pointing
  // that link at slot 2 lets a path repeat ".Kunde" as often as the test needs.
  dynamic_cast<TVlnAdlColumnDef*>(self.ColumnDef(2))->LinkSlot = 2;
  std::u16string path = u"Auftraege";
  for (int i = 0; i < 15; ++i) path += u".Kunde";
  TVlnCode code;
  EXPECT_EQ(db.Compile(path + u".Nr", 0, code), 0);
  EXPECT_EQ(static_cast<uint8_t>(code[0]), 254);
  // The byte after 254 holds the number of link steps. Fifteen are accepted; one more ".Kunde"
  // gives 60.
  EXPECT_EQ(static_cast<uint8_t>(code[1]), 15);
  EXPECT_EQ(db.Compile(path + u".Kunde.Nr", 0, code), -60);
}

TEST_F(TextCoderTest, ExecMacroCallsBothModuleHooks) {
  int entered = 0;
  int left = 0;
  // The hook decides whether the module exists: 1 lets the call compile, 0 ends it with 20. Both
  // hooks refer to counters local to this test, so they must not be run after it returns.
  db.coder->EnterModuleHook = [&](const std::u16string& name) {
    ++entered;
    return name == u"Modul" ? 1 : 0;
  };
  db.coder->LeaveModuleHook = [&] { ++left; };
  TVlnCode code;
  ASSERT_EQ(db.Compile(u"ExecMacro(Modul, 1)", 0, code), 0);
  // The module name, written as a bare word, is stored as a string constant of five characters.
  EXPECT_EQ(CodeText(code), CodeText(CodeOf({220, 40, 65, 5, 0, 'M', 0, 'o', 0, 'd', 0, 'u', 0, 'l', 0, 44, 68, 1, 41})));
  EXPECT_EQ(left, 1);
  EXPECT_EQ(db.Compile(u"ExecMacro(Anders)", 0, code), -20);
  // A refused entry is not followed by a leave, so the second compile raises entered to 2 and
  // keeps left at 1.
  EXPECT_EQ(left, 1);
  EXPECT_EQ(entered, 2);
}

// The comparison knows no algebra: swapping the operands of "+" already makes another expression.
TEST_F(TextCoderTest, SameExpressionIgnoresBlanksOnly) {
  EXPECT_TRUE(db.coder->IsSameExpression(0, u"x+1", u"x + 1"));
  EXPECT_FALSE(db.coder->IsSameExpression(0, u"x+1", u"1+x"));
}

TEST_F(TextCoderTest, InvalidContextClassIsRefused) {
  TVlnCode code;
  TVlnTableSet used{};
  EXPECT_EQ(db.coder->CompileText(999, 0, u"1", code, used), -133);
  // With a class as context, its members can be named without an object. The code is then the bare
  // member 183, 1, 0, without the variable and the dot (46) that wagen.Hupe has in front.
  EXPECT_EQ(db.coder->CompileText(db.autoClass, 0, u"Marke", code, used), 0);
  EXPECT_EQ(CodeText(code), CodeText(CodeOf({183, 1, 0})));
}

}  // namespace

namespace {

TEST(CoderBounds, FixedSizeTablesRefuseWhenFull) {
  CoderTestSession db;
  // A Choice holds at most 100 arguments.
  std::u16string choice = u"Choice(x";
  // The first argument plus 99 more make exactly 100; the next compile adds the one too many.
  for (int i = 0; i < 99; ++i) choice += u", 1";
  TVlnCode code;
  EXPECT_EQ(db.Compile(choice + u")", 0, code), 0);
  EXPECT_EQ(db.Compile(choice + u", 1)", 0, code), -60);
  TVlnCoder& coder = *db.coder;
  // The token-level coder collects Choice arguments in code of its own, so the same limit is
  // checked there as well.
  ASSERT_EQ(VlnStartScan(coder, 0, 1, choice + u")"), 0);
  EXPECT_EQ(coder.CodeSimpleExpression(), 0);
  ASSERT_EQ(VlnStartScan(coder, 0, 1, choice + u", 1)"), 0);
  EXPECT_EQ(coder.CodeSimpleExpression(), -60);
  // Nested compiles end at a fixed depth with an error, not a deep stack.
  std::u16string deep;
  for (int i = 0; i < 80; ++i) deep += u"Kunden(";
  deep += u"Nr";
  for (int i = 0; i < 80; ++i) deep += u")";
  EXPECT_EQ(db.Compile(deep, 0, code), -171);
  // At token level each opening parenthesis enters Negation once more, so 90 of them run past
  // kVlnMaxCoderNesting before the inner 1 is reached.
  std::u16string parens(90, u'(');
  parens += u"1";
  parens += std::u16string(90, u')');
  ASSERT_EQ(VlnStartScan(coder, 0, 1, parens), 0);
  EXPECT_EQ(coder.CodeExpression(), -171);
  // An aggregate level is kept in a byte.
  EXPECT_EQ(db.Compile(u"Sum[300](Betrag)", 2, code), -25);
}

}  // namespace

namespace {

TEST(CoderEnumerations, TheShorthandWritesTheComparisonWithItsColumn) {
  CoderTestSession db;
  TVlnCode code;
  // With the flag on, an enumeration value standing alone becomes a full comparison: Alt turns
  // into Status = Alt. Where a comparison already has its left side, as in "x = Alt", just the
  // constant 68, 2 is written.
  db.coder->EnumerationShorthand = true;
  ASSERT_EQ(db.Compile(u"Alt", 0, code), 0);
  EXPECT_EQ(CodeText(code), CodeText(CodeOf({185, 1, 4, 0, 130, 68, 2})));
  ASSERT_EQ(db.Compile(u"x = Alt", 0, code), 0);
  EXPECT_EQ(CodeText(code), CodeText(CodeOf({255, 2, 0, 130, 68, 2})));
  // Inside a value list the shorthand is off.
  ASSERT_EQ(db.Compile(u"Status in [Neu, Alt]", 1, code), 0);
  EXPECT_EQ(CodeText(code), CodeText(CodeOf({185, 1, 4, 0, 138, 224, 5, 0, 0, 0, 68, 1, 44, 68, 2})));
}

}  // namespace
