// Restructuring tables through the session, in a directory and in a
// single-file database: columns added, dropped, renamed, converted and
// reordered with every record's values, memos and blobs carried over and
// compared value by value; user indexes rebuilt under the new column
// names; the files of the old table gone and no temporary file left; a
// restructure refused while another process has the table open, and one
// that fails part-way leaving the old table as it was.
#include <gtest/gtest.h>

#include <tuple>

#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/testsupport/OwnSyncCounter.h"
#include "engine/relations/testsupport/SchemaTestSupport.h"
#include "engine/relations/testsupport/TableLockTestSupport.h"
#include "foundation/VlnErrors.h"
#include "platform/hvOSFile.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

constexpr int kRows = 120;

TVlnFieldSpecList OriginalColumns() {
  return {
      VlnMakeFieldSpec("Id", kTypeRecordId, 1),       VlnMakeFieldSpec("Name", kTypeString, 30),
      VlnMakeFieldSpec("Zahl", kTypeLongInt),         VlnMakeFieldSpec("Preis", kTypeFloat, 2),
      VlnMakeFieldSpec("Datum", kTypeDate),           VlnMakeFieldSpec("Notiz", kTypeMemo),
      VlnMakeFieldSpec("Bild", kTypeBlob),            VlnMakeFieldSpec("Text", kTypeString, 12),
  };
}

class RestructureTest : public SchemaSessionTest {
 protected:
  // The table "Artikel" with kRows records and two user indexes, open in
  // its slot.
  int MakeArticles() {
    SchemaTableBuild build{"Artikel", OriginalColumns()};
    build.indexes = {{"ByName", u"Name", true}, {"ByZahl", u"Zahl,Name"}};
    build.records = kRows;
    build.fill = [](TVlnTable& table, int32_t i, std::vector<uint8_t>& record, TVlnBlobDataList& pending) {
      PutText(table, record, "Name", "Artikel " + std::to_string(1000 + i));
      PutNumber(table, record, "Zahl", i * 7 - 300);
      table.PutFloatOf(record.data(), table.FindColumnByName("Preis"), i + 0.25, false);
      table.SetFieldFromText(record.data(), table.FindColumnByName("Datum"), "1" + std::to_string(i % 9 + 1) + ".03.2024",
                             false);
      PutText(table, record, "Text", i % 3 == 0 ? std::to_string(i * 11) : "kein" + std::to_string(i));
      AddPending(table, pending, "Notiz", "Notiz " + std::to_string(i) + std::string(static_cast<size_t>(i) * 13, 'n'));
      AddPending(table, pending, "Bild", std::string(static_cast<size_t>(i) * 29, static_cast<char>(i)));
    };
    return Build(build);
  }
};

