/*
 * Drives real windows, in the workspace of a shown frame or on their own, and compares the event
 * slots that fire with exact expected sequences. Closing in the workspace and activation are
 * queued, so the tests pump posted events by hand before they read the log. Further tests cover
 * destruction after closing, a throwing destroy handler, saving and applying placements, the base
 * class's default hooks and the icon file check.
 */
#include "app/shell/QelStandardForm.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/ui/QelMdiFrame.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "foundation/testsupport/TempDir.h"

namespace {

// Records every event of a window as "<name>:<event>".
struct EventLog {
  std::vector<std::string> lines;
  bool allowClose = true;

  // The slots capture this log by address, so it has to outlive the window: the window's
  // destructor still writes its destroy line here.
  void Attach(TQelStandardForm* form, const std::string& name) {
    form->ElementName = name;
    form->OnFrameShow = [this, name](TQelStandardForm*) { lines.push_back(name + ":show"); };
    form->OnFrameCloseQuery = [this, name](TQelStandardForm*, bool& canClose) {
      lines.push_back(name + ":closequery");
      // Overwrites the answer the window's own CloseQuery gave, because closeEvent passes that
      // answer in by reference and acts on what comes back.
      canClose = allowClose;
    };
    form->OnFrameClose = [this, name](TQelStandardForm*) { lines.push_back(name + ":close"); };
    form->OnFrameDestroy = [this, name](TQelStandardForm*) { lines.push_back(name + ":destroy"); };
    form->OnFrameActivate = [this, name](TQelStandardForm*) { lines.push_back(name + ":activate"); };
    form->OnFrameDeactivate = [this, name](TQelStandardForm*) { lines.push_back(name + ":deactivate"); };
  }
  // Empties the log as it returns it, so each comparison sees only the events since the last one.
  std::vector<std::string> Take() { return std::exchange(lines, {}); }
};

// Qt holds deferred deletes back from a plain sendPostedEvents while no event loop runs, so they
// must be requested by their type.
void RunDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Rounds of the event loop: what a handled event posts is handled in the
// next round, windows are freed last.
void RunPosted() {
  for (int round = 0; round < 4; ++round) QCoreApplication::sendPostedEvents();
  RunDeferredDeletes();
}

// A window that refuses to close by itself.
class Stubborn : public TQelStandardForm {
 public:
  bool CloseQuery() override { return false; }
};

}  // namespace

TEST(QelStandardForm, EventsArriveInTheirOrder) {
  TQelMdiFrame frame;
  frame.resize(600, 400);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  EventLog log;
  // The guarded pointers become null when the windows are destroyed, which the end of the test
  // relies on.
  QPointer<TQelStandardForm> a = new TQelStandardForm;
  QPointer<TQelStandardForm> b = new TQelStandardForm;
  log.Attach(a, "A");
  log.Attach(b, "B");
  EXPECT_FALSE(a->isVisible()) << "a new window is not shown by its creation";
  // Putting the window into a sub-window changes its parent, and that is when it starts to watch
  // the sub-window's activation state.
  QMdiSubWindow* subA = frame.Workspace()->addSubWindow(a);
  QMdiSubWindow* subB = frame.Workspace()->addSubWindow(b);

  struct Step {
    const char* what;
    std::function<void()> action;
    std::vector<std::string> events;
  };
  // The steps share two windows, and each starts from the state the one before left, so their
  // order matters. Activating A twice expects nothing the second time, since the active flag does
  // not change.
  const Step steps[] = {
      // The workspace activates a window it shows.
      {"show A", [&] { subA->show(); RunPosted(); }, {"A:show", "A:activate"}},
      {"show B", [&] { subB->show(); RunPosted(); }, {"B:show", "A:deactivate", "B:activate"}},
      {"activate A", [&] { frame.Workspace()->setActiveSubWindow(subA); RunPosted(); }, {"B:deactivate", "A:activate"}},
      {"activate A again", [&] { frame.Workspace()->setActiveSubWindow(subA); RunPosted(); }, {}},
      {"activate B", [&] { frame.Workspace()->setActiveSubWindow(subB); RunPosted(); }, {"A:deactivate", "B:activate"}},
      {"close B refused",
       [&] {
         // The refusal makes closeEvent ignore the event before closing_ is set, so the same
         // window can go through a full close in the next step.
         log.allowClose = false;
         subB->close();
         RunPosted();
         log.allowClose = true;
       },
       {"B:closequery"}},
      {"close B",
       [&] {
         // The close line is written directly, the activation changes come from queued calls, and
         // destroy waits for the deferred delete; hence this order.
         subB->close();
         RunPosted();
       },
       {"B:closequery", "B:close", "B:deactivate", "A:activate", "B:destroy"}},
      {"A closes itself",
       [&] {
         // The window queues a close of its sub-window, which closes the window a second time;
         // closing_ accepts that silently, so only one closequery is logged. No other window is
         // left to be activated.
         a->close();
         RunPosted();
       },
       {"A:closequery", "A:close", "A:deactivate", "A:destroy"}},
  };
  for (const Step& s : steps) {
    s.action();
    EXPECT_EQ(log.Take(), s.events) << s.what;
  }
  EXPECT_TRUE(a.isNull());
  EXPECT_TRUE(b.isNull());
  EXPECT_TRUE(frame.Workspace()->subWindowList().isEmpty()) << "the sub-windows went with their windows";
}

