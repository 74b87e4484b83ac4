// The frame's data windows over the generated demo, headless and in this
// process: a form opened as an element window (kind 4) and activated by a
// second open, the design view left to its class, a missing form file, the
// agreement of every data window to the close before a mode switch or the
// project's closing, and the modules in scope of a window's element.
#include "app/forms/window/QelDataWindowFrame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QPointer>

#include <filesystem>
#include <string>
#include <vector>

#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/dialogs/QelExpressionDialog.h"
#include "app/forms/menus/QelMenuUtils.h"
#include "app/forms/window/QelDataWindow.h"
#include "app/shell/model/QelHostLibrary.h"
#include "app/shell/model/QelObjectModel.h"
#include "app/shell/model/QelProject.h"
#include "app/ui/QelFormUnits.h"
#include "app/shell/QelDdeService.h"
#include "app/shell/testsupport/DemoFrame.h"
#include "app/shell/testsupport/ScopedEnv.h"
#include "foundation/hvCodePage.h"
#include "foundation/testsupport/TempDir.h"
#include "platform/hvDdeTransport.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "language/scanner/UserStackBuilder.h"
#include "language/scripting/VlnEasyModule.h"

namespace {

class ExposedFrame : public TQelDataWindowFrame {
 public:
  using TQelDataWindowFrame::RunMacroInDataWindow;
};

class DataWindowFrameTest : public DemoFrameTestOf<ExposedFrame> {
 protected:
  void SetUp() override {
    QelStartControls();
    DemoFrameTestOf<ExposedFrame>::SetUp();
  }
  void TearDown() override {
    DemoFrameTestOf<ExposedFrame>::TearDown();
    QelStopControls();
  }
  std::vector<TQelDataWindow*> DataWindows() const {
    std::vector<TQelDataWindow*> windows;
    for (QWidget* child : frame->Children())
      if (auto* window = dynamic_cast<TQelDataWindow*>(child)) windows.push_back(window);
    return windows;
  }
  static void Settle() {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  static std::vector<std::string> Texts(const ScopedMessageAnswers& answers) {
    std::vector<std::string> texts;
    for (const TQelMessageRequest& r : answers.Asked()) texts.push_back(r.text.toStdString());
    return texts;
  }
};

TEST_F(DataWindowFrameTest, AFormOpensAsADataWindowAndASecondOpenActivatesIt) {
  ScopedMessageAnswers answers;
  TQelStandardForm* opened = frame->OpenElementWindow("Kunden.Kunden", 4, 0);
  auto* window = dynamic_cast<TQelDataWindow*>(opened);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->WindowKind, 4);
  EXPECT_EQ(window->EditorFlag, 0);
  EXPECT_EQ(window->ElementName, "Kunden.Kunden");
  EXPECT_EQ(window->windowTitle().toStdString(), "Kunden.Kunden");
  // Shown in the frame and started: its controls, table and values.
  ASSERT_NE(window->FindControlByName("NameEdit"), nullptr);
  EXPECT_STREQ(window->FindControlByName("NameEdit")->metaObject()->className(), "TQelDBEdit");
  EXPECT_TRUE(window->MainTable()->Active());
  EXPECT_TRUE(window->CachedValuesCreated());
  EXPECT_NE(window->SubWindow(), nullptr);

  frame->OpenElementWindow("Protokoll.Protokoll", 4, 0);
  ASSERT_EQ(DataWindows().size(), 2u);
  EXPECT_EQ(frame->OpenElementWindow("kunden.KUNDEN", 4, 0), window);
  EXPECT_EQ(DataWindows().size(), 2u);
  EXPECT_EQ(frame->Workspace()->activeSubWindow(), window->SubWindow());
  EXPECT_TRUE(answers.Asked().empty()) << Texts(answers).front();
}

// A program's data-window commands of the host library act on the active
// data window; without one the command's name is told.
TEST_F(DataWindowFrameTest, TheHostLibrarysCommandsActOnTheActiveDataWindow) {
  ScopedMessageAnswers answers;
  ASSERT_NE(frame->ObjectModel(), nullptr);
  TQelHostLibrary& host = frame->ObjectModel()->Host();
  const int32_t getMode = 1016 - 1001 + 44;
  auto call = [&](int16_t& status) {
    TUserStackBuilder args;
    args.NewFrame();
    args.PushInt64(-1);
    args.PushInt64(0);
    host.CallHostFunction(235, getMode, status, &args, true);
    return args.Entry(0)->Integer;
  };
  int16_t status = 5;
  EXPECT_EQ(call(status), -1);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Texts(answers),
            (std::vector<std::string>{
                "Der Befehl \"GetMode\" kann nicht ausgeführt werden, weil kein Datenfenster aktiv ist."}));

