// The runtime as a real process on a generated demo: the runtime binary is
// copied beside the demo by the bind tool and started offscreen with its
// test hook, which writes the widget tree, the menus, a screenshot and the
// message boxes it answered, then closes the frame.  A step script on its
// standard input drives it like a user before that.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/forms/model/QelUIConfiguration.h"
#include "app/shell/model/QelFormConfiguration.h"
#include "app/shell/model/QelProject.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "engine/api/VlnApiDispatch.h"
#include "engine/api/VlnEngineApi.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/testsupport/EnvironmentCount.h"
#include "foundation/testsupport/SourceTree.h"
#include "foundation/testsupport/TempDir.h"

namespace {

std::string BinDir() {
  const char* dir = std::getenv("VLN_TEST_BIN_DIR");
  return dir != nullptr ? dir : ".";
}

struct Outcome {
  int exitCode = -1;
  std::string tree, menus, messages, errors, state, nodes, tables, windows, controls;
  // The step script's acknowledgements and the records it dumped.
  std::string acks, records;
  QImage picture;
};

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int RunProgram(const std::string& program, const QStringList& args,
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(), std::string* errors = nullptr,
               const std::string* input = nullptr, std::string* output = nullptr) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(QString::fromStdString(program), args);
  if (input != nullptr && process.waitForStarted()) {
    process.write(input->data(), static_cast<qint64>(input->size()));
    process.closeWriteChannel();
  }
  if (!process.waitForFinished(120000)) {
    process.kill();
    process.waitForFinished();
    return -1;
  }
  if (errors != nullptr) *errors = process.readAllStandardError().toStdString();
  if (output != nullptr) *output = process.readAllStandardOutput().toStdString();
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
}

// How long one step may take before its runtime is taken as hung (the
// first step waits for the start-up as well).
int StepWaitMs() {
  const char* knob = std::getenv("VLN_RUNTIME_STEP_WAIT_MS");
  const int ms = knob != nullptr ? std::atoi(knob) : 0;
  return ms > 0 ? ms : 60000;
}

// A runtime driven step by step: each step goes to its standard input and
// waits for its acknowledgement, read as it arrives, so that two runtimes
// take turns and a hung step is named by its text.  Steps may also be sent
// ahead and awaited together, so that two runtimes work at the same time.
class SteppedRuntime {
 public:
  SteppedRuntime(const std::string& program, const QProcessEnvironment& env) {
    process_.setProcessEnvironment(env);
    process_.start(QString::fromStdString(program), {});
  }
  ~SteppedRuntime() {
    if (process_.state() != QProcess::NotRunning) Kill();
  }
  // "" when the step was done, else its runtime's error text; a step not
  // acknowledged in time fails the test with its text.
  std::string Step(const std::string& line) {
    Send(line + "\n");
    const std::map<int, std::string> errors = AwaitErrors();
    return errors.empty() ? std::string() : errors.begin()->second;
  }
  // The steps of a script, one by one; the errors, each on a line.
  std::string Steps(const std::string& script) {
    std::istringstream in(script);
    std::string errors;
    for (std::string line; std::getline(in, line);)
      if (const std::string error = Step(line); !error.empty()) errors += line + ": " + error + "\n";
    return errors;
  }
  // Writes the steps of a script without waiting for them.
  void Send(const std::string& script) {
    process_.write(script.data(), static_cast<qint64>(script.size()));
    // Written now, not when this process next waits on this runtime: the
    // other runtime's steps may be awaited first.  The runtime reads its
    // input as it arrives, however long the script.
    while (process_.bytesToWrite() > 0)
      if (!process_.waitForBytesWritten(StepWaitMs())) {
        ADD_FAILURE() << "the runtime does not read its steps";
        break;
      }
    std::istringstream in(script);
    for (std::string line; std::getline(in, line);) {
      ++lines_;
      const size_t first = line.find_first_not_of(' ');
      if (first == std::string::npos || line[first] == '#') continue;
      waiting_.insert(lines_);
      texts_[lines_] = line;
    }
  }
  // Waits until every step sent is acknowledged: the errors, each on a line
  // ("STEP: TEXT").
  std::string Await() {
    std::string errors;
    for (const auto& [line, error] : AwaitErrors()) errors += texts_[line] + ": " + error + "\n";
    return errors;
  }
  // Ends the input, which ends the runtime: its exit code, -2 when it
  // crashed, -1 when it did not end in time.
  int Finish() {
    process_.closeWriteChannel();
    if (!process_.waitForFinished(StepWaitMs())) {
      ADD_FAILURE() << "the runtime did not end after its input";
      Kill();
      return -1;
    }
    Collect();
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -2;
  }
  void Kill() {
    process_.kill();
    process_.waitForFinished();
    Collect();
  }
  std::string acks, errors;

 private:
  void Collect() {
    pending_ += process_.readAllStandardOutput().toStdString();
    acks += pending_;
    pending_.clear();
    errors += process_.readAllStandardError().toStdString();
  }
  // The errors of the steps sent, by line, once each is acknowledged.  Any
  // one acknowledgement may take the step's wait (the steps before it ran
  // meanwhile); a step not acknowledged in time fails the test with its
  // text.
  std::map<int, std::string> AwaitErrors() {
    std::map<int, std::string> errors;
    while (!waiting_.empty()) {
      for (size_t end; (end = pending_.find('\n')) != std::string::npos;) {
        const std::string ack = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        acks += ack + "\n";
        // "ok LINE" or "error line LINE: TEXT" (a line that is no step is
        // told before the steps ahead of it are done).
        const bool failed = ack.rfind("error line ", 0) == 0;
        const int line = std::atoi(ack.c_str() + (failed ? 11 : 3));
        if (waiting_.erase(line) == 0) continue;
        if (failed) errors[line] = ack.substr(ack.find(": ") + 2);
      }
      if (waiting_.empty()) break;
      if (!process_.waitForReadyRead(StepWaitMs())) {
        const int line = *waiting_.begin();
        ADD_FAILURE() << "no acknowledgement of \"" << texts_[line] << "\" (line " << line << ")";
        waiting_.clear();
        errors[line] = "no acknowledgement";
        break;
      }
      pending_ += process_.readAllStandardOutput().toStdString();
    }
    return errors;
  }
  QProcess process_;
  std::string pending_;
  int lines_ = 0;
  // The lines of the steps sent and not yet acknowledged; every step's text.
  std::set<int> waiting_;
  std::map<int, std::string> texts_;
};

