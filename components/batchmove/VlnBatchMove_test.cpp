// The batch-move component: every message of its checks (and that nothing
// moves before them), file transfers through the engine interface with
// "$n" mappings, progress and stops, engine failures with their context;
// data-set transfers between an engine-side data set and a plain one with
// the rules for links and relations.
#include "components/batchmove/VlnBatchMove.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "components/testsupport/MemoryDataSet.h"
#include "engine/api/VlnApiDispatch.h"
#include "engine/api/testsupport/ApiTestSupport.h"
#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/cursor/VlnCursorTable.h"
#include "foundation/hvCodePage.h"
#include "language/scripting/VlnScriptingErrors.h"

namespace {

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
TVlnVariant Null() {
  TVlnVariant v;
  VlnVarSetNull(v);
  return v;
}

// An engine data set as the batch move sees it: rows in memory, a flat
// cursor for file transfers, fields with engine roles; link fields show a
// place name and hold its record id.
class EngineDataSet : public TMemoryDataSet, public IVlnBatchMoveDataSet {
 public:
  // The component name is the one the error messages quote, and SetUp gives the table the same
  // name, so "Leute" in an expected text can stand for either.
  explicit EngineDataSet(std::vector<Column> columns) : TMemoryDataSet(std::move(columns)) { SetName("Leute"); }
  // Close runs here and not in the base destructor, because virtual calls made there would no
  // longer reach the overrides of this class.
  ~EngineDataSet() override {
    BeginDestroy();
    Close();
  }
  bool HasDatabase() override { return hasDatabase; }
  int32_t SessionHandle() const override { return session; }
  int32_t CursorHandle() const override { return cursor; }
  int32_t RelationHandle() override { return relation; }
  int32_t TableLevel() const override { return level; }
  // A counter and not a flag: each disable adds one and each enable takes one away, so 0 after
  // Execute proves the calls were paired, also when the move ended in an exception.
  void DisableControls() override { ++disabled; }
  void EnableControls() override { --disabled; }
  // Looks the role up by field name; a field that no test listed in roles counts as Plain.
  TVlnFieldRole RoleOf(TField& field) override {
    auto found = roles.find(field.FieldName());
    return found == roles.end() ? TVlnFieldRole::Plain : found->second;
  }
  // Searches the places backwards, from the shown name to the id: a field showing "Bonn" gives 7,
  // and a name that is not in the map gives 0.
  int32_t LinkedRecordId(TField& field) override {
    for (const auto& [id, name] : places)
      if (name == field.AsString()) return id;
    return 0;
  }
  void SetLinkedRecordId(TField& field, int32_t id) override { field.SetAsString(places[id]); }

