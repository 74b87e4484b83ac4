// The flat functions over objects, classes, members, modules, table handle
// lists and record fields, each with its statuses: host classes registered
// from member descriptors and reached from texts, members listed through the
// callback, used modules, the class of an expression being typed, values
// stored as record fields byte for byte, and cursors synchronised with the
// language's accessors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/relations/cursor/VlnCursor.h"
#include "engine/relations/cursor/VlnCursorTable.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/hvMemory.h"
#include "language/declarations/VlnMemberDescriptor.h"
#include "language/testsupport/MemberRecords.h"
#include "language/flat/VlnFlatCompiler.h"
#include "language/objects/VlnEasyClasses.h"
#include "language/scanner/UserStackBuilder.h"
#include "language/testsupport/LanguageSession.h"

namespace {

struct HostCall {
  int32_t object, kind, member;
};
// Global because the host callback is a plain function without a user pointer; SetUp empties it so
// that no test sees the calls of an earlier one.
std::vector<HostCall> hostCalls;

// Kind 233 reads a member: the answer goes into the frame's first entry, here 77 whichever member
// is asked for. Other kinds are only recorded.
int32_t Host(int32_t object, int32_t kind, int32_t member, int32_t, TUserStackBuilder* frame) {
  hostCalls.push_back({object, kind, member});
  if (kind == 233 && frame != nullptr && frame->Entry(0) != nullptr) frame->Entry(0)->Integer = 77;
  return 0;
}

// Builds the text form the evaluating functions take: a four-byte length, then the bytes with no
// terminator. "1 = 1" becomes 9 bytes, the first four holding 5.
std::vector<uint8_t> Counted(const std::string& text) {
  std::vector<uint8_t> counted(4 + text.size());
  ThvMemory::WriteInteger(counted.data(), 0, static_cast<int32_t>(text.size()));
  std::memcpy(counted.data() + 4, text.data(), text.size());
  return counted;
}

// Gives each test its own session and the descriptors of a host class with a readable member 1 and
// a method 2. Registering the class is left to the tests that need it.
class FlatObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.Ok());
    session = db.number;
    hostCalls.clear();
    window = MemberRecords({MemberDescriptor(1, "Title", "Titel", "", 1, "Integer", "The caption"),
                            MemberDescriptor(2, "Show", "Zeige", "n: Integer", 0, "", "")});
  }
  // The class registry is process-wide, so a class left behind would make the next RegisterWindow
  // fail with the name taken. Unregistering goes through the session and therefore comes before
  // freeing it; it also does no harm in tests that never registered the class.
  void TearDown() override {
    VlnUnregisterClass(session, "HostWindow");
    VlnFreeCompiler(session);
  }
  // The count of 2 must match the records built in SetUp, since the function copies that many from
  // the pointer.
  int32_t RegisterWindow() {
    return VlnRegisterExternalClass(session, "HostWindow", "", 2, window.data(), Host);
  }
  // Passing 0 as self means no object and null handles mean no table list. The result is 0 for a
  // true condition, 1 for a false one and negative for a failure.
  int16_t EvaluateIn(int32_t self, const int16_t* handles, int32_t count, const std::string& text) {
    const std::vector<uint8_t> counted = Counted(text);
    return VlnEvaluateText(session, self, handles, count, counted.data());
  }
  // The interface hands out error numbers negated, so -132 comes back here as 132. The length of
  // 255 leaves the last byte of the zeroed buffer as terminator.
  int16_t LastErrorNumber() {
    char text[256] = {};
    int16_t code = 0;
    VlnGetLastError(session, &code, text, 255);
    return static_cast<int16_t>(-code);
  }

  LanguageSession db{false};
  TempDir dir;
  int32_t session = 0;
  std::vector<uint8_t> window;
};