// The number of records of a demo table, read through the engine interface.
int RecordCount(const std::string& database, const std::string& table) {
  VlnStartEngineInterface();
  int count = -1;
  const int32_t session = VlnCreateSession("");
  if (session > 0 && VlnConnectDatabase(session, database.c_str(), nullptr, nullptr, 0, 0) == 0) {
    const std::u16string name(table.begin(), table.end());
    const int32_t relation = VlnOpenTable(session, reinterpret_cast<const uint16_t*>(name.c_str()), nullptr,
                                          static_cast<int16_t>(0xF8F0), 0, 0);
    const int32_t cursor = relation > 0 ? VlnOpenCursor(relation, "count") : 0;
    if (cursor > 0) {
      count = VlnGetRecordCount(cursor);
      VlnCloseCursor(cursor);
    }
  }
  if (session > 0) VlnFreeSession(session);
  VlnEndEngineInterface();
  return count;
}

// The stored records of a demo table in record order, read through the
// engine: the columns joined by "|", texts as stored, record ids and links
// as numbers.
std::vector<std::string> StoredRows(const std::string& database, const std::string& table) {
  VlnStartEngineInterface();
  std::vector<std::string> rows;
  const int32_t session = VlnCreateSession("");
  if (session > 0 && VlnConnectDatabase(session, database.c_str(), nullptr, nullptr, 0, 0) == 0) {
    const std::u16string name(table.begin(), table.end());
    const int32_t handle = VlnOpenTable(session, reinterpret_cast<const uint16_t*>(name.c_str()), nullptr,
                                        static_cast<int16_t>(0xF8F0), 0, 0);
    const int32_t cursor = handle > 0 ? VlnOpenCursor(handle, "rows") : 0;
    TVlnRelation* relation = handle > 0 ? VlnApi::LocalSession(session)->GetRelation(handle & 0xFF) : nullptr;
    for (int32_t s = cursor > 0 && relation != nullptr ? VlnFirstRecord(cursor) : -1; s >= 0;
         s = VlnMoveBy(cursor, 1)) {
      std::vector<uint8_t> record(static_cast<size_t>(VlnGetRecordSize(cursor)));
      VlnGetRecord(cursor, record.data(), static_cast<int32_t>(record.size()));
      std::string row;
      for (int column = 1; column <= VlnGetColumnCount(cursor); ++column) {
        std::string value;
        int32_t number = 0;
        const int32_t type = VlnGetColumnType(cursor, column);
        if (type == kTypeRecordId) {
          relation->GetIdValue(record.data(), number);
          value = std::to_string(number);
        } else if (type == kTypeLink) {
          relation->GetLinkOf(record.data(), column, number);
          value = std::to_string(number);
        } else {
          relation->GetStringOf(record.data(), column, value);
        }
        row += (column > 1 ? "|" : "") + value;
      }
      rows.push_back(row);
    }
    if (cursor > 0) VlnCloseCursor(cursor);
  }
  if (session > 0) VlnFreeSession(session);
  VlnEndEngineInterface();
  return rows;
}

class RuntimeProcessTest : public ::testing::Test {
 protected:
  void MakeDemo(const std::vector<std::string>& options = {}) {
    QStringList args;
    for (const std::string& o : options) args << QString::fromStdString(o);
    args << QString::fromStdString(demo.Path().string());
    ASSERT_EQ(RunProgram(BinDir() + "/tools/vln_make_demo", args), 0);
  }
  void Bind(const QStringList& options = {}) {
    ASSERT_EQ(RunProgram(BinDir() + "/tools/vln_bind",
                  QStringList(options) << QString::fromStdString(BinDir() + "/vln_runtime")
                                       << QString::fromStdString(demo.File("vln_runtime"))),
              0);
  }
  // script: the step script for standard input, run with the step
  // variable set when stepping.
  Outcome Start(const std::string& passwords = std::string(), const std::string& clicks = std::string(),
                const std::string* script = nullptr, bool stepping = true) {
    const std::filesystem::path hook = hooks.Path() / std::to_string(++runs);
    QProcessEnvironment env = Environment(hook);
    if (!passwords.empty()) env.insert("VLN_RUNTIME_TEST_PASSWORDS", QString::fromStdString(passwords));
    if (!clicks.empty()) env.insert("VLN_RUNTIME_TEST_CLICKS", QString::fromStdString(clicks));
    if (script != nullptr && stepping) env.insert("VLN_RUNTIME_TEST_STEPS", "1");
    Outcome o;
    o.exitCode = RunProgram(demo.File("vln_runtime"), {}, env, &o.errors, script, &o.acks);
    Read(hook, o);
    return o;
  }
  // A runtime of its own hook folder, run by the step script.
  std::unique_ptr<SteppedRuntime> StartStepped(const std::string& name) {
    QProcessEnvironment env = Environment(hooks.Path() / name);
    env.insert("VLN_RUNTIME_TEST_STEPS", "1");
    return std::make_unique<SteppedRuntime>(demo.File("vln_runtime"), env);
  }
  // What the stepped runtime of that name left, after it ended.
  Outcome Ended(const std::string& name, SteppedRuntime& runtime, int exitCode) {
    Outcome o;
    o.exitCode = exitCode;
    o.acks = runtime.acks;
    o.errors = runtime.errors;
    Read(hooks.Path() / name, o);
    return o;
  }
  QProcessEnvironment Environment(const std::filesystem::path& hook) {
    std::filesystem::create_directories(hook);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VLN_RUNTIME_TEST_HOOK", QString::fromStdString(hook.string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(config.Path().string()));
    return env;
  }
  static void Read(const std::filesystem::path& hook, Outcome& o) {
    o.records = ReadText((hook / "records.txt").string());
    o.tree = ReadText((hook / "tree.txt").string());
    o.menus = ReadText((hook / "menus.txt").string());
    o.messages = ReadText((hook / "messages.txt").string());
    o.state = ReadText((hook / "state.txt").string());
    o.nodes = ReadText((hook / "nodes.txt").string());
    o.tables = ReadText((hook / "tables.txt").string());
    o.windows = ReadText((hook / "windows.txt").string());
    o.controls = ReadText((hook / "controls.txt").string());
    o.picture = QImage(QString::fromStdString((hook / "frame.png").string()));
  }
  // A refused record lock answers within a step's wait, not after the
  // runtime's usual 20 seconds.
  void ShortLockWait() {
    const std::string ini = ConfigurationFile();
    WriteTestFile(ini.substr(0, ini.rfind('/') + 1) + "vln_runtime.ini", "[User]\nLockingTimeout=300\n");
  }
  int Protocol() { return RecordCount(demo.File("Daten"), "Protokoll"); }
  Outcome Steps(const std::string& script, bool stepping = true) { return Start("", "", &script, stepping); }

