// The class registry and library function ids: ids by slot, lookup by name
// without regard to case, members numbered over the ancestor chain, removal
// keeping the other ids, member names checked, the engine's type names of
// classes, and the id rule of library functions.
#include "language/objects/VlnEasyClasses.h"

#include <gtest/gtest.h>

#include "engine/session/VlnValueTypes.h"
#include "foundation/VlnCommon.h"
#include "foundation/hvCodePage.h"
#include "language/declarations/VlnClassLookup.h"
#include "language/objects/VlnLibraryFunctionId.h"
#include "language/testsupport/TestClasses.h"

using namespace vln_test;

namespace {

class EasyClassesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Drops whatever registry exists already; since it is also made on first use, classes left in
    // it would move the ids away from 1000.
    VlnEndLanguageObjects();
    VlnStartLanguageObjects();
  }
  void TearDown() override { VlnEndLanguageObjects(); }

  static int Register(const std::string& name, const std::vector<std::string>& members,
                      const std::string& ancestor = "") {
    return VlnRegisterEasyClass(std::make_unique<TTestClass>(name, members, ancestor));
  }
  static std::string MemberName(int classId, int n) {
    TMemberAttributes m;
    return VlnEasyClasses().GetMemberOfChain(classId, n, m) ? m.Name : "<none>";
  }
};

TEST_F(EasyClassesTest, IdsAreSlotsFromOneThousandAndFoundByName) {
  EXPECT_EQ(Register(":System", {"Beep"}), 1000);
  EXPECT_EQ(Register(":Comm", {"CommOpen"}), 1001);
  EXPECT_EQ(Register("Kunde", {}), 1002);
  TEasyObjectClasses& classes = VlnEasyClasses();
  EXPECT_EQ(classes.Count(), 3);
  EXPECT_EQ(classes.FindByName(":system"), 1000) << "the name is found without regard to case";
  EXPECT_EQ(classes.FindByName("KUNDE"), 1002);
  EXPECT_EQ(classes.FindByName("Lieferant"), 0);
  EXPECT_EQ(classes.GetClass(1001)->Name(), ":Comm");
  // 999 lies just below the first slot and 1003 just beyond the last of the three, 1002.
  EXPECT_EQ(classes.GetClass(999), nullptr);
  EXPECT_EQ(classes.GetClass(1003), nullptr);
  EXPECT_EQ(classes.GetClass(0), nullptr);
  EXPECT_TRUE(classes.GetClass(1000)->IsLibrary());
  EXPECT_FALSE(classes.GetClass(1002)->IsLibrary());
  // A second class of a registered name is refused.
  EXPECT_EQ(Register(":SYSTEM", {}), 0);
  // The refused class has taken no slot.
  EXPECT_EQ(classes.Count(), 3);
}

TEST_F(EasyClassesTest, RemovingAClassKeepsTheOtherIdsAndFreesItsSlot) {
  Register("A", {});
  Register("B", {});
  Register("C", {});
  VlnUnregisterEasyClass("b");
  TEasyObjectClasses& classes = VlnEasyClasses();
  EXPECT_EQ(classes.GetClass(1001), nullptr);
  EXPECT_EQ(classes.FindByName("B"), 0);
  EXPECT_EQ(classes.FindByName("C"), 1002);
  EXPECT_EQ(classes.Count(), 3) << "the empty slot stays";
  EXPECT_EQ(Register("D", {}), 1001) << "the first empty slot is reused";
  VlnUnregisterEasyClass("nobody");
  // 1005 is beyond the three slots and 999 below the first id, so both calls return without
  // touching a slot.
  classes.Remove(1005);
  classes.Remove(999);
  EXPECT_EQ(classes.Count(), 3);
}