TEST_F(FlatObjectsTest, HostObjectsAreMadeReachedAndFreedWithTheirStatuses) {
  const int32_t id = RegisterWindow();
  ASSERT_GE(id, 1000);
  EXPECT_EQ(RegisterWindow(), kVlnFlatInvalidObject);  // the name is taken
  // The lower-case spelling also shows that class names are found without regard to case.
  const int32_t object = VlnCreateObject(session, "hostwindow");
  ASSERT_GT(object, 0);
  EXPECT_EQ(VlnGetObjectClass(session, object), id);
  // A text evaluated for the object reads its members through the host.
  EXPECT_EQ(EvaluateIn(object, nullptr, 0, "Title = 77"), 0);
  // The host answers 77 again, so the comparison is false, which is status 1 and not an error.
  EXPECT_EQ(EvaluateIn(object, nullptr, 0, "Title = 78"), 1);
  ASSERT_FALSE(hostCalls.empty());
  // The last recorded call stems from the evaluation just above. The member is the number given in
  // the descriptor, counted from 1, not an index into the records.
  EXPECT_EQ(hostCalls.back().object, object);
  EXPECT_EQ(hostCalls.back().kind, 233);
  EXPECT_EQ(hostCalls.back().member, 1);
  // Statements run for the object call its methods (a module is loaded:
  // its lines are statements).
  WriteTestFile(dir.File("plain.mod"), "dim unused: Integer\n");
  ASSERT_EQ(VlnCompileFile(session, dir.File("plain.mod").c_str(), 0), kVlnFlatOk);
  ASSERT_EQ(VlnLoadProgram(session, dir.File("plain.PRG").c_str()), kVlnFlatOk);
  // The statement text crosses the interface as zero-terminated 16-bit units, so the characters
  // are copied over and the terminator is added by hand.
  const std::u16string call = u"Show(3)";
  std::vector<uint16_t> wide(call.begin(), call.end());
  wide.push_back(0);
  EXPECT_EQ(VlnExecuteText(session, object, nullptr, 0, wide.data(), 0), kVlnFlatOk);
  // A method call arrives with kind 235, where reading a member came with 233.
  EXPECT_EQ(hostCalls.back().kind, 235);
  EXPECT_EQ(hostCalls.back().member, 2);

  struct Case {
    const char* what;
    int32_t status;
    int32_t expected;
    int16_t error;
  };
  // Freed before the table is built, so that the rows below meet a handle that is already gone.
  // The rows' own calls run from left to right while the list is initialised.
  const int16_t freed = VlnFreeObject(session, object);
  const std::vector<Case> cases = {
      {"free", freed, kVlnFlatOk, 0},
      {"free twice", VlnFreeObject(session, object), kVlnFlatInvalidObject, 0},
      {"class of a freed object", VlnGetObjectClass(session, object), kVlnFlatInvalidObject, 133},
      {"unknown class", VlnCreateObject(session, "NoSuchClass"), kVlnFlatUnknownProcedure, 132},
      {"built-in type is no class", VlnCreateObject(session, "Integer"), kVlnFlatUnknownProcedure, 132},
      {"self that is no object", EvaluateIn(4242, nullptr, 0, "1 = 1"), kVlnFlatInvalidObject, 0},
  };
  // By now the calls of all rows have run and the session holds just one last error. The error
  // numbers are therefore checked below, right after fresh calls.
  for (const Case& c : cases) {
    EXPECT_EQ(c.status, c.expected) << c.what;
  }
  EXPECT_EQ(VlnGetObjectClass(session, -1), kVlnFlatInvalidObject);
  EXPECT_EQ(LastErrorNumber(), 133);
  EXPECT_EQ(VlnCreateObject(session, "NoSuchClass"), kVlnFlatUnknownProcedure);
  EXPECT_EQ(LastErrorNumber(), 132);
  EXPECT_EQ(VlnUnregisterClass(session, "HostWindow"), kVlnFlatOk);
  // Once unregistered, the name is as unknown as one that never existed.
  EXPECT_EQ(VlnCreateObject(session, "HostWindow"), kVlnFlatUnknownProcedure);
}

