// The data window reaches the database tools the program installs: its
// statistics and net-monitor actions show the long-lived windows, its
// import and export actions and commands 1011 and 1012 run the wizard in
// one direction, and after an import the window's table shows the new
// records.  Without tools the window says the function is not there.
#include "app/designers/tools/VlnTableTools.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <fstream>
#include <string>
#include <vector>

#include "app/designers/tools/VlnBatchMoveWizardFrm.h"
#include "app/designers/tools/VlnStatistikDlg.h"
#include "app/designers/tools/VlnTableUsageFrm.h"
#include "app/forms/window/QelDataWindowActions.h"
#include "app/forms/window/QelDataWindowCommandTable.h"
#include "app/forms/window/testsupport/DataWindowFixture.h"
#include "app/ui/testsupport/ScopedAnswerers.h"

namespace {

// Installs a real tools object for each test and opens the window's main table, so that actions
// and commands find a live cursor.
class TableToolsTest : public DataWindowTest {
 protected:
  void SetUp() override {
    DataWindowTest::SetUp();
    tools_ = std::make_unique<TVlnTableTools>();
    window_ = NewWindow();
    window_->MainTable()->Open();
    // The setter returns the tools installed before, which TearDown puts back.
    previous_ = QelSetTableTools(tools_.get());
  }
  void TearDown() override {
    // The order matters: the installed pointer is a plain one, so it is replaced before the object
    // behind it is destroyed. The window goes before the tools it may call.
    QelSetTableTools(previous_);
    window_.reset();
    tools_.reset();
    DataWindowTest::TearDown();
  }

  std::unique_ptr<TVlnTableTools> tools_;
  std::unique_ptr<TQelDataWindow> window_;
  IQelTableTools* previous_ = nullptr;
};

// Compares addresses as well as contents: both rounds must show the very forms that the tools
// object owns.
TEST_F(TableToolsTest, StatisticsAndNetMonitorShowTheLongLivedWindows) {
  std::vector<std::string> shown;
  bool monitorOn = false;
  ScopedDialogAnswerer answerer([&](QDialog& dialog) {
    shown.push_back(dialog.objectName().toStdString());
    if (auto* statistics = qobject_cast<TVlnTableStatistikFrm*>(&dialog)) {
      EXPECT_EQ(statistics, &tools_->StatisticsForm());
      EXPECT_EQ(statistics->RecordCountInfo()->text().toStdString(), "2");
      EXPECT_EQ(statistics->NameInfo()->text().toStdString(), "KUNDEN");
    }
    if (auto* usage = qobject_cast<TVlnTableUsageForm*>(&dialog)) {
      EXPECT_EQ(usage, &tools_->UsageForm());
      // Read while the dialog is open; the monitor is switched off when the dialog ends, so this
      // state cannot be checked afterwards.
      monitorOn = usage->IsActive();
    }
  });
  // The second round shows that the forms can be filled and shown again after they were closed.
  for (int round = 0; round < 2; ++round) {
    window_->Actions().Action("ActViewStatistics")->trigger();
    window_->Actions().Action("ActViewNetMonitor")->trigger();
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"TableStatistikFrm", "TableUsageForm", "TableStatistikFrm",
                                             "TableUsageForm"}));
  EXPECT_TRUE(monitorOn);
  EXPECT_FALSE(tools_->UsageForm().IsActive()) << "switched off after its window closed";
}

TEST_F(TableToolsTest, ImportAndExportRunTheWizardInOneDirection) {
  const std::string file = temp.File("neu.txt");
  // A heading line and two records. The fixture's table holds two records, so four are expected
  // after the import.
  std::ofstream(file, std::ios::binary) << "Nr;Name;Ort;Preis\r\n3;Cordes;Ulm;7\r\n4;Dahl;Kiel;8\r\n";
  std::vector<std::pair<bool, bool>> directions;  // import enabled, export enabled
  ScopedDialogAnswerer answerer([&](QDialog& dialog) {
    auto* wizard = qobject_cast<TVlnBatchMoveWizardForm*>(&dialog);
    ASSERT_NE(wizard, nullptr);
    // Recorded for each of the three runs, before the early return, so that the export runs count
    // too.
    directions.emplace_back(wizard->ImportRadioButton()->isEnabled(), wizard->ExportRadioButton()->isEnabled());
    // The export runs end here without transferring anything; only the import run fills in the
    // file and goes on.
    if (!wizard->ImportRadioButton()->isChecked()) return;
    wizard->FileNameEdit()->setText(QString::fromStdString(file));
    // The two handlers are called directly, since setting the text from code gives the edit no
    // focus change that would trigger leaving it.
    wizard->FileNameEditChange();
    wizard->FileNameEditExit();
    while (wizard->CurrentPage() != wpTransfer) wizard->ContinueButtonClick();
    // One more click on the transfer page starts the transfer, and its result is then read from
    // the memo.
    wizard->ContinueButtonClick();
    EXPECT_EQ(wizard->ResultMemo()->toPlainText().toStdString(),
              "Der Import/Export wurde erfolgreich abgeschlossen.\n2 Datensätze wurden übertragen.");
  });
  window_->Actions().Action("ActFileExportDataSets")->trigger();
  // Command 1012 is the export and 1011 the import, as the recorded pairs show: the action and
  // 1012 give {false, true}, 1011 gives {true, false}.
  EXPECT_TRUE(QelExecuteDataWindowCommand(*window_, 1012, nullptr));
  EXPECT_TRUE(QelExecuteDataWindowCommand(*window_, 1011, nullptr));
  EXPECT_EQ(directions, (std::vector<std::pair<bool, bool>>{{false, true}, {false, true}, {true, false}}));
  EXPECT_EQ(window_->MainTable()->RecordCount(), 4) << "the window's table shows the imported records";
  window_->MainTable()->Last();
  // The last record comes from the last line of the file, so the import kept its order.
  EXPECT_EQ(window_->MainTable()->FieldByName("Name")->AsString(), "Dahl");
}

TEST_F(TableToolsTest, WithoutToolsTheWindowSaysTheFunctionIsNotThere) {
  // TearDown still restores the earlier tools, because it uses the pointer saved in SetUp and not
  // the current one.
  QelSetTableTools(nullptr);
  ScopedMessageAnswers answers;
  ScopedDialogAnswerer answerer([](QDialog&) { ADD_FAILURE() << "no window without tools"; });
  EXPECT_FALSE(QelExecuteDataWindowCommand(*window_, 1011, nullptr));
  EXPECT_FALSE(QelExecuteDataWindowCommand(*window_, 1012, nullptr));
  window_->Actions().Action("ActViewStatistics")->trigger();
  // One message in total after two commands and one action: the commands report by returning
  // false, and the action shows the box.
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_EQ(answers.Asked()[0].text.toStdString(), "Diese Funktion ist noch nicht verfügbar");
}

}  // namespace
