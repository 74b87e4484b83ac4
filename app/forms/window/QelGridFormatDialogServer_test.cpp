// The table-format dialog on a table window over a table of the database
// server, started as a process: when the server goes away, the copy of a
// link column cannot read its link text; the error is shown and the column
// is still copied.
#include <gtest/gtest.h>

#include <QListWidget>

#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/controls/QelLabel.h"
#include "app/forms/window/QelGridFormatDialog.h"
#include "app/forms/window/QelTableWindow.h"
#include "app/forms/window/testsupport/DataWindowFixture.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "engine/relations/remote/VlnRemoteTransport.h"
#include "tools/vlnserver/server/testsupport/ServerProcess.h"

namespace {

// Orte (Id, Name) and Kunden (Nr, Name, a link to Orte) in the database
// "db" of the server's root, made locally before the server is asked; the
// database "ServerDb" reaches it through the server.
class GridFormatDialogServerTest : public DataWindowTest {
 protected:
  void SetUp() override {
    DataWindowTest::SetUp();
    ASSERT_TRUE(server.Ready());
    VlnRemoteSettings().serverFolder = server.Folder();
    const std::string path = server.Roots() + "/db";
    const int32_t maker = VlnCreateSession(path.c_str());
    ASSERT_EQ(VlnCreateDatabase(maker, 0, path.c_str(), 0, 1, nullptr), 0);
    VlnFreeSession(maker);
    {
      TVlnDatabase local;
      local.SetDatabaseName("MakerDb");
      local.SetLocation(path);
      local.SetConnected(true);
      auto orte = TableOf("MakerDb", "Orte");
      orte->FieldDefsVln().Add("Id", dtAutoInc, false, 0).Specification = "Name";
      orte->FieldDefsVln().Add("Name", dtString, false, 20);
      orte->CreateTable();
      orte->Open();
      orte->Append();
      orte->FieldByName("Name")->SetAsString("Bonn");
      orte->Post();
      orte->Close();
      auto kunden = TableOf("MakerDb", "Kunden");
      kunden->FieldDefsVln().Add("Nr", dtInteger, false, 0);
      kunden->FieldDefsVln().Add("Name", dtString, false, 30);
      kunden->FieldDefsVln().Add("Ort", dtLink, false, 0).Specification = "Orte";
      kunden->CreateTable();
      kunden->Open();
      kunden->Append();
      kunden->FieldByName("Nr")->SetAsInteger(1);
      kunden->FieldByName("Name")->SetAsString("Albrecht");
      kunden->SetLinkedRecordId(*kunden->FieldByName("Ort"), 1);
      kunden->Post();
      kunden->Close();
    }
    serverDb = std::make_unique<TVlnDatabase>();
    serverDb->SetDatabaseName("ServerDb");
    serverDb->SetLocation(path + "@localhost");
    serverDb->SetConnected(true);
  }
  void TearDown() override {
    serverDb.reset();
    VlnRemoteSettings() = savedSettings;
    DataWindowTest::TearDown();
  }

  static std::unique_ptr<VlnDataSet::TVlnTable> TableOf(const std::string& database, const std::string& name) {
    auto table = std::make_unique<VlnDataSet::TVlnTable>();
    table->SetDatabaseName(database);
    table->SetTableName(name);
    return table;
  }

  // Kunden's table window with the standard format, never shown: a grid
  // painted after the server has gone would ask it for link texts too.
  std::unique_ptr<TQelTableWindow> OpenKunden() {
    auto window = std::make_unique<TQelTableWindow>();
    window->ElementName = "Kunden";
    window->SetTable(TableOf("ServerDb", "Kunden"));
    window->SetScripting(&scripting);
    window->OpenDataSets();
    window->ApplyConfiguration(nullptr);
    return window;
  }

  // The server's end of the session dies as a crashed server would.
  void KillWorkers() {
    const std::vector<pid_t> workers = server.Workers();
    ASSERT_FALSE(workers.empty());
    for (pid_t worker : workers) ::kill(worker, SIGKILL);
  }

  static std::vector<std::string> Texts(QListWidget* list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list->count(); ++i) texts.push_back(list->item(i)->text().toStdString());
    return texts;
  }

  TVlnRemoteSettings savedSettings = VlnRemoteSettings();
  ServerProcess server;
  std::unique_ptr<TVlnDatabase> serverDb;
};

TEST_F(GridFormatDialogServerTest, ABindingErrorIsShownAndTheColumnIsStillCopied) {
  auto window = OpenKunden();
  TQelDataGrid& grid = *window->QelDataGrid();
  ASSERT_EQ(grid.DataGridColumns().Count(), 3);
  // While the server answers, the link column shows the linked record.
  EXPECT_EQ(grid.Model()->data(grid.Model()->index(0, 2)).toString().toStdString(), "Bonn");
  KillWorkers();

  ScopedMessageAnswers messages;
  TQelDataGridFormatDialog dialog;
  dialog.Grid = &grid;
  std::vector<std::string> listed;
  std::vector<std::string> copiedFields;
  ScopedDialogAnswerer answerer([&](QDialog&) {
    listed = Texts(dialog.ColumnsListBox());
    for (int i = 0; i < dialog.GetColumnCount(); ++i) {
      std::string field;
      if (IQelMaskControl* edit = QelMaskControlOf(dialog.GetEditControl(i))) edit->GetDataField(field);
      copiedFields.push_back(field);
    }
    dialog.reject();
  });
  EXPECT_FALSE(dialog.Execute());
  ASSERT_EQ(messages.Asked().size(), 1u);
  EXPECT_EQ(messages.Asked()[0].caption.toStdString(), "Fehler");
  EXPECT_EQ(messages.Asked()[0].text.toStdString(), "Reading Data: Der Datenbank-Server ist nicht verfügbar");
  EXPECT_EQ(listed, (std::vector<std::string>{"Nr", "Name", "Ort"}));
  EXPECT_EQ(copiedFields, (std::vector<std::string>{"Nr", "Name", "Ort"}));
  // The grid keeps its own columns.
  EXPECT_EQ(grid.DataGridColumns().Count(), 3);
}

}  // namespace
