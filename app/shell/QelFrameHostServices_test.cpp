// The host library's members on the desktop: a program of the frame's own
// session calls each member, and the test sees what reached the desktop
// (a started program, the clipboard, the dialogs, the current printer, a
// line edit's keys).
#include <dlfcn.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "app/forms/tools/QelWaitDialog.h"
#include "app/shell/QelChooseFolderDialog.h"
#include "app/shell/QelFrameHost.h"
#include "app/shell/QelInputDialog.h"
#include "app/shell/QelMediaPlayer.h"
#include "app/shell/QelProjectPasswordsDialog.h"
#include "app/shell/QelProjectWindow.h"
#include "app/shell/QelTableComponent.h"
#include "app/shell/model/QelHostLibrary.h"
#include "app/shell/model/QelObjectModel.h"
#include "app/shell/testsupport/DemoFrame.h"
#include "app/shell/testsupport/ScopedEnv.h"
#include "app/ui/QelCurrentPrinter.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "components/database/VlnDatabase.h"
#include "engine/relations/testsupport/PythonOracle.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"
#include "language/scanner/UserStackBuilder.h"
#include "language/scripting/VlnEasyScripting.h"

namespace {

// Members are driven in two ways. Eval runs an expression through the frame's script engine, so it
// covers name lookup and argument conversion too. Call and CallWithVar build the argument stack
// themselves and call by member number, which lets them read back a var text, the status and
// whether a result was written at all. Both act on the same frame, clipboard and printer.
class FrameHostServicesTest : public DemoFrameTest {
 protected:
  // The current printer outlives a single test, and some tests here change its page. Its layout is
  // saved once the base class has set up and put back in TearDown, so a later test does not start
  // with an A5 landscape page.
  void SetUp() override {
    DemoFrameTest::SetUp();
    layout = QelCurrentPrinter().pageLayout();
  }
  // The layout goes back first, while the frame still exists; the base class takes its part down
  // last, the reverse of SetUp.
  void TearDown() override {
    QelCurrentPrinter().setPageLayout(layout);
    DemoFrameTest::TearDown();
  }
  // The value of an expression in the frame's session: "I:<n>", "S:<text>",
  // "null" or "E:" and the error.
  std::string Eval(const std::string& expression) {
    // An exception becomes part of the returned text, so a test can compare a failing call like
    // any other answer, or look for the "E:" prefix when the wording is not fixed.
    try {
      TVlnVariant value;
      // The test sources hold UTF-8, the script engine takes ANSI text. Without the conversion the
      // umlauts in 'Grüße' or 'Tür 1' would reach the members as two characters each.
      frame->Scripting()->Evaluate(0, hvUtf8ToAnsi(expression), value, nullptr);
      // Null is asked for before the type. A member without a result, such as CopyStrToClipboard
      // or HideWait, ends here.
      if (VlnVarIsNull(value)) return "null";
      if (value.VType == ValueType::String) return "S:" + hvWideToUtf8(value.Str);
      // Whatever is neither null nor a string is read as an integer, so Eval suits expressions
      // with whole-number or text results.
      return "I:" + std::to_string(value.Num);
    } catch (const std::exception& e) {
      return std::string("E:") + e.what();
    }
  }
  // A shell script in a folder whose name has blanks: it writes its
  // arguments, one a line, into "args" beside it once "go" exists there.
  std::string WriteProgram() {
    // The blank in the folder name forces callers to put the program's path in double quotes. A
    // command line split at blanks alone would look for a program ending in "mein".
    const std::filesystem::path folder = std::filesystem::path(work.Path()) / "mein prog";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "run.sh").string();
    // The script first changes into its own folder, so "go" and "args" are found there whatever
    // folder it was started from. It polls every 10 ms. The arguments are written to args.tmp and
    // renamed at the end: a test that sees "args" sees it complete, not half written.
    std::ofstream(path) << "#!/bin/sh\ncd \"$(dirname \"$0\")\"\nwhile [ ! -e go ]; do sleep 0.01; done\n"
                           "for a in \"$@\"; do echo \"$a\"; done > args.tmp\nmv args.tmp args\n";
    // The temporary stream above is closed at the end of its statement, so the script is fully on
    // disk here. A new file has no execute permission; without this step the start would fail.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }
  // Names a file beside the script. The folder must match the one in WriteProgram, because the
  // script looks for "go" and leaves "args" there.
  std::string ProgramFile(const std::string& name) {
    return (std::filesystem::path(work.Path()) / "mein prog" / name).string();
  }
  // Calls a member of the frame's host library whose last argument is a
  // var text (a program passes a variable there); the result and that text.
  std::pair<int64_t, std::string> CallWithVar(int32_t member, const std::function<void(TUserStackBuilder&)>& push,
                                              const std::string& var) {
    // The order of the entries is the calling convention: entry 0 takes the result, entry 1 is the
    // object the member belongs to, then come the arguments from left to right, here with the var
    // text at the end.
    TUserStackBuilder args;
    args.NewFrame();
    // The result slot starts at -1. The callers expect 0 or 1, so a member that wrote no result
    // would be noticed.
    args.PushInt64(-1);
    args.PushInt64(frame->ObjectModel()->GlobalObject());
    push(args);
    args.PushTextRef(1, hvUtf8ToWide(var));
    // Taken before the call, while the var text is still the last entry; afterwards it is read by
    // this index.
    const int entry = args.Count() - 1;
    // Starts at a value other than 0, so the check below passes only if the call has set the
    // status.
    int16_t status = 99;
    frame->ObjectModel()->Host().CallHostFunction(235, member, status, &args, true);
    // EXPECT and not ASSERT: an ASSERT leaves the function with a plain return, which does not
    // compile in a function that returns a pair.
    EXPECT_EQ(status, 0) << member;
    return {args.Entry(0)->Integer, hvWideToUtf8(args.Entry(entry)->Text)};
  }
  // What a member answered: its result ("I:<n>", "S:<text>", or "-" when
  // it wrote none), the var text it left, its status and the host error.
  struct Answer {
    std::string result;
    std::string var;
    // Neither this start value nor the -1 below is an expected answer, so a 0 in the checks comes
    // from the call.
    int16_t status = 99;
    int32_t errorNumber = -1;
    std::string errorText;
  };
  // Calls the member with the arguments pushed (and a var text last when
  // `var` is given), after a failed call has left a host error behind: a
  // member must clear it.
  Answer Call(int32_t member, const std::function<void(TUserStackBuilder&)>& push, bool textResult,
              const std::optional<std::string>& var) {
    // The host is one object for the whole frame, and its error number and text stay from one call
    // to the next. The preparation below relies on that.
    TQelHostLibrary& host = frame->ObjectModel()->Host();
    {
      // The failing call has a stack and a status of its own, in its own block, so nothing of it
      // can leak into the call under test except the error kept by the host.
      TUserStackBuilder failing;
      failing.NewFrame();
      failing.PushTextRef(0, u"");
      failing.PushInt64(frame->ObjectModel()->GlobalObject());
      failing.PushInt64(0);
      int16_t status = 0;
      host.CallHostFunction(235, 33, status, &failing, true);
      // Confirms that an error really is pending. If the call above stopped failing, the later
      // check for error 0 would pass without showing that the member clears anything.
      EXPECT_EQ(host.HostErrorNumber(), 135);
    }
    // Marks an integer result slot as untouched. The members tested answer -1, 0 or 1, so the
    // value cannot be mistaken for an answer; it is turned into "-" below.
    constexpr int64_t kUnwritten = -12345;
    TUserStackBuilder args;
    args.NewFrame();
    // The slot must have the type of the member's result. A text slot starts as "-", so a text
    // member that wrote nothing would show up as "S:-".
    if (textResult)
      args.PushTextRef(0, u"-");
    else
      args.PushInt64(kUnwritten);
    args.PushInt64(frame->ObjectModel()->GlobalObject());
    push(args);
    if (var) args.PushTextRef(1, hvUtf8ToWide(*var));
    // Without a var text this is the last ordinary argument, or the object when the member takes
    // none. It is read below only if a var text was pushed.
    const int varEntry = args.Count() - 1;
    Answer answer;
    // The status is written straight into the answer, replacing its 99.
    host.CallHostFunction(235, member, answer.status, &args, true);
    if (textResult)
      answer.result = "S:" + hvWideToUtf8(args.Entry(0)->Text);
    else if (args.Entry(0)->Integer != kUnwritten)
      answer.result = "I:" + std::to_string(args.Entry(0)->Integer);
    else
      answer.result = "-";
    if (var) answer.var = hvWideToUtf8(args.Entry(varEntry)->Text);
    // Read directly after the call, because the next call through the host may replace both
    // values. The texts are copied into the answer and do not depend on the host afterwards.
    answer.errorNumber = host.HostErrorNumber();
    answer.errorText = hvWideToUtf8(host.HostErrorText());
    return answer;
  }
  // A file that cannot be opened reads as empty text, the same as an empty file. The tests compare
  // with text that is not empty, so a file that was not written fails them.
  static std::string Read(const std::string& path) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
  }

