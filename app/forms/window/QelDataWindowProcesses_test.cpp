// Two processes share Kunden through the editing flow: process A (forked,
// engine only, driven through pipes) holds, posts or dies on Kunde 5 while
// this process edits through a data window.  A record another process
// edits cannot be edited here: the lock's message shows once and nothing
// changes; after A posts, the window's edit starts from A's values and both
// changes are stored; after A is killed holding the record, the window
// edits it and A's unposted change is absent.  A record A deletes while the
// window shows it refuses the window's edit and no other record changes;
// both processes appending orders of one Kunde at once lose none.  A
// replace while A holds the table's write lock is refused and changes
// nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <csignal>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/controls/QelEdit.h"
#include "app/forms/controls/testsupport/EngineChildProcess.h"
#include "app/forms/model/QelMask.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/forms/window/QelDataWindow.h"
#include "app/forms/window/QelDataWindowEditing.h"
#include "app/forms/window/QelDataWindowReplace.h"
#include "app/ui/QelMessageBox.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnApiDispatch.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/testsupport/TableLockTestSupport.h"
#include "foundation/testsupport/EnvironmentCount.h"
#include "foundation/testsupport/TempDir.h"

namespace {

// Orders each process appends in the concurrent run.
int AppendCount() { return EnvironmentCount("VLN_WINDOW_PROCESS_APPENDS", 200); }

std::unique_ptr<VlnDataSet::TVlnTable> OpenTable(const char* name) {
  auto table = std::make_unique<VlnDataSet::TVlnTable>();
  table->SetDatabaseName("Db");
  table->SetTableName(name);
  table->Open();
  return table;
}

// The table on the Kunde with that Nr; false when there is none.
bool FindKunde(VlnDataSet::TVlnTable& table, int nr) {
  for (table.First(); !table.Eof(); table.Next())
    if (table.FieldByName("Nr")->AsInteger() == nr) return true;
  return false;
}

int32_t KundeId(int nr) {
  auto kunden = OpenTable("Kunden");
  if (!FindKunde(*kunden, nr)) return 0;
  kunden->UpdateCursorPos();
  return VlnGetRecordId(kunden->CursorHandle());
}

// The orders of one process: Nr 1 to AppendCount(), linked to Kunde 5.
void AppendOrders(const char* from) {
  const int32_t kunde = KundeId(5);
  auto orders = OpenTable("Bestellungen");
  for (int nr = 1; nr <= AppendCount(); ++nr) {
    orders->Append();
    orders->SetLinkedRecordId(*orders->FieldByName("Kunde"), kunde);
    orders->FieldByName("Von")->SetAsString(from);
    orders->FieldByName("Nr")->SetAsInteger(nr);
    orders->Post();
  }
}

// Process A: 'h' puts Kunde 5 into editing with a new Name and holds it,
// 'p' posts it, 'k' dies holding whatever it holds, 'd' deletes Kunde 5,
// 'a' appends its orders.
std::unique_ptr<VlnDataSet::TVlnTable> held;
// The database's file, known before the child is forked; the session in
// which the child holds Kunden's write lock ('w', released by 'u').
std::string databasePath;
int32_t writeLockSession = 0;
TVlnRelation* writeLocked = nullptr;

char RunCommand(char command) {
  try {
    if (command == 'd') {
      auto kunden = OpenTable("Kunden");
      if (!FindKunde(*kunden, 5)) return '1';
      kunden->Delete();
      return '0';
    }
    if (command == 'a') {
      AppendOrders("A");
      return '0';
    }
    if (command == 'h') {
      held = std::make_unique<VlnDataSet::TVlnTable>();
      held->SetDatabaseName("Db");
      held->SetTableName("Kunden");
      held->Open();
      for (held->First(); !held->Eof(); held->Next())
        if (held->FieldByName("Nr")->AsInteger() == 5) break;
      held->Edit();
      held->FieldByName("Name")->SetAsString("Anton");
      return '0';
    }
    if (command == 'p') {
      held->Post();
      held.reset();
      return '0';
    }
    if (command == 'w') {
      writeLockSession = VlnCreateSession(databasePath.c_str());
      if (VlnConnectDatabase(writeLockSession, databasePath.c_str(), nullptr, nullptr, 0, 0) != 0) return '1';
      const std::u16string name = u"Kunden";
      const int32_t table =
          VlnOpenTable(writeLockSession, reinterpret_cast<const uint16_t*>(name.c_str()), nullptr, 15, 0, 0);
      if (table <= 0) return '2';
      writeLocked = VlnApi::LocalSession(writeLockSession)->GetRelation(table & 0xFF);
      return writeLocked != nullptr && writeLocked->WriteLock() >= 0 ? '0' : '3';
    }
    if (command == 'u') {
      writeLocked->ReleaseWriteLock();
      VlnFreeSession(writeLockSession);
      return '0';
    }
    if (command == 'k') std::raise(SIGKILL);
    return '?';
  } catch (const std::exception&) {
    return '9';
  }
}

class DataWindowProcessesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = temp_.File("db");
    databasePath = path_;
    // A's refused edits answer soon too.
    child_ = std::make_unique<TEngineChildProcess>(
        path_, RunCommand, [](TVlnDatabase& database) { VlnSetLockParams(database.SessionHandle(), 0, 0, 200); });
    ASSERT_EQ(VlnStartEngineInterface(), 0);
    const int32_t maker = VlnCreateSession(path_.c_str());
    ASSERT_EQ(VlnCreateDatabase(maker, 0, path_.c_str(), 0, 1, nullptr), 0);
    VlnFreeSession(maker);
    database_ = ConnectTestDatabase(path_);
    // A refused record lock answers soon.
    VlnSetLockParams(database_->SessionHandle(), 0, 0, 200);
    {
      auto kunden = NewTable();
      kunden->FieldDefsVln().Add("Nr", dtInteger, false, 0);
      kunden->FieldDefsVln().Add("Name", dtString, false, 30);
      kunden->FieldDefsVln().Add("Ort", dtString, false, 30);
      kunden->FieldDefsVln().Add("Id", dtAutoInc, false, 0).Specification = "Name";
      kunden->CreateTable();
      kunden->Open();
      for (int nr = 1; nr <= 6; ++nr) {
        kunden->Append();
        kunden->FieldByName("Nr")->SetAsInteger(nr);
        kunden->FieldByName("Name")->SetAsString("Kunde " + std::to_string(nr));
        kunden->FieldByName("Ort")->SetAsString("Bonn");
        kunden->Post();
      }
      kunden->Close();
      VlnDataSet::TVlnTable orders;
      orders.SetDatabaseName("Db");
      orders.SetTableName("Bestellungen");
      orders.FieldDefsVln().Add("Id", dtAutoInc, false, 0).Specification = "Von";
      orders.FieldDefsVln().Add("Kunde", dtLink, false, 0).Specification = "Kunden";
      orders.FieldDefsVln().Add("Von", dtString, false, 4);
      orders.FieldDefsVln().Add("Nr", dtInteger, false, 0);
      orders.CreateTable();
    }
    previous_ = SetQelMessageAnswerer([this](const TQelMessageRequest& request) {
      messages.push_back(request.text.toStdString());
      return static_cast<int>(idOK);
    });
    ASSERT_EQ(child_->Tell('s'), '0');
    QelStartControls();
    OpenWindow();
  }
  void TearDown() override {
    window_.reset();
    QelStopControls();
    SetQelMessageAnswerer(previous_);
    if (child_) {
      EXPECT_EQ(child_->Quit(), 0);
    }
    database_.reset();
    VlnEndEngineInterface();
  }

  std::unique_ptr<VlnDataSet::TVlnTable> NewTable() {
    auto table = std::make_unique<VlnDataSet::TVlnTable>();
    table->SetDatabaseName("Db");
    table->SetTableName("Kunden");
    return table;
  }
  void OpenWindow() {
    TQelMask mask;
    mask.CreateStandardFormats();
    auto page = std::make_unique<TQelMaskPage>();
    page->Width = 1200;
    page->Height = 600;
    int top = 24;
    for (const char* field : {"Nr", "Name", "Ort"}) {
      auto edit = std::make_unique<TQelInputField>();
      edit->Name = std::string(field) + "Edit";
      edit->DataField = field;
      edit->Left = 300;
      edit->Top = static_cast<int16_t>(top);
      edit->Right = 700;
      edit->Bottom = static_cast<int16_t>(top + 60);
      page->AddElement(std::move(edit));
      top += 100;
    }
    mask.AddPage(std::move(page));
    // As in the demo, a procedure runs after each post of a changed Kunde.
    mask.OnAfterLeave = "Protokollieren";
    const std::string file = temp_.File("Eingabe.frm");
    TQelFormFile::Save(file, mask);
    window_ = std::make_unique<TQelDataWindow>();
    window_->SetTable(NewTable());
    window_->SetTableRights(trWndAppend | trWndEdit | trWndDelete);
    window_->OnRunMacro = [this](TQelDataWindow&, TVlnEasyModule&, bool, bool, int32_t, const std::string& text) {
      macros.push_back(text);
    };
    window_->LoadForm(file);
    window_->OpenDataSets();
    window_->show();
    QApplication::setActiveWindow(window_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    window_->Open();
    flow_ = dynamic_cast<TQelDataWindowEditing*>(window_->Flow);
    ASSERT_NE(flow_, nullptr);
  }
  void GoTo(int nr) {
    VlnDataSet::TVlnTable& table = *window_->MainTable();
    for (table.First(); !table.Eof(); table.Next())
      if (table.FieldByName("Nr")->AsInteger() == nr) return;
    FAIL() << "no Kunde " << nr;
  }
  void Type(const char* name, const QString& text) {
    auto* edit = qobject_cast<TQelEdit*>(window_->FindControlByName(name));
    edit->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    edit->LineEdit()->selectAll();
    QTest::keyClick(edit->LineEdit(), Qt::Key_Delete);
    QTest::keyClicks(edit->LineEdit(), text);
  }
  // Name and Ort of the Kunde as stored, read by a component of their own.
  std::string Stored(int nr) {
    auto table = NewTable();
    table->Open();
    std::string text;
    for (table->First(); !table->Eof(); table->Next())
      if (table->FieldByName("Nr")->AsInteger() == nr)
        text = table->FieldByName("Name")->AsString() + "/" + table->FieldByName("Ort")->AsString();
    table->Close();
    return text;
  }

  TempDir temp_;
  std::string path_;
  std::unique_ptr<TEngineChildProcess> child_;
  std::unique_ptr<TVlnDatabase> database_;
  std::unique_ptr<TQelDataWindow> window_;
  TQelDataWindowEditing* flow_ = nullptr;
  std::vector<std::string> messages;
  std::vector<std::string> macros;
  TQelMessageAnswerer previous_;
};

