// The language's errors as the design environment shows them: a failed
// compile of the application in "Fehler beim Übersetzen" with the module,
// line, column and line text, the caret at the error; a run-time error of a
// macro in "Laufzeitfehler" with its position; the error's number as the
// session gives it (not the failed call's status) in the caption and the
// help topic, opened through the URL helper.  One dialog serves the
// frame's life.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QUrl>

#include <filesystem>
#include <string>
#include <vector>

#include "app/designers/module/QelModuleEditors.h"
#include "app/designers/module/QelModuleForm.h"
#include "app/designers/module/QelVorlanePLErrorDialog.h"
#include "app/designers/editor/QelSourceMemo.h"
#include "app/designers/editor/SourceEditorFrm.h"
#include "app/forms/dialogs/QelProcedureDialog.h"
#include "app/forms/window/QelDataWindowFrame.h"
#include "app/shell/QelProjectWindow.h"
#include "app/shell/model/QelProject.h"
#include "app/shell/testsupport/DemoFrame.h"
#include "app/ui/QelUrlOpener.h"
#include "app/ui/testsupport/ScopedAnswerers.h"

namespace {

// What the error dialog showed when it came up.
struct Shown {
  QString caption, module, lineText, position, reason;
  TQelVorlanePLErrorDialog* dialog = nullptr;
};

class LanguageErrorsTest : public DemoFrameTestOf<TQelDataWindowFrame> {
 protected:
  void SetUp() override {
    folder = std::filesystem::current_path();
    previous = SetQelSourceEditors(&QelModuleEditors());
    DemoFrameTestOf<TQelDataWindowFrame>::SetUp();
    if (HasFatalFailure()) return;
    previousOpener = SetQelUrlOpener([this](const QUrl& url) {
      opened.push_back(url);
      return true;
    });
  }
  void TearDown() override {
    SetQelUrlOpener(previousOpener);
    DemoFrameTestOf<TQelDataWindowFrame>::TearDown();
    SetQelSourceEditors(previous);
    std::filesystem::current_path(folder);
  }
  void AddModule(const std::string& name, const std::string& text) {
    TQelProjectFamily& family = Family("Kunden");
    auto module = std::make_unique<TQelProjectModule>(&family);
    module->Name = name;
    module->FileName = demo.File(name + ".mod");
    WriteTestFile(module->FileName, text);
    family.AddElement(std::move(module));
    frame->ProjectWindow()->SetProject(frame->Project());
  }
  // Answers the error dialog: records it, presses "Hilfe" and closes it;
  // procedure choosers start "Start".
  TQelDialogAnswerer Recorder(std::vector<Shown>& shown) {
    return [&shown](QDialog& dialog) {
      if (auto* chooser = dynamic_cast<TQelProcedureDialog*>(&dialog)) {
        const auto start = chooser->ProcedureList()->findItems(QStringLiteral("Start"), Qt::MatchFixedString);
        if (!start.isEmpty()) chooser->ProcedureList()->setCurrentItem(start.front());
        chooser->StartBtn()->click();
        return;
      }
      auto* error = dynamic_cast<TQelVorlanePLErrorDialog*>(&dialog);
      ASSERT_NE(error, nullptr) << dialog.objectName().toStdString();
      shown.push_back({error->windowTitle(), error->ModulEdit()->text(), error->ErrorLineEdit()->text(),
                       error->PositionLabel()->text(), error->ReasonMemo()->toPlainText(), error});
      error->HelpButton()->click();
      error->OKBtn()->click();
    };
  }
  // The help folder with the topics the dialogs ask for.
  void MakeHelp(const std::vector<std::string>& topics) {
    const std::filesystem::path help = demo.Path() / "Hilfe";
    std::filesystem::create_directories(help);
    for (const std::string& topic : topics) WriteTestFile((help / (topic + ".html")).string(), "<html></html>");
    WriteTestFile((help / "index.html").string(), "<html></html>");
    frame->HelpFolder = help.string();
  }
  TQelModuleForm* OpenWindow(const std::string& file) {
    for (QWidget* child : frame->Children())
      if (auto* form = dynamic_cast<TQelModuleForm*>(child))
        if (std::filesystem::path(form->FileName()).filename() == file) return form;
    return nullptr;
  }

