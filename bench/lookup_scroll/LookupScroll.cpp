// Scrolling the records of a form with a link edit and a relation edit:
// per record the linked place's text and the list of related customers, as
// the two controls show them, beside reading the same values through the
// flat interface (the record, the link text of its id, the pairs of its
// relation and their texts).  VLN_BENCH_ROWS records (100,000 unless set).
// Runs offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/controls/QelLookupTableEdit.h"
#include "app/forms/controls/QelRelationEdit.h"
#include "app/forms/controls/testsupport/QelTestFormHost.h"
#include "app/forms/model/QelMaskFields.h"
#include "components/database/VlnDatabase.h"
#include "components/dataset/VlnDataSet.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"
#include "foundation/testsupport/TempDir.h"

namespace {

// An engine data set on one table opened with its link tables, which the
// relation column needs.
class TLinkedTable : public TVlnDataSet {
 public:
  // "Db" is the name Fixture gives its TVlnDatabase, so that database has to be set up before a
  // table of this class is opened.
  explicit TLinkedTable(std::string name) : name_(std::move(name)) { SetDatabaseName("Db"); }
  ~TLinkedTable() override {
    // Closing happens here and not in the base destructor, because once this body ends virtual
    // calls no longer reach the overrides of this class. The catch keeps a failing Close from
    // leaving the destructor, which would end the process.
    BeginDestroy();
    try {
      if (Active()) Close();
    } catch (...) {
    }
  }

 protected:
  void OpenEngineCursor() override {
    // A handle above 0 means a cursor is already open; opening another would overwrite the handle
    // and lose the first.
    if (CursorHandle() > 0) return;
    ConnectDatabase();
    TVlnDatabase* database = GetDatabase();
    const int16_t relation =
        database->OpenTableWithLinks(hvUtf8ToWide(name_), u"", database->OpenMode(false, 15, tfmDefault), 1);
    SetCursorHandle(VlnOpenCursor(relation, "bench"));
  }

 private:
  std::string name_;
};

// atoi yields 0 for text that does not begin with a number, so an unset, unreadable, zero or
// negative setting gives 100000, while "5000" gives 5000.
int Rows() {
  const char* text = std::getenv("VLN_BENCH_ROWS");
  const int rows = text != nullptr ? std::atoi(text) : 0;
  return rows > 0 ? rows : 100000;
}

// Builds one raw column record. The zero fill ends both strings, so the name must stay below 298
// bytes, or it runs into the spec at 300, and the spec below 256, or it reaches the type at 556.
// The size is stored low byte first: 300 becomes 44 at 560 and 1 at 561.
std::vector<uint8_t> Column(const char* name, uint16_t type, int32_t size, const char* spec) {
  std::vector<uint8_t> r(kVlnColumnRecordSize, 0);
  std::memcpy(r.data() + 2, name, std::strlen(name));
  std::memcpy(r.data() + 300, spec, std::strlen(spec));
  r[556] = static_cast<uint8_t>(type);
  r[560] = static_cast<uint8_t>(size);
  r[561] = static_cast<uint8_t>(size >> 8);
  return r;
}

void CreateTable(int32_t session, const char* name, const std::vector<std::vector<uint8_t>>& columns) {
  std::vector<uint8_t> header(kVlnTableHeaderSize, 0);
  std::memcpy(header.data(), name, std::strlen(name));
  header[256] = 5;
  std::vector<uint8_t> records;
  // The engine call takes one pointer and a count, so the records must lie end to end without
  // gaps.
  for (const auto& c : columns) records.insert(records.end(), c.begin(), c.end());
  if (VlnCreateTable(session, header.data(), nullptr, static_cast<int16_t>(columns.size()), records.data(), 0, nullptr,
                     0, nullptr, 0, nullptr) != 0)
    std::abort();
}

// The database: 100 places; customers each linked to a place and related
// to the first two customers.
struct Fixture {
  // Declared first and therefore destroyed last, after the table and the database that use the
  // folder.
  TempDir temp;
  std::unique_ptr<TVlnDatabase> database;
  std::unique_ptr<TLinkedTable> customers;

