// The frame opens the data model window (kind 0) through the maker the
// design environment installs: one table frame per open table of the demo
// project, and the table commands reach the frame's handlers.
#include "app/designers/datamodel/DataModelWindows.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>

#include <filesystem>
#include <string>
#include <vector>

#include "app/designers/datamodel/DataModelFrm.h"
#include "app/designers/datamodel/TableElementsFrm.h"
#include "app/forms/window/QelDataWindowFrame.h"
#include "app/shell/QelTableComponent.h"
#include "app/shell/testsupport/DemoFrame.h"
#include "app/ui/testsupport/ScopedAnswerers.h"

namespace {

class DataModelWindowsTest : public DemoFrameTestOf<TQelDataWindowFrame> {
 protected:
  void SetUp() override {
    folder = std::filesystem::current_path();
    previous = QelSetDataModelWindows(&DataModelWindows());
    DemoFrameTestOf<TQelDataWindowFrame>::SetUp();
  }
  void TearDown() override {
    DemoFrameTestOf<TQelDataWindowFrame>::TearDown();
    QelSetDataModelWindows(previous);
    std::filesystem::current_path(folder);
  }
  IQelDataModelWindows* previous = nullptr;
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

TEST_F(DataModelWindowsTest, WithoutTheMakerTheFrameSaysTheWindowIsNotThere) {
  QelSetDataModelWindows(nullptr);
  ScopedMessageAnswers answers;
  EXPECT_EQ(frame->OpenElementWindow("Datenmodell", 0, 1), nullptr);
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_NE(answers.Asked()[0].text.toStdString().find("Diese Funktion ist noch nicht verfügbar"), std::string::npos);
}

}  // namespace
