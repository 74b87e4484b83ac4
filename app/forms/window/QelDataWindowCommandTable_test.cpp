// The data window's commands 1001 to 1038: each through the window's
// dispatcher, from a compiled program on the window's "DataWnd" object by
// its English and German names, and through the host library's members 44
// to 81, in browse, edit and append, in a modal run and in a dialog run,
// with a recording flow standing in for the modal runs; then the edge
// cases of single commands.
#include "app/forms/window/QelDataWindowCommandTable.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <optional>
#include <variant>

#include "app/forms/controls/QelPageControl.h"
#include "app/forms/controls/QelTabSheet.h"
#include "app/forms/window/QelDataWindowPages.h"
#include "app/forms/window/testsupport/DataWindowCommandCases.h"
#include "app/forms/window/testsupport/DataWindowFixture.h"
#include "app/shell/model/QelHostCalls.h"
#include "app/shell/model/QelHostFrame.h"
#include "app/shell/model/QelHostLibrary.h"
#include "app/shell/model/QelMessenger.h"
#include "app/shell/model/QelProject.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "foundation/hvCodePage.h"
#include "language/scanner/UserStackBuilder.h"

namespace {

using namespace QelDataWindowCommandCases;

// Puts an element of 300 by 60 mask units on the page; the default top gives 24 to 84. The page
// takes ownership, and the returned reference lets the caller set fields of the concrete kind,
// such as Caption.
template <typename T>
T& Add(TQelMaskPage& page, const std::string& name, int top = 24) {
  auto element = std::make_unique<T>();
  element->Name = name;
  element->Left = 24;
  element->Top = static_cast<int16_t>(top);
  element->Right = 324;
  element->Bottom = static_cast<int16_t>(top + 60);
  // Taken before the move, since the pointer is null afterwards; the element itself stays at its
  // address.
  T& e = *element;
  page.AddElement(std::move(element));
  return e;
}

// Hands the page to the mask and returns a reference to it, which stays usable as long as the mask
// keeps the page.
TQelMaskPage& AddPage(TQelMask& mask, const std::string& caption) {
  auto page = std::make_unique<TQelMaskPage>();
  page->Width = 1200;
  page->Height = 800;
  page->Caption = caption;
  page->Color = 0xFF000000u;
  TQelMaskPage& p = *page;
  mask.AddPage(std::move(page));
  return p;
}

// Four pages, the third the table page; a label on the first.
void FourPages(TQelMask& mask) {
  mask.CreateStandardFormats();
  mask.ShowTabs = -1;
  Add<TQelLabelElement>(AddPage(mask, "Adresse"), "Titel").Caption = "Kunde";
  AddPage(mask, "Konto");
  AddPage(mask, "Tabelle");
  AddPage(mask, "Notizen");
  // Counted from 0, so 2 is the page that programs call 3; showing it makes GetView answer 2.
  mask.TablePage = 2;
}

// The modal runs and the editing flow as the controller will offer them,
// recording what the commands ask of them.
class RecordingFlow : public IQelDataWindowFlow {
 public:
  explicit RecordingFlow(TQelDataWindow& window) : window_(window) {}
  // The test sets running and dialog by hand. RunModal does not touch them, so a recorded run is
  // over at once and the next command is not taken for a nested one.
  bool ModalRunning() override { return running; }
  bool DialogRun() override { return dialog; }
  bool RunModal(int32_t mode, const std::string& comment) override {
    // Logged before a possible abort, so an aborted run still leaves its trace. The comment
    // arrives in ANSI and is turned into UTF-8 for comparing with the literals.
    log += "run " + std::to_string(mode) + " " + hvAnsiToUtf8(comment) + ";";
    if (abortRun) Abort();
    // An empty list of answers counts as cancelled, which also keeps Next from reading the front
    // of an empty vector.
    return confirm.empty() ? false : Next();
  }
  // Records the end but leaves running set, so a test can send several closing commands into the
  // same run.
  void EndModal(bool confirmed) override { log += std::string("end ") + (confirmed ? "ok" : "cancel") + ";"; }
  void EndDialog() override { log += "dialog ok;"; }
  void SetEditMode(bool on) override {
    log += std::string("edit ") + (on ? "on" : "off") + ";";
    // The abort comes before the flag is written, so EditMode keeps its old value.
    if (abortRun) Abort();
    // The command reads this flag to work out the opposite state, so it must be stored for a
    // second toggle to switch back.
    window_.EditMode = on;
  }
  void SetAppendMode(bool on) override {
    log += std::string("append ") + (on ? "on" : "off") + ";";
    window_.AppendMode = on;
  }
  void PostPending() override {
    log += "post;";
    // Counts the failures down: with 2 the first two posts raise and the third goes through.
    if (failPosts > 0) {
      --failPosts;
      throw EDatabaseError("Feld Name muss einen Wert haben");
    }
  }

