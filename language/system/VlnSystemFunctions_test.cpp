// System and miscellaneous functions compiled from text (English and German
// words) and run by the solver of a real session: the environment, session
// numbers and folders, tables by slot and name, notes, objects, GUIDs, the
// host services with and without a host, the font switches and the dBase
// transfer of a table through a file and back.  Each case
// runs executing and, where the function says so, only checked.
#include "language/system/VlnSystemFunctions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnValueTypes.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "language/code/VlnCodeBytes.h"
#include "language/code/VlnExpressionCode.h"
#include "language/objects/VlnEasyClasses.h"
#include "foundation/VlnRamText.h"
#include "language/store/VlnVariables.h"
#include "language/vocabulary/VlnResWordTokens.h"
#include "language/testsupport/LanguageSession.h"

namespace {

// Fixture for tests that need a live session: it owns a session with the tables Kunden and Auftrag
// and one record in Kunden, and compiles expressions against Kunden. Hooks and the environment
// variable outlive a session, so SetUp and TearDown reset them to keep tests independent of their
// order.
class SystemFunctionsTest : public ::testing::Test {
 protected:
  // Checks are fatal here because the tests build on this state. The order matters: the session
  // must be good before tables are made, and the record must exist before the accessor can be
  // placed on it.
  void SetUp() override {
    ASSERT_TRUE(db.Ok());
    // The functions alone: no compiler or print output of the host behind
    // them unless a test installs its own.
    VlnSetSystemHooks({});
    // Columns count from 1 in this order: 1 is Nr, 2 is Name, 3 is Betrag. Tests address them by
    // these numbers in SetFieldValue and GetField, so a new column belongs at the end. Betrag
    // carries the null flag, which the IsUndef cases depend on.
    customers = db.MakeTable("Kunden", {{"Nr", kTypeRecordId}, {"Name", kTypeString, 20},
                                        {"Betrag", kTypeLongInt, 0, kFlagNullByte}});
    orders = db.MakeTable("Auftrag", {{"Nr", kTypeRecordId}});
    ASSERT_GT(customers, 0);
    ASSERT_GT(orders, 0);
    TVlnAccessor& a = db.Accessor(customers);
    // The record is posted without setting any field, so Name is empty and Betrag is null. Tests
    // such as Calc(Name) and IsUndef(Betrag) expect exactly that.
    ASSERT_EQ(a.Append(), 0);
    ASSERT_GE(a.Post(), 0);
    ASSERT_EQ(a.GoToRecord(1), 0);
    // FileNo and FileNr answer the context's current table, so it is set explicitly to Kunden
    // after both tables are made.
    db.solver->GetDbContext()->SetCurrentTable(customers);
  }
  // The hooks that tests install capture their local variables by reference. Clearing them here
  // keeps a later call from reaching variables of a test that has already ended.
  void TearDown() override {
    VlnSetSystemHooks({});
    unsetenv("VLN_SYSTEM_TEST");
  }
  // Compiles and runs the text with Kunden as its table. Errors come back in the outcome and do
  // not fail the test, so this is the helper for cases that expect an error; executing = false
  // asks for a check alone.
  LanguageOutcome Run(const std::u16string& text, bool executing = true, uint8_t mode = 3) {
    return db.Run(customers, text, mode, executing);
  }
  // For cases that must succeed: an error is reported together with the expression, but the test
  // goes on with whatever text the value holds. A failure here can therefore be followed by a
  // second one from the caller's comparison.
  std::u16string Text(const std::u16string& text, bool executing = true) {
    LanguageOutcome o = Run(text, executing);
    EXPECT_EQ(o.error, 0) << hvWideToUtf8(text) << ": " << hvWideToUtf8(o.errorText);
    return o.value.Str;
  }
  // The counterpart of Text for numbers. It reads the integer part of the value, so a
  // floating-point result has to go through Run and VlnVarAsFloat, as the FSum cases do.
  int64_t Integer(const std::u16string& text, bool executing = true) {
    LanguageOutcome o = Run(text, executing);
    EXPECT_EQ(o.error, 0) << hvWideToUtf8(text) << ": " << hvWideToUtf8(o.errorText);
    return o.value.Num;
  }
  // A word without a name: group 207 and its code, with an optional text.
  LanguageOutcome Nameless(uint8_t code, const std::u16string* text = nullptr) {
    // The bytes are built by hand because the compiler has no word to translate. A null pointer
    // leaves out the argument list altogether, which is how a note is read; any text, even an
    // empty one, writes the parentheses and a string constant.
    TVlnCode c;
    VlnEmitByte(c, 207);
    VlnEmitByte(c, code);
    if (text) {
      VlnEmitByte(c, CodeByte::OpenParen);
      VlnEmitStringConstant(c, *text);
      VlnEmitByte(c, CodeByte::CloseParen);
    }
    return db.RunCode(c);
  }

  // The session's store, ready for module-level variables.
  VlnVariables::TVlnVariables& ArrayStore() {
    // The predefined variables come first, then a scope unit, and after that arrays can be added.
    // The tests that set up the store themselves follow the same order.
    auto& store = VlnVariablesOf(*db.session->Services());
    store.CreatePredefined();
    store.AddScopeUnit(0);
    return store;
  }
  // Writes the array's storage directly, so the bit-array tests don't depend on the language's own
  // assignment. The fatal check leaves this helper, not the calling test.
  void SetBytes(int handle, const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(VlnVariablesOf(*db.session->Services())
                  .ArrayWriteRaw(handle, bytes.data(), static_cast<int32_t>(bytes.size())),
              0);
  }
  // The buffer is sized from the store, so the whole array is compared, including bytes an
  // operation should have left alone.
  std::vector<uint8_t> BytesOf(int handle) {
    auto& store = VlnVariablesOf(*db.session->Services());
    std::vector<uint8_t> out(static_cast<size_t>(store.ArrayByteSize(handle)));
    store.ArrayReadRaw(handle, out.data(), static_cast<int32_t>(out.size()));
    return out;
  }