  bool hasDatabase = true;
  int32_t session = 0, cursor = 0, relation = 0;
  int32_t level = 5;
  int disabled = 0;
  std::map<std::string, TVlnFieldRole> roles;
  std::map<int32_t, std::string> places{{7, "Bonn"}, {9, "Köln"}};
};

// Holds two separate stores: a real table behind session, relation and cursor, which file
// transfers work on, and the in-memory rows of engine, which data-set transfers work on. A check
// that nothing moved therefore has to look at both.
class BatchMoveTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    session = Connected(0);
    const std::vector<uint8_t> header = HeaderRecord("Leute");
    const std::vector<uint8_t> columns = ColumnRecords({{"Name", 1, 10}, {"Age", 16}, {"Id", 9, 1}});
    ASSERT_EQ(VlnCreateTable(session, header.data(), nullptr, 3, columns.data(), 0, nullptr, 0, nullptr, 0, nullptr), 0)
        << LastError(session);
    relation = VlnOpenTable(session, Wide("Leute").data(), nullptr, 15, 0, 0);
    ASSERT_GT(relation, 0);
    cursor = VlnOpenCursor(relation, "c");
    ASSERT_GT(cursor, 0);
    // Handing over the real handles lets the batch move reach the engine table through this data
    // set, although none of that table's rows appear in engine's own memory.
    engine.session = session;
    engine.cursor = cursor;
    engine.relation = relation;
    // Makes the third column refuse mapped imports; the check cases for "$3=$2" and "Id=Age"
    // depend on it.
    engine.roles["Id"] = TVlnFieldRole::AutoInc;
    move.SetName("Mover");
    move.SetVlnDataSet(&engine);
  }
  void TearDown() override {
    // The data set closes before the base fixture tears down, in the reverse order of SetUp.
    engine.Close();
    ApiTest::TearDown();
  }
  // Writes through the cursor's accessor straight into the table and leaves column 3 unset; the
  // exports below show it numbered 1, 2, 3 in the order of appending. A failed ASSERT leaves just
  // this helper, so the calling test would go on.
  void AddRow(const std::u16string& name, const std::u16string& age) {
    TVlnAccessor& a = VlnGetCursor(cursor)->Accessor();
    ASSERT_GE(a.Append(), 0);
    ASSERT_GE(a.SetFieldAsWideString(1, name, true), 0);
    ASSERT_GE(a.SetFieldAsWideString(2, age, true), 0);
    ASSERT_GE(a.Post(), 0);
  }
  // Reads the table back with an accessor of its own instead of the cursor's, one string a row
  // with the columns joined by "|", such as "Anna|1|1". The walk ends on a negative status or when
  // there is no current record, so an empty table gives an empty list.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    TVlnCursor* c = VlnGetCursor(cursor);
    TVlnAccessor reader(c->Session()->GetSessionNumber(), "rows", c->Slot());
    for (int16_t s = reader.First(); s >= 0 && reader.CurrentRecord() > 0; s = reader.Next()) {
      std::string row;
      for (int col = 1; col <= 3; ++col) {
        std::u16string text;
        reader.GetFieldText(col, text);
        row += (col > 1 ? "|" : "") + hvWideToUtf8(text);
      }
      rows.push_back(row);
    }
    return rows;
  }
  // Returns a marker text when nothing was raised, so a missing error shows up as an ordinary text
  // mismatch. Exceptions that are not an EDatabaseError pass through and fail the test by
  // themselves.
  std::string Message(const std::function<void()>& action) {
    try {
      action();
    } catch (const EDatabaseError& e) {
      return e.what();
    }
    return "(no error)";
  }

  int32_t session = 0, relation = 0, cursor = 0;
  EngineDataSet engine{{{"Name", ftString, 10}, {"Age", ftInteger}, {"Id", ftInteger}}};
  // Declared after engine and therefore destroyed before it, while the data set it points to still
  // exists.
  TVlnBatchMove move;
};

