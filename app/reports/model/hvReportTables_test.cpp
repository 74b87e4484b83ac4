// The report's own tables over a database's tables: names, report data
// sets, links from the session's link model, failures reported, and a run
// of the band engine over the linked tables.
#include <gtest/gtest.h>

#include "app/reports/model/frReportEngine.h"
#include "app/reports/model/hvReport.h"
#include "app/shell/model/QelMessenger.h"
#include "components/base/DataSource.h"
#include "components/table/VlnTable.h"
#include "components/testsupport/EngineDataSet.h"

namespace {

using VlnDataSet::TVlnTable;

// Checks the report's table copies against real engine tables, from SetTables through
// SetPrimaryTable to ApplyOrderAndSelection. The fixture creates and links two small tables, the
// adapter copies them, and the tests look at names, links, open states, record order and the
// messages shown. Messages are collected in a list instead of waiting for an answer, caption
// first, so a test can require that there were none or compare the exact text. One test also runs
// the band engine over the linked copies, and another covers the wording of a failed run's
// message.
class RecordingMessenger : public TQelMessenger {
 public:
  int Ask(const std::string& text, const std::string& caption, int, int) override {
    messages.push_back(caption + ": " + text);
    return kQelAnswerOK;
  }
  std::vector<std::string> messages;
};

// Every line is 10 high and every byte 5 wide, so the layout in the band engine test does not
// depend on installed fonts.
class FixedMeasure : public ReportTextMeasure {
 public:
  int32_t LineHeight(const ReportFont&) override { return 10; }
  int32_t TextWidth(const ReportFont&, const std::string& text) override {
    return static_cast<int32_t>(text.size()) * 5;
  }
};

// The source tables live in the fixture and outlast the adapters, which are local to the tests.
// MakeTables has to run before kunden or bestellungen is used, as both pointers are null until
// then.
class ReportTablesTest : public EngineDataSetTest {
 protected:
  std::unique_ptr<TVlnTable> Table(const std::string& component, const std::string& table) {
    auto t = std::make_unique<TVlnTable>();
    t->SetName(component);
    t->SetDatabaseName("Db");
    t->SetTableName(table);
    return t;
  }

  // Kunden(Nr, Name, Ort) and Bestellungen(KundeNr, Betrag) linked by the
  // customer's number, both open as the project's tables are.
  void MakeTables() {
    kunden = Table("Kunden", "Kunden");
    kunden->FieldDefsVln().Add("Nr", dtInteger, false, 0);
    kunden->FieldDefsVln().Add("Name", dtString, false, 30);
    kunden->FieldDefsVln().Add("Ort", dtString, false, 30);
    kunden->CreateTable();
    kunden->Open();
    const struct {
      int nr;
      const char* name;
      const char* ort;
    } customers[] = {{1, "Albrecht", "Bonn"}, {2, "Berger", "Bonn"}, {3, "Claasen", "K\xf6ln"}};
    // The town of the third customer is written as single-byte text, where \xf6 is the umlaut.
    // Table names, by contrast, are UTF-8.
    for (const auto& c : customers) {
      kunden->Append();
      kunden->FieldByName("Nr")->SetAsInteger(c.nr);
      kunden->FieldByName("Name")->SetAsString(c.name);
      kunden->FieldByName("Ort")->SetAsString(c.ort);
      kunden->Post();
    }
    bestellungen = Table("Bestellungen", "Bestellungen");
    bestellungen->FieldDefsVln().Add("KundeNr", dtInteger, false, 0);
    bestellungen->FieldDefsVln().Add("Betrag", dtInteger, false, 0);
    bestellungen->CreateTable();
    bestellungen->AddIndex("ByKunde", "KundeNr", 0);
    bestellungen->Open();
    // The orders are stored out of customer order, and customer 2 has none. Reading them unlinked
    // would give 10, 30, 11, so a missing link shows up in the printed result.
    for (auto [nr, betrag] : std::vector<std::pair<int, int>>{{1, 10}, {3, 30}, {1, 11}}) {
      bestellungen->Append();
      bestellungen->FieldByName("KundeNr")->SetAsInteger(nr);
      bestellungen->FieldByName("Betrag")->SetAsInteger(betrag);
      bestellungen->Post();
    }
    // The detail side stands on the left and the master on the right. The adapter is expected to
    // read this back as master field Nr and detail field KundeNr.
    ASSERT_EQ(VlnSetTableLinks(Session(), reinterpret_cast<const uint16_t*>(u"$Bestellungen[KundeNr]=$Kunden[Nr]")),
              0)
        << LastError(Session());
  }

