// The index manager over index files damaged on disk, at levels 3 and 4:
// each damage listed as defective, its change refused, and the repair
// either rebuilding the index from the definition that survived (the file's
// own header, or the data file's header for a key) or saying, with the
// engine's error, that the definition went with the file.  Records and the
// index's order afterwards are compared against a fresh index built over
// the same records.
#include <gtest/gtest.h>

#include <QAction>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/designers/table/VlnIndexManagerFrm.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "language/scripting/VlnScriptingErrors.h"
#include "components/table/VlnTable.h"
#include "components/testsupport/EngineDataSet.h"

using VlnDataSet::TVlnTable;

namespace {

enum class Damage { ZeroedPage, TruncatedTree, ZeroedFile, TruncatedFile, Deleted, WrongMagic };

struct DamageCase {
  const char* name;
  Damage damage;
  // The index's own header survives: its definition with it.
  bool headerSurvives;
  // Opening the index finds the damage (a zeroed leaf is met only when a
  // walk reaches it).
  bool seenAtOpen;
};

const DamageCase kDamages[] = {
    {"ZeroedPage", Damage::ZeroedPage, true, false}, {"TruncatedTree", Damage::TruncatedTree, true, true},
    {"ZeroedFile", Damage::ZeroedFile, false, true}, {"TruncatedFile", Damage::TruncatedFile, false, true},
    {"Deleted", Damage::Deleted, false, true},       {"WrongMagic", Damage::WrongMagic, false, true},
};

constexpr int kRecords = 400;

void Spoil(const std::filesystem::path& file, Damage damage, int64_t pageSize) {
  ASSERT_TRUE(std::filesystem::exists(file)) << file;
  const auto size = static_cast<int64_t>(std::filesystem::file_size(file));
  ASSERT_GT(size, 2 * pageSize) << "the index needs pages beside its header page";
  auto overwrite = [&](int64_t at, const std::string& bytes) {
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(at);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  };
  switch (damage) {
    case Damage::ZeroedPage:
      overwrite(size - pageSize, std::string(static_cast<size_t>(pageSize), '\0'));
      break;
    case Damage::TruncatedTree:  // the header page alone is left
      std::filesystem::resize_file(file, static_cast<uintmax_t>(pageSize));
      break;
    case Damage::ZeroedFile:
      overwrite(0, std::string(static_cast<size_t>(size), '\0'));
      break;
    case Damage::TruncatedFile:
      std::filesystem::resize_file(file, 0);
      break;
    case Damage::Deleted:
      std::filesystem::remove(file);
      break;
    case Damage::WrongMagic:
      overwrite(0, "\x13\x57\x9b\xdf");
      break;
  }
}

}  // namespace