// Two ways of refusal are told apart: records that cannot be turned into members give
// kVlnFlatUnknownProcedure, while a registration that throws gives kVlnFlatRegisterFailed.
TEST_F(FlatObjectsTest, BadDescriptorsAreRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> descriptors;
    int32_t count;
    int32_t status;
  };
  const std::vector<Case> cases = {
      {"unknown result type", MemberRecords({MemberDescriptor(1, "Title", "", "", 1, "NoSuchType", "")}), 1,
       kVlnFlatUnknownProcedure},
      {"parameters that do not parse", MemberRecords({MemberDescriptor(1, "Show", "", "n: (", 0, "", "")}), 1,
       kVlnFlatUnknownProcedure},
      {"negative count", {}, -1, kVlnFlatUnknownProcedure},
      {"records missing", {}, 2, kVlnFlatUnknownProcedure},
      {"name that is no identifier", MemberRecords({MemberDescriptor(1, "9 lives", "", "", 1, "Integer", "")}), 1,
       kVlnFlatRegisterFailed},
  };
  for (const Case& c : cases) {
    // An empty vector need not have a null data pointer, so null is passed explicitly; the row
    // with count 2 and no records depends on it.
    const uint8_t* data = c.descriptors.empty() ? nullptr : c.descriptors.data();
    EXPECT_EQ(VlnRegisterExternalClass(session, "Broken", "", c.count, data, Host), c.status) << c.what;
    // A refused class must leave nothing in the registry. The rows also share one name, so a
    // leftover would spoil those that follow.
    EXPECT_EQ(VlnEasyClasses().FindByName("Broken"), 0) << c.what;
  }
  // Belongs to the last row: the engine's exception for "9 lives" carries 45, and the registration
  // stores it as the session's error. A row added after it could change what is read here.
  EXPECT_EQ(LastErrorNumber(), 45);
}

TEST_F(FlatObjectsTest, MembersAreListedWithTheirParametersAndDescriptions) {
  const int32_t id = RegisterWindow();
  ASSERT_GE(id, 1000);
  std::vector<std::string> seen;
  // The lambda captures nothing, which lets it convert to the plain function pointer; the vector
  // travels through the user pointer instead.
  auto record = [](const char* name, const char* parameters, const char* description, void* user) {
    static_cast<std::vector<std::string>*>(user)->push_back(std::string(name) + "|" + parameters + "|" + description);
  };
  // Session 0 will do, because the listing ignores its session argument.
  EXPECT_EQ(VlnEnumerateMembers(0, id, record, &seen), kVlnFlatOk);
  // Each member under its German and its English name.
  const std::vector<std::string> expected = {"Titel|Titel(): Integer|The caption",
                                             "Title|Title(): Integer|The caption",
                                             "Zeige|Zeige(n: Integer)|No description available",
                                             "Show|Show(n: Integer)|No description available"};
  EXPECT_EQ(seen, expected);
  seen.clear();
  // An id in the class range that nobody registered passes the range check and simply lists
  // nothing. A null callback is accepted as well and gives kVlnFlatOk.
  EXPECT_EQ(VlnEnumerateMembers(0, 65000, record, &seen), kVlnFlatOk);
  EXPECT_EQ(VlnEnumerateMembers(0, id, nullptr, nullptr), kVlnFlatOk);
  EXPECT_TRUE(seen.empty());
}

TEST_F(FlatObjectsTest, ClassZeroListsTheGlobalFunctions) {
  std::vector<std::string> seen;
  auto record = [](const char* name, const char*, const char*, void* user) {
    static_cast<std::vector<std::string>*>(user)->push_back(name);
  };
  // No class id below the first slot but 0 names a class.
  EXPECT_EQ(VlnEnumerateMembers(0, 5, record, &seen), kVlnFlatOk);
  EXPECT_TRUE(seen.empty());
  // Class 0 passes the range check that stopped 5. The names depend on the function libraries, so
  // only their presence is checked, not an exact list.
  EXPECT_EQ(VlnEnumerateMembers(0, 0, record, &seen), kVlnFlatOk);
  ASSERT_FALSE(seen.empty());
  for (const std::string& name : seen) EXPECT_FALSE(name.empty());
}