TEST_F(DataWindowProcessesTest, ARecordAnotherProcessEditsIsRefusedUntilItPosts) {
  ASSERT_EQ(child_->Tell('h'), '0');
  ASSERT_TRUE(flow_->SwitchEditMode(true));
  GoTo(5);
  messages.clear();
  // One key, one refused edit: its reason shows once and the key is dropped.
  auto* ort = qobject_cast<TQelEdit*>(window_->FindControlByName("OrtEdit"));
  ort->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  messages.clear();
  QTest::keyClick(ort->LineEdit(), Qt::Key_U);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Auf die Tabelle kann im Moment nicht zugegriffen werden"), std::string::npos)
      << messages[0];
  EXPECT_EQ(window_->MainTable()->State(), dsBrowse);
  EXPECT_EQ(qobject_cast<TQelEdit*>(window_->FindControlByName("OrtEdit"))->ShownText().toStdString(), "Bonn");
  flow_->PostPending();
  EXPECT_EQ(Stored(5), "Kunde 5/Bonn");
  // Kunde 6 is free; one step back to 5 posts it, and the procedure after
  // the post leaves the record that was left alone.
  GoTo(6);
  messages.clear();
  Type("OrtEdit", "Ulm");
  macros.clear();
  window_->MainTable()->Prior();
  ASSERT_EQ(window_->MainTable()->FieldByName("Nr")->AsInteger(), 5);
  EXPECT_EQ(macros, std::vector<std::string>{"Protokollieren"});
  EXPECT_EQ(window_->MainTable()->State(), dsBrowse);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(Stored(6), "Kunde 6/Ulm");
  // A posts: the edit here starts from A's Name, and both are stored.
  ASSERT_EQ(child_->Tell('p'), '0');
  Type("OrtEdit", "Ulm");
  EXPECT_EQ(window_->MainTable()->FieldByName("Name")->AsString(), "Anton");
  flow_->PostPending();
  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_EQ(Stored(5), "Anton/Ulm");
  EXPECT_EQ(Stored(6), "Kunde 6/Ulm");
}

