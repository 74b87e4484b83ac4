// Type names and codes, class lookups over a directory of a few classes
// (a library class, a chain of ancestors, an ancestor loop) and member
// descriptors byte for byte against their documented offsets.
#include "language/declarations/VlnClassLookup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "engine/session/VlnValueTypes.h"
#include "foundation/hvObject.h"
#include "language/declarations/VlnMemberDescriptor.h"
#include "language/declarations/VlnTypeNames.h"

namespace {

// Checks class lookups, type codes and member descriptors against a small in-memory registry. The
// fixture fills a FakeDirectory and installs it before each of its tests, then removes it
// afterwards, so tests outside the fixture run with no directory. Lookup tests compare ids and
// chain-wide member numbers with values worked out from that registry. Descriptor tests build raw
// byte records by hand and compare them with what the reader, the writer and the conversion to
// members produce; the conversion tests use the fixture because type names may resolve to its
// classes.
struct FakeClass {
  std::string name;
  std::string ancestor;
  std::vector<TVlnClassMemberInfo> members;
};

// Implements the directory contract over a map, including its failure results: 0 for an unknown
// name, false for an empty id and a member count of 0 for a missing class.
class FakeDirectory : public TVlnClassDirectory {
 public:
  // Ordered by id, which lets LastClassId take the last key as the highest id.
  std::map<int, FakeClass> classes;

  int FindClassId(const std::string& name) const override {
    for (const auto& [id, c] : classes)
      if (VlnUpperCaseShortForTest(c.name) == VlnUpperCaseShortForTest(name)) return id;
    return 0;
  }
  // 999 for an empty registry lies one below the first class id, so scans from 1000 run zero times
  // and the chain bound comes out as 0.
  int LastClassId() const override { return classes.empty() ? 999 : classes.rbegin()->first; }
  bool ClassOf(int id, std::string& name, std::string& ancestor) const override {
    auto it = classes.find(id);
    if (it == classes.end()) return false;
    name = it->second.name;
    ancestor = it->second.ancestor;
    return true;
  }
  int32_t OwnMemberCount(int id) const override {
    auto it = classes.find(id);
    return it == classes.end() ? 0 : static_cast<int32_t>(it->second.members.size());
  }
  bool OwnMember(int id, int32_t n, TVlnClassMemberInfo& m) const override {
    auto it = classes.find(id);
    // Member numbers start at 1, so 0 and anything past the size are refused before the index n -
    // 1 is formed.
    if (it == classes.end() || n < 1 || n > static_cast<int32_t>(it->second.members.size())) return false;
    m = it->second.members[static_cast<size_t>(n - 1)];
    return true;
  }

 private:
  static std::string VlnUpperCaseShortForTest(std::string s) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes such as 0xD6 would give where char is signed.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
};

class ClassLookupTest : public ::testing::Test {
 protected:
  // Id 1004 is left out to make a gap, and library classes sit at both ends (1000 and 1006) so
  // that a search has to pass over ordinary classes and the gap to reach the second one.
  void SetUp() override {
    directory.classes[1000] = {":Lib", "", {{"Open", "\xd6" "ffnen", false, 1}, {"Close", "Schlie\xdf" "en", false, 0}}};
    // Non-ASCII letters are written as 8-bit escapes; the literal is split after each one so that
    // a following letter such as c is not read as another hex digit.
    directory.classes[1001] = {"Base", "", {{"Reset", "Zur\xfc" "cksetzen", false, 0}, {"Count", "Anzahl", true, 1}}};
    directory.classes[1002] = {"Derived", "Base", {{"Calculate", "Berechnen", false, 2}}};
    directory.classes[1003] = {"Loop", "Loop", {{"Spin", "", false, 0}}};
    // Differs from Derived in that its "Calculate" is a property, which leaves that flag as the
    // reason for its rejection as an aggregate class.
    directory.classes[1005] = {"PropAgg", "Base", {{"Calculate", "", true, 2}}};
    directory.classes[1006] = {":Two", "", {{"Second", "Zweite", false, 3}}};
    VlnSetClassDirectory(&directory);
  }
  // Removes the pointer while the directory member is still alive, as the installation rule
  // requires; the fixture object is destroyed after this call.
  void TearDown() override { VlnSetClassDirectory(nullptr); }