  // The per-user folder of the runtime's settings and window configuration.
  std::string ConfigurationFile() {
    const std::filesystem::path folder = config.Path() / "Halvane" / "VorlaneDB Studio";
    std::filesystem::create_directories(folder);
    return (folder / "Einkauf.cfg").string();
  }

  TempDir demo;
  TempDir hooks;
  TempDir config;
  int runs = 0;
};

TEST_F(RuntimeProcessTest, OpensTheDemoShowsTheUserModeFrameAndEndsWithZero) {
  MakeDemo({"--rows", "10"});
  Bind();
  const Outcome o = Start();
  ASSERT_EQ(o.exitCode, 0) << o.errors;
  EXPECT_EQ(o.messages, "");
  EXPECT_NE(o.tree.find("TQelRuntimeFrame QelFrame \"Einkauf\""), std::string::npos) << o.tree;
  for (const char* line : {"ProjectTreePanel", "FrameStatusBar", "FrameToolBar", "UserModeMenu"}) {
    const size_t at = o.tree.find(line);
    ASSERT_NE(at, std::string::npos) << line;
    const std::string rest = o.tree.substr(at, o.tree.find('\n', at) - at);
    const bool shown = std::string(line) == "FrameStatusBar" || std::string(line) == "UserModeMenu";
    EXPECT_NE(rest.find(shown ? " visible" : " hidden"), std::string::npos) << rest;
  }
  EXPECT_EQ(o.menus,
            "&Tabelle|Kunden|1|visible\n"
            "&Tabelle|Artikel|2|visible\n"
            "&Tabelle|Bestellungen|3|visible\n"
            "&Tabelle|Protokoll|4|visible\n"
            "&Tabelle|<Tables>|10504|hidden\n"
            "&Tabelle|-|0|visible\n"
            "&Tabelle|Be&enden|0|visible\n"
            "&Hilfe|&Inhalt|0|visible\n"
            "&Hilfe|Halvane &Hompage|0|hidden\n"
            "&Hilfe|-|0|visible\n"
            "&Hilfe|&Über VorlaneDB Studio...|0|visible\n");
  EXPECT_TRUE(MatchesGolden(o.picture, "RuntimeFrame"));
  // "OnOpenProject" appends one Protokoll row per start.
  EXPECT_EQ(Protocol(), 1);
  ASSERT_EQ(Start().exitCode, 0);
  EXPECT_EQ(Protocol(), 2);
}

TEST_F(RuntimeProcessTest, TheSingleFileDemoRunsAlike) {
  MakeDemo({"--rows", "3", "--single-file"});
  Bind();
  const Outcome o = Start();
  ASSERT_EQ(o.exitCode, 0) << o.errors;
  EXPECT_EQ(o.messages, "");
  EXPECT_NE(o.tree.find("QelFrame \"Einkauf\""), std::string::npos) << o.tree;
  EXPECT_EQ(RecordCount(demo.File("Daten.vlnd"), "Kunden"), 3);
  EXPECT_EQ(RecordCount(demo.File("Daten.vlnd"), "Protokoll"), 1);
}

constexpr const char* kCannotRun = "Fehler|VorlaneDB Studio Runtime kann nicht ausgeführt werden.\n";

TEST_F(RuntimeProcessTest, ABlockThatNamesNoProjectOrNoUserModeRefusesTheStart) {
  MakeDemo({"--rows", "1"});
  const std::vector<QStringList> blocks = {{"--project", "Fehlt.VLN"}, {"--mode", "0"}, {"--mode", "-1"}, {"--mode", "3"}};
  for (const QStringList& block : blocks) {
    Bind(block);
    const Outcome o = Start();
    EXPECT_EQ(o.exitCode, 1) << block.join(' ').toStdString();
    EXPECT_EQ(o.messages, kCannotRun) << block.join(' ').toStdString();
    EXPECT_EQ(o.tree, "");
  }
  EXPECT_EQ(Protocol(), 0);
}

TEST_F(RuntimeProcessTest, AMissingOrOutdatedProgramEndsTheRuntimeAfterItsMessage) {
  MakeDemo({"--rows", "1"});
  Bind();
  const std::string program = demo.File("Einkauf.prg");
  const std::string bytes = ReadText(program);
  std::filesystem::remove(program);
  Outcome o = Start();
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(o.messages,
            "Fehler|Die vorliegende Programmversion ist unvollständig und kann daher nicht gestartet werden. "
            "Bitte wenden Sie sich an den Hersteller der Software.\n");
  WriteTestFile(program, "not a program " + bytes.substr(0, 40));
  o = Start();
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(o.messages,
            "Fehler|Die vorliegende Programmversion ist veraltet und kann daher nicht gestartet werden. "
            "Bitte wenden Sie sich an den Hersteller der Software.\n");
  EXPECT_EQ(Protocol(), 0);
}

