// Our engine against SQLite on the same generated rows, in the same folder:
// bulk load, point seeks, range scans in secondary-index order, reopen and
// full scan.  Each side runs in a forked child of its own (so that its peak
// memory is its own and neither inherits the other's caches or heap) and
// reports its timings through a pipe; the parent then rebuilds from the
// generator what every workload must have read, checks both sides against
// it, and prints one table with the ours/SQLite ratios of time and peak
// memory beside the targets ours is held to, each marked met or missed.
//
//   engine_vs_sqlite [--rows N] [--load-only | --workloads 1,3,4]
//                    [--layout directory|single-file] [--durability normal|off]
//
// N defaults to 1,000,000; --load-only runs W1 alone, --workloads the ones
// listed (with W1, which they read), --layout one kind of database alone
// and --durability one durability alone (all for profiling).
//
// The databases go to a fresh folder under $TMPDIR, or under the folder of
// this program (the build folder) when $TMPDIR is not set, and are removed
// when the run ends.
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "bench/engine_vs_sqlite/BenchRun.h"

namespace {

// One workload's measurements as a "result" line brings them to the parent. A PeakKiB of -1 means
// no figure was reported: Mib prints it as "?" and PrintTable leaves out the memory ratio.
struct StepResult {
  double Seconds = 0;
  double ProcessorSeconds = 0;
  int64_t PeakKiB = -1;
  ReadTotals Totals;
};

using StepKey = std::tuple<int, int, int>;  // durability, layout, workload

// The key is made of plain ints so that ParseLine can build the same key from the numbers in a
// report line. The order durability, layout, workload must agree with fields 1 to 3 there and with
// the std::get<2> in TakeFastest.
StepKey KeyOf(Durability d, Layout l, Workload w) { return {int(d), int(l), int(w)}; }

// All that the parent learns about one side. ParseLine fills it line by line from the child's
// pipe, RunInChild adds failures the child could not report itself, and TakeFastest merges later
// runs into it.
struct SideReport {
  std::string Name;
  std::string Unavailable;
  std::string Error;
  std::vector<std::string> Info;
  // Indexed by the number of the Durability value: 0 is Normal and 1 is Off, the order in which
  // PrintSide reads them.
  std::array<std::string, 2> DurabilityText;
  bool OneLayout = false;
  std::map<StepKey, StepResult> Results;
  int64_t StartKiB = -1;
  int64_t PeakKiB = -1;
  bool PerWorkloadPeaks = false;

  bool Ran() const { return Unavailable.empty() && Error.empty(); }

  // The result that stands for a step: an engine with one layout ran only
  // the directory database, and that run stands for both.
  const StepResult* Find(const PlanStep& step, bool& shared) const {
    // Set on every call, found or not, so the caller can mark a borrowed time with a star. For a
    // one-layout engine a single-file step is looked up under the directory key of the same
    // durability and workload.
    shared = OneLayout && step.layout == Layout::SingleFile;
    auto it = Results.find(KeyOf(step.durability, shared ? Layout::Directory : step.layout, step.workload));
    return it == Results.end() ? nullptr : &it->second;
  }
};

// Keeps empty fields and always returns at least one part, so ParseLine may read the first without
// a check: "a", tab, tab, "b" gives "a", "" and "b", and an empty line gives one empty string.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
    parts.push_back(line.substr(start, tab - start));
  }
  parts.push_back(line.substr(start));
  return parts;
}