  IQelSourceEditors* previous = nullptr;
  TQelUrlOpener previousOpener;
  std::vector<QUrl> opened;
  std::filesystem::path folder;
};

TEST_F(LanguageErrorsTest, AFailedCompileShowsWhereAndWhyWithTheSessionsErrorNumber) {
  ScopedMessageAnswers answers;
  // Line 3, an unknown name after the blanks of the indentation: the
  // session's error 50, "Unbekannter Bezeichner", where the failed call's
  // status would be 61 for every compile error.
  AddModule("Fehler", "procedure Start\n  dim n: Integer\n    n := Unbekannt + 1   \nendproc\n");
  MakeHelp({"ctxErr050", "ctxErr061"});
  std::vector<Shown> shown;
  ScopedDialogAnswerer recorder(Recorder(shown));
  EXPECT_FALSE(frame->IsProgramUpToDate(true));
  ASSERT_EQ(shown.size(), 1u);
  const Shown& s = shown.front();
  EXPECT_EQ(s.caption.toStdString(), "Fehler beim Übersetzen [50]");
  EXPECT_TRUE(s.reason.contains(QStringLiteral("Unbekannter Bezeichner \"Unbekannt\""))) << s.reason.toStdString();
  EXPECT_TRUE(s.reason.endsWith(QLatin1Char('.')) && !s.reason.endsWith(QStringLiteral(".."))) << s.reason.toStdString();
  EXPECT_EQ(std::filesystem::path(s.module.toStdString()).filename(), "Fehler.mod");
  EXPECT_EQ(s.lineText.toStdString(), "n := Unbekannt + 1");
  EXPECT_TRUE(s.position.startsWith(QStringLiteral("Zeile 3, Spalte "))) << s.position.toStdString();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(QFileInfo(opened.front().toLocalFile()).fileName(), QStringLiteral("ctxErr050.html"));
  // The caret stands at the error in the module's editor.
  TQelModuleForm* window = OpenWindow("Fehler.mod");
  ASSERT_NE(window, nullptr);
  QTextCursor caret = window->Editor().MemoEditor()->textCursor();
  EXPECT_EQ(caret.blockNumber(), 2);
  EXPECT_TRUE(caret.selectedText().startsWith(QStringLiteral("n :="))) << caret.selectedText().toStdString();
  EXPECT_EQ(frame->DebuggerPageControl()->currentWidget(), frame->HintsEdit());
  EXPECT_TRUE(frame->HintsEdit()->toPlainText().contains("Fehler beim Compilieren von Fehler.mod in Zeile 3"));

  // The next failure fills the same dialog.
  EXPECT_FALSE(frame->IsProgramUpToDate(true));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].dialog, shown[0].dialog);
  EXPECT_EQ(shown[1].dialog, QelLanguageErrorDialog(*frame));
  EXPECT_TRUE(answers.Asked().empty());
}

// A run-time error in line 7 of the module "Feld", which "Lauf" uses: the
// dialog shows the failing statement, its module and line and the
// session's error number, and Feld's editor opens at that line.
TEST_F(LanguageErrorsTest, ARunTimeErrorInDesignModeShowsTheStatementAndTheSessionsNumber) {
  ScopedMessageAnswers answers;
  AddModule("Lauf", "uses Feld\nprocedure Start\n  Setze(7)\nendproc\n");
  AddModule("Feld",
            "procedure Setze(i: Integer)\n"    // 1
            "  dim a: Integer[2]\n"            // 2
            "  dim k: Integer\n"               // 3
            "  .. k steht im Feld, i nicht\n"  // 4
            "  k := 1\n"                       // 5
            "  a[k] := 1\n"                    // 6
            "  a[i] := 2\n"                    // 7
            "endproc\n");
  ASSERT_TRUE(frame->IsProgramUpToDate(true)) << frame->HintsEdit()->toPlainText().toStdString();
  std::vector<Shown> shown;
  ScopedDialogAnswerer recorder(Recorder(shown));
  MakeHelp({"ctxErr081"});
  auto* module = dynamic_cast<TQelProjectModule*>(frame->Project()->FindElementByQualifiedName("Kunden.Lauf"));
  ASSERT_NE(module, nullptr);
  frame->RunModule(*module);
  ASSERT_EQ(shown.size(), 1u);
  const Shown& s = shown.front();
  EXPECT_EQ(s.caption.toStdString(), "Laufzeitfehler [81]");
  EXPECT_EQ(s.lineText.toStdString(), "a[i] := 2");
  EXPECT_EQ(std::filesystem::path(s.module.toStdString()).filename(), "Feld.mod");
  EXPECT_TRUE(s.position.startsWith(QStringLiteral("Zeile 7, "))) << s.position.toStdString();
  EXPECT_EQ(s.reason.toStdString(), "Der Wert ist außerhalb des zugelassenen Bereichs.");
  EXPECT_EQ(s.dialog, QelLanguageErrorDialog(*frame));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(QFileInfo(opened.front().toLocalFile()).fileName(), QStringLiteral("ctxErr081.html"));
  EXPECT_TRUE(frame->HintsEdit()->toPlainText().contains(QStringLiteral("Laufzeitfehler: ")));
  // The editor of the module the error happened in, at its line; not the
  // one of the module that was run.
  TQelModuleForm* window = OpenWindow("Feld.mod");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(frame->GetActiveWindow(), window);
  const QTextCursor caret = window->Editor().MemoEditor()->textCursor();
  EXPECT_EQ(caret.blockNumber(), 6);
  EXPECT_EQ(OpenWindow("Lauf.mod"), nullptr);
  for (const auto& asked : answers.Asked()) ADD_FAILURE() << asked.text.toStdString();
}

// In user mode a run-time error is only its message, with a full stop.
TEST_F(LanguageErrorsTest, ARunTimeErrorInUserModeIsAMessageOnly) {
  AddModule("Lauf", "procedure Start\n  dim a: Integer[2]\n  a[7] := 2\nendproc\n");
  ASSERT_TRUE(frame->IsProgramUpToDate(true));
  std::vector<Shown> shown;
  ScopedDialogAnswerer recorder(Recorder(shown));
  ScopedMessageAnswers answers;
  frame->UserMode = 2;
  auto* module = dynamic_cast<TQelProjectModule*>(frame->Project()->FindElementByQualifiedName("Kunden.Lauf"));
  ASSERT_NE(module, nullptr);
  frame->RunModule(*module);
  frame->UserMode = 0;
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(OpenWindow("Lauf.mod"), nullptr) << "the error names Lauf's line 3, but user mode opens no editor";
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_TRUE(answers.Asked()[0].text.endsWith(QLatin1Char('.')));
  EXPECT_EQ(QelLanguageErrorDialog(*frame), nullptr);
}

}  // namespace