  FakeDirectory directory;
};

TEST_F(ClassLookupTest, ClassesAndAncestors) {
  EXPECT_EQ(VlnFindClass("derived"), 1002);
  EXPECT_EQ(VlnFindClass("Nope"), 0);
  EXPECT_EQ(VlnParentClass(1002), 1001);
  // Base has an empty ancestor name, so its parent is 0.
  EXPECT_EQ(VlnParentClass(1001), 0);
  EXPECT_TRUE(VlnIsValidClass(32));
  EXPECT_TRUE(VlnIsValidClass(1003));
  // 1004 lies inside the id range but holds no class, while 7 below fails for being under 1000.
  EXPECT_FALSE(VlnIsValidClass(1004));
  EXPECT_FALSE(VlnIsValidClass(7));
  EXPECT_TRUE(VlnIsSubclass(1002, 1001));
  EXPECT_TRUE(VlnIsSubclass(1002, 1002));
  EXPECT_FALSE(VlnIsSubclass(1001, 1002));
  EXPECT_TRUE(VlnIsSubclass(1001, 32));
  EXPECT_TRUE(VlnIsSubclass(32, 32));
  EXPECT_FALSE(VlnIsSubclass(32, 1001));
  // A class that names itself as its ancestor ends the walk.
  EXPECT_FALSE(VlnIsSubclass(1003, 1001));
}

// Derived has one own member and Base two, so the chain numbers are Calculate 1, Reset 2 and Count
// 3. Asked from Base itself, Count is 2, which shows that a number has meaning only together with
// the class it was counted from.
TEST_F(ClassLookupTest, MembersAreCountedOverTheChainOwnMembersFirst) {
  EXPECT_EQ(FindMember(1002, "calculate"), 1);
  EXPECT_EQ(FindMember(1002, "reset"), 2);
  EXPECT_EQ(FindMember(1002, "Anzahl"), 3);
  EXPECT_EQ(FindMember(1001, "Count"), 2);
  EXPECT_EQ(FindMember(1002, "Missing"), 0);
  // The name is never found in Loop, so this returns only because the walk stops when it meets
  // 1003 again.
  EXPECT_EQ(FindMember(1003, "Missing"), 0);
  EXPECT_EQ(FindMember(1003, "Spin"), 1);
  EXPECT_TRUE(VlnIsValidMember(1002, 3));
  EXPECT_FALSE(VlnIsValidMember(1002, 4));
  EXPECT_FALSE(VlnIsValidMember(1002, 0));
  // Loop has one member; taking it off leaves 1, which would match "Spin" again if the loop were
  // walked a second time.
  EXPECT_FALSE(VlnIsValidMember(1003, 2));
  TVlnClassMemberInfo m;
  ASSERT_TRUE(VlnMemberOfChain(1002, 3, m));
  EXPECT_EQ(m.EnglishName, "Count");
}

// Function ids combine the class's distance from 1000 with a member index from 0, so :Lib owns ids
// from 0 and :Two, six ids further on, starts at 660.
TEST_F(ClassLookupTest, LibraryFunctionsByEitherNameInIdOrder) {
  EXPECT_EQ(VlnFindLibraryFunction("open"), 0);
  EXPECT_EQ(VlnFindLibraryFunction("\xd6" "FFNEN"), 0);
  EXPECT_EQ(VlnFindLibraryFunction("Schliessen"), 1) << "sharp s compares as ss";
  EXPECT_EQ(VlnFindLibraryFunction("Zweite"), 6 * 110);
  EXPECT_EQ(VlnFindLibraryFunction("Reset"), -1) << "not a library class";
  EXPECT_TRUE(VlnIsValidLibraryFunction(0));
  EXPECT_TRUE(VlnIsValidLibraryFunction(1));
  EXPECT_FALSE(VlnIsValidLibraryFunction(2));
  // 110 maps to class 1001, which is registered, but its name "Base" does not begin with a colon.
  EXPECT_FALSE(VlnIsValidLibraryFunction(110));
  EXPECT_TRUE(VlnIsValidLibraryFunction(660));
  EXPECT_FALSE(VlnIsValidLibraryFunction(-1));
}

// Derived passes with its own "Calculate" of result type 2 and the "Reset" inherited from Base.
// Base fails for lack of "Calculate", PropAgg because its "Calculate" is a property, and Unknown
// because no class has that name.
TEST_F(ClassLookupTest, AggregateClassesNeedResetAndACalculateMethodWithASimpleResult) {
  EXPECT_EQ(VlnFindAggregateClass("Derived"), 1002);
  EXPECT_EQ(VlnFindAggregateClass("Base"), 0);
  EXPECT_EQ(VlnFindAggregateClass("PropAgg"), 0);
  EXPECT_EQ(VlnFindAggregateClass("Unknown"), 0);
}

// Covers names that differ in case, two names sharing code 2, a registered class that yields its
// own id, and 0 for unknown or empty names.
TEST_F(ClassLookupTest, TypeCodesOfNames) {
  struct Case {
    const char* name;
    int code;
  } cases[] = {{"Integer", 1}, {"real", 2}, {"Number", 2}, {"STRING", 3}, {"Time", 4},   {"Date", 5},
               {"DateTime", 6}, {"Object", 7}, {"OleObject", 8}, {"bit", 10}, {"Derived", 1002}, {"Nothing", 0},
               {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(VlnTypeCodeOfName(c.name), c.code) << c.name;
  EXPECT_EQ(VlnTypeName(1), "Integer");
}

TEST(TypeNamesTest, ColumnTypesAndCodes) {
  EXPECT_EQ(VlnMessageColumnTypeName(-1), "NULL");
  EXPECT_EQ(VlnMessageColumnTypeName(255), "NULL");
  EXPECT_EQ(VlnMessageColumnTypeName(0), "Char");
  EXPECT_EQ(VlnMessageColumnTypeName(1), "string");
  EXPECT_EQ(VlnMessageColumnTypeName(14), "<Direct>");
  EXPECT_EQ(VlnMessageColumnTypeName(21), "Guid");
  EXPECT_EQ(VlnMessageColumnTypeName(22), "");
  EXPECT_EQ(VlnMessageColumnTypeName(-2), "");
  // Indexed by value type, 0 to 12; types 7 to 10 share column code 0 with type 0, so the round
  // trip further down is checked for types 1 to 6.
  const int columnOf[] = {0, 20, 3, 18, 13, 6, 17, 0, 0, 0, 0, -1, -1};
  for (int t = 0; t <= 12; ++t) EXPECT_EQ(VlnEasyTypeToCode(t), columnOf[t]) << t;
  EXPECT_EQ(VlnEasyTypeToCode(1000), -1);
  // Each type's column holds values of that type again.
  for (int t = 1; t <= 6; ++t) EXPECT_EQ(VlnValueTypeOfCode(VlnEasyTypeToCode(t)), t) << t;
  EXPECT_EQ(VlnClassIdToEasyType(0), 0);
  EXPECT_EQ(VlnClassIdToEasyType(32), 7);
  EXPECT_EQ(VlnClassIdToEasyType(1000), 1000);
  // Class ids other than 0, 32 and those from 1000 on break the precondition; 999 tests the edge
  // just below the first class.
  EXPECT_THROW(VlnClassIdToEasyType(7), EhvPreconditionFailed);
  EXPECT_THROW(VlnClassIdToEasyType(999), EhvPreconditionFailed);
  // The reverse mapping for objects: 7 goes back to 32 and class ids stay as they are, while the
  // simple type 3 gives 0.
  EXPECT_EQ(VlnObjectTypeCode(7), 32);
  EXPECT_EQ(VlnObjectTypeCode(1001), 1001);
  EXPECT_EQ(VlnObjectTypeCode(3), 0);
  EXPECT_EQ(VlnObjectTypeCode(32), 0);
}

// Does not use the fixture, so no directory is installed; Object (32) stays valid because it is
// recognised before the directory is consulted.
TEST(ClassLookupWithoutDirectoryTest, NoClassIsKnown) {
  EXPECT_EQ(VlnFindClass("Derived"), 0);
  EXPECT_FALSE(VlnIsValidClass(1000));
  EXPECT_TRUE(VlnIsValidClass(32));
  EXPECT_EQ(VlnFindLibraryFunction("Open"), -1);
  EXPECT_EQ(FindMember(1000, "Open"), 0);
  EXPECT_EQ(VlnTypeCodeOfName("Derived"), 0);
}

// A descriptor written by hand at the documented offsets.
TVlnMemberDescriptorBytes HandWritten(uint16_t number, const char* english, const char* german,
                                      const char* parameters, uint16_t required, uint16_t flags,
                                      const char* result, const char* description) {
  // Zeroed first because the copies below leave out the terminators; the remaining zeros end each
  // text.
  TVlnMemberDescriptorBytes b{};
  b[0] = static_cast<uint8_t>(number);
  b[1] = static_cast<uint8_t>(number >> 8);
  std::memcpy(&b[2], english, std::strlen(english));
  std::memcpy(&b[43], german, std::strlen(german));
  std::memcpy(&b[84], parameters, std::strlen(parameters));
  b[340] = static_cast<uint8_t>(required);
  b[341] = static_cast<uint8_t>(required >> 8);
  b[342] = static_cast<uint8_t>(flags);
  b[343] = static_cast<uint8_t>(flags >> 8);
  std::memcpy(&b[344], result, std::strlen(result));
  std::memcpy(&b[385], description, std::strlen(description));
  return b;
}

TEST(MemberDescriptorTest, ReadsAndWritesTheDocumentedLayout) {
  const TVlnMemberDescriptorBytes b =
      HandWritten(0x0102, "Open", "\xd6" "ffnen", "Name: String; VAR Handle: Integer", 1, 3, "Integer", "Opens");
  const TVlnMemberDescriptor d = VlnReadMemberDescriptor(b);
  // The two bytes differ, so a reader that swapped low and high would give 0x0201.
  EXPECT_EQ(d.Number, 0x0102);
  EXPECT_EQ(d.EnglishName, "Open");
  EXPECT_EQ(d.GermanName, "\xd6" "ffnen");
  EXPECT_EQ(d.Parameters, "Name: String; VAR Handle: Integer");
  EXPECT_EQ(d.RequiredCount, 1);
  EXPECT_EQ(d.Flags, 3);
  EXPECT_EQ(d.ResultType, "Integer");
  EXPECT_EQ(d.Description, "Opens");
  TVlnMemberDescriptorBytes written;
  // Filled with a non-zero pattern so that the comparison fails if the writer leaves any byte of
  // the record untouched.
  written.fill(0xAA);
  VlnWriteMemberDescriptor(d, written);
  EXPECT_EQ(written, b);
  // Fields without terminators read no further than their width.
  TVlnMemberDescriptorBytes full;
  full.fill('x');
  const TVlnMemberDescriptor f = VlnReadMemberDescriptor(full);
  // 41 is the whole name field: with no zero byte to find, the text stops at the field's edge
  // instead of running into the German name.
  EXPECT_EQ(f.EnglishName.size(), 41u);
  EXPECT_EQ(f.Parameters.size(), 256u);
  EXPECT_EQ(f.Description.size(), 256u);
  // Too long texts are cut to leave the terminator.
  TVlnMemberDescriptor longer;
  longer.EnglishName = std::string(60, 'e');
  VlnWriteMemberDescriptor(longer, written);
  // Offset 42 is the last byte of the English field, so 60 characters are cut to 40 plus a
  // terminator.
  EXPECT_EQ(written[2 + 40], 0);
  EXPECT_EQ(VlnReadMemberDescriptor(written).EnglishName, std::string(40, 'e'));
}

// The first descriptor combines a by-reference group, an array parameter and both flag bits; the
// third has a result type that is a class of the fixture.
TEST_F(ClassLookupTest, DescriptorsBecomeMembersWithSignatures) {
  std::vector<TVlnMemberDescriptorBytes> descriptors = {
      HandWritten(1, "Open", "\xd6" "ffnen", "Name: String; VAR Handle, Mode: Integer; Data: Real[]", 2, 3,
                  "Integer", "Opens"),
      HandWritten(2, "Count", "Anzahl", "", 0, 1, "", ""),
      HandWritten(3, "Make", "Machen", "", 0, 0, "Derived", ""),
  };
  std::vector<TVlnDescribedMember> members;
  ASSERT_EQ(VlnMembersFromDescriptors(descriptors, members), 0);
  ASSERT_EQ(members.size(), 3u);
  const TVlnDescribedMember& open = members[0];
  EXPECT_EQ(open.Number, 1);
  EXPECT_EQ(open.Name, "Open");
  EXPECT_EQ(open.SecondName, "\xd6" "ffnen");
  EXPECT_EQ(open.PropertyFlag, 1);
  EXPECT_EQ(open.DescriberFlag, 1);
  EXPECT_EQ(open.RequiredCount, 2);
  EXPECT_EQ(open.Description, "Opens");
  // Entry 0 is the result and the four parameters follow, hence the i + 1 in the loop below.
  ASSERT_EQ(open.Signature.size(), 5u);
  EXPECT_EQ(open.Signature[0].TypeCode, 1);
  struct Sig {
    const char* name;
    int type, reference, dimensions;
  } sigs[] = {{"Name", 3, 0, 0}, {"Handle", 1, 2, 0}, {"Mode", 1, 2, 0}, {"Data", 2, 0, 1}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(open.Signature[i + 1].Name, sigs[i].name);
    EXPECT_EQ(open.Signature[i + 1].TypeCode, sigs[i].type);
    EXPECT_EQ(open.Signature[i + 1].ReferenceKind, sigs[i].reference);
    EXPECT_EQ(open.Signature[i + 1].DimensionCount, sigs[i].dimensions);
  }
  // A member with neither result nor parameters still gets the result entry, with type code 0.
  EXPECT_EQ(members[1].Signature.size(), 1u);
  EXPECT_EQ(members[1].Signature[0].TypeCode, 0);
  EXPECT_EQ(members[1].PropertyFlag, 1);
  EXPECT_EQ(members[1].DescriberFlag, 0);
  EXPECT_EQ(members[2].Signature[0].TypeCode, 1002);
}

// Each case puts the faulty descriptor between two good ones, to show that the first is converted,
// the status is the negated error number and the third is not reached.
TEST_F(ClassLookupTest, DescriptorErrorsEndTheConversionAndLeaveTheRestEmpty) {
  struct Case {
    const char* parameters;
    const char* result;
    int status;
  } cases[] = {
      {"", "Gadget", -50},
      {"A: Gizmo", "", -50},
      {"A Integer", "", -102},
      {"A: Integer; %", "", -45},
      {"A: Real[1,2,3,4,5,6,7,8,9,10,11]", "", -171},
  };
  for (const Case& c : cases) {
    // Names the parameter text in failure messages, since all cases run through the same
    // assertions.
    SCOPED_TRACE(c.parameters);
    std::vector<TVlnDescribedMember> members;
    std::vector<TVlnMemberDescriptorBytes> descriptors = {
        HandWritten(1, "Good", "Gut", "", 0, 0, "", ""),
        HandWritten(2, "Bad", "Schlecht", c.parameters, 0, 0, c.result, ""),
        HandWritten(3, "Later", "Sp\xe4ter", "", 0, 0, "", ""),
    };
    EXPECT_EQ(VlnMembersFromDescriptors(descriptors, members), c.status);
    // The list keeps one entry per descriptor even on failure, so indexes still match the input.
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].Name, "Good");
    EXPECT_EQ(members[2].Name, "");
    EXPECT_TRUE(members[2].Signature.empty());
  }
}

}  // namespace