// Apart from "onelayout", a kind counts only with its exact number of fields; anything else falls
// through to the last branch and becomes an error. The number conversions and the at() call throw
// on bad input, which RunInChild catches and reports with the line.
void ParseLine(const std::string& line, SideReport& report) {
  const std::vector<std::string> f = SplitTabs(line);
  const std::string& kind = f[0];
  if (kind == "info" && f.size() == 2) {
    report.Info.push_back(f[1]);
  } else if (kind == "durability" && f.size() == 3) {
    report.DurabilityText.at(std::stoul(f[1])) = f[2];
  } else if (kind == "onelayout") {
    report.OneLayout = true;
  } else if (kind == "result" && f.size() == 9) {
    // Fields 1 to 3 are the key, 4 the wall-clock seconds, 5 the peak in KiB, 6 the row count, 7
    // the checksum in hexadecimal and 8 the processor seconds. A checksum field "ff" is read as
    // 255. The writer of these lines must keep the same order.
    StepResult r;
    r.Seconds = std::stod(f[4]);
    r.ProcessorSeconds = std::stod(f[8]);
    r.PeakKiB = std::stoll(f[5]);
    r.Totals.Rows = std::stoll(f[6]);
    r.Totals.Checksum = std::stoull(f[7], nullptr, 16);
    report.Results[{std::stoi(f[1]), std::stoi(f[2]), std::stoi(f[3])}] = r;
  } else if (kind == "memory" && f.size() == 4) {
    report.StartKiB = std::stoll(f[1]);
    report.PeakKiB = std::stoll(f[2]);
    report.PerWorkloadPeaks = f[3] == "1";
  } else if (kind == "unavailable" && f.size() == 2) {
    report.Unavailable = f[1];
  } else if (kind == "error" && f.size() == 2) {
    report.Error = f[1];
  } else {
    report.Error = "unreadable report line: " + line;
  }
}

// Runs the whole plan for one engine in a forked child and collects its report lines. Failures of
// the pipe, the fork or the child are not thrown but put into the report's Error, so the other
// side still runs and the table is still printed.
SideReport RunInChild(const std::string& name, const std::function<std::unique_ptr<EngineUnderTest>()>& make,
                      const BenchData& data, const std::vector<PlanStep>& plan, const std::string& folder) {
  SideReport report;
  report.Name = name;
  std::printf("running %s ...\n", name.c_str());
  int fds[2];
  if (pipe(fds) != 0) {
    report.Error = std::string("pipe: ") + std::strerror(errno);
    return report;
  }
  // fork copies whatever still waits in the stdio buffers, and a flush of the child's copy would
  // write that text a second time. Flushing also shows the "running" line before the long wait.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) {
    report.Error = std::string("fork: ") + std::strerror(errno);
    close(fds[0]);
    close(fds[1]);
    return report;
  }
  if (pid == 0) {
    close(fds[0]);
    std::FILE* out = fdopen(fds[1], "w");
    // Stays 1 until RunSide returns its own status, so an exception or a failed fdopen also ends
    // the child with a failing exit code.
    int status = 1;
    if (out) {
      try {
        std::filesystem::create_directories(folder);
        // The engine lives inside the try block, so an exception destroys it, and with it its open
        // database, before the error line is written.
        std::unique_ptr<EngineUnderTest> engine = make();
        status = RunSide(*engine, data, plan, folder, out);
      } catch (const std::exception& e) {
        std::fprintf(out, "error\t%s\n", e.what());
      }
      // Needed before _exit, which does not flush stdio: lines still in the buffer would never
      // reach the parent.
      std::fclose(out);
    }
    // _exit rather than exit, so that the child does not run the exit handlers and static
    // destructors it inherited from the parent.
    _exit(status);
  }
  // The parent must give up its own copy of the write end. A pipe reports its end only when the
  // last writer has closed it, so otherwise the getline loop below would wait forever.
  close(fds[1]);
  if (std::FILE* in = fdopen(fds[0], "r")) {
    // getline allocates this buffer and enlarges it as needed; it is reused for every line and
    // freed once after the loop.
    char* buffer = nullptr;
    size_t capacity = 0;
    ssize_t length;
    while ((length = getline(&buffer, &capacity, in)) > 0) {
      std::string line(buffer, static_cast<size_t>(length));
      // The last line may come without a newline if the child died while writing it.
      if (line.back() == '\n') line.pop_back();
      try {
        ParseLine(line, report);
      } catch (const std::exception&) {
        report.Error = "unreadable report line: " + line;
      }
    }
    std::free(buffer);
    std::fclose(in);
  } else {
    close(fds[0]);
  }
  // Waiting comes after the pipe is read to its end. The other way round, a child with more output
  // than the pipe can hold would block on its write while the parent blocked here.
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A reason the child sent itself says more than its exit status, so the status is looked at only
  // when there is none.
  if (report.Error.empty() && report.Unavailable.empty()) {
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      report.Error = WIFSIGNALED(status) ? "child ended by signal " + std::to_string(WTERMSIG(status))
                                         : "child failed with status " + std::to_string(WEXITSTATUS(status));
    } else if (report.PeakKiB < 0 && report.Results.empty()) {
      // The child exited with 0 but sent neither a memory figure nor a result; without this the
      // side would look like a success with an empty table.
      report.Error = "child reported nothing";
    }
  }
  return report;
}

