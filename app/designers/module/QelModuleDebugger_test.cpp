// The debugger in the design environment, headless, on a program of two
// modules compiled by the real session: a breakpoint set with F5, a
// procedure started with "&Debuggen", the margin's current line, the
// local variables, stepping over and into another module's procedure, the
// evaluator, a breakpoint that moves with its text and holds also when the
// used module is compiled first, and the run's end and stop.  Every step
// is taken at the pause it waits for (the next step is queued when the
// session pauses); nothing waits for time.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTreeWidget>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/designers/editor/QelSourceMemo.h"
#include "app/designers/editor/SourceEditorFrm.h"
#include "app/designers/module/QelEvaluatorForm.h"
#include "app/designers/module/QelModuleEditors.h"
#include "app/designers/module/QelModuleForm.h"
#include "app/forms/dialogs/QelProcedureDialog.h"
#include "app/forms/window/QelDataWindowFrame.h"
#include "app/shell/QelProjectWindow.h"
#include "app/shell/model/QelProject.h"
#include "app/shell/testsupport/DemoFrame.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "language/scripting/VlnEasyScripting.h"

namespace {

// Line 5 is the breakpoint's; line 7 calls into B, whose first statement
// is its line 3.
const char* const kModuleA =
    "uses B\n"              // 1
    "procedure Start\n"     // 2
    "  dim n: Integer\n"    // 3
    "  n := 41\n"           // 4
    "  n := n + 1\n"        // 5
    "  n := n * 1\n"        // 6
    "  Verdoppeln(n)\n"     // 7
    "  n := 0\n"            // 8
    "endproc\n";            // 9
const char* const kModuleB =
    "procedure Verdoppeln(x: Integer)\n"  // 1
    "  dim y: Integer\n"                  // 2
    "  y := x * 2\n"                      // 3
    "endproc\n";                          // 4

class ModuleDebuggerTest : public DemoFrameTestOf<TQelDataWindowFrame> {
 protected:
  // The project's modules in the order the application compiles them.
  virtual std::vector<std::pair<std::string, const char*>> Modules() const {
    return {{"A", kModuleA}, {"B", kModuleB}};
  }
  void SetUp() override {
    folder = std::filesystem::current_path();
    previous = SetQelSourceEditors(&QelModuleEditors());
    DemoFrameTestOf<TQelDataWindowFrame>::SetUp();
    if (HasFatalFailure()) return;
    frame->BuildDesignMenus();
    frame->resize(900, 700);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    for (const auto& [name, text] : Modules()) AddModule(name, text);
    frame->ProjectWindow()->SetProject(frame->Project());
    ASSERT_TRUE(frame->IsProgramUpToDate(true)) << frame->HintsEdit()->toPlainText().toStdString();
    // Every pause takes the next step; a pause with none left stops the
    // program, so a failed expectation never leaves it waiting.
    TVlnEasyScripting* scripting = frame->Scripting();
    std::function<void()> framePaused = scripting->OnDebugPaused;
    scripting->OnDebugPaused = [this, scripting, framePaused] {
      framePaused();
      std::function<void()> step = [scripting] { scripting->DebugStop(); };
      if (!atPause.empty()) {
        step = std::move(atPause.front());
        atPause.pop_front();
      } else {
        ADD_FAILURE() << "a pause without a step at line " << scripting->CurrentLineNo();
      }
      QMetaObject::invokeMethod(frame.get(), std::move(step), Qt::QueuedConnection);
    };
  }
  void TearDown() override {
    DemoFrameTestOf<TQelDataWindowFrame>::TearDown();
    SetQelSourceEditors(previous);
    std::filesystem::current_path(folder);
  }

