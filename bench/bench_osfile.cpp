// What the lock test before every transfer costs: a page read through the
// platform's files against a bare pread of the same page.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/hvOSFile.h"

namespace {

struct PageFile {
  PageFile() {
    char tmpl[] = "/tmp/vlnbench.XXXXXX";
    int fd = ::mkstemp(tmpl);
    path = tmpl;
    // 64 pages of 8192 bytes, 524,288 in all. A short write aborts, since reads beyond the end
    // would bring fewer bytes and spoil the comparison.
    std::vector<char> data(8192 * 64, 'x');
    if (::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) std::abort();
    ::close(fd);
  }
  ~PageFile() { ::unlink(path.c_str()); }
  std::string path;
};

void BM_PageReadWithLockTest(benchmark::State& state) {
  PageFile file;
  int32_t h = hvFileOpen(file.path, fmOpenReadWrite | fmShareDenyNone);
  std::vector<char> page(8192);
  int64_t n = 0;
  for (auto _ : state) {
    // The offset goes round the 64 pages and stays within the file: read 65 (n = 64) is at offset
    // 0 again.
    benchmark::DoNotOptimize(hvFileRead(h, page.data(), (n++ % 64) * 8192, 8192));
  }
  hvFileClose(h);
}
BENCHMARK(BM_PageReadWithLockTest);

void BM_PageReadBare(benchmark::State& state) {
  PageFile file;
  int fd = ::open(file.path.c_str(), O_RDWR);
  std::vector<char> page(8192);
  int64_t n = 0;
  // Same page size and order of offsets as the test above, so the difference in time is what
  // hvFileRead adds to pread.
  for (auto _ : state) {
    benchmark::DoNotOptimize(::pread(fd, page.data(), 8192, (n++ % 64) * 8192));
  }
  ::close(fd);
}
BENCHMARK(BM_PageReadBare);

void BM_OpenAndCloseShared(benchmark::State& state) {
  // The file is made once outside the loop; only the open and close pair is timed.
  PageFile file;
  for (auto _ : state) {
    int32_t h = hvFileOpen(file.path, fmOpenReadWrite | fmShareDenyNone);
    hvFileClose(h);
  }
}
BENCHMARK(BM_OpenAndCloseShared);

}  // namespace