class IndexManagerRepairTest : public EngineDataSetTest,
                               public ::testing::WithParamInterface<std::tuple<int, DamageCase>> {
 protected:
  int Level() const { return std::get<0>(GetParam()); }
  const DamageCase& Case() const { return std::get<1>(GetParam()); }

  void SetUp() override {
    EngineDataSetTest::SetUp();
    table = std::make_unique<TVlnTable>();
    table->SetDatabaseName("Db");
    table->SetTableName("Kunden");
    table->SetTableLevel(Level());
    auto& defs = table->FieldDefsVln();
    defs.Add("Nr", dtInteger, Level() >= 4, 0);
    defs.Add("Name", dtString, false, 30);
    defs.Add("Ort", dtString, false, 20);
    // Above level 3 a key's definition lives in the data file's header too.
    if (Level() >= 4) table->IndexDefs().Add("Haupt", "Nr", ixPrimary | ixUnique);
    table->CreateTable();
    table->Open();
    for (int i = 1; i <= kRecords; ++i) {
      table->Append();
      table->FieldByName("Nr")->SetAsInteger((i * 7919) % 1009);
      table->FieldByName("Name")->SetAsString("Name " + std::to_string(i % 37));
      table->FieldByName("Ort")->SetAsString("Ort " + std::to_string(i % 13));
      table->Post();
    }
    table->AddIndex("OrtIdx", "Ort;Name", 0, "Name");
  }
  void TearDown() override {
    table.reset();
    EngineDataSetTest::TearDown();
  }

  std::filesystem::path IndexFile(const std::string& name) const {
    return std::filesystem::path(DatabasePath(0)) / (Level() >= 4 ? "Kunden!" + name + ".ind" : name + ".ind");
  }
  std::string IndexName(const std::string& name) const { return Level() >= 4 ? name : name + ".ind"; }

  static std::vector<std::string> Rows(TIndexManagerFrm& manager) {
    std::vector<std::string> rows;
    QTreeWidget* list = manager.IndexListView();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      std::string row;
      for (int c = 0; c < 6; ++c) row += (c ? "|" : "") + list->topLevelItem(i)->text(c).toStdString();
      rows.push_back(row);
    }
    return rows;
  }
  static int RowOf(TIndexManagerFrm& manager, const std::string& name) {
    for (int i = 0; i < manager.IndexListView()->topLevelItemCount(); ++i)
      if (manager.IndexListView()->topLevelItem(i)->text(0).toStdString() == name) return i;
    return -1;
  }
  static void Select(TIndexManagerFrm& manager, int row) {
    ASSERT_GE(row, 0);
    manager.IndexListView()->setCurrentItem(manager.IndexListView()->topLevelItem(row));
  }

  // Every record's values in the given order ("" for the natural one).
  std::vector<std::string> Walk(const std::string& index) {
    table->SetIndexName(index);
    std::vector<std::string> rows;
    for (table->First(); !table->Eof(); table->Next())
      rows.push_back(table->FieldByName("Nr")->AsString() + "|" + table->FieldByName("Name")->AsString() + "|" +
                     table->FieldByName("Ort")->AsString());
    table->SetIndexName("");
    return rows;
  }

  // The order a fresh index of the same definition gives, dropped again.
  std::vector<std::string> FreshOrder(const std::string& fields, const std::string& descending, uint8_t options) {
    table->AddIndex("Frisch", fields, options, descending);
    std::vector<std::string> order = Walk(IndexName("Frisch"));
    table->DropIndex(IndexName("Frisch"));
    return order;
  }

  std::unique_ptr<TVlnTable> table;
};

