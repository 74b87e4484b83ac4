// Module windows opened by the frame on the demo application: the frame's
// lookups find their editors, and the close question's compile is the
// frame's compile of the application.
#include "app/designers/module/QelModuleEditors.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QLabel>
#include <QTest>
#include <QProcess>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/designers/editor/QelSourceDialogs.h"
#include "app/designers/editor/QelSourceMemo.h"
#include "app/designers/editor/SourceEditorFrm.h"
#include "app/designers/module/QelEvaluatorForm.h"
#include "app/designers/module/QelModuleForm.h"
#include "app/forms/dialogs/QelExpressionDialog.h"
#include "app/forms/window/QelDataWindowFrame.h"
#include "app/shell/QelProjectWindow.h"
#include "app/shell/job/QelJobForm.h"
#include "app/shell/model/QelProject.h"
#include "app/shell/testsupport/DemoFrame.h"
#include "app/ui/testsupport/ScopedAnswerers.h"

namespace {

// Binary mode keeps the line ends as they are on disk, which the close test needs for its "\r\n"
// check. A file that cannot be opened gives an empty string, so a search in it fails.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the demo frame with the module editors installed. They go in before the base class sets up
// the frame and come out after it is torn down, so the frame has them for its whole life.
class QelModuleEditorsTest : public DemoFrameTestOf<TQelDataWindowFrame> {
 protected:
  void SetUp() override {
    // Remembered before the base set-up, which changes the current folder by opening the project.
    folder = std::filesystem::current_path();
    previous = SetQelSourceEditors(&QelModuleEditors());
    DemoFrameTestOf<TQelDataWindowFrame>::SetUp();
  }
  void TearDown() override {
    DemoFrameTestOf<TQelDataWindowFrame>::TearDown();
    // Puts back whatever was installed before, also after a test that installed null itself.
    SetQelSourceEditors(previous);
    // Opening the project made its folder, now gone, the current one.
    std::filesystem::current_path(folder);
  }
  // Climbs from the text to the module window around it; null for a text in any other window,
  // hence the ASSERT_NE after each use.
  TQelModuleForm* ModuleWindow(QPlainTextEdit* text) {
    for (QWidget* w = text; w != nullptr; w = w->parentWidget())
      if (auto* form = dynamic_cast<TQelModuleForm*>(w)) return form;
    return nullptr;
  }
  // The editors that were installed before SetUp, handed back by SetQelSourceEditors.
  IQelSourceEditors* previous = nullptr;
  std::filesystem::path folder;
};

TEST_F(QelModuleEditorsTest, TheFrameOpensModuleWindowsAndFindsTheirEditors) {
  // No answers are prepared, and the check at the end makes sure that no question was asked at
  // all.
  ScopedMessageAnswers answers;
  QPlainTextEdit* text = frame->OpenModuleEditor("Protokoll.mod");
  ASSERT_NE(text, nullptr);
  TQelModuleForm* window = ModuleWindow(text);
  ASSERT_NE(window, nullptr);
  // Module windows have kind 5, which the form's constructor also sets by itself; job windows have
  // 6.
  EXPECT_EQ(window->WindowKind, 5);
  EXPECT_EQ(window->Module().Scripting, frame->Scripting());
  EXPECT_FALSE(text->toPlainText().isEmpty());
  // A second lookup finds the same window.
  EXPECT_EQ(frame->OpenModuleEditor("Protokoll.mod"), text);
  ASSERT_TRUE(frame->ShowSourcePosition("Protokoll.mod", 2, 3));
  EXPECT_EQ(text->textCursor().blockNumber(), 1);
  // A file the project does not have gives null and no message.
  EXPECT_EQ(frame->OpenModuleEditor("Fehlt.mod"), nullptr);
  EXPECT_TRUE(answers.Asked().empty());
}

TEST_F(QelModuleEditorsTest, YesInTheCloseQuestionSavesAndCompilesTheApplication) {
  // One Yes for each of the two CloseQuery calls below.
  ScopedMessageAnswers answers({idYes, idYes});
  QPlainTextEdit* text = frame->OpenModuleEditor("Protokoll.mod");
  ASSERT_NE(text, nullptr);
  TQelModuleForm* window = ModuleWindow(text);
  ASSERT_NE(window, nullptr);
  const std::string file = window->FileName();
  // A comment line: still compiles, the window may close.
  text->moveCursor(QTextCursor::End);
  text->insertPlainText(QStringLiteral("\n.. geprüft"));
  // True needs both the save and the compile to succeed. CloseQuery only answers and does not
  // close, so the test can go on with the same window.
  EXPECT_TRUE(window->CloseQuery());
  // The literal is split because a hex escape runs on through every hex digit: unsplit, the f of
  // "ft" would become part of it. The "\n" typed in the editor is "\r\n" on disk.
  EXPECT_NE(ReadBytes(file).find("\r\n.. gepr\xfc" "ft"), std::string::npos);  // Windows-1252
  // A statement the compiler refuses: saved, but the window stays, and
  // the error dialog says why.
  text->insertPlainText(QStringLiteral("\nendproc endproc ((("));
  QString errorCaption;
  {
    // Has to exist before CloseQuery, since the dialog opens and is answered inside that call. The
    // caption is copied out while the dialog still exists.
    ScopedDialogAnswerer error([&](QDialog& dialog) {
      errorCaption = dialog.windowTitle();
      dialog.reject();
    });
    EXPECT_FALSE(window->CloseQuery());
  }
  EXPECT_TRUE(errorCaption.startsWith(QStringLiteral("Fehler beim Übersetzen ["))) << errorCaption.toStdString();
  // The refused text is on disk although the window stays open, because the save comes before the
  // compile.
  EXPECT_NE(ReadBytes(file).find("((("), std::string::npos);
  // Two closes, two questions: the compile error came as a dialog of its own and added none.
  ASSERT_EQ(answers.Asked().size(), 2u);
  EXPECT_EQ(answers.Asked()[1].caption, QStringLiteral("Bestätigen"));
}

TEST_F(QelModuleEditorsTest, FormulaAssistantReplacesTheSelectionWithTheTrimmedFormula) {
  ScopedMessageAnswers answers;
  QPlainTextEdit* text = frame->OpenModuleEditor("Protokoll.mod");
  ASSERT_NE(text, nullptr);
  TQelModuleForm* window = ModuleWindow(text);
  ASSERT_NE(window, nullptr);
  text->setPlainText(QStringLiteral("x := 7 * 6"));
  QTextCursor cursor = text->textCursor();
  // In "x := 7 * 6" the 7 stands at position 5 and the text ends at 10, so 5 to 10 selects "7 * 6"
  // and leaves "x := " alone.
  cursor.setPosition(5);
  cursor.setPosition(10, QTextCursor::KeepAnchor);
  text->setTextCursor(cursor);
  QString shown, firstTable;
  ScopedDialogAnswerer assistant([&](QDialog& dialog) {
    // Casting to a reference throws for a dialog of any other class, so a wrong dialog cannot pass
    // unnoticed.
    auto& d = dynamic_cast<TQelExpressionDialog&>(dialog);
    shown = d.FormulaEdit()->text();
    firstTable = d.TablesBox()->count() > 0 ? d.TablesBox()->itemText(0) : QString();
    // The blanks on both sides must be gone from the module text, while those inside the formula
    // stay.
    d.FormulaEdit()->setText(QStringLiteral("   1 + 2   "));
    d.OKBtn()->click();
  });
  window->ActEditInsertExpression->trigger();
  EXPECT_EQ(shown, QStringLiteral("7 * 6"));
  // The module's own table comes first because CreateModuleWindow made it the editor's primary
  // table.
  EXPECT_TRUE(firstTable.contains(QStringLiteral("Protokoll"), Qt::CaseInsensitive)) << firstTable.toStdString();
  EXPECT_EQ(text->toPlainText(), QStringLiteral("x := 1 + 2"));
  EXPECT_TRUE(window->IsModified());
  EXPECT_TRUE(answers.Asked().empty());
  // Drops the modified state, so closing the window in the teardown has nothing to ask about.
  window->Editor().SetModified(false);
}

TEST_F(QelModuleEditorsTest, ParameterHintShowsTheFunctionsHelpUntilEnterEscapeOrBracket) {
  ScopedMessageAnswers answers;
  QPlainTextEdit* text = frame->OpenModuleEditor("Protokoll.mod");
  ASSERT_NE(text, nullptr);
  TQelModuleForm* window = ModuleWindow(text);
  ASSERT_NE(window, nullptr);
  frame->resize(800, 600);
  frame->show();
  // The focus, the key events and the visibility checks below need a window that is really on the
  // screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
  TVlnEasyModule& module = window->Module();
  module.LoadClassMembers(0);
  ASSERT_GT(module.GetMemberCount(), 0);
  // Takes whichever member comes first instead of a fixed name, so the test does not depend on the
  // member list.
  const std::string name = module.GetMemberName(0);
  const std::string help = module.GetMemberHelp(name);
  QLabel* hint = window->Editor().HintWindow();
  // The key is what gets sent; `typed` only labels a failure. `after` is what the key adds to the
  // text: Escape nothing, the bracket itself, Enter a new line. Closing the hint must not swallow
  // the last two.
  struct Case {
    Qt::Key key;
    const char* typed;
    QString after;
  } cases[] = {
      {Qt::Key_Escape, "", QString()},
      {Qt::Key_ParenRight, ")", QStringLiteral(")")},
      {Qt::Key_Return, "\r", QStringLiteral("\n")},
  };
  for (const Case& c : cases) {
    // Ends inside an open bracket, after the first argument, where the hint applies.
    const QString line = QStringLiteral("x := ") + QString::fromLatin1(name.c_str()) + QStringLiteral("(1, ");
    text->setPlainText(line);
    text->moveCursor(QTextCursor::End);
    text->setFocus();
    window->Editor().ShowParameters();
    ASSERT_TRUE(hint->isVisible()) << name;
    const QString shown = hint->text();
    EXPECT_FALSE(shown.isEmpty());
    // The help text may be read as UTF-8 or as Latin-1; for plain ASCII both give the same string.
    EXPECT_TRUE(shown == QString::fromUtf8(help.c_str()) || shown == QString::fromLatin1(help.c_str()))
        << shown.toStdString() << " / " << help;
    EXPECT_LE(hint->width(), 400);
    QTest::keyClick(text, c.key, {}, 0);
    EXPECT_FALSE(hint->isVisible()) << c.typed;
    EXPECT_EQ(text->toPlainText(), line + c.after) << c.typed;
  }
  // A caret with no "(" before it shows nothing.
  text->setPlainText(QStringLiteral("x := 1"));
  text->moveCursor(QTextCursor::End);
  window->Editor().ShowParameters();
  EXPECT_FALSE(hint->isVisible());
  EXPECT_TRUE(answers.Asked().empty());
  window->Editor().SetModified(false);
}

TEST_F(QelModuleEditorsTest, NewMacroOfTheFormEditorGetsAUniqueNameAndAnEmptyProcedure) {
  ScopedMessageAnswers answers;
  TQelProjectForm* form = nullptr;
  TQelProject& project = *frame->Project();
  // Both loop conditions test `form`, so the search stops at the first form of any family.
  for (int f = 0; f < project.GetFamilyCount() && form == nullptr; ++f)
    for (int e = 0; e < project.GetFamily(f).GetElementCount() && form == nullptr; ++e) {
      auto* candidate = dynamic_cast<TQelProjectForm*>(&project.GetFamily(f).GetElement(e));
      if (candidate != nullptr) form = candidate;
    }
  ASSERT_NE(form, nullptr);
  // The demo's forms have no module yet: the first macro makes it from the
  // template.
  ASSERT_FALSE(form->HasModule());
  std::string name = "Knopf_Klick";
  ASSERT_TRUE(QelFormEditorNewMacro(*frame, form->FileName, name));
  EXPECT_EQ(name, "Knopf_Klick");
  ASSERT_TRUE(form->HasModule());
  EXPECT_TRUE(std::filesystem::exists(form->GetModule().FileName));
  // Finds the window that the macro call has opened, not a second one.
  QPlainTextEdit* text = frame->OpenModuleEditor(form->GetModule().FileName);
  ASSERT_NE(text, nullptr);
  TQelModuleForm* window = ModuleWindow(text);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->IsModified());
  // Counted from the end, so the template's length does not matter. With 10 blocks, 5 and 6 are
  // empty, 7 has the procedure line, 8 is the empty line with the caret and 9 has "endproc;".
  const int blocks = text->document()->blockCount();
  EXPECT_EQ(text->document()->findBlockByNumber(blocks - 3).text(), QStringLiteral("procedure Knopf_Klick;"));
  EXPECT_EQ(text->document()->findBlockByNumber(blocks - 1).text(), QStringLiteral("endproc;"));
  EXPECT_EQ(text->document()->findBlockByNumber(blocks - 4).text(), QString());
  EXPECT_EQ(text->document()->findBlockByNumber(blocks - 5).text(), QString());
  EXPECT_EQ(text->textCursor().blockNumber(), blocks - 2);
  // The same name twice more: the suffixes 2 and 3, whatever the case.
  name = "knopf_klick";
  ASSERT_TRUE(QelFormEditorNewMacro(*frame, form->FileName, name));
  EXPECT_EQ(name, "knopf_klick2");
  name = "Knopf_Klick";
  ASSERT_TRUE(QelFormEditorNewMacro(*frame, form->FileName, name));
  // Knopf_Klick2 is taken as well, by knopf_klick2 in other letters, so the next free number is 3.
  // The caller's own spelling is kept in front of the suffix.
  EXPECT_EQ(name, "Knopf_Klick3");
  // The first newline ends the line before, the other two make the two blank lines that separate
  // macros.
  EXPECT_TRUE(text->toPlainText().endsWith(QStringLiteral("\n\n\nprocedure Knopf_Klick3;\n\nendproc;")));
  // No form of that file: nothing, the name unchanged.
  name = "X";
  // The project finds no such element, so the call returns before any window is opened or text
  // changed.
  EXPECT_FALSE(QelFormEditorNewMacro(*frame, "/nirgends.frm", name));
  EXPECT_EQ(name, "X");
  EXPECT_TRUE(answers.Asked().empty());
  window->Editor().SetModified(false);
}

