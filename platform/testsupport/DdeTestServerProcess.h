// Starts the DDE test server (platform/testdata/DdeTestServer.cpp) as a
// process of its own and ends it again: its standard input is a pipe whose
// closing ends it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

class DdeTestServerProcess {
 public:
  // Waits until the server listens; Started() tells whether it did.
  DdeTestServerProcess(const std::string& service, const std::string& topic) {
    const char* bin = std::getenv("VLN_TEST_BIN_DIR");
    const std::string program = std::string(bin != nullptr ? bin : ".") + "/vln_dde_test_server";
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]), ::close(in[1]);
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
      ::execl(program.c_str(), program.c_str(), service.c_str(), topic.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    if (pid_ < 0) {
      ::close(out[0]);
      return;
    }
    std::string line;
    char c;
    while (line.size() < 16 && ::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    started_ = line == "bereit";
  }
  ~DdeTestServerProcess() { Stop(); }
  DdeTestServerProcess(const DdeTestServerProcess&) = delete;
  DdeTestServerProcess& operator=(const DdeTestServerProcess&) = delete;

  bool Started() const { return started_; }
  pid_t Pid() const { return pid_; }
  // Ends the server and waits for it; its exit code (-1 when killed).
  int Stop() {
    if (input_ >= 0) ::close(input_), input_ = -1;
    if (pid_ <= 0) return -1;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  bool started_ = false;
};
