// The job editor window: its file-name rule, the close question with the
// compile answer, Shift+F9 on "&Drucken..." alone, the saved configuration,
// and preview while a debugged job is paused (on the demo application).
#include "app/shell/job/QelJobForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <fstream>
#include <sstream>

#include "app/shell/job/QelPlainSourceEditor.h"
#include "app/shell/model/QelFormConfiguration.h"
#include "app/shell/testsupport/DemoFrame.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "foundation/testsupport/TempDir.h"
#include "language/scripting/VlnEasyScripting.h"
#include "language/scripting/testsupport/ScriptingFixtures.h"

namespace {

// Collects what the window's events report. The handlers in MakeForm hold a reference to it, so it
// must outlive the form's use; the tests declare it before the form.
struct Recorded {
  int compiles = 0;
  bool compileAnswer = true;
  std::vector<std::string> runs;  // "module debug preview"
};

// A window on a job file of the folder, with recording events.
std::unique_ptr<TQelJobForm> MakeForm(const std::string& file, Recorded& r) {
  auto form = std::make_unique<TQelJobForm>();
  form->SetRunEvent([&r](TQelJobForm&, TVlnEasyModule* module, bool debug, bool preview) {
    // The three words stand for module, debug and preview, each "-" when absent: a print gives "-
    // - -", a preview "- - preview" and a debug run "module debug preview".
    r.runs.push_back(std::string(module != nullptr ? "module" : "-") + (debug ? " debug" : " -") +
                     (preview ? " preview" : " -"));
  });
  form->SetElementName("Kunden.Liste");
  form->SetJobFileName(file);
  // Loading reads the name set in the line before, so the two can't be swapped.
  form->LoadJob();
  // The handler counts and answers but neither saves nor compiles, so the editor's changed state
  // is left to the window's own code.
  form->SetCompileEvent([&r](TQelJobForm&, bool& success) {
    ++r.compiles;
    success = r.compileAnswer;
  });
  return form;
}

QPlainTextEdit* EditOf(TQelJobForm& form) {
  // The cast is to a reference, so a form with another kind of editor throws std::bad_cast here
  // instead of giving a null pointer.
  return dynamic_cast<TQelPlainSourceEditor&>(form.Editor()).Edit();
}

std::string ReadFile(const std::string& path) {
  // Binary mode keeps the line ends as written, so the comparison sees the exact bytes. A missing
  // file reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(QelJobForm, JobFileNameGetsTheExtensionOnlyWhenItHasNone) {
  // Besides the plain names, the rows pin down that case is ignored in the search but kept in the
  // result, and that ".job" in the middle of a name is enough.
  const std::pair<const char*, const char*> cases[] = {
      {"liste", "liste.job"},
      {"/daten/Liste", "/daten/Liste.job"},
      {"LISTE.JOB", "LISTE.JOB"},
      {"/daten/Liste.Job", "/daten/Liste.Job"},
      {"liste.job.alt", "liste.job.alt"},
      {"liste.txt", "liste.txt.job"},
  };
  for (const auto& [given, expected] : cases) {
    EXPECT_EQ(TQelJobForm::JobFileNameFor(given), expected) << given;
    TQelJobForm form;
    form.SetJobFileName(given);
    EXPECT_EQ(form.JobFileName(), expected);
    // The module's copy must follow the window's name, since the setter writes both.
    EXPECT_EQ(form.Module().FileName, expected);
  }
}

TEST(QelJobForm, CloseQuestionSavesCompilesOrDiscards) {
  TempDir dir;
  const std::string file = dir.File("liste.job");
  struct Case {
    int answer;
    bool compileAnswer;
    bool closes;
    const char* saved;
    bool stillModified;
  };
  // The second row is the subtle one: after Yes with a failing compile the window stays open, yet
  // the file holds the new text and nothing is left unsaved. No keeps the old file but clears the
  // changed state, while Cancel keeps both the old file and the changed state.
  const Case cases[] = {
      {idYes, true, true, "neu\n", false},
      {idYes, false, false, "neu\n", false},
      {idNo, true, true, "alt\n", false},
      {idCancel, true, false, "alt\n", true},
  };
  for (const Case& c : cases) {
    // The file and the form are made anew in each round, because the Yes rows overwrite the file.
    WriteTestFile(file, "alt\n");
    Recorded r;
    r.compileAnswer = c.compileAnswer;
    auto form = MakeForm(file, r);
    // Unchanged: closes without a question.
    {
      // With no answers prepared, the empty list of questions shows that an unchanged job closes
      // silently. The inner block ends this answerer before the next one is set up.
      ScopedMessageAnswers none;
      EXPECT_TRUE(form->CloseQuery());
      EXPECT_TRUE(none.Asked().empty());
    }
    // Selecting everything and inserting replaces the text as an edit would, which marks the
    // document as changed.
    EditOf(*form)->selectAll();
    EditOf(*form)->insertPlainText("neu\n");
    ScopedMessageAnswers answers({c.answer});
    EXPECT_EQ(form->CloseQuery(), c.closes) << c.answer;
    // This one is an ASSERT because the lines below index the first question, which would be out
    // of range if none was asked.
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].text.toStdString(),
              "Kunden.Liste wurde geändert\r\nSoll der geänderte Job gespeichert werden?");
    EXPECT_EQ(answers.Asked()[0].caption.toStdString(), "Bestätigen");
    EXPECT_EQ(answers.Asked()[0].buttons, mbYesNoCancel);
    EXPECT_EQ(answers.Asked()[0].icon, miNone);
    EXPECT_EQ(ReadFile(file), c.saved) << c.answer;
    EXPECT_EQ(form->IsModified(), c.stillModified) << c.answer;
    // Yes compiles exactly once; the other answers must not reach the compile event.
    EXPECT_EQ(r.compiles, c.answer == idYes ? 1 : 0);
    if (c.answer == idYes) {
      EXPECT_EQ(form->Compiled(), c.compileAnswer);
    }
  }
}