  auto* kunden = dynamic_cast<TQelDataWindow*>(frame->OpenElementWindow("Kunden.Kunden", 4, 0));
  auto* protokoll = dynamic_cast<TQelDataWindow*>(frame->OpenElementWindow("Protokoll.Protokoll", 4, 0));
  ASSERT_NE(kunden, nullptr);
  ASSERT_NE(protokoll, nullptr);
  protokoll->EditMode = true;
  ASSERT_EQ(frame->ActiveChild(), protokoll);
  EXPECT_EQ(call(status), 1);
  frame->Workspace()->setActiveSubWindow(kunden->SubWindow());
  ASSERT_EQ(frame->ActiveChild(), kunden);
  EXPECT_EQ(call(status), 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(answers.Asked().size(), 1u);
}

TEST_F(DataWindowFrameTest, TheDesignViewIsLeftToItsClassAndAMissingFormFileOpensNothingSilently) {
  {
    ScopedMessageAnswers answers;
    EXPECT_EQ(frame->OpenElementWindow("Kunden.Kunden", 4, 1), nullptr);
    EXPECT_EQ(Texts(answers), (std::vector<std::string>{"Projektelement 'Kunden.Kunden' kann nicht geöffnet werden - "
                                                        "Diese Funktion ist noch nicht verfügbar"}));
  }
  std::filesystem::remove(demo.File("Artikel.frm"));
  ScopedMessageAnswers answers;
  EXPECT_EQ(frame->OpenElementWindow("Artikel.Artikel", 4, 0), nullptr);
  EXPECT_TRUE(answers.Asked().empty()) << Texts(answers).front();
  EXPECT_TRUE(DataWindows().empty());
}

// A form without the allow-close usage refuses to close in user mode, and
// still the switch back to design mode and the project's closing close it.
TEST_F(DataWindowFrameTest, EveryDataWindowAgreesToTheCloseOfAModeSwitchAndOfTheProject) {
  auto* form = dynamic_cast<TQelProjectForm*>(Family("Kunden").FindElementByName("Kunden"));
  ASSERT_NE(form, nullptr);
  form->SetUsage(form->GetUsage() & ~fuAllowClose);
  ScopedMessageAnswers answers;
  frame->SetUserMode(2);
  ASSERT_EQ(frame->UserMode, 2);
  frame->OpenFormWindow("Kunden", "Kunden");
  ASSERT_EQ(DataWindows().size(), 1u);
  TQelDataWindow* window = DataWindows().front();
  EXPECT_EQ(window->windowTitle().toStdString(), "Kunden");
  // User mode shows its windows.
  EXPECT_TRUE(window->isVisibleTo(frame.get()));
  EXPECT_FALSE(window->close());
  Settle();
  ASSERT_EQ(DataWindows().size(), 1u);

  frame->SetUserMode(0);
  Settle();
  EXPECT_EQ(frame->UserMode, 0);
  EXPECT_TRUE(DataWindows().empty());

  frame->SetUserMode(2);
  frame->OpenFormWindow("Kunden", "Kunden");
  ASSERT_EQ(DataWindows().size(), 1u);
  EXPECT_TRUE(frame->CloseProject());
  Settle();
  EXPECT_TRUE(DataWindows().empty());
}

// The modules in scope of the window's element: every table's in design
// mode, only its own table's in user mode.
TEST_F(DataWindowFrameTest, AWindowsModuleUsesAreThoseOfItsElement) {
  struct Case {
    uint8_t mode;
    const char* form;
    bool reachesProtokoll;
  };
  const Case cases[] = {{0, "Kunden.Kunden", true}, {2, "Kunden.Kunden", false}, {2, "Protokoll.Protokoll", true}};
  ScopedMessageAnswers answers;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.form) + " in mode " + std::to_string(c.mode));
    if (frame->UserMode != c.mode) frame->SetUserMode(c.mode);
    auto* window = dynamic_cast<TQelDataWindow*>(frame->OpenElementWindow(c.form, 4, 0));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->OnGetModuleUses);
    TVlnEasyModule& module = *window->Module();
    window->OnGetModuleUses(*window, module);
    bool reached = true;
    try {
      module.CheckExpression(0, "OnOpenProject");
    } catch (const std::exception&) {
      reached = false;
    }
    EXPECT_EQ(reached, c.reachesProtokoll);
    frame->CloseWindow(window);
    Settle();
  }
}

