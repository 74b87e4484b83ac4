// Data windows as DDE topics, asked by a second real process (the DDE test
// client, platform/testdata/DdeTestClient.cpp) while the frame serves on
// its event loop: executing a procedure runs it, an empty command runs
// nothing, an item asked as text is evaluated as an expression of the
// window's module (Name(KUNDEN) standing for KUNDEN.Name) and answered in
// Windows-1252, other formats have no data, the window's server item
// evaluates nothing, an error gives its exact text, a poke changes nothing, and
// closing the window ends its topic.
#include "app/forms/window/QelDataWindowFrame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/window/QelDataWindow.h"
#include "app/shell/QelDdeService.h"
#include "app/shell/QelProjectWindow.h"
#include "app/shell/QelTableComponent.h"
#include "app/shell/model/QelProject.h"
#include "app/shell/testsupport/DemoFrame.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "foundation/hvCodePage.h"
#include "foundation/testsupport/ScopedEnv.h"
#include "foundation/testsupport/TempDir.h"
#include "language/scripting/VlnEasyScripting.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

// The client process: one line out, one answer line back, while this
// process's event loop goes on serving.
class DdeClientProcess {
 public:
  explicit DdeClientProcess(const std::string& service) {
    const char* bin = std::getenv("VLN_TEST_BIN_DIR");
    process_.start(QString::fromStdString(std::string(bin != nullptr ? bin : ".") + "/vln_dde_test_client"),
                   QStringList{QString::fromStdString(service)});
  }
  ~DdeClientProcess() {
    process_.closeWriteChannel();
    if (!process_.waitForFinished(kHvChildHangGuardMs)) process_.kill();
  }
  bool Started() { return process_.waitForStarted(kHvChildHangGuardMs); }

  std::string Ask(const std::string& line) {
    process_.write(QByteArray::fromStdString(line + "\n"));
    QEventLoop loop;
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
    QObject::connect(&process_, &QProcess::finished, &loop, &QEventLoop::quit);
    // Only a bound on a hang: the answer ends the wait.
    QTimer::singleShot(kHvChildHangGuardMs, &loop, &QEventLoop::quit);
    while (!process_.canReadLine() && process_.state() == QProcess::Running) loop.exec();
    return process_.readLine().trimmed().toStdString();
  }

 private:
  QProcess process_;
};

class DataWindowDdeProcessTest : public DemoFrameTestOf<TQelDataWindowFrame> {
 protected:
  void SetUp() override {
    QelStartControls();
    DemoFrameTestOf<TQelDataWindowFrame>::SetUp();
  }
  void TearDown() override {
    DemoFrameTestOf<TQelDataWindowFrame>::TearDown();
    QelStopControls();
  }

  // The module "Kunden.Werkzeug" with "Demo", which appends a Protokoll
  // row, and "Teile", which divides 10 by its argument, compiled into the
  // program.
  void AddDemoProcedure() {
    TQelProjectFamily& kunden = Family("Kunden");
    auto element = std::make_unique<TQelProjectModule>(&kunden);
    element->Name = "Werkzeug";
    element->FileName = demo.File("Werkzeug.mod");
    kunden.AddElement(std::move(element));
    WriteTestFile(
        demo.File("Werkzeug.mod"),
        "procedure Demo\n  NewRec(Protokoll)\n  SetField(Protokoll, 2, 'DDE')\n  PostRec(Protokoll)\nendproc\n"
        "procedure Teile(x: Integer): Integer\n  return 10 / x\nendproc\n");
    TVlnEasyScripting& scripting = *frame->Scripting();
    scripting.ClearProjectModules();
    scripting.AddProjectModule("Protokoll", "", demo.File("Protokoll.mod"));
    scripting.AddProjectModule("Kunden", "", demo.File("Werkzeug.mod"));
    scripting.CompileProject(frame->GetProgramFileName());
    scripting.LoadProgram(frame->GetProgramFileName());
    frame->ProjectWindow()->SetProject(frame->Project());
  }

  // The names in Protokoll, read by a table component of its own.
  std::vector<std::string> Protokoll() {
    std::unique_ptr<TQelTableComponent> reader = frame->GetTableObject("Protokoll");
    std::vector<std::string> names;
    if (reader == nullptr) return names;
    if (!reader->Active()) reader->Open();
    for (reader->First(); !reader->Eof(); reader->Next()) names.push_back(reader->FieldByName("Name")->AsString());
    return names;
  }
};