TEST_F(EasyClassesTest, MembersAreNumberedOverTheAncestorChain) {
  int a = Register("A", {"A1", "A2"});
  int b = Register("B", {"B1", "B2", "B3"}, "A");
  // The ancestor is written "b" although the class is "B": the chain is followed by the same
  // case-insensitive lookup as FindByName.
  int c = Register("C", {"C1"}, "b");
  EXPECT_EQ(MemberName(b, 3), "B3");
  EXPECT_EQ(MemberName(b, 4), "A1");
  EXPECT_EQ(MemberName(b, 5), "A2");
  EXPECT_EQ(MemberName(b, 6), "<none>");
  EXPECT_EQ(MemberName(c, 1), "C1");
  EXPECT_EQ(MemberName(c, 2), "B1");
  // C has one own member and B three, so member 6 of C becomes 5 in B and then 2 in A, which is
  // A2.
  EXPECT_EQ(MemberName(c, 6), "A2");
  EXPECT_EQ(MemberName(a, 0), "<none>");
  EXPECT_EQ(MemberName(1099, 1), "<none>");

  TEasyObjectClasses& classes = VlnEasyClasses();
  EXPECT_TRUE(classes.DescendsFrom(c, a));
  EXPECT_TRUE(classes.DescendsFrom(c, b));
  EXPECT_FALSE(classes.DescendsFrom(a, c));
  EXPECT_FALSE(classes.DescendsFrom(a, a)) << "a class does not descend from itself";

  // The chain ends where an ancestor is not registered.
  VlnUnregisterEasyClass("A");
  EXPECT_EQ(MemberName(b, 3), "B3");
  // B still carries the ancestor name "A", but the name no longer leads to a class, so the walk
  // stops after B's three members.
  EXPECT_EQ(MemberName(b, 4), "<none>");
  EXPECT_FALSE(classes.DescendsFrom(c, a));
}

TEST_F(EasyClassesTest, ACycleOfAncestorNamesEndsTheChain) {
  // X names an ancestor that is not registered yet. That is allowed, because names are resolved
  // during the walk and not when a class is added.
  int x = Register("X", {"X1"}, "Y");
  int y = Register("Y", {"Y1"}, "X");
  EXPECT_EQ(MemberName(x, 2), "Y1");
  // With two slots the walk makes at most three rounds, X, Y and X again, which use up three
  // members, far fewer than 50.
  EXPECT_EQ(MemberName(x, 50), "<none>");
  EXPECT_FALSE(VlnEasyClasses().DescendsFrom(x, 1099));
  EXPECT_TRUE(VlnEasyClasses().DescendsFrom(x, y));
}

TEST_F(EasyClassesTest, MemberNamesMustBeIdentifiers) {
  // The literals are split after the hex escapes because "\xDF" followed directly by "e" would be
  // read as one longer escape. The 40-character name is at the length limit; the bad list has one
  // of 41.
  const std::string good[] = {"Name", "Gr\xF6\xDF" "e", "\xDF" "tart", "a-b_c", std::string(40, 'x')};
  for (const std::string& name : good) {
    EXPECT_NO_THROW(TTestClass("K", {name})) << name;
  }
  // An underscore or hyphen is accepted inside a name, as "a-b_c" shows, but "_x" may not start
  // with one.
  const std::string bad[] = {"", "1abc", "a b", "a.b", std::string(41, 'x'), "_x"};
  for (const std::string& name : bad) {
    try {
      // The bad name comes second, so the test also shows that checking goes on past the first
      // member.
      TTestClass cls("K", {"Ok", name});
      ADD_FAILURE() << "accepted " << name;
    } catch (const EVlnEngine& e) {
      EXPECT_EQ(e.ErrorNumber(), 45);
      EXPECT_EQ(e.Description(), hvAnsiToWide(name));
    }
  }
  // The German name is a name of the member too; an empty one is the
  // English name.
  TMemberAttributesList members = MemberList({"Number"});
  TTestClass plain("K", {"Number"});
  TMemberAttributes m;
  ASSERT_TRUE(plain.GetMember(1, m));
  EXPECT_EQ(m.SecondName, "Number");
  // The dot makes "Nr." no identifier while Name stays valid, so the exception expected below can
  // come only from the second name.
  members[0].SecondName = "Nr.";
  // TEasyObjectClass is abstract; this subclass supplies CreateObject only so that the constructor
  // can be run with a hand-made attribute list.
  struct Bilingual : TEasyObjectClass {
    using TEasyObjectClass::TEasyObjectClass;
    TEasyObject* CreateObject(uint16_t, uint16_t) override { return nullptr; }
  };
  EXPECT_THROW(Bilingual("K", members, ""), EVlnEngine);
}

