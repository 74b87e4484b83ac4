// The demo's forms through the frame: the Kunden form edits a customer and
// the customer's orders in its Bestellungen grid, and every change of a
// customer that is written leaves a line in Protokoll; a modal run of one
// window keeps the others disabled until it ends.
#include "app/forms/window/QelDataWindowFrame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/controls/QelEdit.h"
#include "app/forms/window/QelDataWindow.h"
#include "app/forms/window/QelDataWindowEditing.h"
#include "app/forms/window/QelDataWindowLinks.h"
#include "app/forms/window/QelDataWindowModal.h"
#include "app/shell/QelProjectWindow.h"
#include "app/shell/QelTableComponent.h"
#include "app/shell/model/QelProject.h"
#include "app/shell/testsupport/DemoFrame.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"

namespace {

using VlnDataSet::TVlnTable;

class DemoFormsTest : public DemoFrameTestOf<TQelDataWindowFrame> {
 protected:
  void SetUp() override {
    QelStartControls();
    DemoFrameTestOf<TQelDataWindowFrame>::SetUp();
    if (HasFatalFailure()) return;
    // Orders: two of Kunde 2, one of Kunde 3.
    TQelTableComponent* orders = frame->FindOpenTable("Bestellungen");
    ASSERT_NE(orders, nullptr);
    for (auto [kunde, name] : {std::pair{2, "B1"}, std::pair{3, "B2"}, std::pair{2, "B3"}}) {
      orders->Append();
      orders->SetLinkedRecordId(*orders->FieldByName("Kunde"), KundeId(kunde));
      orders->FieldByName("Name")->SetAsString(name);
      orders->Post();
    }
  }
  void TearDown() override {
    DemoFrameTestOf<TQelDataWindowFrame>::TearDown();
    QelStopControls();
  }

  int32_t KundeId(int32_t record) {
    TQelTableComponent* kunden = frame->FindOpenTable("Kunden");
    kunden->GotoRecordNo(record);
    kunden->UpdateCursorPos();
    return VlnGetRecordId(kunden->CursorHandle());
  }
  TQelDataWindow* OpenForm(const char* name) {
    return dynamic_cast<TQelDataWindow*>(frame->OpenElementWindow(name, 4, 0));
  }
  // What is stored, read by a table component of its own: a row per
  // record, the named fields joined by "|".
  std::vector<std::string> Stored(const std::string& table, const std::vector<std::string>& fields) {
    std::unique_ptr<TQelTableComponent> reader = frame->GetTableObject(table);
    std::vector<std::string> rows;
    if (reader == nullptr) return rows;
    if (!reader->Active()) reader->Open();
    for (reader->First(); !reader->Eof(); reader->Next()) {
      std::string row;
      for (const std::string& field : fields) {
        TField* f = reader->FieldByName(field);
        row += (row.empty() ? "" : "|") +
               (f->DataType() == ftInteger || field == "Kunde" ? std::to_string(f->AsInteger()) : f->AsString());
      }
      rows.push_back(row);
    }
    return rows;
  }
  static std::vector<std::string> Names(TVlnTable& table) {
    std::vector<std::string> names;
    for (table.First(); !table.Eof(); table.Next()) names.push_back(table.FieldByName("Name")->AsString());
    return names;
  }
  static void Type(TQelDataWindow& window, const char* control, const QString& text) {
    auto* edit = qobject_cast<TQelEdit*>(window.FindControlByName(control));
    ASSERT_NE(edit, nullptr) << control;
    edit->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    QLineEdit* line = edit->LineEdit();
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Delete);
    QTest::keyClicks(line, text);
  }
};

