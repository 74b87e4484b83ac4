// The read-only question while a project opens: the four answers, and the
// files a "Ja" clears, which are the table's own only (its data, memo and
// blob files and the relation tables of its own relation columns), never
// another table's relation table in the same folder.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/QelYesNoAllDialog.h"
#include "app/shell/testsupport/DemoFrame.h"
#include "app/ui/QelUpdateLock.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "components/table/VlnTable.h"

namespace {

class ReadOnlyQuestionTest : public DemoFrameTest {
 protected:
  void SetUp() override {
    DemoFrameTest::SetUp();
    if (HasFatalFailure()) return;
    // Posten has the relation column Kunde (its table "Kunde.rel"); Zettel,
    // another table of the folder, the column Notiz ("Notiz.rel").
    CreateWithRelation("Posten", "Kunde");
    CreateWithRelation("Zettel", "Notiz");
    for (const char* file : {"Posten.dat", "Kunde.rel", "Zettel.dat", "Notiz.rel"})
      ASSERT_TRUE(std::filesystem::exists(Data(file))) << file;
  }
  void TearDown() override {
    // The folder goes with the test: it must be writable again.
    for (const auto& entry : std::filesystem::directory_iterator(demo.Path() / "Daten"))
      ::chmod(entry.path().c_str(), 0644);
    DemoFrameTest::TearDown();
  }

  void CreateWithRelation(const std::string& table, const std::string& column) {
    VlnDataSet::TVlnTable created;
    created.SetDatabaseName("ProjectDb");
    created.SetTableName(table);
    created.FieldDefsVln().Add("Id", dtAutoInc, false, 0);
    created.FieldDefsVln().Add("Name", dtString, false, 20);
    created.FieldDefsVln().Add(column, dtRelation, false, 0).Specification = "Kunden";
    created.CreateTable();
  }
  std::string Data(const std::string& file) const { return (demo.Path() / "Daten" / file).string(); }
  static void Protect(const std::string& file) { ::chmod(file.c_str(), 0444); }
  static bool Writable(const std::string& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) != 0;
  }
  // The write-protected files among these.
  std::vector<std::string> Protected(const std::vector<std::string>& files) const {
    std::vector<std::string> found;
    for (const std::string& file : files)
      if (!Writable(Data(file))) found.push_back(file);
    return found;
  }
};

// What each answer does to the flags, the result and the files; closing
// the dialog answers "Nein alle".
TEST_F(ReadOnlyQuestionTest, EachAnswerSetsTheFlagsAndAYesClearsTheTablesOwnFilesOnly) {
  struct Case {
    const char* name;
    std::function<QPushButton*(TQelYesNoAllDialog&)> button;  // none: the dialog is closed
    bool kept;
    bool remove;
    bool ask;
  };
  const Case cases[] = {
      {"Ja", &TQelYesNoAllDialog::YesBtn, false, true, true},
      {"Nein", &TQelYesNoAllDialog::NoBtn, true, false, true},
      {"Ja alle", &TQelYesNoAllDialog::YesToAllBtn, false, true, false},
      {"Nein alle", &TQelYesNoAllDialog::NoToAllBtn, true, false, false},
      {"closed", nullptr, true, false, false},
  };
  const std::vector<std::string> files{"Posten.dat", "Kunde.rel", "Notiz.rel"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& file : files) Protect(Data(file));
    std::vector<std::string> asked;
    ScopedDialogAnswerer answerer([&](QDialog& dialog) {
      auto* question = dynamic_cast<TQelYesNoAllDialog*>(&dialog);
      ASSERT_NE(question, nullptr);
      asked.push_back(question->windowTitle().toStdString() + "|" + question->TextLabel()->text().toStdString());
      EXPECT_TRUE(question->YesToAllBtn()->isDefault());
      if (c.button) c.button(*question)->click();
    });
    bool remove = false;
    bool ask = true;
    EXPECT_EQ(frame->ClearReadOnlyAttribute(Data("Posten.dat"), remove, ask), c.kept);
    EXPECT_EQ(remove, c.remove);
    EXPECT_EQ(ask, c.ask);
    EXPECT_EQ(asked, (std::vector<std::string>{
                         "Bestätigen|Tabelle 'Posten.dat' ist schreibgeschützt - Schreibschutz jetzt entfernen?"}));
    // Another table's relation table stays protected whatever the answer.
    EXPECT_EQ(Protected(files), c.remove ? std::vector<std::string>{"Notiz.rel"} : files);
  }

  // After an answer for all: no question, the answer holds.
  ScopedDialogAnswerer never([](QDialog&) { ADD_FAILURE() << "asked again"; });
  for (const bool remove : {true, false}) {
    for (const std::string& file : files) Protect(Data(file));
    bool r = remove;
    bool ask = false;
    EXPECT_EQ(frame->ClearReadOnlyAttribute(Data("Posten.dat"), r, ask), !remove);
    EXPECT_EQ(Protected(files), remove ? std::vector<std::string>{"Notiz.rel"} : files);
  }
  // A writable or missing file is no question and stays as it is.
  bool remove = false;
  bool ask = true;
  EXPECT_FALSE(frame->ClearReadOnlyAttribute(Data("Kunden.dat"), remove, ask));
  EXPECT_FALSE(frame->ClearReadOnlyAttribute(Data("Fehlt.dat"), remove, ask));
  EXPECT_TRUE(ask);
}