TEST_P(IndexManagerRepairTest, ListedDefectiveChangeRefusedRepairedOrSaid) {
  const std::vector<std::string> records = Walk("");
  const std::vector<std::string> ordered = Walk(IndexName("OrtIdx"));
  ASSERT_EQ(records.size(), static_cast<size_t>(kRecords));
  std::vector<std::string> before;
  {
    TIndexManagerFrm manager;
    manager.SetTable(table.get());
    before = Rows(manager);
  }
  const int orts = [&] {
    for (size_t i = 0; i < before.size(); ++i)
      if (before[i].rfind(IndexName("OrtIdx") + "|", 0) == 0) return static_cast<int>(i);
    return -1;
  }();
  ASSERT_GE(orts, 0);
  const int64_t pageSize = std::stoll(before[static_cast<size_t>(orts)].substr(
      before[static_cast<size_t>(orts)].rfind('|', before[static_cast<size_t>(orts)].rfind('|') - 1) + 1));

  // The session lets go of the table's files only when it disconnects.
  table->Close();
  database->SetConnected(false);
  Spoil(IndexFile("OrtIdx"), Case().damage, pageSize);
  if (Level() >= 4) Spoil(IndexFile("Haupt"), Case().damage, pageSize);
  database->SetConnected(true);
  table->Open();

  TIndexManagerFrm manager;
  manager.SetTable(table.get());
  manager.show();
  const std::vector<std::string> listed = Rows(manager);
  ASSERT_EQ(listed.size(), before.size());
  const std::string& ortRow = listed[static_cast<size_t>(RowOf(manager, IndexName("OrtIdx")))];
  EXPECT_EQ(ortRow.find("|DEFEKT; LÖSCHEN UND NEU ERSTELLEN|") != std::string::npos, Case().seenAtOpen) << ortRow;
  // A key is built again from the data file's header as the table opens.
  if (Level() >= 4 && Case().seenAtOpen) {
    EXPECT_EQ(listed[static_cast<size_t>(RowOf(manager, "Haupt"))],
              before[static_cast<size_t>(RowOf(manager, "Haupt"))]);
  }
  // No change dialog on a defective index: the test's main fails on one.
  if (Case().seenAtOpen) {
    Select(manager, RowOf(manager, IndexName("OrtIdx")));
    manager.EditIndexAct()->trigger();
  }

  ScopedMessageAnswers messages;
  Select(manager, RowOf(manager, IndexName("OrtIdx")));
  manager.RepairAct()->trigger();
  if (Level() >= 4) {
    Select(manager, RowOf(manager, IndexName("Haupt")));
    manager.RepairAct()->trigger();
  }
  const std::vector<std::string> after = Rows(manager);
  // The records are all there, whatever became of the index.
  EXPECT_EQ(Walk(""), records);
  if (Level() >= 4) {
    // A key's definition is in the data file's header: always rebuilt.
    EXPECT_EQ(after[static_cast<size_t>(RowOf(manager, "Haupt"))],
              before[static_cast<size_t>(RowOf(manager, "Haupt"))]);
    EXPECT_EQ(Walk("Haupt"), FreshOrder("Nr", "", ixUnique));
  }
  if (Case().headerSurvives) {
    for (const TQelMessageRequest& m : messages.Asked()) ADD_FAILURE() << m.text.toStdString();
    EXPECT_EQ(after, before);
    EXPECT_EQ(Walk(IndexName("OrtIdx")), ordered);
    EXPECT_EQ(Walk(IndexName("OrtIdx")), FreshOrder("Ort;Name", "Name", 0));
    return;
  }
  // The definition lived only in the destroyed file: the repair says so.
  ASSERT_EQ(messages.Asked().size(), 1u);
  const std::string said = messages.Asked()[0].text.toStdString();
  EXPECT_EQ(said.rfind("Index " + IndexName("OrtIdx") + " kann nicht regeneriert werden\n", 0), 0u) << said;
  EXPECT_NE(said.find("Index \"" + IndexName("OrtIdx") + "\" ist defekt und muss gelöscht werden"), std::string::npos)
      << said;
  try {
    table->RegenerateIndexes(IndexName("OrtIdx"));
    ADD_FAILURE() << "rebuilt without a definition";
  } catch (const EVorlaneDBError& e) {
    EXPECT_EQ(e.Reason, 95) << e.what();
  }
  EXPECT_NE(after[static_cast<size_t>(RowOf(manager, IndexName("OrtIdx")))].find("|DEFEKT; LÖSCHEN UND NEU ERSTELLEN|"),
            std::string::npos);
  // Reading goes on; a write is refused while the index cannot be kept,
  // telling to delete it, and the refused record is not half written.
  table->Append();
  table->FieldByName("Nr")->SetAsInteger(5000);
  table->FieldByName("Name")->SetAsString("Neu");
  table->FieldByName("Ort")->SetAsString("Ort 0");
  try {
    table->Post();
    ADD_FAILURE() << "written past a defective index";
  } catch (const EVorlaneDBError& e) {
    EXPECT_EQ(e.Reason, 95) << e.what();
  }
  table->Cancel();
  EXPECT_EQ(Walk(""), records);
  // Deleted and made anew, it orders as a fresh one does.
  {
    ScopedMessageAnswers sure({idOK});
    Select(manager, RowOf(manager, IndexName("OrtIdx")));
    manager.DeleteAct()->trigger();
  }
  EXPECT_EQ(RowOf(manager, IndexName("OrtIdx")), -1);
  EXPECT_FALSE(std::filesystem::exists(IndexFile("OrtIdx")));
  // Without it the table takes records again.
  table->Append();
  table->FieldByName("Nr")->SetAsInteger(5000);
  table->FieldByName("Ort")->SetAsString("Ort 0");
  table->Post();
  table->Last();
  table->Delete();
  EXPECT_EQ(Walk(""), records);
  table->AddIndex("OrtIdx", "Ort;Name", 0, "Name");
  EXPECT_EQ(Walk(IndexName("OrtIdx")), ordered);
  EXPECT_EQ(Walk(IndexName("OrtIdx")), FreshOrder("Ort;Name", "Name", 0));
}

INSTANTIATE_TEST_SUITE_P(Damages, IndexManagerRepairTest,
                         ::testing::Combine(::testing::Values(3, 4), ::testing::ValuesIn(kDamages)),
                         [](const auto& info) {
                           return "Level" + std::to_string(std::get<0>(info.param)) + std::get<1>(info.param).name;
                         });
