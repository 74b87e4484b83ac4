// A data window's macros, its five events among them, run through the
// frame's macro run as every macro of the project does, on the demo's
// Protokoll form and its table module: a program that ends itself closes
// the frame after the run, the debug flag runs the debugger, the choose
// flag the procedure chooser, a language error reaches the frame's error
// display, and an event runs in the window's context exactly with the
// form-context flag.
#include "app/forms/window/QelDataWindowFrame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>

#include <functional>
#include <string>
#include <vector>

#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/dialogs/testsupport/ProcedureChooser.h"
#include "app/forms/model/QelMask.h"
#include "app/forms/window/QelDataWindow.h"
#include "app/shell/model/QelProject.h"
#include "app/shell/testsupport/DemoFrame.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "language/scripting/VlnEasyScripting.h"

namespace {

const char* const kModule =
    "dim n: Integer\n"
    "procedure Melden\n  Trace('Melden')\nendproc\n"
    "procedure Beenden\n  Trace('Beenden')\n  EndProg\nendproc\n"
    "procedure Teilen\n  n := 0\n  n := 1 div n\nendproc\n";

class DataWindowFrameMacrosTest : public DemoFrameTestOf<TQelDataWindowFrame> {
 protected:
  void SetUp() override {
    QelStartControls();
    DemoFrameTestOf<TQelDataWindowFrame>::SetUp();
    if (HasFatalFailure()) return;
    WriteTestFile(demo.File("Protokoll.mod"), kModule);
    CompileProgram();
  }
  void TearDown() override {
    DemoFrameTestOf<TQelDataWindowFrame>::TearDown();
    QelStopControls();
  }
  void CompileProgram() {
    TVlnEasyScripting& scripting = *frame->Scripting();
    scripting.ClearProjectModules();
    scripting.AddProjectModule("Protokoll", "", demo.File("Protokoll.mod"));
    scripting.CompileProject(frame->GetProgramFileName());
    scripting.LoadProgram(frame->GetProgramFileName());
  }
  // The Protokoll form with its events changed as given.
  void ChangeForm(const std::function<void(TQelMask&)>& change) {
    TQelMask mask;
    TQelFormFile::Load(demo.File("Protokoll.frm"), mask);
    change(mask);
    TQelFormFile::Save(demo.File("Protokoll.frm"), mask);
  }
  TQelDataWindow* OpenProtokoll() {
    return dynamic_cast<TQelDataWindow*>(frame->OpenElementWindow("Protokoll.Protokoll", 4, 0));
  }
  // The hints written since the last call.
  std::string NewHints() {
    const std::string all = frame->HintsEdit()->toPlainText().toStdString();
    const std::string added = all.substr(std::min(hintsSeen_, all.size()));
    hintsSeen_ = all.size();
    return added;
  }
  static void Settle() {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

 private:
  size_t hintsSeen_ = 0;
};

std::vector<std::string> Texts(const ScopedMessageAnswers& answers) {
  std::vector<std::string> texts;
  for (const TQelMessageRequest& r : answers.Asked())
    texts.push_back(r.caption.toStdString() + ": " + r.text.toStdString());
  return texts;
}

// Whichever of the five events ends the program, the frame is asked to
// close and closes once the run is over, not inside it.
TEST_F(DataWindowFrameMacrosTest, AWindowEventThatEndsTheProgramClosesTheFrameAfterItsRun) {
  struct Case {
    const char* event;
    std::string TQelMask::*text;
  };
  const Case cases[] = {{"ONOPEN", &TQelMask::OnOpen},
                        {"ONENTER", &TQelMask::OnEnter},
                        {"ONLEAVE", &TQelMask::OnLeave},
                        {"ONAFTERLEAVE", &TQelMask::OnAfterLeave},
                        {"ONCLOSE", &TQelMask::OnClose}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    if (frame->Project() == nullptr) {
      // The window closed before the frame stays closed with the project.
      ASSERT_TRUE(frame->OpenProject(demo.File("Einkauf.VLN"), "", 0));
      CompileProgram();
      EXPECT_TRUE(frame->Children().empty());
    }
    ChangeForm([&](TQelMask& mask) {
      for (const Case& each : cases) mask.*each.text = "";
      mask.*c.text = "Beenden";
    });
    ScopedMessageAnswers answers;
    frame->show();
    NewHints();
    TQelDataWindow* window = OpenProtokoll();
    ASSERT_NE(window, nullptr);
    // A new record, written: entered, left and left after the post.
    window->MainTable()->Append();
    window->MainTable()->FieldByName("Name")->SetAsString("neu");
    window->MainTable()->Post();
    window->close();
    const std::string hints = NewHints();
    EXPECT_NE(hints.find("Beenden"), std::string::npos) << hints;
    EXPECT_EQ(hints.find("Laufzeitfehler"), std::string::npos) << hints;
    EXPECT_TRUE(frame->isVisible()) << "closed inside the run";
    Settle();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_TRUE(answers.Asked().empty()) << Texts(answers).front();
  }
}

// A macro a window runs with the debug flag runs in the debugger: the
// frame debugs while it runs and leaves debugging afterwards.
TEST_F(DataWindowFrameMacrosTest, TheDebugFlagRunsTheWindowsMacroInTheDebugger) {
  ScopedMessageAnswers answers;
  TQelDataWindow* window = OpenProtokoll();
  ASSERT_NE(window, nullptr);
  std::vector<bool> debuggingWhenPaused;
  frame->Scripting()->OnDebugPaused = [&] {
    debuggingWhenPaused.push_back(frame->Debugging != 0);
    frame->Scripting()->DebugRun();
  };
  NewHints();
  window->RunMacro("Melden", false, false);
  EXPECT_TRUE(debuggingWhenPaused.empty());
  EXPECT_NE(NewHints().find("Melden"), std::string::npos);

  window->RunMacro("Melden", true, false);
  EXPECT_EQ(debuggingWhenPaused, std::vector<bool>{true});
  EXPECT_NE(NewHints().find("Melden"), std::string::npos);
  EXPECT_EQ(frame->Debugging, 0);
  EXPECT_TRUE(answers.Asked().empty()) << Texts(answers).front();
}

// "&Makro..." of a window: the procedure chosen in "Makros" runs, or is
// debugged; a cancelled choice runs nothing.
TEST_F(DataWindowFrameMacrosTest, TheChooseFlagRunsTheProcedureChosen) {
  ScopedMessageAnswers answers;
  TQelDataWindow* window = OpenProtokoll();
  ASSERT_NE(window, nullptr);
  bool debugged = false;
  frame->Scripting()->OnDebugPaused = [&] {
    debugged = true;
    frame->Scripting()->DebugRun();
  };
  NewHints();
  {
    auto cancel = ChooseProcedure("");
    window->RunMacro("", false, true);
  }
  EXPECT_EQ(NewHints(), "");
  {
    auto start = ChooseProcedure("Melden");
    window->RunMacro("", false, true);
  }
  EXPECT_NE(NewHints().find("Melden"), std::string::npos);
  EXPECT_FALSE(debugged);
  {
    auto debug = ChooseProcedure("Melden", true);
    window->RunMacro("", false, true);
  }
  EXPECT_NE(NewHints().find("Melden"), std::string::npos);
  EXPECT_TRUE(debugged);
  EXPECT_TRUE(answers.Asked().empty()) << Texts(answers).front();
}

// A run-time error of an event goes to the frame's error display (in
// design mode the hint "Laufzeitfehler: " as well as the message); the
// window stays open and usable.
TEST_F(DataWindowFrameMacrosTest, AnEventsRunTimeErrorGoesToTheFramesErrorDisplay) {
  ChangeForm([](TQelMask& mask) { mask.OnOpen = "Teilen"; });
  ScopedMessageAnswers answers;
  NewHints();
  TQelDataWindow* window = OpenProtokoll();
  ASSERT_NE(window, nullptr);
  const std::string hints = NewHints();
  EXPECT_NE(hints.find("Laufzeitfehler: "), std::string::npos) << hints;
  EXPECT_NE(hints.find("Division durch 0"), std::string::npos) << hints;
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_EQ(answers.Asked()[0].caption.toStdString(), "Fehler");
  EXPECT_NE(answers.Asked()[0].text.toStdString().find("Division durch 0"), std::string::npos);
  EXPECT_TRUE(window->CachedValuesCreated());
  window->RunMacro("Melden", false, false);
  EXPECT_NE(NewHints().find("Melden"), std::string::npos);
}

// Through the frame's run too, an event runs in the window object's
// context exactly when the form asks for form-related macros: only there
// does a control of the form compile.
TEST_F(DataWindowFrameMacrosTest, AnEventRunsInTheWindowsContextExactlyWithTheFormContextFlag) {
  ChangeForm([](TQelMask& mask) { mask.OnOpen = "Trace('Links ' + Str(NameEdit.Left))"; });
  auto& form = dynamic_cast<TQelProjectForm&>(*Family("Protokoll").FindElementByName("Protokoll"));
  // Its object is registered when the window is shown.
  frame->show();
  for (bool formContext : {false, true}) {
    SCOPED_TRACE(formContext);
    form.SetUsage(formContext ? form.GetUsage() | fuFormContext : form.GetUsage() & ~fuFormContext);
    ScopedMessageAnswers answers;
    NewHints();
    TQelDataWindow* window = OpenProtokoll();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->FormContext, formContext);
    const std::string hints = NewHints();
    EXPECT_EQ(hints.find("Links ") != std::string::npos, formContext) << hints;
    EXPECT_EQ(answers.Asked().size(), formContext ? 0u : 1u)
        << hints << (answers.Asked().empty() ? "" : answers.Asked()[0].text.toStdString());
    if (!formContext && !answers.Asked().empty()) {
      EXPECT_NE(answers.Asked()[0].text.toStdString().find("NameEdit"), std::string::npos);
    }
    frame->CloseWindow(window);
    Settle();
  }
}

}  // namespace