// What each workload must read, rebuilt from the generator.
std::map<Workload, ReadTotals> ExpectedTotals(const BenchData& data) {
  // Kept per row because the seeks visit the rows in another order; the seek total is then a sum
  // of look-ups instead of a second generation of every row.
  std::vector<uint64_t> hashes(static_cast<size_t>(data.Rows()));
  // Row counts and hash sums per day let each range scan be totalled from its days alone, without
  // going through the rows again.
  std::vector<int64_t> dayRows(BenchData::kDays);
  std::vector<uint64_t> daySums(BenchData::kDays);
  std::map<Workload, ReadTotals> expected;
  // The loads read nothing back, so their checksum is 0 and the row count is what gets checked.
  expected[Workload::Load] = {data.Rows(), 0};
  expected[Workload::LoadAppends] = {data.Rows(), 0};
  // This reference stays valid while the entries for the seeks and ranges are added below, since
  // inserting into a std::map does not move its elements.
  ReadTotals& scan = expected[Workload::Scan];
  BenchRecord record;
  for (int64_t row = 0; row < data.Rows(); ++row) {
    data.Fill(row, record);
    const uint64_t hash = RecordHash(record);
    hashes[static_cast<size_t>(row)] = hash;
    const int day = data.DayOf(row);
    ++dayRows[day];
    // The sums are unsigned and simply wrap around on overflow. Addition does not depend on order,
    // so rows of one day may arrive in any order.
    daySums[day] += hash;
    // The row number goes into this hash as well, so the scan's total can tell a wrong record
    // order, which the plain sums for seeks and ranges cannot.
    scan.Checksum += PositionHash(hash, row);
  }
  scan.Rows = data.Rows();
  ReadTotals& seek = expected[Workload::Seek];
  // There are as many seeks as rows; a row that SeekRow returns twice is counted twice, as the
  // engine reads it twice.
  for (int64_t k = 0; k < data.Rows(); ++k) seek.Checksum += hashes[static_cast<size_t>(data.SeekRow(k))];
  seek.Rows = data.Rows();
  ReadTotals& range = expected[Workload::Range];
  for (int k = 0; k < BenchData::kRangeScans; ++k) {
    int firstDay, lastDay;
    data.RangeDays(k, firstDay, lastDay);
    // Both end days belong to the range, as in ScanDates: days 3 to 5 with 10 rows each add 30
    // rows. A day covered by several ranges counts once for each of them.
    for (int day = firstDay; day <= lastDay; ++day) {
      range.Rows += dayRows[day];
      range.Checksum += daySums[day];
    }
  }
  return expected;
}

// Names the file system by the magic number statfs returns, because the cost of syncing, and so
// the durability figures, depends on it. An unlisted one is printed as its number.
std::string FileSystemName(const std::string& folder) {
  struct statfs info;
  if (statfs(folder.c_str(), &info) != 0) return "unknown file system";
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53: return "ext2/3/4";
    case 0x58465342: return "xfs";
    case 0x9123683E: return "btrfs";
    case 0x01021994: return "tmpfs: syncing costs nothing here, durability modes will not differ";
    case 0x794C7630: return "overlayfs";
    default: {
      char hex[32];
      std::snprintf(hex, sizeof hex, "file system 0x%lx", static_cast<unsigned long>(info.f_type));
      return hex;
    }
  }
}

// An empty TMPDIR counts as not set. The link /proc/self/exe leads to the running program and so
// to its folder; the system's temporary folder is used only when that link cannot be read.
std::string BaseFolder() {
  if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) return tmp;
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::temp_directory_path().string() : self.parent_path().string();
}

// Turns KiB into MiB with one decimal, 1536 into "1.5"; a negative value stands for an unknown
// figure.
std::string Mib(int64_t kib) {
  if (kib < 0) return "?";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", double(kib) / 1024.0);
  return text;
}