  Fixture() {
    VlnStartEngineInterface();
    const std::string path = temp.File("db");
    const int32_t maker = VlnCreateSession(path.c_str());
    VlnCreateDatabase(maker, 0, path.c_str(), 0, 1, nullptr);
    // This session serves only to create the database and is given back before the TVlnDatabase
    // connects with its own.
    VlnFreeSession(maker);
    database = std::make_unique<TVlnDatabase>();
    database->SetDatabaseName("Db");
    database->SetLocation(path);
    database->SetConnected(true);
    const int32_t session = database->SessionHandle();
    // Orte comes before Kunden because the Ort column of Kunden names it; Freunde names Kunden
    // itself.
    CreateTable(session, "Orte", {Column("Name", 1, 30, ""), Column("Id", 9, 1, "Name")});
    CreateTable(session, "Kunden", {Column("Name", 1, 20, ""), Column("Id", 9, 1, "Name"), Column("Ort", 10, 0, "Orte"),
                                    Column("Freunde", 12, 0, "Kunden")});
    TLinkedTable places("Orte");
    places.Open();
    for (int i = 0; i < 100; ++i) {
      places.Append();
      places.FieldByName("Name")->SetAsString("Ort" + std::to_string(i));
      places.Post();
    }
    customers = std::make_unique<TLinkedTable>("Kunden");
    customers->Open();
    const int rows = Rows();
    for (int i = 0; i < rows; ++i) {
      customers->Append();
      customers->FieldByName("Name")->SetAsString("K" + std::to_string(i));
      // The link is set by the text of the place, so the places are filled first. The remainder
      // stays within the 100 names: customer 257 gets Ort57.
      customers->FieldByName("Ort")->SetAsString("Ort" + std::to_string(i % 100));
      // K0 and K1 must exist before a record can name them, so the first two customers have no
      // relation. With 100000 rows, 99998 records name two customers each, 199996 entries in all.
      if (i >= 2) customers->FieldByName("Freunde")->SetAsString("K0/K1");
      customers->Post();
    }
    customers->First();
  }
  // The table closes before its database, and the engine ends last. Left to the member
  // destructors, both would close only after VlnEndEngineInterface.
  ~Fixture() {
    customers.reset();
    database.reset();
    VlnEndEngineInterface();
  }
};

// Built on the first call and shared by both benchmarks, so the load happens once and outside the
// timed loops. They also share one cursor, which is why each pass starts by going to the first
// record.
Fixture& Data() {
  static Fixture fixture;
  return fixture;
}

// The controls are built once before the timed loop; inside it only the data set moves, and the
// controls follow it through host.Source.
void FormScroll(benchmark::State& state) {
  Fixture& data = Data();
  QelRegisterLookupTableEditClasses();
  QelRegisterRelationEditClass();
  TQelTestFormHost host;
  host.Source.SetDataSet(data.customers.get());
  auto page = QelCreateMaskPage(0);
  auto link = std::make_unique<TQelLinkField>();
  link->Name = "Ort";
  link->DataField = "Ort";
  page->AddElement(std::move(link));
  auto relation = std::make_unique<TQelRelationField>();
  relation->Name = "Freunde";
  relation->DataField = "Freunde";
  relation->Top = 80;
  page->AddElement(std::move(relation));
  host.Mask.AddPage(std::move(page));
  host.BuildControls();
  auto* linkEdit = dynamic_cast<TQelLookupTableEdit*>(host.FindControl("Ort"));
  auto* relationEdit = dynamic_cast<TQelDBRelationEdit*>(host.FindControl("Freunde"));
  size_t shown = 0;
  for (auto _ : state) {
    data.customers->First();
    while (!data.customers->Eof()) {
      // The link text, and the entries of the list.
      shown += !linkEdit->ShownText().empty();
      const std::string entries = relationEdit->EntriesText();
      // Entries are separated by slashes, so "K0/K1" has one slash and counts as two. An empty
      // text must be skipped, or the added 1 would count an entry that is not there.
      if (!entries.empty()) shown += 1 + std::count(entries.begin(), entries.end(), '/');
      data.customers->Next();
    }
  }
  // Both sides read as many values.
  state.counters["values"] = static_cast<double>(shown) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * Rows());
  // The data set belongs to the fixture and outlives this host, so the source is detached from it
  // before the host goes.
  host.ClearControls();
  host.Source.SetDataSet(nullptr);
}
BENCHMARK(FormScroll)->Unit(benchmark::kMillisecond);

// Walks the data set's own cursor directly, past the data set and its fields. Column numbers and
// the record offset are looked up once, before timing.
void FlatRead(benchmark::State& state) {
  Fixture& data = Data();
  TVlnFieldDefs& defs = data.customers->FieldDefsVln();
  const TVlnFieldDef& place = defs.GetByName("Ort");
  const int16_t placeColumn = static_cast<int16_t>(place.ColumnNumber);
  const int16_t relationColumn = static_cast<int16_t>(defs.GetByName("Freunde").ColumnNumber);
  const int32_t cursor = data.customers->CursorHandle();
  std::vector<uint8_t> record(65536);
  uint16_t text[256];
  size_t shown = 0;
  for (auto _ : state) {
    for (int32_t at = VlnFirstRecord(cursor); at >= 0; at = VlnMoveBy(cursor, 1)) {
      if (VlnGetRecord(cursor, record.data(), static_cast<int32_t>(record.size())) < 0) break;
      // The link is read from the record as an integer id at the field's offset; 0 or less means
      // no place to look up.
      const int32_t id = ThvMemory::ReadInteger(record.data(), static_cast<size_t>(place.RecordOffset));
      if (id > 0 && VlnGetLinkText(cursor, placeColumn, id, text, 255) == 0) shown += text[0] != 0;
      // The pairs belong to the record the main cursor stands on, so this cursor is opened anew
      // for each record and closed before moving on.
      const int32_t pairs = VlnOpenLinkTableCursor(cursor, nullptr, "Freunde");
      if (pairs > 0) {
        uint8_t pair[8];
        for (int32_t p = VlnFirstRecord(pairs); p >= 0; p = VlnMoveBy(pairs, 1)) {
          // Leaves only the inner loop, so the pair cursor is still closed below.
          if (VlnGetRecord(pairs, pair, 8) < 0) break;
          // The related customer's id is the second integer of the 8-byte pair, at offset 4.
          if (VlnGetLinkText(cursor, relationColumn, ThvMemory::ReadInteger(pair, 4), text, 255) == 0) ++shown;
        }
        VlnCloseCursor(pairs);
      }
    }
  }
  state.counters["values"] = static_cast<double>(shown) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * Rows());
}
BENCHMARK(FlatRead)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Qt reads the platform name when the application object is constructed, so it must be set
  // before that.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
