// Data-set transfers into and out of the table component: the key search
// of update, append-update and delete, copy mode creating the target's
// table anew from the source's definitions (every check before the old
// table is deleted), links travelling as record ids between two tables,
// kept auto-numbers, progress and stop.
#include "components/batchmove/VlnBatchMove.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "components/table/VlnTable.h"
#include "components/testsupport/EngineDataSet.h"
#include "components/testsupport/MemoryDataSet.h"
#include "foundation/hvCodePage.h"

namespace {

using VlnDataSet::TVlnTable;

// Takes UTF-8 and stores a wide string, so place names with umlauts can be written as they are in
// the rows.
TVlnVariant Text(const std::string& utf8) {
  TVlnVariant v;
  VlnVarSetString(v, hvUtf8ToWide(utf8), false);
  return v;
}
TVlnVariant Number(int64_t n) {
  TVlnVariant v;
  VlnVarSetInt64(v, false, n);
  return v;
}

class BatchMoveTableTest : public EngineDataSetTest {
 protected:
  // The component is set up but no table is created or opened, so a test can add definitions
  // first, or hand it to copy mode as a target that does not exist yet.
  std::unique_ptr<TVlnTable> Table(const std::string& name, int32_t level = 5) {
    auto table = std::make_unique<TVlnTable>();
    table->SetName(name);
    table->SetDatabaseName("Db");
    table->SetTableName(name);
    table->SetTableLevel(level);
    return table;
  }

  // Kunden(Name string 20, Ort string 20, Nr integer), ordered by the
  // unique index on Name, with the rows given ("Name|Ort|Nr").
  std::unique_ptr<TVlnTable> Customers(const std::vector<std::string>& rows, int32_t level = 5) {
    auto table = Table("Kunden", level);
    table->FieldDefsVln().Add("Name", dtString, false, 20);
    table->FieldDefsVln().Add("Ort", dtString, false, 20);
    table->FieldDefsVln().Add("Nr", dtInteger, false, 0);
    table->CreateTable();
    // The index is added once the table exists and selected before Open. The key searches then go
    // by Name, and Rows returns the records in the order of that column.
    table->AddIndex("ByName", "Name", ixUnique);
    table->SetIndexName("ByName");
    table->Open();
    for (const std::string& row : rows) {
      // For "Bert|Bonn|2" a is 4 and b is 9, so the parts are the 4 bytes from 0, the 4 bytes from
      // 5 and the rest from 10.
      const size_t a = row.find('|'), b = row.find('|', a + 1);
      table->Append();
      table->FieldByName("Name")->SetAsString(row.substr(0, a));
      table->FieldByName("Ort")->SetAsString(row.substr(a + 1, b - a - 1));
      table->FieldByName("Nr")->SetAsString(row.substr(b + 1));
      table->Post();
    }
    return table;
  }

  // Every record in the data set's order, fields joined by "|".
  static std::vector<std::string> Rows(TDataSet& data) {
    // Compares what the fields show as text, so a link appears as the text of its record. The data
    // set is left behind its last record.
    std::vector<std::string> rows;
    for (data.First(); !data.Eof(); data.Next()) {
      std::string row;
      for (int i = 0; i < data.FieldCount(); ++i) row += (i > 0 ? "|" : "") + data.Fields()[i]->AsString();
      rows.push_back(row);
    }
    return rows;
  }