  // The tests' session, with the solver, the temporary folder and the accessors. The two numbers
  // below are table slots in it; a valid slot is greater than 0, so 0 means the table has not been
  // made yet.
  LanguageSession db{false};
  int customers = 0;
  int orders = 0;
};

// A font switch answers a text of one control character: 6 and 7 for bold on and off, 11 and 12
// for italic on and off. Italic(-3) gives 11 like a switch-on, so a nonzero number need not be 1
// or positive.
TEST_F(SystemFunctionsTest, FontSwitchesAndValues) {
  const struct {
    const char16_t* text;
    std::u16string expected;
  } cases[] = {
      {u"Bold(1)", std::u16string(1, 6)},   {u"Bold(0)", std::u16string(1, 7)},
      {u"Italic(0)", std::u16string(1, 12)}, {u"Italic(-3)", std::u16string(1, 11)},
      {u"Wert('a' + 'b')", u"ab"},           {u"Calc(Name)", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text(c.text), c.expected) << hvWideToUtf8(c.text);
    EXPECT_EQ(Text(c.text, false), c.expected) << "the same when only checked";
  }
  EXPECT_EQ(Integer(u"Calc(1 + 2)"), 3);
  // Two different refusals: 44 is an argument of the wrong type, here a text for a number, and 56
  // is more arguments than the function takes.
  EXPECT_EQ(Run(u"Bold('x')").error, 44);
  EXPECT_EQ(Run(u"Bold(1, 2)").error, 56);
  EXPECT_EQ(Nameless(24).value.Num, 2147483646);
}

TEST_F(SystemFunctionsTest, EnvironmentSessionAndFolders) {
  // The two escaped bytes are the UTF-8 form of U+00DF, which the function must decode. The
  // literal is split before the e because a hexadecimal escape takes every hex digit that follows,
  // and e is one.
  setenv("VLN_SYSTEM_TEST", "Stra\xc3\x9f" "e", 1);
  EXPECT_EQ(Text(u"GetEnv('VLN_SYSTEM_TEST')"), u"Stra\u00dfe");
  EXPECT_EQ(Text(u"GetEnv('VLN_SYSTEM_TEST')", false), u"") << "read only when executing";
  EXPECT_EQ(Text(u"GetEnv('VLN_NOT_SET_ANYWHERE')"), u"");
  EXPECT_EQ(Text(u"GetEnv('')"), u"");

  // The same session id is answered twice, as a number by UserNo and as decimal text by NetId. It
  // must not be 0, or the comparison could pass on a neutral value.
  const uint32_t id = db.session->Services()->SessionId();
  ASSERT_NE(id, 0u);
  EXPECT_EQ(Integer(u"UserNo"), static_cast<int64_t>(id));
  EXPECT_EQ(Text(u"NetId"), hvAnsiToWide(std::to_string(id)));
  EXPECT_EQ(Text(u"NetId", false), u"");
  const std::u16string priv = Text(u"PrivDir");
  ASSERT_FALSE(priv.empty());
  EXPECT_EQ(priv.back(), u'/');
  // The folder is set without a final slash, and PrivDir must add it, so programs can append a
  // file name directly.
  db.session->Services()->SetTempDirectory(db.temp.File("priv"));
  EXPECT_EQ(Text(u"PrivDir"), hvAnsiToWide(db.temp.File("priv") + "/"));
}

// FileNo follows the context's current table, as the switch to Auftrag shows, while FindTable goes
// by name without regard to case: 'kunden' finds Kunden. A name that is not found gives a number
// below 1, which cannot be mistaken for a slot.
TEST_F(SystemFunctionsTest, TablesBySlotAndName) {
  EXPECT_EQ(Integer(u"FileNo"), customers);
  EXPECT_EQ(Integer(u"FileNr"), customers);
  db.solver->GetDbContext()->SetCurrentTable(orders);
  EXPECT_EQ(Integer(u"FileNo"), orders);
  EXPECT_EQ(Integer(u"MaxFile"), std::max(customers, orders));
  EXPECT_EQ(Integer(u"FindTable('Auftrag')"), orders);
  EXPECT_EQ(Integer(u"FindTable('kunden')"), customers);
  EXPECT_LT(Integer(u"FindTable('Fehlt')"), 1);
}

// IsUndef looks at the null state of the field itself. Betrag starts as null from SetUp and stops
// being undefined once 5 is posted, while Name is empty but not undefined, since its column has no
// null flag.
TEST_F(SystemFunctionsTest, NullValues) {
  EXPECT_EQ(Integer(u"IsUndef(Betrag)"), 1) << "a null field, not its default";
  EXPECT_EQ(Integer(u"IsUndef(Betrag)", false), 1);
  EXPECT_EQ(Integer(u"IsUndef(0)"), 0);
  EXPECT_EQ(Integer(u"IsUndef(NULL)"), 1);
  EXPECT_EQ(Integer(u"IsUndef(Name)"), 0) << "a string column without null flag";
  // A field can be set only between Edit or Append and Post, so the record is opened for editing
  // first and the new value counts for the next expression after Post.
  TVlnAccessor& a = db.Accessor(customers);
  ASSERT_EQ(a.Edit(), 0);
  TVlnVariant v;
  VlnVarSetInt64(v, false, 5);
  ASSERT_GE(a.SetFieldValue(3, v), 0);
  ASSERT_GE(a.Post(), 0);
  EXPECT_EQ(Integer(u"IsUndef(Betrag)"), 0);
}

// The steps build on each other: later lines expect the 255-character note stored earlier, so
// their order must stay.
TEST_F(SystemFunctionsTest, Notes) {
  EXPECT_EQ(Text(u"Note"), u"");
  EXPECT_EQ(Text(u"Note('abc')"), u"abc");
  EXPECT_EQ(Text(u"Note"), u"abc");
  EXPECT_EQ(Text(u"Note"), u"abc") << "reading keeps the note";
  const std::u16string longText(300, u'x');
  // The cut applies to the answer as well as to the stored note: 300 characters go in, and both
  // the call and the later read give 255.
  EXPECT_EQ(Text(u"Note('" + longText + u"')"), std::u16string(255, u'x'));
  EXPECT_EQ(Text(u"Note").size(), 255u);
  // While assignments are suppressed, Note('neu') still answers its argument, so the expression
  // keeps its value. The following read must find the old 255 characters, not the 3 of 'neu'.
  db.solver->SuppressAssignment = 1;
  EXPECT_EQ(Text(u"Note('neu')"), u"neu");
  db.solver->SuppressAssignment = 0;
  EXPECT_EQ(Text(u"Note").size(), 255u) << "nothing stored while assignments are suppressed";

  // Code 72 with a text stores and answers it; without one it answers the text and empties it.
  // Hence the second call still gives the text and the third gives nothing.
  const std::u16string once = u"einmal";
  EXPECT_EQ(Nameless(72, &once).value.Str, u"einmal");
  EXPECT_EQ(Nameless(72).value.Str, u"einmal");
  EXPECT_EQ(Nameless(72).value.Str, u"") << "the one-shot note clears when read";
  EXPECT_EQ(Text(u"Note").size(), 255u) << "the notes are apart";
}

TEST_F(SystemFunctionsTest, ObjectsAndGuids) {
  // The value carries the class number as its type and a nonzero reference to the object. Assigned
  // tests for such a reference, so it answers 1 for a new object and 0 for NULL.
  LanguageOutcome made = Run(u"CreateObject(':Comm')");
  EXPECT_EQ(made.error, 0);
  EXPECT_EQ(made.value.VType, VlnEasyClasses().FindByName(":Comm"));
  EXPECT_NE(made.value.Ref, 0);
  EXPECT_EQ(Integer(u"Assigned(CreateObject(':Comm'))"), 1);
  EXPECT_EQ(Integer(u"Zugewiesen(NULL)"), 0);
  LanguageOutcome unknown = Run(u"CreateObject('Keine')");
  EXPECT_EQ(unknown.error, 132);
  EXPECT_EQ(unknown.errorText, u"Keine");
  // The error text names the actual and the required type. When only checking, the same call is
  // accepted, so an expression that passes a check can still fail when it runs.
  LanguageOutcome mismatch = Run(u"Assigned(1)");
  EXPECT_EQ(mismatch.error, 44);
  EXPECT_EQ(mismatch.errorText, u"Integer->Object");
  EXPECT_EQ(Run(u"Assigned(1)", false).error, 0) << "only checked, not strict";

  // Executing, the OLE call fails with 132 and the class name as its text. A check answers a value
  // of the OLE type without an object behind it, which lets the surrounding expression be typed
  // and makes Assigned answer 0.
  LanguageOutcome ole = Run(u"CreateOleObject('Word.Application')");
  EXPECT_EQ(ole.error, 132);
  EXPECT_EQ(ole.errorText, u"Word.Application");
  LanguageOutcome checkedOle = Run(u"CreateOleObject('Word.Application')", false);
  EXPECT_EQ(checkedOle.error, 0);
  EXPECT_EQ(checkedOle.value.VType, ValueType::OleObject);
  EXPECT_EQ(Integer(u"Assigned(CreateOleObject('x'))", false), 0);

  const std::u16string a = Text(u"NewGuid"), b = Text(u"NewGuid");
  // The fixed 4 opening the third group is the GUID's version, and 8, 9, A or B opening the fourth
  // is its variant: the top two bits are binary 10, leaving four possible digits. Letters must be
  // upper case.
  const std::regex form("\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}");
  EXPECT_TRUE(std::regex_match(hvWideToUtf8(a), form)) << hvWideToUtf8(a);
  EXPECT_NE(a, b);
  EXPECT_EQ(Text(u"NewGuid", false), u"{00000000-0000-0000-0000-000000000000}");
}

TEST_F(SystemFunctionsTest, HostServicesWithAndWithoutAHost) {
  // SetUp has cleared the hooks, so these are the answers without a host. Compile and InitFont
  // give -1 because 0 could be read as success.
  const struct {
    const char16_t* text;
    int64_t withoutHost;
  } neutral[] = {{u"SetPara('Rand=5')", 0}, {u"GetPara('Rand')", 0}, {u"Compile('modul.mod')", -1},
                 {u"InitFont('Arial')", -1}, {u"GotoXY(3, 4)", 0},   {u"WhereX", 0}, {u"WhereY", 0}};
  for (const auto& c : neutral) EXPECT_EQ(Integer(c.text), c.withoutHost) << hvWideToUtf8(c.text);
  EXPECT_EQ(Text(u"TestKeys('')"), u"");

  std::vector<std::string> calls;
  TVlnSystemHooks hooks;
  const uint16_t session = db.session->Services()->SessionNumber();
  hooks.SetPrintSetting = [&](uint16_t s, const std::u16string& line) {
    EXPECT_EQ(s, session);
    calls.push_back("set " + hvWideToUtf8(line));
  };
  // Answering the length of the name makes the cut visible from outside: 300 characters are
  // passed, and 255 must come back.
  hooks.GetPrintSetting = [&](uint16_t, const std::u16string& name) { return static_cast<int64_t>(name.size()); };
  hooks.CompileModule = [&](uint16_t, const std::u16string& file) {
    calls.push_back("compile " + hvWideToUtf8(file));
    return int64_t{-7};
  };
  hooks.InitFont = [&](uint16_t, const std::u16string&) { return int64_t{2}; };
  // The two coordinates are weighted differently so that swapped arguments would show: (3, 4)
  // gives 34, but (4, 3) would give 43.
  hooks.GotoXY = [&](uint16_t, int64_t x, int64_t y) { return x * 10 + y; };
  hooks.WhereXY = [&](uint16_t, bool line) { return line ? int64_t{9} : int64_t{8}; };
  hooks.TestKeys = [&](const std::u16string& filter) { return filter.empty() ? u"q" : u""; };
  VlnSetSystemHooks(hooks);
  EXPECT_EQ(Integer(u"SetPara('Rand=5')"), 0);
  EXPECT_EQ(Integer(u"GetPara('" + std::u16string(300, u'a') + u"')"), 255) << "the name is cut to 255";
  EXPECT_EQ(Integer(u"Compile('modul.mod')"), -7);
  EXPECT_EQ(Integer(u"InitFont('Arial')"), 2);
  EXPECT_EQ(Integer(u"GotoXY(3, 4)"), 34);
  EXPECT_EQ(Integer(u"WhereX"), 8);
  EXPECT_EQ(Integer(u"WhereY", false), 9) << "asked in every mode";
  EXPECT_EQ(Text(u"TestKeys('')"), u"q");

  // The list records just the print setting and compile hooks. For the other two the answers tell:
  // GotoXY(1, 1) would give 11 from the hook but gives 1, and TestKeys would give q but gives
  // nothing. Compile answers 0 here, not the -1 of a missing host.
  calls.clear();
  EXPECT_EQ(Integer(u"SetPara('x')", false), 0);
  EXPECT_EQ(Integer(u"Compile('m')", false), 0);
  EXPECT_EQ(Integer(u"GotoXY(1, 1)", false), 1);
  EXPECT_EQ(Text(u"TestKeys('')", false), u"");
  EXPECT_TRUE(calls.empty()) << "a check calls no host";

  // The flag belongs to the solver and would refuse later calls in the same test with 45, so it is
  // taken back at the end. Bold shows that the refusal is tied to the function and not to the
  // whole group.
  db.solver->TableLevel = true;
  EXPECT_EQ(Run(u"SetPara('x')").error, 45) << "table-level code changes no print settings";
  EXPECT_EQ(Run(u"Bold(1)").error, 0);
  db.solver->TableLevel = false;
}

TEST_F(SystemFunctionsTest, ArraysByTheirVariables) {
  auto& store = VlnVariablesOf(*db.session->Services());
  store.CreatePredefined();
  store.AddScopeUnit(0);
  // A dimension block holds upper bounds, and indexes start at 0. So {3, 4} makes 4 by 5 elements,
  // and High answers 3 and 4, not the element counts.
  const int grid = store.AddArray("grid", false, VlnMakeDimensionBlock(ValueType::Integer, {3, 4}), ValueType::Integer);
  const int names = store.AddArray("namen", false, VlnMakeDimensionBlock(ValueType::String, {4}), ValueType::String);
  ASSERT_GT(grid, 0);
  ASSERT_GT(names, 0);
  store.AddSingle("zahl", false, ValueType::Integer);
  EXPECT_EQ(Integer(u"High(1, grid)"), 3);
  EXPECT_EQ(Integer(u"High(2, grid)", false), 4) << "bounds answer in every mode";
  // Error 49 is an argument out of range, with the argument's name as its text. Error 51 below is
  // an argument that is not a whole array variable.
  LanguageOutcome badDimension = Run(u"High(11, grid)");
  EXPECT_EQ(badDimension.error, 49);
  EXPECT_EQ(badDimension.errorText, u"Dimension");
  EXPECT_EQ(Run(u"High(1, zahl)").error, 51) << "a plain variable is no array";
  EXPECT_EQ(Run(u"High(1, grid[1, 1])").error, 51) << "an element is no array";

  EXPECT_EQ(Run(u"Redim(grid, 5, 6)", false).error, 0);
  EXPECT_EQ(Integer(u"High(1, grid)"), 3) << "a check resizes nothing";
  EXPECT_EQ(Run(u"Redim(grid, 5, 6)").error, 0);
  EXPECT_EQ(Integer(u"High(1, grid)"), 5);
  EXPECT_EQ(Integer(u"High(2, grid)"), 6);
  EXPECT_NE(Run(u"Redim(grid, -1, 2)").error, 0);

  // The match sits at [2, 3], yet InArray answers 1: the result says whether the value occurs, not
  // where.
  EXPECT_EQ(Run(u"grid[2, 3] := 42").error, 0);
  EXPECT_EQ(Integer(u"InArray(42, grid)"), 1);
  EXPECT_EQ(Integer(u"InArray(7, grid)"), 0);
  EXPECT_EQ(Integer(u"InArray(42, grid)", false), 0);
  EXPECT_EQ(Run(u"ClrArray(grid)").error, 0);
  EXPECT_EQ(Integer(u"InArray(42, grid)"), 0) << "cleared";

  for (const char16_t* assign : {u"namen[0] := 'Meier'", u"namen[1] := 'adam'", u"namen[2] := 'Zander'",
                                 u"namen[3] := 'Berg'"})
    ASSERT_EQ(Run(assign).error, 0);
  // The second argument is the last index to sort, not a count: 2 covers the elements 0 to 2.
  // Meier, adam, Zander become adam, Meier, Zander, where a plain code comparison would put adam
  // last, and Berg at index 3 stays in place.
  EXPECT_EQ(Integer(u"StrSort(namen, 2)"), 0);
  EXPECT_EQ(Text(u"namen[0]") + u"," + Text(u"namen[1]") + u"," + Text(u"namen[2]") + u"," + Text(u"namen[3]"),
            u"adam,Meier,Zander,Berg")
      << "the first three sorted without regard to case, the rest untouched";
  // Searching does regard case, unlike sorting, so a text found next to another by StrSort need
  // not be equal for InArray.
  EXPECT_EQ(Integer(u"InArray('Berg', namen)"), 1);
  EXPECT_EQ(Integer(u"InArray('berg', namen)"), 0);
  LanguageOutcome notStrings = Run(u"StrSort(grid, 1)");
  EXPECT_EQ(notStrings.error, 44);
  EXPECT_EQ(notStrings.errorText, u"Integer->String");
  EXPECT_EQ(Run(u"InArray('x', grid)").error, 44);
}

// The result is written into the first array, byte by byte as far as the second reaches. Upper
// bound 23 means 24 bits or 3 bytes, and 15 means 2 bytes, so the third byte keeps its 0xFF in all
// three cases.
TEST_F(SystemFunctionsTest, BitArraysCombineOverTheShorterLength) {
  auto& store = ArrayStore();
  const int a = store.AddArray("ba", false, VlnMakeDimensionBlock(kVlnTypeBit, {23}), kVlnTypeBit);
  const int b = store.AddArray("bb", false, VlnMakeDimensionBlock(kVlnTypeBit, {15}), kVlnTypeBit);
  store.AddArray("zz", false, VlnMakeDimensionBlock(ValueType::Integer, {3}), ValueType::Integer);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  // First bytes worked out: 0xCC and 0x3C share 0x0C, 0xCC without the bits of 0x3C is 0xC0, and
  // both together are 0xFC. The second bytes 0x1F and 0x30 give 0x10, 0x0F and 0x3F in the same
  // way.
  const struct {
    const char16_t* text;
    std::vector<uint8_t> expected;
  } cases[] = {{u"BitAnd(ba, bb)", {0x0C, 0x10, 0xFF}},
               {u"BitAndNot(ba, bb)", {0xC0, 0x0F, 0xFF}},
               {u"BitOr(ba, bb)", {0xFC, 0x3F, 0xFF}}};
  for (const auto& c : cases) {
    // Both arrays are filled again for each case, since the previous call has overwritten the
    // first one.
    SetBytes(a, {0xCC, 0x1F, 0xFF});
    SetBytes(b, {0x3C, 0x30});
    EXPECT_EQ(Integer(c.text), 0) << hvWideToUtf8(c.text);
    EXPECT_EQ(BytesOf(a), c.expected) << hvWideToUtf8(c.text);
    EXPECT_EQ(BytesOf(b), (std::vector<uint8_t>{0x3C, 0x30})) << "the second stays";
  }
  SetBytes(a, {0xCC, 0x1F, 0xFF});
  EXPECT_EQ(Integer(u"BitOr(ba, bb)", false), 0);
  EXPECT_EQ(BytesOf(a), (std::vector<uint8_t>{0xCC, 0x1F, 0xFF})) << "a check changes nothing";
  // The choice between the array and the numeric function depends on the arguments. Two whole
  // arrays select the array form, which then refuses an integer array with 51; 12 and 10 as plain
  // numbers give 8.
  EXPECT_EQ(Run(u"BitAnd(ba, zz)").error, 51) << "both must be bit arrays";
  EXPECT_EQ(Integer(u"BitAnd(12, 10)"), 8) << "numbers stay the numeric function";
  EXPECT_EQ(Integer(u"BitOr(12, 3)"), 15);
}

// The slots lie outside the arrays: a store copies the bytes out, and any bit array can load them,
// even one of another length. The steps share slots 0, 3 and 4, so their order matters.
TEST_F(SystemFunctionsTest, BitArraySlotsAreSharedCopies) {
  auto& store = ArrayStore();
  const int a = store.AddArray("sa", false, VlnMakeDimensionBlock(kVlnTypeBit, {23}), kVlnTypeBit);
  const int shorter = store.AddArray("sb", false, VlnMakeDimensionBlock(kVlnTypeBit, {7}), kVlnTypeBit);
  const int numbers = store.AddArray("sz", false, VlnMakeDimensionBlock(ValueType::Integer, {3}), ValueType::Integer);
  ASSERT_GT(a, 0);
  ASSERT_GT(shorter, 0);
  // 207, code, "(" the whole array [, slot] ")": these words have no name.
  auto call = [&](uint8_t code, int handle, int slot, bool executing = true) {
    TVlnCode c;
    VlnEmitByte(c, 207);
    VlnEmitByte(c, code);
    VlnEmitByte(c, CodeByte::OpenParen);
    VlnEmitByte(c, CodeByte::ArrayElement);
    VlnEmitWord(c, static_cast<uint16_t>(handle));
    VlnEmitByte(c, 0);
    if (slot >= -1) {
      VlnEmitByte(c, CodeByte::Comma);
      VlnEmitIntegerConstant(c, slot);
    }
    VlnEmitByte(c, CodeByte::CloseParen);
    return db.RunCode(c, 3, executing);
  };
  // The helper writes a slot argument from -1 upwards, so that -1 can be tested as a bad slot. The
  // value -2 therefore stands for no slot argument at all.
  constexpr int kNoSlot = -2;
  SetBytes(a, {0x81, 0x42, 0x24});
  EXPECT_EQ(call(mcStoreBitArray, a, 3).error, 0);
  EXPECT_EQ(call(mcStoreBitArray, a, kNoSlot).error, 0) << "slot 0 by default";
  // Zeroing the array after the store proves that the slot holds a copy: the load must bring back
  // 0x81, 0x42, 0x24 although the variable no longer has them.
  SetBytes(a, {0, 0, 0});
  EXPECT_EQ(call(mcLoadBitArray, a, 3, false).error, 0);
  EXPECT_EQ(BytesOf(a), (std::vector<uint8_t>{0, 0, 0})) << "a check loads nothing";
  EXPECT_EQ(call(mcLoadBitArray, a, 3).error, 0);
  EXPECT_EQ(BytesOf(a), (std::vector<uint8_t>{0x81, 0x42, 0x24}));

  // Slot 4 receives one byte, and loading it into three bytes gives 0xFF, 0, 0 instead of leaving
  // 0x22 and 0x33. In the other direction, slot 0 still holds three bytes and the one-byte array
  // takes the first, 0x81.
  SetBytes(shorter, {0xFF});
  EXPECT_EQ(call(mcStoreBitArray, shorter, 4).error, 0);
  SetBytes(a, {0x11, 0x22, 0x33});
  EXPECT_EQ(call(mcLoadBitArray, a, 4).error, 0);
  EXPECT_EQ(BytesOf(a), (std::vector<uint8_t>{0xFF, 0, 0})) << "bits past a shorter copy are cleared";
  EXPECT_EQ(call(mcLoadBitArray, shorter, kNoSlot).error, 0);
  EXPECT_EQ(BytesOf(shorter), (std::vector<uint8_t>{0x81})) << "a longer copy fills what fits";
  SetBytes(shorter, {0x0F});
  EXPECT_EQ(call(mcLoadBitArray, shorter, 9).error, 0);
  EXPECT_EQ(BytesOf(shorter), (std::vector<uint8_t>{0})) << "a slot never stored is empty";

  const LanguageOutcome counted = call(mcCountBits, a, kNoSlot);
  EXPECT_EQ(counted.error, 0);
  EXPECT_EQ(counted.value.Num, 0) << "the count is not returned";

  // Each row has a single fault, so the expected error is unambiguous: a bad slot gives 49 with
  // the text Slot, a bad array gives 51 without a text.
  const struct {
    const char* name;
    uint8_t code;
    int handle;
    int slot;
    int error;
    const char16_t* argument;
  } refused[] = {
      {"slot 16", mcStoreBitArray, a, 16, 49, u"Slot"},
      {"slot -1", mcLoadBitArray, a, -1, 49, u"Slot"},
      {"no bit array", mcStoreBitArray, numbers, 0, 51, u""},
      {"no variable", mcCountBits, 999, 0, 51, u""},
  };
  for (const auto& r : refused) {
    const LanguageOutcome o = call(r.code, r.handle, r.slot);
    EXPECT_EQ(o.error, r.error) << r.name;
    EXPECT_EQ(o.errorText, r.argument) << r.name;
  }
}

// The executed call comes first so that the flag is set when the check runs; otherwise the check's
// clearing could not be seen. The answer is 1 both times and says nothing about the flag.
TEST_F(SystemFunctionsTest, HaltSetsTheSessionsFlagOnlyWhenExecuting) {
  TVlnServices& services = *db.session->Services();
  EXPECT_EQ(Integer(u"Halt"), 1);
  EXPECT_EQ(services.AbortFlag(), 1);
  EXPECT_EQ(Integer(u"Halt", false), 1);
  EXPECT_EQ(services.AbortFlag(), 0) << "a check clears it";
  EXPECT_EQ(Run(u"Halt(1)").error, 56);
}

TEST_F(SystemFunctionsTest, RelIndexRebuildsASystemIndexOfARelationTableOnly) {
  // The relation table links Kunden and Auftrag through its first two columns. The mark checked
  // below confirms that the engine treats it as a relation table, without which RelIndex would do
  // nothing.
  const int links = db.MakeTable("Bezug.rel", {{"O-Kunden", kTypeLink, 0, 0, u"Kunden"},
                                               {"R-Auftrag", kTypeLink, 0, 0, u"Auftrag"},
                                               {"Id", kTypeRecordId}});
  ASSERT_GT(links, 0);
  // The cast is needed because the system index slot and the mark are members of the table class,
  // and it is null for another kind of relation. The fatal check keeps the next lines from using a
  // null pointer.
  auto* table = dynamic_cast<TVlnTable*>(db.session->GetRelation(links));
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->RelationTableMark, 1);
  const std::u16string slot = hvAnsiToWide(std::to_string(links));
  const int inr = table->InrSlot;
  const struct {
    const char* name;
    std::u16string text;
    bool executing;
    // A relation table with a wrong index number answers 13, but a table of another kind or a free
    // slot answers 0 and raises no error. A 0 is therefore no proof that an index was rebuilt.
    int64_t result;
  } cases[] = {
      {"no system index", u"RelIndex(" + slot + u", 200)", true, 13},
      {"only checked", u"RelIndex(" + slot + u", 200)", false, 0},
      {"no relation table", u"RelIndex(" + hvAnsiToWide(std::to_string(customers)) + u", 0)", true, 0},
      {"a free slot", u"RelIndex(250, 0)", true, 0},
      {"a system index", u"RelIndex(" + slot + u", " + hvAnsiToWide(std::to_string(inr)) + u")", true,
       inr < 255 ? 0 : 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Integer(c.text, c.executing), c.result);
  }
  // The rebuilt sys_Inr orders by the record id, then by the linked record
  // of the second column.
  const TVlnKeyDescriptor& key = table->GetIndex(inr)->Descriptor();
  EXPECT_EQ(key.Column(1), 2);
  EXPECT_EQ(key.Type(1), kKeyTypeLinkedRecord);
  EXPECT_EQ(Run(u"RelIndex(1)").error, 177) << "two arguments at least";
  EXPECT_LT(inr, 255) << "a relation table has its system indexes";
}

