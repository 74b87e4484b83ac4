// The object model over a real scripting session on a real database: the
// frame's table components (a cursor on an engine table each, with the
// index names a component would list), a frame that records what the
// object model asks of it, and a messenger whose answers the test gives.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/model/QelHostFrame.h"
#include "app/shell/model/QelMessenger.h"
#include "app/shell/model/QelObjectModel.h"
#include "app/shell/model/QelProject.h"
#include "app/shell/model/QelTextFolding.h"
#include "engine/relations/cursor/VlnCursorTable.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"
#include "language/objects/VlnEasyClasses.h"
#include "language/scripting/VlnEasyModule.h"
#include "language/scripting/VlnEasyScripting.h"
#include "language/scripting/VlnScriptingErrors.h"
#include "language/scripting/testsupport/ScriptingFixtures.h"
#include "language/testsupport/LanguageSession.h"

// A table component: open on an engine table of the session, or inactive
// (a table whose file could not be opened).
class TestOpenTable : public TQelOpenTable {
 public:
  bool Active() const override { return IsActive; }
  std::vector<std::string> IndexNames() const override { return Indexes; }
  // The pointer leads into this object, so it is valid only as long as the TestOpenTable lives. An
  // inactive table gives null even though Component exists.
  TVlnScriptingTable* ScriptingTable() override { return IsActive ? &Component : nullptr; }

  bool IsActive = true;
  std::vector<std::string> Indexes;
  // AddTable puts an engine cursor here for open tables, and the fixture's TearDown closes it;
  // this class itself does not close it.
  TestTable Component;
};

// Nothing is shown or started: requests go into the lists below, and the return values come from
// fields a test sets beforehand. The dialog methods share Confirm and Answer, so a test that
// expects two dialogs with different answers must change Answer between them.
class RecordingFrame : public TQelHostFrame {
 public:
  // Only the searched name is folded here, so a key must already be folded when it is put into
  // Tables. "KUNDEN" then finds the entry stored under "kunden"; an unknown name gives null.
  TQelOpenTable* FindTableByName(const std::string& name) override {
    const auto found = Tables.find(QelFoldText(name));
    return found != Tables.end() ? found->second : nullptr;
  }
  void AddHint(const std::string& line) override { Hints.push_back(line); }
  void Beep() override { ++Beeps; }
  TQelCommandTarget* CurrentDataWindow() override { return Window; }
  void RequestClose() override { ++CloseRequests; }
  void ShowRuntimeError(const EEasyRuntime& error) override { RuntimeErrors.push_back(error.what()); }
  bool UserMode() const override { return IsUserMode; }
  // An empty Chosen stands for a cancelled choice: procedure is then emptied and the result is
  // false. Debugging is not requested in either case.
  bool ChooseProcedure(TVlnEasyModule&, std::string& procedure, bool& debug) override {
    procedure = Chosen;
    debug = false;
    return !Chosen.empty();
  }
  void SetDebugging(bool on) override { Debugging.push_back(on); }
  // The request is recorded before the result is decided, so a form reported as missing still
  // appears in OpenedForms. MissingForm is compared byte for byte, without case folding, and must
  // hold the complete name.
  int32_t OpenForm(const std::string& completeName, bool activateOpen) override {
    OpenedForms.push_back((activateOpen ? "activate:" : "open:") + completeName);
    return completeName == MissingForm ? -1 : 0;
  }
  // The answer is the same WindowObject for whatever is asked; a test checks the question through
  // FoundWindows, for example "Kunden|Name".
  int32_t FindDataWindowObject(const std::string& completeName, const std::string& element) override {
    FoundWindows.push_back(completeName + "|" + element);
    return WindowObject;
  }