TEST_P(RestructureTest, ColumnsAreRenamedDroppedAddedConvertedAndReorderedWithEveryValueKept) {
  const int slot = MakeArticles();
  const std::vector<SchemaRow> before = RowsByName(*Table(slot));
  ASSERT_EQ(before.size(), static_cast<size_t>(kRows));
  const auto filesBefore = Files();

  // Notiz first, Name renamed to Titel, Zahl to a string, Preis to an
  // integer, Text to a number, Datum dropped, Neu added.
  const TVlnFieldSpecList columns = {
      VlnMakeFieldSpec("Notiz", kTypeMemo, 0, 0, "", "", 6),
      VlnMakeFieldSpec("Id", kTypeRecordId, 1, 0, "", "", 1),
      VlnMakeFieldSpec("Titel", kTypeString, 30, 0, "", "", 2),
      VlnMakeFieldSpec("Zahl", kTypeString, 10, 0, "", "", 3),
      VlnMakeFieldSpec("Preis", kTypeLongInt, 0, 0, "", "", 4),
      VlnMakeFieldSpec("Text", kTypeLongInt, 0, 0, "", "", 8),
      VlnMakeFieldSpec("Bild", kTypeBlob, 0, 0, "", "", 7),
      VlnMakeFieldSpec("Neu", kTypeString, 5),
  };
  ASSERT_EQ(Alter(slot, columns), 0) << Services()->GetErrorText();

  TVlnTable& table = *Table(slot);
  ASSERT_TRUE(table.IsOpen());
  EXPECT_EQ(table.GetOpenFlags(), 15);
  ASSERT_EQ(table.ColumnCount(), 8);
  EXPECT_EQ(table.ColumnName(1), "Notiz");
  EXPECT_EQ(table.ColumnName(3), "Titel");
  EXPECT_LE(table.FindColumnByName("Datum"), 0);
  const std::vector<SchemaRow> after = RowsByName(table);
  ASSERT_EQ(after.size(), before.size());
  ASSERT_NO_FATAL_FAILURE(ExpectRowsCarriedOver(
      after, before, {{"Id", "Id"}, {"Titel", "Name"}, {"Zahl", "Zahl"}, {"Notiz", "Notiz"}, {"Bild", "Bild"}},
      [](size_t i, const SchemaRow& a, const SchemaRow& b) {
        EXPECT_EQ(a.at("Neu"), "");
        // n.25 as an integer: the fraction goes.
        EXPECT_EQ(a.at("Preis"), std::to_string(i + 1)) << b.at("Preis");
        // A text that is no number leaves the number empty.
        EXPECT_EQ(a.at("Text"), (i + 1) % 3 == 0 ? b.at("Text") : "0") << b.at("Text");
      }));
  // The indexes are rebuilt under the new names and agree with the records.
  ASSERT_NO_FATAL_FAILURE(ExpectIndexOver(table, "ByName", "Titel"));
  EXPECT_GE(table.FindIndexByName("ByZahl"), 0);
  const auto problems = IntegrityProblems(table);
  EXPECT_TRUE(problems.empty()) << problems.front();
  // The same files as before, nothing aside or temporary.
  EXPECT_EQ(Files(), filesBefore);

  // And so after a new start of the session.
  session->CloseDatabase();
  OpenDatabase();
  const int again = Open("Artikel");
  EXPECT_EQ(RowsByName(*Table(again)), after);
}

TEST_P(RestructureTest, ARestructureOfATableAnotherProcessHasOpenIsRefusedAndChangesNothing) {
  const int slot = MakeArticles();
  const std::vector<SchemaRow> before = RowsByName(*Table(slot));
  const auto filesBefore = Files();
  session->CloseDatabase();
  const std::string where = location;
  const int kind = GetParam();
  ThvChildProcess child([where, kind](ThvChildProcess& self) {
    ChildSession theirs(where, kind);
    if (!theirs.Opened() || OpenWithFlags(theirs.Session(), "Artikel") <= 0) return 1;
    self.Send('o');
    self.Receive();
    return 0;
  });
  ASSERT_EQ(child.Receive(), 'o');
  OpenDatabase();
  const int mine = Open("Artikel");
  TVlnFieldSpecList columns = OriginalColumns();
  for (size_t i = 0; i < columns.size(); ++i)
    ThvMemory::WriteWord(columns[i].bytes.data(), 0, static_cast<uint16_t>(i + 1));
  columns.push_back(VlnMakeFieldSpec("Neu", kTypeLongInt));
  EXPECT_LT(Alter(mine, columns), 0);
  ASSERT_TRUE(Table(mine) && Table(mine)->IsOpen());
  EXPECT_EQ(Table(mine)->GetOpenFlags(), 15);
  EXPECT_EQ(Table(mine)->ColumnCount(), 8);
  EXPECT_EQ(RowsByName(*Table(mine)), before);
  EXPECT_EQ(Files(), filesBefore);
  child.Send('x');
  EXPECT_EQ(child.Join(), 0);
}

TEST_P(RestructureTest, WithoutTheRestructureRightTheTableIsRefusedWith66) {
  MakeArticles();
  session->CloseDatabase();
  OpenDatabase();
  const int slot = Open("Artikel", 3);
  EXPECT_EQ(Alter(slot, OriginalColumns()), -66);
  EXPECT_EQ(Services()->ErrorNumber(), -66);
}