// The count covers numeric columns from the given field onwards and passes over others. It uses
// its own session and table because it needs numeric columns on both sides of a text column.
TEST(SystemFunctionsColumns, FSumAddsTheNextNumericColumns) {
  LanguageSession db(false);
  ASSERT_TRUE(db.Ok());
  const int slot = db.MakeTable("Werte", {{"Nr", kTypeRecordId}, {"A", kTypeLongInt}, {"T", kTypeString, 10},
                                          {"B", kTypeFloat}, {"C", kTypeFloat}, {"D", kTypeLongInt}});
  ASSERT_GT(slot, 0);
  TVlnAccessor& a = db.Accessor(slot);
  ASSERT_EQ(a.Append(), 0);
  // Pairs of column number and value: A is 5, B is 1.5, C is 0.25 and D is 100. The text column 3
  // is left empty, and the loop gives whole-number columns an integer and the others a float.
  const std::pair<int, double> values[] = {{2, 5}, {4, 1.5}, {5, 0.25}, {6, 100}};
  for (auto [column, number] : values) {
    TVlnVariant v;
    if (column == 2 || column == 6) VlnVarSetInt64(v, false, static_cast<int64_t>(number));
    else VlnVarSetFloat(v, false, ValueType::Float, number);
    ASSERT_GE(a.SetFieldValue(column, v), 0);
  }
  ASSERT_GE(a.Post(), 0);
  ASSERT_EQ(a.GoToRecord(1), 0);
  // FSum(A, 3) skips T and adds 5 + 1.5 + 0.25 = 6.75. Starting at T, the first counted column is
  // B, which gives 1.75. A count beyond the last column ends there: FSum(B, 9) is 1.5 + 0.25 + 100
  // = 101.75.
  const struct {
    const char16_t* text;
    double sum;
  } cases[] = {{u"FSum(A, 3)", 6.75}, {u"FSum(A, 1)", 5}, {u"FSum(T, 2)", 1.75}, {u"FSum(B, 9)", 101.75},
               {u"FSum(A, 0)", 0},    {u"FSum(D, 2)", 100}};
  for (const auto& c : cases) {
    LanguageOutcome o = db.Run(slot, c.text);
    EXPECT_EQ(o.error, 0) << hvWideToUtf8(c.text);
    EXPECT_DOUBLE_EQ(VlnVarAsFloat(o.value), c.sum) << hvWideToUtf8(c.text);
  }
  EXPECT_EQ(db.Run(slot, u"FSum(1, 2)").error, 58) << "the first argument must be a field";
}