// Running main also runs the modules it uses, which sets helped to 7. Afterwards the condition
// "helped = 7" is true when Helper is in scope and fails as an unknown name when it is not.
TEST_F(FlatObjectsTest, UsedModulesDecideWhatLaterTextsSee) {
  WriteTestFile(dir.File("Helper.mod"), "dim helped: Integer\nhelped := 7\n");
  WriteTestFile(dir.File("Other.mod"), "dim other: Integer\nother := 8\n");
  WriteTestFile(dir.File("main.mod"), "uses Helper\nuses Other\ndim mine: Integer\nmine := 1\n");
  ASSERT_EQ(VlnCompileFile(session, dir.File("main.mod").c_str(), 0), kVlnFlatOk);
  ASSERT_EQ(VlnLoadProgram(session, dir.File("main.PRG").c_str()), kVlnFlatOk);
  ASSERT_EQ(VlnRunProgram(session, 0), kVlnFlatOk);
  struct Case {
    const char* modules;
    int16_t status;
    bool helperSeen;
  };
  // The order of the rows matters, because each starts from the scope the one before left.
  // "Helper, Missing" still sees helped since the row above had Helper in scope, and "Missing,
  // Helper" does not since "main" came before. Names may be bare or in either kind of quotes, with
  // or without the extension.
  const std::vector<Case> cases = {
      {"Helper", kVlnFlatOk, true},
      {"main, \"Other\"", kVlnFlatOk, false},
      {"'Helper.mod', main", kVlnFlatOk, true},
      {"Helper, Missing", kVlnFlatUnknownModule, true},
      {"main", kVlnFlatOk, false},
      {"Missing, Helper", kVlnFlatUnknownModule, false},  // the scope stays as it was
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modules);
    EXPECT_EQ(VlnSetUsedModules(session, c.modules), c.status);
    if (c.status == kVlnFlatUnknownModule) {
      char text[256] = {};
      int16_t code = 0;
      EXPECT_EQ(VlnGetLastError(session, &code, text, 255), 0);
      // The code is negated like every error here, and the message names the module's file, with
      // the extension that the list left out.
      EXPECT_EQ(code, -20);
      EXPECT_NE(std::string(text).find("Missing.mod"), std::string::npos) << text;
    }
    const int16_t helper = EvaluateIn(0, nullptr, 0, "helped = 7");
    if (c.helperSeen) {
      EXPECT_EQ(helper, 0);
    } else {
      EXPECT_LT(helper, 0);
    }
  }
}

// The last line is the expression being typed; the lines before it only supply declarations and
// statements. The answer is a class id, 0 for a value that is no object or for an empty text, or a
// negative status.
TEST_F(FlatObjectsTest, ExpressionClassOfTextBeingTyped) {
  const int32_t id = RegisterWindow();
  ASSERT_GE(id, 1000);
  struct Case {
    const char* text;
    int32_t expected;
  };
  // A trailing dot still gives the class of what stands before it, as needed while a member name
  // is about to be typed. A broken earlier line or an unknown member makes the whole text fail.
  const std::vector<Case> cases = {
      {"", 0},
      {"dim w: HostWindow\nw", id},
      {"dim w: HostWindow\nw.", id},
      {"dim w: HostWindow\ndim n: Integer\nn := 1\nw.", id},
      {"dim n: Integer\nn", 0},
      {"dim w: HostWindow\nw := (\nw.", kVlnFlatCompileFailed},
      {"dim w: HostWindow\nw.Nothing + 1", kVlnFlatCompileFailed},
  };
  for (const Case& c : cases) EXPECT_EQ(VlnGetExpressionClass(session, c.text, 0, ""), c.expected) << c.text;
}