TEST_F(RuntimeProcessTest, AProjectFileOfAnotherKindLeavesAnEmptyFrame) {
  MakeDemo({"--rows", "1"});
  Bind();
  std::string bytes = ReadText(demo.File("Einkauf.VLN"));
  bytes[0] = 'X';
  WriteTestFile(demo.File("Einkauf.VLN"), bytes);
  const Outcome o = Start();
  EXPECT_EQ(o.exitCode, 0) << o.errors;
  EXPECT_EQ(o.messages.rfind("Fehler|Projekt kann nicht geöffnet werden:  " + demo.File("Einkauf.VLN") + " - ", 0), 0u)
      << o.messages;
  EXPECT_NE(o.tree.find("QelFrame \"VorlaneDB Studio 4\""), std::string::npos) << o.tree;
  EXPECT_EQ(Protocol(), 0);
}

TEST_F(RuntimeProcessTest, TheTreeShowsTheProjectAndMarksATableThatCouldNotBeOpened) {
  MakeDemo({"--rows", "2"});
  Bind();
  std::filesystem::remove(demo.File("Daten/Artikel.dat"));
  const Outcome o = Start();
  ASSERT_EQ(o.exitCode, 0) << o.errors;
  EXPECT_EQ(o.messages.rfind("Fehler|Beim Öffnen der Tabelle Artikel.dat ist ein Fehler aufgetreten.\n", 0), 0u)
      << o.messages;
  EXPECT_EQ(o.nodes,
            "Einkauf|1\n"
            "  Datenmodell|0\n"
            "  Kunden|2\n"
            "    Kunden|3\n"
            "    Kunden|4\n"
            "      |9\n"
            "  Artikel (nicht verfügbar)|2\n"
            "    Artikel|3\n"
            "    Artikel|4\n"
            "      |9\n"
            "  Bestellungen|2\n"
            "    Bestellungen|3\n"
            "    Bestellungen|4\n"
            "      |9\n"
            "  Protokoll|2\n"
            "    Protokoll|3\n"
            "    Protokoll|4\n"
            "      |9\n"
            "    Modul|5\n");
  // The rest of the project is open.
  EXPECT_NE(o.tree.find("QelFrame \"Einkauf\""), std::string::npos);
}

TEST_F(RuntimeProcessTest, SavedDataWindowsGoThroughTheFrameAndAForeignConfigurationEndsTheOpening) {
  MakeDemo({"--rows", "1"});
  Bind();
  TQelUIConfiguration saved;
  for (const char* name : {"Artikel.Artikel", "Kunden.Fehlt", "Protokoll.Protokoll"}) {
    auto entry = TQelUIConfiguration::CreateEntry(4, 0);
    entry->Name = name;
    entry->OpenFlag = 1;
    saved.Entries.push_back(std::move(entry));
  }
  auto closed = TQelUIConfiguration::CreateEntry(4, 0);
  closed->Name = "Kunden.Kunden";
  closed->OpenFlag = 0;
  saved.Entries.push_back(std::move(closed));
  TQelConfigurationFile::Save(ConfigurationFile(), saved);
  Outcome o = Start();
  ASSERT_EQ(o.exitCode, 0) << o.errors;
  // The saved forms open; the missing one is left out.
  EXPECT_EQ(o.messages, "");
  EXPECT_EQ(o.windows.substr(0, o.windows.find('\n') + 1), "4|Artikel.Artikel|\n");
  EXPECT_EQ(o.windows.rfind("4|Protokoll.Protokoll|", 0 + o.windows.find('\n') + 1), o.windows.find('\n') + 1);
  // The entries stay in the file.
  TQelUIConfiguration reread;
  ASSERT_EQ(TQelConfigurationFile::Load(ConfigurationFile(), reread), TQelConfigurationLoad::Loaded);
  EXPECT_EQ(reread.Entries.size(), 4u);

  WriteTestFile(ConfigurationFile(), "WVLNXX" + std::string(20, '\0'));
  o = Start();
  ASSERT_EQ(o.exitCode, 0) << o.errors;
  EXPECT_EQ(o.messages, "Fehler|Projekt kann nicht geöffnet werden:  " + demo.File("Einkauf.VLN") + " - Wrong cfg file type.\n");
  EXPECT_NE(o.tree.find("QelFrame \"VorlaneDB Studio 4\""), std::string::npos) << o.tree;
}

TEST_F(RuntimeProcessTest, TheTableMenuOpensTheFormAndASecondClickActivatesIt) {
  MakeDemo({"--rows", "3"});
  Bind();
  Outcome o = Start("", "&Tabelle|Kunden;&Tabelle|Artikel;&Tabelle|Kunden");
  ASSERT_EQ(o.exitCode, 0) << o.errors;
  EXPECT_EQ(o.messages, "");
  EXPECT_EQ(o.windows, "4|Kunden.Kunden|active\n4|Artikel.Artikel|\n");
  // The generated form: a label and an edit per field.
  for (const char* name : {"Label0", "Label1", "Label2", "NrEdit", "NameEdit", "OrtEdit"})
    EXPECT_NE(o.tree.find(name), std::string::npos) << name;
  EXPECT_TRUE(MatchesGolden(o.picture, "RuntimeDataWindows")) << o.tree;

  // A missing form file opens nothing (only the project's opening, which
  // registers the form classes, tells of the file).
  // The first start saved its two windows, which would open again.
  std::filesystem::remove(demo.File("Kunden.frm"));
  std::filesystem::remove(ConfigurationFile());
  o = Start("", "&Tabelle|Kunden");
  ASSERT_EQ(o.exitCode, 0) << o.errors;
  EXPECT_EQ(o.messages.rfind("Fehler|Fehler beim Registrieren der Formularklasse ", 0), 0u) << o.messages;
  EXPECT_EQ(std::count(o.messages.begin(), o.messages.end(), '\n'), 1) << o.messages;
  EXPECT_EQ(o.windows, "");
}