TEST_F(BatchMoveTest, EveryCheckRaisesItsMessageBeforeMovingAnything) {
  WriteTestFile(temp.File("in.txt"), "A;1\r\nB;2\r\n");
  TMemoryDataSet plain({{"Name", ftString, 10}, {"Age", ftInteger}, {"Id", ftInteger}});
  // One case is a step that spoils an otherwise reset state, and the exact message Execute must
  // then raise.
  struct Case {
    std::function<void()> arrange;
    std::string message;
  };
  const std::vector<Case> cases = {
      {[&] { move.SetVlnDataSet(nullptr); }, "No VorlaneDB data set defined for batch move Mover."},
      {[&] { move.SetVlnDataSet(&plain); }, "No VorlaneDB data set defined for batch move Mover."},
      {[&] { engine.hasDatabase = false; }, "VorlaneDB data set Leute must be open or have database set."},
      {[&] { engine.Open(); }, "Mover: Either FileName or DataSet must be set for batch move."},
      {[&] { move.FileName = temp.File("in.txt"); }, "VorlaneDB data set Leute is not open."},
      {[&] {
         // The open data set and the file name get this case past the checks of the cases above,
         // so that the format is what fails. The later cases are built the same way.
         engine.Open();
         move.FileName = temp.File("out");
         move.Direction = bmdExport;
         move.FileType = static_cast<TVlnTableFormat>(4);
       },
       "Cannot export to this data format."},
      {[&] {
         engine.Open();
         move.FileName = temp.File("in.txt");
         // The export test writes this same format successfully; it is the import direction that
         // refuses it.
         move.FileType = tffMyBase;
       },
       "Cannot import from this table format."},
      {[&] {
         engine.Open();
         move.FileName = temp.File("in.txt");
         move.FileType = tffSDF;
         // The first mapping is valid, so the second must be the one reported. Its leading blank
         // is trimmed, as the quoted name in the message shows.
         move.SetMappings({"Name = $1", " Gibtsnicht = $2"});
       },
       "Wrong target column name 'Gibtsnicht'"},
      {[&] {
         engine.Open();
         move.FileName = temp.File("in.txt");
         move.FileType = tffSDF;
         // Without the "$" the 2 is no position but a column name, and no column has that name.
         move.SetMappings({"Name = 2"});
       },
       "Wrong source column name '2'"},
      {[&] {
         engine.Open();
         move.FileName = temp.File("in.txt");
         move.FileType = tffSDF;
         // "$3" is the third column, Id, which has the AutoInc role, so the rule holds for a
         // target given by position as well as by name.
         move.SetMappings({"$3=$2"});
       },
       "Must not import into AutoInc field \"$2\" if property RecalcAutoInc is set"},
      {[&] {
         engine.Open();
         plain.Open();
         move.SetDataSet(&plain);
         move.Direction = bmdExport;
         move.Mode = tbmUpdate;
       },
       "Export to non-VorlaneDB table only works in append mode"},
      {[&] {
         engine.Open();
         // The plain data set stays closed here, because the loop closes it before each
         // arrangement.
         move.SetDataSet(&plain);
       },
       "Source data set must be open for the batch move"},
      {[&] {
         engine.Open();
         plain.Open();
         move.SetDataSet(&plain);
         move.SetMappings({"Nix=Name"});
       },
       "Unknown target column name \"Nix\"."},
      {[&] {
         engine.Open();
         plain.Open();
         move.SetDataSet(&plain);
         // "$9" is read as position 9, which lies beyond the three columns; the message quotes it
         // as written.
         move.SetMappings({"Name=$9"});
       },
       "Unknown source column name \"$9\"."},
      {[&] {
         engine.Open();
         plain.Open();
         move.SetDataSet(&plain);
         move.SetMappings({"Id=Age"});
       },
       "VlnBatchMove cannot assign to AutoInc field \"Id\", if property RecalcAutoInc is set"},
  };
  // One row gives an import something to move, so a check that came too late would show as a row
  // in engine. The row outlasts the closing and opening in the loop, which is why the plain count
  // must stay 1.
  plain.AddRow({Text("P"), Number(1), Number(1)});
  for (const Case& c : cases) {
    // Everything an arrangement may have changed is put back first; otherwise the fault of one
    // case would hide the check that the next one aims at.
    move.SetVlnDataSet(&engine);
    move.FileName.clear();
    move.SetDataSet(nullptr);
    move.Direction = bmdImport;
    move.FileType = tffDBase;
    move.Mode = tbmAppend;
    move.SetMappings({});
    engine.hasDatabase = true;
    engine.Close();
    plain.Close();
    c.arrange();
    EXPECT_EQ(Message([&] { move.Execute(); }), c.message);
    EXPECT_TRUE(Rows().empty()) << c.message;
    EXPECT_EQ(engine.RowCount(), 0) << c.message;
    EXPECT_EQ(plain.RowCount(), 1) << c.message;
    EXPECT_EQ(engine.disabled, 0) << c.message;
  }
}

