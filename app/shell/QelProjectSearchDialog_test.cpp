// "Suchen im Projekt" over the demo application with a form-bound module of
// Kunden, a job of Artikel and the module of Protokoll: the order of the
// matches, whole words, letter case, "Vom Anfang an", the two "Suchen in"
// boxes, skipped files; a stand-in module editor answers OnOpenEditor.
#include "app/shell/QelProjectSearchDialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>

#include "app/shell/testsupport/DemoFrame.h"
#include "app/ui/QelAnsiText.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "foundation/hvCodePage.h"

namespace {

class ProjectSearchTest : public DemoFrameTest {
 protected:
  void SetUp() override {
    DemoFrameTest::SetUp();
    // A fatal failure in the base SetUp ends only that function, so without this return the lines
    // below would use a project that was not set up.
    if (HasFatalFailure()) return;
    auto& kunden = dynamic_cast<TQelProjectForm&>(Family("Kunden").GetElement(0));
    kunden.GetModule().FileName = demo.File("Kunden_Modul.mod");
    WriteTestFile(kunden.GetModule().FileName, "procedure A\n  Trace('Suchwort eins')\nendproc\n// suchwort zwei\n");
    // Written in the ANSI code page, where each umlaut is one byte. The match is expected at
    // column 25, counted in characters: 13 for "Überschrift: " and 12 for "Suchwörter, ".
    AddJob("Artikel", "Liste", hvUtf8ToAnsi("Überschrift: Suchwörter, Suchwort\r\n"));
    // "SuchwortX" at column 9 is a match only while whole words are off; the plain word follows at
    // column 19.
    WriteTestFile(Family("Protokoll").GetElement(1).FileName, "procedure B\n  Trace('SuchwortX Suchwort')\nendproc\n");
    dialog.SetProject(frame->Project());
    dialog.OnOpenEditor = [this](const std::string& file) -> QPlainTextEdit* {
      opened.push_back(file.substr(file.rfind('/') + 1));
      editor.setPlainText(QelAnsiToQString(ReadTestFile(file)));
      return &editor;
    };
  }
  // Presses "Weitersuchen"; the file, line, column and selected text of
  // the match, or the message.
  std::string Next() {
    // Answers the message box, so that the click returns. When a message was shown, its text is
    // the result and opened, which may be empty, is not read.
    ScopedMessageAnswers answers;
    QTest::mouseClick(dialog.SearchButton(), Qt::LeftButton);
    if (!answers.Asked().empty()) return answers.Asked()[0].text.toStdString();
    const QTextCursor cursor = editor.textCursor();
    const int start = cursor.selectionStart();
    const QTextBlock block = editor.document()->findBlock(start);
    return opened.back() + ":" + std::to_string(block.blockNumber()) + ":" +
           std::to_string(start - block.position()) + ":" + cursor.selectedText().toStdString();
  }
  void Find(const char* text) {
    // setText sends textChanged but not textEdited, so the test of the editing rule types real
    // keys instead.
    dialog.SearchTextEdit()->setText(QString::fromUtf8(text));
  }