std::string Fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// The names are printed in a column 17 characters wide, which "W1 no transaction" fills exactly; a
// longer one would push its row out of line.
const char* WorkloadName(Workload w) {
  switch (w) {
    case Workload::Load: return "W1 bulk load";
    case Workload::LoadAppends: return "W1 no transaction";
    case Workload::Seek: return "W2 point seeks";
    case Workload::Range: return "W3 range scans";
    case Workload::Scan: return "W4 reopen+scan";
  }
  return "?";
}

bool Matches(const StepResult& r, const ReadTotals& expected) {
  return r.Totals.Rows == expected.Rows && r.Totals.Checksum == expected.Checksum;
}

// An unavailable side prints its reason and nothing else. A side that failed midway still prints
// what it reported before, with the failure as the last line.
void PrintSide(const SideReport& side) {
  if (!side.Unavailable.empty()) {
    std::printf("%s: %s\n", side.Name.c_str(), side.Unavailable.c_str());
    return;
  }
  for (const std::string& line : side.Info) std::printf("%s: %s\n", side.Name.c_str(), line.c_str());
  std::printf("%s: durability normal = %s; off = %s\n", side.Name.c_str(), side.DurabilityText[0].c_str(),
              side.DurabilityText[1].c_str());
  std::printf("%s: resident memory %s MiB when the child started, %s MiB at its peak%s\n", side.Name.c_str(),
              Mib(side.StartKiB).c_str(), Mib(side.PeakKiB).c_str(),
              side.PerWorkloadPeaks ? "" : " (peaks could not be reset: each is the peak since the child started)");
  if (side.OneLayout) {
    std::printf("%s: one file format for both layouts; its directory run stands for the single-file rows (*)\n",
                side.Name.c_str());
  }
  if (!side.Error.empty()) std::printf("%s: FAILED: %s\n", side.Name.c_str(), side.Error.c_str());
}

// The targets ours is held to: ours/SQLite time at most 0.7 for the load
// (in a transaction or not) on every database; for the reads 1.0 on a
// directory database and 1.5 on a single-file one with normal durability,
// 1.0 on both with durability off; the peak memory of each workload at most
// SQLite's plus 10%.
double TimeTarget(const PlanStep& step) {
  if (step.workload == Workload::Load || step.workload == Workload::LoadAppends) return 0.7;
  return step.durability == Durability::Normal && step.layout == Layout::SingleFile ? 1.5 : 1.0;
}
// A factor on SQLite's peak: where SQLite needs 50 MiB, ours may need 55.
constexpr double kMemoryTarget = 1.10;

