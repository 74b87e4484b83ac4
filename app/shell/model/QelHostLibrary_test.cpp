// The host library ":QelGlobal": the call contract of its dispatcher and
// the members built so far, each called directly with an argument frame
// and, for a few, through a program of the real scripting session.
#include "app/shell/model/QelHostLibrary.h"

#include <gtest/gtest.h>

#include "app/shell/model/QelHostCalls.h"
#include "app/shell/model/QelHostMembers.h"
#include "app/shell/model/testsupport/ObjectModelFixtures.h"
#include "app/shell/testsupport/ScopedEnv.h"
#include "foundation/testsupport/TempDir.h"
#include "language/scanner/UserStackBuilder.h"
#include "platform/testsupport/DdeTestServerProcess.h"

namespace {

// Records the commands that reach it.
class RecordingWindow : public TQelCommandTarget {
 public:
  // Logs the number first and only then picks the answer, so a question for the reason (number 0)
  // leaves its own entry in Commands. Number 0 answers status 0 even while FailWith is set,
  // otherwise the reason of a failure could not be fetched.
  int16_t ExecuteCommand(int32_t, int32_t number, TUserStackBuilder* frame, bool) override {
    Commands.push_back(number);
    // Member 0 answers the reason of the last failure, as a window does.
    if (number == 0) {
      QelSetResultText(frame, Reason);
      return 0;
    }
    return FailWith;
  }
  std::vector<int32_t> Commands;
  // Status given for each command number other than 0; 0 stands for success, a negative number for
  // a refusal.
  int16_t FailWith = 0;
  std::u16string Reason;
};

// Holds one table "Kunden" with two indexes and two reports. Tests reach the library in two ways:
// Dispatch builds the argument frame itself and sees the raw status, while Eval runs an expression
// through the scripting session and sees its value as text ("I:" integer, "S:" string, "E:" error,
// "null" for no value).
class HostLibraryTest : public ObjectModelTest {
 protected:
  void SetUp() override {
    ObjectModelTest::SetUp();
    TQelProjectFamily& kunden = AddTable("Kunden", true, {"Kunden.inr", "Kunden.ID"});
    AddElement<TQelProjectReport>(kunden, "Liste", "Liste.ber");
    // No identifier: no object, its handle stays 0.
    AddElement<TQelProjectReport>(kunden, "2Liste", "Zwei.ber");
    // Comes after the table and its reports are added, because the tests need the script handles
    // of elements that exist at registration.
    Model().RegisterObjectModel();
  }

