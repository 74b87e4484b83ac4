// A report run in the language over real tables: values of "[...]" parts
// from the module, "Seite" from the page index, the "Report" object only
// while the report runs, the adapter's sort order and selection, errors
// with their end-document message, and the prepared pages exported.
#include "app/reports/run/hvReportRunner.h"

#include <gtest/gtest.h>

#include "app/reports/model/frReportExport.h"
#include "app/reports/model/hvReport.h"
#include "app/shell/model/QelFileBytes.h"
#include "app/shell/model/QelMessenger.h"
#include "components/table/VlnTable.h"
#include "components/testsupport/EngineDataSet.h"
#include "language/scripting/VlnEasyModule.h"
#include "language/scripting/VlnEasyScripting.h"

namespace {

using VlnDataSet::TVlnTable;

class RecordingMessenger : public TQelMessenger {
 public:
  int Ask(const std::string& text, const std::string& caption, int, int) override {
    messages.push_back(caption + ": " + text);
    return kQelAnswerOK;
  }
  std::vector<std::string> messages;
};

class ReportRun : public EngineDataSetTest {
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

  std::unique_ptr<TVlnTable> Table(const std::string& name) {
    auto t = std::make_unique<TVlnTable>();
    t->SetName(name);
    t->SetDatabaseName("Db");
    t->SetTableName(name);
    return t;
  }

  void MakeTables() {
    kunden = Table("Kunden");
    kunden->FieldDefsVln().Add("Nr", dtInteger, false, 0);
    kunden->FieldDefsVln().Add("Name", dtString, false, 30);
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

  std::unique_ptr<TVlnTable> kunden, bestellungen;
  RecordingMessenger messenger;
  TfrReport report;
  ThvReport adapter;
  TVlnEasyScripting scripting;
  TVlnEasyModule module;
  ThvReportRunner runner{adapter};
};

}  // namespace

TEST_F(ReportRun, ValuesComeFromTheModuleAndSeiteFromThePageIndex) {
  Bands("[Kunden.Nr]: [Kunden.Name] [1+2] [gibt es nicht(]", "Seite [Seite]");
  runner.PrepareReport();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1: Claasen 3 [gibt es nicht(]", "2: Albrecht 3 [gibt es nicht(]",
                                              "3: Berger 3 [gibt es nicht(]", "Seite 1"}));
  EXPECT_EQ(runner.ScriptObject(), -1);
}

TEST_F(ReportRun, SortOrderAndSelectionPickThePrimaryRecords) {
  Bands("[Kunden.Name]");
  struct Case {
    const char* sortOrder;
    const char* selection;
    std::vector<int32_t> marks;  // record numbers marked before the run
    std::vector<std::string> rows;
  } cases[] = {
      {"", "", {}, {"Claasen", "Albrecht", "Berger"}},
      {"ByName", "", {}, {"Albrecht", "Berger", "Claasen"}},
      {"ByName", "Nr > 1", {}, {"Albrecht", "Berger"}},
      {"Markierung", "", {3, 1}, {"Berger", "Claasen"}},
  };
  const int32_t cursor = adapter.GetPrimaryTable()->CursorHandle();
  for (const Case& c : cases) {
    // Each run starts from the table as the project opened it.
    ASSERT_GE(VlnSetIndex(cursor, "", 0), 0);
    VlnClearMarks(cursor);
    if (!c.marks.empty()) VlnMarkRecords(cursor, c.marks.data(), static_cast<int32_t>(c.marks.size()));
    adapter.SortOrder = c.sortOrder;
    adapter.Selection = c.selection;
    runner.PrepareReport();
    EXPECT_EQ(Rows(), c.rows) << c.sortOrder << " / " << c.selection;
  }
}

TEST_F(ReportRun, TheReportObjectExistsOnlyWhileTheReportRuns) {
  Bands("[Kunden.Name]");
  runner.ReportBeginDoc();
  const int32_t handle = runner.ScriptObject();
  EXPECT_GT(handle, 0);
  runner.ReportBeginDoc();  // a second begin keeps the object
  EXPECT_EQ(runner.ScriptObject(), handle);
  runner.ReportEndDoc();
  EXPECT_EQ(runner.ScriptObject(), -1);
}

TEST_F(ReportRun, AForeignReportDoesNotRun) {
  report.SetForeign("fremde Bytes");
  try {
    runner.PrepareReport();
    FAIL() << "ran";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), kReportForeign);
  }
  EXPECT_EQ(runner.ScriptObject(), -1);
}

TEST_F(ReportRun, PreparedPagesExportAsTextAndHtml) {
  Bands("[Kunden.Name] & <Co>");
  runner.PrepareReport();
  runner.ExportPrepared(temp.File("a.txt"), 2);
  EXPECT_EQ(QelReadWholeFile(temp.File("a.txt")),
            "Claasen & <Co>\r\nAlbrecht & <Co>\r\nBerger & <Co>\r\n");
  runner.ExportPrepared(temp.File("a.htm"), 3);
  EXPECT_NE(QelReadWholeFile(temp.File("a.htm")).find("Claasen &amp; &lt;Co&gt;"), std::string::npos);
}
