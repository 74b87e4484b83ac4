// The engine's tables with the language started as a program starts it:
// calculated columns, defaults and check rules on append and modify,
// expression keys kept in order through every change, a rebuild and a
// reopen, and conditions of the language as accessor filters with the index
// choice narrowing what is read.  Every case runs on a directory database
// and on a single-file database.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnCalculation.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/relation/VlnRelationList.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSession.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/hvCodePage.h"
#include "foundation/testsupport/TempDir.h"
#include "language/VlnLanguage.h"
#include "language/records/VlnLanguageFilter.h"
#include "language/testsupport/LanguageDatabase.h"

namespace {

using Column = LanguageColumn;

// GetParam is valid while the fixture is constructed, so the database is
// made before the test body runs.
class TableCalculationsTest : public ::testing::TestWithParam<bool>, public LanguageDatabase {
 protected:
  TableCalculationsTest() : LanguageDatabase(GetParam()) {}

  int16_t Modify(int slot, int32_t n, const std::vector<std::pair<int, int32_t>>& values) {
    TVlnAccessor& a = Accessor(slot);
    int16_t status = a.GoToRecord(n);
    if (status < 0) return status;
    status = a.Edit();
    if (status < 0) return status;
    for (auto [column, value] : values) Relation(slot).PutIntegerOf(a.GetRecordBuffer(), column, value, false);
    status = a.Post();
    if (status < 0) a.Cancel();
    return status;
  }
  std::string Field(int slot, int32_t n, int column) {
    std::vector<uint8_t> record(static_cast<size_t>(Relation(slot).GetRecordSize()) + 1);
    if (Relation(slot).ReadRecord(n, record.data()) < 0) return "<unreadable>";
    std::string text;
    Relation(slot).GetFieldAsString(record.data(), column, text);
    return text;
  }
  // The files of the database with their sizes: what a refused write must
  // leave as it was.
  std::vector<std::pair<std::string, uintmax_t>> Files() {
    std::vector<std::pair<std::string, uintmax_t>> files;
    for (const auto& entry : std::filesystem::directory_iterator(temp.File("")))
      if (entry.is_regular_file()) files.emplace_back(entry.path().filename().string(), entry.file_size());
    if (!GetParam())
      for (const auto& entry : std::filesystem::directory_iterator(temp.File("db")))
        files.emplace_back(entry.path().filename().string(), entry.file_size());
    std::sort(files.begin(), files.end());
    return files;
  }
};

INSTANTIATE_TEST_SUITE_P(BothKinds, TableCalculationsTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "SingleFile" : "Directory"; });

TEST_P(TableCalculationsTest, CalculatedColumnsDefaultsAndChecks) {
  // Language texts of a level-5 table begin with "@" (others are SQL).
  // Netto, Brutto = Netto * 2 (calculated before every store), Menge with
  // the default 5; the check keeps Netto below 1000.
  const int t = MakeTable("Posten",
                          {{"Id", kTypeRecordId},
                           {"Netto", kTypeLongInt},
                           {"Brutto", kTypeLongInt, 0, kFlagCalculated, u"@Netto * 2"},
                           {"Menge", kTypeLongInt, 0, 0, u"@5"}},
                          {{"Grenze", u"@Netto < 1000"}});
  ASSERT_GT(t, 0);
  ASSERT_EQ(Append(t, {{2, 10}}), 0) << session->Services()->GetErrorText();
  ASSERT_EQ(Append(t, {{2, 21}, {4, 7}}), 0) << session->Services()->GetErrorText();
  EXPECT_EQ(Field(t, 1, 3), "20");
  EXPECT_EQ(Field(t, 1, 4), "5") << "the default";
  EXPECT_EQ(Field(t, 2, 3), "42");
  EXPECT_EQ(Field(t, 2, 4), "7") << "a value given stays";
  ASSERT_EQ(Modify(t, 1, {{2, 300}}), 0) << session->Services()->GetErrorText();
  EXPECT_EQ(Field(t, 1, 3), "600") << "computed again on modify";
  EXPECT_EQ(Field(t, 1, 4), "5");

  // Refused appends and modifies: error 167 with the rule's text, nothing
  // written.  What was stored so far goes to the files first: the unlock
  // thread's idle flush would otherwise write it in the middle.
  ASSERT_EQ(Relation(t).Flush(), 0);
  // In a single-file database the flushed pages wait for the compound
  // file's commit, which the idle release would make later.
  if (GetParam()) {
    ASSERT_TRUE(Relation(t).GetFileSystem(0)->SyncFolderOf("Posten"));
  }
  const auto before = Files();
  EXPECT_EQ(Append(t, {{2, 1000}}), -167);
  EXPECT_EQ(session->Services()->ErrorNumber(), -167);
  EXPECT_EQ(session->Services()->GetErrorTextW(), u"Der Datensatz verletzt eine Gültigkeitsbedingung: \"Netto < 1000\"");
  EXPECT_EQ(Modify(t, 2, {{2, 5000}}), -167);
  EXPECT_EQ(Relation(t).GetRecordCount(), 2);
  EXPECT_EQ(Field(t, 2, 2), "21");
  EXPECT_EQ(Field(t, 2, 3), "42");
  EXPECT_EQ(Files(), before);
}

