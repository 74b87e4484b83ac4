// The object table of a solver: library objects first in registry order,
// objects addressed by handle, freed exactly once, stale handles refused,
// the append limit with reuse of empty entries, library functions found by
// id, and members invoked through handles.
#include "language/objects/VlnEasyObjectTable.h"

#include <gtest/gtest.h>

#include "language/objects/VlnEasyClasses.h"
#include "language/objects/VlnLibraryFunctionId.h"
#include "language/scanner/UserStackBuilder.h"
#include "language/testsupport/TestClasses.h"

using namespace vln_test;

namespace {

// Checks the object table against a registry that is rebuilt for each test, so class ids start at
// 1000 and handles can be written as plain numbers. "Kunde" (1000) is an ordinary class; ":System"
// (1001) and ":Comm" (1002) are library classes, whose objects a new table creates itself as
// handles 1 and 2. A test builds its own table, acts through handles, and then reads the shared
// log, where the test classes record destructions and the last call. The registry must be filled
// before a table is built, because the library objects are made in its constructor.
class EasyObjectTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Ending first clears what an earlier test may have left in the registry; otherwise the ids
    // asserted below would not start at 1000.
    VlnEndLanguageObjects();
    VlnStartLanguageObjects();
    ASSERT_EQ(Register("Kunde", {"Name"}), 1000);
    ASSERT_EQ(Register(":System", {"Beep", "Sleep"}), 1001);
    ASSERT_EQ(Register(":Comm", {"CommOpen"}), 1002);
  }
  void TearDown() override { VlnEndLanguageObjects(); }

  // Returns the new class id. The class gets the address of the fixture's log, so its objects
  // report there whichever table holds them.
  int Register(const std::string& name, const std::vector<std::string>& members, bool makesObjects = true) {
    return VlnRegisterEasyClass(std::make_unique<TTestClass>(name, members, "", &log, makesObjects));
  }
  // A call's frame: a result slot, the object slot, one argument.
  TUserStackBuilder& Frame() {
    // The one builder is reused, so a reference from an earlier call shows the new frame after the
    // next call. Entry 0 is the result, entry 1 the object and entry 2 the argument 42.
    frame_.NewFrame();
    frame_.PushInt64(0);
    frame_.PushInt64(0);
    frame_.PushInt64(42);
    return frame_;
  }

  // Must outlive the registered classes that point to it. TearDown ends them before the fixture's
  // members are destroyed.
  ObjectLog log;

 private:
  TUserStackBuilder frame_;
};

TEST_F(EasyObjectTableTest, LibraryObjectsComeFirstInRegistryOrder) {
  TEasyObjectTable objects(7);
  EXPECT_EQ(objects.SessionNumber(), 7);
  ASSERT_EQ(objects.Count(), 2);
  EXPECT_EQ(objects.ClassOfObject(1), 1001);
  EXPECT_EQ(objects.ClassOfObject(2), 1002);
  EXPECT_EQ(objects.ObjectOfHandle(1)->Handle(), 1);
  EXPECT_EQ(objects.ObjectOfHandle(2)->SessionNumber(), 7);
  uint16_t customer = objects.NewObject(1000);
  EXPECT_EQ(customer, 3) << "a program's objects follow the library objects";
  EXPECT_EQ(objects.LibraryObjectOfClass(1002), objects.ObjectOfHandle(2));
  // Id 1003 is not registered in this test, so there is no object to return.
  EXPECT_EQ(objects.LibraryObjectOfClass(1003), nullptr);
}

// The program's objects get handles 3 and 4 behind the two library objects. The inner block ends
// the table before the final count is checked.
TEST_F(EasyObjectTableTest, ObjectsAreFreedExactlyOnceAndStaleHandlesRefused) {
  {
    TEasyObjectTable objects(1);
    uint16_t a = objects.NewObject(1000);
    uint16_t b = objects.NewObject(1000);
    ASSERT_EQ(b, a + 1);
    EXPECT_TRUE(objects.IsObject(a));
    EXPECT_TRUE(objects.FreeObject(a));
    EXPECT_EQ(log.destroyed, 1);
    EXPECT_FALSE(objects.FreeObject(a)) << "a second free of the same handle does nothing";
    EXPECT_EQ(log.destroyed, 1);
    EXPECT_FALSE(objects.IsObject(a));
    EXPECT_EQ(objects.ObjectOfHandle(a), nullptr);
    EXPECT_EQ(objects.ClassOfObject(a), 0);
    EXPECT_EQ(objects.InvokeMember(a, 1, true, Frame()), kVlnStatusInvalidObject);
    EXPECT_EQ(objects.ReadMember(a, 1, true, Frame()), kVlnStatusInvalidObject);
    EXPECT_TRUE(objects.IsObject(b)) << "the other handles stay valid";
    // Entry 3 is empty by now, yet the new object gets handle 5. A freed handle is therefore not
    // given to another object while the table may still grow.
    EXPECT_EQ(objects.NewObject(1000), b + 1) << "below the limit new objects are appended";
    // Covers zero, a negative number, the first handle past the end and a number beyond 16 bits.
    // The list is built once, before the loop runs.
    for (int32_t bad : {0, -1, objects.Count() + 1, 70000}) {
      EXPECT_FALSE(objects.IsObject(bad));
      EXPECT_FALSE(objects.FreeObject(bad));
      EXPECT_EQ(objects.ClassOfObject(bad), 0);
    }
    // 999 lies below the first class id and 1500 is above the registered ones; both give handle 0
    // instead of an object.
    EXPECT_EQ(objects.NewObject(999), 0) << "no class";
    EXPECT_EQ(objects.NewObject(1500), 0) << "no class";
  }
  // The table frees the rest (two library objects and two of the program)
  // when it ends.
  EXPECT_EQ(log.destroyed, 5);
}

