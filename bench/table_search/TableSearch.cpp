// The table component's searches beside SQLite doing the same work:
// Locate on a table of many rows without and with an index on the key, an
// SQL filter over all of them, and stepping through masters with their
// details.  Prints the times and the ratios.
//
// Usage: table_search [rows] [masters] (default 1,000,000 and 10,000).
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/flat_support/BenchRows.h"
#include "components/base/DataSource.h"
#include "components/database/VlnDatabase.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnApiDispatch.h"
#include "engine/api/VlnEngineApi.h"
#include "engine/relations/table/VlnTable.h"

namespace {

using BenchRows::Seconds;

// Loads the same rows into a component table in a temporary database folder and into an in-memory
// SQLite database, then times pairs of equal searches and prints one line for each pair. Loading
// and index building happen outside the timed lambdas, so the figures cover only the searches. The
// steps build on one another: Locate runs before and after the index is added, the filter then
// works on that indexed table, and the linked tables come last. Record counts from both sides are
// compared, so a quick but different answer is reported.
void Report(const char* what, double engine, double lite) {
  // The ratio is component time over SQLite time: 2.00 means the component took twice as long. A
  // SQLite time of zero prints 0.00 instead of dividing by it.
  std::printf("%-40s component %8.3f s   SQLite %8.3f s   ratio %6.2f\n", what, engine, lite,
              lite > 0 ? engine / lite : 0.0);
}

TVlnVariant Text(const std::string& text) {
  TVlnVariant v;
  VlnVarSetAnsiString(v, text, false);
  return v;
}

// Fills the table straight through the engine table: the bench measures
// searching, not appending.
void Fill(int32_t session, int32_t relation, int32_t rows, const std::function<void(TVlnTable&, uint8_t*, int32_t)>& put) {
  // Only the low eight bits of the handle select the relation in the session: a handle of 0x0103
  // would look up relation 3.
  auto* table = dynamic_cast<TVlnTable*>(VlnApi::LocalSession(session)->GetRelation(relation & 0xFF));
  std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()), 0);
  // The lock is taken once around the whole loop, not once for each row.
  table->WriteLock();
  for (int32_t i = 0; i < rows; ++i) {
    // One buffer serves all rows, so what the previous row left in it is cleared before put writes
    // the next.
    std::fill(record.begin(), record.end(), uint8_t{0});
    put(*table, record.data(), i);
    table->AppendRecord(record.data(), nullptr);
  }
  table->ReleaseWriteLock();
}

void Lite(sqlite3* lite, const std::string& sql) { sqlite3_exec(lite, sql.c_str(), nullptr, nullptr, nullptr); }

}  // namespace