TEST_F(QelModuleEditorsTest, EvaluatorShowsTheValueOrTheErrorInTheActiveModule) {
  ScopedMessageAnswers answers;
  QPlainTextEdit* text = frame->OpenModuleEditor("Protokoll.mod");
  ASSERT_NE(text, nullptr);
  TQelModuleForm* window = ModuleWindow(text);
  ASSERT_NE(window, nullptr);
  TEvaluatorForm evaluator;
  EXPECT_EQ(evaluator.windowTitle(), QStringLiteral("Ausdruck berechnen"));
  evaluator.SetScripting(frame->Scripting());
  // Fixed to this window's module, where ShowEvaluator would ask the frame for the active window.
  evaluator.ActiveModule = [window] { return &window->Module(); };
  struct Case {
    const char* expression;
    bool error;
    const char* value;
  } cases[] = {
      {"6 * 7", false, "42"},
      {"'a' + 'b'", false, "ab"},
      {"6 *", true, ""},
  };
  for (const Case& c : cases) {
    evaluator.ExpressionEdit()->setText(QString::fromUtf8(c.expression));
    evaluator.EvaluateButton()->click();
    if (c.error) {
      // An error goes into the value field too; its wording is left open, and the case's empty
      // value is not compared.
      EXPECT_FALSE(evaluator.ValueEdit()->text().isEmpty()) << c.expression;
    } else {
      EXPECT_EQ(evaluator.ValueEdit()->text(), QString::fromUtf8(c.value)) << c.expression;
    }
  }
  // Without an active module's window nothing is evaluated.
  evaluator.ActiveModule = [] { return static_cast<TVlnEasyModule*>(nullptr); };
  evaluator.EvaluateButton()->click();
  // The field still held the error text of "6 *", so this also shows that an evaluation without a
  // module clears it.
  EXPECT_TRUE(evaluator.ValueEdit()->text().isEmpty());
  EXPECT_TRUE(answers.Asked().empty());
}