  // Google Test builds a new fixture object for each test, so every test has a folder of its own
  // and "go" or "args" from one test cannot release the program of another.
  TempDir work;
  // The page layout found in SetUp, held until TearDown.
  QPageLayout layout;
};

// The file "go" steers the program: until the test creates it, the program cannot end. That makes
// it certain whether a call returned before or after the end of the program, without relying on
// timing.
TEST_F(FrameHostServicesTest, ExecuteStartsTheProgramAndWaitsOnlyWhenAsked) {
  const std::string program = WriteProgram();
  // Warten 1: the frame is disabled while the program runs, and the call
  // returns after it ended.
  bool enabledWhileWaiting = true;
  // A timer of 0 ms fires when events are next processed, and that happens inside Execute's wait.
  // So the call has to keep processing events: if it blocked, "go" would not be created and
  // neither the program nor the call would end.
  QTimer::singleShot(0, frame.get(), [&] {
    enabledWhileWaiting = frame->isEnabled();
    std::ofstream(ProgramFile("go")) << "";
  });
  // The single quotes bound the script text, the double quotes inside it bound the path. The
  // program itself receives two arguments, eins and zwei, and writes them as two lines.
  EXPECT_EQ(Eval("Execute('\"" + program + "\" eins zwei', 1)"), "I:0");
  EXPECT_FALSE(enabledWhileWaiting);
  EXPECT_TRUE(frame->isEnabled());
  // Read at once, with no waiting: the file can be complete here only because the call came back
  // after the program had ended.
  EXPECT_EQ(Read(ProgramFile("args")), "eins\nzwei\n");
  // Warten 2: the call returns while the program still waits for "go".
  std::filesystem::remove(ProgramFile("go"));
  // The old "args" has to go too, or the check after the next call would find the first run's
  // file. With "go" left in place the second run would not wait.
  std::filesystem::remove(ProgramFile("args"));
  // The quoted argument has to arrive as one, blank included, so the program writes one line
  // instead of two.
  EXPECT_EQ(Eval("Execute('\"" + program + "\" \"mit blank\"', 2)"), "I:0");
  // The program is still waiting for "go", so it cannot have written anything. Had the call waited
  // for its end, this line would not be reached.
  EXPECT_FALSE(std::filesystem::exists(ProgramFile("args")));
  std::ofstream(ProgramFile("go")) << "";
  // Waits up to 30 seconds while processing events, and returns as soon as the file is there. The
  // limit counts only on failure. Existence is enough to wait for, since the script renames the
  // finished file into place.
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(ProgramFile("args")); }, 30000));
  EXPECT_EQ(Read(ProgramFile("args")), "mit blank\n");
  // A program that is not there, and an empty line, answer 1.
  EXPECT_EQ(Eval("Execute('" + work.File("fehlt") + "', 1)"), "I:1");
  // The second argument may be left out in an expression. The table test below pushes only one
  // argument for the empty line as well.
  EXPECT_EQ(Eval("Execute('')"), "I:1");
  // Starting with Warten 1 disables the frame; a start that fails must leave it enabled, or the
  // user could not go on working.
  EXPECT_TRUE(frame->isEnabled());
}

