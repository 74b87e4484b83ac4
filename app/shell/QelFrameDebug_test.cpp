// The frame as the debugger's host: a database job run under the debugger
// on the demo application, paused at its first line, with the debug
// actions' states while paused and while running, the local variables
// page, and closing the frame while the program is paused.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <fstream>
#include <functional>
#include <sstream>
#include <map>
#include <string>

#include "app/shell/job/QelJobForm.h"
#include "app/shell/job/QelPlainSourceEditor.h"
#include "app/shell/testsupport/DemoFrame.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "language/scripting/VlnEasyScripting.h"
#include "language/scripting/testsupport/ScriptingFixtures.h"

namespace {

const char* const kActions[] = {"ActDebugStepOver", "ActDebugTraceInto", "ActDebugPause", "ActDebugReset",
                                "ActDebugEvaluate"};

// The states the debug actions, the "&Debug" menu and the debug tool bar
// show, as one line: "<menu> <bar> <enabled actions>".
std::string DebugState(TQelFrame& frame) {
  std::string state = frame.findChild<QMenu*>("DebugMenu")->menuAction()->isVisible() ? "menu" : "-";
  state += frame.DebugToolBar()->isVisibleTo(&frame) ? " bar" : " -";
  for (const char* name : kActions)
    if (frame.findChild<QAction*>(name)->isEnabled()) state += std::string(" ") + name;
  return state;
}

// Records the frame's debug state whenever the running job prints.
class StateRecordingRenderer : public RecordingRenderer {
 public:
  explicit StateRecordingRenderer(TQelFrame& frame) : frame_(frame) {}
  void TextOut(const std::u16string& text) override {
    RecordingRenderer::TextOut(text);
    frame_.UpdateDebugActions();
    WhilePrinting.push_back(DebugState(frame_));
  }
  std::vector<std::string> WhilePrinting;

 private:
  TQelFrame& frame_;
};

class FrameDebugTest : public DemoFrameTest {
 protected:
  void SetUp() override {
    DemoFrameTest::SetUp();
    if (HasFatalFailure()) return;
    frame->BuildDesignMenus();
    frame->show();
    frame->UpdateDebugActions();
  }
  // Runs the job under the debugger; `paused` runs once the program has
  // paused at its first line.
  bool DebugJob(ThvRenderer& renderer, std::function<void()> paused) {
    TQelProjectJob& job = AddJob("Kunden", "Liste", ".report\n.data\n$(Name)\n");
    QTimer::singleShot(0, frame.get(), std::move(paused));
    return frame->RunJob(job, renderer, true, nullptr);
  }
};

}  // namespace

TEST_F(FrameDebugTest, MenuBarAndActionsFollowTheDebugState) {
  EXPECT_EQ(DebugState(*frame), "- -");
  StateRecordingRenderer renderer(*frame);
  std::string whilePaused;
  frame->LocalVariablesListView()->addTopLevelItem(new QTreeWidgetItem(QStringList{"alt", "1"}));
  int oldRows = -1;
  EXPECT_TRUE(DebugJob(renderer, [&] {
    whilePaused = DebugState(*frame);
    oldRows = static_cast<int>(frame->LocalVariablesListView()->findItems("alt", Qt::MatchExactly).size());
    frame->Scripting()->DebugRun();
  }));
  EXPECT_EQ(whilePaused, "menu bar ActDebugStepOver ActDebugTraceInto ActDebugReset ActDebugEvaluate");
  EXPECT_EQ(oldRows, 0) << "the local variables are filled anew at a pause";
  ASSERT_FALSE(renderer.WhilePrinting.empty());
  EXPECT_EQ(renderer.WhilePrinting.front(), "menu bar ActDebugPause");
  // The run is over: menu and bar hidden again, nothing enabled.
  EXPECT_EQ(DebugState(*frame), "- -");
  EXPECT_EQ(frame->Scripting()->DebugState(), TEasyDebugState::edsNone);
}

// Each pause fills the list again: a row left from the first pause is gone
// at the second.
TEST_F(FrameDebugTest, TheLocalVariablesAreFilledAnewAtEachPause) {
  RecordingRenderer renderer;
  int pauses = 0;
  int leftOver = -1;
  std::function<void()> paused = [&] {
    QTreeWidget* locals = frame->LocalVariablesListView();
    if (++pauses == 1) {
      locals->addTopLevelItem(new QTreeWidgetItem(QStringList{"alt", "1"}));
      QTimer::singleShot(0, frame.get(), paused);
      frame->Scripting()->DebugStepOver();
      return;
    }
    leftOver = static_cast<int>(locals->findItems("alt", Qt::MatchExactly).size());
    frame->Scripting()->DebugRun();
  };
  EXPECT_TRUE(DebugJob(renderer, paused));
  EXPECT_EQ(pauses, 2);
  EXPECT_EQ(leftOver, 0);
}