// Expects ours at index 0 and SQLite at index 1. Returns false only when a result that exists
// differs from the expected totals; missed targets and steps without a result do not change the
// return value.
bool PrintTable(const std::vector<SideReport>& sides, const std::vector<PlanStep>& plan,
                const std::map<Workload, ReadTotals>& expected) {
  bool allRight = true;
  int met = 0, missed = 0;
  std::printf("\n%-17s %-10s %-11s", "workload", "durability", "layout");
  for (const SideReport& side : sides) std::printf(" %10s %10s", (side.Name + " s").c_str(), (side.Name + " MiB").c_str());
  // The column widths are repeated in the printf calls for the rows below and have to be changed
  // together with them.
  std::printf(" %12s %6s %-6s %9s %10s %-6s  %s\n", (sides[0].Name + "/" + sides[1].Name).c_str(), "target", "time",
              "cpu ratio", "MiB ratio", "memory", "check");
  for (const PlanStep& step : plan) {
    std::printf("%-17s %-10s %-11s", WorkloadName(step.workload),
                step.durability == Durability::Normal ? "normal" : "off",
                step.layout == Layout::Directory ? "directory" : "single-file");
    std::vector<const StepResult*> found;
    std::string check;
    for (const SideReport& side : sides) {
      bool shared = false;
      const StepResult* r = side.Find(step, shared);
      found.push_back(r);
      if (!r) {
        std::printf(" %10s %10s", "n/a", "n/a");
        continue;
      }
      std::printf(" %10s %10s", (Fixed(r->Seconds, 3) + (shared ? "*" : "")).c_str(), Mib(r->PeakKiB).c_str());
      // Every workload in the plan needs an entry in expected, since at() throws for a missing
      // one.
      if (!Matches(*r, expected.at(step.workload))) {
        check += (check.empty() ? "WRONG: " : ", ") + side.Name;
        allRight = false;
      }
    }
    // A ratio needs both results and a divisor above zero. Otherwise the row keeps its "n/a" and
    // "-" and adds nothing to the counts of met and missed targets.
    const bool both = found[0] && found[1] && found[1]->Seconds > 0;
    const double target = TimeTarget(step);
    std::string ratio = "n/a", timeMet = "-", cpuRatio = "n/a", memoryRatio = "n/a", memoryMet = "-";
    if (both) {
      const double r = found[0]->Seconds / found[1]->Seconds;
      ratio = Fixed(r, 2);
      // For information only: processor time has no target and is not counted.
      if (found[1]->ProcessorSeconds > 0) cpuRatio = Fixed(found[0]->ProcessorSeconds / found[1]->ProcessorSeconds, 2);
      // The unrounded ratio decides: 0.704 is printed as 0.70 and is still MISSED against a target
      // of 0.7.
      timeMet = r <= target ? "met" : "MISSED";
      (r <= target ? met : missed)++;
      // Peaks may be unknown (-1), and SQLite's must be above zero to divide by. A step therefore
      // adds one or two targets to the count, depending on whether memory could be compared.
      if (found[0]->PeakKiB >= 0 && found[1]->PeakKiB > 0) {
        const double m = double(found[0]->PeakKiB) / double(found[1]->PeakKiB);
        memoryRatio = Fixed(m, 2);
        memoryMet = m <= kMemoryTarget ? "met" : "MISSED";
        (m <= kMemoryTarget ? met : missed)++;
      }
    }
    // The check column shows "-" only if neither side has a result; one correct result is enough
    // for "ok".
    std::printf(" %12s %6s %-6s %9s %10s %-6s  %s\n", ratio.c_str(), ("<=" + Fixed(target, 1)).c_str(),
                timeMet.c_str(), cpuRatio.c_str(), memoryRatio.c_str(), memoryMet.c_str(),
                check.empty() ? (found[0] || found[1] ? "ok" : "-") : check.c_str());
  }
  // The limits are written out in this text, so a change in TimeTarget or kMemoryTarget has to be
  // made here too.
  std::printf("\ntargets: time ours/%s <= 0.7 for the loads, <= 1.0 for the reads (single-file with normal durability"
              " <= 1.5); peak MiB <= %s's + 10%%"
              "\ntargets met: %d of %d\n",
              sides[1].Name.c_str(), sides[1].Name.c_str(), met, met + missed);
  return allRight;
}

// Folds a later run of one side into the report the table shows: each
// step's fastest wall-clock and processor time (a shared machine only ever
// adds time), its highest peak memory, and a later run's read totals where
// they are wrong, so that a wrong read in any run shows in the table.
void TakeFastest(SideReport& best, const SideReport& later, const std::map<Workload, ReadTotals>& expected) {
  // The first error stays, so a side that failed in one run remains failed even if a later run
  // goes through. The info lines, durability texts and starting memory also stay those of the
  // first run.
  if (best.Error.empty()) best.Error = later.Error;
  if (best.Unavailable.empty()) best.Unavailable = later.Unavailable;
  best.PeakKiB = std::max(best.PeakKiB, later.PeakKiB);
  for (const auto& [key, result] : later.Results) {
    auto it = best.Results.find(key);
    // A step the earlier runs did not reach is taken over whole from this one.
    if (it == best.Results.end()) {
      best.Results[key] = result;
      continue;
    }
    StepResult& kept = it->second;
    // Each minimum is taken by itself, so the two times may come from different runs: 2.0 s wall
    // with 1.5 s processor and then 1.8 s with 1.6 s give 1.8 and 1.5.
    kept.Seconds = std::min(kept.Seconds, result.Seconds);
    kept.ProcessorSeconds = std::min(kept.ProcessorSeconds, result.ProcessorSeconds);
    kept.PeakKiB = std::max(kept.PeakKiB, result.PeakKiB);
    // Only wrong totals are copied, so a correct later run never hides an earlier wrong one. The
    // last part of the key is the workload's number, cast back to the enum that KeyOf took it
    // from.
    if (!Matches(result, expected.at(static_cast<Workload>(std::get<2>(key))))) kept.Totals = result.Totals;
  }
}