int main(int argc, char** argv) {
  const int32_t rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const int32_t masters = argc > 2 ? std::atoi(argv[2]) : 10000;
  constexpr int32_t kDetailsPerMaster = 10;
  // mkdtemp writes the folder's real name over the X characters, so this must be a writable array
  // and not a pointer to a literal.
  char pattern[] = "/tmp/vln_table_search_XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const std::string folder = pattern;
  const std::string path = folder + "/db";

  VlnStartEngineInterface();
  BenchRows::CreateDatabase(path);
  {
    // The enclosing block ends the life of the database, the tables and the data source before the
    // engine is shut down and the folder is removed.
    TVlnDatabase database;
    database.SetDatabaseName("Bench");
    database.SetLocation(path);
    database.SetConnected(true);
    const int32_t session = database.SessionHandle();
    sqlite3* lite = nullptr;
    sqlite3_open(":memory:", &lite);

    // The table is created but not opened: Fill first writes to it through a separate engine
    // handle.
    auto makeTable = [&](const std::string& name, const std::vector<std::pair<std::string, TVlnDataType>>& fields) {
      auto table = std::make_unique<VlnDataSet::TVlnTable>();
      table->SetDatabaseName("Bench");
      table->SetTableName(name);
      table->SetTableLevel(5);
      for (const auto& [field, type] : fields) table->FieldDefsVln().Add(field, type, false, type == dtString ? 20 : 0);
      table->CreateTable();
      return table;
    };

    // Rows(Name, Nr): every name once.
    auto data = makeTable("Rows", {{"Name", dtString}, {"Nr", dtInteger}});
    // Field numbers start at 1 in the order of the definitions, so Name is 1 and Nr is 2.
    Fill(session, database.OpenTableWithLinks(u"Rows", u"", 15, 0), rows, [](TVlnTable& t, uint8_t* r, int32_t i) {
      t.PutStringOf(r, 1, "Name" + std::to_string(i), false);
      t.PutIntegerOf(r, 2, i, false);
    });
    Lite(lite, "CREATE TABLE Rows(Name TEXT, Nr INTEGER)");
    // Without a surrounding transaction SQLite would commit every insert on its own.
    Lite(lite, "BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(lite, "INSERT INTO Rows VALUES(?, ?)", -1, &insert, nullptr);
    for (int32_t i = 0; i < rows; ++i) {
      const std::string name = "Name" + std::to_string(i);
      // SQLite makes its own copy of the text, because name lives only for one pass of the loop.
      sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(insert, 2, i);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Lite(lite, "COMMIT");
    data->Open();

    // The last row is the worst case for a search without an index: with 1,000,000 rows it is
    // Name999999, and LIMIT 1 cannot end the scan early.
    const std::string last = "Name" + std::to_string(rows - 1);
    // The statement is prepared anew on each call, so the second run is planned with the index
    // that exists by then. Preparing is part of the measured time.
    auto liteFind = [&] {
      sqlite3_stmt* query = nullptr;
      sqlite3_prepare_v2(lite, "SELECT Nr FROM Rows WHERE Name = ? LIMIT 1", -1, &query, nullptr);
      sqlite3_bind_text(query, 1, last.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(query);
      sqlite3_finalize(query);
    };
    bool found = false;
    double engine = Seconds([&] { found = data->Locate("Name", {Text(last)}, 0); });
    Report("Locate, no index", engine, Seconds(liteFind));
    if (!found) std::printf("  (the component did not find %s)\n", last.c_str());

    data->AddIndex("ByName", "Name", 0);
    data->SetIndexName("ByName");
    Lite(lite, "CREATE INDEX ByName ON Rows(Name)");
    engine = Seconds([&] { found = data->Locate("Name", {Text(last)}, 0); });
    Report("Locate, index on the key", engine, Seconds(liteFind));

    int32_t engineCount = 0, liteCount = 0;
    engine = Seconds([&] {
      // The text is set while filtering is still off, so the switch to filtered does the work
      // once. With 1,000,000 rows the filter keeps 1000 to 1999, 10000 to 19999 and 100000 to
      // 199999, which makes 111,000 records.
      data->SetFilterText("Nr >= 1000 AND Name LIKE 'Name1%'");
      data->SetFiltered(true);
      engineCount = data->RecordCount();
    });
    const double liteFilter = Seconds([&] {
      sqlite3_stmt* query = nullptr;
      sqlite3_prepare_v2(lite, "SELECT count(*) FROM Rows WHERE Nr >= 1000 AND Name LIKE 'Name1%'", -1, &query,
                         nullptr);
      if (sqlite3_step(query) == SQLITE_ROW) liteCount = sqlite3_column_int(query, 0);
      sqlite3_finalize(query);
    });
    Report("SQL filter and its count", engine, liteFilter);
    if (engineCount != liteCount) std::printf("  (counts differ: %d and %d)\n", engineCount, liteCount);
    data->Close();

    // Kunden(Nr) and Posten(KundeNr, Text), details in master order.
    auto customers = makeTable("Kunden", {{"Nr", dtInteger}});
    Fill(session, database.OpenTableWithLinks(u"Kunden", u"", 15, 0), masters,
         [](TVlnTable& t, uint8_t* r, int32_t i) { t.PutIntegerOf(r, 1, i, false); });
    auto items = makeTable("Posten", {{"KundeNr", dtInteger}, {"Text", dtString}});
    Fill(session, database.OpenTableWithLinks(u"Posten", u"", 15, 0), masters * kDetailsPerMaster,
         [](TVlnTable& t, uint8_t* r, int32_t i) {
           // Integer division gives each master ten details in a row: items 0 to 9 belong to
           // master 0, items 10 to 19 to master 1.
           t.PutIntegerOf(r, 1, i / kDetailsPerMaster, false);
           t.PutStringOf(r, 2, "Posten" + std::to_string(i), false);
         });
    items->AddIndex("ByKunde", "KundeNr", 0);
    Lite(lite, "CREATE TABLE Posten(KundeNr INTEGER, Text TEXT)");
    Lite(lite, "BEGIN");
    sqlite3_prepare_v2(lite, "INSERT INTO Posten VALUES(?, ?)", -1, &insert, nullptr);
    for (int32_t i = 0; i < masters * kDetailsPerMaster; ++i) {
      const std::string text = "Posten" + std::to_string(i);
      sqlite3_bind_int(insert, 1, i / kDetailsPerMaster);
      sqlite3_bind_text(insert, 2, text.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Lite(lite, "COMMIT");
    Lite(lite, "CREATE INDEX ByKunde ON Posten(KundeNr)");

    customers->Open();
    TDataSource source;
    source.SetDataSet(customers.get());
    // The link is complete before the details are opened: Nr of the current customer selects the
    // items with the same KundeNr.
    items->SetMasterSource(&source);
    items->SetMasterFields("Nr");
    items->SetDetailFields("KundeNr");
    items->Open();
    int64_t engineDetails = 0, liteDetails = 0;
    engine = Seconds([&] {
      // The inner loop relies on the master link. Without it, each of 10,000 masters would step
      // through all 100,000 items instead of its own ten.
      for (customers->First(); !customers->Eof(); customers->Next())
        for (items->First(); !items->Eof(); items->Next()) ++engineDetails;
    });
    const double liteSteps = Seconds([&] {
      sqlite3_stmt* query = nullptr;
      sqlite3_prepare_v2(lite, "SELECT Text FROM Posten WHERE KundeNr = ?", -1, &query, nullptr);
      for (int32_t m = 0; m < masters; ++m) {
        sqlite3_bind_int(query, 1, m);
        while (sqlite3_step(query) == SQLITE_ROW) ++liteDetails;
        // A statement that has been stepped must be reset before the next master number can be
        // bound to it.
        sqlite3_reset(query);
      }
      sqlite3_finalize(query);
    });
    Report("Masters stepped with their details", engine, liteSteps);
    if (engineDetails != liteDetails)
      std::printf("  (details differ: %lld and %lld)\n", static_cast<long long>(engineDetails),
                  static_cast<long long>(liteDetails));
    items->Close();
    customers->Close();
    sqlite3_close(lite);
  }
  VlnEndEngineInterface();
  std::filesystem::remove_all(folder);
  return 0;
}
