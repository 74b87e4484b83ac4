// Every table operation of the component on both kinds of database, at
// every table level, for a column of every type: create, key search on an
// index of that column, regenerate and drop the index, alter, rename,
// empty and delete.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "components/table/VlnTable.h"
#include "foundation/VlnDate.h"
#include "components/testsupport/EngineDataSet.h"

namespace {

using VlnDataSet::TVlnTable;

// One row of the sweep. The name also becomes part of the table's name, so it has to be unique and
// usable in a file name.
struct TypeCase {
  const char* name;
  TVlnDataType type;
  int32_t size;
  // The list of values for an enumeration, or the name of the target table for a link or relation;
  // the targets are created by the fixture.
  const char* specification;
  // The value written into the first record ("#date", "#time", "#stamp":
  // 24.12.2026, 12:30, both); nullptr for none.
  const char* value;
  // Whether an index over the column is made and searched.
  bool indexed;
  // The lowest table level that has the type.
  int32_t minLevel = 1;
};

// A type with the minimum level 3 takes the refusal path at levels 1 and 2. AutoInc has no value
// to write but is indexed all the same, so its key is read back from the record.
const TypeCase kTypeCases[] = {
    {"String", dtString, 20, "", "Köln", true},
    {"Integer", dtInteger, 0, "", "42", true, 3},
    {"SmallInt", dtSmallInt, 0, "", "-7", true},
    {"Float", dtFloat, 0, "", "2.5", true},
    {"Byte", dtByte, 0, "", "200", true},
    {"Boolean", dtBoolean, 0, "", "1", true},
    {"Date", dtDate, 0, "", "#date", true},
    {"Memo", dtMemo, 0, "", "eine Notiz", false},
    {"Enum", dtEnum, 0, "Rot,Grün,Blau", "Blau", true},
    {"AutoInc", dtAutoInc, 0, "", nullptr, true},
    {"Link", dtLink, 0, "Orte", nullptr, false},
    {"Blob", dtBlob, 0, "", "Bytes", false},
    {"Time", dtTime, 0, "", "#time", true},
    {"Relation", dtRelation, 0, "Tags", nullptr, false},
    {"DateTime", dtDateTime, 0, "", "#stamp", true, 3},
    {"WideString", dtWideString, 20, "", "Grüße", true, 3},
    {"WideMemo", dtWideMemo, 0, "", "breite Notiz", false, 3},
    {"LargeInt", dtLargeInt, 0, "", "9000000000", true, 3},
    {"Guid", dtGuid, 0, "", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", true, 3},
};

// The three markers need typed variants, as their values do not depend on a date format that way.
// Other values go in as text and are converted by the field, such as "1" for the Boolean column.
void Put(TField& field, const std::string& value) {
  constexpr int32_t kDays = 46380;
  // 750 minutes, which is 45,000,000 milliseconds.
  constexpr int64_t kHalfPastTwelveMs = (12 * 60 + 30) * 60 * 1000;
  TVlnVariant v;
  if (value == "#date") {
    v.VType = ValueType::Date;
    v.Num = kDays;
  } else if (value == "#time") {
    v.VType = ValueType::Time;
    // A time is held in ticks, while the time stamp below keeps plain milliseconds in Num and its
    // date in Ref.
    v.Num = kHalfPastTwelveMs * VlnTicksPerMs;
  } else if (value == "#stamp") {
    v.VType = ValueType::TimeStamp;
    v.Ref = VlnDaysToDate(kDays);
    v.Num = kHalfPastTwelveMs;
  } else {
    field.SetAsString(value);
    return;
  }
  field.SetValue(v);
}

// The parameter is the kind of database: 0 for a directory, 1 for a single file.
class TableSweepTest : public ApiTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    const std::string path = DatabasePath(GetParam());
    // The database is created through a session of its own, which is freed before the component
    // connects to the same path.
    const int32_t maker = VlnCreateSession(path.c_str());
    ASSERT_EQ(VlnCreateDatabase(maker, GetParam(), path.c_str(), 0, 1, nullptr), 0);
    VlnFreeSession(maker);
    database = std::make_unique<TVlnDatabase>();
    database->SetDatabaseName("Db");
    database->SetLocation(path);
    database->SetConnected(true);
  }
  void TearDown() override {
    database.reset();
    ApiTest::TearDown();
  }

  // Only sets the properties; the caller adds the columns and then calls CreateTable.
  std::unique_ptr<TVlnTable> Table(const std::string& name, int32_t level) {
    auto table = std::make_unique<TVlnTable>();
    table->SetName(name);
    table->SetDatabaseName("Db");
    table->SetTableName(name);
    table->SetTableLevel(level);
    return table;
  }

  // The tables the link and relation columns name, at the level.
  std::vector<std::unique_ptr<TVlnTable>> Targets(int32_t level) {
    // The vector owns the open target tables, so they stay open as long as the caller keeps it.
    std::vector<std::unique_ptr<TVlnTable>> targets;
    for (const char* name : {"Orte", "Tags"}) {
      auto target = Table(name, level);
      target->FieldDefsVln().Add("Name", dtString, false, 20);
      target->FieldDefsVln().Add("Id", dtAutoInc, false, 0);
      target->CreateTable();
      target->Open();
      targets.push_back(std::move(target));
    }
    return targets;
  }