// Each member as a program calls it: its answer, its status and the host
// error it leaves (none of these fail the call), and what reached the
// desktop.
TEST_F(FrameHostServicesTest, MembersAnswerWithStatusAndHostError) {
  const std::string program = WriteProgram();
  const std::string picture = work.File("bild.gif");
  // Just the six-byte signature. The choosers need a file of this name to select; the test does
  // not look at its picture.
  std::ofstream(picture) << "GIF89a";
  // The line edit and the layout belong to this widget and are deleted with it, so they need no
  // cleanup of their own.
  auto* child = new QWidget;
  auto* edit = new QLineEdit(child);
  (new QVBoxLayout(child))->addWidget(edit);
  QMdiSubWindow* sub = frame->AddChild(child);
  QPrinter& printer = QelCurrentPrinter();
  // A known page to start from. The case without values must leave it as it is, and the case after
  // it must change both the size and the orientation.
  printer.setPageOrientation(QPageLayout::Portrait);
  printer.setPageSize(QPageSize(QPageSize::A4));
  bool enabledWhileWaiting = true;
  // Builds the push step for a member with one text argument. It captures the pointer, not the
  // characters, so it must be given a string literal or other text that outlives the table.
  const auto text = [](const char16_t* t) { return [t](TUserStackBuilder& a) { a.PushText(t); }; };
  const auto none = [](TUserStackBuilder&) {};
  // Confirms whichever dialog a member opens, filling it in by its type first. One function can
  // therefore serve the input, picture, file and folder cases.
  const auto accept = [&](QDialog& dialog) {
    if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
      files->selectFile(QString::fromStdString(picture));
      // accept() is protected in QFileDialog, so it is called by name through the meta object. The
      // direct connection runs it before this line returns.
      QMetaObject::invokeMethod(files, "accept", Qt::DirectConnection);
    } else if (auto* folders = qobject_cast<TQelChooseFolderDialog*>(&dialog)) {
      QelChooseFolderSetPath(*folders, QString::fromStdString(work.Path().string()));
      dialog.accept();
    } else if (auto* input = qobject_cast<TQelInputDialog*>(&dialog)) {
      input->EditInput()->setText(QStringLiteral("Antwort"));
      dialog.accept();
    } else {
      // An unknown dialog is a failure but is still closed; left open, it would keep the member's
      // call from returning and the test would hang.
      ADD_FAILURE() << "unexpected dialog " << dialog.objectName().toStdString();
      dialog.reject();
    }
  };
  const auto reject = [](QDialog& dialog) { dialog.reject(); };
  // One call of a member with its expected answer. Empty functions and an empty `var` mean that
  // the step, the dialog or the var text does not belong to the case.
  struct Case {
    const char* what;
    int32_t member;
    std::function<void(TUserStackBuilder&)> push;
    // Must match the member's result type, since it decides which kind of result slot Call pushes.
    bool textResult;
    // An empty optional and an empty string differ: the first pushes no var argument at all, the
    // second passes a variable holding "". `varAfter` is compared only when a var text was passed.
    std::optional<std::string> var;
    // Left empty, the case expects no dialog, and one that opens fails the test.
    std::function<void(QDialog&)> dialog;  // answers the member's dialog
    std::function<void()> before;
    // `result` uses the forms of Answer: "I:1", "S:..." or "-" for a member that must not write a
    // result.
    std::string result, varAfter;
    std::function<void()> check;  // what reached the desktop
  };
  const std::string quoted = "\"" + program + "\"";
  // The cases run in this order on one frame and build on each other. AddStrToClipboard extends
  // the text CopyStrToClipboard left, and the second Execute case first clears the files of the
  // first. Moving or removing a case can change what the following ones see.
  const std::vector<Case> cases = {
      {"Execute, Warten 1",
       2,
       [&](TUserStackBuilder& a) { a.PushText(hvUtf8ToWide(quoted + " eins zwei")), a.PushInt64(1); },
       false,
       {},
       {},
       [&] {
         // Only scheduled here; it fires once events are processed, which for this case is during
         // the wait inside the member. The frame's state is therefore taken while the program is
         // running.
         QTimer::singleShot(0, frame.get(), [&] {
           enabledWhileWaiting = frame->isEnabled();
           std::ofstream(ProgramFile("go")) << "";
         });
       },
       "I:0",
       "",
       [&] {
         EXPECT_FALSE(enabledWhileWaiting);
         EXPECT_TRUE(frame->isEnabled());
         EXPECT_EQ(Read(ProgramFile("args")), "eins\nzwei\n");
       }},
      {"Execute, Warten 2",
       2,
       [&](TUserStackBuilder& a) { a.PushText(hvUtf8ToWide(quoted + " \"mit blank\"")), a.PushInt64(2); },
       false,
       {},
       {},
       [&] {
         // The case before has left "go" and "args". With "go" still there the program would run
         // through at once and the check that the call did not wait would prove nothing.
         std::filesystem::remove(ProgramFile("go"));
         std::filesystem::remove(ProgramFile("args"));
       },
       "I:0",
       "",
       [&] {
         // Checked before "go" is created, the point up to which the program cannot have finished.
         EXPECT_FALSE(std::filesystem::exists(ProgramFile("args"))) << "the call waited";
         std::ofstream(ProgramFile("go")) << "";
         EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(ProgramFile("args")); }, 30000));
         EXPECT_EQ(Read(ProgramFile("args")), "mit blank\n");
       }},
      {"Execute, no such program",
       2,
       [&](TUserStackBuilder& a) { a.PushText(hvUtf8ToWide(work.File("fehlt"))), a.PushInt64(1); },
       false,
       {},
       {},
       {},
       "I:1",
       "",
       [&] { EXPECT_TRUE(frame->isEnabled()); }},
      {"Execute, empty line", 2, text(u""), false, {}, {}, {}, "I:1", "", {}},
      {"CopyStrToClipboard",
       3,
       text(u"Grüße"),
       false,
       {},
       {},
       [] { QGuiApplication::clipboard()->setText(QStringLiteral("alt")); },
       "-",
       "",
       [] { EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Grüße")); }},
      {"AddStrToClipboard",
       20,
       text(u", Welt"),
       false,
       {},
       {},
       {},
       "-",
       "",
       [] { EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Grüße, Welt")); }},
      {"SetKey",
       32,
       text(u"Tür 1"),
       false,
       {},
       {},
       [&] {
         // SetKey sends its text to the focused control of the active child window, so the window
         // is activated first and the focus set after that.
         sub->mdiArea()->setActiveSubWindow(sub);
         edit->setFocus();
       },
       "-",
       "",
       [&] { EXPECT_EQ(edit->text(), QStringLiteral("Tür 1")); }},
      {"Input, confirmed",
       4,
       [](TUserStackBuilder& a) { a.PushText(u"Name?"), a.PushText(u"Titel"), a.PushInt64(0); },
       false,
       "alt",
       accept,
       {},
       "I:1",
       "Antwort",
       {}},
      {"Input, cancelled",
       4,
       [](TUserStackBuilder& a) { a.PushText(u"Name?"), a.PushText(u"Titel"), a.PushInt64(0); },
       false,
       "alt",
       reject,
       {},
       "I:0",
       "alt",
       {}},
      {"ChoosePicture, chosen",
       17,
       [](TUserStackBuilder& a) { a.PushText(u"Bild"), a.PushInt64(32); },
       false,
       "",
       accept,
       {},
       "I:1",
       picture,
       {}},
      {"ChoosePicture, cancelled",
       17,
       [](TUserStackBuilder& a) { a.PushText(u"Bild"), a.PushInt64(32); },
       false,
       "vorher",
       reject,
       {},
       "I:0",
       "vorher",
       {}},
      {"ChooseFile, chosen",
       18,
       [](TUserStackBuilder& a) { a.PushText(u"Datei"), a.PushText(u"Alle|*.*|"); },
       false,
       "",
       accept,
       {},
       "I:1",
       picture,
       {}},
      {"ChooseFile, cancelled",
       18,
       [](TUserStackBuilder& a) { a.PushText(u"Datei"), a.PushText(u"Alle|*.*|"); },
       false,
       "vorher",
       reject,
       {},
       "I:0",
       "vorher",
       {}},
      {"ChooseFolder, chosen", 19, text(u"Ordner"), false, "/", accept, {}, "I:1", work.Path().string() + "/", {}},
      {"ChooseFolder, cancelled", 19, text(u"Ordner"), false, "/tmp", reject, {}, "I:0", "/tmp", {}},
      {"SetPrinter, nothing given",
       29,
       [](TUserStackBuilder& a) { a.PushText(u""), a.PushInt64(0), a.PushInt64(0), a.PushInt64(0), a.PushInt64(0); },
       false,
       {},
       {},
       {},
       "-",
       "",
       [&] {
         // The page is still the one set before the table, because empty text and zeros mean
         // "leave as it is".
         EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A4);
         EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);
       }},
      {"SetPrinter, landscape A5",
       29,
       [](TUserStackBuilder& a) { a.PushText(u""), a.PushInt64(2), a.PushInt64(11), a.PushInt64(0), a.PushInt64(0); },
       false,
       {},
       {},
       {},
       "-",
       "",
       [&] {
         // 2 asks for landscape and 11 is the paper code that QelPageSizeOfPaperCode turns into
         // A5, as the paper test further down shows.
         EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A5);
         EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
       }},
      {"GetCurrentPrinter", 39, none, true, {}, {}, {}, "S:" + printer.printerName().toStdString(), "", {}},
  };
  // For each case: prepare, call with a pending host error, compare the answer, then look at the
  // desktop. SCOPED_TRACE adds the case's name to any failure inside the round.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.before) c.before();
    Answer answer;
    {
      // The answerer lives just for the call, so it is in place when a modal dialog opens and gone
      // before the next case brings its own. A case without a dialog function gets one that
      // reports the dialog and closes it.
      ScopedDialogAnswerer answerer(c.dialog ? c.dialog : [](QDialog& dialog) {
        ADD_FAILURE() << "unexpected dialog " << dialog.objectName().toStdString();
        dialog.reject();
      });
      answer = Call(c.member, c.push, c.textResult, c.var);
    }
    EXPECT_EQ(answer.result, c.result);
    // Without a var argument there is nothing to compare; `answer.var` has then kept its empty
    // start value.
    if (c.var) {
      EXPECT_EQ(answer.var, c.varAfter);
    }
    // This holds for the cancelled dialogs and the program that could not be started as well: they
    // are answers in the result, not errors of the call.
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.errorNumber, 0);
    EXPECT_EQ(answer.errorText, "");
    if (c.check) c.check();
  }
}