TEST_F(DataWindowDdeProcessTest, ASecondProcessAsksAndCommandsAWindowsTopic) {
  TempDir runtime;
  ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.Path().string());
  ScopedMessageAnswers answers;
  AddDemoProcedure();
  auto* window = dynamic_cast<TQelDataWindow*>(frame->OpenElementWindow("Kunden.Kunden", 4, 0));
  ASSERT_NE(window, nullptr);
  window->MainTable()->First();
  const std::string name = window->MainTable()->FieldByName("Name")->AsString();
  const std::string nr = window->MainTable()->FieldByName("Nr")->AsString();
  ASSERT_FALSE(name.empty());
  frame->OpenDdeServer();
  ASSERT_NE(frame->DdeService(), nullptr);
  ASSERT_TRUE(frame->DdeService()->Server().IsOpen());

  DdeClientProcess client(QelDdeServiceName());
  ASSERT_TRUE(client.Started());
  EXPECT_EQ(client.Ask("open Gibt.Es.Nicht"), "0");
  ASSERT_EQ(client.Ask("open kunden.kunden"), "1");

  struct Request {
    std::string item, answer;
  };
  const std::vector<Request> requests = {
      {"Name(KUNDEN)", "1 " + name},
      {"KUNDEN.Name", "1 " + name},
      // A ")" that is not the last character leaves the item as it is.
      {"Length(Name) + 1", "1 " + std::to_string(name.size() + 1)},
      {"Nr*2", "1 " + std::to_string(2 * std::stoi(nr))},
  };
  for (const Request& r : requests) EXPECT_EQ(client.Ask("request " + r.item), r.answer) << r.item;
  // Clipboard formats keep their numbers: only text (1) has data, in
  // Windows-1252.
  for (const char* format : {"13", "7", "2", "0", "49158"})
    EXPECT_EQ(client.Ask(std::string("requestas ") + format + " Nr*2"), "0") << format;
  EXPECT_EQ(client.Ask("requestas 1 Nr*2"), "1 " + std::to_string(2 * std::stoi(nr)));
  EXPECT_EQ(client.Ask("request 'Grüße ' + Name"), "1 " + hvUtf8ToAnsi("Grüße " + name));
  // The window's server item answers its own (empty) text: nothing is
  // evaluated, as an empty expression would give its error.
  EXPECT_EQ(client.Ask("request "), "1");
  EXPECT_EQ(client.Ask("requestas 13 "), "0");
  // An expression with an error: its message and a "." are the data, in
  // Windows-1252 as every answer (the client writes a line break "\n").
  struct Failing {
    std::string item, message;
  };
  const std::vector<Failing> failing = {
      {"Kunden.GibtEsNicht",
       "Ausdruck \"Kunden.GibtEsNicht\" auswerten: Ungültiger Ausdruck. Unbekannter Bezeichner \"GibtEsNicht\"."},
      {"GibtEs.Name",
       "Ausdruck \"GibtEs.Name\" auswerten: Ungültiger Ausdruck. Unbekannter Bezeichner \"GibtEs.Name\"."},
      // The error names the expression the item stands for.
      {"Name(GIBTESNICHT)",
       "Ausdruck \"GIBTESNICHT.Name\" auswerten: Ungültiger Ausdruck. Unbekannter Bezeichner \"GIBTESNICHT.Name\"."},
      {"GibtEsNicht(1) + 1",
       "Ausdruck \"GibtEsNicht(1) + 1\" auswerten: Ungültiger Ausdruck. Unbekannter Bezeichner \"GibtEsNicht\"."},
      {"Name +", "Ungültiger Ausdruck\r\nName +\r\nHinter\r\n$Kunden.Name + \r\nAusdruck nicht vollständig."},
      {"Teile(5) + Länge",
       "Ungültiger Ausdruck\r\nTeile(5) + Länge\r\nHinter\r\nTeile(5) + Länge\r\nNicht genügend Argumente für "
       "Prozeduraufruf angegeben."},
      // Errors of the run: in the expression and in a procedure it calls.
      {"Nr / 0", "Ungültiger Ausdruck\r\nNr / 0\r\nHinter\r\n$Kunden.Nr / 0\r\nDivision durch 0."},
      {"Teile(0) + 1", "Ungültiger Ausdruck\r\nTeile(0) + 1\r\nHinter\r\n10 / x\r\nDivision durch 0."},
  };
  for (const Failing& f : failing) {
    std::string written;
    for (char c : hvUtf8ToAnsi(f.message)) written += c == '\n' ? std::string("\\n") : std::string(1, c);
    EXPECT_EQ(client.Ask("request " + f.item), "1 " + written) << f.item;
  }
  // The conversation goes on after them.
  EXPECT_EQ(client.Ask("request Teile(5) + 1"), "1 3");

  EXPECT_EQ(client.Ask("poke Name|Fremd"), "0");
  EXPECT_EQ(window->MainTable()->FieldByName("Name")->AsString(), name);

  const std::vector<std::string> before = Protokoll();
  EXPECT_EQ(client.Ask("execute "), "1");
  EXPECT_EQ(Protokoll(), before);
  EXPECT_EQ(client.Ask("execute Demo"), "1");
  std::vector<std::string> after = before;
  after.push_back("DDE");
  EXPECT_EQ(Protokoll(), after);
  EXPECT_TRUE(answers.Asked().empty());

  // The window's topic goes with it.
  window->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(client.Ask("request Name(KUNDEN)"), "0");
  EXPECT_EQ(client.Ask("close"), "1");
  EXPECT_EQ(client.Ask("open Kunden.Kunden"), "0");
  frame->DdeService()->Close();
}

}  // namespace
