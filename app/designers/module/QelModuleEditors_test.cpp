// Module windows opened by the frame on the demo application: the frame's
// lookups find their editors, and the close question's compile is the
// frame's compile of the application.
#include "app/designers/module/QelModuleEditors.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QProcess>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/designers/editor/SourceEditorFrm.h"
#include "app/designers/module/QelModuleForm.h"
#include "app/forms/window/QelDataWindowFrame.h"
#include "app/shell/job/QelJobForm.h"
#include "app/shell/model/QelProject.h"
#include "app/shell/testsupport/DemoFrame.h"
#include "app/ui/testsupport/ScopedAnswerers.h"

namespace {

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class QelModuleEditorsTest : public DemoFrameTestOf<TQelDataWindowFrame> {
 protected:
  void SetUp() override {
    folder = std::filesystem::current_path();
    previous = SetQelSourceEditors(&QelModuleEditors());
    DemoFrameTestOf<TQelDataWindowFrame>::SetUp();
  }
  void TearDown() override {
    DemoFrameTestOf<TQelDataWindowFrame>::TearDown();
    SetQelSourceEditors(previous);
    // Opening the project made its folder, now gone, the current one.
    std::filesystem::current_path(folder);
  }
  TQelModuleForm* ModuleWindow(QPlainTextEdit* text) {
    for (QWidget* w = text; w != nullptr; w = w->parentWidget())
      if (auto* form = dynamic_cast<TQelModuleForm*>(w)) return form;
    return nullptr;
  }
  IQelSourceEditors* previous = nullptr;
  std::filesystem::path folder;
};

TEST_F(QelModuleEditorsTest, TheFrameOpensModuleWindowsAndFindsTheirEditors) {
  ScopedMessageAnswers answers;
  QPlainTextEdit* text = frame->OpenModuleEditor("Protokoll.mod");
  ASSERT_NE(text, nullptr);
  TQelModuleForm* window = ModuleWindow(text);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->WindowKind, 5);
  EXPECT_EQ(window->Module().Scripting, frame->Scripting());
  EXPECT_FALSE(text->toPlainText().isEmpty());
  // A second lookup finds the same window.
  EXPECT_EQ(frame->OpenModuleEditor("Protokoll.mod"), text);
  ASSERT_TRUE(frame->ShowSourcePosition("Protokoll.mod", 2, 3));
  EXPECT_EQ(text->textCursor().blockNumber(), 1);
  EXPECT_EQ(frame->OpenModuleEditor("Fehlt.mod"), nullptr);
  EXPECT_TRUE(answers.Asked().empty());
}

TEST_F(QelModuleEditorsTest, YesInTheCloseQuestionSavesAndCompilesTheApplication) {
  ScopedMessageAnswers answers({idYes, idYes});
  QPlainTextEdit* text = frame->OpenModuleEditor("Protokoll.mod");
  ASSERT_NE(text, nullptr);
  TQelModuleForm* window = ModuleWindow(text);
  ASSERT_NE(window, nullptr);
  const std::string file = window->FileName();
  // A comment line: still compiles, the window may close.
  text->moveCursor(QTextCursor::End);
  text->insertPlainText(QStringLiteral("\n.. geprüft"));
  EXPECT_TRUE(window->CloseQuery());
  EXPECT_NE(ReadBytes(file).find("\r\n.. gepr\xfc" "ft"), std::string::npos);  // Windows-1252
  // A statement the compiler refuses: saved, but the window stays.
  text->insertPlainText(QStringLiteral("\nendproc endproc ((("));
  EXPECT_FALSE(window->CloseQuery());
  EXPECT_NE(ReadBytes(file).find("((("), std::string::npos);
  ASSERT_EQ(answers.Asked().size(), 2u);
  EXPECT_EQ(answers.Asked()[1].caption, QStringLiteral("Bestätigen"));
}

TEST_F(QelModuleEditorsTest, JobWindowsGetTheEditorFrame) {
  TQelJobForm job;
  EXPECT_NE(dynamic_cast<TSourceEditorFrm*>(&job.Editor()), nullptr);
  SetQelSourceEditors(nullptr);
  TQelJobForm plain;
  EXPECT_EQ(dynamic_cast<TSourceEditorFrm*>(&plain.Editor()), nullptr);
}

}  // namespace