TEST_F(EasyClassesTest, TheEngineNamesClassesInItsTypeNames) {
  Register("Fahrzeug", {});
  EXPECT_EQ(VlnTypeName(1000), "Fahrzeug");
  // No class has slot 1001, so the installed lookup returns an empty name and the engine falls
  // back to its own text.
  EXPECT_EQ(VlnTypeName(1001), "<Unknown type>");
  EXPECT_EQ(VlnTypeName(1), "Integer");
  VlnEndLanguageObjects();
  EXPECT_EQ(VlnTypeName(1000), "<Unknown type>") << "the lookup is removed with the registry";
}

TEST_F(EasyClassesTest, TheDeclarationsLookUpClassesInTheRegistry) {
  int vehicle = Register("Fahrzeug", {"Raeder"});
  int car = Register("Auto", {"Marke", "Modell"}, "Fahrzeug");
  int system = Register(":System", {"Beep", "Sleep"});
  EXPECT_EQ(VlnFindClass("auto"), car);
  EXPECT_EQ(VlnParentClass(car), vehicle);
  EXPECT_TRUE(VlnIsSubclass(car, vehicle));
  EXPECT_FALSE(VlnIsSubclass(vehicle, car));
  // Auto's two own members come first, so member 1 of Fahrzeug is number 3 when counted from Auto.
  EXPECT_EQ(FindMember(car, "raeder"), 3) << "members counted over the chain";
  EXPECT_TRUE(VlnIsValidMember(car, 3));
  EXPECT_FALSE(VlnIsValidMember(car, 4));
  // :System is the third class, id 1002, and Sleep its second member, so the function id is 2 *
  // 110 + 1 = 221.
  EXPECT_EQ(VlnFindLibraryFunction("Sleep"), *VlnLibraryFunctionId(system, 2));
  EXPECT_TRUE(VlnIsValidLibraryFunction(*VlnLibraryFunctionId(system, 1)));
  VlnEndLanguageObjects();
  EXPECT_EQ(VlnFindClass("Auto"), 0) << "the directory ends with the registry";
}

TEST(LibraryFunctionId, TheIdRule) {
  struct Case {
    int classId;
    int32_t member;
    int id;  // -1: no id
  };
  // Class 1595 starts at 595 * 110 = 65450, so member 86 gets 65535, the last 16-bit value, and
  // member 87 has no id. Member 0 would need 65559. Member 110 is refused in any class because its
  // remainder, 109, belongs to member 0.
  const Case cases[] = {
      {1000, 1, 0},      {1000, 109, 108},    {1000, 0, 109},     {1001, 0, 219},   {1002, 1, 220},
      {1002, 5, 224},    {1595, 1, 65450},    {1595, 86, 65535},  {1595, 87, -1},   {1595, 0, -1},
      {1000, 110, -1},   {1000, -1, -1},      {999, 1, -1},       {1596, 1, -1},
  };
  for (const Case& c : cases) {
    std::optional<uint16_t> id = VlnLibraryFunctionId(c.classId, c.member);
    SCOPED_TRACE("class " + std::to_string(c.classId) + " member " + std::to_string(c.member));
    if (c.id < 0) {
      EXPECT_FALSE(id.has_value());
      continue;
    }
    ASSERT_TRUE(id.has_value());
    // For class 1002 and member 5 this gives 2 * 110 + 4 = 224, the table's value, so table and
    // formula check each other.
    EXPECT_EQ(*id, (c.classId - 1000) * 110 + (c.member == 0 ? 109 : c.member - 1));
    EXPECT_EQ(VlnLibraryFunctionClass(*id), c.classId);
    EXPECT_EQ(VlnLibraryFunctionCallMember(*id), c.member);
  }
  // An id of 220 addresses member 1 of class 1002; 219 calls member 0 of
  // class 1001 and is described by its member 110.
  EXPECT_EQ(VlnLibraryFunctionClass(220), 1002);
  EXPECT_EQ(VlnLibraryFunctionMember(220), 1);
  EXPECT_EQ(VlnLibraryFunctionClass(219), 1001);
  EXPECT_EQ(VlnLibraryFunctionCallMember(219), 0);
  EXPECT_EQ(VlnLibraryFunctionMember(219), 110);
  EXPECT_EQ(VlnLibraryFunctionClass(65535), 1595);
  EXPECT_EQ(VlnLibraryFunctionCallMember(65535), 86);
}

}  // namespace