TEST_F(FlatObjectsTest, ValuesAreStoredAsRecordFields) {
  struct Case {
    const char* text;
    int16_t type;
    std::vector<uint8_t> bytes;
    uint8_t isNull;
  };
  // Numbers take eight little-endian bytes and a ninth that is 1 here: 42 is 2a followed by seven
  // zeros, and 1.5 is the double ending in f8 3f. Strings are 16-bit units with a terminator, so
  // 'Tee' takes 3 * 2 + 2 = 8 bytes and the empty string 2, without counting as null.
  const std::vector<Case> cases = {
      {"41 + 1", kTypeLargeInt, {42, 0, 0, 0, 0, 0, 0, 0, 1}, 0},
      {"0.5 * 3", kTypeFloat, {0, 0, 0, 0, 0, 0, 0xf8, 0x3f, 1}, 0},
      {"'Tee'", kTypeWideString, {'T', 0, 'e', 0, 'e', 0, 0, 0}, 0},
      {"''", kTypeWideString, {0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<uint8_t> counted = Counted(c.text);
    uint8_t field[64];
    // The filler differs from what the rows expect just past the value, so a write beyond the
    // reported size shows up. Size and null flag start at -1 and 9 for the same reason: both must
    // really be set.
    std::memset(field, 0xee, sizeof field);
    int32_t size = -1;
    uint8_t isNull = 9;
    // On success the function returns the field type of the value, not kVlnFlatOk.
    EXPECT_EQ(VlnEvaluateToRecord(session, 0, nullptr, 0, counted.data(), field, 64, &size, &isNull), c.type);
    ASSERT_EQ(size, static_cast<int32_t>(c.bytes.size()));
    EXPECT_EQ(std::vector<uint8_t>(field, field + size), c.bytes);
    EXPECT_EQ(field[size], 0xee);  // nothing written beyond the field
    EXPECT_EQ(isNull, c.isNull);
  }
  // A large integer needs 9 bytes and only 4 are offered: the call is refused, yet the size
  // reports the 9 a caller has to provide. A null pointer for the null flag is accepted.
  uint8_t field[4] = {};
  int32_t size = 0;
  const std::vector<uint8_t> number = Counted("7");
  EXPECT_EQ(VlnEvaluateToRecord(session, 0, nullptr, 0, number.data(), field, 4, &size, nullptr),
            kVlnFlatBufferTooSmall);
  EXPECT_EQ(size, 9);
  // A syntax error, an unknown name and a division by zero at run time all give the same status;
  // only the last error would tell them apart.
  for (const char* bad : {"(1 +", "nosuchname", "1 div 0"}) {
    const std::vector<uint8_t> counted = Counted(bad);
    EXPECT_EQ(VlnEvaluateToRecord(session, 0, nullptr, 0, counted.data(), field, 4, &size, nullptr),
              kVlnFlatEvaluationFailed)
        << bad;
  }
}

// A text evaluated as a value is one expression: text after it is refused
// with error 56 at the place where it begins (in the text as the coder
// renders it), before anything of the text runs.  A condition refuses text
// after it as well.  ";" and a number after a value is its rounding suffix,
// part of the one expression.
TEST_F(FlatObjectsTest, TextAfterTheOneExpressionIsRefused) {
  uint8_t field[64] = {};
  int32_t size = 0;
  // Returns the field type of the value or a negative status, and leaves the bytes in field for
  // the checks further down.
  auto value = [&](const std::string& text) {
    const std::vector<uint8_t> counted = Counted(text);
    return VlnEvaluateToRecord(session, 0, nullptr, 0, counted.data(), field, 64, &size, nullptr);
  };
  struct Case {
    const char* text;
    int32_t position;
  };
  // Positions count from 0 in the rendered text: "(1 + 2)" fills 0 to 6, so the rest begins at 7.
  // A comparison is no part of a value, which is why "1 = 1" is refused after its first number.
  for (const Case& c : std::vector<Case>{{"1 2", 1}, {"(1 + 2) 'x'", 7}, {"1; 'x'", 1}, {"1 = 1", 1}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(value(c.text), kVlnFlatEvaluationFailed);
    EXPECT_EQ(LastErrorNumber(), 56);
    EXPECT_EQ(db.session->Services()->PositionOfError(), c.position)
        << hvWideToAnsi(db.session->Services()->PositionText());
  }
  // Conditions return the error itself, negated, where values return a general status. A semicolon
  // without a number behind it is no rounding suffix and is refused too.
  for (const char* text : {"1 2", "1 = 1 2", "1 = 1 and 2 = 2 3", "1 = 1;"}) EXPECT_EQ(EvaluateIn(0, nullptr, 0, text), -56) << text;
  // One expression alone still answers; a rounding suffix is part of it.
  EXPECT_EQ(value("(1)"), kTypeLargeInt);
  EXPECT_EQ(ThvMemory::ReadInt64(field, 0), 1);
  // The suffix rounds to two decimals, 2.345 to 2.35. In the condition below it applies before the
  // comparison, which is then true.
  EXPECT_EQ(value("2.345; 2"), kTypeFloat);
  EXPECT_DOUBLE_EQ(ThvMemory::ReadDouble(field, 0), 2.35);
  EXPECT_EQ(EvaluateIn(0, nullptr, 0, "1 = 1"), 0);
  EXPECT_EQ(EvaluateIn(0, nullptr, 0, "2.345; 2 = 2.35"), 0);
}

// Adds a table of four records and a cursor on it. The cursor and the language's own accessor each
// have a position, and the tests tell by the record's name which of the two a text reads.
class FlatTablesTest : public FlatObjectsTest {
 protected:
  // The base part runs first because the table is made in its session.
  void SetUp() override {
    FlatObjectsTest::SetUp();
    slot = db.MakeTable("Kunden", {{"Nr", kTypeRecordId}, {"Name", kTypeString, 20}});
    ASSERT_GT(slot, 0);
    TVlnRelation* relation = db.session->GetRelation(slot);
    // Records 1 to 4 get the names A to D; field numbers count from 1, so 2 is Name.
    for (int i = 0; i < 4; ++i) {
      std::vector<uint8_t> record(static_cast<size_t>(relation->GetRecordSize()));
      relation->InitRecord(record.data());
      relation->PutStringOf(record.data(), 2, std::string(1, static_cast<char>('A' + i)), false);
      ASSERT_GT(relation->AppendRecord(record.data(), nullptr), 0);
    }
    // The number passed joins session and slot, with 256 slots to a session: session 2 and slot 3
    // would give 1 * 256 + 3 = 259.
    cursor = VlnCursorTableOpen((session - 1) * 256 + slot, "Kunden");
    ASSERT_GT(cursor, 0);
    // Puts the language's accessor on record 1 (A), so that a test moving the cursor elsewhere can
    // see which position counted.
    ASSERT_EQ(db.Accessor(slot).GoToRecord(1), 0);
  }
  // The cursor belongs to the session, so it is closed before the base class frees that session.
  void TearDown() override {
    VlnCursorTableClose(cursor);
    FlatObjectsTest::TearDown();
  }
  int slot = 0;
  int16_t cursor = 0;
};

TEST_F(FlatTablesTest, TextsSeeTheRecordsOfTheListedCursors) {
  // From here the cursor stands on C and the language's accessor on A.
  ASSERT_EQ(VlnGetCursor(cursor)->GoToRecord(3), 3);
  const int16_t list[] = {cursor};
  const int16_t bad[] = {cursor, 200};
  struct Case {
    const char* what;
    const int16_t* handles;
    int32_t count;
    const char* text;
    int16_t status;
  };
  // A list that is given but has count 0 is an error, unlike null handles, which mean that no list
  // is wanted. One bad handle refuses the call even beside a good one.
  const std::vector<Case> cases = {
      {"the cursor's record", list, 1, "Name = 'C'", 0},
      {"not the session's", list, 1, "Name = 'A'", 1},
      {"empty list", list, 0, "Name = 'C'", kVlnFlatInvalidTableHandle},
      {"handle that is no cursor", bad, 2, "Name = 'C'", kVlnFlatInvalidTableHandle},
  };
  for (const Case& c : cases) EXPECT_EQ(EvaluateIn(0, c.handles, c.count, c.text), c.status) << c.what;
  // Statements run on the cursor's record as well.
  WriteTestFile(dir.File("seen.mod"), "dim seen: String\nseen := ''\n");
  ASSERT_EQ(VlnCompileFile(session, dir.File("seen.mod").c_str(), 0), kVlnFlatOk);
  ASSERT_EQ(VlnLoadProgram(session, dir.File("seen.PRG").c_str()), kVlnFlatOk);
  const std::string statement = "seen := Name";
  // The statement is plain ASCII, so widening each byte gives correct 16-bit text.
  const std::vector<uint16_t> wide(statement.begin(), statement.end() + 0);
  std::vector<uint16_t> terminated(wide);
  terminated.push_back(0);
  ASSERT_EQ(VlnGetCursor(cursor)->GoToRecord(2), 2);
  EXPECT_EQ(VlnExecuteText(session, 0, list, 1, terminated.data(), 0), kVlnFlatOk);
  // Read without a cursor list: the statement stored B, the name in record 2, in the program's
  // variable, and that outlasts the call.
  EXPECT_EQ(EvaluateIn(0, nullptr, 0, "seen = 'B'"), 0);
  EXPECT_EQ(VlnExecuteText(session, 0, bad, 2, terminated.data(), 0), kVlnFlatInvalidTableHandle);
}

TEST_F(FlatTablesTest, LanguagesAccessorTakesThePositionOfTheListedCursors) {
  ASSERT_EQ(VlnGetCursor(cursor)->GoToRecord(3), 3);
  const int16_t list[] = {cursor};
  // A list with one bad handle changes nothing.
  for (const std::vector<int16_t>& bad :
       {std::vector<int16_t>{cursor, 200}, std::vector<int16_t>{0}, std::vector<int16_t>{-1, cursor}}) {
    // In the first list the good handle comes before the bad one, so the unchanged position proves
    // that the handles are checked before anything is moved.
    EXPECT_EQ(VlnSyncTableHandles(bad.data(), static_cast<int32_t>(bad.size())), kVlnFlatInvalidTableHandle);
    EXPECT_EQ(db.Accessor(slot).CurrentRecord(), 1);
  }
  EXPECT_EQ(VlnSyncTableHandles(list, 1), kVlnFlatOk);
  EXPECT_EQ(db.Accessor(slot).CurrentRecord(), 3);
  // Unlike a list given with a text, the synchronised position stays, so a later text without a
  // list reads record 3.
  EXPECT_EQ(EvaluateIn(0, nullptr, 0, "Name = 'C'"), 0);
  // The cursor stays where it stood.
  EXPECT_EQ(VlnGetCursor(cursor)->GetRecordNo(), 3);
  // Null with count 0 is nothing to do here, not an invalid list.
  EXPECT_EQ(VlnSyncTableHandles(nullptr, 0), kVlnFlatOk);
}

// The opposite direction: the accessor leads and the cursor follows. The position is carried over
// with the last argument 1 as well as 0.
TEST_F(FlatTablesTest, CursorTakesThePositionOfTheLanguagesAccessor) {
  ASSERT_EQ(db.Accessor(slot).GoToRecord(4), 0);
  EXPECT_EQ(VlnSyncCompilerCursor(cursor, 1), kVlnFlatOk);
  EXPECT_EQ(VlnGetCursor(cursor)->GetRecordNo(), 4);
  ASSERT_EQ(db.Accessor(slot).GoToRecord(2), 0);
  EXPECT_EQ(VlnSyncCompilerCursor(cursor, 0), kVlnFlatOk);
  EXPECT_EQ(VlnGetCursor(cursor)->GetRecordNo(), 2);
  // Covers zero, a negative number, numbers at and around 256 and the handle next to the open one;
  // none of them names an open cursor.
  for (int32_t bad : {0, -1, 255, 256, cursor + 1})
    EXPECT_EQ(VlnSyncCompilerCursor(bad, 1), kVlnFlatInvalidTableHandle) << bad;
}

}  // namespace