  void AddModule(const std::string& name, const char* text) {
    TQelProjectFamily& family = Family("Kunden");
    auto module = std::make_unique<TQelProjectModule>(&family);
    module->Name = name;
    module->FileName = demo.File(name + ".mod");
    WriteTestFile(module->FileName, text);
    family.AddElement(std::move(module));
  }
  TQelModuleForm* Window(const std::string& file) {
    QPlainTextEdit* text = frame->OpenModuleEditor(file);
    for (QWidget* w = text; w != nullptr; w = w->parentWidget())
      if (auto* form = dynamic_cast<TQelModuleForm*>(w)) return form;
    return nullptr;
  }
  // The open module window of a file, without opening one.
  TQelModuleForm* OpenWindow(const std::string& file) {
    for (QWidget* child : frame->Children())
      if (auto* form = dynamic_cast<TQelModuleForm*>(child))
        if (std::filesystem::path(form->FileName()).filename() == file) return form;
    return nullptr;
  }
  static TQelSourceMemo& Memo(TQelModuleForm& window) { return *window.Editor().MemoEditor(); }
  // The session's breakpoints of a module window's file (1-based).
  static std::vector<int32_t> SessionBreakpoints(TQelModuleForm& window) {
    window.Module().LoadBreakpoints();
    std::vector<int32_t> lines;
    for (int32_t i = 0; i < window.Module().GetBreakpointCount(); ++i)
      lines.push_back(window.Module().GetBreakpointLine(i));
    return lines;
  }
  // The margin's marks (1-based).
  static std::vector<int32_t> Marks(TQelModuleForm& window) {
    std::vector<int32_t> lines;
    for (int32_t line : Memo(window).Marks().Lines()) lines.push_back(line + 1);
    return lines;
  }
  std::map<std::string, std::string> Locals() const {
    std::map<std::string, std::string> rows;
    QTreeWidget* list = frame->LocalVariablesListView();
    for (int n = 0; n < list->topLevelItemCount(); ++n)
      rows[list->topLevelItem(n)->text(0).toLower().toStdString()] = list->topLevelItem(n)->text(1).toStdString();
    return rows;
  }
  QAction* FrameAction(const char* name) { return frame->findChild<QAction*>(QString::fromLatin1(name)); }
  void PlaceCaret(QPlainTextEdit& text, int line) {
    text.setTextCursor(QTextCursor(text.document()->findBlockByNumber(line - 1)));
  }

  std::deque<std::function<void()>> atPause;
  IQelSourceEditors* previous = nullptr;
  std::filesystem::path folder;
};

// B compiled before A, which uses it: each module's lines keep their own
// module, so A's breakpoints still hold.
class ModuleDebuggerBFirstTest : public ModuleDebuggerTest {
 protected:
  std::vector<std::pair<std::string, const char*>> Modules() const override {
    return {{"B", kModuleB}, {"A", kModuleA}};
  }
};

// Works the procedure chooser ("Start" with "&Debuggen") and the evaluator
// (the expression evaluated once, its value kept).
class DebugDialogs {
 public:
  DebugDialogs()
      : answerer_([this](QDialog& dialog) {
          if (auto* chooser = dynamic_cast<TQelProcedureDialog*>(&dialog)) {
            ++ChooserShown;
            DebugOffered = chooser->DebugBtn()->isVisible() && chooser->DebugBtn()->isEnabled();
            const QList<QListWidgetItem*> start =
                chooser->ProcedureList()->findItems(QStringLiteral("Start"), Qt::MatchFixedString);
            if (!start.isEmpty()) chooser->ProcedureList()->setCurrentItem(start.front());
            chooser->DebugBtn()->click();
          } else if (auto* evaluator = dynamic_cast<TEvaluatorForm*>(&dialog)) {
            Expression = evaluator->ExpressionEdit()->text().toStdString();
            if (!NextExpression.empty()) evaluator->ExpressionEdit()->setText(QString::fromStdString(NextExpression));
            evaluator->EvaluateButton()->click();
            Value = evaluator->ValueEdit()->text().toStdString();
          } else {
            ADD_FAILURE() << "unexpected dialog " << dialog.objectName().toStdString();
          }
        }) {}
  int ChooserShown = 0;
  bool DebugOffered = false;
  std::string Expression, NextExpression, Value;