  // The parts are joined with bars and "|wait" is added only for a waiting call: program "a",
  // parameters "b" and wait give "execute:a|b|wait". StartsPrograms decides the result, not the
  // program name.
  bool ExecuteProgram(const std::string& program, const std::string& parameters, bool wait) override {
    Calls.push_back("execute:" + program + "|" + parameters + (wait ? "|wait" : ""));
    return StartsPrograms;
  }
  std::string ClipboardText() override { return Clipboard; }
  void SetClipboardText(const std::string& text) override { Clipboard = text; }
  // The text passed in is recorded before it is replaced, so the last part of the entry is the
  // default offered to the user. When Confirm is false the caller's text stays as it was.
  bool InputText(const std::string& caption, const std::string& prompt, bool masked, std::string& text) override {
    Calls.push_back("input:" + caption + "|" + prompt + "|" + (masked ? "*" : "") + "|" + text);
    if (!Confirm) return false;
    text = Answer;
    return true;
  }
  // The entry ends with the file name the caller suggested; Answer replaces it only after a
  // confirmed dialog.
  bool ChooseFile(const std::string& title, const std::string& filter, std::string& fileName) override {
    Calls.push_back("file:" + title + "|" + filter + "|" + fileName);
    if (!Confirm) return false;
    fileName = Answer;
    return true;
  }
  bool ChoosePicture(const std::string& title, const std::string& filter, std::string& fileName) override {
    Calls.push_back("picture:" + title + "|" + filter + "|" + fileName);
    if (!Confirm) return false;
    fileName = Answer;
    return true;
  }
  // Both outputs are written together or not at all: a cancelled dialog leaves password and key
  // untouched.
  bool AskNewMasterPassword(std::string& password, uint32_t& key) override {
    Calls.push_back("master");
    if (!Confirm) return false;
    password = Answer;
    key = AnswerKey;
    return true;
  }
  void SetProjectModified() override { Calls.push_back("modified"); }
  bool ChooseFolder(const std::string& title, std::string& folder) override {
    Calls.push_back("folder:" + title + "|" + folder);
    if (!Confirm) return false;
    folder = Answer;
    return true;
  }
  void SetupPrinter() override { Calls.push_back("setup printer"); }
  void ShowWait(const std::string& message) override { Calls.push_back("wait:" + message); }
  void HideWait() override { Calls.push_back("wait done"); }
  void SetOutputFile(const std::string& fileName, int32_t format) override {
    Calls.push_back("output:" + fileName + "|" + std::to_string(format));
  }
  std::string CurrentPrinterName() override { return Printer; }
  void SetPrinter(const std::string& name, int32_t orientation, int32_t paper, int32_t width,
                  int32_t length) override {
    Calls.push_back("printer:" + name + "|" + std::to_string(orientation) + "|" + std::to_string(paper) + "|" +
                    std::to_string(width) + "|" + std::to_string(length));
  }
  // The keys are recorded as UTF-8, so that expectations can be written as ordinary string
  // literals.
  void SendKeys(const std::u16string& keys) override { Calls.push_back("keys:" + hvWideToUtf8(keys)); }
  void Dial(const std::string& number, const std::string& name) override {
    Calls.push_back("dial:" + number + "|" + name);
  }

  // An empty file name is the one failing case: it returns false with the error text "leer". The
  // request is recorded either way, and error is not touched on success.
  bool PlayMedia(const std::string& fileName, std::string& error) override {
    Calls.push_back("play:" + fileName);
    if (!fileName.empty()) return true;
    error = "leer";
    return false;
  }
  void StopMedia() override { Calls.push_back("stop"); }
  // The three outcomes depend on the relation number alone. FailingRelation is tested first and
  // throws, ImportRelation returns true, and other numbers return false. Both fields start at 0,
  // so with the defaults a relation of 0 throws. The call is recorded before the exception, so
  // Calls shows it even then.
  bool ImportODBC(int32_t relation, const std::string& source, const std::string& user, const std::string& password,
                  const std::string& query) override {
    Calls.push_back("odbc:" + std::to_string(relation) + "|" + source + "|" + user + "|" + password + "|" + query);
    if (relation == FailingRelation) throw Exception("Verbindung zu " + source + " fehlgeschlagen");
    return relation == ImportRelation;
  }
  void PauseMedia() override { Calls.push_back("pause"); }