TEST_F(BatchMoveTest, FileExportWithFilterProgressAndStop) {
  for (int i = 1; i <= 10; ++i) AddRow(u"N" + hvAsciiToWide(std::to_string(i)), hvAsciiToWide(std::to_string(i)));
  engine.Open();
  std::vector<int> percents;
  bool stopAtHalf = false;
  move.OnProgress = [&](TObject* sender, uint8_t percent, bool& stop) {
    EXPECT_EQ(sender, &move);
    percents.push_back(percent);
    if (stopAtHalf && percent >= 50) stop = true;
  };
  move.Direction = bmdExport;
  move.FileType = tffSDF;
  move.Separator = ';';
  move.Quote = '"';
  move.FileName = temp.File("out.txt");
  move.SetFilter(u"Age > 7");
  // Progress follows the ten records of the table and not the three that pass the filter: 0, 10
  // and so on up to 100, then 100 once more at the end.
  move.Execute();
  EXPECT_EQ(move.MovedCount, 3);
  EXPECT_EQ(ReadTestFile(temp.File("out.txt")), "\"N8\";\"8\";\"8\"\r\n\"N9\";\"9\";\"9\"\r\n\"N10\";\"10\";\"10\"\r\n");
  // Every tenth of the records, rounded, from 0 to 100.
  EXPECT_EQ(percents, (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 100}));

  // Stop set by the handler ends the export; the rows written count.
  stopAtHalf = true;
  // An empty text removes the filter, so all ten records are due; the handler stops at 50 percent,
  // which leaves five rows written.
  move.SetFilter(u"");
  move.Execute();
  EXPECT_EQ(move.MovedCount, 5);
  // The file starts with N1, where the filtered export had started with N8, so the second export
  // replaced the old content instead of adding to it.
  EXPECT_EQ(ReadTestFile(temp.File("out.txt")).substr(0, 9), "\"N1\";\"1\";");

  // An XML data packet.
  stopAtHalf = false;
  move.FileType = tffMyBase;
  move.FileName = temp.File("out.xml");
  move.Execute();
  EXPECT_EQ(move.MovedCount, 10);
  // A file the engine cannot write: its error with the context.
  move.FileName = temp.File("fehlt/out.xml");
  try {
    move.Execute();
    ADD_FAILURE() << "no error";
  } catch (const EVorlaneDBError& e) {
    EXPECT_EQ(e.ErrorCode, -204);
    // rfind with position 0 can match at the start alone, which makes it a prefix test; the text
    // that follows the context is left open.
    EXPECT_EQ(std::string(e.what()).rfind("Exporting from table \"Leute\" into file \"" + temp.File("fehlt/out.xml") +
                                              "\": Export fehlgeschlagen. ",
                                          0),
              0u)
        << e.what();
  }
  move.FileName = temp.File("out.xml");
  const std::string packet = ReadTestFile(temp.File("out.xml"));
  EXPECT_EQ(packet.rfind("<?xml", 0), 0u) << packet;
  EXPECT_NE(packet.find("<ROW RowState=\"4\" Name=\"N10\" Age=\"10\" Id=\"10\" />"), std::string::npos) << packet;
  EXPECT_EQ(engine.disabled, 0);
}

