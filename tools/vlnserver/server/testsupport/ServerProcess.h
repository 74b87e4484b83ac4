// The database server program started as a real process for one test: its
// own socket folder and root folder, its settings from the environment
// given, stopped with SIGTERM (or killed) at the end.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>

#include "engine/relations/remote/VlnRemoteTransport.h"
#include "foundation/testsupport/ExecutableFolder.h"
#include "foundation/testsupport/TempDir.h"

class ServerProcess {
 public:
  // Starts the server; Ready() tells whether it listens.  Settings in env
  // are added to the test's environment for the server alone.
  explicit ServerProcess(std::map<std::string, std::string> env = {}) {
    const std::string roots = Roots();
    ::mkdir(roots.c_str(), 0700);
    env["VLN_SERVER_ROOTS"] = roots;
    env["VLN_SERVER_FOLDER"] = Folder();
    // The build puts the server program beside its own tests; tests of
    // other folders are told where it is.
#ifdef VLN_SERVER_PROGRAM
    const std::string program = VLN_SERVER_PROGRAM;
#else
    const std::string program = (ExecutableFolder() / "vlnserver").string();
#endif
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    // The server says where it listens once it does.
    std::string line;
    char c = 0;
    pollfd waiting{out[0], POLLIN, 0};
    while (::poll(&waiting, 1, 30000) == 1 && ::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    ready_ = line.rfind("listening", 0) == 0;
    const size_t colon = line.rfind(':');
    if (line.find(" tcp ") != std::string::npos && colon != std::string::npos)
      port_ = static_cast<uint16_t>(std::atoi(line.c_str() + colon + 1));
  }
  ~ServerProcess() { Stop(); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool Ready() const { return ready_; }
  pid_t Pid() const { return pid_; }
  uint16_t Port() const { return port_; }
  std::string Roots() const { return dir_.File("roots"); }
  std::string Folder() const { return dir_.File("sock"); }
  std::string SocketPath() const { return Folder() + "/" + kVlnRemoteSocketName; }

  // SIGTERM and the exit status (-1 when it did not end normally).
  int Stop() {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The server's workers (its children), from /proc.
  std::vector<pid_t> Workers() const {
    std::vector<pid_t> found;
    const std::string list = ReadTestFile("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children");
    size_t at = 0;
    while (at < list.size()) {
      const size_t end = list.find(' ', at);
      const std::string item = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (!item.empty()) found.push_back(static_cast<pid_t>(std::atoi(item.c_str())));
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return found;
  }

 private:
  TempDir dir_;
  pid_t pid_ = 0;
  bool ready_ = false;
  uint16_t port_ = 0;
};