  static std::vector<std::string> Numbers(TVlnTable& table) {
    std::vector<std::string> numbers;
    for (table.First(); !table.Eof(); table.Next()) numbers.push_back(table.FieldByName("Nr")->AsString());
    return numbers;
  }

  std::unique_ptr<TVlnDatabase> database;
};

// The targets are made anew for each level, since they have to exist at the level of the tables
// that name them.
TEST_P(TableSweepTest, EveryOperationForEveryColumnTypeAtEveryLevel) {
  for (int32_t level = 1; level <= 5; ++level) {
    auto targets = Targets(level);
    for (const TypeCase& c : kTypeCases) {
      SCOPED_TRACE(std::string(c.name) + " at level " + std::to_string(level));
      const std::string name = std::string("T") + c.name;
      auto table = Table(name, level);
      // SmallInt, because the Integer type is itself refused below level 3 and would make every
      // table fail there.
      table->FieldDefsVln().Add("Nr", dtSmallInt, false, 0);
      table->FieldDefsVln().Add("X", c.type, false, c.size).Specification = c.specification;
      // A single-file database's tables lie under its root "\\".
      EXPECT_EQ(table->GetTableFileName(),
                GetParam() == 1 ? "\\" + name + ".dat" : DatabasePath(0) + "/" + name + ".dat");
      // A relation column needs the table's own record id.
      if (c.type == dtRelation) table->FieldDefsVln().Add("Id", dtAutoInc, false, 0);
      // A refused type must leave no table behind, so there is nothing to clean up before the next
      // case.
      if (level < c.minLevel) {
        EXPECT_NE(MessageOf([&] { table->CreateTable(); })
                      .find("Das Merkmal wird in Tabellen mit diesem Level nicht unterstützt"),
                  std::string::npos);
        EXPECT_FALSE(table->Exists());
        continue;
      }
      // Comparing the message, and not just checking for an exception, puts the engine's own text
      // into the failure output.
      ASSERT_EQ(MessageOf([&] { table->CreateTable(); }), "(no exception)");
      ASSERT_TRUE(table->Exists());
      table->Open();
      EXPECT_EQ(table->TableLevel(), level);
      table->Append();
      table->FieldByName("Nr")->SetAsInteger(1);
      // Only the first record gets a value. The second stays without one where the type does not
      // fill itself, so the key search can tell them apart.
      if (c.value != nullptr) Put(*table->FieldByName("X"), c.value);
      table->Post();
      table->Append();
      table->FieldByName("Nr")->SetAsInteger(2);
      table->Post();
      table->First();
      // Kept in the form the field returns, for the comparison after AlterTable and as the key
      // where the case has no value.
      const std::string written = table->FieldByName("X")->AsString();
      if (c.value != nullptr && c.type != dtBlob) {
        EXPECT_FALSE(written.empty());
      }

      if (c.indexed) {
        table->AddIndex("ByX", "X", 0);
        table->SetIndexName("ByX");
        // Up to level 3 the index is known by its file name with the extension; the other calls
        // still take the bare name.
        EXPECT_EQ(table->IndexName(), level >= 4 ? "ByX" : "ByX.ind");
        // From here the field assignments fill the search key and do not change the record, until
        // GotoKey uses them.
        table->SetKey();
        if (c.value != nullptr)
          Put(*table->FieldByName("X"), c.value);
        else
          table->FieldByName("X")->SetAsString(written);
        EXPECT_TRUE(table->GotoKey());
        EXPECT_EQ(table->FieldByName("Nr")->AsInteger(), 1);
        table->RegenerateIndexes("ByX");
        // The index is deselected before it is dropped, so the open table does not depend on it
        // any more.
        table->SetIndexName("");
        table->DropIndex("ByX");
      }

      // The table is altered while open and has to be open again afterwards, with both records and
      // the first value unchanged.
      table->FieldDefsVln().Add("Neu", dtSmallInt, false, 0);
      ASSERT_EQ(MessageOf([&] { table->AlterTable(); }), "(no exception)");
      ASSERT_TRUE(table->Active());
      EXPECT_NE(table->FindField("Neu"), nullptr);
      EXPECT_EQ(Numbers(*table), (std::vector<std::string>{"1", "2"}));
      table->First();
      EXPECT_EQ(table->FieldByName("X")->AsString(), written);
      // Renaming, emptying and deleting are done on the closed table; it is opened in between only
      // to count the records.
      table->Close();

      table->RenameTable("U" + name);
      // The component has to follow the new name, as the calls below work on the renamed table.
      EXPECT_EQ(table->TableName(), "U" + name);
      table->EmptyTable();
      table->Open();
      EXPECT_EQ(table->RecordCount(), 0);
      table->Close();
      table->DeleteTable();
      EXPECT_FALSE(table->Exists());
    }
    // The next level creates Orte and Tags again under the same names, so these have to be gone by
    // then.
    for (auto& target : targets) {
      target->Close();
      target->DeleteTable();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothKinds, TableSweepTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // Gives the two runs readable names in the test output in place of the
                           // bare numbers.
                           return info.param == 0 ? std::string("Directory") : std::string("SingleFile");
                         });

}  // namespace