TEST(QelStandardForm, ClosingAlwaysFreesTheWindow) {
  // A window of its own, closed.
  {
    EventLog log;
    QPointer<TQelStandardForm> form = new TQelStandardForm;
    log.Attach(form, "F");
    form->show();
    // Without a sub-window the window marks itself for deletion on close. It also has no
    // activation to watch, so the expected list holds no activate or deactivate.
    form->close();
    RunDeferredDeletes();
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"F:show", "F:closequery", "F:close", "F:destroy"}));
  }
  // A window whose own close query refuses stays.
  {
    auto* form = new Stubborn;
    QPointer<TQelStandardForm> guard = form;
    form->show();
    // No close-query slot is set here, so the window's own refusal stands and close() reports
    // false.
    EXPECT_FALSE(form->close());
    RunDeferredDeletes();
    EXPECT_FALSE(guard.isNull());
    EXPECT_TRUE(form->isVisible());
    // The refused close scheduled no deletion, so the test frees the window itself.
    delete form;
  }
}

TEST(QelStandardForm, ADestroyHandlerThatThrowsIsReportedNotFatal) {
  // Must exist before the delete, since the message is raised inside the destructor. The
  // destructor reports only through an existing TQelApplication instance, so the test needs one.
  ScopedMessageAnswers answers;
  auto* form = new TQelStandardForm;
  form->OnFrameDestroy = [](TQelStandardForm*) { throw std::runtime_error("Konfiguration nicht gespeichert"); };
  delete form;
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_EQ(answers.Asked()[0].caption.toStdString(), "Fehler");
  EXPECT_EQ(answers.Asked()[0].text.toStdString(), "Konfiguration nicht gespeichert");
}

