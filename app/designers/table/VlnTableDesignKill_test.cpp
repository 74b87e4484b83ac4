// A restructure started in the designer or the full-text wizard never loses
// the table, whenever the process dies.  A program of its own
// (testdata/TableDesignKillChild.cpp) works the window offscreen and
// presses the button that starts the restructure; it is killed at random
// moments.  After every kill the table opens in the old layout or the new
// one with every record and memo, the engine's integrity check finds
// nothing, and no file of the restructure or its swap is left.
//
// VLN_DESIGN_KILL_ROUNDS sets the number of kills (default 6),
// VLN_DESIGN_KILL_ROWS the size of the table (default 300; the designer's
// full run is 10000).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "components/table/VlnTable.h"
#include "components/testsupport/EngineDataSet.h"
#include "engine/api/VlnApiDispatch.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "foundation/testsupport/EnvironmentCount.h"
#include "platform/testsupport/KillLoop.h"
#include "platform/testsupport/hvTestProcess.h"

using DataTable = VlnDataSet::TVlnTable;

namespace {

std::string ChildProgram() {
  const char* bin = std::getenv("VLN_TEST_BIN_DIR");
  return std::string(bin != nullptr ? bin : ".") + "/vln_table_design_kill_child";
}

std::string MemoOf(int64_t id) { return "Notiz über " + std::to_string(id) + std::string(id % 7 * 30, 'x'); }

}  // namespace

class TableDesignKillTest : public EngineDataSetTest {
 protected:
  void SetUp() override {
    EngineDataSetTest::SetUp();
    rows_ = EnvironmentCount("VLN_DESIGN_KILL_ROWS", 300);
    rounds_ = EnvironmentCount("VLN_DESIGN_KILL_ROUNDS", 6);
  }

  std::unique_ptr<DataTable> Table(const std::string& name) {
    auto table = std::make_unique<DataTable>();
    table->SetDatabaseName("Db");
    table->SetTableName(name);
    return table;
  }

  // The child: the kill program in the given mode on this database.  The
  // test's own connection goes first: it would hold the table.
  std::function<int(ThvChildProcess&)> Child(const std::vector<std::string>& mode) {
    database->SetConnected(false);
    std::vector<std::string> args{ChildProgram()};
    args.insert(args.end(), mode.begin(), mode.end());
    args.insert(args.begin() + 2, DatabasePath(0));
    return [args](ThvChildProcess& self) {
      self.Exec(args);
      return 127;
    };
  }

  // The files a restructure builds beside the table or sets aside in its
  // swap; none may be left once the table was opened again.
  std::string Leftovers() {
    std::string found;
    for (const auto& entry : std::filesystem::directory_iterator(DatabasePath(0))) {
      const std::string name = entry.path().filename().string();
      for (const char* mark : {"~$", "~#", ".$r0", ".$r1", ".$r2", ".$$i"})
        if (name.find(mark) != std::string::npos) found += name + " ";
    }
    return found;
  }

  // The engine's integrity check of the open table: its first finding,
  // empty when it found none.
  std::string IntegrityOf(DataTable& table) {
    TVlnLocalSession* session = VlnApi::LocalSession(Session());
    const int16_t results = session->CreateCheckResults(table.RelationHandle() & 0xFF);
    if (results <= 0) return "the check failed with " + std::to_string(results);
    TVlnRelation* findings = session->GetRelation(results);
    std::string first;
    if (findings->GetRecordCount() > 0) {
      std::vector<uint8_t> record(static_cast<size_t>(findings->GetRecordSize()), 0);
      findings->ReadRecord(1, record.data());
      findings->GetFieldAsString(record.data(), 5, first);
      first = std::to_string(findings->GetRecordCount()) + " findings, first: " + first;
    }
    session->DropTable(results, false);
    return first;
  }

  // A fresh connection, so that nothing the test process read before the
  // kill stands in for what is on disk now.
  void Reconnect() {
    database->SetConnected(false);
    database->SetConnected(true);
  }

  int rows_ = 0;
  int rounds_ = 0;
};