// Leaving edit mode posts the changed Kunde and runs the procedure after
// the post; the record stays free for another process.
TEST_F(DataWindowProcessesTest, LeavingEditModeAfterAChangeKeepsNoLock) {
  ASSERT_TRUE(flow_->SwitchEditMode(true));
  GoTo(5);
  Type("OrtEdit", "Ulm");
  macros.clear();
  ASSERT_TRUE(flow_->SwitchEditMode(false));
  EXPECT_EQ(macros, std::vector<std::string>{"Protokollieren"});
  EXPECT_EQ(window_->MainTable()->State(), dsBrowse);
  EXPECT_EQ(Stored(5), "Kunde 5/Ulm");
  ASSERT_EQ(child_->Tell('h'), '0') << "A cannot edit the Kunde the window left";
  ASSERT_EQ(child_->Tell('p'), '0');
  EXPECT_EQ(Stored(5), "Anton/Ulm");
}

// A replace while A holds Kunden's write lock is refused with the lock's
// error and changes no record.
TEST_F(DataWindowProcessesTest, AReplaceWhileAnotherProcessHoldsTheWriteLockIsRefusedAndChangesNothing) {
  std::vector<std::string> before;
  for (int nr = 1; nr <= 6; ++nr) before.push_back(Stored(nr));
  ASSERT_EQ(child_->Tell('w'), '0');
  {
    // Table locks are waited for by the process-wide retries.
    ShortLockWaits shortWaits;
    try {
      QelReplaceFields(*window_, "Nr > 0", "Ort := Name");
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Ersetzung Ort := Name: ", 0), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find("Auf die Tabelle kann im Moment nicht zugegriffen werden. "
                                           "Tabelle ist von einer anderen Sitzung gesperrt"),
                std::string::npos)
          << e.what();
    }
  }
  ASSERT_EQ(child_->Tell('u'), '0');
  for (int nr = 1; nr <= 6; ++nr) EXPECT_EQ(Stored(nr), before[static_cast<size_t>(nr - 1)]) << nr;
  // Once A lets go, the same replace goes through.
  EXPECT_EQ(QelReplaceFields(*window_, "Nr > 0", "Ort := Name"), 6);
  EXPECT_EQ(Stored(5), "Kunde 5/Kunde 5");
}