 private:
  ScopedDialogAnswerer answerer_;
};

TEST_F(ModuleDebuggerTest, BreakpointStepsIntoTheOtherModuleAndRunsToTheEnd) {
  ScopedMessageAnswers answers;
  DebugDialogs dialogs;
  TQelModuleForm* a = Window("A.mod");
  ASSERT_NE(a, nullptr);
  TSourceEditorFrm& editorA = a->Editor();
  EXPECT_EQ(editorA.ActDebugToggleBreakpoint()->shortcut(), QKeySequence(Qt::Key_F5));
  PlaceCaret(Memo(*a), 5);
  editorA.ActDebugToggleBreakpoint()->trigger();
  EXPECT_EQ(Marks(*a), (std::vector<int32_t>{5}));
  EXPECT_EQ(SessionBreakpoints(*a), (std::vector<int32_t>{5}));
  EXPECT_EQ(a->ActModuleRunProcedure->shortcut(), QKeySequence(Qt::Key_F9));
  EXPECT_EQ(FrameAction("ActDebugStepOver")->shortcut(), QKeySequence(Qt::Key_F8));
  EXPECT_EQ(FrameAction("ActDebugTraceInto")->shortcut(), QKeySequence(Qt::Key_F7));

  int pausedAt = 0, debugLine = -2, afterStep = -2, beforeCall = -2, inB = -2;
  std::map<std::string, std::string> locals;
  std::string firstModule, intoModule;
  int firstLine = -1, firstMarked = -1, intoLine = -1, othersMarked = -1;
  bool intoOpened = false;
  atPause = {
      // A debugged macro holds before its first statement, the text that
      // calls the procedure, which is no module's line; F9 goes on.
      [&] {
        firstModule = frame->Scripting()->CurrentModuleName();
        firstLine = frame->Scripting()->CurrentLineNo();
        firstMarked = Memo(*a).DebugLine();
        a->ActModuleRunProcedure->trigger();
      },
      [&] {
        pausedAt = frame->Scripting()->CurrentLineNo();
        debugLine = Memo(*a).DebugLine();
        locals = Locals();
        // The evaluator starts with the selection: "n" on line 5.
        QTextCursor cursor(Memo(*a).document()->findBlockByNumber(4));
        cursor.setPosition(cursor.block().position() + 2);
        cursor.setPosition(cursor.block().position() + 3, QTextCursor::KeepAnchor);
        Memo(*a).setTextCursor(cursor);
        FrameAction("ActDebugEvaluate")->trigger();
        FrameAction("ActDebugStepOver")->trigger();
      },
      [&] {
        afterStep = Memo(*a).DebugLine();
        FrameAction("ActDebugStepOver")->trigger();
      },
      [&] {
        beforeCall = Memo(*a).DebugLine();
        FrameAction("ActDebugTraceInto")->trigger();
      },
      [&] {
        intoModule = frame->Scripting()->CurrentModuleName();
        intoLine = frame->Scripting()->CurrentLineNo();
        // The current line stands in the editor of the module the session
        // names, and in no other.
        TQelModuleForm* into = OpenWindow(intoModule);
        intoOpened = into != nullptr && frame->GetActiveWindow() == into;
        if (into != nullptr) inB = Memo(*into).DebugLine();
        othersMarked = 0;
        for (QWidget* child : frame->Children())
          if (auto* other = dynamic_cast<TQelModuleForm*>(child); other != nullptr && other != into)
            othersMarked += Memo(*other).DebugLine() >= 0 ? 1 : 0;
        // F9 in a module window continues the paused program.
        a->ActModuleRunProcedure->trigger();
      },
  };
  a->ActModuleRunProcedure->trigger();
  EXPECT_EQ(dialogs.ChooserShown, 1);
  EXPECT_TRUE(dialogs.DebugOffered);
  EXPECT_TRUE(atPause.empty()) << atPause.size() << " steps not taken";
  EXPECT_EQ(firstModule, "<unknown module>");
  EXPECT_EQ(firstLine, 1);
  EXPECT_EQ(firstMarked, -1) << "no line of A is the macro's";
  EXPECT_EQ(pausedAt, 5);
  EXPECT_EQ(debugLine, 4) << "the margin marks line 5";
  EXPECT_EQ(locals["n"], "41");
  EXPECT_EQ(dialogs.Expression, "n");
  EXPECT_EQ(dialogs.Value, locals["n"]) << "the evaluator gives the value as the list shows it";
  EXPECT_EQ(afterStep, 5);
  EXPECT_EQ(beforeCall, 6);
  // Into Verdoppeln: its first line, in B's editor, which the step opened
  // and brought to front.
  EXPECT_EQ(intoModule, "B.mod");
  EXPECT_EQ(intoLine, 2);
  EXPECT_TRUE(intoOpened);
  EXPECT_EQ(inB, intoLine - 1);
  EXPECT_EQ(othersMarked, 0) << "one current line only";
  // The run is over: no current line anywhere, debugging left.
  EXPECT_EQ(Memo(*a).DebugLine(), -1);
  for (QWidget* child : frame->Children())
    if (auto* window = dynamic_cast<TQelModuleForm*>(child)) {
      EXPECT_EQ(Memo(*window).DebugLine(), -1);
    }
  EXPECT_EQ(frame->Debugging, 0);
  EXPECT_EQ(frame->Scripting()->DebugState(), TEasyDebugState::edsNone);
  for (const auto& asked : answers.Asked()) ADD_FAILURE() << asked.text.toStdString();
}

TEST_F(ModuleDebuggerBFirstTest, AMovedBreakpointHoldsAfterTheCompileAndCtrlF2StopsTheRun) {
  ScopedMessageAnswers answers;
  DebugDialogs dialogs;
  TQelModuleForm* a = Window("A.mod");
  ASSERT_NE(a, nullptr);
  PlaceCaret(Memo(*a), 5);
  a->Editor().ActDebugToggleBreakpoint()->trigger();
  // Two lines above it: the mark goes with "n := n + 1" to line 7, and
  // so does the session's breakpoint.
  QTextCursor top(Memo(*a).document());
  top.insertText(QStringLiteral(".. eins\n.. zwei\n"));
  EXPECT_EQ(Marks(*a), (std::vector<int32_t>{7}));
  EXPECT_EQ(SessionBreakpoints(*a), (std::vector<int32_t>{7}));
  EXPECT_EQ(a->ActModuleCompile->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F9));
  a->ActModuleCompile->trigger();
  EXPECT_FALSE(a->IsModified()) << "compiling saved the module";