TEST_P(RestructureTest, RelationColumnsKeepTheirLinkTablesAndADroppedOneLosesIt) {
  const TVlnFieldSpecList columns = {VlnMakeFieldSpec("Id", kTypeRecordId, 1), VlnMakeFieldSpec("Name", kTypeString, 10),
                                     VlnMakeFieldSpec("Tags", kTypeRelation, 0, 0, "Schlagwort"),
                                     VlnMakeFieldSpec("Orte", kTypeRelation, 0, 0, "Ort")};
  ASSERT_EQ(Create("Artikel", columns), 0) << Services()->GetErrorText();
  int slot = Open("Artikel");
  ASSERT_GT(AppendTextRow(*Table(slot), {u"1", u"Anna"}), 0);
  const int link = session->FindTable("Tags.rel");
  ASSERT_GT(link, 0);
  ASSERT_GT(AppendTextRow(*session->GetRelation(link), {u"1", u"5"}), 0);
  const std::string name = RowsByName(*Table(slot)).at(0).at("Name");
  // Tags kept, Orte dropped, Name renamed.
  const TVlnFieldSpecList next = {VlnMakeFieldSpec("Id", kTypeRecordId, 1, 0, "", "", 1),
                                  VlnMakeFieldSpec("Titel", kTypeString, 10, 0, "", "", 2),
                                  VlnMakeFieldSpec("Tags", kTypeRelation, 0, 0, "Schlagwort", "", 3)};
  ASSERT_EQ(Alter(slot, next), 0) << Services()->GetErrorText();
  const auto files = Files();
  EXPECT_TRUE(std::count(files.begin(), files.end(), "Tags.rel"));
  EXPECT_FALSE(std::count(files.begin(), files.end(), "Orte.rel"));
  for (const std::string& file : files) EXPECT_EQ(file.find('~'), std::string::npos) << file;
  const int kept = session->FindTable("Tags.rel");
  ASSERT_GT(kept, 0);
  EXPECT_EQ(session->GetRelation(kept)->GetRecordCount(), 1);
  EXPECT_EQ(RowsByName(*Table(slot)).at(0).at("Titel"), name);
}

// Every fate of a relation column in one restructure, at an old level and a
// new one: kept (its link table shared), renamed (its links move to the
// link table of the new name), dropped (its link table goes) and added (a
// new empty link table).  A restructure that fails after the build leaves
// the old link tables as they were and none of the new ones.
TEST_P(RestructureTest, RelationColumnsKeptRenamedDroppedAndAddedCarryTheirLinks) {
  for (const int16_t level : {3, 5}) {
    SCOPED_TRACE("level " + std::to_string(level));
    const std::string name = "Art" + std::to_string(level);
    const TVlnFieldSpecList columns = {
        VlnMakeFieldSpec("Id", kTypeRecordId, 1),
        VlnMakeFieldSpec("Name", kTypeString, 10),
        VlnMakeFieldSpec("Tags" + std::to_string(level), kTypeRelation, 0, 0, "Schlagwort"),
        VlnMakeFieldSpec("Orte" + std::to_string(level), kTypeRelation, 0, 0, "Ort"),
        VlnMakeFieldSpec("Farben" + std::to_string(level), kTypeRelation, 0, 0, "Farbe")};
    ASSERT_EQ(Create(name, columns, level), 0) << Services()->GetErrorText();
    const int slot = Open(name);
    ASSERT_GT(AppendTextRow(*Table(slot), {u"1", u"Anna"}), 0);
    ASSERT_GT(AppendTextRow(*Table(slot), {u"2", u"Bert"}), 0);
    // Links per column: Tags 1, Orte 2, Farben 3.
    const std::string suffix = std::to_string(level) + ".rel";
    const std::vector<std::pair<std::string, int>> linkCounts = {
        {"Tags" + suffix, 1}, {"Orte" + suffix, 2}, {"Farben" + suffix, 3}};
    for (const auto& [link, count] : linkCounts) {
      const int linkSlot = session->FindTable(link);
      ASSERT_GT(linkSlot, 0) << link;
      for (int i = 1; i <= count; ++i)
        ASSERT_GT(AppendTextRow(*session->GetRelation(linkSlot), {i % 2 ? u"1" : u"2", std::u16string(1, u'0' + i)}),
                  0);
    }
    auto linkRecords = [&](const std::string& link) {
      const int linkSlot = session->FindTable(link);
      return linkSlot > 0 ? session->GetRelation(linkSlot)->GetRecordCount() : -1;
    };
    const std::string renamed = "Plaetze" + suffix, added = "Neu" + suffix;
    const auto next = [&](int16_t nameType) {
      return TVlnFieldSpecList{
          VlnMakeFieldSpec("Id", kTypeRecordId, 1, 0, "", "", 1),
          VlnMakeFieldSpec("Name", nameType, 10, 0, "", "", 2),
          VlnMakeFieldSpec("Tags" + std::to_string(level), kTypeRelation, 0, 0, "Schlagwort", "", 3),
          VlnMakeFieldSpec("Plaetze" + std::to_string(level), kTypeRelation, 0, 0, "Ort", "", 4),
          VlnMakeFieldSpec("Neu" + std::to_string(level), kTypeRelation, 0, 0, "Neu")};
    };
    const auto filesBefore = Files();
    // Cancelled after the first record: nothing changes.
    const TVlnCopyProgress cancel = [](int32_t done, int32_t) { return done >= 1 ? 1 : 0; };
    EXPECT_EQ(AlterColumns(*session, slot, next(kTypeString), level, cancel), -vleCancelled);
    EXPECT_EQ(Files(), filesBefore);
    for (const auto& [link, count] : linkCounts) EXPECT_EQ(linkRecords(link), count) << link;

    ASSERT_EQ(Alter(slot, next(kTypeString), level), 0) << Services()->GetErrorText();
    const auto files = Files();
    for (const std::string& gone : {"Orte" + suffix, "Farben" + suffix})
      for (const std::string& file : files) EXPECT_NE(file.rfind(gone.substr(0, gone.size() - 4), 0), 0u) << file;
    for (const std::string& file : files) {
      EXPECT_EQ(file.find('~'), std::string::npos) << file;
      EXPECT_EQ(file.find(".$r"), std::string::npos) << file;
    }
    EXPECT_EQ(linkRecords("Tags" + suffix), 1);
    EXPECT_EQ(linkRecords(renamed), 2);
    EXPECT_EQ(linkRecords(added), 0);
    for (const std::string& link : {renamed, added}) {
      TVlnTable* table = Table(session->FindTable(link));
      ASSERT_TRUE(table) << link;
      EXPECT_EQ(IntegrityProblems(*table, false), std::vector<std::string>()) << link;
    }
    ASSERT_EQ(session->CloseTable(slot, true, true), 0);
  }
}

