// The report designer as the frame opens it on the demo application: one
// designer at a time (the open one closed on request), the frame's tables
// and settings given to it, the frame's report run as its run hook, and the
// project window's inspector on activation.
#include "app/reports/designer/QelFrameReportDesigners.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include "app/forms/dialogs/QelExpressionDialog.h"
#include "app/reports/designer/QelReportDialogs.h"
#include "app/reports/designer/QelReportForm.h"
#include "app/reports/model/hvReport.h"
#include "app/reports/run/QelFrameReportRuns.h"
#include "app/shell/QelProjectWindow.h"
#include "app/ui/propertygrid/QelPropertyGrid.h"
#include "app/shell/testsupport/DemoFrame.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "foundation/hvCodePage.h"
#include "foundation/testsupport/TempDir.h"
#include "language/scripting/VlnEasyModule.h"
#include "language/scripting/VlnEasyScripting.h"

namespace {

// Lifts two frame members into public so the tests can call them directly.
class DesignerFrame : public TQelFrame {
 public:
  using TQelFrame::ElementKindBuilt;
  using TQelFrame::MakeElementWindow;
};

// Starts each test with three reports in the family Kunden: Liste and Karten have files, Fehlt
// names one that was never written. The installed report designers outlive a test, so SetUp keeps
// the previous ones and TearDown puts them back.
class FrameReportDesigners : public DemoFrameTestOf<DesignerFrame> {
 protected:
  void SetUp() override {
    DemoFrameTestOf<DesignerFrame>::SetUp();
    // A fatal GoogleTest failure only leaves the function it happens in, so SetUp must stop by
    // itself before it uses the frame.
    if (HasFatalFailure()) return;
    previous_ = SetQelReportDesigners(&QelFrameReportDesigners());
    frame->SetReportRuns(&QelFrameReportRuns());
    AddReport("Liste", true);
    AddReport("Karten", true);
    AddReport("Fehlt", false);
  }
  void TearDown() override {
    SetQelReportDesigners(previous_);
    DemoFrameTestOf<DesignerFrame>::TearDown();
  }

  // Registers the report either way; withFile decides whether its file is written. The report's
  // own name becomes the text of the memo Titel, so a test can tell which file was loaded.
  void AddReport(const std::string& name, bool withFile) {
    const std::string file = demo.File(name + ".ber");
    if (withFile) {
      TfrReport r;
      ThvReport adapter;
      adapter.AttachReport(&r);
      TfrPage& page = r.AddPage();
      auto band = std::make_unique<TfrBandView>(btReportTitle);
      band->Top = 36;
      band->Width = 600;
      band->Height = 36;
      page.Add(std::move(band));
      auto memo = std::make_unique<TfrMemoView>();
      memo->Name = "Titel";
      memo->Top = 36;
      memo->Width = 300;
      memo->Height = 18;
      memo->Memo = {name};
      page.Add(std::move(memo));
      adapter.SaveToFile(file);
    }
    TQelProjectFamily& kunden = Family("Kunden");
    auto element = std::make_unique<TQelProjectReport>(&kunden);
    element->Name = name;
    element->FileName = hvUtf8ToAnsi(file);
    kunden.AddElement(std::move(element));
  }

  // The window as the frame's CreateElementWindow makes it.
  TQelStandardForm* Open(const std::string& name) {
    // Kind 7 with flag 1 asks for a designer; flag 0 is the preview that
    // PreviewRunsTheSavedReportThroughTheFrame looks for. Null means the frame made no window, and
    // then nothing is shown.
    TQelStandardForm* window = frame->MakeElementWindow(name, 7, 1);
    if (window == nullptr) return nullptr;
    window->WindowKind = 7;
    window->ElementName = name;
    window->EditorFlag = 1;
    frame->ShowChildWindow(window);
    return window;
  }