  // The rows the source offers: Name, Ort, Nr.
  TMemoryDataSet Source() {
    // Same fields in the same order as in Customers, because a transfer without Mappings pairs
    // them by position.
    return TMemoryDataSet({{"Name", ftString, 20}, {"Ort", ftString, 20}, {"Nr", ftInteger}});
  }
};

// Runs the four modes that keep the target's table against the same three customers. The expected
// count and rows show which source records were found by name, added, skipped or deleted.
TEST_F(BatchMoveTableTest, EveryModeFindsTheTargetRecordsByTheKeyOfItsIndex) {
  struct Case {
    TVlnBatchMode mode;
    int32_t moved;
    std::vector<std::string> rows;  // in the order of the index on Name
  };
  const std::vector<Case> cases = {
      {tbmAppend, 3, {"Anna|Köln|1", "Bert|Bonn|2", "Cora|Aachen|3", "Dora|Trier|40", "Emil|Ulm|50", "Fritz|Ulm|60"}},
      // Cora is no key of the target: it is skipped.
      {tbmUpdate, 2, {"Anna|Köln|1", "Bert|Mainz|20", "Dora|Trier|40"}},
      {tbmAppendUpdate, 3, {"Anna|Köln|1", "Bert|Mainz|20", "Cora|Aachen|3", "Dora|Trier|40"}},
      // Deleted records are not posted, so none counts as moved.
      {tbmDelete, 0, {"Anna|Köln|1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    // A new table for each case, so that no mode sees what the one before has changed; the end of
    // the loop deletes it to free the name.
    auto target = Customers({"Anna|Köln|1", "Bert|Bonn|2", "Dora|Trier|40"});
    if (c.mode == tbmAppend) {
      // Append mode needs no key: the rows come as they are.
      target->Close();
      target->SetIndexName("");
      target->Open();
    }
    TMemoryDataSet source = Source();
    if (c.mode == tbmAppend) {
      // These names are not in the target yet, as its unique index would not take a second record
      // of the same name.
      source.AddRow({Text("Cora"), Text("Aachen"), Number(3)});
      source.AddRow({Text("Emil"), Text("Ulm"), Number(50)});
      source.AddRow({Text("Fritz"), Text("Ulm"), Number(60)});
    } else {
      source.AddRow({Text("Bert"), Text("Mainz"), Number(20)});
      source.AddRow({Text("Cora"), Text("Aachen"), Number(3)});
      source.AddRow({Text("Dora"), Text("Trier"), Number(40)});
    }
    source.Open();
    TVlnBatchMove move;
    move.SetVlnDataSet(target.get());
    move.SetDataSet(&source);
    move.Mode = c.mode;
    std::vector<int> percents;
    // Three records give one report at the start and one after each record: 0, 100/3 = 33, 200/3 =
    // 66 and 100. The list is the same in every mode, because a skipped or deleted record counts
    // as done as well.
    move.OnProgress = [&](TObject*, uint8_t percent, bool&) { percents.push_back(percent); };
    move.Execute();
    EXPECT_EQ(move.MovedCount, c.moved);
    EXPECT_EQ(percents, (std::vector<int>{0, 33, 66, 100}));
    EXPECT_FALSE(target->ControlsDisabled());
    // A search without a match must not leave the target in the key-entry state.
    EXPECT_EQ(target->State(), dsBrowse);
    // The index cannot be assumed after the append case, which ran without one. Selecting it again
    // gives every case the order of its expected rows.
    target->Close();
    target->SetIndexName("ByName");
    target->Open();
    EXPECT_EQ(Rows(*target), c.rows);
    target->Close();
    target->DeleteTable();
  }
}

// Reports are 0, 33 and 66, so the handler asks to stop after the second record. That record has
// been posted by then and stays, while Cora keeps her old values.
TEST_F(BatchMoveTableTest, AStopFromTheHandlerEndsAnUpdateAfterTheRecordDone) {
  auto target = Customers({"Anna|Köln|1", "Bert|Bonn|2", "Cora|Aachen|3"});
  TMemoryDataSet source = Source();
  for (const char* name : {"Anna", "Bert", "Cora"}) source.AddRow({Text(name), Text("Neu"), Number(9)});
  source.Open();
  TVlnBatchMove move;
  move.SetVlnDataSet(target.get());
  move.SetDataSet(&source);
  move.Mode = tbmUpdate;
  move.OnProgress = [](TObject*, uint8_t percent, bool& stop) { stop = percent >= 60; };
  move.Execute();
  EXPECT_EQ(move.MovedCount, 2);
  EXPECT_EQ(Rows(*target), (std::vector<std::string>{"Anna|Neu|9", "Bert|Neu|9", "Cora|Aachen|3"}));
}

// Covers three copies into the same target: all fields from a level 4 table, renamed fields by
// Mappings, and a level 3 source with a name that has to be changed.
TEST_F(BatchMoveTableTest, CopyModeCreatesTheTargetFromTheSourceDefinitions) {
  // The old target has another column and rows of its own.
  auto target = Table("Ziel", 3);
  target->FieldDefsVln().Add("Alt", dtString, false, 5);
  target->CreateTable();
  target->Open();
  // The target is open and holds a row when the copy starts, so closing and deleting a table in
  // use is part of the test.
  target->Append();
  target->FieldByName("Alt")->SetAsString("weg");
  target->Post();

  // Level 4 differs from the target's 3 and from the 5 given for sources without a level, so the
  // check below can tell where the level came from.
  auto source = Customers({"Anna|Köln|1", "Bert|Bonn|2"}, 4);
  TVlnBatchMove move;
  move.SetVlnDataSet(source.get());
  move.SetDataSet(target.get());
  // With export the engine data set is the source and the table set by SetDataSet is the one
  // created anew.
  move.Direction = bmdExport;
  move.Mode = tbmCopy;
  move.Execute();
  EXPECT_EQ(move.MovedCount, 2);
  // The source's level and definitions; nothing of the old table.
  EXPECT_EQ(target->TableLevel(), 4);
  ASSERT_EQ(target->FieldCount(), 3);
  EXPECT_EQ(target->Fields()[0]->FieldName(), "Name");
  EXPECT_EQ(target->FieldDefsVln()[0].Size(), 20);
  EXPECT_EQ(target->FieldDefsVln()[2].DataTypeVln(), dtInteger);
  EXPECT_EQ(Rows(*target), (std::vector<std::string>{"Anna|Köln|1", "Bert|Bonn|2"}));

  // Mapping lines rename the copied definitions; a line without a source
  // copies the field of its own name.
  move.SetMappings({"Wer = Name", "Nr"});
  // The target now is the table made by the first copy. It is deleted in turn, and Ort disappears
  // because no line names it.
  move.Execute();
  ASSERT_EQ(target->FieldCount(), 2);
  EXPECT_EQ(target->Fields()[0]->FieldName(), "Wer");
  EXPECT_EQ(target->Fields()[1]->FieldName(), "Nr");
  EXPECT_EQ(Rows(*target), (std::vector<std::string>{"Anna|1", "Bert|2"}));

  // A level-3 source: a target name that is no identifier is made one.
  source->Close();
  // The next Customers call creates a table of the same name, so the old one has to be gone first.
  source->DeleteTable();
  source = Customers({"Anna|Köln|1"}, 3);
  // The assignment above freed the former component, and Notification cleared the batch move's
  // reference to it, so the new one has to be set.
  move.SetVlnDataSet(source.get());
  move.SetMappings({"der Ort = Ort", "Nr"});
  move.Execute();
  EXPECT_EQ(target->TableLevel(), 3);
  // The blank makes the name no identifier at level 3. The value still arrives, since in copy mode
  // FieldMap pairs line and field by position instead of searching for "der Ort".
  EXPECT_EQ(target->Fields()[0]->FieldName(), "der_Ort");
  EXPECT_EQ(Rows(*target), (std::vector<std::string>{"Köln|1"}));
}

// The memory data set has no engine definitions, so types and sizes come from its fields. The
// target's table does not exist before, which takes the path without a delete.
TEST_F(BatchMoveTableTest, CopyModeFromAPlainDataSetTakesItsFieldTypes) {
  TMemoryDataSet source({{"Name", ftString, 12}, {"Nr", ftInteger}, {"Betrag", ftFloat}});
  TVlnVariant amount;
  VlnVarSetFloat(amount, false, ValueType::Float, 2.5);
  source.AddRow({Text("Anna"), Number(1), amount});
  source.Open();
  // Level 3 is set to show that copy mode overrides it.
  auto target = Table("Neu", 3);
  TVlnBatchMove move;
  move.SetVlnDataSet(target.get());
  move.SetDataSet(&source);
  move.Mode = tbmCopy;
  move.Execute();
  EXPECT_EQ(move.MovedCount, 1);
  // A source that is no table component gives the newest level.
  EXPECT_EQ(target->TableLevel(), 5);
  ASSERT_EQ(target->FieldCount(), 3);
  EXPECT_EQ(target->FieldDefsVln()[0].DataTypeVln(), dtString);
  EXPECT_EQ(target->FieldDefsVln()[0].Size(), 12);
  EXPECT_EQ(target->FieldDefsVln()[1].DataTypeVln(), dtInteger);
  EXPECT_EQ(target->FieldDefsVln()[2].DataTypeVln(), dtFloat);
  target->First();
  EXPECT_EQ(target->FieldByName("Name")->AsString(), "Anna");
  EXPECT_EQ(target->FieldByName("Nr")->AsInteger(), 1);
  EXPECT_DOUBLE_EQ(target->FieldByName("Betrag")->AsFloat(), 2.5);
}

// Each case raises while the definitions are collected, before RecreateTarget closes the target.
// The cases share one target, so its two rows have to survive all three.
TEST_F(BatchMoveTableTest, CopyModeChecksEverythingBeforeTheOldTableIsDeleted) {
  auto target = Customers({"Anna|Köln|1", "Bert|Bonn|2"});
  auto idSource = Table("MitId");
  idSource->FieldDefsVln().Add("Id", dtAutoInc, false, 0);
  idSource->FieldDefsVln().Add("Name", dtString, false, 10);
  idSource->CreateTable();
  idSource->Open();
  // No rows are needed, because the mapping lines are checked before a record is read.
  TMemoryDataSet plain = Source();
  plain.Open();
  struct Case {
    TDataSet* source;
    std::vector<std::string> mappings;
    std::string message;
  };
  // The first case has a valid line ahead of the wrong one, the second a position beyond the three
  // source fields. The third relies on RecalcAutoInc being on by default.
  const std::vector<Case> cases = {
      {&plain, {"Name", "Wer = Nix"}, "Unknown source column name \"Nix\"."},
      {&plain, {"$1 = $7"}, "Unknown source column name \"$7\"."},
      {idSource.get(),
       {"Id", "Name"},
       "VlnBatchMove cannot assign to AutoInc field \"Id\", if property RecalcAutoInc is set"},
  };
  for (const Case& c : cases) {
    TVlnBatchMove move;
    move.SetVlnDataSet(target.get());
    move.SetDataSet(c.source);
    move.Mode = tbmCopy;
    move.SetMappings(c.mappings);
    EXPECT_EQ(MessageOf([&] { move.Execute(); }), c.message);
    // Opens the table again if the attempt closed it, so that the rows can be compared either way.
    if (!target->Active()) target->Open();
    EXPECT_EQ(Rows(*target), (std::vector<std::string>{"Anna|Köln|1", "Bert|Bonn|2"})) << c.message;
  }
}

// Export makes the memory data set the target. The check comes before the source is read, so the
// row count stays 0.
TEST_F(BatchMoveTableTest, ModesOtherThanAppendNeedATableComponentAsTarget) {
  auto source = Customers({"Anna|Köln|1"});
  TMemoryDataSet plain = Source();
  plain.Open();
  for (TVlnBatchMode mode : {tbmUpdate, tbmAppendUpdate, tbmCopy, tbmDelete}) {
    TVlnBatchMove move;
    move.SetVlnDataSet(source.get());
    move.SetDataSet(&plain);
    move.Direction = bmdExport;
    move.Mode = mode;
    EXPECT_EQ(MessageOf([&] { move.Execute(); }), "Export to non-VorlaneDB table only works in append mode");
    EXPECT_EQ(plain.RowCount(), 0);
  }
}

// Goes in with ids and out again twice, first with links as ids and then as text, using one batch
// move whose settings change between the runs.
TEST_F(BatchMoveTableTest, LinksTravelAsRecordIdsAndKeptIdsMoveTheAutoNumber) {
  auto places = Table("Orte");
  // A link to Orte shows the record's Ort.
  places->FieldDefsVln().Add("Id", dtAutoInc, false, 0).Specification = "Ort";
  places->FieldDefsVln().Add("Ort", dtString, false, 20);
  places->CreateTable();
  places->Open();
  // The places get the ids 1, 2 and 3 in this order, so id 2 stands for Köln and id 3 for Trier in
  // the rows below.
  for (const char* place : {"Bonn", "Köln", "Trier"}) {
    places->Append();
    places->FieldByName("Ort")->SetAsString(place);
    places->Post();
  }
  auto people = Table("Leute");
  people->FieldDefsVln().Add("Id", dtAutoInc, false, 0);
  people->FieldDefsVln().Add("Name", dtString, false, 10);
  TVlnFieldDef& link = people->FieldDefsVln().Add("Wohnort", dtLink, false, 0);
  link.Specification = "Orte";
  people->CreateTable();
  people->Open();
  TMemoryDataSet source({{"Id", ftInteger}, {"Name", ftString, 10}, {"Wohnort", ftInteger}});
  // The last value is the id of a place and not its name; WriteValue sets the link from it.
  source.AddRow({Number(7), Text("Anna"), Number(2)});
  source.AddRow({Number(12), Text("Bert"), Number(3)});
  source.Open();
  TVlnBatchMove move;
  move.SetVlnDataSet(people.get());
  move.SetDataSet(&source);
  // Lets the first column pass into the auto-increment field, so the ids 7 and 12 are kept instead
  // of new ones being given.
  move.RecalcAutoInc = false;
  move.Execute();
  EXPECT_EQ(move.MovedCount, 2);
  EXPECT_EQ(Rows(*people), (std::vector<std::string>{"7|Anna|Köln", "12|Bert|Trier"}));
  // The auto-number counter stands above the ids kept.
  people->Append();
  people->FieldByName("Name")->SetAsString("Cora");
  people->Post();
  people->Last();
  // The highest kept id is 12, and the recalculation at the end of the transfer makes 13 the next.
  EXPECT_EQ(people->FieldByName("Id")->AsInteger(), 13);

  // Out again: the link gives its record id, by value its text.
  TMemoryDataSet out({{"Id", ftInteger}, {"Name", ftString, 10}, {"Wohnort", ftString, 20}});
  out.Open();
  move.SetDataSet(&out);
  move.Direction = bmdExport;
  move.Execute();
  ASSERT_EQ(out.RowCount(), 3);
  EXPECT_EQ(VlnVarToStr(out.RowValue(0, 2)), "2");
  EXPECT_EQ(VlnVarToStr(out.RowValue(1, 2)), "3");
  move.LinksAsIds = false;
  move.Execute();
  // Append mode adds the three people again behind the first three, so row 3 is Anna once more,
  // now with the text of her link.
  ASSERT_EQ(out.RowCount(), 6);
  EXPECT_EQ(hvWideToUtf8(out.RowValue(3, 2).Str), "Köln");
}

}  // namespace