TEST(QelStandardForm, ConfigurationsAreSavedAndApplied) {
  TQelMdiFrame frame;
  frame.resize(800, 600);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  auto* form = new TQelStandardForm;
  form->ElementName = "Kunden.Eingabe";
  // Kind and editor flag are set before CreateConfiguration, which chooses the record's class from
  // them.
  form->WindowKind = 4;
  form->EditorFlag = 1;
  QMdiSubWindow* sub = frame.Workspace()->addSubWindow(form);
  sub->show();
  // The sub-window is what gets moved, because inside the workspace its geometry is the placement
  // that is saved.
  sub->setGeometry(10, 20, 300, 200);

  auto config = form->CreateConfiguration();
  form->SaveConfiguration(*config, 1);
  EXPECT_EQ(config->Name, "Kunden.Eingabe");
  EXPECT_EQ(config->Kind, 4);
  EXPECT_EQ(config->OpenFlag, 1);
  EXPECT_EQ(config->EditorFlag, 0) << "the base leaves the editor flag to the editors";
  EXPECT_EQ((std::vector<int>{config->Left, config->Top, config->Width, config->Height}),
            (std::vector<int>{10, 20, 300, 200}));

  // A maximised window keeps the placement of its last normal state.
  sub->showMaximized();
  // Name, kind and open flag are written before the window state is checked, so the flag goes from
  // 1 to 0 while 10, 20, 300, 200 stay from the first save.
  form->SaveConfiguration(*config, 0);
  EXPECT_EQ(config->OpenFlag, 0);
  EXPECT_EQ((std::vector<int>{config->Left, config->Top, config->Width, config->Height}),
            (std::vector<int>{10, 20, 300, 200}));
  // ... and applying a configuration to it changes nothing.
  TQelFormConfiguration other;
  other.Left = 50, other.Top = 60, other.Width = 250, other.Height = 150;
  form->ApplyConfiguration(&other);
  EXPECT_TRUE(sub->isMaximized());

  sub->showNormal();
  // The same record that was ignored while maximised takes effect once the window is back to
  // normal.
  form->ApplyConfiguration(&other);
  EXPECT_EQ(sub->geometry(), QRect(50, 60, 250, 150));
  // A width or height of 0 or below, or no configuration, changes nothing.
  for (auto [w, h] : {std::pair{0, 100}, std::pair{100, 0}, std::pair{-5, 100}}) {
    TQelFormConfiguration empty;
    // Position 1, 1 differs from the current 50, 60, so even a partly applied record would show.
    empty.Left = 1, empty.Top = 1, empty.Width = w, empty.Height = h;
    form->ApplyConfiguration(&empty);
    EXPECT_EQ(sub->geometry(), QRect(50, 60, 250, 150)) << w << "x" << h;
  }
  form->ApplyConfiguration(nullptr);
  EXPECT_EQ(sub->geometry(), QRect(50, 60, 250, 150));
}

TEST(QelStandardForm, VirtualHooksOfTheBase) {
  TQelStandardForm form;
  EXPECT_EQ(form.GetStatusBar(), nullptr);
  EXPECT_EQ(form.GetToolBar(), nullptr);
  EXPECT_EQ(form.GetWindowMenu(), nullptr);
  EXPECT_FALSE(form.IsModified());
  // A null table is fine here, as the base ignores the argument.
  EXPECT_FALSE(form.UsesTable(nullptr));
  form.SetUserMode(2);
  EXPECT_EQ(form.UserModeFlag, 2);
  form.EditorHook();
  form.Save();
  // Focus only for a visible, enabled window.
  form.FocusWindow();
  EXPECT_FALSE(form.hasFocus());
}

TEST(QelFileHasSignature, OneImageOf32By32In16Colours) {
  TempDir dir;
  struct Case {
    std::string bytes;
    bool ok;
  };
  // The explicit length is needed: the text contains zero bytes, and without it the string would
  // end at the first one.
  const std::string good("\0\0\1\0\1\0\x20\x20\x10\0\0\0", 12);
  const Case cases[] = {
      {good, true},
      {good.substr(0, 9), true},
      {good.substr(0, 8), false},  // shorter than 9 bytes
      {std::string("\0\0\1\0\2\0\x20\x20\x10", 9), false},  // two images
      {std::string("\0\0\1\0\1\0\x10\x10\x10", 9), false},  // 16 by 16
      {std::string("\0\0\1\0\1\0\x20\x20\x00", 9), false},  // not 16 colours
      {"", false},
  };
  int i = 0;
  for (const Case& c : cases) {
    const std::string name = dir.File("icon" + std::to_string(i++) + ".ico");
    WriteTestFile(name, c.bytes);
    // The counter was already advanced while the name was built, so a failure that prints 3
    // concerns icon2.ico.
    EXPECT_EQ(QelFileHasSignature(name), c.ok) << i;
  }
  EXPECT_FALSE(QelFileHasSignature(dir.File("missing.ico")));
}