// The class is registered normally but makes no objects. The count stays at the two library
// objects, so the failed creation leaves no entry behind.
TEST_F(EasyObjectTableTest, AClassWithoutObjectsGivesHandleZero) {
  ASSERT_EQ(Register("Abstrakt", {}, false), 1003);
  TEasyObjectTable objects(1);
  EXPECT_EQ(objects.NewObject(1003), 0);
  EXPECT_EQ(objects.Count(), 2);
}

TEST_F(EasyObjectTableTest, AfterTheAppendLimitEmptyEntriesAreReusedAndAFullTableRefuses) {
  TEasyObjectTable objects(1);
  while (objects.Count() <= kVlnObjectTableAppendLimit) ASSERT_NE(objects.NewObject(1000), 0);
  // The loop goes on while the count is at most the limit, so the last append happens at exactly
  // the limit and leaves one entry more.
  EXPECT_EQ(objects.Count(), kVlnObjectTableAppendLimit + 1);
  EXPECT_EQ(objects.NewObject(1000), 0) << "full: no handle";
  EXPECT_EQ(objects.Count(), kVlnObjectTableAppendLimit + 1);
  // Freed in the order 100, 50 but refilled as 50, 100: the search takes the lowest empty entry,
  // not the one freed last.
  ASSERT_TRUE(objects.FreeObject(100));
  ASSERT_TRUE(objects.FreeObject(50));
  EXPECT_EQ(objects.NewObject(1000), 50) << "the first empty entry";
  EXPECT_EQ(objects.NewObject(1000), 100);
  EXPECT_EQ(objects.NewObject(1000), 0);
  // The new object must carry the number of the entry it was put into.
  EXPECT_EQ(objects.ObjectOfHandle(50)->Handle(), 50);
}

TEST_F(EasyObjectTableTest, MembersAreInvokedThroughHandles) {
  TEasyObjectTable objects(1);
  uint16_t customer = objects.NewObject(1000);
  // "Kunde" has one member, yet member 4 reaches the object: the table passes the number on
  // without checking it. The test object answers with the member number.
  EXPECT_EQ(objects.InvokeMember(customer, 4, true, Frame()), 4);
  EXPECT_EQ(log.lastMember, 4);
  EXPECT_EQ(log.lastRead, 0);
  // ReadMember differs from InvokeMember in the read flag the object receives, 1 instead of 0.
  EXPECT_EQ(objects.ReadMember(customer, 1, false, Frame()), 1);
  EXPECT_EQ(log.lastRead, 1);
}

TEST_F(EasyObjectTableTest, LibraryFunctionsAreFoundByTheirIds) {
  TEasyObjectTable objects(1);
  // (1001 - 1000) * 110 + (2 - 1) = 111. Dereferencing the optional requires a class and member
  // that have an id.
  uint16_t sleep = *VlnLibraryFunctionId(1001, 2);
  EXPECT_EQ(sleep, 111);
  EXPECT_EQ(objects.LibraryObjectHandle(sleep), 1);
  EXPECT_EQ(objects.LibraryObjectHandle(*VlnLibraryFunctionId(1002, 1)), 2);
  EXPECT_EQ(objects.LibraryObjectHandle(*VlnLibraryFunctionId(1003, 1)), 0) << "no class";
  TMemberAttributes m;
  ASSERT_TRUE(objects.LibraryFunctionAttributes(sleep, m));
  EXPECT_EQ(m.Name, "Sleep");
  EXPECT_FALSE(objects.LibraryFunctionAttributes(*VlnLibraryFunctionId(1001, 3), m)) << "no third member";
  // Member 0 has the id 110 + 109 = 219. For attributes this id stands for member 219 mod 110 + 1
  // = 110, which the class does not have.
  EXPECT_FALSE(objects.LibraryFunctionAttributes(*VlnLibraryFunctionId(1001, 0), m));
}