TEST_F(QelModuleEditorsTest, JobWindowsGetTheEditorFrame) {
  TQelJobForm job;
  EXPECT_NE(dynamic_cast<TSourceEditorFrm*>(&job.Editor()), nullptr);
  // A job form picks its editor when it is built: `job` keeps the one it has, and the next form
  // falls back to the plain editor.
  SetQelSourceEditors(nullptr);
  TQelJobForm plain;
  EXPECT_EQ(dynamic_cast<TSourceEditorFrm*>(&plain.Editor()), nullptr);
}

TEST_F(QelModuleEditorsTest, JobsOpenInTheEditorFrameAndEditorOptionsReachEveryEditor) {
  ScopedMessageAnswers answers;
  AddJob("Kunden", "Liste", ".report\n.data\n$(Name)\n");
  // Rebuilds the project tree with the added job, so that the frame can find it by its file name.
  frame->ProjectWindow()->SetProject(frame->Project());
  QPlainTextEdit* text = frame->OpenModuleEditor("Liste.job");
  ASSERT_NE(text, nullptr);
  TQelJobForm* job = nullptr;
  for (QWidget* w = text; w != nullptr && job == nullptr; w = w->parentWidget()) job = dynamic_cast<TQelJobForm*>(w);
  ASSERT_NE(job, nullptr);
  auto* editor = dynamic_cast<TSourceEditorFrm*>(&job->Editor());
  ASSERT_NE(editor, nullptr);
  // The text handed out is the memo inside the job's editor, as EditorText returns it for job
  // windows.
  EXPECT_EQ(text, static_cast<QPlainTextEdit*>(editor->MemoEditor()));
  EXPECT_EQ(job->WindowKind, 6);
  EXPECT_EQ(job->EditorFlag, 1);
  EXPECT_EQ(job->windowTitle(), TQelFrame::GetWindowCaption("Kunden.Liste", 6, 1));
  EXPECT_TRUE(text->toPlainText().startsWith(QStringLiteral(".report")));
  EXPECT_NE(job->Module().PrimaryTable, nullptr) << "a clone of the job's table";
  EXPECT_EQ(editor->Scripting(), frame->Scripting());
  EXPECT_EQ(editor->EditorFontSize(), frame->EditorFontSize);
  // The frame's compile answers yes: the job is compiled when it runs.
  job->Compile();
  EXPECT_TRUE(job->Compiled());
  // Found again, not made anew.
  EXPECT_EQ(frame->OpenModuleEditor("Liste.job"), text);

  // Options confirmed in the job's editor become the frame's and every
  // open editor's, the module window's too.
  QPlainTextEdit* moduleText = frame->OpenModuleEditor("Protokoll.mod");
  ASSERT_NE(moduleText, nullptr);
  TQelModuleForm* module = ModuleWindow(moduleText);
  ASSERT_NE(module, nullptr);
  {
    ScopedDialogAnswerer options([](QDialog& dialog) {
      auto* d = dynamic_cast<TQelSourceEditorOptionsDialog*>(&dialog);
      // A failed ASSERT_NE leaves only the lambda, not the test; the checks after the block would
      // then fail as well.
      ASSERT_NE(d, nullptr);
      d->TabEdit()->setValue(5);
      d->SizeEdit()->setValue(14);
      d->accept();
    });
    // Sets off the whole chain: the job editor's OnOptionsChanged, the frame's
    // EditorOptionsChanged, and from there the other open editors.
    job->OptionsAct->trigger();
  }
  EXPECT_EQ(frame->EditorFontSize, 14);
  EXPECT_EQ(frame->EditorTabWidth, 5);
  EXPECT_EQ(module->Editor().EditorFontSize(), 14);
  EXPECT_EQ(module->Editor().TabWidth(), 5);
  // And the other way round.
  {
    ScopedDialogAnswerer options([](QDialog& dialog) {
      auto* d = dynamic_cast<TQelSourceEditorOptionsDialog*>(&dialog);
      ASSERT_NE(d, nullptr);
      // Only the size is changed. The tab width of 5 expected below has to survive from the first
      // round, by way of the module editor's own options.
      d->SizeEdit()->setValue(11);
      d->accept();
    });
    module->ActModuleOptions->trigger();
  }
  EXPECT_EQ(editor->EditorFontSize(), 11);
  EXPECT_EQ(editor->TabWidth(), 5);
  EXPECT_TRUE(answers.Asked().empty());
}

}  // namespace