// The windows open when the runtime closes are saved and open again at the
// next start (a data window's record is the one its kind is read back with).
TEST_F(RuntimeProcessTest, DataWindowsOpenAtTheEndOpenAgainAtTheNextStart) {
  MakeDemo({"--rows", "3"});
  Bind();
  Outcome o = Start("", "&Tabelle|Artikel;&Tabelle|Kunden");
  ASSERT_EQ(o.exitCode, 0) << o.errors;
  ASSERT_EQ(o.messages, "");
  o = Start();
  ASSERT_EQ(o.exitCode, 0) << o.errors;
  EXPECT_EQ(o.messages, "");
  EXPECT_NE(o.windows.find("4|Kunden.Kunden|"), std::string::npos) << o.windows;
  EXPECT_NE(o.windows.find("4|Artikel.Artikel|"), std::string::npos) << o.windows;
}

constexpr const char* kPasswordDialog = "dialog|TQelPasswordInputDialog\n";
constexpr const char* kOpenTitle = "TQelRuntimeFrame QelFrame \"Einkauf\"";

TEST_F(RuntimeProcessTest, TheBoundMasterPasswordOpensWithoutAskingAndAnyOtherIsAskedForWithCase) {
  MakeDemo({"--rows", "1", "--password", "Geheim", "--key", "77"});
  Bind({"--password", "Geheim", "--key", "77"});
  Outcome o = Start();
  ASSERT_EQ(o.exitCode, 0) << o.errors;
  EXPECT_EQ(o.messages, "");
  EXPECT_NE(o.tree.find(kOpenTitle), std::string::npos);

  // Differing only in case is another password: asked until it fits.
  Bind({"--password", "geheim", "--key", "77"});
  o = Start("falsch|GEHEIM|Geheim;77");
  ASSERT_EQ(o.exitCode, 0) << o.errors;
  EXPECT_EQ(o.messages, std::string(kPasswordDialog) + kPasswordDialog + kPasswordDialog);
  EXPECT_NE(o.tree.find(kOpenTitle), std::string::npos);

  // Cancelled: no project, the empty frame with the title it had.
  o = Start();
  ASSERT_EQ(o.exitCode, 0) << o.errors;
  EXPECT_EQ(o.messages, kPasswordDialog);
  EXPECT_NE(o.tree.find("QelFrame \"VorlaneDB Studio Runtime Kernel\""), std::string::npos) << o.tree;
}

TEST_F(RuntimeProcessTest, AProtectedTableOpensWithItsStoredPasswordOrAsksAndKeepsTheAnswer) {
  MakeDemo({"--rows", "20", "--password", "Geheim", "--key", "77", "--table-password", "Tresor", "--table-key", "4711"});
  Bind({"--password", "Geheim", "--key", "77"});
  const std::string others = "Table_Kunden|open|20|none\n";
  // Protokoll gains its row per start before the tables are written.
  const auto rest = [](int protocolRows) {
    return "Table_Bestellungen|open|0|none\nTable_Protokoll|open|" + std::to_string(protocolRows) + "|none\n";
  };

  // The stored password and key open it without a question.
  Outcome o = Start();
  ASSERT_EQ(o.exitCode, 0) << o.errors;
  EXPECT_EQ(o.messages, "");
  EXPECT_EQ(o.tables, others + "Table_Artikel|open|2|stored\n" + rest(1));

  // Without a stored password the user is asked until it fits (the key
  // counts too); what opened it is kept for the project.
  {
    TQelProject project;
    project.FileName = demo.File("Einkauf.VLN");
    project.LoadFromFile();
    project.FindFamilyByName("Artikel")->SetPassword("");
    project.SaveToFile();
  }
  o = Start("Tresor;1|tresor;4711|Tresor;4711");
  ASSERT_EQ(o.exitCode, 0) << o.errors;
  EXPECT_EQ(o.messages, std::string(kPasswordDialog) + kPasswordDialog + kPasswordDialog);
  EXPECT_EQ(o.tables, others + "Table_Artikel|open|2|stored\n" + rest(2));

  // Cancelled: the table stays closed and the rest of the project opens.
  o = Start();
  ASSERT_EQ(o.exitCode, 0) << o.errors;
  EXPECT_EQ(o.messages.rfind(std::string(kPasswordDialog) + "Fehler|Beim Öffnen der Tabelle Artikel.dat ist ein Fehler aufgetreten.\n", 0), 0u)
      << o.messages;
  EXPECT_EQ(o.tables.substr(0, o.tables.find("Table_Bestellungen")), others + "Table_Artikel|closed|0|none\n");
}

TEST_F(RuntimeProcessTest, AWrongAdministratorPasswordGivesMultipleWindowStyle) {
  MakeDemo({"--rows", "1", "--admin", "Chef"});
  Bind({"--mode", "1"});
  Outcome o = Start("Chef");
  ASSERT_EQ(o.exitCode, 0) << o.errors;
  EXPECT_EQ(o.messages, "dialog|TQelAdministratorPasswordDialog\n");
  EXPECT_EQ(o.state.substr(0, o.state.find('\n')), "UserMode=1");
  o = Start("chef");
  ASSERT_EQ(o.exitCode, 0) << o.errors;
  EXPECT_EQ(o.state.substr(0, o.state.find('\n')), "UserMode=2");
  o = Start();
  EXPECT_EQ(o.state.substr(0, o.state.find('\n')), "UserMode=2");
}

TEST_F(RuntimeProcessTest, SingleWindowStyleHidesTheWindowArrangement) {
  MakeDemo({"--rows", "1"});
  const std::string arranging = "&Überlappend=%\n&Horizontal anordnen=%\n&Vertikal anordnen=%\n&Alle verkleinern=%\n"
                                "&Schließen=%\n&Symbole anordnen=%\n";
  for (const auto& [mode, expected] : {std::pair<const char*, const char*>{"1", "off"}, {"2", "on"}}) {
    Bind({"--mode", mode});
    const Outcome o = Start();
    ASSERT_EQ(o.exitCode, 0) << o.errors;
    std::string want = std::string("UserMode=") + mode + "\n" + arranging;
    for (size_t at; (at = want.find('%')) != std::string::npos;) want.replace(at, 1, expected);
    EXPECT_EQ(o.state, want);
  }
}

