// The frame opens the data model window (kind 0) through the maker the
// design environment installs: one table frame per open table of the demo
// project, and the table commands and the window's events reach the
// frame's handlers: the designers (a recording stand-in), renaming, the
// links confirmed in the link dialog and a table added to the project.
#include "app/designers/datamodel/DataModelWindows.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QPushButton>
#include <QTreeWidget>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/designers/datamodel/DataModelFrm.h"
#include "app/designers/datamodel/QelTableLinkDialog.h"
#include "app/designers/datamodel/TableElementsFrm.h"
#include "app/forms/window/QelDataWindowFrame.h"
#include "app/shell/QelTableComponent.h"
#include "app/shell/QelTableDesigns.h"
#include "app/shell/testsupport/DemoFrame.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "components/database/VlnDatabase.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"

namespace {

// The designers as the frame reaches them, recording what they were asked;
// the table designer's OK runs the given change first.
class RecordingDesigns : public IQelTableDesigns {
 public:
  bool DesignTable(QWidget*, VlnDataSet::TVlnTable& table, bool, std::u16string&) override {
    calls.push_back("design " + table.GetTableBaseName());
    if (!designOk) return false;
    if (change) change(table);
    return true;
  }
  void ShowTableStructure(QWidget*, VlnDataSet::TVlnTable& table) override {
    calls.push_back("show " + table.GetTableBaseName());
  }
  bool FulltextIndexWizard(QWidget*, VlnDataSet::TVlnTable& table, std::string&) override {
    calls.push_back("fulltext " + table.GetTableBaseName());
    return false;
  }
  std::vector<std::string> calls;
  bool designOk = true;
  std::function<void(VlnDataSet::TVlnTable&)> change;
};

class DataModelWindowsTest : public DemoFrameTestOf<TQelDataWindowFrame> {
 protected:
  void SetUp() override {
    folder = std::filesystem::current_path();
    previous = QelSetDataModelWindows(&DataModelWindows());
    previousDesigns = QelSetTableDesigns(&designs);
    DemoFrameTestOf<TQelDataWindowFrame>::SetUp();
  }
  void TearDown() override {
    DemoFrameTestOf<TQelDataWindowFrame>::TearDown();
    QelSetTableDesigns(previousDesigns);
    QelSetDataModelWindows(previous);
    std::filesystem::current_path(folder);
  }
  // The window as the project window opens it: its node, no design flag.
  TDataModelFrm* OpenWindow() {
    auto* window = dynamic_cast<TDataModelFrm*>(frame->OpenElementWindow("Datenmodell", 0, 0));
    if (window != nullptr && !window->Frames().empty()) window->SelectFrame(window->Frames().front());
    return window;
  }
  static std::vector<std::string> Rows(TTableElementsFrm& tableFrame) {
    std::vector<std::string> rows;
    QTreeWidget* list = tableFrame.TableElementsListView();
    for (int i = 0; i < list->topLevelItemCount(); ++i) rows.push_back(list->topLevelItem(i)->text(0).toStdString());
    return rows;
  }