// A macro of a form-context form runs in its window, through the window's
// macro event; another window is no data window to run it in.
TEST_F(DataWindowFrameTest, AMacroRunsInItsDataWindow) {
  ScopedMessageAnswers answers;
  auto* window = dynamic_cast<TQelDataWindow*>(frame->OpenElementWindow("Kunden.Kunden", 4, 0));
  ASSERT_NE(window, nullptr);
  std::vector<std::string> runs;
  window->OnRunMacro = [&runs](TQelDataWindow&, TVlnEasyModule&, bool, bool debug, int32_t, const std::string& text) {
    runs.push_back(text + (debug ? "+debug" : ""));
  };
  EXPECT_TRUE(frame->RunMacroInDataWindow(*window, "Zaehlen", true));
  EXPECT_EQ(runs, (std::vector<std::string>{"Zaehlen+debug"}));
  TQelStandardForm other;
  EXPECT_FALSE(frame->RunMacroInDataWindow(other, "Zaehlen", false));
  EXPECT_EQ(runs.size(), 1u);
}

// The sub-window takes the size of the form; it would otherwise shrink
// the window to its size hint, which a window without a layout lacks.
TEST_F(DataWindowFrameTest, AWindowKeepsItsFormsSizeInTheFrame) {
  ScopedMessageAnswers answers;
  frame->resize(800, 600);
  frame->show();
  QApplication::processEvents();
  auto* window = dynamic_cast<TQelDataWindow*>(frame->OpenElementWindow("Kunden.Kunden", 4, 0));
  ASSERT_NE(window, nullptr);
  QApplication::processEvents();
  const TQelMaskPage& page = window->Mask().GetPage(0);
  EXPECT_EQ(window->size(), QSize(QelMaskToPixelX(page.Width), QelMaskToPixelY(page.Height)));
}

// The application's end after a refused close, or any frame freed with its
// data windows still open: the windows go while the scripting host their
// objects are registered with, and the database their tables are open on,
// are still there.
TEST_F(DataWindowFrameTest, AFrameFreedWithItsDataWindowsOpenFreesThemFirst) {
  ScopedMessageAnswers answers;
  frame->show();
  QApplication::processEvents();
  QPointer<TQelDataWindow> kunden = dynamic_cast<TQelDataWindow*>(frame->OpenElementWindow("Kunden.Kunden", 4, 0));
  QPointer<TQelDataWindow> protokoll =
      dynamic_cast<TQelDataWindow*>(frame->OpenElementWindow("Protokoll.Protokoll", 4, 0));
  ASSERT_FALSE(kunden.isNull());
  ASSERT_FALSE(protokoll.isNull());
  QApplication::processEvents();
  // Both are registered with the language and have their tables open:
  // what their destructors undo.
  EXPECT_GT(kunden->ScriptObject(), 0);
  EXPECT_GT(protokoll->ScriptObject(), 0);
  EXPECT_TRUE(kunden->MainTable()->Active());
  EXPECT_TRUE(protokoll->MainTable()->Active());

  frame.reset();
  EXPECT_TRUE(kunden.isNull());
  EXPECT_TRUE(protokoll.isNull());
  EXPECT_TRUE(answers.Asked().empty()) << Texts(answers).front();
}

TEST(DdeItemExpression, NameOfTableStandsForTableDotName) {
  struct Case {
    std::string item, expression;
  };
  const std::vector<Case> cases = {
      {"Name(KUNDEN)", "KUNDEN.Name"},
      {"KUNDEN.Name", "KUNDEN.Name"},
      {"Preis*2", "Preis*2"},
      // A ")" that is not the last character: as it is.
      {"Len(Name) + 1", "Len(Name) + 1"},
      {"f(a)(b)", "f(a)(b)"},
      {"Name()", ".Name"},
      {"a)b(c)", "a)b(c)"},
  };
  for (const Case& c : cases) EXPECT_EQ(QelDdeItemExpression(c.item), c.expression) << c.item;
}