// Program lines can come from a file, a string array or the RAM text, and all three reach the same
// RunText hook. The hook records what it gets and answers 0, which ExecProg passes on.
TEST_F(SystemFunctionsTest, ExecProgHandsProgramLinesToTheCompiler) {
  auto& store = VlnVariablesOf(*db.session->Services());
  store.CreatePredefined();
  store.AddScopeUnit(0);
  ASSERT_GT(store.AddArray("zeilen", false, VlnMakeDimensionBlock(ValueType::String, {3}), ValueType::String), 0);
  ASSERT_GT(store.AddArray("zahlen", false, VlnMakeDimensionBlock(ValueType::Integer, {3}), ValueType::Integer), 0);
  ASSERT_EQ(Run(u"zeilen[0] := 'x := 1'").error, 0);
  ASSERT_EQ(Run(u"zeilen[1] := 'y := 2'").error, 0);
  // The file mixes both line endings, a blank line, a line of 300 characters and a last line
  // without an end. The blank line must survive, and the long one must arrive as pieces of 256 and
  // 44 characters.
  WriteTestFile(db.temp.File("prog.txt"), "a := 1\r\n\r\n" + std::string(300, 'b') + "\nc");
  EXPECT_EQ(Integer(u"ExecProg('" + hvAnsiToWide(db.temp.File("prog.txt")) + u"')"), -1) << "no compiler to run them";

  std::vector<std::vector<std::u16string>> runs;
  TVlnSystemHooks hooks;
  hooks.RunText = [&](uint16_t, const std::vector<std::u16string>& lines) {
    runs.push_back(lines);
    return int64_t{0};
  };
  VlnSetSystemHooks(hooks);
  EXPECT_EQ(Integer(u"ExecProg('" + hvAnsiToWide(db.temp.File("prog.txt")) + u"')"), 0);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0], (std::vector<std::u16string>{u"a := 1", u"", std::u16string(256, u'b'), std::u16string(44, u'b'), u"c"}));
  // The array has four elements, 0 to 3, of which two are filled. The empty ones behind them are
  // not handed over, so the run has two lines.
  EXPECT_EQ(Integer(u"ExecProg(zeilen)"), 0);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1], (std::vector<std::u16string>{u"x := 1", u"y := 2"}));
  // The RAM text is kept outside this test's session variables. It is emptied first so that just
  // the new line is run, and again afterwards so that nothing is left for other users.
  VlnRamTextClear();
  VlnRamTextWriteLn(u"z := 3");
  EXPECT_EQ(Integer(u"ExecProg('RAMTEXT')"), 0);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[2], (std::vector<std::u16string>{u"z := 3"}));
  VlnRamTextClear();

  EXPECT_EQ(Integer(u"ExecProg(zeilen)", false), 0);
  EXPECT_EQ(runs.size(), 3u) << "a check runs nothing";
  // The sources fail differently: 169 for a field without program text, 44 for an array of another
  // type, 37 for a file that does not exist.
  EXPECT_EQ(Run(u"ExecProg(Name)").error, 169) << "a field that holds no program text";
  LanguageOutcome numbers = Run(u"ExecProg(zahlen)");
  EXPECT_EQ(numbers.error, 44);
  EXPECT_EQ(numbers.errorText, u"Integer -> String[]");
  LanguageOutcome missing = Run(u"ExecProg('" + hvAnsiToWide(db.temp.File("fehlt.txt")) + u"')");
  EXPECT_EQ(missing.error, 37);
  db.solver->TableLevel = true;
  EXPECT_EQ(Run(u"ExecProg(zeilen)").error, 45);
  db.solver->TableLevel = false;
}

}  // namespace

