/*
 * Checks how the project window builds its tree from a project, finds nodes by qualified name and
 * type, and marks a node as unavailable. Both tests share a project with one table that holds a
 * form with its module and a plain module. The fixture only fills the project; each test hands it
 * to the window itself, so the first can look at the window while it still has no tree.
 */
#include "app/shell/QelProjectWindow.h"

#include <gtest/gtest.h>

#include <QTreeWidget>

#include <memory>

#include "app/shell/model/QelProject.h"

namespace {

class ProjectWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    project.Name = "Einkauf";
    auto family = std::make_unique<TQelProjectFamily>();
    family->Name = "Kunden";
    family->FileName = "/daten/Kunden.dat";
    // The raw pointer stays valid after the table is moved into the project, since only its
    // ownership changes hands.
    auto form = std::make_unique<TQelProjectForm>(family.get());
    form->Name = "Eingabe";
    form->GetModule().Name = "Modul_Eingabe";
    family->AddElement(std::move(form));
    auto module = std::make_unique<TQelProjectModule>(family.get());
    module->Name = "Modul";
    family->AddElement(std::move(module));
    project.AddFamily(std::move(family));
  }
  TQelProject project;
  TQelProjectWindow window;
};

TEST_F(ProjectWindowTest, TheTreeHoldsTheProjectTablesElementsAndFormModules) {
  EXPECT_EQ(window.Tree(), nullptr);
  EXPECT_EQ(window.FindNodeByName("Einkauf", 1), nullptr);
  // Set beforehand to show that SetProject clears the flag.
  window.SetModified(true);
  window.SetProject(&project);
  EXPECT_FALSE(window.Modified());
  const QTreeWidgetItem* root = window.Tree()->topLevelItem(0);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->text(0).toStdString(), "Einkauf");
  ASSERT_EQ(root->childCount(), 2);
  EXPECT_EQ(root->child(0)->text(0).toStdString(), "Datenmodell");
  // Spelled in a different case on purpose: the search ignores it.
  QTreeWidgetItem* form = window.FindNodeByName("kunden.EINGABE", 4);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(TQelProjectWindow::GetNodeQualifiedName(form->child(0)).toStdString(), "Kunden.Eingabe.Modul_Eingabe");
  EXPECT_EQ(window.FindNodeByName("Kunden.Eingabe", 5), nullptr);
  EXPECT_NE(window.FindNodeByName("Kunden.Modul", 5), nullptr);
  EXPECT_NE(window.FindNodeByName("Kunden", 3), nullptr);

  window.SetProject(nullptr);
  EXPECT_EQ(window.Tree()->topLevelItemCount(), 0);
}

TEST_F(ProjectWindowTest, AnUnavailableNodeIsMarkedOnceAndUnmarkedAgain) {
  window.SetProject(&project);
  QTreeWidgetItem* table = window.FindNodeByName("Kunden", 2);
  ASSERT_NE(table, nullptr);
  TQelProjectWindow::SetAvailable(table, false);
  // The second call must not append the mark again.
  TQelProjectWindow::SetAvailable(table, false);
  EXPECT_EQ(table->text(0).toStdString(), "Kunden (nicht verfügbar)");
  TQelProjectWindow::SetAvailable(table, true);
  EXPECT_EQ(table->text(0).toStdString(), "Kunden");
}

}  // namespace