TEST_F(DataWindowFrameTest, DataWindowsAnswerAsDdeTopics) {
  TempDir runtime;
  ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.Path().string());
  ScopedMessageAnswers answers;
  auto* window = dynamic_cast<TQelDataWindow*>(frame->OpenElementWindow("Kunden.Kunden", 4, 0));
  ASSERT_NE(window, nullptr);
  window->MainTable()->First();
  const std::string name = window->MainTable()->FieldByName("Name")->AsString();
  frame->OpenDdeServer();
  ASSERT_NE(frame->DdeService(), nullptr);
  ASSERT_TRUE(frame->DdeService()->Server().IsOpen());
  // A conversation of this very program with its own service: served while
  // it waits.
  ThvDdeConversation c;
  ASSERT_TRUE(c.Open(QelDdeServiceName(), "kunden.kunden", 5000));
  ThvDdeConversation none;
  EXPECT_FALSE(none.Open(QelDdeServiceName(), "Gibt.Es.Nicht", 5000));
  std::string data;
  ASSERT_TRUE(c.Request("Name(Kunden)", data));
  EXPECT_EQ(data, name);
  ASSERT_TRUE(c.Request("Kunden.Name", data));
  EXPECT_EQ(data, name);
  ASSERT_TRUE(c.Request("1 + 2", data));
  EXPECT_EQ(data, "3");
  // An expression with an error: its message is the answer.
  ASSERT_TRUE(c.Request("Kunden.GibtEsNicht", data));
  EXPECT_FALSE(data.empty());
  EXPECT_FALSE(c.Poke("Name", "x"));
  EXPECT_EQ(window->MainTable()->FieldByName("Name")->AsString(), name);
  EXPECT_TRUE(c.Execute(""));
  // The window's topic goes with it.
  c.Close();
  window->close();
  Settle();
  ThvDdeConversation after;
  EXPECT_FALSE(after.Open(QelDdeServiceName(), "Kunden.Kunden", 5000));
  frame->DdeService()->Close();
}

}  // namespace

// The frame fills a data window's placeholders when the window's menus are
// built: in user mode the tables with a user-mode form in front of the
// table placeholder, in both modes the table's jobs and reports after the
// job placeholder; choosing a table item opens that table's form.
TEST_F(DataWindowFrameTest, TheFrameFillsAWindowsPlaceholderItems) {
  std::vector<std::string> tableForms, jobs;
  for (int i = 0; i < frame->Project()->GetFamilyCount(); ++i)
    if (TQelProjectForm* form = frame->Project()->GetFamily(i).FindUserModeForm())
      tableForms.push_back(form->Name + " " + std::to_string(i + 1));
  TQelProjectFamily& kunden = Family("Kunden");
  for (const char* name : {"Etiketten", "Liste"}) {
    auto job = std::make_unique<TQelProjectJob>(&kunden);
    job->Name = name;
    kunden.AddElement(std::move(job));
  }
  for (int i = 0; i < kunden.GetElementCount(); ++i)
    if (dynamic_cast<const TQelProjectJob*>(&kunden.GetElement(i)) != nullptr ||
        dynamic_cast<const TQelProjectReport*>(&kunden.GetElement(i)) != nullptr)
      jobs.push_back(kunden.GetElement(i).Name);
  ASSERT_FALSE(tableForms.empty());
  ASSERT_FALSE(jobs.empty());
  ScopedMessageAnswers answers;
  frame->SetUserMode(2);
  frame->OpenFormWindow("Kunden", "Kunden");
  ASSERT_EQ(DataWindows().size(), 1u);
  TQelDataWindow* window = DataWindows().front();
  // The generated items stand around their hidden placeholders.
  auto around = [&](int32_t command, bool inFront) {
    std::vector<std::string> items;
    for (QMenu* menu : window->GetMenuBar()->findChildren<QMenu*>()) {
      const QList<QAction*> actions = menu->actions();
      for (qsizetype at = 0; at < actions.size(); ++at) {
        if (QelTag(actions[at]) != command || actions[at]->property("QelGenerated").toBool()) continue;
        EXPECT_FALSE(actions[at]->isVisible());
        for (qsizetype i = inFront ? 0 : at + 1; i < (inFront ? at : actions.size()); ++i) {
          if (!actions[i]->property("QelGenerated").toBool()) break;
          items.push_back(actions[i]->text().toStdString() +
                          (command == 10504 ? " " + std::to_string(actions[i]->data().toInt()) : ""));
        }
      }
    }
    return items;
  };
  std::vector<std::string> tables = around(10504, true);
  EXPECT_EQ(tables, tableForms);
  EXPECT_EQ(around(10558, false), jobs);
  // A table item opens its form.
  for (QAction* item : window->GetMenuBar()->findChildren<QAction*>())
    if (item->property("QelGenerated").toBool() && item->text() == QStringLiteral("Artikel")) item->trigger();
  Settle();
  std::vector<std::string> open;
  for (TQelDataWindow* each : DataWindows()) open.push_back(each->ElementName);
  EXPECT_NE(std::find(open.begin(), open.end(), "Artikel.Artikel"), open.end());
  EXPECT_TRUE(answers.Asked().empty()) << Texts(answers).front();
}