// DatToDbf (a table function) and DbfToDat carry a table through a dBase
// file and back; the values survive, including a non-ASCII letter.
TEST_F(SystemFunctionsTest, DBaseExportAndImportRoundTripATable) {
  TVlnAccessor& a = db.Accessor(customers);
  // Fills and posts the current record, so the caller must have called Edit or Append before. Name
  // is column 2 and Betrag column 3.
  const auto set = [&](const std::u16string& name, int64_t amount) {
    TVlnVariant v;
    VlnVarSetString(v, name, false);
    ASSERT_GE(a.SetFieldValue(2, v), 0);
    VlnVarSetInt64(v, false, amount);
    ASSERT_GE(a.SetFieldValue(3, v), 0);
    ASSERT_GE(a.Post(), 0);
  };
  ASSERT_EQ(a.Edit(), 0);
  set(u"Meier", 42);
  ASSERT_EQ(a.Append(), 0);
  set(u"M\u00fcller", -7);

  // The name is given without an extension. The export adds .dbf, as the check for kunden.dbf
  // shows, and the import finds the file by the same short name.
  const std::u16string dbf = hvAnsiToWide(db.temp.File("kunden"));
  const std::u16string slot = hvAnsiToWide(std::to_string(customers));
  EXPECT_EQ(Integer(u"DatToDbf(" + slot + u", '" + dbf + u"')", false), 0);
  EXPECT_FALSE(std::filesystem::exists(db.temp.File("kunden.dbf"))) << "only checked: no file";
  EXPECT_EQ(Integer(u"DatToDbf(" + slot + u", '" + dbf + u"')"), 0);
  ASSERT_TRUE(std::filesystem::exists(db.temp.File("kunden.dbf")));

  EXPECT_EQ(Integer(u"DbfToDat('" + dbf + u"', 'Kopie')", false), 0);
  // A result below 1 from OpenTable means the table could not be opened, which here shows that the
  // check created none.
  EXPECT_LT(db.session->OpenTable("Kopie", u"", 15, false, 0, false, false), 1) << "only checked: no table";
  EXPECT_EQ(Integer(u"DbfToDat('" + dbf + u"', 'Kopie')"), 0);
  const int copy = db.session->OpenTable("Kopie", u"", 15, false, 0, false, false);
  ASSERT_GT(copy, 0);
  const std::u16string k = hvAnsiToWide(std::to_string(copy));
  EXPECT_EQ(Integer(u"FileSize(" + k + u")"), 2);
  const struct {
    int record;
    std::u16string name;
    std::u16string amount;
  } rows[] = {{1, u"Meier", u"42"}, {2, u"M\u00fcller", u"-7"}};
  // GetField reads the record the accessor stands on, so each row is selected first. It answers
  // text, hence the amounts are compared as '42' and '-7'.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.record);
    ASSERT_EQ(db.Accessor(copy).GoToRecord(row.record), 0);
    EXPECT_EQ(Text(u"GetField(" + k + u", 2)"), row.name);
    EXPECT_EQ(Text(u"GetField(" + k + u", 3)"), row.amount);
  }
  // This export replaces the file written before. The import into Zwei must then find two columns,
  // so nothing of the old three-column file may remain.
  EXPECT_EQ(Integer(u"DatToDbf(" + slot + u", '" + dbf + u"', 2, 0)"), 0) << "only the first two columns";
  EXPECT_EQ(Integer(u"DbfToDat('" + dbf + u"', 'Zwei')"), 0);
  const int two = db.session->OpenTable("Zwei", u"", 15, false, 0, false, false);
  ASSERT_GT(two, 0);
  EXPECT_EQ(db.session->GetRelation(two)->ColumnCount(), 2);
  // The error 9999 refers to the engine's own error, which the session keeps as a negative number:
  // -72 here, turned round for the comparison.
  EXPECT_EQ(Run(u"DbfToDat('" + dbf + u"', 'Zwei')").error, 9999) << "the table exists";
  EXPECT_EQ(-db.session->Services()->ErrorNumber(), 72);
  EXPECT_EQ(Run(u"DatToDbf(" + slot + u")").error, 177) << "two arguments at least";
}