  // The pointers are not owned; for tables made by AddTable, the fixture's own list keeps the
  // components alive.
  std::map<std::string, TQelOpenTable*> Tables;  // by folded name
  // The services asked for, in order, and what the dialogs answer.
  std::vector<std::string> Calls;
  bool StartsPrograms = true;
  // False makes the input, file, picture, folder and master password dialogs behave as cancelled.
  bool Confirm = true;
  std::string Answer, Clipboard, Printer;
  uint32_t AnswerKey = 0;
  int32_t ImportRelation = 0, FailingRelation = 0;
  std::vector<std::string> Hints;
  int Beeps = 0;
  int CloseRequests = 0;
  std::vector<std::string> RuntimeErrors;
  bool IsUserMode = false;
  std::string Chosen;
  std::vector<bool> Debugging;
  // Null means that there is no current data window.
  TQelCommandTarget* Window = nullptr;
  std::vector<std::string> OpenedForms, FoundWindows;
  std::string MissingForm;
  int32_t WindowObject = 0;
};

// Answers every question with the same value until the test changes Answer, and keeps the
// questions in the order asked.
class RecordingMessenger : public TQelMessenger {
 public:
  struct Request {
    std::string text, caption;
    int buttons, icon;
  };
  int Ask(const std::string& text, const std::string& caption, int buttons, int icon) override {
    Asked.push_back({text, caption, buttons, icon});
    return Answer;
  }
  std::vector<Request> Asked;
  int Answer = kQelAnswerOK;
};

// Evaluates an expression in the session (self object 0 unless given):
// "I:<n>", "S:<text>", "null", or the exception's class letter and text.
inline std::string EvaluateText(TVlnEasyScripting& scripting, const std::string& expression, int32_t self = 0,
                                TVlnEasyModule* module = nullptr) {
  try {
    TVlnVariant value;
    // Test sources write expressions in UTF-8 while the scripting takes 8-bit text, hence the
    // conversion before and the opposite one for the string result.
    scripting.Evaluate(self, hvUtf8ToAnsi(expression), value, module);
    // Null has to be tested before the type, because whatever is not a string falls through to the
    // numeric form and a null would be printed as a number.
    if (VlnVarIsNull(value)) return "null";
    if (value.VType == ValueType::String) return "S:" + hvWideToUtf8(value.Str);
    return "I:" + std::to_string(value.Num);
  } catch (const std::exception& e) {
    // Exceptions become text, so a test can compare a failure with the same EXPECT_EQ as a value.
    return std::string("E:") + e.what();
  }
}

// A project on the session's database: tables made in the database with a
// component each, elements added by the test.
class ObjectModelTest : public ::testing::Test {
 protected:
  // The scripting needs its database name and search path before Open. "ProjectDb" is the same
  // name the database member is constructed with, so the two must be changed together.
  void SetUp() override {
    ASSERT_TRUE(db.Ok());
    scripting.DatabaseName = "ProjectDb";
    scripting.SearchPaths = dir.Path().string();
    scripting.Open();
    project.FileName = dir.File("Einkauf.vln");
  }
  void TearDown() override {
    // The model was built on the scripting, the frame and the project, so it goes first, while
    // these are still open and unchanged.
    model.reset();
    // Cursors are closed before the scripting session. Only values above 0 count as open ones,
    // which leaves out inactive tables and failed opens.
    for (auto& t : tables)
      if (t->Component.Cursor > 0) VlnCursorTableClose(t->Component.Cursor);
    scripting.Close();
  }