TEST_F(BatchMoveTest, FileImportWithDollarMappingsAndItsFailures) {
  engine.Open();
  WriteTestFile(temp.File("in.txt"), "1;Anna\r\n2;Bernd\r\n");
  move.FileName = temp.File("in.txt");
  move.FileType = tffSDF;
  move.Separator = ';';
  // The file has the age first and the name second, so the two mappings cross over. Blanks around
  // "=" do not matter.
  move.SetMappings({"Name = $2", "Age=$1"});
  move.Execute();
  EXPECT_EQ(move.MovedCount, 2);
  // Id has no mapping, yet it holds 1 and 2: the table numbers the imported rows itself.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Anna|1|1", "Bernd|2|2"}));

  // A stop during an import ends it through the session's abort flag.
  move.OnProgress = [](TObject*, uint8_t, bool& stop) { stop = true; };
  // Unlike an export, which ends quietly with the rows written so far, a stopped import surfaces
  // as an exception; Reason 114 tells it apart from other failures under -205.
  try {
    move.Execute();
    ADD_FAILURE() << "no error";
  } catch (const EVorlaneDBError& e) {
    EXPECT_EQ(e.ErrorCode, -205);
    EXPECT_EQ(e.Reason, 114);
    EXPECT_EQ(std::string(e.what()).rfind("Importing from file " + temp.File("in.txt") + " into table Leute: ", 0), 0u)
        << e.what();
  }
  // Without this the handler would still be asking for a stop, and the next failure, which has the
  // same error code, could not be put down to the absent file.
  move.OnProgress = nullptr;

  // A file that is not there: the engine's error with the context.
  move.FileName = temp.File("fehlt.txt");
  try {
    move.Execute();
    ADD_FAILURE() << "no error";
  } catch (const EVorlaneDBError& e) {
    EXPECT_EQ(e.ErrorCode, -205);
    EXPECT_EQ(std::string(e.what()).rfind("Importing from file " + temp.File("fehlt.txt") + " into table Leute: ", 0),
              0u)
        << e.what();
  }

  // A data set without a table cursor.
  engine.cursor = 0;
  move.Direction = bmdExport;
  move.FileName = temp.File("x.txt");
  EXPECT_EQ(Message([&] { move.Execute(); }),
            "Mover: \"Leute\" must be an open database table (not a result set and not a detail table).");
  EXPECT_EQ(engine.disabled, 0);
}

TEST(BatchMoveReferences, FreedDataSetsAreForgotten) {
  TVlnBatchMove move;
  move.SetName("Mover");
  auto engine = std::make_unique<EngineDataSet>(std::vector<TMemoryDataSet::Column>{{"Name", ftString, 10}});
  auto plain = std::make_unique<TMemoryDataSet>(std::vector<TMemoryDataSet::Column>{{"Name", ftString, 10}});
  move.SetVlnDataSet(engine.get());
  move.SetDataSet(plain.get());
  engine.reset();
  EXPECT_EQ(move.VlnDataSet(), nullptr);
  // Freeing one data set must clear its own side and leave the other reference alone.
  EXPECT_EQ(move.DataSet(), plain.get());
  plain.reset();
  EXPECT_EQ(move.DataSet(), nullptr);
  try {
    // With both sides forgotten, Execute must report the absent data set as usual instead of
    // following a pointer to a freed object.
    move.Execute();
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "No VorlaneDB data set defined for batch move Mover.");
  }
  // The same data set on both sides, freed after the move was pointed
  // elsewhere on one side: still forgotten on the other.
  TMemoryDataSet other({{"Name", ftString, 10}});
  auto both = std::make_unique<TMemoryDataSet>(std::vector<TMemoryDataSet::Column>{{"Name", ftString, 10}});
  move.SetVlnDataSet(both.get());
  move.SetDataSet(both.get());
  move.SetVlnDataSet(&other);
  both.reset();
  EXPECT_EQ(move.DataSet(), nullptr);
  // The new reference must survive the freeing of the old one. As other is declared after move, it
  // is destroyed first, so the end of this test relies on the same forgetting.
  EXPECT_EQ(move.VlnDataSet(), &other);
}

// Needs no engine session: both sides are rows in memory, and the roles set here are what makes
// the batch move treat Ort, Tags and Id in their special ways.
class DataSetMoveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.roles = {{"Ort", TVlnFieldRole::Link}, {"Tags", TVlnFieldRole::Relation}, {"Id", TVlnFieldRole::AutoInc}};
    move.SetVlnDataSet(&engine);
    move.SetDataSet(&plain);
  }
  void TearDown() override {
    engine.Close();
    plain.Close();
  }
  EngineDataSet engine{{{"Name", ftString, 10}, {"Ort", ftString, 10}, {"Tags", ftString, 10}, {"Id", ftInteger}}};
  TMemoryDataSet plain{{{"Name", ftString, 10}, {"Ort", ftString, 10}, {"Tags", ftString, 10}, {"Id", ftInteger}}};
  TVlnBatchMove move;
};