// A table's entry, in the frame's table menu or in a data window's, names
// the form it was made for; once that form has left the project, choosing
// the entry tells so and opens nothing.
TEST_F(DataWindowFrameTest, ATableEntryOfAFormRemovedFromTheProjectOpensNothing) {
  ScopedMessageAnswers answers;
  frame->SetUserMode(2);
  auto* tableMenu = frame->findChild<QMenu*>(QStringLiteral("UserTableMenu"));
  ASSERT_NE(tableMenu, nullptr);
  auto entry = [](const QList<QAction*>& actions, const QString& caption) -> QAction* {
    for (QAction* action : actions)
      if (action->text() == caption) return action;
    return nullptr;
  };
  QAction* artikel = entry(tableMenu->actions(), QStringLiteral("Artikel"));
  QAction* kunden = entry(tableMenu->actions(), QStringLiteral("Kunden"));
  ASSERT_TRUE(artikel && kunden);
  artikel->trigger();
  Settle();
  ASSERT_EQ(DataWindows().size(), 1u);
  TQelDataWindow* window = DataWindows().front();
  QAction* windowsKunden = nullptr;
  for (QAction* item : window->GetMenuBar()->findChildren<QAction*>())
    if (item->property("QelGenerated").toBool() && item->text() == QStringLiteral("Kunden")) windowsKunden = item;
  ASSERT_NE(windowsKunden, nullptr);
  ASSERT_TRUE(answers.Asked().empty()) << Texts(answers).front();

  TQelProjectFamily& family = Family("Kunden");
  family.RemoveElement(family.FindElementByName("Kunden"));
  kunden->trigger();
  windowsKunden->trigger();
  Settle();
  ASSERT_EQ(answers.Asked().size(), 2u);
  for (const TQelMessageRequest& told : answers.Asked()) {
    EXPECT_EQ(told.text.toStdString(), "Formular \"Kunden\" nicht gefunden");
    EXPECT_EQ(told.caption.toStdString(), "Information");
    EXPECT_EQ(told.icon, miInformation);
  }
  ASSERT_EQ(DataWindows().size(), 1u);
  EXPECT_EQ(DataWindows().front()->ElementName, "Artikel.Artikel");
}

// An ampersand in a form's name is part of the name: its entries show it
// and open the form, where the hot-key marks of a caption are no part of it.
TEST_F(DataWindowFrameTest, AFormNameWithAnAmpersandOpensFromItsTableEntries) {
  Family("Kunden").FindElementByName("Kunden")->Name = "Kunden & Co";
  ScopedMessageAnswers answers;
  frame->SetUserMode(2);
  auto* tableMenu = frame->findChild<QMenu*>(QStringLiteral("UserTableMenu"));
  ASSERT_NE(tableMenu, nullptr);
  QAction* entry = nullptr;
  for (QAction* action : tableMenu->actions())
    if (action->data().toInt() == frame->Project()->IndexOfFamily(&Family("Kunden")) + 1) entry = action;
  ASSERT_NE(entry, nullptr);
  // What the menu shows: the name, with no letter underlined.
  EXPECT_EQ(entry->iconText().toStdString(), "Kunden & Co");
  entry->trigger();
  Settle();
  ASSERT_EQ(DataWindows().size(), 1u) << (answers.Asked().empty() ? "" : Texts(answers).front());
  TQelDataWindow* window = DataWindows().front();
  EXPECT_EQ(window->ElementName, "Kunden.Kunden & Co");
  frame->OpenFormWindow("Artikel", "Artikel");
  ASSERT_EQ(DataWindows().size(), 2u);
  for (QAction* item : DataWindows().back()->GetMenuBar()->findChildren<QAction*>())
    if (item->property("QelGenerated").toBool() && item->data().toInt() == entry->data().toInt()) {
      EXPECT_EQ(item->iconText().toStdString(), "Kunden & Co");
      item->trigger();
    }
  Settle();
  EXPECT_EQ(DataWindows().size(), 2u);
  EXPECT_EQ(frame->ActiveChild(), window);
  EXPECT_TRUE(answers.Asked().empty()) << Texts(answers).front();
}