  // A table of the project; with `open` a real engine table and cursor.
  TQelProjectFamily& AddTable(const std::string& name, bool open = true, std::vector<std::string> indexes = {}) {
    // Builds two objects for one name: the family goes to the project, and the component goes to
    // the fixture's list and, under the folded name, to the frame. Both must exist for the object
    // model to get from a project table to its data. An inactive table has a family and a
    // component but no engine table and no entry in Slots.
    auto family = std::make_unique<TQelProjectFamily>();
    family->Name = name;
    family->FileName = db.session != nullptr ? dir.File(name + ".dat") : name;
    auto table = std::make_unique<TestOpenTable>();
    table->IsActive = open;
    table->Indexes = std::move(indexes);
    if (open) {
      const int slot = db.MakeTable(name, {{"Nr", kTypeRecordId}, {"Name", kTypeString, 20}});
      EXPECT_GT(slot, 0) << name;
      Slots[name] = slot;
      // The engine's table number combines database and slot, with databases counted from 1 and
      // 256 numbers for each: database 2 with slot 3 gives (2 - 1) * 256 + 3 = 259.
      table->Component.Cursor = VlnCursorTableOpen((db.number - 1) * 256 + slot, name.c_str());
    }
    // The raw pointer stays valid after the move in the next step, since moving a unique_ptr does
    // not move the object it owns.
    frame.Tables[QelFoldText(name)] = table.get();
    tables.push_back(std::move(table));
    // The reference is taken before the family is moved away, because the local pointer is null
    // afterwards.
    TQelProjectFamily& f = *family;
    project.AddFamily(std::move(family));
    return f;
  }
  // T is the concrete element class and must be constructible from a pointer to its family.
  // Without a file the element keeps an empty FileName, not the path of the folder. The returned
  // reference is for setting further properties after the element has joined the family.
  template <typename T>
  T& AddElement(TQelProjectFamily& family, const std::string& name, const std::string& file = "") {
    auto element = std::make_unique<T>(&family);
    element->Name = name;
    element->FileName = file.empty() ? std::string() : dir.File(file);
    T& e = *element;
    family.AddElement(std::move(element));
    return e;
  }
  TQelObjectModel& Model(TQelFormClassLoader* forms = nullptr) {
    // Built on the first call, so tests can prepare tables and frame first. The forms argument
    // counts only on that call; later calls return the existing model and ignore it.
    if (!model) model = std::make_unique<TQelObjectModel>(project, scripting, frame, messages, forms);
    return *model;
  }
  std::string Eval(const std::string& expression, int32_t self = 0) { return EvaluateText(scripting, expression, self); }

  LanguageSession db{false};
  TempDir dir;
  // Initialised from db, so it has to be declared after it.
  TestDatabase database{"ProjectDb", db.number};
  TVlnEasyScripting scripting;
  TQelProject project;
  RecordingFrame frame;
  RecordingMessenger messages;
  // Owns the components that frame.Tables points to.
  std::vector<std::unique_ptr<TestOpenTable>> tables;
  std::map<std::string, int> Slots;  // the engine table slot of each open table
  std::unique_ptr<TQelObjectModel> model;
};

// The own members of a registered class as "number name: type", the type
// being the result's class name or type code; empty when no such class.
inline std::vector<std::string> ClassMembers(const std::string& className) {
  std::vector<std::string> members;
  const int id = VlnEasyClasses().FindByName(className);
  const TEasyObjectClass* cls = id > 0 ? VlnEasyClasses().GetClass(id) : nullptr;
  if (cls == nullptr) return members;
  // Members are numbered from 1; a number for which GetMember returns false is skipped and leaves
  // a gap in the list.
  for (int32_t n = 1; n <= cls->MemberCount(); ++n) {
    TMemberAttributes m;
    if (!cls->GetMember(n, m)) continue;
    std::string type;
    if (!m.Signature.empty()) {
      // The first signature entry describes the result. Codes from 1000 are looked up as class
      // numbers; a smaller code, or one without a class, is printed as a number. A member 2 named
      // Name with code 5 reads "2 Name: 5". Without a signature the part after the colon stays
      // empty.
      const int code = m.Signature[0].TypeCode;
      const TEasyObjectClass* result = code >= 1000 ? VlnEasyClasses().GetClass(code) : nullptr;
      type = result != nullptr ? result->Name() : std::to_string(code);
    }
    members.push_back(std::to_string(m.Number) + " " + m.Name + ": " + type);
  }
  return members;
}

// Class numbers start above 0, so a result of 0 or less means the name was not found.
inline bool ClassRegistered(const std::string& className) { return VlnEasyClasses().FindByName(className) > 0; }
