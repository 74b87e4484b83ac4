// The fixture of the report-run tests: Kunden(Nr, Name, Bild) with an index
// ByName and three customers in the engine database "Db", and Bestellungen
// without records, both opened by a report adapter with Kunden as its
// primary table; a scripting session on "Db" with the "Report" class and a
// runner whose module is bound to the adapter's tables.
#pragma once

#include <gtest/gtest.h>

#include "app/reports/model/frReportExport.h"
#include "app/reports/model/hvReport.h"
#include "app/reports/run/hvReportRunner.h"
#include "app/shell/model/QelMessenger.h"
#include "components/table/VlnTable.h"
#include "components/testsupport/EngineDataSet.h"
#include "language/scripting/VlnEasyModule.h"
#include "language/scripting/VlnEasyScripting.h"



class ReportRunMessenger : public TQelMessenger {
 public:
  int Ask(const std::string& text, const std::string& caption, int, int) override {
    messages.push_back(caption + ": " + text);
    return kQelAnswerOK;
  }
  std::vector<std::string> messages;
};

class ReportRunTest : public EngineDataSetTest {
 protected:
  void SetUp() override {
    EngineDataSetTest::SetUp();
    MakeTables();
    adapter.AttachReport(&report);
    adapter.Messenger = &messenger;
    adapter.SetTables({kunden.get(), bestellungen.get()});
    adapter.SetPrimaryTable("Kunden");
    ASSERT_TRUE(messenger.messages.empty()) << messenger.messages.front();
    scripting.DatabaseName = "Db";
    scripting.SearchPaths = temp.Path().string();
    scripting.Open();
    // The project's object model registers the class at start-up.
    scripting.RegisterClass("Report", "", -1, nullptr);
    module.Scripting = &scripting;
    runner.SetModule(&module);
    runner.BindModule(module);
  }
  void TearDown() override {
    scripting.UnregisterClass("Report");
    scripting.Close();
    adapter.SetTables({});
    kunden.reset();
    bestellungen.reset();
    EngineDataSetTest::TearDown();
  }

  std::unique_ptr<VlnDataSet::TVlnTable> Table(const std::string& name) {
    auto t = std::make_unique<VlnDataSet::TVlnTable>();
    t->SetName(name);
    t->SetDatabaseName("Db");
    t->SetTableName(name);
    return t;
  }

  void MakeTables() {
    kunden = Table("Kunden");
    kunden->FieldDefsVln().Add("Nr", dtInteger, false, 0);
    kunden->FieldDefsVln().Add("Name", dtString, false, 30);
    kunden->FieldDefsVln().Add("Bild", dtBlob, false, 0);
    kunden->CreateTable();
    kunden->AddIndex("ByName", "Name", 0);
    kunden->Open();
    for (auto [nr, name] : std::vector<std::pair<int, const char*>>{{1, "Claasen"}, {2, "Albrecht"}, {3, "Berger"}}) {
      kunden->Append();
      kunden->FieldByName("Nr")->SetAsInteger(nr);
      kunden->FieldByName("Name")->SetAsString(name);
      kunden->Post();
    }
    bestellungen = Table("Bestellungen");
    bestellungen->FieldDefsVln().Add("KundeNr", dtInteger, false, 0);
    bestellungen->CreateTable();
  }

  // One master band over the customers with a memo of the text, and a page
  // footer with another.
  void Bands(const std::string& text, const std::string& footer = "") {
    TfrPage& page = report.AddPage();
    page.PaperHeight = 600;
    page.Orientation = poLandscape;
    auto add = [&](TfrBandType type, int32_t top, const std::string& condition, const std::string& memoText) {
      auto band = std::make_unique<TfrBandView>(type);
      band->Top = top;
      band->Height = 20;
      band->Condition = condition;
      page.Add(std::move(band));
      auto memo = std::make_unique<TfrMemoView>();
      memo->Top = top;
      memo->Height = 20;
      memo->Width = 500;
      memo->Flags = 0;
      memo->Memo = {memoText};
      page.Add(std::move(memo));
    };
    add(btMasterData, 0, "FR_Kunden", text);
    if (!footer.empty()) add(btPageFooter, 190, "", footer);
  }

  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (const auto& page : PreparedReportRows(runner.Prepared()))
      for (const std::string& row : page) rows.push_back(row);
    return rows;
  }

  std::unique_ptr<VlnDataSet::TVlnTable> kunden, bestellungen;
  ReportRunMessenger messenger;
  TfrReport report;
  ThvReport adapter;
  TVlnEasyScripting scripting;
  TVlnEasyModule module;
  ThvReportRunner runner{adapter};
};