// Each key tries the edit again, but the user is told once per attempt: a
// new attempt starts on another record or in another control.
TEST_F(DataWindowProcessesTest, TheLockOfARefusedEditIsToldOncePerAttempt) {
  ASSERT_EQ(child_->Tell('h'), '0');
  ASSERT_TRUE(flow_->SwitchEditMode(true));
  GoTo(5);
  auto* ort = qobject_cast<TQelEdit*>(window_->FindControlByName("OrtEdit"));
  auto typeInto = [&](const char* name) {
    auto* edit = qobject_cast<TQelEdit*>(window_->FindControlByName(name));
    edit->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    QTest::keyClicks(edit->LineEdit(), QStringLiteral("Ulm"));
  };
  messages.clear();
  typeInto("OrtEdit");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Auf die Tabelle kann im Moment nicht zugegriffen werden"), std::string::npos)
      << messages[0];
  EXPECT_EQ(window_->MainTable()->State(), dsBrowse);
  EXPECT_EQ(ort->ShownText().toStdString(), "Bonn");
  // Another control is another attempt.
  typeInto("NameEdit");
  EXPECT_EQ(messages.size(), 2u);
  // So is coming back to the record.
  GoTo(6);
  GoTo(5);
  typeInto("NameEdit");
  EXPECT_EQ(messages.size(), 3u);
  flow_->PostPending();
  EXPECT_EQ(Stored(5), "Kunde 5/Bonn");
}