// Full-text indexes come along with their names, dictionaries and the new
// column names; an entry emptied by a removal stays gone and the others
// find what they found before, also after the database is opened again.
TEST_P(RestructureTest, FulltextIndexesComeAlongUnderTheirNamesWithRenamedColumns) {
  ASSERT_EQ(Create("Worte", {VlnMakeFieldSpec("Wort", kTypeWideString, 30), VlnMakeFieldSpec("Id", kTypeRecordId, 1)}),
            0);
  ASSERT_GE(Table(Open("Worte"))->CreateIndex("ByWort", u"Wort", nullptr, 0, false), 0);
  ASSERT_EQ(Create("Texte", {VlnMakeFieldSpec("Id", kTypeRecordId, 1), VlnMakeFieldSpec("Name", kTypeString, 30),
                             VlnMakeFieldSpec("Notiz", kTypeMemo), VlnMakeFieldSpec("Extra", kTypeString, 10)}),
            0);
  int slot = Open("Texte");
  TVlnTable* table = Table(slot);
  for (const auto& [name, columns] : std::vector<std::pair<std::string, std::string>>{
           {"Eins", "Name"}, {"Zwei", "Notiz"}, {"Drei", "Name,Notiz"}})
    ASSERT_EQ(table->CreateFulltextIndex(name, columns, nullptr, "Worte"), 0) << Services()->GetErrorText();
  const std::vector<std::pair<std::string, std::string>> rows = {{"Apfel Birne", "Kirsche"}, {"Birne", "Pflaume Apfel"}};
  for (const auto& [name, memo] : rows) {
    std::vector<uint8_t> record = NewRecord(*table);
    PutText(*table, record, "Name", name);
    TVlnBlobDataList pending;
    AddPending(*table, pending, "Notiz", memo);
    ASSERT_GT(table->AppendRecord(record.data(), &pending), 0) << Services()->GetErrorText();
  }
  ASSERT_EQ(table->DeleteFulltextIndex(table->FindFulltextIndex("Zwei")), 0);
  auto found = [&](const std::string& index, const std::u16string& word) {
    TVlnTable* t = Table(slot);
    TVlnFulltextResult result("r", word, t->GetRecordCount());
    EXPECT_EQ(t->FulltextSearch(index, word, result, 1, 0), 0) << index << ": " << Services()->GetErrorText();
    std::string records;
    for (int32_t r = 1; r <= t->GetRecordCount(); ++r)
      if (result.Contains(r)) records += std::to_string(r);
    return records;
  };
  const std::vector<std::tuple<std::string, std::u16string, std::string>> searches = {
      {"Eins", u"Apfel", "1"}, {"Eins", u"Birne", "12"}, {"Eins", u"Kirsche", ""},
      {"Drei", u"Apfel", "12"}, {"Drei", u"Pflaume", "2"}, {"Drei", u"Kirsche", "1"}};
  for (const auto& [index, word, records] : searches) EXPECT_EQ(found(index, word), records) << index;

  const TVlnFieldSpecList next = {VlnMakeFieldSpec("Id", kTypeRecordId, 1, 0, "", "", 1),
                                  VlnMakeFieldSpec("Notiz", kTypeMemo, 0, 0, "", "", 3),
                                  VlnMakeFieldSpec("Titel", kTypeString, 30, 0, "", "", 2)};
  ASSERT_EQ(Alter(slot, next), 0) << Services()->GetErrorText();
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass ? "opened again" : "after the restructure");
    table = Table(slot);
    ASSERT_TRUE(table);
    std::vector<std::string> names;
    for (int n = 1; n <= table->GetFulltextIndexCount(); ++n)
      if (TVlnFulltextIndex* fulltext = table->GetFulltextIndex(n)) {
        EXPECT_TRUE(table->EnsureFulltextIndexOpen(n)) << fulltext->Name();
        names.push_back(fulltext->Name() + ":" + fulltext->ColumnListText() + ":" + fulltext->DictionaryName());
      }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Drei:Titel,Notiz:Worte", "Eins:Titel:Worte"}));
    for (const auto& [index, word, records] : searches) EXPECT_EQ(found(index, word), records) << index;
    const auto files = Files();
    EXPECT_TRUE(std::count(files.begin(), files.end(), "Texte!Eins.ift"));
    EXPECT_TRUE(std::count(files.begin(), files.end(), "Texte!Drei.ift"));
    for (const std::string& file : files) {
      EXPECT_EQ(file.find("Zwei"), std::string::npos) << file;
      EXPECT_EQ(file.find('~'), std::string::npos) << file;
    }
    session->CloseDatabase();
    OpenDatabase();
    slot = Open("Texte");
  }
}