// The time ratio of every run, step by step, beside the table's fastest.
void PrintEachRun(const std::vector<std::vector<SideReport>>& eachRun, const std::vector<PlanStep>& plan) {
  // Relies on at least one run and on each pair holding ours first and SQLite second, as main
  // stores them.
  std::printf("\ntime ratio of each run (ours/%s, runs taken in turn):\n", eachRun[0][1].Name.c_str());
  for (const PlanStep& step : plan) {
    std::printf("%-17s %-10s %-11s", WorkloadName(step.workload),
                step.durability == Durability::Normal ? "normal" : "off",
                step.layout == Layout::Directory ? "directory" : "single-file");
    for (const std::vector<SideReport>& pair : eachRun) {
      bool shared = false;
      const StepResult* ours = pair[0].Find(step, shared);
      const StepResult* theirs = pair[1].Find(step, shared);
      if (ours && theirs && theirs->Seconds > 0)
        std::printf(" %6s", Fixed(ours->Seconds / theirs->Seconds, 2).c_str());
      else
        std::printf(" %6s", "n/a");
    }
    std::printf("\n");
  }
}

// "1,3,4" into the workloads W1, W3 and W4; false for anything else.
bool ParseWorkloads(const std::string& text, std::vector<Workload>& workloads) {
  workloads.clear();
  // Digits are expected at even positions and commas at odd ones, hence the step of 2: "1,3,4" is
  // read at positions 0, 2 and 4, while "12" fails because its second character is not a comma.
  for (size_t i = 0; i < text.size(); i += 2) {
    if (text[i] < '1' || text[i] > '4' || (i + 1 < text.size() && text[i + 1] != ',')) return false;
    // The cast needs the four workloads numbered 0 to 3 in the order of their W numbers: '3' - '1'
    // is 2, for W3.
    workloads.push_back(static_cast<Workload>(text[i] - '1'));
  }
  return !workloads.empty();
}