  int pausedAt = 0, debugLine = -2;
  atPause = {[&] { a->ActModuleRunProcedure->trigger(); },
             [&] {
    pausedAt = frame->Scripting()->CurrentLineNo();
    debugLine = Memo(*a).DebugLine();
    EXPECT_EQ(FrameAction("ActDebugReset")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F2));
    FrameAction("ActDebugReset")->trigger();
  }};
  a->ActModuleRunProcedure->trigger();
  EXPECT_TRUE(atPause.empty());
  EXPECT_EQ(pausedAt, 7);
  EXPECT_EQ(debugLine, 6);
  EXPECT_EQ(Memo(*a).DebugLine(), -1) << "the stop clears the current line";
  EXPECT_EQ(frame->Scripting()->DebugState(), TEasyDebugState::edsNone);

  // Reopened, the window shows the session's breakpoint again.
  ASSERT_TRUE(frame->CloseWindow(a));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  TQelModuleForm* again = Window("A.mod");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Marks(*again), (std::vector<int32_t>{7}));
  for (const auto& asked : answers.Asked()) ADD_FAILURE() << asked.text.toStdString();
}

// The frame's part alone: the debugger's line opens the module's editor
// there, marked in the margin, and leaves no mark in the editor it was in
// before; the end of a run clears it.
TEST_F(ModuleDebuggerTest, TheDebugLineMovesBetweenModuleEditors) {
  ScopedMessageAnswers answers;
  TQelModuleForm* a = Window("A.mod");
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(frame->ShowDebugLine("A.mod", 5));
  EXPECT_EQ(Memo(*a).DebugLine(), 4);
  EXPECT_EQ(Memo(*a).textCursor().blockNumber(), 4);
  EXPECT_EQ(OpenWindow("B.mod"), nullptr);
  ASSERT_TRUE(frame->ShowDebugLine("B", 3));
  TQelModuleForm* b = OpenWindow("B.mod");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Memo(*b).DebugLine(), 2);
  EXPECT_EQ(Memo(*a).DebugLine(), -1);
  EXPECT_EQ(frame->GetActiveWindow(), b);
  EXPECT_FALSE(frame->ShowDebugLine("Fehlt.mod", 1));
  EXPECT_EQ(Memo(*b).DebugLine(), 2) << "a module without editor takes no mark away";
  frame->EndDebugRun();
  EXPECT_EQ(Memo(*b).DebugLine(), -1);
  // A run-time error's position in a module window selects the line from
  // its first non-blank character.
  frame->ShowModuleLine(nullptr, "A.mod", 0, 4);
  EXPECT_EQ(Memo(*a).textCursor().selectedText(), QStringLiteral("n := 41"));
  EXPECT_TRUE(answers.Asked().empty());
}

}  // namespace