// The frame's one formula assistant lists the open project's tables (in
// the project's order), none once the project is closed, and the next
// project's after it opened; a data window's formula property reaches it
// on the window's main table.
TEST_F(DataWindowFrameTest, TheFormulaAssistantListsTheOpenProjectsTables) {
  TQelExpressionDialog* assistant = frame->ExpressionDialog();
  ASSERT_NE(assistant, nullptr);
  EXPECT_EQ(assistant->parent(), frame.get());
  // What the assistant lists when it is shown, and its current entry.
  auto shown = [&] {
    std::vector<std::string> names;
    ScopedDialogAnswerer answerer([&](QDialog&) {
      for (int i = 0; i < assistant->TablesBox()->count(); ++i)
        names.push_back(assistant->TablesBox()->itemText(i).toStdString());
    });
    QelExecDialog(*assistant);
    return names;
  };
  const std::vector<std::string> demoTables{"Kunden", "Artikel", "Bestellungen", "Protokoll"};
  EXPECT_EQ(shown(), demoTables);

  ASSERT_TRUE(frame->CloseProject());
  EXPECT_EQ(assistant->Tables, nullptr);
  EXPECT_TRUE(shown().empty());

  // A second project with its tables in another order: the same dialog
  // lists them, and only them.
  TempDir second;
  {
    QProcess maker;
    maker.start(QString::fromStdString(std::string(std::getenv("VLN_TEST_BIN_DIR")) + "/tools/vln_make_demo"),
                QStringList{"--rows", "1", QString::fromStdString(second.Path().string())});
    ASSERT_TRUE(maker.waitForFinished(120000));
    ASSERT_EQ(maker.exitCode(), 0);
    TQelProject project;
    project.FileName = second.File("Einkauf.VLN");
    project.LoadFromFile();
    project.MoveFamily(3, 0);
    project.RemoveFamily(project.FindFamilyByName("Artikel"));
    project.SaveToFile();
  }
  {
    ScopedMessageAnswers answers;
    ASSERT_TRUE(frame->OpenProject(second.File("Einkauf.VLN"), "", 0));
  }
  EXPECT_EQ(frame->ExpressionDialog(), assistant);
  EXPECT_EQ(shown(), (std::vector<std::string>{"Protokoll", "Kunden", "Bestellungen"}));

  // "<Formel-Assistent>" of a data window: the Bestellungen window's main
  // table is the current entry; OK sets the property, Cancel leaves it.
  ScopedMessageAnswers answers;
  TQelStandardForm* opened = frame->OpenElementWindow("Bestellungen.Bestellungen", 4, 0);
  auto* window = dynamic_cast<TQelDataWindow*>(opened);
  ASSERT_NE(window, nullptr);
  std::string current;
  {
    ScopedDialogAnswerer answerer([&](QDialog& dialog) {
      ASSERT_EQ(&dialog, assistant);
      current = assistant->TablesBox()->currentText().toStdString();
      assistant->FormulaEdit()->setText(QStringLiteral("1 + 2"));
      assistant->OKBtn()->click();
    });
    EXPECT_TRUE(window->SetPropertyValue("EasyOnEnter", "<Formel-Assistent>"));
  }
  EXPECT_EQ(current, "Bestellungen");
  EXPECT_EQ(window->Mask().OnEnter, "1 + 2");
  {
    ScopedDialogAnswerer answerer([&](QDialog&) {
      assistant->FormulaEdit()->setText(QStringLiteral("3"));
      assistant->CancelBtn()->click();
    });
    EXPECT_TRUE(window->SetPropertyValue("EasyOnEnter", "<Formel-Assistent>"));
  }
  EXPECT_EQ(window->Mask().OnEnter, "1 + 2");
  EXPECT_TRUE(answers.Asked().empty()) << Texts(answers).front();
}
