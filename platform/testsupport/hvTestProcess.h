// Test helpers shared by the layers' tests: small file helpers that bypass
// the code under test, and forked children that report back through their
// exit code or talk to the test through pipes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

inline void hvTestWriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string hvTestReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// How long a test waits for a child's step or end by default: the bound only
// ends a hang, so it lies far past any run on a busy machine under the
// sanitizers (which stretch a step many times over), and below the suite's
// per-test time-out, so that a hung child is still killed and reaped here.
constexpr int kHvChildHangGuardMs = 300000;

// Runs body in a forked child, whose result (0..255) becomes its exit code,
// and waits for it at most timeoutMs; a child that has not ended by then is
// killed.  -1 when the child crashed or had to be killed.
inline int hvRunInChild(const std::function<int()>& body, int timeoutMs = kHvChildHangGuardMs) {
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int rc = 255;
    try {
      rc = body();
    } catch (...) {
    }
    ::_exit(rc);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A forked child that talks to the test through two pipes, one byte at a
// time, so each side can wait for the other at a known step.  Every wait is
// bounded; the destructor kills and reaps a child that is still running.
class ThvChildProcess {
 public:
  explicit ThvChildProcess(const std::function<int(ThvChildProcess&)>& body) {
    int up[2], down[2];
    if (::pipe(up) != 0 || ::pipe(down) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ < 0) std::abort();
    if (pid_ == 0) {
      ::close(up[0]);
      ::close(down[1]);
      readFd_ = down[0];
      writeFd_ = up[1];
      int rc = 255;
      try {
        rc = body(*this);
      } catch (...) {
      }
      ::_exit(rc);
    }
    ::close(up[1]);
    ::close(down[0]);
    readFd_ = up[0];
    writeFd_ = down[1];
  }
  ~ThvChildProcess() {
    if (pid_ > 0 && !reaped_) Kill();
    ::close(readFd_);
    ::close(writeFd_);
  }
  ThvChildProcess(const ThvChildProcess&) = delete;
  ThvChildProcess& operator=(const ThvChildProcess&) = delete;

  // Either side: send one byte / wait for one (0 on time-out or closed pipe).
  void Send(char c) {
    if (::write(writeFd_, &c, 1) != 1) {
    }
  }
  char Receive(int timeoutMs = kHvChildHangGuardMs) {
    char c = 0;
    return ReadByte(c, timeoutMs) ? c : 0;
  }
  // Either side: a number as eight bytes, lowest first / the number sent
  // (false on time-out or closed pipe).
  void SendNumber(uint64_t value) {
    for (int i = 0; i < 8; ++i) Send(static_cast<char>(value >> (8 * i)));
  }
  bool ReceiveNumber(uint64_t& value, int timeoutMs = kHvChildHangGuardMs) {
    value = 0;
    for (int i = 0; i < 8; ++i) {
      char c = 0;
      if (!ReadByte(c, timeoutMs)) return false;
      value |= static_cast<uint64_t>(static_cast<uint8_t>(c)) << (8 * i);
    }
    return true;
  }

  // Parent side.  Join: the exit code, -1 when the child crashed or did not
  // end in time (it is killed then).
  int Join(int timeoutMs = kHvChildHangGuardMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        Kill();
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Child side: replaces the child with a program of its own, its end of
  // the pipes as standard input and output, so that the program talks to
  // the test as the body would.  A process whose parent runs threads (Qt
  // does) may do little more after the fork than this.  Returns only when
  // the program could not be started.
  void Exec(const std::vector<std::string>& args) {
    // Out of the way of 0 and 1 first: either end may be one of them.
    const int in = ::fcntl(readFd_, F_DUPFD, 10);
    const int out = ::fcntl(writeFd_, F_DUPFD, 10);
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0) return;
    ::close(in);
    ::close(out);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
  }
  void Kill() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
  }

 private:
  bool ReadByte(char& c, int timeoutMs) {
    pollfd p{readFd_, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) == 1 && ::read(readFd_, &c, 1) == 1;
  }

  pid_t pid_ = -1;
  bool reaped_ = false;
  int readFd_ = -1;
  int writeFd_ = -1;
};
