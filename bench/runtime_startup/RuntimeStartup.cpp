// The runtime's start on the demo application with many Kunden rows: from
// the process's start until the project is open and the frame shown (the
// test hook then writes its tree and closes at once), cold and warm.
// "Cold" drops the demo's files and the runtime's binary from the page cache
// first (the libraries stay cached: that is what a second program start on
// a desktop meets); "warm" starts again at once.  Best of the runs each.
//
//   runtime_startup [--rows N] [--runs R]      (offscreen, no display needed)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Runs a program with extra environment variables; its exit code, -1 when
// it could not run or died.
int Run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    for (const std::string& assignment : env) ::putenv(const_cast<char*>(assignment.c_str()));
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void DropFromPageCache(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

void DropTreeFromPageCache(const fs::path& folder) {
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) DropFromPageCache(entry.path());
}

}  // namespace

int main(int argc, char** argv) {
  long rows = 1000000;
  int runs = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rows") == 0) rows = std::atol(argv[i + 1]);
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
  }
  char pattern[] = "/tmp/vln-runtime-startup-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  const fs::path work(pattern);
  const fs::path demo = work / "demo", hook = work / "hook", config = work / "config";
  fs::create_directories(hook);
  fs::create_directories(config);

  auto started = Clock::now();
  if (Run({VLN_MAKE_DEMO, "--rows", std::to_string(rows), demo.string()}) != 0) {
    std::fprintf(stderr, "the demo generator failed\n");
    return 1;
  }
  const double generated = std::chrono::duration<double>(Clock::now() - started).count();
  const fs::path runtime = demo / "vln_runtime";
  if (Run({VLN_BIND, VLN_RUNTIME, runtime.string()}) != 0) {
    std::fprintf(stderr, "the bind tool failed\n");
    return 1;
  }
  const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "VLN_RUNTIME_TEST_HOOK=" + hook.string(),
                                        "XDG_CONFIG_HOME=" + config.string()};

  double best[2] = {1e30, 1e30};
  for (int run = 0; run < runs; ++run) {
    for (int warm = 0; warm < 2; ++warm) {
      if (!warm) DropTreeFromPageCache(demo);
      started = Clock::now();
      const int code = Run({runtime.string()}, env);
      const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
      if (code != 0) {
        std::fprintf(stderr, "the runtime ended with %d\n", code);
        return 1;
      }
      if (seconds < best[warm]) best[warm] = seconds;
    }
  }
  std::printf("runtime start on the demo, %ld Kunden rows (generated in %.1f s), best of %d:\n", rows, generated, runs);
  std::printf("  cold (demo and runtime out of the page cache): %.3f s\n", best[0]);
  std::printf("  warm:                                          %.3f s\n", best[1]);
  std::error_code ignored;
  fs::remove_all(work, ignored);
  return 0;
}