TEST_F(DataSetMoveTest, ExportTurnsLinksIntoIdsAndReportsProgress) {
  engine.AddRow({Text("Anna"), Text("Bonn"), Text("a,b"), Number(1)});
  engine.AddRow({Text("Bernd"), Text("Köln"), Text("c"), Number(2)});
  engine.AddRow({Text("Carl"), Text("Bonn"), Null(), Number(3)});
  engine.Open();
  plain.Open();
  std::vector<int> percents;
  move.OnProgress = [&](TObject*, uint8_t percent, bool&) { percents.push_back(percent); };
  move.Direction = bmdExport;
  move.Execute();
  EXPECT_EQ(move.MovedCount, 3);
  // One report comes before the first row and one after each row, with the fraction cut off: 1 of
  // 3 gives 33 and 2 of 3 gives 66.
  EXPECT_EQ(percents, (std::vector<int>{0, 33, 66, 100}));
  ASSERT_EQ(plain.RowCount(), 3);
  // The link travels as its record id, the relation stays empty; a plain
  // target's integer takes the id.
  EXPECT_EQ(VlnVarToStr(plain.RowValue(0, 1)), "7");
  EXPECT_EQ(VlnVarToStr(plain.RowValue(1, 1)), "9");
  EXPECT_TRUE(VlnVarIsNull(plain.RowValue(0, 2)) || VlnVarIsEmpty(plain.RowValue(0, 2)));
  EXPECT_EQ(VlnVarToStr(plain.RowValue(2, 3)), "3");

  // By value, with "$n" mappings, and stopped from the handler.
  plain.Close();
  TMemoryDataSet second({{"Wer", ftString, 10}, {"Wo", ftString, 10}});
  second.Open();
  move.SetDataSet(&second);
  move.LinksAsIds = false;
  // "$1 = $1" puts Name into Wer by position and "Wo=Ort" goes by name, so one list may mix both
  // forms.
  move.SetMappings({"$1 = $1", "Wo=Ort"});
  percents.clear();
  move.OnProgress = [&](TObject*, uint8_t percent, bool& stop) {
    percents.push_back(percent);
    // The report of 66 is the first to reach 60 and comes after the second row, hence two rows
    // moved and no report of 100.
    stop = percent >= 60;
  };
  move.Execute();
  EXPECT_EQ(move.MovedCount, 2);
  EXPECT_EQ(percents, (std::vector<int>{0, 33, 66}));
  ASSERT_EQ(second.RowCount(), 2);
  EXPECT_EQ(hvWideToUtf8(second.RowValue(1, 0).Str), "Bernd");
  EXPECT_EQ(hvWideToUtf8(second.RowValue(1, 1).Str), "Köln");
  second.Close();
}

TEST_F(DataSetMoveTest, ImportSetsLinksByIdAndEmptiesNullTextsOfOldLevels) {
  // The link column holds the record id 9, the same form an export with LinksAsIds writes, and
  // must arrive as "Köln".
  plain.AddRow({Null(), Number(9), Text("x"), Number(5)});
  plain.Open();
  engine.Open();
  engine.level = 3;
  move.Direction = bmdImport;
  // No mappings are set, and the AutoInc column Id then raises no error, unlike the explicit
  // "Id=Age" among the checks.
  move.Execute();
  EXPECT_EQ(move.MovedCount, 1);
  ASSERT_EQ(engine.RowCount(), 1);
  // A null text of a level-3 table is stored as an empty text.
  EXPECT_EQ(engine.RowValue(0, 0).VType, ValueType::String);
  EXPECT_TRUE(engine.RowValue(0, 0).Str.empty());
  EXPECT_EQ(hvWideToUtf8(engine.RowValue(0, 1).Str), "Köln");
  EXPECT_TRUE(VlnVarIsNull(engine.RowValue(0, 2)) || VlnVarIsEmpty(engine.RowValue(0, 2)));
  EXPECT_EQ(engine.disabled, 0);
}

}  // namespace