// Opening a project with two write-protected tables: one question, "Ja
// alle" holds for the second table, both open, and Zettel's relation
// table, which is in the folder but no project table's own, stays
// protected.  The question comes while the opening holds the painting.
TEST_F(ReadOnlyQuestionTest, YesToAllWhileOpeningLeavesAnotherTablesRelationTableProtected) {
  auto family = std::make_unique<TQelProjectFamily>();
  family->Name = "Posten";
  family->FileName = Data("Posten.dat");
  family->SetRights(trAppend | trEdit | trDelete | trIndex);
  frame->Project()->AddFamily(std::move(family));
  frame->Project()->SaveToFile();
  {
    ScopedMessageAnswers answers;
    ASSERT_TRUE(frame->CloseProject());
  }
  const std::vector<std::string> files{"Kunden.dat", "Posten.dat", "Kunde.rel", "Notiz.rel"};
  for (const std::string& file : files) Protect(Data(file));

  // The opening starts the hints afresh and holds the frame's painting.
  frame->AddHint("vorher");
  QelSetUpdateLockWindow(frame.get());
  std::vector<std::string> asked;
  int lockDepth = -1;
  ScopedDialogAnswerer answerer([&](QDialog& dialog) {
    auto* question = dynamic_cast<TQelYesNoAllDialog*>(&dialog);
    ASSERT_NE(question, nullptr);
    asked.push_back(question->TextLabel()->text().toStdString());
    lockDepth = QelUpdateLockDepth();
    question->YesToAllBtn()->click();
  });
  ScopedMessageAnswers answers;
  ASSERT_TRUE(frame->OpenProject(demo.File("Einkauf.VLN"), "", 0));
  QelSetUpdateLockWindow(nullptr);
  EXPECT_EQ(lockDepth, 1);
  EXPECT_EQ(QelUpdateLockDepth(), 0);
  const std::string hints = frame->HintsEdit()->toPlainText().toStdString();
  EXPECT_EQ(hints.find("vorher"), std::string::npos) << hints;
  EXPECT_NE(hints.find("Projektdatei ge"), std::string::npos) << hints;
  EXPECT_EQ(asked,
            (std::vector<std::string>{"Tabelle 'Kunden.dat' ist schreibgeschützt - Schreibschutz jetzt entfernen?"}));
  EXPECT_EQ(Protected(files), (std::vector<std::string>{"Notiz.rel"}));
  for (const char* table : {"Kunden", "Posten"}) {
    ASSERT_NE(frame->FindOpenTable(table), nullptr) << table;
    EXPECT_TRUE(frame->FindOpenTable(table)->Active()) << table;
  }
  EXPECT_TRUE(answers.Asked().empty()) << answers.Asked().front().text.toStdString();
}

// In user mode, and for a single-file database, nothing is asked.
TEST_F(ReadOnlyQuestionTest, UserModeDoesNotAsk) {
  {
    ScopedMessageAnswers answers;
    ASSERT_TRUE(frame->CloseProject());
  }
  Protect(Data("Kunden.dat"));
  ScopedDialogAnswerer never([](QDialog& dialog) {
    if (dynamic_cast<TQelYesNoAllDialog*>(&dialog) != nullptr) ADD_FAILURE() << "asked";
  });
  ScopedMessageAnswers answers;
  frame->UserMode = 2;
  frame->NoDesign = 1;
  ASSERT_TRUE(frame->OpenProject(demo.File("Einkauf.VLN"), "", 0));
  EXPECT_FALSE(Writable(Data("Kunden.dat")));
}

}  // namespace