// "Kunden" at level 3: Nr (AutoNummer), Name, Ort, Betrag, Alt, Notiz
// (memo); the designer renames Name, converts Alt between integer and
// text and adds or drops "Neu", back and forth.
TEST_F(TableDesignKillTest, DesignerRestructureKilledLeavesTheOldTableOrTheNewOne) {
  {
    auto table = Table("Kunden");
    table->SetTableLevel(3);
    auto& defs = table->FieldDefsVln();
    defs.Add("Nr", dtAutoInc, false, 0).Specification = "Name";
    defs.Add("Name", dtString, false, 20);
    defs.Add("Ort", dtString, false, 20);
    defs.Add("Betrag", dtFloat, false, 0);
    defs.Add("Alt", dtInteger, false, 0);
    defs.Add("Notiz", dtMemo, false, 0);
    table->CreateTable();
    table->Open();
    for (int i = 1; i <= rows_; ++i) {
      table->Append();
      table->FieldByName("Name")->SetAsString("Name " + std::to_string(i));
      table->FieldByName("Ort")->SetAsString("Ort " + std::to_string(i % 7));
      table->FieldByName("Betrag")->SetAsFloat(i * 1.5);
      table->FieldByName("Alt")->SetAsInteger(i * 10);
      table->FieldByName("Notiz")->SetAsString(MemoOf(i));
      table->Post();
    }
  }
  KillLoop loop;
  loop.child = [this](char layout) { return Child({"designer", std::string(1, layout)}); };
  loop.inspect = [this](int, std::string& problem) -> char {
    Reconnect();
    auto table = Table("Kunden");
    try {
      table->Open();
    } catch (const std::exception& e) {
      problem = std::string("the table does not open: ") + e.what();
      return 0;
    }
    const char layout = table->FindField("Name") != nullptr && table->FindField("Neu") == nullptr         ? 'A'
                        : table->FindField("Kundenname") != nullptr && table->FindField("Neu") != nullptr ? 'B'
                                                                                                          : 0;
    const TVlnDataType alt = table->FieldDefsVln().GetByName("Alt").DataTypeVln();
    if (layout == 0 || alt != (layout == 'A' ? dtInteger : dtString)) {
      problem = "a layout of neither kind, " + std::to_string(table->FieldDefsVln().Count()) + " columns";
      return 0;
    }
    const char* name = layout == 'A' ? "Name" : "Kundenname";
    std::set<int64_t> seen;
    for (table->First(); !table->Eof(); table->Next()) {
      const int64_t id = table->FieldByName("Nr")->AsInteger();
      if (table->FieldByName(name)->AsString() != "Name " + std::to_string(id) ||
          table->FieldByName("Ort")->AsString() != "Ort " + std::to_string(id % 7) ||
          table->FieldByName("Betrag")->AsFloat() != id * 1.5 ||
          table->FieldByName("Alt")->AsString() != std::to_string(id * 10) ||
          table->FieldByName("Notiz")->AsString() != MemoOf(id)) {
        problem = "record " + std::to_string(id) + " reads " + table->FieldByName(name)->AsString();
        return 0;
      }
      seen.insert(id);
    }
    if (static_cast<int>(seen.size()) != rows_ || *seen.begin() != 1 || *seen.rbegin() != rows_) {
      problem = std::to_string(seen.size()) + " records";
      return 0;
    }
    problem = IntegrityOf(*table);
    if (problem.empty() && !Leftovers().empty()) problem = "left behind: " + Leftovers();
    return problem.empty() ? layout : 0;
  };
  KillLoopResult result;
  RunKillLoop(loop, rounds_, 'A', result);
  if (HasFatalFailure()) return;
  std::printf("[ kill     ] %d kills of the designer's restructure of %d records (%lld ms): %d after it, %d before\n",
              rounds_, rows_, static_cast<long long>(result.length.count() / 1000), result.changed, result.kept);
}

// "Texte": Nr (AutoNummer), Titel, Text (memo).  The wizard creates the
// keyword table "Worte", adds the relation column "Stichwörter" and builds
// the index; after each round the test takes column and keyword table
// away again, so that every round starts the same.
TEST_F(TableDesignKillTest, WizardRelationColumnKilledLeavesTheOldTableOrTheNewOne) {
  {
    auto table = Table("Texte");
    table->SetTableLevel(3);
    table->FieldDefsVln().Add("Nr", dtAutoInc, false, 0);
    table->FieldDefsVln().Add("Titel", dtString, false, 40);
    table->FieldDefsVln().Add("Text", dtMemo, false, 0);
    table->CreateTable();
    table->Open();
    for (int i = 1; i <= rows_; ++i) {
      table->Append();
      table->FieldByName("Titel")->SetAsString("Titel " + std::to_string(i % 50));
      table->FieldByName("Text")->SetAsString(MemoOf(i));
      table->Post();
    }
  }
  int built = 0, before = 0, orphans = 0;
  KillLoop loop;
  loop.child = [this](char) { return Child({"wizard"}); };
  loop.inspect = [&](int, std::string& problem) -> char {
    Reconnect();
    auto table = Table("Texte");
    try {
      table->Open();
    } catch (const std::exception& e) {
      problem = std::string("the table does not open: ") + e.what();
      return 0;
    }
    const bool linked = table->FieldDefsVln().Find("Stichwörter") != nullptr;
    if (table->FieldDefsVln().Count() != (linked ? 4 : 3)) {
      problem = std::to_string(table->FieldDefsVln().Count()) + " columns";
      return 0;
    }
    std::set<int64_t> seen;
    for (table->First(); !table->Eof(); table->Next()) {
      const int64_t id = table->FieldByName("Nr")->AsInteger();
      if (table->FieldByName("Titel")->AsString() != "Titel " + std::to_string(id % 50) ||
          table->FieldByName("Text")->AsString() != MemoOf(id)) {
        problem = "record " + std::to_string(id) + " reads " + table->FieldByName("Titel")->AsString();
        return 0;
      }
      seen.insert(id);
    }
    if (static_cast<int>(seen.size()) != rows_ || *seen.begin() != 1 || *seen.rbegin() != rows_) {
      problem = std::to_string(seen.size()) + " records";
      return 0;
    }
    problem = IntegrityOf(*table);
    if (problem.empty() && !Leftovers().empty()) problem = "left behind: " + Leftovers();
    if (!problem.empty()) return 0;
    auto keywords = Table("Worte");
    const bool keywordTable = keywords->Exists();
    (linked ? built : before)++;
    // A kill between the keyword table and the relation column leaves the
    // new keyword table alone; the table itself is untouched then.
    if (!linked && keywordTable) ++orphans;
    if (linked) {
      table->FieldDefsVln().Delete(table->FieldDefsVln().IndexOf("Stichwörter"));
      table->AlterTable();
    }
    if (keywordTable) keywords->DeleteTable();
    return 'A';
  };
  KillLoopResult result;
  RunKillLoop(loop, rounds_, 'A', result);
  if (HasFatalFailure()) return;
  std::printf(
      "[ kill     ] %d kills of the wizard's new index on %d records (%lld ms): %d after the relation column, "
      "%d before (%d with the keyword table alone)\n",
      rounds_, rows_, static_cast<long long>(result.length.count() / 1000), built - 1, before, orphans);
}