  bool running = false, dialog = false, abortRun = false;
  int failPosts = 0;
  // By default every run is confirmed. Several answers are used in order, and the last one
  // repeats: {true, false} gives true, then false from there on.
  std::vector<bool> confirm{true};
  std::string log;

 private:
  bool Next() {
    const bool answer = confirm.front();
    // The last answer is kept, so the vector does not become empty here.
    if (confirm.size() > 1) confirm.erase(confirm.begin());
    return answer;
  }
  TQelDataWindow& window_;
};

// Indexed by Mode, so the order must follow that enum.
const char* const kModeNames[] = {"browse", "edit", "append", "modal run", "dialog run"};
// The two middle paths both compile a program call and differ just in the name used; the outer two
// pass a hand-built argument frame.
enum Path { kDispatcher, kEnglish, kGerman, kHostLibrary };

// The frame as the host library sees it: the window under test is the
// current data window; nothing else is asked of it here.
class CurrentWindowFrame : public TQelHostFrame {
 public:
  TQelOpenTable* FindTableByName(const std::string&) override { return nullptr; }
  void AddHint(const std::string&) override {}
  void Beep() override {}
  // Points at the window of the round in progress and is null between rounds.
  TQelCommandTarget* CurrentDataWindow() override { return window; }
  void RequestClose() override {}
  void ShowRuntimeError(const EEasyRuntime&) override {}
  bool UserMode() const override { return false; }
  bool ChooseProcedure(TVlnEasyModule&, std::string&, bool&) override { return false; }
  void SetDebugging(bool) override {}
  TQelCommandTarget* window = nullptr;
};

// Answers OK and keeps the text, so a question from the host library does not block the run but
// shows up in asked, which the test expects to be empty.
class RecordingMessenger : public TQelMessenger {
 public:
  int Ask(const std::string& text, const std::string& caption, int, int) override {
    asked.push_back(caption + ": " + text);
    return kQelAnswerOK;
  }
  std::vector<std::string> asked;
};

class DataWindowCommandTest : public DataWindowTest {
 protected:
  // Both objects sit behind pointers, so returning a Setup by value does not move them, and the
  // window's Flow pointer and the flow's reference stay valid.
  struct Setup {
    std::unique_ptr<TQelDataWindow> window;
    std::unique_ptr<RecordingFlow> flow;
  };

  // Builds a shown window on the four-page form with its data open, its script object registered
  // and a recording flow attached. Modes other than kEdit and kAppend open it in browse; the run
  // flags are left to the caller.
  Setup Open(Mode mode) {
    Setup s;
    s.window = NewWindow();
    TQelMask mask;
    FourPages(mask);
    s.window->LoadForm(WriteForm(mask));
    // The form's class is registered once; every later window of the form
    // only registers its object.
    if (!classRegistered_) classRegistered_ = s.window->RegisterFormClass() > 0;
    s.window->OpenDataSets();
    s.window->RegisterScriptObject();
    s.flow = std::make_unique<RecordingFlow>(*s.window);
    s.window->Flow = s.flow.get();
    s.window->show();
    VlnDataSet::TVlnTable& table = *s.window->MainTable();
    if (mode == kEdit) {
      // Flag and table state are set directly and not through the flow, so the log is still empty
      // when the command under test starts.
      s.window->EditMode = true;
      table.Edit();
    } else if (mode == kAppend) {
      s.window->AppendMode = true;
      table.Append();
    }
    return s;
  }