// Returns -1 when the benchmark should run, otherwise the exit status for main: 0 after a request
// for help, 2 after a bad argument. When an option is repeated the last one counts, and
// --load-only and --workloads replace each other's choice.
int ParseArguments(int argc, char** argv, int64_t& rows, int& runs, PlanChoice& choice) {
  rows = 1000000;
  runs = 1;
  // Only looks at the next argument, and checks that there is one; the branch that uses the value
  // moves i past it.
  auto oneOf = [&](int i, const char* a, const char* b) {
    return i + 1 < argc && (argv[i + 1] == std::string(a) || argv[i + 1] == std::string(b));
  };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rows" && i + 1 < argc) {
      char* end = nullptr;
      // strtoll sets errno on overflow but never clears it, so an old value would be taken for a
      // failure. The test of *end refuses "10k", and an empty argument gives 0, which is below the
      // minimum of 1.
      errno = 0;
      const long long value = std::strtoll(argv[++i], &end, 10);
      if (errno != 0 || *end != '\0' || value < 1 || value > 100000000) {
        std::fprintf(stderr, "engine_vs_sqlite: --rows wants a count from 1 to 100000000\n");
        return 2;
      }
      rows = value;
    } else if (arg == "--runs" && i + 1 < argc && argv[i + 1][0] >= '1' && argv[i + 1][0] <= '9' &&
               argv[i + 1][1] == '\0') {
      // The condition has already made sure of a single digit from 1 to 9; "12" fails it and ends
      // in the usage text.
      runs = argv[++i][0] - '0';
    } else if (arg == "--load-only") {
      choice.workloads = {Workload::Load};
    } else if (arg == "--workloads" && i + 1 < argc && ParseWorkloads(argv[i + 1], choice.workloads)) {
      ++i;
    } else if (arg == "--layout" && oneOf(i, LayoutName(Layout::Directory), LayoutName(Layout::SingleFile))) {
      choice.layoutOnly = argv[++i];
    } else if (arg == "--durability" && oneOf(i, DurabilityName(Durability::Normal), DurabilityName(Durability::Off))) {
      choice.durabilityOnly = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: engine_vs_sqlite [--rows N] [--load-only | --workloads 1,3,4]\n"
                   "                        [--layout directory|single-file] [--durability normal|off] [--runs R]\n"
                   "       (default 1000000 rows, every workload on both layouts and both durabilities;\n"
                   "       W1 runs whenever another workload does, which reads what it loaded;\n"
                   "       R from 1 to 9 runs of both sides, taken in turn, the table from each side's fastest)\n");
      return arg == "--help" || arg == "-h" ? 0 : 2;
    }
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  int64_t rows;
  int runs;
  PlanChoice choice;
  // rows and runs are declared without values; ParseArguments sets both before it looks at the
  // first argument.
  if (int status = ParseArguments(argc, argv, rows, runs, choice); status >= 0) return status;
  const std::vector<PlanStep> plan = BenchPlan(choice);
  const BenchData data(rows);

  // mkdtemp replaces the six X characters in the string itself, so root afterwards holds the real
  // name of the new folder.
  std::string root = BaseFolder() + "/engine_vs_sqlite-XXXXXX";
  if (!mkdtemp(root.data())) {
    std::fprintf(stderr, "engine_vs_sqlite: cannot make a folder %s: %s\n", root.c_str(), std::strerror(errno));
    return 1;
  }

  // The first range supplies the number of days printed for W3; both its end days count, hence the
  // + 1 there.
  int firstDay, lastDay;
  data.RangeDays(0, firstDay, lastDay);
  std::printf("engine_vs_sqlite: %lld rows; databases in %s (%s); the OS page cache is never dropped\n",
              static_cast<long long>(rows), root.c_str(), FileSystemName(root).c_str());
  std::printf("W1 load all rows as one unit of work (SQLite: one transaction, prepared statement) into a table\n");
  std::printf("   with a unique key index and indexes on name and date; \"W1 no transaction\": the same rows, each\n");
  std::printf("   append a change of its own, into a database of its own (SQLite: one transaction all the same)\n");
  std::printf("W2 %lld point seeks by random key; W3 %d range scans of %d days each in date-index order;\n",
              static_cast<long long>(rows), BenchData::kRangeScans, lastDay - firstDay + 1);
  std::printf("W4 reopen and scan all rows in record order; every read fills all fields and is checked\n");
  std::printf("MiB: peak resident memory (VmHWM) of the side's own child process during the workload, reset\n");
  std::printf("     before each workload through /proc/self/clear_refs; s: wall-clock seconds; cpu ratio: the ratio\n");
  std::printf("     of processor time (user + system) of the two sides' processes during the workload\n\n");

  const std::map<Workload, ReadTotals> expected = ExpectedTotals(data);
  std::vector<SideReport> sides;
  std::vector<std::vector<SideReport>> eachRun;
  for (int run = 0; run < runs; ++run) {
    std::vector<SideReport> pair;
    // Ours goes first and SQLite second: TakeFastest pairs the sides by position, and the tables
    // divide the first by the second.
    pair.push_back(RunInChild("ours", MakeOurEngine, data, plan, root + "/ours"));
    pair.push_back(RunInChild("SQLite", MakeSqliteEngine, data, plan, root + "/sqlite"));
    // Emptied after each run so that the next one creates its databases in fresh folders. With an
    // error_code a failed removal does not throw and cost the results collected so far.
    std::error_code ec;
    std::filesystem::remove_all(root + "/ours", ec);
    std::filesystem::remove_all(root + "/sqlite", ec);
    if (run == 0) {
      // A copy, because the pair itself is moved into eachRun below and sides goes on changing as
      // later runs are merged in.
      sides = pair;
    } else {
      for (size_t i = 0; i < sides.size(); ++i) TakeFastest(sides[i], pair[i], expected);
    }
    eachRun.push_back(std::move(pair));
  }
  std::error_code ec;
  // The databases can go before anything is printed, since all results are already in memory.
  std::filesystem::remove_all(root, ec);

  for (const SideReport& side : sides) PrintSide(side);
  const bool right = PrintTable(sides, plan, expected);
  if (runs > 1) PrintEachRun(eachRun, plan);
  std::printf("W3 reads %lld rows in all, %.0f per range scan on average; * = the same run as the row above\n",
              static_cast<long long>(expected.at(Workload::Range).Rows),
              double(expected.at(Workload::Range).Rows) / BenchData::kRangeScans);
  // The exit status is 1 for a wrong read or an error on either side. A missed target or an
  // unavailable engine alone leaves it at 0.
  bool failed = !right;
  for (const SideReport& side : sides) failed = failed || !side.Error.empty();
  return failed ? 1 : 0;
}