// The two directions report failure differently: the export returns the status itself as the
// error, 3 here, while the import returns 9999 and leaves the cause with the session.
TEST_F(SystemFunctionsTest, DBaseTransferFailuresBecomeTheProgramsError) {
  // The folder does not exist: the export's status is the error.
  const std::u16string nowhere = hvAnsiToWide(db.temp.File("fehlt/kunden"));
  LanguageOutcome o = Run(u"DatToDbf(" + hvAnsiToWide(std::to_string(customers)) + u", '" + nowhere + u"')");
  EXPECT_EQ(o.error, 3) << hvWideToUtf8(o.errorText);
  EXPECT_EQ(o.value.Num, 0);
  // A missing dBase file: 9999, which the program's error takes from the
  // engine's last error (1, with the file's name).
  o = Run(u"DbfToDat('" + nowhere + u"', 'Neu')");
  EXPECT_EQ(o.error, 9999);
  EXPECT_EQ(o.value.Num, 0);
  EXPECT_EQ(-db.session->Services()->ErrorNumber(), 1);
  // Run hands back the error without entering it in the solver, so the test does that itself. The
  // stored text must then name the file, which the bare 9999 does not.
  db.solver->SetError(o.error, o.errorText);
  EXPECT_NE(db.solver->LastErrorText().find(u"kunden"), std::u16string::npos)
      << hvWideToUtf8(db.solver->LastErrorText());
  EXPECT_FALSE(std::filesystem::exists(db.session->TablePath("Neu.dat"))) << "nothing created";
  EXPECT_EQ(Run(u"DbfToDat('x')").error, 177);
}