TEST_F(FrameDebugTest, ClosingWhilePausedStopsTheProgramAndClosesAfterwards) {
  ScopedMessageAnswers answers;
  RecordingRenderer renderer;
  bool closedWhilePaused = true;
  DebugJob(renderer, [&] { closedWhilePaused = frame->close(); });
  EXPECT_FALSE(closedWhilePaused);
  EXPECT_TRUE(frame->isVisible());
  EXPECT_EQ(frame->CloseAfterDebugging, 1);
  // The stopped program printed nothing after its first line, and its stop
  // is no error.
  EXPECT_TRUE(renderer.Drawn().empty() || renderer.Drawn().size() < 4u);
  EXPECT_TRUE(answers.Asked().empty());
  // A debugged macro's end closes the frame that was asked to close.
  frame->EndDebugRun();
  EXPECT_EQ(frame->CloseAfterDebugging, 0);
  EXPECT_FALSE(frame->isVisible());
}

// The debugger's stop ends the run without further output; the frame shows
// no error for it. The next debug run goes to its end as before.
TEST_F(FrameDebugTest, AStoppedRunShowsNoError) {
  ScopedMessageAnswers answers;
  RecordingRenderer stopped;
  const QString hintsBefore = frame->HintsEdit()->toPlainText();
  EXPECT_TRUE(DebugJob(stopped, [&] { frame->findChild<QAction*>("ActDebugReset")->trigger(); }));
  for (const auto& asked : answers.Asked()) ADD_FAILURE() << asked.caption.toStdString() << ": " << asked.text.toStdString();
  EXPECT_FALSE(frame->HintsEdit()->toPlainText().mid(hintsBefore.size()).contains("Fehler"));
  EXPECT_EQ(DebugState(*frame), "- -");
  EXPECT_EQ(frame->Scripting()->DebugState(), TEasyDebugState::edsNone);

  RecordingRenderer whole;
  EXPECT_TRUE(DebugJob(whole, [&] { frame->Scripting()->DebugRun(); }));
  EXPECT_LT(stopped.Drawn().size(), whole.Drawn().size()) << "nothing after the stop";
  EXPECT_TRUE(answers.Asked().empty());
}

TEST_F(FrameDebugTest, DebuggingShowsTheLocalVariablesPageInsteadOfTheHints) {
  QTabWidget* pages = frame->DebuggerPageControl();
  const int locals = pages->indexOf(frame->LocalVariablesListView());
  frame->SetDebugging(true);
  EXPECT_EQ(frame->Debugging, 1);
  EXPECT_TRUE(pages->isTabVisible(locals));
  EXPECT_EQ(pages->currentWidget(), frame->LocalVariablesListView());
  frame->SetDebugging(false);
  EXPECT_EQ(frame->Debugging, 0);
  EXPECT_FALSE(pages->isTabVisible(locals));
  EXPECT_EQ(pages->currentWidget(), frame->HintsEdit());
}

TEST_F(FrameDebugTest, SessionEventsWithoutAModuleEditor) {
  frame->ScriptingBeforeCompileModule("Kunden.mod");
  EXPECT_TRUE(frame->HintsEdit()->toPlainText().endsWith("Modul Kunden.mod kompilieren..."));
  bool needed = false;
  frame->ScriptingProgramNeeded(needed);
  EXPECT_TRUE(needed);
  // No module or job window has a source editor yet.
  EXPECT_FALSE(frame->ShowSourcePosition(demo.File("Protokoll.mod"), 3, 1));
  EXPECT_FALSE(frame->ShowDebugLine(demo.File("Protokoll.mod"), 3));
  // Trace into without a debug run and without a module window does
  // nothing.
  frame->TraceIntoToolButtonClick();
  EXPECT_EQ(frame->Scripting()->DebugState(), TEasyDebugState::edsNone);
}

TEST_F(FrameDebugTest, TraceIntoStepsAPausedProgram) {
  ScopedMessageAnswers answers;
  RecordingRenderer renderer;
  int pauses = 0;
  frame->Scripting()->OnDebugPaused = [&] { ++pauses; };
  int loops = 0;
  frame->Scripting()->OnDebugMessageLoop = [&] {
    ++loops;
    if (loops == 1) frame->TraceIntoToolButtonClick();
    if (loops > 1) frame->Scripting()->DebugStop();
  };
  DebugJob(renderer, [] {});
  EXPECT_EQ(pauses, 2) << "the step paused again";
}

TEST_F(FrameDebugTest, TraceIntoOnAJobWindowSavesItAndStartsNothing) {
  TQelProjectJob& job = AddJob("Kunden", "Liste", "alt\n");
  auto* window = new TQelJobForm();
  window->SetElementName("Kunden.Liste");
  window->SetJobFileName(job.FileName);
  window->LoadJob();
  int runs = 0;
  window->SetRunEvent([&](TQelJobForm&, TVlnEasyModule*, bool, bool) { ++runs; });
  frame->AddChild(window);
  window->show();
  frame->Workspace()->setActiveSubWindow(window->SubWindow());
  auto* edit = dynamic_cast<TQelPlainSourceEditor&>(window->Editor()).Edit();
  edit->selectAll();
  edit->insertPlainText("neu\n");
  frame->TraceIntoToolButtonClick();
  std::ifstream in(job.FileName, std::ios::binary);
  std::stringstream saved;
  saved << in.rdbuf();
  EXPECT_EQ(saved.str(), "neu\n");
  EXPECT_FALSE(window->IsModified());
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(frame->Scripting()->DebugState(), TEasyDebugState::edsNone);
}