  // Filled by position, so the order of the fields matters to each row of the tables below. Texts
  // are pushed before integers whatever the member expects; a member that takes a text after an
  // integer needs a frame built by hand, as the dialog test does.
  struct Call {
    int32_t member;
    std::vector<std::u16string> texts;  // text arguments first...
    std::vector<int64_t> integers;      // ...then integer arguments
    bool textResult = false;
    bool execute = true;
  };
  // Dispatch fills either integer or text, depending on the kind of result asked for; the other
  // one keeps its default.
  struct Outcome {
    int16_t status = 0;
    int64_t integer = 0;
    std::string text;
  };
  // Lays the frame out as the library reads it: entry 0 takes the result, entry 1 is the global
  // object, and the arguments follow from entry 2. The result starts as -1 or as an empty text, so
  // a member that writes nothing can be told from one that answers 0; the reserved member 7 is
  // recognised by that -1.
  Outcome Dispatch(const Call& c) {
    TUserStackBuilder frame;
    frame.NewFrame();
    if (c.textResult)
      frame.PushTextRef(0, u"");
    else
      frame.PushInt64(-1);
    frame.PushInt64(Model().GlobalObject());
    for (const auto& t : c.texts) frame.PushText(t);
    for (int64_t i : c.integers) frame.PushInt64(i);
    Outcome o;
    // A value no case expects, so a call that forgets to write its status fails the comparison,
    // also with the execute flag clear, where 0 is due.
    o.status = 99;
    Model().Host().CallHostFunction(235, c.member, o.status, &frame, c.execute);
    if (c.textResult)
      o.text = hvWideToUtf8(frame.Entry(0)->Text);
    else
      o.integer = frame.Entry(0)->Integer;
    return o;
  }
  // Relies on "Kunden" being the first family added to the project.
  TQelProjectFamily& Kunden() { return project.GetFamily(0); }
};

// Types 0 and 1 both give the plain OK box. A type outside 0 to 4 is turned down before the
// messenger is asked: status -1, and the result entry still holds the -1 that Dispatch put there.
// The answers 1, 2, 6 and 7 are the Windows values for OK, Cancel, Yes and No.
TEST_F(HostLibraryTest, MessageAsksThroughTheMessenger) {
  struct Case {
    int64_t type;
    int answer;
    int16_t status;
    int64_t result;
    int buttons, icon;  // -1: nothing asked
  };
  const std::vector<Case> cases = {
      {0, kQelAnswerOK, 0, 1, kQelButtonsOK, kQelIconInformation},
      {1, kQelAnswerOK, 0, 1, kQelButtonsOK, kQelIconInformation},
      {2, kQelAnswerCancel, 0, 2, kQelButtonsOKCancel, kQelIconWarning},
      {3, kQelAnswerYes, 0, 6, kQelButtonsYesNo, kQelIconQuestion},
      {4, kQelAnswerNo, 0, 7, kQelButtonsYesNoCancel, kQelIconQuestion},
      {5, kQelAnswerOK, -1, -1, -1, -1},
      {-1, kQelAnswerOK, -1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    messages.Asked.clear();
    messages.Answer = c.answer;
    const Outcome o = Dispatch({1, {u"Grüße", u"Titel"}, {c.type}});
    EXPECT_EQ(o.status, c.status) << c.type;
    EXPECT_EQ(o.integer, c.result) << c.type;
    // Leaves the row before Asked[0] is read, since nothing was recorded for a refused type.
    if (c.buttons < 0) {
      EXPECT_TRUE(messages.Asked.empty()) << c.type;
      continue;
    }
    // ASSERT and not EXPECT: the lines below index the first entry, which must exist.
    ASSERT_EQ(messages.Asked.size(), 1u) << c.type;
    EXPECT_EQ(messages.Asked[0].text, "Grüße");
    EXPECT_EQ(messages.Asked[0].caption, "Titel");
    EXPECT_EQ(messages.Asked[0].buttons, c.buttons) << c.type;
    EXPECT_EQ(messages.Asked[0].icon, c.icon) << c.type;
  }
  // Through a program: the answer is the function's value; Caption and
  // Type may be left out.
  messages.Answer = kQelAnswerYes;
  EXPECT_EQ(Eval("Message('Weiter?', 'Frage', 3)"), "I:6");
  messages.Asked.clear();
  messages.Answer = kQelAnswerOK;
  // With Type left out the box is the same as for type 0, and the missing Caption arrives as an
  // empty text.
  EXPECT_EQ(Eval("Message('Nur Text')"), "I:1");
  ASSERT_EQ(messages.Asked.size(), 1u);
  EXPECT_EQ(messages.Asked[0].caption, "");
  EXPECT_EQ(messages.Asked[0].buttons, kQelButtonsOK);
}

// The RGB rows show that each part is cut to its low byte: 300 becomes 44, -1 becomes 255, 256
// becomes 0 and 511 becomes 255. The parts are then put together as red + 256 * green + 65536 *
// blue, so RGB(1, 2, 3) is 1 + 512 + 196608 = 197121.
TEST_F(HostLibraryTest, MembersAnswerWithTheirStatus) {
  const int32_t element = Kunden().GetElement(0).ScriptObject;
  const int32_t index = Kunden().GetIndexObject(1);
  // A handle of 0 means no object and is an error case of its own in the table; with it the rows
  // for the element and the index would test the wrong thing.
  ASSERT_GT(element, 0);
  ASSERT_GT(index, 0);
  struct Case {
    const char* what;
    Call call;
    int16_t status;
    int64_t integer;     // for integer results
    std::string text;    // for text results
    // Compared apart from the status because the two can differ: the complete name of an index
    // answers status -44 and leaves an error text, while the host error number stays 0.
    int32_t errorNumber;
    std::string errorText;
  };
  const std::string notAvailable = "Diese Funktion ist noch nicht verfügbar";
  const std::vector<Case> cases = {
      {"RGB(300, 0, 0)", {8, {}, {300, 0, 0}}, 0, 44, "", 0, ""},
      {"RGB(1, 2, 3)", {8, {}, {1, 2, 3}}, 0, 197121, "", 0, ""},
      {"RGB(-1, 256, 511)", {8, {}, {-1, 256, 511}}, 0, 255 + 65536 * 255, "", 0, ""},
      {"Projekt", {30, {}, {}}, 0, Model().ProjectObject(), "", 0, ""},
      {"GetFileName(element)", {33, {}, {element}, true}, 0, 0, dir.File("Liste.ber"), 0, ""},
      {"GetFileName(index)", {33, {}, {index}, true}, 0, 0, "Kunden.ID", 0, ""},
      {"GetFileName(0)", {33, {}, {0}, true}, -135, 0, "", 135, "Der Ausdruck verweist nicht auf ein gültiges Objekt"},
      {"GetFileName(table)", {33, {}, {Kunden().ScriptObject}, true}, -135, 0, "", 135,
       "Der Ausdruck verweist nicht auf ein gültiges Objekt"},
      {"GetCompleteObjectName(element)", {34, {}, {element}, true}, 0, 0, "Kunden.Liste", 0, ""},
      {"GetCompleteObjectName(index)", {34, {}, {index}, true}, -44, 0, "", 0, "<unknown type> -> ProjectElement"},
      {"BaseDir", {38, {}, {}, true}, 0, 0, dir.Path().string() + "/", 0, ""},
      {"reserved member 7", {7, {}, {}}, 0, -1, "", 0, ""},
      {"beyond the commands", {103, {}, {}}, 0, -1, "", 0, ""},
      {"execute flag clear", {2, {u"ls"}, {}, false, false}, 0, -1, "", 0, ""},
  };
  for (const Case& c : cases) {
    const Outcome o = Dispatch(c.call);
    EXPECT_EQ(o.status, c.status) << c.what;
    if (c.call.textResult)
      EXPECT_EQ(o.text, c.text) << c.what;
    else
      EXPECT_EQ(o.integer, c.integer) << c.what;
    EXPECT_EQ(Model().Host().HostErrorNumber(), c.errorNumber) << c.what;
    EXPECT_EQ(hvWideToUtf8(Model().Host().HostErrorText()), c.errorText) << c.what;
  }
  // Member 0 answers the last error's text; the next member clears it.
  Dispatch({33, {}, {0}, true});
  EXPECT_EQ(Dispatch({0, {}, {}, true}).text, "Der Ausdruck verweist nicht auf ein gültiges Objekt");
  Dispatch({8, {}, {1, 1, 1}});
  EXPECT_EQ(Dispatch({0, {}, {}, true}).text, "");
}

TEST_F(HostLibraryTest, FrameMembers) {
  Dispatch({16, {}, {}});
  EXPECT_EQ(frame.Beeps, 1);
  Dispatch({16, {}, {}, false, false});
  EXPECT_EQ(frame.Beeps, 1) << "nothing is done with the execute flag clear";
  Dispatch({35, {u"Zeile für die Hinweise"}, {}});
  EXPECT_EQ(frame.Hints, std::vector<std::string>{"Zeile für die Hinweise"});
  EXPECT_FALSE(Model().Host().EndProgram);
  EXPECT_EQ(Dispatch({41, {}, {}}).status, 0);
  EXPECT_TRUE(Model().Host().EndProgram);
}

// A form the frame cannot find is reported through the result -1 with status 0, so a program can
// test for it without running into a host error. The attempt still reaches the frame, which is why
// "activate:Kunden.Fehlt" is among the recorded calls.
TEST_F(HostLibraryTest, FormMembersReachTheFrame) {
  frame.MissingForm = "Kunden.Fehlt";
  frame.WindowObject = 77;
  EXPECT_EQ(Dispatch({5, {u"Kunden.Eingabe"}, {}}).integer, 0);
  EXPECT_EQ(Dispatch({5, {u"Kunden.Eingabe"}, {}}).integer, 0);
  EXPECT_EQ(Dispatch({9, {u"Kunden.Eingabe"}, {}}).integer, 0);
  const auto unknown = Dispatch({9, {u"Kunden.Fehlt"}, {}});
  EXPECT_EQ(unknown.integer, -1);
  EXPECT_EQ(unknown.status, 0);
  EXPECT_EQ(frame.OpenedForms, (std::vector<std::string>{"open:Kunden.Eingabe", "open:Kunden.Eingabe",
                                                         "activate:Kunden.Eingabe", "activate:Kunden.Fehlt"}));
  EXPECT_EQ(Dispatch({6, {u"Kunden.Eingabe", u"NameEdit"}, {}}).integer, 77);
  EXPECT_EQ(frame.FoundWindows, std::vector<std::string>{"Kunden.Eingabe|NameEdit"});
  // Nothing runs with the execute flag clear.
  Dispatch({5, {u"Kunden.Eingabe"}, {}, false, false});
  // Still the four calls from above; the fifth was made with the execute flag clear.
  EXPECT_EQ(frame.OpenedForms.size(), 4u);
}

// Several rows pin how arguments are adjusted on their way to the frame. The kind of SetOutputFile
// is passed on one lower (4 as 3, 2 as 1), and 0 and 9 both arrive as 0. A negative size of
// SetPrinter becomes 0. Execute waits for second argument 1 but not for 2, and an empty command
// line answers 1 without asking the frame at all, whereas an empty PlayMedia does reach it and
// answers -1.
TEST_F(HostLibraryTest, ServiceMembersReachTheFrameFromAProgram) {
  struct Case {
    const char* expression;
    std::string value;              // the expression's value
    std::vector<std::string> calls;  // what the frame was asked
  };
  frame.Printer = "Laser Büro";
  const std::vector<Case> cases = {
      {"Execute('\"/opt/mein prog/run\" -a b')", "I:0", {"execute:/opt/mein prog/run|-a b"}},
      {"Execute('/bin/prog eins zwei', 1)", "I:0", {"execute:/bin/prog|eins zwei|wait"}},
      {"Execute('/bin/prog', 2)", "I:0", {"execute:/bin/prog|"}},
      {"Execute('')", "I:1", {}},
      {"Execute('\"/ohne/ende')", "I:0", {"execute:/ohne/ende|"}},
      {"SetupPrinter()", "null", {"setup printer"}},
      {"ShowWait('Einen Moment')", "null", {"wait:Einen Moment"}},
      {"HideWait()", "null", {"wait done"}},
      {"SetOutputFile('aus.html', 4)", "null", {"output:aus.html|3"}},
      {"SetOutputFile('aus.txt', 2)", "null", {"output:aus.txt|1"}},
      {"SetOutputFile('aus.txt', 9)", "null", {"output:aus.txt|0"}},
      {"SetOutputFile('aus.txt', 0)", "null", {"output:aus.txt|0"}},
      {"SetPrinter('', 0, 0, 0, 0)", "null", {"printer:|0|0|0|0"}},
      {"SetPrinter('PDF', 2, 9, 2100, -5)", "null", {"printer:PDF|2|9|2100|0"}},
      {"GetCurrentPrinter()", "S:Laser Büro", {}},
      {"SetKey('ab1')", "null", {"keys:ab1"}},
      {"Dial('+49 30 1234', 'Büro')", "null", {"dial:+49 30 1234|Büro"}},
      {"PlayMedia('klang.wav')", "I:0", {"play:klang.wav"}},
      {"PlayMedia('')", "I:-1", {"play:"}},
      {"PauseMedia()", "null", {"pause"}},
      {"StopMedia()", "null", {"stop"}},
  };
  for (const Case& c : cases) {
    // The whole list is compared, so calls of the row before must be gone.
    frame.Calls.clear();
    EXPECT_EQ(Eval(c.expression), c.value) << c.expression;
    EXPECT_EQ(frame.Calls, c.calls) << c.expression;
  }
  // A program that does not start answers 1.
  frame.StartsPrograms = false;
  EXPECT_EQ(Eval("Execute('/fehlt')"), "I:1");
  // A printer name is cut to 255 characters.
  frame.Calls.clear();
  // The four numbers are left out here and reach the frame as 0.
  Eval("SetPrinter('" + std::string(300, 'p') + "')");
  EXPECT_EQ(frame.Calls, std::vector<std::string>{"printer:" + std::string(255, 'p') + "|0|0|0|0"});
}

// The frame knows relation 7 and fails for relation 9. The two kinds of failure look different to
// a program: an unknown table gives the value -1 with host error 88 and the expression goes on,
// while an exception from the frame ends the expression with an error and sets host error 135.
TEST_F(HostLibraryTest, ImportODBCFindsItsTable) {
  frame.ImportRelation = 7;
  frame.FailingRelation = 9;
  struct Case {
    std::string expression;
    std::string value;
    int32_t errorNumber;
    std::string errorText;
  };
  const std::vector<Case> cases = {
      {"ImportODBC(7, 'Quelle', 'ich', 'geheim', 'SELECT * FROM t')", "I:0", 0, ""},
      {"ImportODBC(8, 'Quelle', '', '', 'SELECT 1')", "I:-1", 88, "Tabelle \"8\" nicht gefunden"},
      {"ImportODBC(0, 'Quelle', '', '', 'SELECT 1')", "I:-1", 88, "Tabelle \"0\" nicht gefunden"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Eval(c.expression), c.value) << c.expression;
    EXPECT_EQ(Model().Host().HostErrorNumber(), c.errorNumber) << c.expression;
    EXPECT_EQ(hvWideToUtf8(Model().Host().HostErrorText()), c.errorText) << c.expression;
  }
  // Looks at the first call because Calls is not cleared between the rows. The password does go to
  // the frame, which needs it to connect.
  EXPECT_EQ(frame.Calls.front(), "odbc:7|Quelle|ich|geheim|SELECT * FROM t");
  // A failing import is the call's error; the host error does not carry
  // the password.
  const std::string failed = Eval("ImportODBC(9, 'Quelle', 'ich', 'geheim', 'SELECT 1')");
  // Finding "E:" at position 0 tests for the prefix alone, so the wording of the script error is
  // left open.
  EXPECT_EQ(failed.rfind("E:", 0), 0u) << failed;
  EXPECT_EQ(Model().Host().HostErrorNumber(), 135);
  EXPECT_EQ(hvWideToUtf8(Model().Host().HostErrorText()), "Verbindung zu Quelle fehlgeschlagen");
}

TEST_F(HostLibraryTest, ClipboardMembers) {
  frame.Clipboard = "alt";
  EXPECT_EQ(Eval("CopyStrToClipboard('Grüße')"), "null");
  EXPECT_EQ(frame.Clipboard, "Grüße");
  Eval("AddStrToClipboard(' und mehr')");
  EXPECT_EQ(frame.Clipboard, "Grüße und mehr");
}

// Pins that the var argument changes when the dialog is confirmed and keeps its old text when it
// is cancelled, even though the frame has an answer ready in both cases. Input takes the prompt
// before the caption, but the frame records the caption first.
TEST_F(HostLibraryTest, DialogMembersFillTheirVarArgument) {
  // Arguments in order; a text given as var takes what the dialog answers.
  struct Arg {
    std::u16string text;
    int64_t integer = 0;
    bool isText = true;
    // Read for text arguments alone; an integer argument is pushed as a plain value whatever this
    // says.
    bool var = false;
  };
  struct Case {
    const char* what;
    int32_t member;
    std::vector<Arg> args;
    bool confirm;
    std::string answer;
    int64_t result;
    // For ChoosePicture this holds the filter made from the bits of FileType: 2 + 32 + 64 = 98
    // selects bmp, gif and jpeg, and 126 = 2 + 4 + 8 + 16 + 32 + 64 selects all six kinds. A
    // filter ends with a bar of its own, so two bars stand before the file name.
    std::string call;
    std::string var;  // the var argument afterwards
  };
  const std::vector<Case> cases = {
      {"Input confirmed, masked", 4, {{u"Kennwort?"}, {u"Anmeldung"}, {u"", 1, false}, {u"vorher", 0, true, true}},
       true, "geheim", 1, "input:Anmeldung|Kennwort?|*|vorher", "geheim"},
      {"Input cancelled", 4, {{u"Name?"}, {u"Titel"}, {u"", 0, false}, {u"vorher", 0, true, true}}, false, "x", 0,
       "input:Titel|Name?||vorher", "vorher"},
      {"ChoosePicture bmp, gif and jpeg", 17, {{u"Bild"}, {u"", 2 + 32 + 64, false}, {u"/alt/a.bmp", 0, true, true}},
       true, "/neu/b.gif", 1,
       "picture:Bild|Bitmaps (bmp)|*.bmp|GIF (gif)|*.gif|JPEG (jpg, jpeg)|*.jpg;*.jpeg||/alt/a.bmp", "/neu/b.gif"},
      {"ChoosePicture all", 17, {{u"Bild"}, {u"", 126, false}, {u"", 0, true, true}}, false, "", 0,
       "picture:Bild|Bitmaps (bmp)|*.bmp|Compuserve (pcx)|*.pcx|Wave (wav)|*.wav|Windows Meta-Datei (wmf)|*.wmf|"
       "GIF (gif)|*.gif|JPEG (jpg, jpeg)|*.jpg;*.jpeg||",
       ""},
      {"ChooseFile", 18, {{u"Datei"}, {u"Text|*.txt|"}, {u"/a/b.txt", 0, true, true}}, true, "/a/c.txt", 1,
       "file:Datei|Text|*.txt||/a/b.txt", "/a/c.txt"},
      {"ChooseFolder adds the delimiter", 19, {{u"Ordner"}, {u"/tmp", 0, true, true}}, true, "/home/ich", 1,
       "folder:Ordner|/tmp", "/home/ich/"},
      {"ChooseFolder root", 19, {{u"Ordner"}, {u"", 0, true, true}}, true, "/", 1, "folder:Ordner|", "/"},
      {"ChooseFolder cancelled", 19, {{u"Ordner"}, {u"/tmp", 0, true, true}}, false, "/x", 0, "folder:Ordner|/tmp",
       "/tmp"},
  };
  for (const Case& c : cases) {
    frame.Calls.clear();
    frame.Confirm = c.confirm;
    frame.Answer = c.answer;
    // Built by hand because Input and ChoosePicture take their var text after an integer, an order
    // Dispatch cannot produce. Entries 0 and 1 are the same as there.
    TUserStackBuilder args;
    args.NewFrame();
    args.PushInt64(-1);
    args.PushInt64(Model().GlobalObject());
    int varEntry = -1;
    for (const Arg& a : c.args) {
      if (!a.isText)
        args.PushInt64(a.integer);
      else if (a.var) {
        args.PushTextRef(1, a.text);
        // The entry just pushed is the last one. Its position is kept because the library writes
        // the chosen text back into that entry of the frame.
        varEntry = args.Count() - 1;
      }
      else
        args.PushText(a.text);
    }
    int16_t status = 99;
    Model().Host().CallHostFunction(235, c.member, status, &args, true);
    EXPECT_EQ(status, 0) << c.what;
    EXPECT_EQ(args.Entry(0)->Integer, c.result) << c.what;
    EXPECT_EQ(frame.Calls, std::vector<std::string>{c.call}) << c.what;
    // Stops the test if a row has no var argument, before -1 is used as an entry number.
    ASSERT_GE(varEntry, 0);
    EXPECT_EQ(hvWideToUtf8(args.Entry(varEntry)->Text), c.var) << c.what;
  }
}

// A difference in either the password or the key counts as a change; the project is then marked as
// modified and one message is shown. Which message depends on the new password: empty means
// removed, anything else means changed. Without a difference, or after cancel, there is neither
// mark nor message.
TEST_F(HostLibraryTest, MasterPasswordChangesOnlyWhatDiffers) {
  // The project's master password and key before, what the dialog answers
  // (cancel, or a password and key), the message and the project after.
  struct Case {
    const char* what;
    std::string before;
    uint32_t beforeKey;
    bool confirm;
    std::string typed;
    uint32_t typedKey;
    std::vector<std::string> calls;
    std::string message;
    std::string after;
    uint32_t afterKey;
  };
  const std::vector<Case> cases = {
      {"cancelled", "alt", 5, false, "neu", 7, {"master"}, "", "alt", 5},
      {"the same again", "alt", 5, true, "alt", 5, {"master"}, "", "alt", 5},
      {"a new password", "alt", 5, true, "neu", 5, {"master", "modified"}, "Das Master-Passwort wurde geändert.",
       "neu", 5},
      {"a new key alone", "alt", 5, true, "alt", 6, {"master", "modified"}, "Das Master-Passwort wurde geändert.",
       "alt", 6},
      {"a first password", "", 0, true, "erst", 0, {"master", "modified"}, "Das Master-Passwort wurde geändert.",
       "erst", 0},
      {"removed", "alt", 5, true, "", 0, {"master", "modified"}, "Das Master-Passwort wurde aufgehoben.", "", 0},
      {"none before, none typed", "", 0, true, "", 0, {"master"}, "", "", 0},
      // Compared as typed: the dialog's password is not the prompt's.
      {"another case", "alt", 5, true, "ALT", 5, {"master", "modified"}, "Das Master-Passwort wurde geändert.",
       "ALT", 5},
  };
  for (const Case& c : cases) {
    // Each row starts from its own password and key, not from what the row before left behind.
    // This comes ahead of clearing the calls, so the preparation cannot show up among them.
    project.SetMasterPassword(c.before, c.beforeKey);
    frame.Calls.clear();
    messages.Asked.clear();
    frame.Confirm = c.confirm;
    frame.Answer = c.typed;
    frame.AnswerKey = c.typedKey;
    EXPECT_EQ(Eval("MasterPassword()"), "null") << c.what;
    EXPECT_EQ(Model().Host().HostErrorNumber(), 0) << c.what;
    EXPECT_EQ(frame.Calls, c.calls) << c.what;
    if (c.message.empty()) {
      EXPECT_TRUE(messages.Asked.empty()) << c.what;
    } else {
      ASSERT_EQ(messages.Asked.size(), 1u) << c.what;
      EXPECT_EQ(messages.Asked[0].text, c.message) << c.what;
      EXPECT_EQ(messages.Asked[0].caption, "Information") << c.what;
      EXPECT_EQ(messages.Asked[0].icon, kQelIconInformation) << c.what;
    }
    EXPECT_EQ(project.GetMasterPassword(), c.after) << c.what;
    EXPECT_EQ(project.MasterKey, c.afterKey) << c.what;
  }
}

// Channel numbers and the server's last command carry over from call to call, so the rows depend
// on their order and cannot be moved or run singly. A refusal by the server (0 or an empty text)
// is kept apart from a bad channel, which alone sets the host error.
TEST_F(HostLibraryTest, DdeConversationsWithAServerProcess) {
  TempDir runtime;
  // Gives the test a runtime directory of its own, so that no server of the desktop session is
  // found. It is declared after the directory and so destroyed before it: the variable is released
  // while the directory still exists.
  ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.Path().string());
  // Shorter than the library's 30 seconds, so a server that does not answer fails the test soon.
  Model().Host().DdeTimeoutMs = 5000;
  // Nobody serves yet: no channel.
  EXPECT_EQ(Eval("DdeInitiate('Lager', 'Kunden')"), "I:0");
  // A failed initiate must not use up a slot, or the first real channel would not be number 1. The
  // same is checked below for a running server that is asked for a topic it does not serve.
  EXPECT_EQ(Model().Host().DdeChannelSlots(), 0u);
  DdeTestServerProcess server("Lager", "Kunden");
  ASSERT_TRUE(server.Started());
  EXPECT_EQ(Eval("DdeInitiate('Lager', 'Artikel')"), "I:0");
  EXPECT_EQ(Model().Host().DdeChannelSlots(), 0u);
  // The program's calls in order, each with its value and the host error
  // number after it.
  struct Case {
    const char* expression;
    // A bare "E" stands for any script error; other values are compared in full.
    std::string value;
    int32_t hostError;
  };
  // The numbers run like this: 1 and 2 are opened, 1 is closed and given out again, and the next
  // one is 3 because 2 is still held. After 3 and then 2 are closed, the lowest free number is 2,
  // so channels 1 and 2 are open at the end. 'Zuletzt' answers the last command the server
  // accepted, from whichever channel: 'verboten' leaves no trace, and channel 1 reads what channel
  // 2 sent.
  const std::vector<Case> cases = {
      {"DdeInitiate('Lager', 'Kunden')", "I:1", 0},
      {"DdeÖffnen('lager', 'Kunden')", "I:2", 0},
      {"DdeExecute(1, '[Buchen(7)]')", "I:1", 0},
      {"DdeExecute(1, 'verboten')", "I:0", 0},
      {"DdePoke(1, 'Feld', 'Wert')", "I:0", 0},
      {"DdeRequest(1, 'Zuletzt')", "S:[Buchen(7)]", 0},
      {"DdeRequest(1, 'Unbekannt')", "S:", 0},
      {"DdeRequest(2, 'Dienst')", "S:Lager", 0},
      // Text travels in Windows-1252 and is read back as such.
      {"DdeExecute(2, 'Grüße')", "I:1", 0},
      {"DdeRequest(1, 'Zuletzt')", "S:Grüße", 0},
      {"DdeTerminate(1)", "null", 0},
      // The closed channel is bad; the other keeps its number.
      {"DdeExecute(1, 'x')", "E", kQelHostErrorGeneral},
      {"DdeRequest(1, 'Zuletzt')", "E", kQelHostErrorGeneral},
      {"DdePoke(1, 'a', 'b')", "E", kQelHostErrorGeneral},
      {"DdeTerminate(1)", "E", kQelHostErrorGeneral},
      {"DdeRequest(2, 'Zuletzt')", "S:Grüße", 0},
      {"DdeTerminate(0)", "E", kQelHostErrorGeneral},
      {"DdeTerminate(3)", "E", kQelHostErrorGeneral},
      {"DdeExecute(-1, 'x')", "E", kQelHostErrorGeneral},
      // The freed number is given out again.
      {"DdeInitiate('Lager', 'Kunden')", "I:1", 0},
      {"DdeInitiate('Lager', 'Kunden')", "I:3", 0},
      {"DdeTerminate(3)", "null", 0},
      {"DdeTerminate(2)", "null", 0},
      {"DdeInitiate('Lager', 'Kunden')", "I:2", 0},
  };
  for (const Case& c : cases) {
    const std::string value = Eval(c.expression);
    if (c.value == "E") {
      EXPECT_EQ(value.rfind("E:", 0), 0u) << c.expression << ": " << value;
    } else {
      EXPECT_EQ(value, c.value) << c.expression;
    }
    EXPECT_EQ(Model().Host().HostErrorNumber(), c.hostError) << c.expression;
    if (c.hostError != 0) {
      EXPECT_EQ(hvWideToUtf8(Model().Host().HostErrorText()), "Ungültiger DDE-Kanal") << c.expression;
    }
  }
  // The status of a bad channel, as the language sees it.
  const Outcome bad = Dispatch({22, {}, {0}});
  EXPECT_EQ(bad.status, -kQelHostErrorGeneral);
  // The server ends: its channels stay, and refuse.
  EXPECT_EQ(server.Stop(), 0);
  // Channels 1 and 2 are the ones the table left open. With the server gone they answer as if it
  // had refused, without a host error, and can still be closed.
  EXPECT_EQ(Eval("DdeExecute(1, 'danach')"), "I:0");
  EXPECT_EQ(Eval("DdeRequest(2, 'Zuletzt')"), "S:");
  EXPECT_EQ(Model().Host().HostErrorNumber(), 0);
  EXPECT_EQ(Eval("DdeTerminate(1)"), "null");
}

// The parameters start two characters after the closing quote, whatever stands directly after it:
// for "/opt/p"x the x is taken for the separator and dropped. A quote that is not closed takes the
// rest of the line as the program. No fixture is needed, since both functions work on their
// arguments alone.
TEST(HostCommandLine, SplitsAsExecuteTakesIt) {
  struct Case {
    std::string line, program, parameters;
  };
  const std::vector<Case> cases = {
      {"\"/opt/mein prog/run\" -a b", "/opt/mein prog/run", "-a b"},
      {"\"/opt/p\"", "/opt/p", ""},
      {"\"/opt/p\"x", "/opt/p", ""},
      {"\"/opt/p\" ", "/opt/p", ""},
      {"/bin/ls -l /tmp", "/bin/ls", "-l /tmp"},
      {"/bin/ls", "/bin/ls", ""},
      {"\"offen", "offen", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    std::string program, parameters;
    QelSplitCommandLine(c.line, program, parameters);
    EXPECT_EQ(program, c.program) << c.line;
    EXPECT_EQ(parameters, c.parameters) << c.line;
  }
  EXPECT_EQ(QelPictureFilter(0), "");
  EXPECT_EQ(QelPictureFilter(1 + 128), "") << "bits outside the picture codes add nothing";
}

TEST_F(HostLibraryTest, DataWindowCommandsReachTheCurrentWindow) {
  // Without a data window the command's name is shown.
  EXPECT_EQ(Dispatch({44, {}, {}}).status, 0);
  ASSERT_EQ(messages.Asked.size(), 1u);
  EXPECT_EQ(messages.Asked[0].text,
            "Der Befehl \"Cancel\" kann nicht ausgeführt werden, weil kein Datenfenster aktiv ist.");
  EXPECT_EQ(messages.Asked[0].caption, "Fehler");
  EXPECT_EQ(messages.Asked[0].icon, kQelIconError);
  Dispatch({102, {}, {}});
  EXPECT_EQ(messages.Asked.back().text,
            "Der Befehl \"BySelection\" kann nicht ausgeführt werden, weil kein Datenfenster aktiv ist.");
  // With one: member 43 + k is the window's k-th command, the controller's
  // counted on from 1039.
  RecordingWindow window;
  // The frame keeps a pointer to this local object, so no command may be dispatched after the test
  // body has ended.
  frame.Window = &window;
  // Member 43 + k reaches the window as 1000 + k: member 81 is k = 38 and arrives as 1038, member
  // 82 is k = 39 and arrives as 1039. The four members are the two ends of the range and both
  // sides of that border.
  for (int32_t member : {44, 81, 82, 102}) Dispatch({member, {}, {}});
  EXPECT_EQ(window.Commands, (std::vector<int32_t>{1001, 1038, 1039, 1059}));
  EXPECT_EQ(messages.Asked.size(), 2u);

  // A command the window refuses: the program asks the library's member 0
  // why, and learns the window's reason.
  window.Commands.clear();
  window.FailWith = -135;
  window.Reason = u"Diese Funktion ist noch nicht verfügbar";
  EXPECT_EQ(Dispatch({54, {}, {}}).status, -135);
  // The 0 is already there before the program asks for the reason, so the library fetches it from
  // the window during the failing call and keeps it as its own error text.
  EXPECT_EQ(window.Commands, (std::vector<int32_t>{1011, 0}));
  EXPECT_EQ(Dispatch({0, {}, {}, true}).text, "Diese Funktion ist noch nicht verfügbar");
  // Reason stays set in the window on purpose: the empty text below then shows that the library
  // answers from its own cleared state and does not ask the window again.
  window.FailWith = 0;
  EXPECT_EQ(Dispatch({47, {}, {}}).status, 0);
  EXPECT_EQ(Dispatch({0, {}, {}, true}).text, "") << "a call that succeeds clears the reason";
}

TEST_F(HostLibraryTest, AFailingFrameBecomesTheHostError) {
  // The messenger fails (a desktop that cannot show the box): the program
  // gets the host error, no exception leaves the call.
  class FailingMessenger : public TQelMessenger {
   public:
    int Ask(const std::string&, const std::string&, int, int) override { throw Exception("Kein Bildschirm"); }
  } failing;
  // A second library over the same project and frame, because the fixture's own one is bound to
  // the messenger that works.
  TQelHostLibrary host(project, scripting, frame, failing);
  TUserStackBuilder args;
  args.NewFrame();
  args.PushInt64(0);
  args.PushInt64(1);
  // Caption and Type are not pushed at all, so Message must manage with a frame that ends after
  // the text and still get as far as asking.
  args.PushText(u"Text");
  int16_t status = 0;
  EXPECT_NO_THROW(host.CallHostFunction(235, 1, status, &args, true));
  EXPECT_EQ(status, -135);
  EXPECT_EQ(hvWideToUtf8(host.HostErrorText()), "Kein Bildschirm");
}

// There are 42 rows for the numbers 1 to 43 because 31 is not used. Rising numbers, no 31, 42 rows
// and a last number of 43 together prove that each other number occurs exactly once.
TEST(HostMembers, TableAsItStands) {
  const std::vector<TQelMemberRow>& rows = QelHostMemberRows();
  ASSERT_EQ(rows.size(), 42u);
  int16_t previous = 0;
  for (const TQelMemberRow& row : rows) {
    EXPECT_GT(row.Number, previous);
    EXPECT_NE(row.Number, 31);
    previous = row.Number;
  }
  EXPECT_EQ(previous, 43);
  const TQelMemberTable members = TQelHostLibrary::Members();
  // 42 host functions and 59 commands. Because of the gap at 31 a position is not simply the
  // number less one: members[7] is number 8, but members[42] is number 44.
  ASSERT_EQ(members.size(), 101u);
  const TVlnMemberDescriptor first = VlnReadMemberDescriptor(members[0]);
  EXPECT_EQ(first.Parameters, "Text, Caption: String; Type: Integer)");
  EXPECT_EQ(first.RequiredCount, 1);
  EXPECT_EQ(first.ResultType, "Integer");
  const TVlnMemberDescriptor rgb = VlnReadMemberDescriptor(members[7]);
  // The records hold their text in the ANSI code page, so the expected text with its umlaut is
  // converted before it is compared.
  EXPECT_EQ(rgb.Parameters, hvUtf8ToAnsi("Rot, Grün, Blau: Integer"));
  const TVlnMemberDescriptor command = VlnReadMemberDescriptor(members[42]);
  EXPECT_EQ(command.Number, 44);
  EXPECT_EQ(command.EnglishName, "Cancel");
  EXPECT_EQ(command.GermanName, "Abbruch");
  EXPECT_EQ(VlnReadMemberDescriptor(members.back()).Number, 102);
  // Both neighbours of the range 44 to 102 must give 0, the answer for a member that is no
  // command.
  EXPECT_EQ(TQelHostLibrary::CommandOfMember(43), 0);
  EXPECT_EQ(TQelHostLibrary::CommandOfMember(44), 1);
  EXPECT_EQ(TQelHostLibrary::CommandOfMember(102), 59);
  EXPECT_EQ(TQelHostLibrary::CommandOfMember(103), 0);
}

}  // namespace