TEST_F(RuntimeProcessTest, TwoRuntimesOnOneDemoAtTheSameTime) {
  MakeDemo({"--rows", "5"});
  Bind();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  std::vector<std::unique_ptr<QProcess>> processes;
  for (int i = 0; i < 2; ++i) {
    const std::filesystem::path hook = hooks.Path() / ("both" + std::to_string(i));
    std::filesystem::create_directories(hook);
    env.insert("VLN_RUNTIME_TEST_HOOK", QString::fromStdString(hook.string()));
    processes.push_back(std::make_unique<QProcess>());
    processes.back()->setProcessEnvironment(env);
    processes.back()->start(QString::fromStdString(demo.File("vln_runtime")), {});
  }
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(processes[static_cast<size_t>(i)]->waitForFinished(120000));
    EXPECT_EQ(processes[static_cast<size_t>(i)]->exitCode(), 0);
    const std::filesystem::path hook = hooks.Path() / ("both" + std::to_string(i));
    EXPECT_NE(ReadText((hook / "tree.txt").string()).find(kOpenTitle), std::string::npos);
    EXPECT_EQ(ReadText((hook / "messages.txt").string()), "");
  }
  EXPECT_EQ(Protocol(), 2);
}

// The step script: a user's steps, each acknowledged in turn; a line that
// is no step and a step that cannot be done say so and the rest still
// runs; a message box takes the answer a step gave it, else the hook's.
TEST_F(RuntimeProcessTest, TheStepScriptDrivesTheRuntimeLikeAUser) {
  MakeDemo({"--rows", "3"});
  Bind();
  const std::string script =
      "open &Tabelle|Kunden\n"
      "press F4\n"
      "focus Nope\n"
      "# edits Kunde 1\n"
      "key Ctrl+E\n"
      "focus NameEdit\n"
      "key End\n"
      "type  X\n"
      "key Tab\n"
      "key Escape\n"
      "dump record\n"
      "answer ok\n"
      "key Escape\n"
      "dump record\n"
      "key Ctrl+E\n"
      "key Ctrl+PgDown\n"
      "dump record\n";
  const Outcome o = Steps(script);
  ASSERT_EQ(o.exitCode, 0) << o.errors;
  EXPECT_EQ(o.acks,
            "error line 2: unknown step \"press\"\n"
            "ok 1\nerror line 3: no control Nope\nok 5\nok 6\nok 7\nok 8\nok 9\nok 10\nok 11\nok 12\nok 13\n"
            "ok 14\nok 15\nok 16\nok 17\n");
  // Escape asks before taking the change back: kept at the hook's Cancel,
  // taken back at the script's OK.
  EXPECT_EQ(o.records,
            "Nr=1|Name=Kunden 1 X|Ort=Bremen\n"
            "Nr=1|Name=Kunden 1|Ort=Bremen\n"
            "Nr=2|Name=Kunden 2|Ort=Hamburg\n");
  const std::string question = "Bestätigen|Wollen Sie die Änderungen am aktuellen Datensatz zurücknehmen?\n";
  EXPECT_EQ(o.messages, question + question);
  EXPECT_EQ(StoredRows(demo.File("Daten"), "Kunden")[0], "1|Kunden 1|Bremen");

  // Without the step variable the input is not read.
  const Outcome off = Steps(script, false);
  ASSERT_EQ(off.exitCode, 0) << off.errors;
  EXPECT_EQ(off.acks, "");
  EXPECT_EQ(off.records, "");
}

// What "make run" shows, driven as a user would: a customer's name edited,
// an order added in the orders grid with its article picked by F4 from the
// article form, the customer's change logged in Protokoll.
TEST_F(RuntimeProcessTest, TheDemoEditsACustomerAndAddsAnOrderWithItsArticlePickedByF4) {
  MakeDemo({"--rows", "20"});
  Bind();
  const std::string script =
      "open &Tabelle|Kunden\n"
      "key Ctrl+PgDown\n"
      "key Ctrl+E\n"
      "focus NameEdit\n"
      "key End\n"
      "type  neu\n"
      "focus BestellungenGrid\n"
      "key Down\n"
      "type Erste Bestellung\n"
      "key Tab\n"
      // The article form's run: the second of its two articles, then OK.
      // The run's window does not take the focus from the grid here: the
      // step puts it into the article form.
      "key F4\n"
      "focus PreisEdit\n"
      "key Ctrl+PgDown\n"
      "key Alt+O\n"
      "key Ctrl+E\n"
      "dump record\n";
  auto runtime = StartStepped("make-run");
  EXPECT_EQ(runtime->Steps(script), "");
  const Outcome o = Ended("make-run", *runtime, runtime->Finish());
  ASSERT_EQ(o.exitCode, 0) << o.errors << "\nacknowledged:\n" << o.acks << "\nmessages:\n" << o.messages;
  EXPECT_EQ(o.messages, "");
  EXPECT_EQ(o.records, "Nr=2|Name=Kunden 2 neu|Ort=Hamburg\n");
  const std::string data = demo.File("Daten");
  EXPECT_EQ(StoredRows(data, "Kunden")[1], "2|Kunden 2 neu|Hamburg");
  EXPECT_EQ(StoredRows(data, "Protokoll"), (std::vector<std::string>{"1|Start", "2|Kunde Kunden 2 neu"}));
  // The order belongs to the customer shown and holds the picked article.
  EXPECT_EQ(StoredRows(data, "Bestellungen"), (std::vector<std::string>{"1|2|Erste Bestellung|2"}));
  EXPECT_TRUE(MatchesGolden(o.picture, "RuntimeKundenOrder")) << o.tree;
}