  std::unique_ptr<TVlnTable> kunden, bestellungen;
  RecordingMessenger messenger;
};

TEST_F(ReportTablesTest, NamesDataSetsAndLinksFromTheLinkModel) {
  MakeTables();
  TfrReport report;
  ThvReport adapter;
  adapter.AttachReport(&report);
  adapter.Messenger = &messenger;
  auto notATable = DataSet("Kunden");  // a data set, but no table component: skipped
  // The detail table comes before its master, so the link must not depend on the order of the
  // list. The plain data set between them must leave no gap in the names or tables.
  adapter.SetTables({bestellungen.get(), notATable.get(), kunden.get()});
  ASSERT_EQ(adapter.Tables.size(), 2u);
  EXPECT_EQ(adapter.Tables[0]->Name(), "Bestellungen");
  EXPECT_EQ(adapter.ReportDataSetNames, (std::vector<std::string>{"FR_Bestellungen", "FR_Kunden"}));
  // SetTables leaves the copies closed although their sources are open; SetPrimaryTable opens
  // them.
  EXPECT_FALSE(adapter.Tables[0]->Active());
  EXPECT_EQ(adapter.FindTable("kunden"), adapter.Tables[1].get());
  EXPECT_EQ(adapter.FindTable("Artikel"), nullptr);

  // Written in capitals to show that the lookup ignores case, while the data set's name keeps the
  // spelling of the source component.
  adapter.SetPrimaryTable("KUNDEN");
  EXPECT_TRUE(messenger.messages.empty()) << messenger.messages.front();
  EXPECT_EQ(adapter.PrimaryDataSet, "FR_Kunden");
  EXPECT_EQ(adapter.GetPrimaryTable(), adapter.Tables[1].get());
  TVlnTable& orders = *adapter.Tables[0];
  EXPECT_EQ(orders.MasterSource(), adapter.FindDataSource(adapter.Tables[1].get()));
  EXPECT_EQ(orders.MasterFields(), "Nr");
  EXPECT_EQ(orders.DetailFields(), "KundeNr");
  // The primary table has no parent in the link model, so it must stay without a master source.
  EXPECT_EQ(adapter.Tables[1]->MasterSource(), nullptr);
  EXPECT_TRUE(orders.Active());
  EXPECT_TRUE(adapter.Tables[1]->Active());

  // The band engine over them: each customer with the orders that follow it.
  TfrPage& page = report.AddPage();
  page.PaperHeight = 600;
  page.Orientation = poLandscape;
  // Puts a memo at the same top and height as its band, so that it is printed with each record of
  // that band. The condition is the name by which the engine asks for the band's data set.
  auto addBand = [&](TfrBandType type, int32_t top, const std::string& condition, const std::string& text) {
    auto band = std::make_unique<TfrBandView>(type);
    band->Top = top;
    band->Height = 10;
    band->Condition = condition;
    page.Add(std::move(band));
    auto memo = std::make_unique<TfrMemoView>();
    memo->Top = top;
    memo->Height = 10;
    memo->Width = 300;
    memo->Flags = 0;
    memo->Memo = {text};
    page.Add(std::move(memo));
  };
  addBand(btMasterData, 0, "FR_Kunden", "[Kunden.Name]");
  addBand(btDetailData, 20, "FR_Bestellungen", "[Bestellungen.Betrag]");
  ReportEngineEvents events;
  // Joins the band engine to the adapter: "FR_Kunden" is looked up among the report data sets,
  // while a value such as "Kunden.Name" is split at the dot and read from the copy's current
  // record.
  events.FindDataSet = [&](const std::string& name) { return adapter.FindReportDataSet(name); };
  events.GetValue = [&](const std::string& e, std::string& value) {
    const size_t dot = e.find('.');
    TVlnTable* t = adapter.FindTable(e.substr(0, dot));
    // An unknown table or field is answered with false, which tells the engine that the value was
    // not supplied here.
    if (!t || !t->FieldByName(e.substr(dot + 1))) return false;
    value = t->FieldByName(e.substr(dot + 1))->AsString();
    return true;
  };
  FixedMeasure measure;
  const PreparedReport prepared = PrepareReportPages(report, events, measure);
  ASSERT_EQ(prepared.Pages.size(), 1u);
  std::vector<std::string> texts;
  for (const PreparedObject& o : prepared.Pages[0].Objects) texts.push_back(o.Lines.at(0));
  // Albrecht gets orders 10 and 11, Berger none, and Claasen 30. The detail set therefore has to
  // start afresh for each customer and cope with an empty range.
  EXPECT_EQ(texts, (std::vector<std::string>{"Albrecht", "10", "11", "Berger", "Claasen", "30"}));
}

TEST_F(ReportTablesTest, AnUnopenableTableIsReportedAndTheRestOpened) {
  MakeTables();
  // A name with umlauts: table names are UTF-8 already.
  auto missing = Table("Fehlt", "Größe");
  ThvReport adapter;
  adapter.Messenger = &messenger;
  // The table that cannot be opened, since it was never created, stands first, so the second one
  // opens only if the loop goes on after the failure.
  adapter.SetTables({missing.get(), kunden.get()});
  adapter.SetPrimaryTable("Kunden");
  ASSERT_EQ(messenger.messages.size(), 1u);
  // Searching backwards from position 0 tests for a prefix. The engine's own error text follows
  // the line break and is left open here.
  EXPECT_EQ(messenger.messages[0].rfind("Fehler: Beim Öffnen der Tabelle Größe ist ein Fehler aufgetreten.\r\n", 0),
            0u)
      << messenger.messages[0];
  EXPECT_FALSE(adapter.Tables[0]->Active());
  EXPECT_TRUE(adapter.Tables[1]->Active());
}

TEST_F(ReportTablesTest, TheFirstOfTwoTablesOfOneNameAndAnUnknownPrimaryTable) {
  MakeTables();
  auto again = Table("KundenZwei", "Kunden");
  ThvReport adapter;
  adapter.Messenger = &messenger;
  // Both copies stand for the same table and have the same base name, so the lookup by table name
  // must settle on the first. Their report data sets stay distinct through the component names.
  adapter.SetTables({kunden.get(), again.get()});
  EXPECT_EQ(adapter.FindTable("Kunden"), adapter.Tables[0].get());
  EXPECT_EQ(adapter.ReportDataSetNames[1], "FR_KundenZwei");
  // A name no table carries is only stored; the tables open all the same.
  adapter.SetPrimaryTable("Artikel");
  EXPECT_EQ(adapter.PrimaryTableName, "Artikel");
  EXPECT_EQ(adapter.PrimaryDataSet, "");
  // An unknown name skips the linking altogether, so the message about a missing relation does not
  // appear.
  EXPECT_TRUE(messenger.messages.empty());
  EXPECT_TRUE(adapter.Tables[0]->Active());
  EXPECT_TRUE(adapter.Tables[1]->Active());
}

// Every sort order with and without a selection, over a table with two
// records marked beforehand (5, then 3) as a data window leaves them.
TEST_F(ReportTablesTest, SortOrdersAndSelections) {
  const struct {
    const char* sortOrder;
    const char* selection;
    const char* currentIndex;
    std::vector<int> expected;
  } cases[] = {
      {"", "", "", {1, 2, 3, 4, 5}},
      {"Nummer", "", "", {1, 2, 3, 4, 5}},
      {"ByName", "", "", {2, 4, 5, 1, 3}},
      {"Markierung", "", "", {5, 3}},
      // The marked records become the order first: the selection then
      // marks those of them that fulfil it.
      {"Markierung", "Ort = \"Bonn\"", "", {3}},
      {"Nummer", "Ort = \"Bonn\"", "", {1, 3, 4, 5}},
      {"ByName", "Ort = \"Bonn\"", "", {4, 5, 1, 3}},
      {"", "Ort = \"Bonn\"", "ByName", {4, 5, 1, 3}},
      {"", "Ort = \"Bonn\"", "", {5, 3, 1, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.sortOrder) + " / " + c.selection + " / " + c.currentIndex);
    // The distance from the start of the array is the case number, giving Kunden0, Kunden1 and so
    // on. Each case gets a table of its own, and no marks or order carry over.
    auto t = Table("Kunden", "Kunden" + std::to_string(&c - cases));
    t->FieldDefsVln().Add("Nr", dtInteger, false, 0);
    t->FieldDefsVln().Add("Name", dtString, false, 30);
    t->FieldDefsVln().Add("Ort", dtString, false, 30);
    t->CreateTable();
    t->AddIndex("ByName", "Name", 0);
    t->Open();
    const struct {
      int nr;
      const char* name;
      const char* ort;
    } rows[] = {{1, "Meier", "Bonn"}, {2, "Albrecht", "K\xf6ln"}, {3, "Zander", "Bonn"}, {4, "Berger", "Bonn"},
                {5, "Claasen", "K\xf6ln"}};
    // By name the records run 2, 4, 5, 1, 3, and by number 1 to 5. Records 1, 3 and 4 are in Bonn,
    // so the orders can be told apart.
    for (const auto& r : rows) {
      t->Append();
      t->FieldByName("Nr")->SetAsInteger(r.nr);
      t->FieldByName("Name")->SetAsString(r.name);
      t->FieldByName("Ort")->SetAsString(r.ort);
      t->Post();
    }
    ThvReport adapter;
    adapter.Messenger = &messenger;
    adapter.SetTables({t.get()});
    adapter.SetPrimaryTable("Kunden" + std::to_string(&c - cases));
    ASSERT_TRUE(messenger.messages.empty()) << messenger.messages.front();
    TVlnTable& p = *adapter.GetPrimaryTable();
    const int32_t premarked[] = {5, 3};
    // The marks go on the cursor of the adapter's copy, the one ApplyOrderAndSelection works on,
    // and have to be set after SetPrimaryTable has opened it. Record 5 is not in Bonn but stays in
    // most selected results, because the selection adds to existing marks.
    ASSERT_EQ(VlnMarkRecords(p.CursorHandle(), premarked, 2), 0);
    adapter.SortOrder = c.sortOrder;
    adapter.Selection = c.selection;
    adapter.ApplyOrderAndSelection(c.currentIndex);
    std::vector<int> order;
    for (p.First(); !p.Eof(); p.Next()) order.push_back(p.FieldByName("Nr")->AsInteger());
    EXPECT_EQ(order, c.expected);
  }
}

TEST_F(ReportTablesTest, ASelectionTheEngineRefusesIsAnError) {
  MakeTables();
  ThvReport adapter;
  adapter.SetTables({kunden.get()});
  adapter.SetPrimaryTable("Kunden");
  // The condition cannot be parsed. The engine's refusal has to leave ApplyOrderAndSelection as an
  // exception, not as a report over unselected records.
  adapter.Selection = "Ort = = (";
  EXPECT_THROW(adapter.ApplyOrderAndSelection(""), Exception);
}

TEST(ReportRunError, LastLineAndTheOneBeforeWithElement) {
  EXPECT_EQ(ReportRunErrorMessage("Fehler im Ausdruck"), "Fehler im Ausdruck");
  // The last line comes first, then an empty line and the line before it, in which "object" in any
  // case becomes "Element".
  EXPECT_EQ(ReportRunErrorMessage("Memo1: OBJECT nicht gefunden\rUnbekannte Variable"),
            "Unbekannte Variable\r\rMemo1: Element nicht gefunden");
  // The closing break adds no empty last line, "erste" is dropped, and just the first "Object" of
  // the line is replaced.
  EXPECT_EQ(ReportRunErrorMessage("erste\rObject Memo2, object\rletzte\r"), "letzte\r\rElement Memo2, object");
  // A carriage return with a line feed counts as one break, or an empty line would stand between a
  // and b.
  EXPECT_EQ(ReportRunErrorMessage("a\r\nb"), "b\r\ra");
}

}  // namespace

TEST_F(ReportTablesTest, APrimaryTableWithUmlautsInItsNameIsFound) {
  auto table = Table("Maße", "Maße");
  table->FieldDefsVln().Add("Nr", dtInteger, false, 0);
  table->CreateTable();
  table->Open();
  ThvReport adapter;
  adapter.Messenger = &messenger;
  adapter.SetTables({table.get()});
  adapter.SetPrimaryTable("Maße");
  EXPECT_TRUE(messenger.messages.empty()) << messenger.messages.front();
  EXPECT_EQ(adapter.GetPrimaryTable(), adapter.Tables[0].get());
  // An empty list simply clears the adapter: its copy is closed and released while the source
  // table is still open.
  adapter.SetTables({});
}