TEST_F(FrameHostServicesTest, ClipboardTakesAndExtendsTheText) {
  // Other text first, so that the next check can pass only if the member replaced it.
  QGuiApplication::clipboard()->setText(QStringLiteral("alt"));
  // The member has no result, which an expression sees as null. In the table above the same thing
  // shows as "-".
  EXPECT_EQ(Eval("CopyStrToClipboard('Grüße')"), "null");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Grüße"));
  // Continues from the text of the call above: 'Grüße' followed by ', Welt'.
  Eval("AddStrToClipboard(', Welt')");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Grüße, Welt"));
}

TEST_F(FrameHostServicesTest, SetKeyTypesIntoTheActiveChildsControl) {
  auto* child = new QWidget;
  auto* edit = new QLineEdit(child);
  (new QVBoxLayout(child))->addWidget(edit);
  QMdiSubWindow* sub = frame->AddChild(child);
  // Activating the subwindow makes the child the frame's active one, which the next line confirms
  // before any key is sent.
  sub->mdiArea()->setActiveSubWindow(sub);
  ASSERT_EQ(frame->ActiveChild(), child);
  edit->setFocus();
  // focusWidget() names the child widget that was last given the focus, even if the window itself
  // is not active. The check therefore does not depend on a window manager handing the focus to
  // the test.
  ASSERT_EQ(child->focusWidget(), edit);
  EXPECT_EQ(Eval("SetKey('Tür 1')"), "null");
  // Blank, umlaut and digit all have to arrive as typed characters, in order.
  EXPECT_EQ(edit->text(), QStringLiteral("Tür 1"));
}

TEST_F(FrameHostServicesTest, SetPrinterChangesTheCurrentPrintersPage) {
  QPrinter& printer = QelCurrentPrinter();
  // The two values every later check in this test is measured against; both differ from what the
  // second call asks for.
  printer.setPageOrientation(QPageLayout::Portrait);
  printer.setPageSize(QPageSize(QPageSize::A4));
  // Nothing given: the printer stays as it is.
  Eval("SetPrinter('', 0, 0, 0, 0)");
  EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A4);
  EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);
  // The empty printer name in the call above has not selected another printer, and the member
  // reports the same name as Qt.
  EXPECT_EQ(Eval("GetCurrentPrinter()"), "S:" + printer.printerName().toStdString());
  // The second value is the orientation, 2 for landscape, and the third the paper code, 11 for A5.
  // The two lengths are 0 and play no part.
  Eval("SetPrinter('', 2, 11, 0, 0)");
  EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A5);
  EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
  // Width and length in 0.1 mm.
  Eval("SetPrinter('', 1, 0, 1000, 2000)");
  // 1000 and 2000 tenths of a millimetre are 100 x 200 mm. The size is taken from the page size
  // and not from the layout's rectangle, whose sides change places in landscape. The tolerance of
  // half a millimetre leaves room for rounding between units.
  const QSizeF size = printer.pageLayout().pageSize().size(QPageSize::Millimeter);
  EXPECT_NEAR(size.width(), 100.0, 0.5);
  EXPECT_NEAR(size.height(), 200.0, 0.5);
  // The page was landscape after the previous call, so the 1 in this call has turned it back.
  EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);
}

// Needs no frame: both functions turn plain values into Qt's, so this is a plain TEST without the
// fixture.
TEST(FrameHostPaper, WindowsPaperCodesAsPageSizes) {
  struct Case {
    int32_t code;
    QPageSize::PageSizeId size;
  };
  // The last two rows set the rule for codes without a page size: 0, which SetPrinter takes as
  // nothing given, and a number the function does not know, 999, both answer Custom.
  for (const Case& c : std::vector<Case>{{1, QPageSize::Letter},
                                         {5, QPageSize::Legal},
                                         {8, QPageSize::A3},
                                         {9, QPageSize::A4},
                                         {11, QPageSize::A5},
                                         {13, QPageSize::JisB5},
                                         {20, QPageSize::Envelope10},
                                         {27, QPageSize::EnvelopeDL},
                                         {28, QPageSize::EnvelopeC5},
                                         {70, QPageSize::A6},
                                         {0, QPageSize::Custom},
                                         {999, QPageSize::Custom}})
    EXPECT_EQ(QelPageSizeOfPaperCode(c.code), c.size) << c.code;
  // The text is a row of label and pattern pairs, each ended by a bar. "JPEG (jpg,
  // jpeg)|*.jpg;*.jpeg|" becomes "JPEG (jpg, jpeg) (*.jpg *.jpeg)": semicolons turn into blanks,
  // brackets in the label stay, and the bar at the end adds no empty filter.
  EXPECT_EQ(QelFileDialogFilters("Text|*.txt|JPEG (jpg, jpeg)|*.jpg;*.jpeg|"),
            (QStringList{"Text (*.txt)", "JPEG (jpg, jpeg) (*.jpg *.jpeg)"}));
  // No text gives an empty list, not a list with one empty filter.
  EXPECT_TRUE(QelFileDialogFilters("").isEmpty());
}

// A 256-colour PCX picture, 3 x 2, every pixel of palette entry 1 (pure
// red), as PCX writers write it: header, run-length lines, the palette
// after its marker byte.
std::string RedPcx() {
  // The header has a fixed length of 128 bytes; fields not set below stay 0, among them the left
  // and top edges.
  std::string pcx(128, '\0');
  pcx[0] = 10, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8;
  // Edges are inclusive: 0 to 2 is a width of 3 pixels, and the bottom edge 1 gives a height of 2.
  pcx[8] = 2;   // right edge
  pcx[10] = 1;  // bottom edge
  pcx[65] = 1;
  // Three pixels of one byte each would be 3 bytes; rounded up to an even number they are 4, so
  // every line carries one byte of padding.
  pcx[66] = 4;  // bytes per line, even
  pcx[68] = 1;
  // One run per line. The low six bits of C4 give the count 4, and the byte after it is the value
  // to repeat, palette entry 1. That fills the 4 bytes per line exactly, padding included.
  for (int line = 0; line < 2; ++line) pcx += std::string{'\xC4', '\x01'};
  pcx += '\x0C';
  std::string palette(768, '\0');
  // The palette has 256 entries of red, green and blue, 768 bytes. Entry 1 starts at byte 3, so
  // setting that byte alone makes it pure red.
  palette[3] = '\xFF';
  return pcx + palette;
}