  // Writes the arguments as program text: "c" and 0 become ("c", 0), and no arguments give no
  // parentheses at all. Quotation marks are not escaped, so the texts must not hold one.
  static std::string ProgramArgs(const std::vector<Arg>& args) {
    if (args.empty()) return "";
    std::string text = "(";
    for (size_t i = 0; i < args.size(); ++i) {
      if (i > 0) text += ", ";
      if (const auto* n = std::get_if<int64_t>(&args[i]))
        text += std::to_string(*n);
      else
        text += "\"" + std::get<std::string>(args[i]) + "\"";
    }
    return text + ")";
  }

  bool classRegistered_ = false;

  // "I:<n>", "S:<text>", or "E:" and the error's text.
  std::string EvaluateText(const std::string& expression, TQelDataWindow& window) {
    // The expression is converted to ANSI for the compiler. Any value that is not a string is read
    // from Num, so ask for texts and whole numbers here; the prefix lets a test tell an error from
    // a result.
    try {
      TVlnVariant value;
      scripting.Evaluate(window.ScriptObject(), hvUtf8ToAnsi(expression), value, nullptr);
      if (value.VType == ValueType::String) return "S:" + hvWideToUtf8(value.Str);
      return "I:" + std::to_string(value.Num);
    } catch (const std::exception& e) {
      return std::string("E:") + e.what();
    }
  }

  // Turns the placeholders of the case table into numbers. The current record is 1 after opening,
  // but 0 in append, where the new record has no number yet; kModeValue relies on Mode counting
  // browse 0, edit 1, append 2, as command 1016 does.
  static int64_t Expected(int64_t result, Mode mode) {
    if (result == kCurrent) return mode == kAppend ? 0 : 1;
    if (result == kModeValue) return mode;
    return result;
  }
};

// The window as the frame hands it to the host library.
class WindowTarget : public TQelCommandTarget {
 public:
  // Adapts the window's dispatcher, which reports its status through a reference, to the target
  // interface, which returns it.
  explicit WindowTarget(TQelDataWindow& window) : window_(window) {}
  int16_t ExecuteCommand(int32_t kind, int32_t number, TUserStackBuilder* frame, bool execute) override {
    int16_t status = 0;
    window_.ExecuteCommand(kind, number, status, frame, execute);
    return status;
  }