TEST_P(TableCalculationsTest, ExpressionKeysStayInOrder) {
  const int t = MakeTable("Lager", {{"Id", kTypeRecordId}, {"Soll", kTypeLongInt}, {"Haben", kTypeLongInt}});
  ASSERT_GT(t, 0);
  auto* table = dynamic_cast<TVlnTable*>(&Relation(t));
  ASSERT_NE(table, nullptr);
  // Ordered by Soll - Haben: a key no column holds.
  const int16_t index = table->CreateIndex("Differenz", u"(@Soll - Haben)", {}, 0, false);
  ASSERT_GT(index, 0) << session->Services()->GetErrorText();
  const std::vector<std::pair<int32_t, int32_t>> rows = {{5, 1}, {3, 9}, {10, 0}, {7, 7}, {-2, 4}, {40, 1}};
  for (auto [a, b] : rows) ASSERT_EQ(Append(t, {{2, a}, {3, b}}), 0) << session->Services()->GetErrorText();
  ASSERT_EQ(Modify(t, 1, {{3, 50}}), 0);  // 5 - 50 = -45 moves to the front
  TVlnAccessor& acc = Accessor(t);
  ASSERT_EQ(acc.GoToRecord(4), 0);
  ASSERT_EQ(acc.Delete(), 0);

  auto differences = [&]() {
    TVlnAccessor& a = Accessor(t);
    a.SetOrder(kOrderIndex, index);
    std::vector<int> keys;
    for (int16_t s = a.FirstInOrder(); s == 0; s = a.NextInOrder()) {
      const uint8_t* record = a.GetRecordBuffer();
      std::string x, y;
      Relation(t).GetFieldAsString(record, 2, x);
      Relation(t).GetFieldAsString(record, 3, y);
      keys.push_back(std::stoi(x) - std::stoi(y));
    }
    return keys;
  };
  const std::vector<int> expected = {-45, -6, -6, 10, 39};
  EXPECT_EQ(differences(), expected);
  ASSERT_EQ(table->RebuildIndexes({}), 0) << session->Services()->GetErrorText();
  EXPECT_EQ(differences(), expected) << "after a rebuild";
  ASSERT_EQ(session->CloseTable(t, false, true), 0);
  const int again = session->OpenTable("Lager", u"", 15, false, 0, false, false);
  ASSERT_EQ(again, t);
  EXPECT_EQ(differences(), expected) << "after a reopen";
}