  IQelDataModelWindows* previous = nullptr;
  IQelTableDesigns* previousDesigns = nullptr;
  RecordingDesigns designs;
  std::filesystem::path folder;
};

TEST_F(DataModelWindowsTest, TheFrameOpensTheWindowWithItsTablesAndAnswersItsCommands) {
  ScopedMessageAnswers answers;
  auto* window = dynamic_cast<TDataModelFrm*>(frame->OpenElementWindow("Datenmodell", 0, 1));
  ASSERT_NE(window, nullptr) << (answers.Asked().empty() ? "" : answers.Asked()[0].text.toStdString());
  EXPECT_EQ(window->WindowKind, 0);
  EXPECT_EQ(window->ProjectDatabase, frame->ProjectDb());
  std::vector<std::string> expected, captions;
  for (const auto& table : frame->OpenTables()) expected.push_back(table->GetTableBaseName());
  for (TTableElementsFrm* tableFrame : window->Frames()) captions.push_back(tableFrame->Caption().toStdString());
  ASSERT_FALSE(expected.empty());
  ASSERT_EQ(captions, expected);
  // A second open finds the same window.
  EXPECT_EQ(frame->OpenElementWindow("Datenmodell", 0, 1), window);

  // Renaming the selected table is the frame's: it asks for the new name.
  window->SelectFrame(window->Frames().front());
  std::vector<std::string> asked;
  ScopedDialogAnswerer answerer([&](QDialog& dialog) { asked.push_back(dialog.windowTitle().toStdString()); });
  window->RenameAction()->trigger();
  EXPECT_EQ(asked, std::vector<std::string>{"Tabelle umbenennen"});
  EXPECT_TRUE(answers.Asked().empty());
}

TEST_F(DataModelWindowsTest, TheDesignerCommandsAndTheFullTextWizardReachTheFrame) {
  ScopedMessageAnswers answers;
  TDataModelFrm* window = OpenWindow();
  ASSERT_NE(window, nullptr);
  const std::string name = window->SelectedFrame()->Table()->GetTableBaseName();
  designs.designOk = false;
  window->ViewStructureAction()->trigger();
  window->EditStructureAction()->trigger();
  window->FullTextAction()->trigger();
  EXPECT_EQ(designs.calls, (std::vector<std::string>{"show " + name, "design " + name, "fulltext " + name}));
  EXPECT_TRUE(answers.Asked().empty());
}

// After the table designer's OK the window lists the table's columns as
// they are now; after Cancel nothing is reloaded.
TEST_F(DataModelWindowsTest, AfterTheDesignersOKTheWindowShowsTheNewColumns) {
  ScopedMessageAnswers answers;
  TDataModelFrm* window = OpenWindow();
  ASSERT_NE(window, nullptr);
  TTableElementsFrm& tableFrame = *window->SelectedFrame();
  const std::vector<std::string> before = Rows(tableFrame);
  ASSERT_FALSE(before.empty());
  designs.change = [](VlnDataSet::TVlnTable& table) {
    table.FieldDefsVln().Add("Bemerkung", dtString, false, 20);
    table.AlterTable();
  };
  designs.designOk = false;
  window->EditStructureAction()->trigger();
  EXPECT_EQ(Rows(tableFrame), before);
  designs.designOk = true;
  window->EditStructureAction()->trigger();
  std::vector<std::string> after = before;
  after.push_back("Bemerkung");
  EXPECT_EQ(Rows(tableFrame), after);
  EXPECT_TRUE(answers.Asked().empty()) << answers.Asked().front().text.toStdString();
}

// The links confirmed in the link dialog are the session's; OK makes them
// the project's and marks the project changed, Cancel leaves it alone.
TEST_F(DataModelWindowsTest, LinksConfirmedInTheDialogBecomeTheProjects) {
  ScopedMessageAnswers answers;
  TDataModelFrm* window = OpenWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_GE(frame->OpenTables().size(), 2u);
  auto entry = [](TQelTableComponent& table) {
    return "$" + table.GetTableBaseName() + "[" + table.FieldDefsVln()[0].Name() + "]";
  };
  const std::string links = entry(*frame->OpenTables()[0]) + "=" + entry(*frame->OpenTables()[1]);
  const std::u16string wide = hvAnsiToWide(links);
  const int32_t session = frame->ProjectDb()->SessionHandle();
  ASSERT_EQ(VlnSetTableLinks(session, reinterpret_cast<const uint16_t*>(wide.c_str())), 0);
  // The engine writes the table names its own way.
  std::u16string held(wide.size() + 16, u'\0');
  const int32_t length =
      VlnGetTableLinks(session, reinterpret_cast<uint16_t*>(held.data()), static_cast<int32_t>(held.size()));
  ASSERT_GT(length, 0);
  held.resize(static_cast<size_t>(length));
  ASSERT_TRUE(QString::fromStdU16String(held).compare(QString::fromStdU16String(wide), Qt::CaseInsensitive) == 0);
  for (const bool ok : {false, true}) {
    frame->Project()->LinkConditions.clear();
    frame->ProjectWindow()->SetModified(false);
    ScopedDialogAnswerer answerer([&](QDialog& dialog) {
      auto& linkDialog = dynamic_cast<TQelTableLinkDialog&>(dialog);
      (ok ? linkDialog.OKBtn() : linkDialog.CancelBtn())->click();
    });
    window->LinksAction()->trigger();
    EXPECT_EQ(frame->Project()->LinkConditions, ok ? hvWideToAnsi(held) : std::string()) << ok;
    EXPECT_EQ(frame->ProjectWindow()->Modified(), ok);
  }
  EXPECT_TRUE(answers.Asked().empty()) << answers.Asked().front().text.toStdString();
  frame->ProjectWindow()->SetModified(false);
}

TEST_F(DataModelWindowsTest, TheAddTableEventAddsTheFileToTheProject) {
  ScopedMessageAnswers answers;
  TDataModelFrm* window = OpenWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->AddTable);
  VlnDataSet::TVlnTable made;
  made.SetDatabaseName(frame->ProjectDb()->DatabaseName());
  made.SetTableName("Notizen");
  made.FieldDefsVln().Add("Text", dtString, false, 20);
  made.CreateTable();
  const size_t tables = frame->OpenTables().size();
  window->AddTable(window, made.GetTableFileName());
  EXPECT_NE(frame->Project()->FindFamilyByName("Notizen"), nullptr);
  ASSERT_EQ(frame->OpenTables().size(), tables + 1);
  EXPECT_EQ(frame->OpenTables().back()->GetTableBaseName(), "NOTIZEN");
  EXPECT_TRUE(frame->ProjectWindow()->Modified());
  EXPECT_TRUE(answers.Asked().empty()) << answers.Asked().front().text.toStdString();
  frame->ProjectWindow()->SetModified(false);
}

TEST_F(DataModelWindowsTest, WithoutTheMakerTheFrameSaysTheWindowIsNotThere) {
  QelSetDataModelWindows(nullptr);
  ScopedMessageAnswers answers;
  EXPECT_EQ(frame->OpenElementWindow("Datenmodell", 0, 1), nullptr);
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_NE(answers.Asked()[0].text.toStdString().find("Diese Funktion ist noch nicht verfügbar"), std::string::npos);
}

}  // namespace
