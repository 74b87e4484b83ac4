// The table functions with a variable argument and the structure functions
// as programs call them on real tables of both database kinds: marks to and
// from Integer, Real and bit arrays, raw record copies through a Real array,
// index definitions and rebuilds, an empty copy of a table, and a record
// copied between tables by column names.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/hvMemory.h"
#include "language/store/VlnVariables.h"
#include "language/testsupport/KundenTableTest.h"

namespace {

// The fixture adds the program's variable store to the table of six rows. Arrays are filled and
// read directly through the store and marks through the accessor, so the language functions under
// test are checked against both sides without relying on each other.
class TableVariableFunctionsTest : public KundenTableTest {
 protected:
  TableVariableFunctionsTest() : KundenTableTest(kRows) {}

  void SetUp() override {
    KundenTableTest::SetUp();
    // A fatal failure in the base's SetUp returns only from that method, so this check stops the
    // fixture from going on with a database that may not be ready.
    if (HasFatalFailure()) return;
    // The program's own variables: module 0 in scope.
    if (Store().Scope().empty()) Store().AddScopeUnit(0);
  }
  VlnVariables::TVlnVariables& Store() { return VlnVariablesOf(*db->session->Services()); }
  // Bounds are the highest index, counted from 0: {5} makes six elements and {1, 1} a grid of two
  // by two.
  int Array(const char* name, uint16_t type, std::vector<int32_t> bounds) {
    const int h = Store().AddArray(name, false, VlnMakeDimensionBlock(type, bounds), type);
    EXPECT_GT(h, 0);
    return h;
  }
  void Fill(int h, const std::vector<double>& values) {
    for (size_t i = 0; i < values.size(); ++i) {
      TVlnVariant v;
      // Real arrays take the value as it is, while Integer and bit arrays get it as a whole
      // number. Elements past the given values keep what they held.
      if (Store().Variable(h)->Type() == ValueType::Float)
        VlnVarSetFloat(v, false, ValueType::Float, values[i]);
      else
        VlnVarSetInt64(v, false, static_cast<int64_t>(values[i]));
      ASSERT_EQ(Store().ArraySetElement(h, {static_cast<int32_t>(i)}, v), 0);
    }
  }
  std::vector<double> Elements(int h) {
    std::vector<double> out;
    // The bound is asked for at each call, so an array that a function has made larger is read in
    // full.
    for (int32_t i = 0; i <= Store().ArrayBound(h, 1); ++i) {
      TVlnVariant v;
      EXPECT_EQ(Store().ArrayGetElement(h, {i}, v), 0);
      out.push_back(VlnVarAsFloat(v));
    }
    return out;
  }
  // The numbers come in the order of the mark list, not sorted, so the expected lists also check
  // the order.
  std::vector<int32_t> Marks() {
    std::vector<int32_t> out;
    TVlnBookmarkList& marks = db->Accessor(t).GetBookmarkList();
    for (int32_t i = marks.FirstUsed(); i >= 0; i = marks.NextUsed(i)) out.push_back(marks.GetItem(i));
    return out;
  }
  void SetMarks(const std::vector<int32_t>& records) {
    TVlnBookmarkList& marks = db->Accessor(t).GetBookmarkList();
    marks.Clear();
    for (int32_t r : records) marks.Add(r);
  }
  std::string Value(const std::string& text) { return db->Rendered(t, T(text)); }