TEST_F(FrameHostServicesTest, PictureChooserPreviewsTheCurrentFile) {
  const std::string bmp = work.File("blau.bmp");
  // Smaller than the preview, so it must appear at its own size of 40 x 20.
  QImage blue(40, 20, QImage::Format_RGB32);
  blue.fill(Qt::blue);
  ASSERT_TRUE(blue.save(QString::fromStdString(bmp), "BMP"));
  const std::string pcx = work.File("rot.pcx");
  std::ofstream(pcx, std::ios::binary) << RedPcx();
  const std::string damaged = work.File("kaputt.pcx");
  // Cut off at 100 bytes, inside the 128-byte header, so there is no picture to decode.
  std::ofstream(damaged, std::ios::binary) << RedPcx().substr(0, 100);
  const std::string wav = work.File("klang.wav");
  std::ofstream(wav) << "RIFF";

  // What the preview showed at each step. The steps run inside the open dialog; the values are
  // compared after the call has returned.
  struct Shown {
    bool previewFound = false;
    QSize bmpSize, pcxSize;
    QRgb pcxPixel = 0;
    bool damagedCleared = false, wavCleared = false, missingCleared = false;
  } shown;
  auto pixmapOf = [](QLabel* label) { return label->pixmap(); };
  ScopedDialogAnswerer answer([&](QDialog& dialog) {
    // A failing ASSERT in here leaves the lambda, not the test. That is why `previewFound` is
    // recorded before its ASSERT and checked again outside.
    auto* files = qobject_cast<QFileDialog*>(&dialog);
    ASSERT_NE(files, nullptr);
    auto* preview = files->findChild<QLabel*>(QStringLiteral("PicturePreview"));
    shown.previewFound = preview != nullptr;
    ASSERT_NE(preview, nullptr);
    // The chooser's own signal is sent by hand, as if the user had moved to that file. The preview
    // has changed by the time the emit returns, so it can be read on the next line.
    emit files->currentChanged(QString::fromStdString(bmp));
    shown.bmpSize = pixmapOf(preview).size();
    emit files->currentChanged(QString::fromStdString(pcx));
    shown.pcxSize = pixmapOf(preview).size();
    shown.pcxPixel = pixmapOf(preview).toImage().pixel(0, 0);
    emit files->currentChanged(QString::fromStdString(damaged));
    shown.damagedCleared = pixmapOf(preview).isNull();
    // A good picture goes first, so an empty preview afterwards means that it was cleared, not
    // that it had never been filled. The step after the next does the same for the file that does
    // not exist.
    emit files->currentChanged(QString::fromStdString(bmp));
    emit files->currentChanged(QString::fromStdString(wav));
    shown.wavCleared = pixmapOf(preview).isNull();
    emit files->currentChanged(QString::fromStdString(bmp));
    emit files->currentChanged(QString::fromStdString(work.File("fehlt.gif")));
    shown.missingCleared = pixmapOf(preview).isNull();
    // Selecting is separate from previewing: the last file shown was fehlt.gif, but the one
    // selected here is what the member has to return.
    files->selectFile(QString::fromStdString(bmp));
    QMetaObject::invokeMethod(files, "accept", Qt::DirectConnection);
  });
  const auto picture = CallWithVar(
      17, [](TUserStackBuilder& a) { a.PushText(u"Bild"), a.PushInt64(2 + 4 + 8); }, "");
  EXPECT_EQ(picture, std::make_pair(int64_t{1}, bmp));
  EXPECT_TRUE(shown.previewFound);
  // Scaled to fit the preview, the side ratio kept; a small one as it is.
  EXPECT_EQ(shown.bmpSize, QSize(40, 20));
  // The size follows from the inclusive edges in RedPcx, without the padding byte of each line.
  EXPECT_EQ(shown.pcxSize, QSize(3, 2));
  EXPECT_EQ(qRed(shown.pcxPixel), 255);
  // Together with the red check this shows that the colour channels are in the right order;
  // swapped, red would arrive as blue.
  EXPECT_EQ(qBlue(shown.pcxPixel), 0);
  EXPECT_TRUE(shown.damagedCleared);
  EXPECT_TRUE(shown.wavCleared);
  EXPECT_TRUE(shown.missingCleared);

  // A large picture is scaled into the preview; the file chooser has none.
  const std::string wide = work.File("breit.bmp");
  QImage large(800, 200, QImage::Format_RGB32);
  large.fill(Qt::green);
  ASSERT_TRUE(large.save(QString::fromStdString(wide), "BMP"));
  QSize scaled;
  // Starts as true so that the final check passes only if the file chooser was opened and
  // searched.
  bool fileChooserHasPreview = true;
  {
    // One answerer serves both calls: the picture chooser takes the branch with the preview, the
    // file chooser the other one. Both are then cancelled, which gives the two results of 0.
    ScopedDialogAnswerer look([&](QDialog& dialog) {
      auto* files = qobject_cast<QFileDialog*>(&dialog);
      ASSERT_NE(files, nullptr);
      if (auto* preview = files->findChild<QLabel*>(QStringLiteral("PicturePreview"))) {
        emit files->currentChanged(QString::fromStdString(wide));
        scaled = preview->pixmap().size();
      } else {
        fileChooserHasPreview = false;
      }
      dialog.reject();
    });
    EXPECT_EQ(CallWithVar(
                  17, [](TUserStackBuilder& a) { a.PushText(u"Bild"), a.PushInt64(2); }, "")
                  .first,
              0);
    EXPECT_EQ(CallWithVar(
                  18, [](TUserStackBuilder& a) { a.PushText(u"Datei"), a.PushText(u"Alle|*.*|"); }, "")
                  .first,
              0);
  }
  // The upper limit is the width of the preview, the lower one makes sure that the space is really
  // used.
  EXPECT_LE(scaled.width(), 160);
  EXPECT_GT(scaled.width(), 100);
  ASSERT_GT(scaled.height(), 0);
  // 800 x 200 is 4 to 1. Whole pixels shift that a little, 150 x 37 for instance gives 4.05, hence
  // the tolerance. The ASSERT above keeps the division from meeting a height of 0.
  EXPECT_NEAR(static_cast<double>(scaled.width()) / scaled.height(), 4.0, 0.15);
  EXPECT_FALSE(fileChooserHasPreview);
}

