// A second process over the test's database, engine only: forked before the
// test starts the engine or shows a window, it waits for 's', starts the
// engine, connects as "Db" and answers '0' ('9' when connecting failed);
// then it runs each command byte through the test's runner and sends back
// the runner's answer, until 'q'.  Every wait on either side is bounded.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "components/database/VlnDatabase.h"
#include "engine/api/VlnEngineApi.h"
#include "platform/testsupport/hvTestProcess.h"

inline std::unique_ptr<TVlnDatabase> ConnectTestDatabase(const std::string& path) {
  auto database = std::make_unique<TVlnDatabase>();
  database->SetDatabaseName("Db");
  database->SetLocation(path);
  database->SetConnected(true);
  return database;
}

class TEngineChildProcess {
 public:
  using TCommandRunner = std::function<char(char command)>;
  // Runs in the child right after connecting (lock parameters and the like).
  using TConnectedHook = std::function<void(TVlnDatabase& database)>;

  TEngineChildProcess(const std::string& path, TCommandRunner run, TConnectedHook connected = {})
      : child_([path, run = std::move(run), connected = std::move(connected)](ThvChildProcess& self) {
          return ChildMain(self, path, run, connected);
        }) {}

  // Sends a command and waits for the answer; 'r' when none came in time.
  char Tell(char command) {
    child_.Send(command);
    const char answer = child_.Receive();
    return answer != 0 ? answer : 'r';
  }
  // Sends a command without waiting, so that both processes work at once;
  // Answer() then waits for its answer ('r' when none came in time).
  void Start(char command) { child_.Send(command); }
  char Answer() {
    const char answer = child_.Receive();
    return answer != 0 ? answer : 'r';
  }
  // Ends the child; its exit code (0 after a clean run, 2 when it was never
  // started, -1 when it crashed or hung).
  int Quit() {
    child_.Send('q');
    return child_.Join();
  }

 private:
  static int ChildMain(ThvChildProcess& self, const std::string& path, const TCommandRunner& run,
                       const TConnectedHook& connected) {
    if (self.Receive() != 's') return 2;
    VlnStartEngineInterface();
    int status = 0;
    {
      std::unique_ptr<TVlnDatabase> database;
      try {
        database = ConnectTestDatabase(path);
        if (connected) connected(*database);
      } catch (...) {
        status = 3;
      }
      self.Send(status == 0 ? '0' : '9');
      for (char command = 0; status == 0 && (command = self.Receive()) != 0 && command != 'q';)
        self.Send(run(command));
    }
    VlnEndEngineInterface();
    return status;
  }

  ThvChildProcess child_;
};