TEST_F(DataWindowProcessesTest, ARecordOfAKilledProcessCanBeEditedWithoutItsChange) {
  ASSERT_EQ(child_->Tell('h'), '0');
  // The dead child's pipe answers at once; the quit's write to it must not
  // end this process.
  EXPECT_EQ(child_->Tell('k'), 'r');
  void (*previous)(int) = std::signal(SIGPIPE, SIG_IGN);
  EXPECT_NE(child_->Quit(), 0);
  std::signal(SIGPIPE, previous);
  child_.reset();
  ASSERT_TRUE(flow_->SwitchEditMode(true));
  GoTo(5);
  messages.clear();
  Type("OrtEdit", "Ulm");
  flow_->PostPending();
  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_EQ(Stored(5), "Kunde 5/Ulm");
}

// A deletes the Kunde the window shows: typing there is refused with the
// reason, nothing is written, and the other Kunden stay as they were.
TEST_F(DataWindowProcessesTest, ARecordAnotherProcessDeletedRefusesTheEditAndChangesNoOther) {
  ASSERT_TRUE(flow_->SwitchEditMode(true));
  GoTo(5);
  ASSERT_EQ(child_->Tell('d'), '0');
  messages.clear();
  auto* ort = qobject_cast<TQelEdit*>(window_->FindControlByName("OrtEdit"));
  ort->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  QTest::keyClick(ort->LineEdit(), Qt::Key_U);
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages[0].find("This record has been deleted"), std::string::npos) << messages[0];
  flow_->PostPending();
  EXPECT_TRUE(flow_->SwitchEditMode(false));
  for (int nr = 1; nr <= 6; ++nr) EXPECT_EQ(Stored(nr), nr == 5 ? "" : "Kunde " + std::to_string(nr) + "/Bonn") << nr;
}

// Both processes append orders of Kunde 5 at the same time: every order of
// each is there once, linked to Kunde 5, each with an id of its own.
TEST_F(DataWindowProcessesTest, OrdersAppendedByTwoProcessesAtOnceAreAllThereAndLinked) {
  const int count = AppendCount();
  child_->Start('a');
  AppendOrders("B");
  ASSERT_EQ(child_->Answer(), '0');
  const int32_t kunde = KundeId(5);
  ASSERT_GT(kunde, 0);
  auto orders = OpenTable("Bestellungen");
  std::map<std::string, std::set<int>> numbers;
  std::set<int32_t> ids;
  int rows = 0;
  for (orders->First(); !orders->Eof(); orders->Next()) {
    ++rows;
    EXPECT_EQ(orders->GetLinkId(*orders->FieldByName("Kunde")), kunde);
    numbers[orders->FieldByName("Von")->AsString()].insert(orders->FieldByName("Nr")->AsInteger());
    ids.insert(orders->FieldByName("Id")->AsInteger());
  }
  EXPECT_EQ(rows, 2 * count);
  EXPECT_EQ(ids.size(), static_cast<size_t>(2 * count));
  ASSERT_EQ(numbers.size(), 2u);
  for (const auto& [from, seen] : numbers) {
    EXPECT_EQ(seen.size(), static_cast<size_t>(count)) << from;
    EXPECT_EQ(*seen.begin(), 1) << from;
    EXPECT_EQ(*seen.rbegin(), count) << from;
  }
}

}  // namespace
