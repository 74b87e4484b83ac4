// Database jobs run by the frame over a clone of their table (the demo
// application's "Kunden"), onto a recording renderer and into an HTML file;
// the calling module's record, index and marks; the errors of a run.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <fstream>
#include <functional>
#include <sstream>

#include "app/forms/dialogs/testsupport/ProcedureChooser.h"
#include "app/print/QelJobPreviewForm.h"
#include "app/print/QelPrintPreviewDialog.h"
#include "app/print/hvFileRenderer.h"
#include "app/shell/QelProjectWindow.h"
#include "app/shell/model/QelHostFrame.h"
#include "app/shell/model/QelObjectModel.h"
#include "app/shell/model/QelProjectRuns.h"
#include "app/shell/testsupport/DemoFrame.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"
#include "language/scripting/VlnEasyModule.h"
#include "language/scripting/VlnEasyScripting.h"
#include "language/scripting/testsupport/ScriptingFixtures.h"

namespace {

const char* const kNameJob = ".report\n.data\n$(Name)\n";

std::vector<std::string> Texts(const RecordingRenderer& renderer) {
  std::vector<std::string> texts;
  for (const std::string& e : renderer.Events)
    if (e.rfind("text ", 0) == 0) texts.push_back(e.substr(5));
  return texts;
}

std::string OrderOf(int32_t cursor) {
  char buffer[64] = {};
  VlnGetOrderName(cursor, buffer, sizeof buffer);
  return buffer;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class FrameRunsTest : public DemoFrameTest {
 protected:
  // The frame's own "Kunden" component as the calling window's module.
  TVlnEasyModule& Caller() {
    caller.Scripting = frame->Scripting();
    caller.PrimaryTable = frame->FindOpenTable("Kunden")->ScriptingTable();
    return caller;
  }
  std::string Hints() const { return frame->HintsEdit()->toPlainText().toStdString(); }
  // The module "Kunden.Werkzeug" with "Protokollieren", which appends a
  // Protokoll row, compiled into the program.
  void AddToolModule() {
    TQelProjectFamily& kunden = Family("Kunden");
    auto element = std::make_unique<TQelProjectModule>(&kunden);
    element->Name = "Werkzeug";
    element->FileName = demo.File("Werkzeug.mod");
    kunden.AddElement(std::move(element));
    WriteTestFile(demo.File("Werkzeug.mod"),
                  "procedure Protokollieren\n  NewRec(Protokoll)\n  SetField(Protokoll, 2, 'Werkzeug')\n"
                  "  PostRec(Protokoll)\nendproc\n");
    TVlnEasyScripting& scripting = *frame->Scripting();
    scripting.ClearProjectModules();
    scripting.AddProjectModule("Protokoll", "", demo.File("Protokoll.mod"));
    scripting.AddProjectModule("Kunden", "", demo.File("Werkzeug.mod"));
    scripting.CompileProject(frame->GetProgramFileName());
    scripting.LoadProgram(frame->GetProgramFileName());
    frame->ProjectWindow()->SetProject(frame->Project());
  }
  TVlnEasyModule caller;
};

}  // namespace

TEST_F(FrameRunsTest, AJobWithoutCallerPrintsEveryRecordOfItsTable) {
  TQelProjectJob& job = AddJob("Kunden", "Liste", kNameJob);
  RecordingRenderer renderer;
  EXPECT_TRUE(frame->RunJob(job, renderer, false, nullptr));
  EXPECT_EQ(Texts(renderer),
            (std::vector<std::string>{"Kunden 1", "Kunden 2", "Kunden 3", "Kunden 4", "Kunden 5"}));
}

TEST_F(FrameRunsTest, TheCallersMarksGoToTheCloneAndItsOrderComesBack) {
  TQelProjectJob& job = AddJob("Kunden", "Liste", kNameJob);
  TQelTableComponent* kunden = frame->FindOpenTable("Kunden");
  const int32_t cursor = kunden->CursorHandle();
  const int32_t marks[] = {4, 2};
  // The caller in natural order, ordered by its marks (mark order), and
  // with its marks moved into its order list.
  struct Case {
    const char* name;
    std::function<void()> order;
    bool marksInOrderList;
  };
  const Case cases[] = {
      {"Nummer", [&] { VlnSetIndex(cursor, "Nummer", 0); }, false},
      {"mark order", [&] { VlnSetMarkOrder(cursor, 1); }, false},
      {"order list", [&] { VlnSetIndex(cursor, "Markierung", 1); }, true},
  };
  for (const Case& c : cases) {
    VlnSetIndex(cursor, "Nummer", 1);
    VlnSetMarkOrder(cursor, 0);
    VlnClearMarks(cursor);
    ASSERT_EQ(VlnMarkRecords(cursor, marks, 2), 0);
    c.order();
    const std::string before = OrderOf(cursor);
    RecordingRenderer renderer;
    EXPECT_TRUE(frame->RunJob(job, renderer, false, &Caller())) << c.name;
    // Only the marked records, in the clone's "Markierung" order.
    EXPECT_EQ(Texts(renderer), (std::vector<std::string>{"Kunden 4", "Kunden 2"})) << c.name;
    EXPECT_EQ(OrderOf(cursor), before) << c.name;
    if (c.marksInOrderList) VlnSetIndex(cursor, "Nummer", 1);
    int32_t kept[4] = {};
    ASSERT_EQ(VlnGetMarkedRecords(cursor, kept, 4), 2) << c.name;
    EXPECT_EQ(kept[0], 4);
    EXPECT_EQ(kept[1], 2);
  }
}

TEST_F(FrameRunsTest, HtmlFileRendererLetsThePrintOutputWriteTheFrameOutputFile) {
  TQelProjectJob& job = AddJob("Kunden", "Liste", kNameJob);
  frame->OutputFileName = demo.File("liste.html");
  ThvFileRenderer renderer;
  renderer.FileFormat = 3;
  renderer.FileName = demo.File("nicht.html");
  EXPECT_TRUE(frame->RunJob(job, renderer, false, nullptr));
  const std::string html = ReadFile(demo.File("liste.html"));
  EXPECT_NE(html.find("<html"), std::string::npos) << html;
  EXPECT_NE(html.find("Kunden 5"), std::string::npos) << html;
  EXPECT_FALSE(std::filesystem::exists(demo.File("nicht.html")));
}

TEST_F(FrameRunsTest, ACompileErrorLeavesAHintAndShowsTheHintsPage) {
  TQelProjectJob& job = AddJob("Kunden", "Kaputt", ".report\n.data\n.if\n");
  frame->DebuggerPageControl()->setCurrentIndex(-1);
  ScopedMessageAnswers answers;
  RecordingRenderer renderer;
  EXPECT_FALSE(frame->RunJob(job, renderer, false, nullptr));
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_EQ(answers.Asked()[0].caption.toStdString(), "Fehler");
  EXPECT_NE(Hints().find("\nFehler beim Compilieren von Kaputt.job in Zeile 3: "), std::string::npos) << Hints();
  EXPECT_EQ(frame->DebuggerPageControl()->currentWidget(), frame->HintsEdit());
}

TEST_F(FrameRunsTest, ARunTimeErrorIsShownAndTheRunStillSucceeds) {
  TQelProjectJob& job = AddJob("Kunden", "Teilen", ".dim x: Integer\n.let x := 1 div 0\n");
  ScopedMessageAnswers answers;
  RecordingRenderer renderer;
  EXPECT_TRUE(frame->RunJob(job, renderer, false, nullptr));
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_EQ(answers.Asked()[0].caption.toStdString(), "Fehler");
  EXPECT_NE(Hints().find("\nLaufzeitfehler: "), std::string::npos) << Hints();
}

TEST_F(FrameRunsTest, EndProgPostsTheCloseInsteadOfClosingInsideTheRun) {
  frame->show();
  // The program asks while it still runs; the frame closes after it.
  frame->ObjectModel()->Frame().RequestClose();
  EXPECT_TRUE(frame->isVisible());
  QCoreApplication::processEvents();
  EXPECT_FALSE(frame->isVisible());
}

namespace {

int32_t Rows(TQelFrame& frame, const char* table) {
  TQelTableComponent* component = frame.FindOpenTable(table);
  component->Refresh();
  return component->RecordCount();
}

}  // namespace

TEST_F(FrameRunsTest, OpeningAnElementOfAnotherKindOrNameRaises) {
  try {
    frame->OpenElementByName("Kunden.Fehlt", 6);
    ADD_FAILURE() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Element \"Kunden.Fehlt\" of required type not found.");
  }
  EXPECT_THROW(frame->OpenElementByName("Protokoll.Modul", 6), std::exception);
}