  TQelProjectSearchDialog dialog;
  QPlainTextEdit editor;
  std::vector<std::string> opened;
};

TEST_F(ProjectSearchTest, MatchesInProjectOrderThenNotFound) {
  Find("Suchwort");
  EXPECT_TRUE(dialog.FromTheBeginningCheckBox()->isChecked());
  EXPECT_EQ(Next(), "Kunden_Modul.mod:1:9:Suchwort");
  EXPECT_FALSE(dialog.FromTheBeginningCheckBox()->isChecked());
  EXPECT_EQ(Next(), "Kunden_Modul.mod:3:3:suchwort");
  EXPECT_EQ(Next(), "Liste.job:0:25:Suchwort");
  EXPECT_EQ(Next(), "Protokoll.mod:1:9:Suchwort");
  EXPECT_EQ(Next(), "Protokoll.mod:1:19:Suchwort");
  EXPECT_EQ(Next(), "Text nicht gefunden.");
  // A second press at the end must give the message again and not wrap to the first match.
  EXPECT_EQ(Next(), "Text nicht gefunden.");
  // From the beginning again.
  dialog.FromTheBeginningCheckBox()->setChecked(true);
  EXPECT_EQ(Next(), "Kunden_Modul.mod:1:9:Suchwort");
}

TEST_F(ProjectSearchTest, WholeWordsAndLetterCase) {
  dialog.WholeWordsOnlyCheckBox()->setChecked(true);
  dialog.CaseSensitiveCheckBox()->setChecked(true);
  Find("Suchwort");
  EXPECT_EQ(Next(), "Kunden_Modul.mod:1:9:Suchwort");
  EXPECT_EQ(Next(), "Liste.job:0:25:Suchwort");
  EXPECT_EQ(Next(), "Protokoll.mod:1:19:Suchwort");
  EXPECT_EQ(Next(), "Text nicht gefunden.");
  Find("SUCHWORT");
  EXPECT_EQ(Next(), "Text nicht gefunden.");
  dialog.CaseSensitiveCheckBox()->setChecked(false);
  // Checked by hand, so the result does not depend on where the failed search before it stopped.
  dialog.FromTheBeginningCheckBox()->setChecked(true);
  EXPECT_EQ(Next(), "Kunden_Modul.mod:1:9:Suchwort");
}

TEST_F(ProjectSearchTest, WhereToSearch) {
  Find("Suchwort");
  // The box covers form-bound and plain modules alike: both .mod files drop out and only the job
  // is left.
  dialog.ModulesCheckBox()->setChecked(false);
  EXPECT_EQ(Next(), "Liste.job:0:25:Suchwort");
  dialog.FromTheBeginningCheckBox()->setChecked(true);
  dialog.ModulesCheckBox()->setChecked(true);
  dialog.JobsCheckBox()->setChecked(false);
  EXPECT_EQ(Next(), "Kunden_Modul.mod:1:9:Suchwort");
  EXPECT_EQ(Next(), "Kunden_Modul.mod:3:3:suchwort");
  EXPECT_EQ(Next(), "Protokoll.mod:1:9:Suchwort");
  // Both off: nothing is searched, no editor is opened.
  dialog.ModulesCheckBox()->setChecked(false);
  dialog.FromTheBeginningCheckBox()->setChecked(true);
  opened.clear();
  EXPECT_EQ(Next(), "Text nicht gefunden.");
  EXPECT_TRUE(opened.empty());
}

TEST_F(ProjectSearchTest, AFormWithoutItsModuleFileIsSkipped) {
  auto& kunden = dynamic_cast<TQelProjectForm&>(Family("Kunden").GetElement(0));
  // Only the file goes; the form's module still carries its FileName, so the search has to get
  // past a path that no longer exists.
  std::filesystem::remove(kunden.GetModule().FileName);
  Find("Suchwort");
  EXPECT_EQ(Next(), "Liste.job:0:25:Suchwort");
}

TEST_F(ProjectSearchTest, EditingTheTextStartsAtTheFirstTableAgain) {
  Find("Suchwort");
  EXPECT_EQ(Next(), "Kunden_Modul.mod:1:9:Suchwort");
  EXPECT_EQ(Next(), "Kunden_Modul.mod:3:3:suchwort");
  QTest::keyClick(dialog.SearchTextEdit(), Qt::Key_End);
  QTest::keyClick(dialog.SearchTextEdit(), Qt::Key_Backspace);
  EXPECT_TRUE(dialog.FromTheBeginningCheckBox()->isChecked());
  EXPECT_EQ(Next(), "Kunden_Modul.mod:1:9:Suchwor");
}

TEST_F(ProjectSearchTest, WithoutAnEditorTheSearchStillGoesOn) {
  dialog.OnOpenEditor = nullptr;
  Find("Suchwort");
  ScopedMessageAnswers answers;
  EXPECT_TRUE(dialog.Search());
  EXPECT_EQ(dialog.CurrentFile(), demo.File("Kunden_Modul.mod"));
  EXPECT_TRUE(dialog.Search());
  // The third match lies in the next file, so the move from file to file works without an editor
  // too.
  EXPECT_TRUE(dialog.Search());
  EXPECT_EQ(dialog.CurrentFile(), demo.File("Liste.job"));
  EXPECT_TRUE(answers.Asked().empty());
}

}  // namespace