TEST(QelJobForm, ShiftF9PrintsAndDoesNotCompile) {
  TempDir dir;
  WriteTestFile(dir.File("liste.job"), "Text\n");
  Recorded r;
  // The name is given without extension, so loading "liste.job" also relies on the completed name.
  auto form = MakeForm(dir.File("liste"), r);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  // The keys are sent to the focused text field, so the test also shows that the window's
  // shortcuts work while the user is typing there.
  EditOf(*form)->setFocus();
  // Compiling beforehand sets the compiled flag on an unchanged text, so printing has no reason of
  // its own to compile. If the count then stays at 1 after Shift+F9, the key triggered the print
  // action alone.
  form->Compile();
  ASSERT_EQ(r.compiles, 1);
  QTest::keyClick(EditOf(*form), Qt::Key_F9, Qt::ShiftModifier);
  EXPECT_EQ(r.compiles, 1);
  EXPECT_EQ(r.runs, std::vector<std::string>{"- - -"});
  // F9 previews; Ctrl+F9 compiles.
  QTest::keyClick(EditOf(*form), Qt::Key_F9);
  EXPECT_EQ(r.runs.back(), "- - preview");
  QTest::keyClick(EditOf(*form), Qt::Key_F9, Qt::ControlModifier);
  EXPECT_EQ(r.compiles, 2);
  // The menu's compile item shows the key only as text.
  EXPECT_TRUE(form->CompileItem->shortcut().isEmpty());
  EXPECT_EQ(form->CompileItem->text().toStdString(), "Ü&bersetzen\tShift+F9");
  EXPECT_EQ(form->PrintJobAct->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F9));
}

TEST(QelJobForm, PrintAndPreviewCompileAChangedJobFirst) {
  TempDir dir;
  WriteTestFile(dir.File("liste.job"), "Text\n");
  Recorded r;
  auto form = MakeForm(dir.File("liste.job"), r);
  r.compileAnswer = false;
  // A fresh form counts as not compiled, so an unchanged text is compiled too. The failed first
  // compile leaves the flag false, which is why Preview compiles a second time before it runs.
  form->PrintJob();
  EXPECT_EQ(r.compiles, 1);
  EXPECT_TRUE(r.runs.empty()) << "a failed compile runs nothing";
  r.compileAnswer = true;
  form->Preview();
  EXPECT_EQ(r.compiles, 2);
  EXPECT_EQ(r.runs, std::vector<std::string>{"- - preview"});
  form->DebugJob();
  // Debugging passes the window's module, where the runs before passed none.
  EXPECT_EQ(r.runs.back(), "module debug preview");
}