TEST_F(FrameRunsTest, AModuleRunsTheProcedureChosenInMakros) {
  AddToolModule();
  const int32_t before = Rows(*frame, "Protokoll");
  {
    auto cancel = ChooseProcedure("");
    frame->OpenElementByName("Kunden.Werkzeug", 5);
  }
  EXPECT_EQ(Rows(*frame, "Protokoll"), before);
  {
    auto start = ChooseProcedure("Protokollieren");
    frame->OpenElementByName("Kunden.Werkzeug", 5);
  }
  EXPECT_EQ(Rows(*frame, "Protokoll"), before + 1);
}

TEST_F(FrameRunsTest, AFormMacroWithoutItsDataWindowSaysSoInsteadOfRunning) {
  TQelProjectForm& form = *dynamic_cast<TQelProjectForm*>(Family("Kunden").FindElementByName("Kunden"));
  form.GetModule().FileName = demo.File("KundenForm.mod");
  form.SetUsage(form.GetUsage() | fuFormContext);
  WriteTestFile(form.GetModule().FileName, "procedure Hallo\n  Trace('Hallo')\nendproc\n");
  TVlnEasyScripting& scripting = *frame->Scripting();
  scripting.ClearProjectModules();
  scripting.AddProjectModule("Protokoll", "", demo.File("Protokoll.mod"));
  scripting.AddProjectModule("Kunden", "", form.GetModule().FileName);
  scripting.CompileProject(frame->GetProgramFileName());
  scripting.LoadProgram(frame->GetProgramFileName());
  const std::string question =
      "Makros aus Formularmodulen mit der Option FormularbezogeneMakros können nur bei geöffnetem Formular ausgeführt "
      "werden.\r\nSoll das Formular 'Kunden' jetzt geöffnet werden?";
  {
    auto start = ChooseProcedure("Hallo");
    ScopedMessageAnswers answers({idNo});
    frame->RunFormModule(form);
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].text.toStdString(), question);
    EXPECT_EQ(answers.Asked()[0].caption.toStdString(), "Bestätigen");
  }
  auto start = ChooseProcedure("Hallo");
  ScopedMessageAnswers answers({idYes, idOK, idOK});
  frame->RunFormModule(form);
  ASSERT_FALSE(answers.Asked().empty());
  EXPECT_EQ(answers.Asked().back().text.toStdString(),
            "Für diese Aktion steht das benötigte Datenfenster nicht zur Verfügung");
  EXPECT_EQ(answers.Asked().back().caption.toStdString(), "Information");
  EXPECT_EQ(Hints().find("Hallo"), std::string::npos) << "the macro did not run without its form";
}