TEST_P(TableCalculationsTest, FiltersAndTheIndexChoice) {
  const int t = MakeTable("Kunden", {{"Id", kTypeRecordId}, {"Nummer", kTypeLongInt}, {"Gruppe", kTypeLongInt}});
  ASSERT_GT(t, 0);
  for (int i = 1; i <= 100; ++i) ASSERT_EQ(Append(t, {{2, i}, {3, i % 7}}), 0);
  auto* table = dynamic_cast<TVlnTable*>(&Relation(t));
  ASSERT_GT(table->CreateIndex("NachNummer", u"Nummer", {}, 0, false), 0) << session->Services()->GetErrorText();
  TVlnAccessor& a = Accessor(t);

  auto run = [&](const std::u16string& condition, bool chooseIndex, int& asked) {
    a.SetOrder(kOrderRecord, 0);
    a.ClearRange();
    auto filter = std::make_shared<TVlnLanguageFilter>(*session->Services(), *session->DbContext(), t, condition);
    TVlnAccessorFilterRef previous;
    a.SwapFilter(filter, previous);
    if (chooseIndex) a.SelectBestIndex(condition);
    std::vector<int> numbers;
    for (int16_t s = a.First(); s == 0; s = a.Next()) {
      std::string text;
      Relation(t).GetFieldAsString(a.GetRecordBuffer(), 2, text);
      numbers.push_back(std::stoi(text));
    }
    a.SwapFilter(previous, previous);
    asked = static_cast<int>(filter->RecordsAsked());
    return numbers;
  };
  int asked = 0;
  // A filter alone reads every record.
  std::vector<int> sevens;
  for (int i = 7; i <= 100; i += 7) sevens.push_back(i);
  EXPECT_EQ(run(u"Gruppe = 0", false, asked), sevens);
  EXPECT_EQ(asked, 100);
  // A condition over the indexed column: the same records with or without
  // the index, but with it only the key range is read.
  const std::vector<int> range = {40, 41, 42, 43, 44, 45};
  EXPECT_EQ(run(u"Nummer >= 40 and Nummer <= 45", false, asked), range);
  EXPECT_EQ(asked, 100);
  EXPECT_EQ(run(u"Nummer von 40 bis 45", true, asked), range);
  EXPECT_LE(asked, 7) << "only the key range (and at most the key after it) is read";
  EXPECT_EQ(run(u"Nummer = 42", true, asked), std::vector<int>{42});
  EXPECT_LE(asked, 2);
  EXPECT_EQ(run(u"Nummer > 95", true, asked), (std::vector<int>{96, 97, 98, 99, 100}));
  EXPECT_LE(asked, 6) << "the bound itself is read and filtered out";
  // Two one-sided bounds joined by "and" bound the range on both sides, in
  // either order, also against a third, looser bound.
  EXPECT_EQ(run(u"Nummer >= 40 and Nummer <= 45", true, asked), range);
  EXPECT_LE(asked, 7);
  EXPECT_EQ(run(u"Nummer < 46 and Nummer > 39", true, asked), range);
  EXPECT_LE(asked, 8);
  EXPECT_EQ(run(u"Nummer >= 40 and Nummer <= 45 and Nummer > 10", true, asked), range);
  EXPECT_LE(asked, 7);
  EXPECT_EQ(run(u"Nummer = 42 and Nummer > 10", true, asked), std::vector<int>{42});
  EXPECT_LE(asked, 2);
  // A bound on another column does not combine with one on the key.
  EXPECT_EQ(run(u"Nummer >= 95 and Gruppe <= 2", true, asked), (std::vector<int>{98, 99, 100}));
  EXPECT_LE(asked, 6);
  // An or leaves the whole table to read.
  EXPECT_EQ(run(u"Nummer = 42 or Nummer = 43", true, asked), (std::vector<int>{42, 43}));
  EXPECT_EQ(asked, 100);
  // Over a column no index covers the choice leaves every record to read.
  EXPECT_EQ(run(u"Gruppe = 0", true, asked), sevens);
  EXPECT_EQ(asked, 100);
}

}  // namespace