  IQelReportDesigners* previous_ = nullptr;
};

// Asks for a second designer three times while the first is open: with No, with Yes but Cancel at
// the save question, and with Yes. Only the last closes the first window and opens the second.
TEST_F(FrameReportDesigners, OneDesignerAtATime) {
  EXPECT_TRUE(frame->ElementKindBuilt(7, 1));
  EXPECT_FALSE(frame->ElementKindBuilt(7, 0));
  ScopedMessageAnswers noQuestion;
  // QPointer turns null when the window is destroyed, which is how the test sees later whether the
  // open designer was closed.
  QPointer<TQelStandardForm> first = Open("Kunden.Liste");
  ASSERT_FALSE(first.isNull());
  EXPECT_TRUE(noQuestion.Asked().empty());
  EXPECT_EQ(frame->FindReportEditor(), first.data());
  auto* form = qobject_cast<TQelReportForm*>(first.data());
  ASSERT_NE(form, nullptr);
  EXPECT_FALSE(form->Report.Tables.empty());  // the frame's open tables
  EXPECT_EQ(form->frReport().GetPage(0).FindObject("Titel")->Memo, std::vector<std::string>{"Liste"});
  EXPECT_FALSE(form->IsModified());

  {
    ScopedMessageAnswers no({idNo});
    EXPECT_EQ(Open("Kunden.Karten"), nullptr);
    ASSERT_EQ(no.Asked().size(), 1u);
    EXPECT_EQ(no.Asked()[0].text.toStdString(),
              "Es ist nicht möglich mehrere Berichte gleichzeitig zu bearbeiten.\r\nSoll der Editor für Kunden.Liste "
              "jetzt geschlossen werden?");
    EXPECT_EQ(no.Asked()[0].caption.toStdString(), "Bestätigen");
    EXPECT_EQ(frame->FindReportEditor(), first.data());
  }
  {
    // The open designer refuses to close (Cancel to its save question): none.
    form->Designer()->SetModified(true);
    // Answers are used up in order: Yes to closing the designer, then Cancel to saving its
    // changes.
    ScopedMessageAnswers yesCancel({idYes, idCancel});
    EXPECT_EQ(Open("Kunden.Karten"), nullptr);
    EXPECT_EQ(yesCancel.Asked().size(), 2u);
    EXPECT_FALSE(first.isNull());
    // Unmodified again, so the next close brings no save question and the single Yes below is
    // enough.
    form->Designer()->SetModified(false);
  }
  ScopedMessageAnswers yes({idYes});
  QPointer<TQelStandardForm> second = Open("Kunden.Karten");
  ASSERT_FALSE(second.isNull());
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(frame->FindReportEditor(), second.data());
}

// A missing file yields null without any message box, so the user is not told anything at this
// point.
TEST_F(FrameReportDesigners, AReportWithoutItsFileOpensNoDesigner) {
  ScopedMessageAnswers none;
  EXPECT_EQ(frame->MakeElementWindow("Kunden.Fehlt", 7, 1), nullptr);
  EXPECT_TRUE(none.Asked().empty());
}

// The preview action goes through RunHook to the frame, which opens a separate window under the
// same name with flag 0. The designer stays the frame's report editor.
TEST_F(FrameReportDesigners, PreviewRunsTheSavedReportThroughTheFrame) {
  auto* form = qobject_cast<TQelReportForm*>(Open("Kunden.Liste"));
  ASSERT_NE(form, nullptr);
  ScopedMessageAnswers none;
  form->ActPreview->trigger();
  EXPECT_TRUE(none.Asked().empty()) << none.Asked().front().text.toStdString();
  TQelStandardForm* preview = frame->FindWindow("Kunden.Liste", 7, 0);
  ASSERT_NE(preview, nullptr);
  EXPECT_NE(preview, form);
  EXPECT_EQ(frame->FindReportEditor(), form);
}

TEST_F(FrameReportDesigners, ActivationShowsTheObjectsInTheProjectInspector) {
  auto* form = qobject_cast<TQelReportForm*>(Open("Kunden.Liste"));
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(form->OnFrameActivate);
  // Called by hand in place of a real window activation; it brings the designer's objects into the
  // project window's inspector. Before the test selects anything the page's rows are there, and
  // selecting the memo brings up its own.
  form->OnFrameActivate(form);
  TQelPropertyGrid* inspector = frame->ProjectWindow()->Inspector();
  EXPECT_NE(inspector->Model().Dump().find("Papierformat = A4"), std::string::npos) << inspector->Model().Dump();
  form->Designer()->Select({form->frReport().GetPage(0).FindObject("Titel")});
  EXPECT_NE(inspector->Model().Dump().find("Formel = Liste"), std::string::npos) << inspector->Model().Dump();
  // Closed, the designer leaves the inspector without its objects.
  frame->CloseWindow(form);
  // Qt carries out a deferred delete only when the posted event is delivered. No event loop runs
  // here, so the test delivers it before checking the inspector.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(inspector->Model().Dump().find("Formel"), std::string::npos);
}

TEST_F(FrameReportDesigners, AssistentPutsTheFormulaInBracketsAtTheCursor) {
  auto* form = qobject_cast<TQelReportForm*>(Open("Kunden.Liste"));
  ASSERT_NE(form, nullptr);
  TfrView* titel = form->frReport().GetPage(0).FindObject("Titel");
  form->Designer()->Select({titel});
  QString firstTable, fieldsShown;
  int assistants = 0;
  // One answerer serves both dialogs: the expression dialog opens first, and its assistant button
  // opens the formula dialog inside that call, so the lambda is entered again. The dialog's type
  // tells which one it is.
  ScopedDialogAnswerer answer([&](QDialog& d) {
    if (auto* assistant = dynamic_cast<TQelExpressionDialog*>(&d)) {
      ++assistants;
      firstTable = assistant->TablesBox()->itemText(0);
      fieldsShown = QString::number(assistant->FieldList()->count());
      if (assistants == 1) {
        assistant->CancelBtn()->click();
        return;
      }
      // The blanks around Name check that the formula is trimmed before the brackets go on: the
      // result is [Name].
      assistant->FormulaEdit()->setText(QStringLiteral("  Name  "));
      assistant->OKBtn()->click();
      return;
    }
    auto& ausdruck = dynamic_cast<TQelReportExpressionDialog&>(d);
    ASSERT_TRUE(ausdruck.AssistantButton()->isEnabled());
    // textCursor returns a copy, so the moved cursor must be set back into the memo.
    QTextCursor cursor = ausdruck.Memo()->textCursor();
    cursor.setPosition(2);  // "Li|ste"
    ausdruck.Memo()->setTextCursor(cursor);
    ausdruck.AssistantButton()->click();  // cancelled: nothing goes in
    EXPECT_EQ(ausdruck.Memo()->toPlainText().toStdString(), "Liste");
    // The cursor still stands at 2 after the cancelled run, so Li and ste end up on either side of
    // [Name].
    ausdruck.AssistantButton()->click();
    ausdruck.findChild<QPushButton*>("OKBtn")->click();
  });
  ScopedMessageAnswers none;
  form->InspectorCallEditor("DataField");
  EXPECT_EQ(assistants, 2);
  EXPECT_TRUE(none.Asked().empty()) << none.Asked().front().text.toStdString();
  // The report's primary table comes first, with its fields.
  EXPECT_EQ(firstTable.toUpper().toStdString(), "KUNDEN");
  EXPECT_NE(fieldsShown, QStringLiteral("0"));
  EXPECT_EQ(titel->Memo, std::vector<std::string>{"Li[Name]ste"});
  EXPECT_TRUE(form->IsModified());
  form->Designer()->SetModified(false);
}

// The assistant checks in the window's module: the project's program and
// every table of the report, the primary table's cursor first; a refusal
// is the module's message.
TEST_F(FrameReportDesigners, TheAssistantChecksInTheReportsModule) {
  // A procedure of a project module, compiled into the program.
  WriteTestFile(demo.File("Rechnen.mod"), "procedure Doppelt(x: Integer): Integer\n  return x * 2\nendproc\n");
  // The program is compiled and loaded before the designer opens, because the window is given the
  // frame's scripting while it is being created.
  TVlnEasyScripting& scripting = *frame->Scripting();
  scripting.ClearProjectModules();
  scripting.AddProjectModule("Protokoll", "", demo.File("Protokoll.mod"));
  scripting.AddProjectModule("Kunden", "", demo.File("Rechnen.mod"));
  scripting.CompileProject(frame->GetProgramFileName());
  scripting.LoadProgram(frame->GetProgramFileName());
  auto* form = qobject_cast<TQelReportForm*>(Open("Kunden.Liste"));
  ASSERT_NE(form, nullptr);
  ASSERT_NE(form->Module(), nullptr);
  EXPECT_EQ(form->Module()->Scripting, &scripting);
  // The primary table's cursor first, then the others in the report's order.
  std::vector<int16_t> handles;
  VlnDataSet::TVlnTable* primary = form->Report.GetPrimaryTable();
  ASSERT_NE(primary, nullptr);
  EXPECT_TRUE(primary->Active());
  handles.push_back(static_cast<int16_t>(primary->CursorHandle()));
  // The primary table is already in the list and inactive tables have no part in it, so both are
  // skipped.
  for (const auto& t : form->Report.Tables)
    if (t.get() != primary && t->Active()) handles.push_back(static_cast<int16_t>(t->CursorHandle()));
  // With a single handle the order check below would prove nothing.
  EXPECT_GT(handles.size(), 1u);
  EXPECT_EQ(form->Module()->TableHandles(), handles);

  // The accepted cases cover a field of the primary table without a prefix, a call to the project
  // procedure, and a field of another table under its table name. The last case uses a name nobody
  // declared.
  const struct {
    const char* formula;
    bool accepted;
    const char* message;  // when refused: the start of the box's text
    const char* engine;   // and the engine's message in it
  } cases[] = {
      {"Name", true, nullptr, nullptr},
      {"Doppelt(Nr) + 1", true, nullptr, nullptr},
      {"Artikel.Name", true, nullptr, nullptr},
      {"Gibtsnicht(Nr)", false, "Die Formel Gibtsnicht(Nr) enthält einen Fehler.\r\nUngültiger Ausdruck\r\n",
       "\r\nUnbekannter Bezeichner \"Gibtsnicht\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.formula);
    ScopedMessageAnswers messages;
    bool refused = false;
    ScopedDialogAnswerer answer([&](QDialog& d) {
      auto& assistant = dynamic_cast<TQelExpressionDialog&>(d);
      EXPECT_EQ(assistant.Module, form->Module());
      assistant.FormulaEdit()->setText(QString::fromUtf8(c.formula));
      assistant.OKBtn()->click();
      // A refusing dialog stays open after OK. It then has to be cancelled, or the assistant call
      // below would not return.
      refused = d.isVisible();
      if (refused) assistant.CancelBtn()->click();
    });
    std::string expression;
    EXPECT_EQ(form->RunFormulaAssistant(expression), c.accepted);
    EXPECT_EQ(refused, !c.accepted);
    if (c.accepted) {
      EXPECT_EQ(expression, c.formula);
      EXPECT_TRUE(messages.Asked().empty()) << messages.Asked().front().text.toStdString();
    } else {
      ASSERT_EQ(messages.Asked().size(), 1u);
      const std::string text = messages.Asked()[0].text.toStdString();
      // Searching backwards from position 0 can match only at the start, so this is a prefix test;
      // the engine's message may stand anywhere.
      EXPECT_EQ(text.rfind(c.message, 0), 0u) << text;
      EXPECT_NE(text.find(c.engine), std::string::npos) << text;
    }
  }
}

// The explicit length 26 (12 bytes of header, 14 of stream) is needed because the header holds
// zero bytes. The literal is split before FRF since F is a hex digit and would otherwise join the
// escape in front of it.
TEST_F(FrameReportDesigners, AForeignReportOpensReadOnlyAndTheUserIsTold) {
  // Our header before a stream another report component wrote.
  std::string bytes(
      "WVLNRP\x3b\x00\x00\x00\x00\x00"
      "FRF2.4 Bericht",
      26);
  const std::string file = demo.File("Fremd.ber");
  WriteTestFile(file, bytes);
  TQelProjectFamily& kunden = Family("Kunden");
  auto element = std::make_unique<TQelProjectReport>(&kunden);
  element->Name = "Fremd";
  element->FileName = hvUtf8ToAnsi(file);
  kunden.AddElement(std::move(element));

  ScopedMessageAnswers answers;
  auto* form = qobject_cast<TQelReportForm*>(Open("Kunden.Fremd"));
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_EQ(answers.Asked()[0].text.toStdString(), kReportForeignReadOnly);
  EXPECT_TRUE(form->ReadOnly());
  // The inspector offers nothing to change.
  form->OnFrameActivate(form);
  // For a report that can be edited this row appears on activation, as
  // ActivationShowsTheObjectsInTheProjectInspector checks.
  EXPECT_EQ(frame->ProjectWindow()->Inspector()->Model().Dump().find("Papierformat"), std::string::npos);
  EXPECT_TRUE(frame->CloseWindow(form));
  // Still the one message from opening: closing asks nothing, and the file keeps its bytes.
  EXPECT_EQ(answers.Asked().size(), 1u);
  EXPECT_EQ(ReadTestFile(file), bytes);
}

}  // namespace