// The form a scripted designer session saves (QelFormEditorSession_test
// checks that it saves exactly the independent writer's bytes) in place of
// the demo's Kunden form: the running program shows its controls where the
// designer placed them, with their names, captions and tab order, as the
// writer's view of the session's controls lists them.
TEST_F(RuntimeProcessTest, AFormSavedByTheDesignerShowsAsDesigned) {
  MakeDemo({"--rows", "3"});
  Bind();
  const std::filesystem::path testdata = SourcePath("app/forms/model/testdata");
  std::filesystem::copy_file(testdata / "designer_session.frm", demo.File("Kunden.frm"),
                             std::filesystem::copy_options::overwrite_existing);
  const Outcome o = Steps("open &Tabelle|Kunden\ndump controls\n");
  ASSERT_EQ(o.exitCode, 0) << o.errors;
  EXPECT_EQ(o.acks, "ok 1\nok 2\n");
  EXPECT_EQ(o.messages, "");
  EXPECT_EQ(o.controls, ReadText((testdata / "designer_session.txt").string()));
}

// The steps that open the Kunden form on the Kunde of that number (Kunden 1
// is the first).
std::string OpenKunde(int number) {
  std::string steps = "open &Tabelle|Kunden\n";
  for (int i = 1; i < number; ++i) steps += "key Ctrl+PgDown\n";
  return steps;
}

// The text typed at the end of a control of the Kunden form, taken into
// the record by leaving the control.
std::string Append(const char* control, const char* text) {
  return std::string("focus ") + control + "\nkey End\ntype " + text + "\nkey Tab\n";
}

constexpr const char* kLocked = "Auf die Tabelle kann im Moment nicht zugegriffen werden";

// A edits Kunde 5: B's edit of it is refused with the lock's message and
// changes nothing, B edits Kunde 6 freely.  A posts: B's edit of Kunde 5
// starts from A's Name, and both changes are stored.
TEST_F(RuntimeProcessTest, TwoRuntimesEditingOneKundeTakeTurnsAndLoseNothing) {
  MakeDemo({"--rows", "6"});
  Bind();
  ShortLockWait();
  auto a = StartStepped("A");
  auto b = StartStepped("B");
  EXPECT_EQ(a->Steps(OpenKunde(5) + "key Ctrl+E\n" + Append("NameEdit", " A") + "dump record\n"), "");
  EXPECT_EQ(b->Steps(OpenKunde(5) + "key Ctrl+E\n" + Append("OrtEdit", " B") +
                     "dump record\n"
                     // Kunde 6 is free; moving back to 5 posts it.
                     "key Ctrl+PgDown\n" +
                     Append("OrtEdit", " B") + "dump record\nkey Ctrl+PgUp\n"),
            "");
  // A leaves edit mode, which posts.
  EXPECT_EQ(a->Step("key Ctrl+E"), "");
  EXPECT_EQ(b->Steps(Append("OrtEdit", " B") + "dump record\nkey Ctrl+E\n"), "");
  const Outcome endedA = Ended("A", *a, a->Finish());
  const Outcome endedB = Ended("B", *b, b->Finish());
  ASSERT_EQ(endedA.exitCode, 0) << endedA.errors << endedA.acks;
  EXPECT_EQ(endedA.messages, "");
  EXPECT_EQ(endedA.records, "Nr=5|Name=Kunden 5 A|Ort=Bremen\n");
  // B's first attempt is told and keeps the record as stored; its later
  // edit starts from A's Name.
  EXPECT_EQ(endedB.messages.find("Information|"), 0u) << endedB.messages;
  EXPECT_EQ(endedB.messages.find(kLocked), endedB.messages.find('|') + std::string("|Datensatz lesen: ").size())
      << endedB.messages;
  const std::vector<std::string> kunden = StoredRows(demo.File("Daten"), "Kunden");
  ASSERT_EQ(kunden.size(), 6u);
  EXPECT_EQ(kunden[5], "6|Kunden 6|Hamburg B");
  EXPECT_EQ(kunden[4].substr(0, kunden[4].rfind('|')), "5|Kunden 5 A");
  const std::string before = "Nr=5|Name=Kunden 5|Ort=Bremen\nNr=6|Name=Kunden 6|Ort=Hamburg B\n";
  EXPECT_EQ(endedB.records.substr(0, before.size()), before);
  ASSERT_EQ(endedB.exitCode, 0) << endedB.errors << endedB.acks;
  EXPECT_EQ(endedB.records, before + "Nr=5|Name=Kunden 5 A|Ort=Bremen B\n");
  EXPECT_EQ(std::count(endedB.messages.begin(), endedB.messages.end(), '\n'), 1) << endedB.messages;
  EXPECT_EQ(kunden[4], "5|Kunden 5 A|Bremen B");
}

// A dies holding Kunde 5: B edits it, and A's unposted change is absent.
TEST_F(RuntimeProcessTest, ARuntimeKilledWhileEditingLeavesTheKundeFreeAndUnchanged) {
  MakeDemo({"--rows", "6"});
  Bind();
  ShortLockWait();
  auto a = StartStepped("A");
  EXPECT_EQ(a->Steps(OpenKunde(5) + "key Ctrl+E\n" + Append("NameEdit", " A") + "dump record\n"), "");
  a->Kill();
  EXPECT_EQ(a->acks.find("error"), std::string::npos) << a->acks;
  EXPECT_EQ(ReadText((hooks.Path() / "A" / "records.txt").string()), "Nr=5|Name=Kunden 5 A|Ort=Bremen\n");
  auto b = StartStepped("B");
  EXPECT_EQ(b->Steps(OpenKunde(5) + "key Ctrl+E\n" + Append("OrtEdit", " B") + "dump record\nkey Ctrl+E\n"), "");
  const Outcome endedB = Ended("B", *b, b->Finish());
  ASSERT_EQ(endedB.exitCode, 0) << endedB.errors << endedB.acks;
  EXPECT_EQ(endedB.messages, "");
  EXPECT_EQ(endedB.records, "Nr=5|Name=Kunden 5|Ort=Bremen B\n");
  EXPECT_EQ(StoredRows(demo.File("Daten"), "Kunden")[4], "5|Kunden 5|Bremen B");
}