 private:
  TQelDataWindow& window_;
};

// Runs each case in the five modes and on up to four paths, with a new window per round because a
// command may close it, turn its page or change its data. Result, flow log, window state and
// message boxes are then compared with the table.
TEST_F(DataWindowCommandTest, EveryCommandByEveryPathInEachModeAndRun) {
  {
    // Find needs this index. It is built in a block of its own, so the table is closed again
    // before the first window opens it.
    auto table = NewTable();
    table->Open();
    table->AddIndex("ByName", "Name", 0);
    table->Close();
  }
  // One case for each number from 1001 to 1038; a command added without a case fails here.
  ASSERT_EQ(std::size(kCases), 38u);
  TQelProject project;
  CurrentWindowFrame hostFrame;
  RecordingMessenger hostMessages;
  TQelHostLibrary host(project, scripting, hostFrame, hostMessages);
  for (const Case& c : kCases) {
    for (Mode mode : {kBrowse, kEdit, kAppend, kModalRun, kDialogRun}) {
      // Find moves off the inserted record only when that may be left.
      if (c.id == 1033 && (mode == kEdit || mode == kAppend)) continue;
      // Some commands act differently inside a run. When an entry is found, its result, flow log
      // and state replace those of the case.
      const InRun* run = InRunOf(c.id, mode);
      for (Path path : {kDispatcher, kEnglish, kGerman, kHostLibrary}) {
        if (path == kGerman && c.german == nullptr) continue;
        const char* name = path == kGerman ? c.german : c.english;
        const char* pathNames[] = {"dispatcher", "program", "program", "host library member"};
        // The library's members run parallel to the commands: 1001 is member 44 and 1038 is member
        // 81.
        SCOPED_TRACE(std::to_string(c.id) + " " + kModeNames[mode] + " " + pathNames[path] + " " +
                     (path == kHostLibrary ? std::to_string(c.id - kQelFirstDataWindowCommand + 44) : name));
        ScopedMessageAnswers answers;
        // Both kinds of run start on a browsing window; the flags set next are what makes them
        // runs.
        Setup s = Open(mode == kEdit ? kEdit : mode == kAppend ? kAppend : kBrowse);
        s.flow->running = mode == kModalRun;
        s.flow->dialog = mode == kDialogRun;
        TQelDataWindow& window = *s.window;
        WindowTarget target(window);
        hostFrame.window = &target;
        int64_t result = 0;
        std::string error;
        if (path == kDispatcher || path == kHostLibrary) {
          TUserStackBuilder frame;
          frame.NewFrame();
          // A mark in the result slot: if -77 is still there afterwards, the command wrote no
          // result, which a 0 could not show.
          frame.PushInt64(-77);
          // The dispatcher path names the window's object, while the library path passes 0 and
          // finds the window through the host frame.
          frame.PushInt64(path == kDispatcher ? window.ScriptObject() : 0);
          PushArgs(frame, c.args);
          // Starts at a value that is not success, so the 0 expected below must have been written
          // by the call.
          int16_t status = 5;
          if (path == kDispatcher) {
            window.ExecuteCommand(0, c.id, status, &frame, true);
            if (status != 0) error = window.LastErrorText();
          } else {
            host.CallHostFunction(235, c.id - kQelFirstDataWindowCommand + 44, status, &frame, true);
            // The program asks the library's member 0 for the reason.
            if (status != 0) error = hvWideToUtf8(host.HostErrorText());
          }
          // Entry 0 is the slot pushed first, the one holding the mark.
          result = frame.Entry(0)->Integer;
          if (c.available) {
            EXPECT_EQ(status, 0);
            if (c.result == kNoResult) {
              EXPECT_EQ(result, -77) << "a procedure writes no result";
            }
          } else {
            // An unavailable command has to give a negative status; its text is checked further
            // down, for the program paths too.
            EXPECT_LT(status, 0);
          }
        } else {
          const std::string call = std::string(name) + ProgramArgs(c.args);
          // Procedures have no value to evaluate, so they run as a statement, as do unavailable
          // commands, where just the error text matters. Value commands go through Evaluate.
          if (c.result == kNoResult || !c.available) {
            try {
              scripting.ExecuteStatement(window.ScriptObject(), hvUtf8ToAnsi(call), nullptr);
            } catch (const std::exception& e) {
              error = e.what();
            }
          } else {
            TVlnVariant value;
            try {
              scripting.Evaluate(window.ScriptObject(), hvUtf8ToAnsi(call), value, nullptr);
              result = value.Num;
            } catch (const std::exception& e) {
              error = e.what();
            }
          }
        }
        // The target lives for this round alone, so the host frame must not keep its address.
        hostFrame.window = nullptr;
        EXPECT_EQ(hostMessages.asked, std::vector<std::string>{}) << "the library found the window";
        if (!c.available) {
          EXPECT_NE(error.find(kNotAvailable), std::string::npos) << error;
          // What follows checks effects, and an unavailable command is judged by its message
          // alone.
          continue;
        }
        EXPECT_EQ(error, "");
        const int64_t expected = run != nullptr ? run->result : c.result;
        if (expected == kUntouched) {
          // A program sees the empty result.
          EXPECT_EQ(result, path == kEnglish || path == kGerman ? 0 : -77);
        } else if (expected != kNoResult) {
          // The run modes are mapped back to browse, as they were when the window was opened.
          EXPECT_EQ(result, Expected(expected, mode == kEdit ? kEdit : mode == kAppend ? kAppend : kBrowse));
        }
        std::string flow = run != nullptr ? run->flow : c.flow;
        const size_t star = flow.find('*');
        // The star stands for the state a toggle asks for. 1007 turns edit off if the window was
        // opened in edit and on otherwise; the other toggle does the same with append.
        if (star != std::string::npos)
          flow.replace(star, 1, (c.id == 1007 ? mode == kEdit : mode == kAppend) ? "off" : "on");
        EXPECT_EQ(s.flow->log, flow);
        const char* state = run != nullptr ? run->state : c.state;
        // An empty state in the table means that the window must look as it did at the start.
        EXPECT_EQ(DataWindowCommandState(window), *state != 0 ? std::string(state) : kStart);
        std::vector<std::string> asked;
        for (const TQelMessageRequest& r : answers.Asked())
          asked.push_back(r.caption.toStdString() + ": " + r.text.toStdString());
        // FindNext shows the platform's plain box, titled with the program.
        const std::string plain = QApplication::applicationName().toStdString() + ": easy function not yet implemented";
        // 1035 alone may show a box; in the other cases an unexpected message fails the
        // comparison.
        EXPECT_EQ(asked, c.id == 1035 ? std::vector<std::string>{plain} : std::vector<std::string>{});
      }
    }
  }
}

// Results of the modal commands when cancelled, and nothing at all while
// a mode runs (modes do not nest).
TEST_F(DataWindowCommandTest, ModalCommandsCancelledAndWhileAModeRuns) {
  // Each entry is sent twice to one window: first with a cancelling flow, then with a mode marked
  // as running. The comment "c" returns in the log and proves that the argument got through.
  struct ModalCase {
    int32_t id;
    std::vector<Arg> args;
    int64_t cancelled;  // kNoResult: a procedure
    const char* log;
  } cases[] = {
      {1005, {std::string("c")}, 0, "run 4 c;"},
      {1006, {std::string("c")}, kNoResult, "run 0 c;"},
      {1008, {std::string("c")}, kNoResult, "run 1 c;"},
      {1009, {std::string("c")}, 0, "run 6 c;"},
      {1010, {std::string("c")}, 0, "run 7 c;"},
      {1013, {std::string("c")}, 0, "run 5 c;"},
      {1014, {std::string("c"), int64_t{0}}, 0, "run 10 c;"},
      {1019, {std::string("c")}, 1, "run 9 c;"},  // the current record, confirmed or not
      {1021, {std::string("c")}, 0, "run 8 c;"},
  };
  for (const ModalCase& c : cases) {
    SCOPED_TRACE(c.id);
    ScopedMessageAnswers answers;
    Setup s = Open(kBrowse);
    s.flow->confirm = {false};
    const Call cancelled = Dispatch(*s.window, c.id, c.args);
    EXPECT_EQ(cancelled.status, 0);
    // The procedures leave the mark alone; 1019 still reports record 1, as it does not ask whether
    // the run was confirmed.
    EXPECT_EQ(cancelled.result, c.cancelled == kNoResult ? -77 : c.cancelled);
    EXPECT_EQ(s.flow->log, c.log);
    // Emptied so that the nested call can be shown to reach no run at all.
    s.flow->log.clear();
    s.flow->running = true;
    const Call nested = Dispatch(*s.window, c.id, c.args);
    EXPECT_EQ(nested.status, 0);
    // Both values are right: 1009 writes a 0 of its own while a mode runs, the others leave the
    // mark.
    EXPECT_TRUE(nested.result == -77 || nested.result == 0) << nested.result;
    EXPECT_EQ(s.flow->log, "") << "no mode inside a mode";
  }
}

TEST_F(DataWindowCommandTest, EditRecStaysModalUntilThePostSucceedsOrTheUserCancels) {
  ScopedMessageAnswers answers;
  Setup s = Open(kBrowse);
  // Two refused posts and three confirmed runs: the loop must go round exactly three times.
  s.flow->failPosts = 2;
  s.flow->confirm = {true, true, true};
  const Call posted = Dispatch(*s.window, 1009, {std::string("Bitte")});
  EXPECT_EQ(posted.result, 1);
  EXPECT_EQ(s.flow->log, "run 6 Bitte;post;run 6 Bitte;post;run 6 Bitte;post;");
  // A box follows each refused post and none the third, hence two messages for three runs.
  ASSERT_EQ(answers.Asked().size(), 2u);
  EXPECT_EQ(answers.Asked()[0].caption.toStdString(), "Fehler");
  EXPECT_EQ(answers.Asked()[0].icon, miError);
  EXPECT_EQ(answers.Asked()[0].text.toStdString(), "Feld Name muss einen Wert haben.");

  s.flow->log.clear();
  s.flow->failPosts = 1;
  // Confirmed once, refused by the table, then cancelled: the result is 0 and the log ends with a
  // run, as no second post is tried.
  s.flow->confirm = {true, false};
  EXPECT_EQ(Dispatch(*s.window, 1009, {std::string("Bitte")}).result, 0);
  EXPECT_EQ(s.flow->log, "run 6 Bitte;post;run 6 Bitte;");
}

TEST_F(DataWindowCommandTest, ASilentAbortIsSwallowedAndOtherErrorsPassToTheProgram) {
  ScopedMessageAnswers answers;
  Setup s = Open(kBrowse);
  s.flow->abortRun = true;
  // The two commands lose the abort in different places: 1007 catches it in its own case, while
  // for 1005 it leaves the command and the window's dispatcher turns it into a quiet success.
  for (int32_t id : {1005, 1007}) {
    const Call call = Dispatch(*s.window, id, {std::string("x")});
    EXPECT_EQ(call.status, 0) << id;
    EXPECT_EQ(call.error, "") << id;
  }
  // A number beyond the 32-bit page number is refused, never cut to 2.
  const Call beyond = Dispatch(*s.window, 1027, {int64_t{4294967298}});
  // 4294967298 is 2^32 + 2, so a cut value would have shown page 2; the error names the number and
  // the first page stays.
  EXPECT_NE(beyond.error.find("4294967298"), std::string::npos) << beyond.error;
  EXPECT_EQ(s.window->PageControl()->currentIndex(), 0);
  EXPECT_NE(EvaluateText("SeiteAnzeigen(4294967298)", *s.window).find("4294967298"), std::string::npos);
  // The lower bound: -4294967295 is 1 - 2^32 and would be cut to 1. Page 1 is showing already, so
  // it is the error and not the page that proves the refusal.
  EXPECT_EQ(EvaluateText("SeiteAnzeigen(-4294967295)", *s.window).substr(0, 2), "E:");
  EXPECT_EQ(s.window->PageControl()->currentIndex(), 0);
}

TEST_F(DataWindowCommandTest, FindFindControlAndGetMode) {
  {
    auto table = NewTable();
    table->Open();
    table->AddIndex("ByName", "Name", 0);
    table->Close();
  }
  ScopedMessageAnswers answers;
  Setup s = Open(kBrowse);
  TQelDataWindow& w = *s.window;
  VlnDataSet::TVlnTable& table = *w.MainTable();
  // Found: the record's number, and it is current; not found and an
  // unknown index leave the record.
  EXPECT_EQ(EvaluateText("Suchen(\"ByName\", \"Berger\")", w), "I:2");
  // The search moved the window's own table, so the next failing searches can be seen to leave
  // record 2 alone.
  EXPECT_EQ(table.GetCurrentRecordNo(), 2);
  EXPECT_EQ(table.FieldByName("Name")->AsString(), "Berger");
  // "Zander" has no key at or after it in the index, so nothing is found; the "A" below does have
  // a following key and finds record 1.
  EXPECT_EQ(EvaluateText("Find(\"ByName\", \"Zander\")", w), "I:0");
  EXPECT_EQ(table.GetCurrentRecordNo(), 2);
  // An unknown index is reported as a status number in the result, not as an exception.
  EXPECT_EQ(EvaluateText("Find(\"Fehlt\", \"Albrecht\")", w), "I:" + std::to_string(kVlnStatusNoIndex));
  EXPECT_EQ(table.GetCurrentRecordNo(), 2);
  EXPECT_EQ(EvaluateText("Find(\"ByName\", \"A\")", w), "I:1") << "the nearest following key";

  // The control's object, which a program uses as the control.
  EXPECT_EQ(Dispatch(w, 1032, {std::string("Titel")}).result,
            QelMaskControlOf(w.FindControlByName("Titel"))->GetScriptObject());
  EXPECT_EQ(Dispatch(w, 1032, {std::string("Fehlt")}).result, 0);

  // A record inserted by a program is new also with append mode off.
  table.Append();
  // The table was put into insert directly, past the flow, so the mode must come from the table's
  // state.
  EXPECT_FALSE(w.AppendMode);
  EXPECT_EQ(EvaluateText("GibModus", w), "I:2");
  // The insertion has to go first, because it would outrank the edit flag and GetMode would still
  // answer 2.
  table.Cancel();
  w.EditMode = true;
  EXPECT_EQ(EvaluateText("GetMode", w), "I:1");
}

TEST_F(DataWindowCommandTest, ViewsAndPages) {
  ScopedMessageAnswers answers;
  Setup s = Open(kBrowse);
  TQelDataWindow& w = *s.window;
  // The steps build on one another: each starts from the page the one before left, so their order
  // is part of the test. An impossible view or page number leaves the state as it was.
  struct Step {
    const char* statement;
    const char* state;
  } steps[] = {
      {"SetzeSicht(3)", "page 1 view 1 tab 0,0,0,0 normal"},  // nothing
      {"ViewPage(2)", "page 2 view 1 tab 0,0,0,0 normal"},
      {"SetView(0)", "page 3 view 2 tab 0,0,0,0 normal"},  // to the table page
      {"SetView(0)", "page 2 view 1 tab 0,0,0,0 normal"},  // back to the form page shown last
      {"SetView(2)", "page 3 view 2 tab 0,0,0,0 normal"},
      {"SetView(1)", "page 2 view 1 tab 0,0,0,0 normal"},
      {"ViewPage(9)", "page 2 view 1 tab 0,0,0,0 normal"},
      {"ViewPage(0)", "page 2 view 1 tab 0,0,0,0 normal"},
      {"ViewNextPage", "page 3 view 2 tab 0,0,0,0 normal"},
      {"ViewNextPage", "page 4 view 1 tab 0,0,0,0 normal"},
      {"ViewNextPage", "page 4 view 1 tab 0,0,0,0 normal"},
      {"ViewFirstPage", "page 1 view 1 tab 0,0,0,0 normal"},
      {"ViewPrevPage", "page 1 view 1 tab 0,0,0,0 normal"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.statement);
    scripting.ExecuteStatement(w.ScriptObject(), step.statement, nullptr);
    EXPECT_EQ(DataWindowCommandState(w), step.state);
  }
  // A disabled page is shown by no command.
  w.PageControl()->Page(1)->SetQelEnabled(false);
  // The refused call returns the page still showing, 1, and raises no error.
  EXPECT_EQ(EvaluateText("ViewPage(2)", w), "I:1");
  scripting.ExecuteStatement(w.ScriptObject(), "ViewNextPage", nullptr);
  EXPECT_EQ(w.PageControl()->currentIndex(), 0) << "only the adjacent page";
  QelShowNextEnabledPage(w);
  // From index 0 the action passes the disabled index 1 and stops at 2; the way back passes it
  // again and ends at 0.
  EXPECT_EQ(w.PageControl()->currentIndex(), 2) << "the page action skips the disabled page";
  QelShowPriorEnabledPage(w);
  EXPECT_EQ(w.PageControl()->currentIndex(), 0);
  w.PageControl()->Page(3)->SetQelEnabled(false);
  // The last page, index 3, has just been disabled. The command does not fall back to index 2, the
  // last enabled one.
  scripting.ExecuteStatement(w.ScriptObject(), "ViewLastPage", nullptr);
  EXPECT_EQ(w.PageControl()->currentIndex(), 0) << "the last page only when it is enabled";

  // SetColor colours the first page.
  scripting.ExecuteStatement(w.ScriptObject(), "SetColor(255)", nullptr);
  EXPECT_EQ(w.PageControl()->Page(0)->GetColor(), 255u);
}

TEST_F(DataWindowCommandTest, AOnePageFormHasOnlyTheFormViewAndNoPagesToColour) {
  ScopedMessageAnswers answers;
  TQelMask mask;
  mask.CreateStandardFormats();
  Add<TQelLabelElement>(AddPage(mask, ""), "Titel").Caption = "Kunde";
  mask.TablePage = -1;
  // Set up by hand, as Open builds the four-page form. No flow is attached, because the commands
  // used here do not need one.
  auto window = NewWindow();
  window->LoadForm(WriteForm(mask));
  window->RegisterFormClass();
  window->OpenDataSets();
  window->RegisterScriptObject();
  EXPECT_EQ(EvaluateText("GetView", *window), "I:1");
  // View 2 needs a table page, and TablePage -1 says that there is none, so the request changes
  // nothing.
  scripting.ExecuteStatement(window->ScriptObject(), "SetView(2)", nullptr);
  EXPECT_EQ(EvaluateText("GetView", *window), "I:1");
  EXPECT_EQ(EvaluateText("ViewPage(1)", *window), "I:0") << "no page control";
  EXPECT_EQ(EvaluateText("SetColor(255)", *window).substr(0, 2), "E:");
}

TEST_F(DataWindowCommandTest, ClosingInAModalRunADialogRunAndOtherwise) {
  ScopedMessageAnswers answers;
  {
    Setup s = Open(kEdit);
    // The recording flow leaves this set after EndModal, so the three commands below all meet a
    // running mode.
    s.flow->running = true;
    Dispatch(*s.window, 1024, {});
    // The post must stand before the end; the other way round a refused post could no longer keep
    // the run open.
    EXPECT_EQ(s.flow->log, "post;end ok;");
    s.flow->log.clear();
    Dispatch(*s.window, 1001, {});
    EXPECT_EQ(s.flow->log, "end cancel;");
    EXPECT_TRUE(s.window->isVisible());
    // Now both flags are set, and the log shows that CloseWnd goes by the dialog first: there is
    // no separate post and no end of a mode.
    s.flow->dialog = true;
    s.flow->log.clear();
    Dispatch(*s.window, 1024, {});
    EXPECT_EQ(s.flow->log, "dialog ok;");
    EXPECT_TRUE(s.window->isVisible());
  }
  {
    // Outside a mode Cancel drops the pending change and closes the window
    // once the program has returned.
    Setup s = Open(kEdit);
    // The record is in edit with a changed name, so the cancel has something to undo: the state
    // returns to browse and the name to "Albrecht".
    VlnDataSet::TVlnTable& table = *s.window->MainTable();
    table.FieldByName("Name")->SetAsString("Geändert");
    Dispatch(*s.window, 1001, {});
    EXPECT_EQ(table.State(), dsBrowse);
    EXPECT_EQ(table.FieldByName("Name")->AsString(), "Albrecht");
    EXPECT_FALSE(s.window->isVisible());
    // The script object is the sign of an open window: above 0 while the close is still queued, 0
    // once it has run.
    EXPECT_GT(s.window->ScriptObject(), 0) << "not closed inside the command";
    // Delivers the queued close, which would otherwise not run within the test.
    QApplication::processEvents();
    EXPECT_EQ(s.window->ScriptObject(), 0) << "closed afterwards";
  }
}

TEST_F(DataWindowCommandTest, ReplaceFieldsCountsAndKeepsTheReasonOfAFailure) {
  ScopedMessageAnswers answers;
  Setup s = Open(kBrowse);
  TQelDataWindow& w = *s.window;
  // The result is the number of records changed. The current record shows 42 afterwards, so its
  // price was 21 before the doubling.
  EXPECT_EQ(EvaluateText("Ersetzen(\"Preis > 1\", \"Preis := Preis * 2\")", w), "I:2");
  EXPECT_EQ(w.MainTable()->FieldByName("Preis")->AsInteger(), 42) << "the table shows the new values";
  const Call bad = Dispatch(w, 1015, {std::string("Preis >"), std::string("Preis := 1")});
  // The failure is a result and not an error: the status stays 0, the program gets -1 and the
  // reason waits in the window's last error text.
  EXPECT_EQ(bad.status, 0);
  EXPECT_EQ(bad.result, -1);
  EXPECT_NE(w.LastErrorText().find("Fehler in der Filterbedingung Preis >"), std::string::npos) << w.LastErrorText();
  EXPECT_EQ(EvaluateText("ReplaceFields(\"Preis > 1\", \"Fehlt := 1\")", w), "I:-1");
  EXPECT_NE(w.LastErrorText().find("Fehler in der Ersetzungvorschrift Fehlt := 1"), std::string::npos)
      << w.LastErrorText();
  // Neither failed call changed the price: the first breaks on its condition, the second on its
  // assignment to an unknown field.
  EXPECT_EQ(w.MainTable()->FieldByName("Preis")->AsInteger(), 42);
}

}  // namespace