TEST_F(EasyObjectTableTest, ALibraryFunctionCallPutsItsObjectIntoTheFrame) {
  TEasyObjectTable objects(1);
  TUserStackBuilder& frame = Frame();
  // The object slot starts as 0. The table looks up the library object of class 1002 and writes
  // its handle 2 there before the call.
  EXPECT_EQ(objects.CallLibraryFunction(*VlnLibraryFunctionId(1002, 1), frame, true), 1);
  EXPECT_EQ(log.lastFrameHandle, 2) << "the handle of the :Comm object";
  EXPECT_EQ(frame.Entry(1)->Integer, 2);
  EXPECT_EQ(log.lastRead, 0);
  EXPECT_TRUE(log.lastExecute);
  // Frame() restarts the same builder that "frame" refers to, so the entries of the first call had
  // to be checked before this line.
  EXPECT_EQ(objects.CallLibraryFunction(*VlnLibraryFunctionId(1001, 2), Frame(), false), 2);
  EXPECT_EQ(log.lastFrameHandle, 1);
  EXPECT_FALSE(log.lastExecute);
  // The remainder 109 calls member 0.
  EXPECT_EQ(objects.CallLibraryFunction(*VlnLibraryFunctionId(1001, 0), Frame(), true), 0);
  EXPECT_EQ(log.lastMember, 0);
  // A class without a library object, and a frame without an object slot.
  log.lastMember = -1;
  // Class 1000 is registered but is no library class, so its id 0 finds no object. Class 1003 is
  // not registered at all.
  EXPECT_EQ(objects.CallLibraryFunction(*VlnLibraryFunctionId(1000, 1), Frame(), true), kVlnStatusInvalidObject);
  EXPECT_EQ(objects.CallLibraryFunction(*VlnLibraryFunctionId(1003, 1), Frame(), true), kVlnStatusInvalidObject);
  // With entry 0 alone there is no entry 1 to take the handle, so the call is refused before the
  // member runs.
  TUserStackBuilder resultOnly;
  resultOnly.NewFrame();
  resultOnly.PushInt64(0);
  EXPECT_EQ(objects.CallLibraryFunction(*VlnLibraryFunctionId(1001, 1), resultOnly, true), kVlnStatusInvalidObject);
  EXPECT_EQ(log.lastMember, -1) << "nothing was called";
}

TEST_F(EasyObjectTableTest, TheTextOfAnObjectIsMemberZeroCutTo255Characters) {
  TEasyObjectTable objects(1);
  uint16_t customer = objects.NewObject(1000);
  // The test object answers member 0 with its class id, "#" and its handle.
  EXPECT_EQ(objects.ObjectText(customer), u"1000#3");
  EXPECT_TRUE(log.lastExecute);
  EXPECT_EQ(objects.ObjectText(1), u"1001#1");
  log.longText = true;
  std::u16string text = objects.ObjectText(customer);
  // The long text starts with the same six characters, so the cut removes the end and keeps the
  // beginning.
  EXPECT_EQ(text.size(), 255u);
  EXPECT_EQ(text.substr(0, 7), u"1000#3.");
  EXPECT_EQ(objects.ObjectText(customer + 1), u"") << "no object";
}

// An object whose destructor frees itself again and another object: every
// object still ends exactly once.
class Chained : public TEasyObject {
 public:
  Chained(TEasyObjectTable& table, int& destroyed) : TEasyObject(1, 1000), table_(table), destroyed_(destroyed) {}
  ~Chained() override {
    ++destroyed_;
    // Runs while this object is already being destroyed. The table must have emptied the entry by
    // then, or the destructor would be entered again. Handle 0, the default of "other", is
    // refused.
    table_.FreeObject(Handle());
    table_.FreeObject(other);
  }
  int32_t other = 0;

 private:
  TEasyObjectTable& table_;
  // Refers to a counter outside the table's scope, because the last destructors run while the
  // table ends.
  int& destroyed_;
};

TEST_F(EasyObjectTableTest, ADestructorThatFreesObjectsFreesEachOnce) {
  int destroyed = 0;
  {
    TEasyObjectTable objects(1);
    struct ChainClass : TEasyObjectClass {
      ChainClass(TEasyObjectTable& t, int& d) : TEasyObjectClass("Kette", {}, ""), table(t), destroyed(d) {}
      TEasyObject* CreateObject(uint16_t, uint16_t) override { return new Chained(table, destroyed); }
      TEasyObjectTable& table;
      int& destroyed;
    };
    int chain = VlnRegisterEasyClass(std::make_unique<ChainClass>(objects, destroyed));
    // The three objects get the handles 3, 4 and 5.
    uint16_t first = objects.NewObject(chain);
    uint16_t second = objects.NewObject(chain);
    uint16_t third = objects.NewObject(chain);
    static_cast<Chained*>(objects.ObjectOfHandle(third))->other = second;
    // The last object frees the first while the table ends.
    static_cast<Chained*>(objects.ObjectOfHandle(first))->other = third;
    // Freeing 5 counts one, is refused for 5 itself, then frees 4 and counts two. When the table
    // ends, object 3 counts three and tries to free 5, whose entry is already empty.
    EXPECT_TRUE(objects.FreeObject(third));
    EXPECT_EQ(destroyed, 2) << "the third and, from its destructor, the second";
    EXPECT_FALSE(objects.IsObject(second));
    EXPECT_FALSE(objects.IsObject(third));
    EXPECT_TRUE(objects.IsObject(first));
  }
  EXPECT_EQ(destroyed, 3);
}

}  // namespace