TEST_F(FrameRunsTest, AFormWithoutModuleSaysSo) {
  TQelProjectForm& form = *dynamic_cast<TQelProjectForm*>(Family("Artikel").FindElementByName("Artikel"));
  ScopedMessageAnswers answers;
  frame->RunFormModule(form);
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_EQ(answers.Asked()[0].text.toStdString(),
            "Im Modul zu Formular \"Artikel\" sind noch keine Prozeduren enthalten.");
}

TEST_F(FrameRunsTest, AJobOpenedAsksForTheTargetAndReusesItsPreview) {
  AddJob("Kunden", "Liste", kNameJob);
  frame->ProjectWindow()->SetProject(frame->Project());
  {
    ScopedDialogAnswerer cancel([](QDialog& shown) {
      QTest::mouseClick(dynamic_cast<TQelPrintPreviewDialog&>(shown).ButtonCancel(), Qt::LeftButton);
    });
    frame->OpenElementByName("Kunden.Liste", 6);
  }
  EXPECT_TRUE(frame->Children().empty()) << "a cancelled question runs nothing";
  ScopedDialogAnswerer preview([](QDialog& shown) {
    auto& dialog = dynamic_cast<TQelPrintPreviewDialog&>(shown);
    QTest::mouseClick(dialog.RadioButtonPreview(), Qt::LeftButton, {}, QPoint(5, 10));
    QTest::mouseClick(dialog.ButtonOk(), Qt::LeftButton);
  });
  frame->OpenElementByName("Kunden.Liste", 6);
  frame->OpenElementByName("Kunden.Liste", 6);
  ASSERT_EQ(frame->Children().size(), 1u);
  auto* window = dynamic_cast<TQelJobPreviewForm*>(frame->Children()[0]);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->ElementName, "Kunden.Liste");
  EXPECT_EQ(window->WindowKind, 6);
  EXPECT_GE(window->GetRenderer()->GetPageCount(), 1);
}

TEST_F(FrameRunsTest, TheChooseStepOfAMacroRunsOrDebugsTheChosenProcedure) {
  AddToolModule();
  TVlnEasyModule module;
  module.Scripting = frame->Scripting();
  module.FileName = demo.File("Werkzeug.mod");
  TQelProjectRuns runs(*frame->ObjectModel());
  const int32_t before = Rows(*frame, "Protokoll");
  {
    auto start = ChooseProcedure("Protokollieren");
    runs.ExecuteMacro("", module, true, false, 0, "");
  }
  EXPECT_EQ(Rows(*frame, "Protokoll"), before + 1);
  // "&Debuggen": the frame debugs and leaves debugging afterwards.
  bool debuggingDuringRun = false;
  frame->Scripting()->OnDebugPaused = [&] {
    debuggingDuringRun = frame->Debugging != 0;
    frame->Scripting()->DebugRun();
  };
  {
    auto debug = ChooseProcedure("Protokollieren", true);
    runs.ExecuteMacro("", module, true, false, 0, "");
  }
  EXPECT_EQ(Rows(*frame, "Protokoll"), before + 2);
  EXPECT_TRUE(debuggingDuringRun);
  EXPECT_EQ(frame->Debugging, 0);
  EXPECT_EQ(frame->DebuggerPageControl()->currentWidget(), frame->HintsEdit());
  EXPECT_FALSE(frame->DebuggerPageControl()->isTabVisible(
      frame->DebuggerPageControl()->indexOf(frame->LocalVariablesListView())));
}

TEST_F(FrameRunsTest, AProgramsMessageBoxShowsItsUmlauts) {
  ScopedMessageAnswers answers({idOK});
  frame->Scripting()->ExecuteStatement(0, hvUtf8ToAnsi("Message('Grüße aus Köln', 'Überschrift', 0)"), nullptr);
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_EQ(answers.Asked()[0].text.toStdString(), "Grüße aus Köln");
  EXPECT_EQ(answers.Asked()[0].caption.toStdString(), "Überschrift");
}