TEST_F(DemoFormsTest, TheKundenFormEditsACustomerAndItsOrdersAndLogsEveryWrittenChange) {
  ScopedMessageAnswers answers;
  TQelDataWindow* kunden = OpenForm("Kunden.Kunden");
  ASSERT_NE(kunden, nullptr);
  auto* flow = dynamic_cast<TQelDataWindowEditing*>(kunden->Flow);
  ASSERT_NE(flow, nullptr);
  ASSERT_EQ(kunden->DataGrids().size(), 1u);
  TQelDataGrid* grid = kunden->DataGrids()[0];
  auto* orders = dynamic_cast<TVlnTable*>(grid->GetDataSource()->DataSet());
  ASSERT_NE(orders, nullptr);
  // The grid follows the customer.
  const std::map<int32_t, std::vector<std::string>> expected = {
      {2, {"B1", "B3"}}, {3, {"B2"}}, {1, {}}, {2, {"B1", "B3"}}};
  for (const auto& [record, names] : expected) {
    kunden->MainTable()->GotoRecordNo(record);
    EXPECT_EQ(Names(*orders), names) << "Kunde " << record;
  }
  const std::vector<std::string> logBefore = Stored("Protokoll", {"Name"});

  // Browsing and an edit that changes nothing write no line.
  flow->SwitchEditMode(true);
  kunden->MainTable()->GotoRecordNo(3);
  kunden->MainTable()->GotoRecordNo(2);
  EXPECT_EQ(Stored("Protokoll", {"Name"}), logBefore);

  // The customer's name typed into the form and written.
  Type(*kunden, "NameEdit", QStringLiteral("Kunde Zwei"));
  ASSERT_TRUE(flow->SwitchEditMode(false));
  EXPECT_EQ(Stored("Kunden", {"Name", "Ort"})[1], "Kunde Zwei|Hamburg");
  std::vector<std::string> log = logBefore;
  log.push_back("Kunde Kunde Zwei");
  EXPECT_EQ(Stored("Protokoll", {"Name"}), log);

  // An order changed and one added in the grid: the new one belongs to
  // the customer shown.
  flow->SwitchEditMode(true);
  orders->First();
  orders->Edit();
  orders->FieldByName("Name")->SetAsString("B1 neu");
  orders->Post();
  orders->Append();
  orders->FieldByName("Name")->SetAsString("B4");
  orders->Post();
  ASSERT_TRUE(flow->SwitchEditMode(false));
  EXPECT_EQ(Names(*orders), (std::vector<std::string>{"B1 neu", "B3", "B4"}));
  const std::string two = std::to_string(KundeId(2));
  const std::string three = std::to_string(KundeId(3));
  EXPECT_EQ(Stored("Bestellungen", {"Name", "Kunde"}),
            (std::vector<std::string>{"B1 neu|" + two, "B2|" + three, "B3|" + two, "B4|" + two}));
  // The orders are no change of the customer.
  EXPECT_EQ(Stored("Protokoll", {"Name"}), log);
  EXPECT_TRUE(answers.Asked().empty());
}

// The frame's answer to a modal run: every other window and the project
// window are disabled while it goes and enabled again at its end.
TEST_F(DemoFormsTest, AModalRunDisablesTheOtherWindowsUntilItEnds) {
  ScopedMessageAnswers answers;
  TQelDataWindow* artikel = OpenForm("Artikel.Artikel");
  TQelDataWindow* kunden = OpenForm("Kunden.Kunden");
  ASSERT_NE(artikel, nullptr);
  ASSERT_NE(kunden, nullptr);
  kunden->MainTable()->GotoRecordNo(2);
  std::map<std::string, bool> during;
  QMetaObject::invokeMethod(
      qApp,
      [&] {
        auto* linked = dynamic_cast<TQelDataWindow*>(frame->GetActiveWindow());
        if (linked == nullptr) return;
        auto* flow = dynamic_cast<TQelDataWindowEditing*>(linked->Flow);
        if (flow == nullptr || !flow->ModalRunning()) return;
        during = {{"linked", linked->isEnabled()},
                  {"Kunden", kunden->isEnabled()},
                  {"Artikel", artikel->isEnabled()},
                  {"project", frame->ProjectWindow()->isEnabled()}};
        flow->EndModal(true);
      },
      Qt::QueuedConnection);
  QelViewLinkedRecords(*kunden, "Bestellungen", false, "", "");
  EXPECT_EQ(during,
            (std::map<std::string, bool>{{"linked", true}, {"Kunden", false}, {"Artikel", false}, {"project", false}}));
  EXPECT_TRUE(kunden->isEnabled());
  EXPECT_TRUE(artikel->isEnabled());
  EXPECT_TRUE(frame->ProjectWindow()->isEnabled());
  EXPECT_TRUE(answers.Asked().empty());
}

}  // namespace