// B deletes the Kunde A shows: A's edit of it is refused with the reason
// and writes nothing, and the other Kunden are as they were.
TEST_F(RuntimeProcessTest, AKundeAnotherRuntimeDeletedRefusesTheEditAndNoOtherRecordChanges) {
  MakeDemo({"--rows", "6"});
  Bind();
  ShortLockWait();
  auto a = StartStepped("A");
  auto b = StartStepped("B");
  EXPECT_EQ(a->Steps(OpenKunde(5) + "key Ctrl+E\n"), "");
  // The delete asks first; OK deletes, and B shows the next Kunde.
  EXPECT_EQ(b->Steps(OpenKunde(5) + "answer ok\nopen &Bearbeiten|Datensatz l&öschen\ndump record\n"), "");
  EXPECT_EQ(a->Steps(Append("OrtEdit", "U") + "dump record\nkey Ctrl+E\n"), "");
  const Outcome endedA = Ended("A", *a, a->Finish());
  const Outcome endedB = Ended("B", *b, b->Finish());
  ASSERT_EQ(endedA.exitCode, 0) << endedA.errors << endedA.acks;
  ASSERT_EQ(endedB.exitCode, 0) << endedB.errors << endedB.acks;
  EXPECT_EQ(endedB.messages, "Bestätigen|Der aktuelle Datensatz wird gelöscht und ist nicht mehr wiederherstellbar.\n");
  EXPECT_EQ(endedB.records, "Nr=6|Name=Kunden 6|Ort=Hamburg\n");
  // The one key A typed is refused: A still shows the record as it was.
  EXPECT_EQ(endedA.messages, "Fehler|This record has been deleted\n");
  EXPECT_EQ(endedA.records, "Nr=5|Name=Kunden 5|Ort=Bremen\n");
  EXPECT_EQ(StoredRows(demo.File("Daten"), "Kunden"),
            (std::vector<std::string>{"1|Kunden 1|Bremen", "2|Kunden 2|Hamburg", "3|Kunden 3|Bremen",
                                      "4|Kunden 4|Hamburg", "6|Kunden 6|Hamburg"}));
  // No change of a Kunde was written, so none was logged.
  EXPECT_EQ(StoredRows(demo.File("Daten"), "Protokoll"), (std::vector<std::string>{"1|Start", "2|Start"}));
}

// Orders each runtime appends in the concurrent run: a few by default, the
// full run's 200 with VLN_RUNTIME_PROCESS_APPENDS=200 (make test-long).
int AppendCount() { return EnvironmentCount("VLN_RUNTIME_PROCESS_APPENDS", 20); }

// The steps that append orders "WHO 1" to "WHO count" in the orders grid of
// the Kunde shown, one by one.  Each starts below the grid's last order (the
// other runtime's orders may show above it) and is written by Enter on its
// last cell.
std::string AppendOrders(const std::string& who, int count) {
  std::string steps = "key Ctrl+E\nfocus BestellungenGrid\n";
  for (int n = 1; n <= count; ++n)
    steps += "key Ctrl+End\nkey Down\ntype " + who + " " + std::to_string(n) + "\nkey Return\nkey Return\n";
  return steps + "key Ctrl+E\n";
}

// Both runtimes append orders of Kunde 5 through the form at the same time:
// every order is stored once, linked to Kunde 5, with an Nr of its own.
TEST_F(RuntimeProcessTest, TwoRuntimesAppendingOrdersOfOneKundeAtOnceLoseNone) {
  MakeDemo({"--rows", "6"});
  Bind();
  const int count = AppendCount();
  auto a = StartStepped("A");
  auto b = StartStepped("B");
  // Both scripts go out before either is awaited: the runtimes work at once.
  a->Send(OpenKunde(5) + AppendOrders("A", count));
  b->Send(OpenKunde(5) + AppendOrders("B", count));
  EXPECT_EQ(a->Await(), "");
  EXPECT_EQ(b->Await(), "");
  const Outcome endedA = Ended("A", *a, a->Finish());
  const Outcome endedB = Ended("B", *b, b->Finish());
  ASSERT_EQ(endedA.exitCode, 0) << endedA.errors << endedA.acks;
  ASSERT_EQ(endedB.exitCode, 0) << endedB.errors << endedB.acks;
  EXPECT_EQ(endedA.messages, "");
  EXPECT_EQ(endedB.messages, "");
  // Qt says so when a cell's commit reaches a view that no longer holds the
  // editor: that commit is dropped, and with it the typed value.
  for (const Outcome* ended : {&endedA, &endedB})
    EXPECT_EQ(ended->errors.find("does not belong to this view"), std::string::npos) << ended->errors;

  const std::vector<std::string> orders = StoredRows(demo.File("Daten"), "Bestellungen");
  std::map<std::string, int> names, expected;
  std::set<std::string> numbers;
  for (const char* who : {"A", "B"})
    for (int n = 1; n <= count; ++n) expected[std::string(who) + " " + std::to_string(n)] = 1;
  for (const std::string& row : orders) {
    // Nr|Kunde|Name|Artikel: Kunde 5 is the record of Nr 5; no Artikel.
    std::istringstream in(row);
    std::string nr, kunde, name, artikel;
    std::getline(in, nr, '|');
    std::getline(in, kunde, '|');
    std::getline(in, name, '|');
    std::getline(in, artikel);
    EXPECT_EQ(kunde + "|" + artikel, "5|0") << row;
    numbers.insert(nr);
    ++names[name];
  }
  EXPECT_EQ(orders.size(), static_cast<size_t>(2 * count));
  EXPECT_EQ(numbers.size(), orders.size());
  EXPECT_EQ(names, expected);
  // Nothing else was written.
  const std::vector<std::string> kunden = StoredRows(demo.File("Daten"), "Kunden");
  ASSERT_EQ(kunden.size(), 6u);
  EXPECT_EQ(kunden[4], "5|Kunden 5|Bremen");
  EXPECT_EQ(StoredRows(demo.File("Daten"), "Protokoll"), (std::vector<std::string>{"1|Start", "2|Start"}));
}

}  // namespace