// In a single-file database every flush of the new table used to commit
// the file, a few syncs each, so a restructure synced once per hundred
// records it copied; the new table needs only the commit that ends its build.
TEST_P(RestructureTest, TheSyncsOfARestructureDoNotGrowWithItsRecords) {
  const auto syncsOfRestructure = [this](const std::string& name, int records) -> int64_t {
    SchemaTableBuild build{name, {VlnMakeFieldSpec("Name", kTypeString, 30), VlnMakeFieldSpec("Zahl", kTypeLongInt)}};
    build.indexes = {{"ByName", u"Name", true}};
    build.records = records;
    build.fill = [](TVlnTable& table, int32_t i, std::vector<uint8_t>& record, TVlnBlobDataList&) {
      PutText(table, record, "Name", "Artikel " + std::to_string(i));
      PutNumber(table, record, "Zahl", i);
    };
    build.oneTransaction = true;
    const int slot = Build(build);
    if (slot <= 0) return -1;
    OwnSyncCounter syncs;
    const TVlnFieldSpecList swapped = {VlnMakeFieldSpec("Zahl", kTypeString, 12, 0, "", "", 2),
                                       VlnMakeFieldSpec("Name", kTypeString, 30, 0, "", "", 1)};
    EXPECT_EQ(Alter(slot, swapped), 0) << Services()->GetErrorText();
    return syncs.Seen();
  };
  const int64_t few = syncsOfRestructure("Klein", 100);
  const int64_t many = syncsOfRestructure("Gross", 1500);
  ASSERT_GT(few, 0);
  // A few syncs more are allowed; a commit per hundred records copied
  // would be fourteen commits more.
  EXPECT_LE(many, few + 4) << "100 records: " << few << " syncs, 1500 records: " << many;
}

INSTANTIATE_TEST_SUITE_P(Kinds, RestructureTest, ::testing::Values(0, 1), DatabaseKindName);

}  // namespace