TEST_F(FrameHostServicesTest, MasterPasswordTakesTheDialogsMasterPage) {
  TQelProject& project = *frame->Project();
  // A password and key that differ from what the dialog will enter, so the change shows in both.
  project.SetMasterPassword("alt", 5);
  // Clears the flag first, so that it can be set later only by the member itself.
  frame->ProjectWindow()->SetModified(false);
  bool masterOnly = false;
  {
    // Collects the messages shown while it lives. Each part of the test has one of its own, so the
    // count of messages starts at zero every time.
    ScopedMessageAnswers messages;
    ScopedDialogAnswerer answer([&](QDialog& dialog) {
      auto* passwords = qobject_cast<TQelProjectPasswordsDialog*>(&dialog);
      ASSERT_NE(passwords, nullptr);
      masterOnly = passwords->MasterOnly;
      passwords->MasterPasswordEdit1()->setText(QStringLiteral("neu"));
      passwords->MasterPasswordEdit2()->setText(QStringLiteral("neu"));
      // The largest unsigned 32-bit number. A key read as a signed 32-bit number anywhere on the
      // way would not come back as this value.
      passwords->MasterKeyEdit1()->setText(QStringLiteral("4294967295"));
      passwords->MasterKeyEdit2()->setText(QStringLiteral("4294967295"));
      passwords->accept();
    });
    EXPECT_EQ(Eval("MasterPassword()"), "null");
    ASSERT_EQ(messages.Asked().size(), 1u);
    EXPECT_EQ(messages.Asked()[0].text, QStringLiteral("Das Master-Passwort wurde geändert."));
    EXPECT_EQ(messages.Asked()[0].caption, QStringLiteral("Information"));
  }
  EXPECT_TRUE(masterOnly);
  EXPECT_EQ(project.GetMasterPassword(), "neu");
  EXPECT_EQ(project.MasterKey, 4294967295u);
  // The master password is part of the project, so changing it must mark the project as modified.
  EXPECT_TRUE(frame->ProjectWindow()->Modified());
  // Cancelled: nothing changes, nothing is said.
  frame->ProjectWindow()->SetModified(false);
  {
    ScopedMessageAnswers messages;
    ScopedDialogAnswerer cancel([](QDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(Eval("MasterPassword()"), "null");
    EXPECT_TRUE(messages.Asked().empty());
  }
  // Still the password of the first part; the unchanged flag below shows that cancelling did not
  // touch the project either.
  EXPECT_EQ(project.GetMasterPassword(), "neu");
  EXPECT_FALSE(frame->ProjectWindow()->Modified());
  // Confirmed with empty fields: the master password is removed.
  {
    ScopedMessageAnswers messages;
    // Nothing is typed in, so accepting hands over the fields as the dialog opens them.
    ScopedDialogAnswerer empty([](QDialog& dialog) { dialog.accept(); });
    EXPECT_EQ(Eval("MasterPassword()"), "null");
    ASSERT_EQ(messages.Asked().size(), 1u);
    EXPECT_EQ(messages.Asked()[0].text, QStringLiteral("Das Master-Passwort wurde aufgehoben."));
  }
  EXPECT_EQ(project.GetMasterPassword(), "");
  // Removing the password also sets the key back to 0, from 4294967295.
  EXPECT_EQ(project.MasterKey, 0u);
  // Closing the project must not ask to save it.
  frame->ProjectWindow()->SetModified(false);
}

TEST_F(FrameHostServicesTest, ChoosersAndInputGoThroughTheirDialogs) {
  // The file must exist for the chooser to select it; the six bytes of the signature are enough.
  const std::string chosen = work.File("bild.gif");
  std::ofstream(chosen) << "GIF89a";
  // The picture chooser: its title and filters, started in the given
  // file's folder.
  QString title;
  QStringList filters;
  QString startFolder;
  {
    // Title, filters and folder are read while the dialog is open and compared after the call,
    // since the dialog may be gone by then.
    ScopedDialogAnswerer answer([&](QDialog& dialog) {
      auto* files = qobject_cast<QFileDialog*>(&dialog);
      ASSERT_NE(files, nullptr);
      title = files->windowTitle();
      filters = files->nameFilters();
      startFolder = files->directory().absolutePath();
      files->selectFile(QString::fromStdString(chosen));
      QMetaObject::invokeMethod(files, "accept", Qt::DirectConnection);
    });
    // alt.bmp is not created. Its folder alone decides where the chooser starts, and the var text
    // is then replaced by the chosen file.
    const auto picture = CallWithVar(
        17, [](TUserStackBuilder& a) { a.PushText(u"Bild"), a.PushInt64(32); }, work.File("alt.bmp"));
    EXPECT_EQ(picture, std::make_pair(int64_t{1}, chosen));
  }
  EXPECT_EQ(title, QStringLiteral("Bild"));
  // The number 32 stands for GIF alone, so the list has this one filter.
  EXPECT_EQ(filters, QStringList{"GIF (gif) (*.gif)"});
  // Both sides go through absolutePath(), so that two spellings of the same folder compare equal.
  EXPECT_EQ(startFolder, QDir(QString::fromStdString(work.Path().string())).absolutePath());
  {
    ScopedDialogAnswerer cancel([](QDialog& dialog) { dialog.reject(); });
    // Cancelling answers 0 and leaves the program's variable as it was; the folder chooser and the
    // input dialog below keep the same rule.
    EXPECT_EQ(CallWithVar(
                  18, [](TUserStackBuilder& a) { a.PushText(u"Datei"), a.PushText(u"Alle|*.*|"); }, "vorher"),
              std::make_pair(int64_t{0}, std::string("vorher")));
    EXPECT_EQ(CallWithVar(
                  19, [](TUserStackBuilder& a) { a.PushText(u"Ordner"); }, "/tmp"),
              std::make_pair(int64_t{0}, std::string("/tmp")));
    EXPECT_EQ(CallWithVar(
                  4, [](TUserStackBuilder& a) { a.PushText(u"Name?"), a.PushText(u"Titel"), a.PushInt64(0); }, "alt"),
              std::make_pair(int64_t{0}, std::string("alt")));
  }
  // The folder chooser and the input dialog, confirmed.
  QString caption, prompt;
  bool masked = false;
  {
    // Serves the folder chooser and the input dialog in turn. Both write to `caption`, so it has
    // to be checked after the first call, before the second replaces it.
    ScopedDialogAnswerer answer([&](QDialog& dialog) {
      if (auto* folders = qobject_cast<TQelChooseFolderDialog*>(&dialog)) {
        caption = folders->windowTitle();
        QelChooseFolderSetPath(*folders, QString::fromStdString(work.Path().string()));
      } else if (auto* input = qobject_cast<TQelInputDialog*>(&dialog)) {
        caption = input->windowTitle();
        prompt = input->LabelInput()->text();
        // Any echo mode but Normal counts as masked. The 1 given as the input dialog's last number
        // asks for it.
        masked = input->EditInput()->echoMode() != QLineEdit::Normal;
        input->EditInput()->setText(QStringLiteral("geheim"));
      }
      dialog.accept();
    });
    // Only the result is compared here; the table test above checks the path, which the member
    // returns with a slash at the end.
    EXPECT_EQ(CallWithVar(
                  19, [](TUserStackBuilder& a) { a.PushText(u"Ordner"); }, "/")
                  .first,
              1);
    EXPECT_EQ(caption, QStringLiteral("Ordner"));
    EXPECT_EQ(
        CallWithVar(
            4, [](TUserStackBuilder& a) { a.PushText(u"Kennwort?"), a.PushText(u"Anmeldung"), a.PushInt64(1); }, ""),
        std::make_pair(int64_t{1}, std::string("geheim")));
    EXPECT_EQ(caption, QStringLiteral("Anmeldung"));
    EXPECT_EQ(prompt, QStringLiteral("Kennwort?"));
    EXPECT_TRUE(masked);
  }
}

TEST_F(FrameHostServicesTest, WaitMessageComesAndGoes) {
  // Looks for the dialogs anew on every call, by type and object name among the frame's children.
  // Hidden ones would be found too, so an empty list means the dialog is gone and not just
  // invisible.
  auto shown = [&] { return frame->findChildren<TQelWaitDialog*>(QStringLiteral("ProgramWaitDialog")); };
  EXPECT_TRUE(shown().isEmpty());
  EXPECT_EQ(Eval("HideWait()"), "null") << "without a wait message nothing happens";
  Eval("ShowWait('Erster Schritt')");
  ASSERT_EQ(shown().size(), 1);
  // Valid until HideWait below, which removes the dialog; after that the pointer must not be used.
  TQelWaitDialog* wait = shown().first();
  EXPECT_TRUE(wait->isVisible());
  EXPECT_EQ(wait->windowTitle(), QStringLiteral("Bitte warten..."));
  EXPECT_EQ(wait->WaitTextLabel()->text(), QStringLiteral("Erster Schritt"));
  // A second message goes into the same window.
  Eval("ShowWait('Zweiter Schritt')");
  ASSERT_EQ(shown().size(), 1);
  // The same address, so the text was exchanged in the open window and no second one was put in
  // its place.
  EXPECT_EQ(shown().first(), wait);
  EXPECT_EQ(wait->WaitTextLabel()->text(), QStringLiteral("Zweiter Schritt"));
  Eval("HideWait()");
  EXPECT_TRUE(shown().isEmpty());
  // A new message after hiding must open a window again, which shows that the frame has not kept
  // the removed one.
  Eval("ShowWait('Wieder')");
  EXPECT_EQ(shown().size(), 1);
  // Ends the test without a wait message left on the frame.
  Eval("HideWait()");
}

TEST_F(FrameHostServicesTest, ImportODBCWithoutSuchTableAnswersMinusOne) {
  // No open table has this handle. The call answers -1 without an error being thrown, unlike a
  // source that cannot be reached, which fails the call in the next test.
  EXPECT_EQ(Eval("ImportODBC(999999, 'Quelle', 'ich', 'geheim', 'SELECT 1')"), "I:-1");
  // The reason is left with the host, where a program can ask for it. It names the table, not the
  // ODBC source "Quelle", which is not set up here either.
  EXPECT_EQ(frame->ObjectModel()->Host().HostErrorNumber(), 88);
  EXPECT_EQ(hvWideToUtf8(frame->ObjectModel()->Host().HostErrorText()), "Tabelle \"999999\" nicht gefunden");
}

namespace {

// An SQLite file with customers, served through the SQLite ODBC driver
// under the name "Lager" of a test odbc.ini; empty, or what is missing.
std::string ServeLager(const std::string& python, const TempDir& work) {
  const std::string db = work.File("lager.db");
  const char* const make =
      "import sqlite3, sys\n"
      "c = sqlite3.connect(sys.argv[1])\n"
      "c.execute('CREATE TABLE kunden (name TEXT, ort TEXT)')\n"
      "c.executemany('INSERT INTO kunden VALUES (?, ?)', [('Müller', 'Köln'), ('Schmidt', 'Bremen')])\n"
      "c.commit()\n";
  // Takes what the script printed; if it fails, that text is returned as the reason and appears in
  // the caller's ASSERT.
  std::string made;
  if (RunPythonScript(python, work.File("make.py"), make, {db}, made) != 0) return made;
  std::string driver;
  // The usual places for the driver by architecture. The loop does not stop at the first hit, so
  // if several exist the last one is used.
  for (const char* path : {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so",
                           "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/odbc/libsqlite3odbc.so"})
    if (std::filesystem::exists(path)) driver = path;
  if (driver.empty()) return "the SQLite ODBC driver (libsqliteodbc, scripts/setup) is missing";
  // The driver stays loaded (DontDLClose): see the leak check's suppressions.
  // Unloaded, the driver would leave its process-long blocks unnamed for
  // the leak check: loading it once more, for good, keeps it mapped.
  ::dlopen(driver.c_str(), RTLD_NOW | RTLD_NODELETE);
  // The two files work together: the source "Lager" names the driver SQLiteTest, and odbcinst.ini
  // says which library that is. The names must match, and the callers must point ODBCINI and
  // ODBCSYSINI here.
  std::ofstream(work.File("odbc.ini")) << "[Lager]\nDriver=SQLiteTest\nDatabase=" << db << "\n";
  std::ofstream(work.File("odbcinst.ini")) << "[SQLiteTest]\nDriver=" << driver << "\nDontDLClose=1\n";
  return std::string();
}

}  // namespace

TEST_F(FrameHostServicesTest, ImportODBCAppendsTheQueryToTheOpenTable) {
  // Leaves the test unless a Python with sqlite3 is found, and otherwise provides its path as
  // `python`.
  SKIP_WITHOUT_PYTHON(python, "sqlite3");
  const std::string missing = ServeLager(python, work);
  ASSERT_EQ(missing, "");
  // ODBCINI is the path of a file, ODBCSYSINI that of the folder with odbcinst.ini. Both must be
  // set before the first connection and stay so until the test ends.
  ScopedEnv ini("ODBCINI", work.File("odbc.ini"));
  ScopedEnv sysIni("ODBCSYSINI", work.Path().string());
#if defined(__SANITIZE_ADDRESS__)
  // What the driver manager and the driver keep for the process is not the
  // frame's to free; the components' ODBC tests check our side of the
  // connection with the leak check on.
  __lsan::ScopedDisabler driverBlocks;
#endif

  TQelTableComponent* kunden = frame->FindOpenTable("Kunden");
  ASSERT_NE(kunden, nullptr);
  ASSERT_TRUE(kunden->Active());
  // A program names the table by its relation handle, so the handle goes into the expression as a
  // number.
  const std::string relation = std::to_string(kunden->RelationHandle());
  // The demo table already has records; the checks count from here, because the import appends to
  // them.
  const int32_t before = kunden->RecordCount();
  // Columns by position; the record number column keeps the numbers
  // delivered.
  EXPECT_EQ(
      Eval("ImportODBC(" + relation + ", 'Lager', '', '', 'SELECT 100 + rowid, name, ort FROM kunden ORDER BY name')"),
      "I:0");
  EXPECT_EQ(frame->ObjectModel()->Host().HostErrorNumber(), 0);
  ASSERT_EQ(kunden->RecordCount(), before + 2);
  // The query sorts by name, so Müller is appended first and Schmidt last. Their row ids 1 and 2
  // plus 100 give the numbers 101 and 102, and the last record has 102.
  kunden->Last();
  EXPECT_EQ(kunden->FieldByName("Nr")->AsInteger(), 102);
  EXPECT_EQ(kunden->FieldByName("Name")->AsString(), "Schmidt");
  EXPECT_EQ(kunden->FieldByName("Ort")->AsString(), "Bremen");
  kunden->Prior();
  EXPECT_EQ(kunden->FieldByName("Nr")->AsInteger(), 101);
  EXPECT_EQ(kunden->FieldByName("Name")->AsString(), "Müller");
  EXPECT_EQ(kunden->FieldByName("Ort")->AsString(), "Köln");
  // A source that does not exist: the call fails with the driver's reason,
  // which never carries the password.
  const std::string failed = Eval("ImportODBC(" + relation + ", 'Keine', 'ich', 'geheim', 'SELECT 1')");
  // rfind from position 0 tests whether the text starts with "E:", so the call ended in an
  // exception.
  EXPECT_EQ(failed.rfind("E:", 0), 0u) << failed;
  EXPECT_EQ(frame->ObjectModel()->Host().HostErrorNumber(), 135);
  const std::string reason = hvWideToUtf8(frame->ObjectModel()->Host().HostErrorText());
  // The name of the source has to be in the reason, so that the user can tell which one is wrong.
  EXPECT_NE(reason.find("Keine"), std::string::npos) << reason;
  EXPECT_EQ(reason.find("geheim"), std::string::npos) << reason;
  // Still the two records of the successful import; the failed call has added nothing.
  EXPECT_EQ(kunden->RecordCount(), before + 2);
}

// A table the program opened on its own, outside the project: its handle
// is none of the frame's tables, and the import goes to it all the same.
TEST_F(FrameHostServicesTest, ImportODBCReachesATableOpenedOutsideTheProject) {
  SKIP_WITHOUT_PYTHON(python, "sqlite3");
  const std::string missing = ServeLager(python, work);
  ASSERT_EQ(missing, "");
  ScopedEnv ini("ODBCINI", work.File("odbc.ini"));
  ScopedEnv sysIni("ODBCSYSINI", work.Path().string());
#if defined(__SANITIZE_ADDRESS__)
  // Held until the end of the test, as in the test above, so it also covers the connection the
  // import opens.
  __lsan::ScopedDisabler driverBlocks;
#endif
  TVlnDatabase& database = *frame->ProjectDb();
  // One component creates the table file, a second one opens it. The second plays the program's
  // own table.
  VlnDataSet::TVlnTable made;
  made.SetDatabaseName(database.DatabaseName());
  // The table and the ODBC source are both called "Lager" but have nothing to do with each other.
  made.SetTableName("Lager");
  made.SetTableLevel(3);
  made.FieldDefsVln().Add("Name", dtString, false, 30);
  made.FieldDefsVln().Add("Ort", dtString, false, 30);
  made.CreateTable();
  VlnDataSet::TVlnTable own;
  own.SetDatabaseName(database.DatabaseName());
  own.SetTableName("Lager");
  own.Open();
  const int32_t relation = own.RelationHandle();
  ASSERT_GT(relation, 0);
  // The precondition of this test: if one of the frame's tables had this handle, the import would
  // find it there and the other way would stay untested.
  for (const auto& table : frame->OpenTables()) ASSERT_NE(table->RelationHandle(), relation);

  // There is no record number column here, so the query delivers just name and ort, which go into
  // Name and Ort by position.
  EXPECT_EQ(Eval("ImportODBC(" + std::to_string(relation) +
                 ", 'Lager', '', '', 'SELECT name, ort FROM kunden ORDER BY name')"),
            "I:0");
  EXPECT_EQ(frame->ObjectModel()->Host().HostErrorNumber(), 0);
  // The records were written through another component, so this one rereads the table before
  // counting.
  own.Refresh();
  ASSERT_EQ(own.RecordCount(), 2);
  own.First();
  EXPECT_EQ(own.FieldByName("Name")->AsString(), "Müller");
  EXPECT_EQ(own.FieldByName("Ort")->AsString(), "Köln");
  own.Next();
  EXPECT_EQ(own.FieldByName("Name")->AsString(), "Schmidt");
  // The component the import opened is gone; the program's table stays open.
  EXPECT_TRUE(own.Active());
  // The same handle as before, so the table was not closed and opened again behind the program's
  // back.
  EXPECT_EQ(own.RelationHandle(), relation);
}

TEST_F(FrameHostServicesTest, SetOutputFileSetsTheFramesOutput) {
  // The format is counted from 1 in the program and from 0 in the frame: 4 becomes 3. The 9 in the
  // second call is outside the range and becomes 0.
  Eval("SetOutputFile('" + work.File("aus.html") + "', 4)");
  // The frame keeps the name in ANSI, so the expected path is converted the same way.
  EXPECT_EQ(frame->OutputFileName, hvUtf8ToAnsi(work.File("aus.html")));
  EXPECT_EQ(frame->OutputFileFormat, 3);
  Eval("SetOutputFile('x.txt', 9)");
  EXPECT_EQ(frame->OutputFileFormat, 0);
}

TEST_F(FrameHostServicesTest, MediaMembersOpenPlayAndFailCleanly) {
  // Three seconds of mono 8 kHz 16-bit PCM, written by Python's wave module,
  // not by our own idea of the format.  It opens and plays where there is
  // no sound device too: the medium is decoded all the same.
  const std::string python = PythonWithModules("wave");
  // A Python without the wave module fails this test instead of skipping it, unlike the ODBC
  // tests.
  ASSERT_FALSE(python.empty()) << "python3 with wave is missing (scripts/setup installs it)";
  // 24000 samples at 8000 a second are three seconds, long enough for the tone still to be playing
  // when the state is read. The sign changes every 8 samples, so one wave is 16 samples long: 8000
  // / 16 = 500 Hz.
  const char* const tone =
      "import sys, wave\n"
      "w = wave.open(sys.argv[1], 'wb')\n"
      "w.setnchannels(1)\n"
      "w.setsampwidth(2)\n"
      "w.setframerate(8000)\n"
      "w.writeframes(b''.join((8000 if (i // 8) % 2 == 0 else -8000).to_bytes(2, 'little', signed=True)"
      " for i in range(24000)))\n"
      "w.close()\n";
  std::string made;
  ASSERT_EQ(RunPythonScript(python, work.File("ton.py"), tone, {work.File("ton.wav")}, made), 0) << made;
  // Begins like a WAV file but has no sound in it, so opening the file works and decoding it must
  // fail.
  WriteTestFile(work.File("kaputt.wav"), "RIFF kein Medium");
  // The path is captured by value, because the push step runs later, when this function's local
  // variable is gone.
  const auto file = [&](const char* name) {
    const std::u16string path = hvUtf8ToWide(work.File(name));
    return [path](TUserStackBuilder& a) { a.PushText(path); };
  };
  const auto none = [](TUserStackBuilder&) {};
  // The player's state after the call: "playing", "paused" or "stopped".
  const auto state = [&] {
    const auto* player = frame->findChild<TQelMediaPlayer*>();
    if (player == nullptr) return "stopped";
    return player->Playing() ? "playing" : player->Paused() ? "paused" : "stopped";
  };
  // One sequence on one player: each row starts in the state the row before has left, so the order
  // is part of the test. PauseMedia is a switch, which is why it appears as "paused" and, called
  // once more, as "playing".
  const struct {
    const char* what;
    int32_t member;
    std::function<void(TUserStackBuilder&)> push;
    const char* result;
    const char* state;
  } cases[] = {
      {"StopMedia without a medium", 40, none, "I:0", "stopped"},
      {"PauseMedia without a medium", 42, none, "-", "stopped"},
      {"PlayMedia, missing file", 10, file("fehlt.wav"), "I:-1", "stopped"},
      {"PlayMedia, no medium", 10, file("kaputt.wav"), "I:-1", "stopped"},
      {"PlayMedia, the tone", 10, file("ton.wav"), "I:0", "playing"},
      {"PauseMedia", 42, none, "-", "paused"},
      // A paused medium resumes, whatever file is named.
      {"PlayMedia while paused", 10, file("fehlt.wav"), "I:0", "playing"},
      {"PauseMedia again", 42, none, "-", "paused"},
      {"PauseMedia resumes", 42, none, "-", "playing"},
      {"PlayMedia, the tone anew", 10, file("ton.wav"), "I:0", "playing"},
      {"StopMedia", 40, none, "I:0", "stopped"},
      {"PlayMedia after a stop, no medium", 10, file("kaputt.wav"), "I:-1", "stopped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Call leaves a host error behind first, so the checks for 0 and "" below also show that the
    // media members clear it, even when they answer -1.
    const Answer answer = Call(c.member, c.push, false, std::nullopt);
    EXPECT_EQ(answer.result, c.result);
    // A medium that cannot be played is the program's answer, not an
    // error of the call.
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.errorNumber, 0);
    EXPECT_EQ(answer.errorText, "");
    // Both sides are C strings; EXPECT_STREQ compares their characters where EXPECT_EQ would
    // compare the pointers.
    EXPECT_STREQ(state(), c.state);
  }
}

}  // namespace