TEST(QelJobForm, ConfigurationCarriesTheEditorByte) {
  TQelJobForm form;
  form.SetElementName("Kunden.Liste");
  form.resize(300, 200);
  TQelFormConfiguration configuration;
  // The 1 passed here is the open flag; the editor flag checked below is set by the form itself.
  form.SaveConfiguration(configuration, 1);
  EXPECT_EQ(configuration.Name, "Kunden.Liste");
  EXPECT_EQ(configuration.Kind, 6);
  EXPECT_EQ(configuration.OpenFlag, 1);
  EXPECT_EQ(configuration.EditorFlag, 1);
}

TEST(QelJobForm, MenusAndToolBar) {
  TQelJobForm form;
  std::vector<std::string> menus;
  for (QAction* menu : form.MenuBar()->actions())
    menus.push_back(menu->text().toStdString() + " " + menu->property("GroupIndex").toString().toStdString());
  EXPECT_EQ(menus, (std::vector<std::string>{"&Bearbeiten 2", "&Suchen 3", "Datenbank&job 4"}));
  std::vector<std::string> job;
  // Index 2 is the job menu, whose place the check above has just confirmed. Separators are
  // written as "-" so that the grouping is compared too.
  for (QAction* item : form.MenuBar()->actions()[2]->menu()->actions())
    job.push_back(item->isSeparator() ? "-" : item->text().toStdString());
  EXPECT_EQ(job, (std::vector<std::string>{"D&ebuggen", "&Vorschau", "&Drucken...", "-", "Ü&bersetzen\tShift+F9",
                                           "&Schriftart", "-", "&Quelltext drucken...", "&Optionen..."}));
  std::vector<std::string> bar;
  // The bar is compared by object names, which tell the tool bar's own compile button from the
  // window's other compile actions.
  for (QAction* item : form.GetToolBar()->actions())
    bar.push_back(item->isSeparator() ? "-" : item->objectName().toStdString());
  EXPECT_EQ(bar, (std::vector<std::string>{"EditUndoAct", "EditRedoAct", "EditCutAct", "EditCopyAct", "EditPasteAct",
                                           "EditDeleteAct", "-", "FindAct", "FindNextAct", "ReplaceAct", "-",
                                           "CompileButton", "PreviewAct"}));
  EXPECT_EQ(form.GetStatusBar(), form.Editor().StatusBar());
}

using QelJobFormDebugTest = DemoFrameTest;

TEST_F(QelJobFormDebugTest, PreviewWhilePausedContinuesTheRun) {
  TQelProjectJob& job = AddJob("Kunden", "Liste", ".report\n.data\n$(Name)\n");
  Recorded r;
  auto form = MakeForm(job.FileName, r);
  // The form must share the frame's scripting, since Preview asks that object whether a run is
  // paused.
  form->SetScripting(frame->Scripting());
  // With the compiled flag set, a Preview that missed the pause would record a run, so the empty
  // list checked below is a real proof.
  form->Compile();
  bool wasPaused = false;
  // The timer is queued before RunJob blocks and fires from the event loop that runs while the job
  // is paused. Preview then releases the run, and RunJob can return. The captured locals are still
  // alive, because this happens inside the RunJob call below.
  QTimer::singleShot(0, frame.get(), [&] {
    wasPaused = frame->Scripting()->DebugState() == TEasyDebugState::edsPaused;
    form->Preview();
  });
  RecordingRenderer renderer;
  EXPECT_TRUE(frame->RunJob(job, renderer, true, nullptr));
  EXPECT_TRUE(wasPaused);
  EXPECT_TRUE(r.runs.empty()) << "no second run is started";
  int names = 0;
  // Finding the text at position 0 with rfind is a prefix test; it counts the lines printed for
  // the table's records.
  for (const std::string& e : renderer.Events) names += e.rfind("text Kunden ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(names, 5) << "the paused run went on to its end";
}
