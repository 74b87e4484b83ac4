// Full-text indexing and search, our engine against SQLite's FTS5, on the
// same generated documents and queries (FtsCorpus).  Each engine runs in a
// forked child of its own, so that its peak memory is its own; the child
// reports build time, query time, index size, peak memory and the result
// count of every query, and the parent checks that both engines found the
// same numbers of documents before it prints the figures and their ratios
// (ours / FTS5: below 1 is better for us).  Times are given twice: as
// elapsed time and as the child's processor time, which holds still when
// other work shares the machine.
//
//   fulltext_vs_fts5 [documents]     (default 200000; VLN_FTS_DOCS also sets it)
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/process_memory/ProcessMemory.h"
#include "bench/fulltext_vs_fts5/FtsEngines.h"

namespace {

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Figures {
  double buildMs = 0;
  double buildCpuMs = 0;
  double queryCpuMs = 0;
  double indexingMs = 0;
  double queryMs = 0;
  int64_t indexBytes = 0;
  int64_t peakKiB = 0;
  std::vector<int64_t> counts;
};

Figures Measure(FtsEngine& engine, const FtsCorpus& corpus, const std::string& folder) {
  Figures f;
  ProcessMemory::ResetPeak();
  auto start = std::chrono::steady_clock::now();
  double cpu = CpuMs();
  engine.Build(corpus, folder);
  f.buildMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  f.buildCpuMs = CpuMs() - cpu;
  f.indexingMs = engine.IndexingMs(f.buildMs);
  start = std::chrono::steady_clock::now();
  cpu = CpuMs();
  for (int32_t q = 0; q < corpus.Size().queries; ++q) f.counts.push_back(engine.Count(corpus.Query(q)));
  f.queryMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  f.queryCpuMs = CpuMs() - cpu;
  f.peakKiB = ProcessMemory::PeakKiB();
  f.indexBytes = engine.IndexBytes();
  return f;
}

// Runs one engine in a child; its figures come back through a pipe.
bool RunInChild(std::unique_ptr<FtsEngine> (*make)(), const FtsCorpus& corpus, const std::string& folder,
                Figures& figures) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    int rc = 0;
    try {
      std::filesystem::create_directories(folder);
      auto engine = make();
      Figures f = Measure(*engine, corpus, folder);
      std::string out = std::to_string(f.buildMs) + " " + std::to_string(f.indexingMs) + " " + std::to_string(f.queryMs) + " " +
                        std::to_string(f.buildCpuMs) + " " + std::to_string(f.queryCpuMs) + " " +
                        std::to_string(f.indexBytes) + " " + std::to_string(f.peakKiB);
      for (int64_t c : f.counts) out += " " + std::to_string(c);
      out += "\n";
      if (write(fds[1], out.data(), out.size()) != static_cast<ssize_t>(out.size())) rc = 2;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      rc = 1;
    }
    close(fds[1]);
    _exit(rc);
  }
  close(fds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  char* p = text.data();
  figures.buildMs = std::strtod(p, &p);
  figures.indexingMs = std::strtod(p, &p);
  figures.queryMs = std::strtod(p, &p);
  figures.buildCpuMs = std::strtod(p, &p);
  figures.queryCpuMs = std::strtod(p, &p);
  figures.indexBytes = std::strtoll(p, &p, 10);
  figures.peakKiB = std::strtoll(p, &p, 10);
  for (int32_t q = 0; q < corpus.Size().queries; ++q) figures.counts.push_back(std::strtoll(p, &p, 10));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  FtsCorpusSize size;
  if (const char* env = std::getenv("VLN_FTS_DOCS")) size.documents = std::atoi(env);
  if (argc > 1) size.documents = std::atoi(argv[1]);
  const FtsCorpus corpus(size);
  const std::string root = std::filesystem::temp_directory_path() / ("vln-fts-bench-" + std::to_string(getpid()));
  std::printf("%d documents, %d words of vocabulary, %d queries\n", size.documents, size.vocabulary, size.queries);
  Figures ours, fts5;
  const bool ok = RunInChild(NewOurFulltext, corpus, root + "/ours", ours) &&
                  RunInChild(NewSqliteFts5, corpus, root + "/fts5", fts5);
  std::filesystem::remove_all(root);
  if (!ok) {
    std::fprintf(stderr, "an engine failed\n");
    return 1;
  }
  int mismatches = 0;
  int64_t found = 0;
  for (size_t q = 0; q < ours.counts.size(); ++q) {
    found += fts5.counts[q];
    if (ours.counts[q] != fts5.counts[q]) ++mismatches;
  }
  std::printf("%-22s %14s %14s %10s\n", "", "ours", "FTS5", "ratio");
  auto line = [](const char* what, double a, double b) { std::printf("%-22s %14.1f %14.1f %10.2f\n", what, a, b, a / b); };
  line("build (ms)", ours.buildMs, fts5.buildMs);
  line("  of it indexing (ms)", ours.indexingMs, fts5.indexingMs);
  line("1000 queries (ms)", ours.queryMs, fts5.queryMs);
  line("build, processor (ms)", ours.buildCpuMs, fts5.buildCpuMs);
  line("queries, processor (ms)", ours.queryCpuMs, fts5.queryCpuMs);
  line("index size (KiB)", static_cast<double>(ours.indexBytes) / 1024, static_cast<double>(fts5.indexBytes) / 1024);
  line("peak memory (KiB)", static_cast<double>(ours.peakKiB), static_cast<double>(fts5.peakKiB));
  std::printf("documents found: %lld over all queries; queries whose counts differ: %d\n",
              static_cast<long long>(found), mismatches);
  return mismatches == 0 ? 0 : 2;
}