  static constexpr int kRows = 6;
};

INSTANTIATE_TEST_SUITE_P(BothKinds, TableVariableFunctionsTest, ::testing::Values(false, true), DatabaseKindName);

TEST_P(TableVariableFunctionsTest, MarksToAndFromArrays) {
  const int ids = Array("ids", ValueType::Integer, {5});
  const int reals = Array("reals", ValueType::Float, {4});
  const int bits = Array("bits", kVlnTypeBit, {7});
  const int few = Array("few", ValueType::Integer, {0});
  struct Case {
    const char* name;
    std::vector<int32_t> marksBefore;
    int array;
    std::vector<double> elements;
    const char* call;
    const char* result;
    std::vector<int32_t> marksAfter;
    std::vector<double> elementsAfter;  // empty: not checked
  };
  // PutMarks passes over 0 and negative numbers and goes on: from 3, 1, 0, 5, -2, 3 it adds 3, 1
  // and 5 to the 6 already there. NotMarks stops at the first 0, so the 5 behind it stays
  // unmarked. Reals are rounded, 2.4 to 2 and 3.6 to 4.
  const std::vector<Case> cases = {
      {"put adds positive numbers once", {6}, ids, {3, 1, 0, 5, -2, 3}, "PutMarks(#, ids)", "I:4", {6, 3, 1, 5}, {}},
      {"put rounds reals", {}, reals, {2.4, 3.6, 0, 0, 0}, "PutMarks(#, reals)", "I:2", {2, 4}, {}},
      {"and keeps the common ones", {1, 2, 3, 4}, ids, {2, 3, 0, 0, 0, 0}, "AndMarks(#, ids)", "I:2", {2, 3}, {}},
      {"and with no common one", {1, 4}, ids, {2, 3, 0, 0, 0, 0}, "AndMarks(#, ids)", "I:0", {}, {}},
      {"not swaps marked and unmarked", {2, 4}, ids, {1, 2, 3, 4, 0, 5}, "NotMarks(#, ids)", "I:2", {1, 3},
       {1, -1, 3, -1, 0, 5}},
      {"not on reals", {3}, reals, {3, 5, 0, 3, 1}, "NotMarks(#, reals)", "I:1", {5}, {-1, 5, 0, 3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetMarks(c.marksBefore);
    // The arrays are shared between the cases. Each case gives a value for every element, so
    // nothing of the case before is left.
    Fill(c.array, c.elements);
    EXPECT_EQ(Value(c.call), c.result);
    EXPECT_EQ(Marks(), c.marksAfter);
    if (!c.elementsAfter.empty()) {
      EXPECT_EQ(Elements(c.array), c.elementsAfter);
    }
  }
  // A bit array empties the list first; bit i stands for record i.
  SetMarks({1});
  // Indexes 2 and 4 are set, giving records 2 and 4, and the earlier mark 1 is gone.
  Fill(bits, {0, 0, 1, 0, 1, 0, 0, 0});
  EXPECT_EQ(Value("PutMarks(#, bits)"), "I:2");
  EXPECT_EQ(Marks(), (std::vector<int32_t>{2, 4}));
  // GetMarks grows an array too small for the list.
  SetMarks({5, 2, 6});
  // The array has one element and the list three marks. All three arrive, in the order of the
  // list.
  EXPECT_EQ(Value("GetMarks(#, few)"), "I:3");
  EXPECT_EQ(Elements(few), (std::vector<double>{5, 2, 6}));
}

TEST_P(TableVariableFunctionsTest, VariableArgumentsAreChecked) {
  Array("ids", ValueType::Integer, {3});
  Array("names", ValueType::String, {3});
  Array("grid", ValueType::Integer, {1, 1});
  Store().AddSingle("n", false, ValueType::Integer);
  // Error 51 stands for anything but a whole array, such as the single variable n or the element
  // ids[1]. The table's range is checked before the variable, but whether the slot holds a table
  // only after it, so 77 with a good array gives 88.
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"PutMarks(#, n)", "E51 "},
      {"AndMarks(#, 5)", "E51 "},
      {"AndMarks(#, ids[1])", "E51 "},
      {"PutMarks(#, names)", "E44 String -> Integer/Real/Bit"},
      {"GetRec(#, ids)", "E44 Integer -> Real"},
      {"PutMarks(77, ids)", "E88 #77"},
      {"PutMarks(0, ids)", "E58 #0"},
      {"GetMarks(#)", "E177 "},
  };
  for (const auto& c : cases) EXPECT_EQ(Value(c.text), c.expected) << c.text;
}

TEST_P(TableVariableFunctionsTest, RawRecordCopiesThroughARealArray) {
  const int32_t size = db->Relation(t).GetRecordSize();
  // The division rounds down, so the bound is raised by one to be sure of enough room. With 45
  // bytes the bound is 6, which makes seven elements or 56 bytes; a smaller array would cut the
  // copy short.
  const int raw = Array("raw", ValueType::Float, {size / 8 + 1});
  ASSERT_EQ(Value("ReadRec(#, 2)"), "I:2");
  EXPECT_EQ(Value("GetRec(#, raw)"), "I:" + std::to_string(size));
  std::vector<uint8_t> record(static_cast<size_t>(size));
  // The record is read past the accessor, so the array is compared with the stored bytes and not
  // with the buffer GetRec copied from.
  ASSERT_GE(db->Relation(t).ReadRecord(2, record.data()), 0);
  std::vector<uint8_t> copied(static_cast<size_t>(size));
  ASSERT_EQ(Store().ArrayReadRaw(raw, copied.data(), size), 0);
  EXPECT_EQ(copied, record);
  // Into the buffer of another record, then written over it.
  ASSERT_EQ(Value("ReadRec(#, 5)"), "I:5");
  ASSERT_EQ(Value("ModifyRec(#)"), "T255:<null>");
  EXPECT_EQ(Value("PutRec(#, raw)"), "I:" + std::to_string(size));
  // PutRec replaced the whole buffer of record 5, so it now shows the 20 of record 2, but the
  // table itself changes only with PostRec.
  EXPECT_EQ(Value("GetField(#, 2)"), "S:20");
  ASSERT_EQ(Value("PostRec(#)").substr(0, 1), "I");
  EXPECT_EQ(Nummer(5), "20");
}

TEST_P(TableVariableFunctionsTest, IndexDefinitionsAndRebuilds) {
  auto* table = dynamic_cast<TVlnTable*>(&db->Relation(t));
  // The minus sign makes Nummer descending within equal names. It returns in each form of the
  // definition: with lengths, with names only (1) and with column numbers (3).
  const int index = table->CreateIndex("NachName", u"Name, -Nummer", {}, 0, false);
  ASSERT_GT(index, 0);
  const std::string i = std::to_string(index);
  const struct {
    std::string text;
    const char* expected;
  } cases[] = {
      {"IndDef(#, " + i + ")", "S:Name:40, -Nummer:4"},
      {"IndDef(#, " + i + ", 1)", "S:Name, -Nummer"},
      {"IndDef(#, " + i + ", 3)", "S:3, -2"},
      {"IndDef(#, 99)", "S:"},
      {"RegenInd(#, " + i + ")", "I:0"},
      {"RegenInd(#, 99)", "I:0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Value(c.text), c.expected) << c.text;
}

TEST_P(TableVariableFunctionsTest, NewTableCopiesTheStructureEmpty) {
  // The third argument is the first record number the copy gives out, which the record appended
  // below must carry as its id.
  EXPECT_EQ(Value("NewTable(#, 'Kopie', 100)"), "I:0");
  const int copy = db->OpenTable("Kopie");
  ASSERT_GT(copy, 0);
  TVlnRelation& r = db->Relation(copy);
  EXPECT_EQ(r.GetRecordCount(), 0);
  ASSERT_EQ(r.ColumnCount(), 3);
  EXPECT_EQ(r.ColumnName(3), "Name");
  ASSERT_EQ(db->Append(copy, {{2, 7}}), 0);
  int32_t id = 0;
  db->Accessor(copy).GoToRecord(1);
  db->Accessor(copy).GetRecordId(id);
  EXPECT_EQ(id, 100);
  // A name that exists already is refused with the engine's status.
  EXPECT_NE(Value("NewTable(#, 'Kopie')"), "I:0");
}

TEST_P(TableVariableFunctionsTest, SetRecordCopiesColumnsOfEqualName) {
  // The target has the shared columns in another order and one column, Anders, that the source
  // lacks, so copying by position would give wrong fields.
  const int u = db->MakeTable("Ziel", {{"Name", kTypeString, 10}, {"Anders", kTypeLongInt}, {"Nummer", kTypeLongInt}});
  ASSERT_EQ(Value("ReadRec(#, 3)"), "I:3");
  // The source is changed only in its buffer and not posted. Finding Meier in the target shows
  // that SetRecord copies from the buffer, not from the stored record.
  ASSERT_EQ(Value("SetField(#, 3, 'Meier')"), "I:0");
  const std::string target = std::to_string(u);
  EXPECT_EQ(Value("NewRec(" + target + ")"), "T255:<null>");
  EXPECT_EQ(Value("SetField(" + target + ", 2, '5')"), "I:0");
  EXPECT_EQ(Value("SetRecord(#, " + target + ")"), "T255:<null>");
  EXPECT_EQ(Value("GetField(" + target + ", 1)"), "S:Meier");
  EXPECT_EQ(Value("GetField(" + target + ", 3)"), "S:30");
  EXPECT_EQ(Value("GetField(" + target + ", 2)"), "S:0") << "the target's buffer was cleared";
  // A table cannot be copied onto itself, and this is reported as a wrong table number, just like
  // the slot 77 that holds no table.
  EXPECT_EQ(Value("SetRecord(#, #)"), "E58 #" + std::to_string(t));
  EXPECT_EQ(Value("SetRecord(#, 77)"), "E58 #77");
}

}  // namespace
