// The measuring half: runs the plan's workloads on one engine, times each,
// takes the peak memory of each, and reports what was read so that the
// parent can check it against the generator.  The clock runs around the
// engine's work and the driver's reading of the records (the same on both
// sides); database creation and closing stay outside it, except that the
// reopen belongs to the full-scan workload.
#include "bench/engine_vs_sqlite/BenchRun.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "bench/process_memory/ProcessMemory.h"

namespace {

// Report lines split on tabs and end at a line break, so those characters become spaces one for
// one: "disk\tfull\n" goes out as "disk full ".
std::string OneLine(std::string text) {
  std::replace_if(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
  return text;
}

// One folder name for each pair of durability and layout, so the databases of one run never share
// a folder under the root.
const char* FolderName(Durability durability, Layout layout) {
  if (durability == Durability::Normal) return layout == Layout::Directory ? "normal-directory" : "normal-single";
  return layout == Layout::Directory ? "off-directory" : "off-single";
}

// User and system time of the whole process: on a machine shared with
// other work it shows the work done where the wall clock also shows the
// waiting for a processor.
double ProcessorSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The sum wraps modulo 2^64 and does not depend on order. Seek rows are drawn at random, so a row
// drawn twice counts twice, in Rows and in the checksum.
class SeekTotals {
 public:
  void Take(const BenchRecord& record) {
    ++totals.Rows;
    totals.Checksum += RecordHash(record);
  }
  ReadTotals totals;
};

class RangeSink final : public RecordSink {
 public:
  // Called before each scan: the bounds start afresh while totals and misordered carry on over all
  // scans. Starting previous_ at the first date lets one comparison catch both a row before the
  // range and a step backwards.
  void Start(int32_t firstDate, int32_t lastDate) {
    last_ = lastDate;
    previous_ = firstDate;
  }
  void Take(const BenchRecord& record) override {
    // Packed dates compare in calendar order. With a range of 100 to 110, the dates 100, 105, 103
    // set the flag at 103, since 103 < 105; equal dates pass. Once set, the flag stays set.
    if (record.Date < previous_ || record.Date > last_) misordered = true;
    previous_ = std::max(previous_, record.Date);
    ++totals.Rows;
    totals.Checksum += RecordHash(record);
  }
  ReadTotals totals;
  bool misordered = false;

 private:
  int32_t last_ = 0, previous_ = 0;
};

class ScanSink final : public RecordSink {
 public:
  void Take(const BenchRecord& record) override {
    // The position is the count before this row, so the first row has position 0; counting first
    // would shift every hash.
    totals.Checksum += PositionHash(RecordHash(record), totals.Rows);
    ++totals.Rows;
  }
  ReadTotals totals;
};

class SideRun {
 public:
  SideRun(EngineUnderTest& engine, const BenchData& data, const std::vector<PlanStep>& plan, std::FILE* out)
      : engine_(engine), data_(data), plan_(plan), out_(out) {}

  void Run(const std::string& root) {
    startKiB_ = ProcessMemory::CurrentKiB();
    // The result decides whether NotePeak resets the mark between workloads, and it goes out in
    // the memory line so that the reader knows how to take the peaks.
    perWorkload_ = ProcessMemory::ResetPeak();
    bool described = false;
    bool durabilityTold[2] = {false, false};
    const std::vector<PlanStep>& plan = plan_;
    // No increment here: each pass handles the whole group i..end-1, which shares one database,
    // and then jumps to end.
    for (size_t i = 0; i < plan.size();) {
      // The steps of one database follow each other in the plan.
      const Durability durability = plan[i].durability;
      const Layout planned = plan[i].layout;
      size_t end = i;
      while (end < plan.size() && plan[end].durability == durability && plan[end].layout == planned) ++end;
      // An engine of one layout runs its directory database for the
      // single-file rows too: once, unless the plan runs that already.
      const bool directoryPlanned = std::any_of(plan.begin(), plan.end(), [&](const PlanStep& step) {
        return step.durability == durability && step.layout == Layout::Directory;
      });
      const Layout layout = engine_.OneLayout() ? Layout::Directory : planned;
      // For an engine of one layout, a plan with both layouts runs the directory group and skips
      // the single-file one. A plan with single-file alone still runs, but in the directory
      // layout, and its result lines carry Directory.
      if (planned == Layout::Directory || !engine_.OneLayout() || !directoryPlanned) {
        std::vector<Workload> workloads;
        for (size_t k = i; k < end; ++k) workloads.push_back(plan[k].workload);
        const std::string folder = root + "/" + FolderName(durability, layout);
        std::filesystem::create_directories(folder);
        engine_.Create(folder, layout, durability);
        if (!described) {
          for (const std::string& line : engine_.Describe()) std::fprintf(out_, "info\t%s\n", OneLine(line).c_str());
          described = true;
        }
        // The enum value indexes a flag array of two, so a further Durability value needs a larger
        // array.
        if (!durabilityTold[int(durability)]) {
          std::fprintf(out_, "durability\t%d\t%s\n", int(durability), OneLine(engine_.DurabilityText()).c_str());
          durabilityTold[int(durability)] = true;
        }
        RunDatabase(folder, durability, layout, workloads);
        // RunDatabase has closed the engine by now, so the files can go before the next database
        // is created.
        std::filesystem::remove_all(folder);
        if (std::find(workloads.begin(), workloads.end(), Workload::LoadAppends) != workloads.end()) {
          const std::string appendsFolder = folder + "-appends";
          std::filesystem::create_directories(appendsFolder);
          engine_.Create(appendsFolder, layout, durability);
          // BeginAppends and EndAppends count towards the time, Create and Close do not. A load
          // reads nothing back, so it reports the row count with checksum 0.
          Measure(durability, layout, Workload::LoadAppends, [&] {
            BenchRecord record;
            engine_.BeginAppends();
            LoadRows(record);
            engine_.EndAppends();
            return ReadTotals{data_.Rows(), 0};
          });
          engine_.Close();
          std::filesystem::remove_all(appendsFolder);
        }
      }
      i = end;
    }
    // Measure folds a peak in only when the next stretch begins, so the last stretch has to be
    // folded here before the memory line is written.
    NotePeak();
    std::fprintf(out_, "memory\t%lld\t%lld\t%d\n", static_cast<long long>(startKiB_),
                 static_cast<long long>(overallPeakKiB_), perWorkload_ ? 1 : 0);
  }

 private:
  void RunDatabase(const std::string& folder, Durability durability, Layout layout,
                   const std::vector<Workload>& workloads) {
    auto has = [&](Workload w) { return std::find(workloads.begin(), workloads.end(), w) != workloads.end(); };
    BenchRecord record;
    if (has(Workload::Load)) {
      Measure(durability, layout, Workload::Load, [&] {
        engine_.BeginLoad();
        LoadRows(record);
        engine_.EndLoad();
        return ReadTotals{data_.Rows(), 0};
      });
    }
    if (has(Workload::Seek)) {
      Measure(durability, layout, Workload::Seek, [&] {
        SeekTotals seeks;
        for (int64_t k = 0; k < data_.Rows(); ++k) {
          // A key that is not found adds nothing, so a miss shows as a row count below
          // data_.Rows().
          if (engine_.Seek(data_.KeyOf(data_.SeekRow(k)), record)) seeks.Take(record);
        }
        return seeks.totals;
      });
    }
    if (has(Workload::Range)) {
      Measure(durability, layout, Workload::Range, [&] {
        RangeSink sink;
        for (int k = 0; k < BenchData::kRangeScans; ++k) {
          int firstDay, lastDay;
          data_.RangeDays(k, firstDay, lastDay);
          const int32_t first = BenchData::DateOfDay(firstDay), last = BenchData::DateOfDay(lastDay);
          sink.Start(first, last);
          engine_.ScanDates(first, last, record, sink);
        }
        // Checked once after all scans. The exception leaves Measure before its result line is
        // printed, and RunSide turns it into an error line and exit status 1.
        if (sink.misordered) throw std::runtime_error("range scan returned rows out of date order or range");
        return sink.totals;
      });
    }
    // The scan must start from a closed database, because its timed work includes the Open.
    engine_.Close();
    if (has(Workload::Scan)) {
      Measure(durability, layout, Workload::Scan, [&] {
        ScanSink sink;
        engine_.Open(folder, layout, durability);
        engine_.ScanAll(record, sink);
        return sink.totals;
      });
      engine_.Close();
    }
  }

  // Rows are generated one at a time into the same record, so the time of a load includes Fill.
  void LoadRows(BenchRecord& record) {
    for (int64_t row = 0; row < data_.Rows(); ++row) {
      data_.Fill(row, record);
      engine_.Append(record);
    }
  }

  void Measure(Durability durability, Layout layout, Workload workload, const std::function<ReadTotals()>& work) {
    // Resetting the peak comes before the clocks start, so it is not timed and the peak read after
    // the work belongs to this workload alone, provided resets work.
    NotePeak();
    const auto start = std::chrono::steady_clock::now();
    const double startCpu = ProcessorSeconds();
    const ReadTotals totals = work();
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    const double cpu = ProcessorSeconds() - startCpu;
    const int64_t peak = ProcessMemory::PeakKiB();
    std::fprintf(out_, "result\t%d\t%d\t%d\t%.9g\t%lld\t%lld\t%llx\t%.9g\n", int(durability), int(layout),
                 int(workload), seconds.count(), static_cast<long long>(peak), static_cast<long long>(totals.Rows),
                 static_cast<unsigned long long>(totals.Checksum), cpu);
    // Hands the result on at once, so it is not lost in the buffer if a later workload ends the
    // process.
    std::fflush(out_);
  }

  // Folds the mark of the stretch that ends into the overall peak and starts
  // a new stretch.
  void NotePeak() {
    // The mark has to be read before the reset below discards it.
    overallPeakKiB_ = std::max(overallPeakKiB_, ProcessMemory::PeakKiB());
    if (perWorkload_) ProcessMemory::ResetPeak();
  }

  EngineUnderTest& engine_;
  const BenchData& data_;
  const std::vector<PlanStep>& plan_;
  std::FILE* out_;
  int64_t startKiB_ = -1;
  int64_t overallPeakKiB_ = -1;
  bool perWorkload_ = false;
};

}  // namespace

std::vector<PlanStep> BenchPlan(const PlanChoice& choice) {
  // Asking for Seek alone gives Load and Seek; Load alone gives Load and LoadAppends; Load with
  // Seek leaves LoadAppends out unless it is listed too.
  auto wanted = [&](Workload workload) {
    const std::vector<Workload>& list = choice.workloads;
    if (list.empty() || std::find(list.begin(), list.end(), workload) != list.end()) return true;
    if (workload == Workload::LoadAppends) return list.empty() || list == std::vector<Workload>{Workload::Load};
    return workload == Workload::Load;  // the other workloads read what it wrote
  };
  // The nesting keeps the steps of one database adjacent, which SideRun::Run relies on to group
  // them. A layout or durability name that matches nothing yields an empty plan.
  std::vector<PlanStep> plan;
  for (Durability durability : {Durability::Normal, Durability::Off}) {
    if (!choice.durabilityOnly.empty() && choice.durabilityOnly != DurabilityName(durability)) continue;
    for (Layout layout : {Layout::Directory, Layout::SingleFile}) {
      if (!choice.layoutOnly.empty() && choice.layoutOnly != LayoutName(layout)) continue;
      for (Workload workload :
           {Workload::Load, Workload::LoadAppends, Workload::Seek, Workload::Range, Workload::Scan}) {
        if (wanted(workload)) plan.push_back({durability, layout, workload});
      }
    }
  }
  return plan;
}

const char* LayoutName(Layout layout) { return layout == Layout::Directory ? "directory" : "single-file"; }

const char* DurabilityName(Durability durability) { return durability == Durability::Normal ? "normal" : "off"; }

uint64_t PositionHash(uint64_t recordHash, int64_t position) {
  // The position goes in before the mixing. Added afterwards, it would cancel out in the sum:
  // (a+0)+(b+1) equals (b+0)+(a+1), and swapped records would go unnoticed.
  return MixBits(recordHash + static_cast<uint64_t>(position));
}

int RunSide(EngineUnderTest& engine, const BenchData& data, const std::vector<PlanStep>& plan, const std::string& folder,
            std::FILE* out) {
  // An engine that cannot run is reported by its line, not by the exit status, which stays 0.
  if (std::string why = engine.Unavailable(); !why.empty()) {
    std::fprintf(out, "unavailable\t%s\n", OneLine(why).c_str());
    return 0;
  }
  if (engine.OneLayout()) std::fprintf(out, "onelayout\n");
  try {
    SideRun(engine, data, plan, out).Run(folder);
    // Run has already closed each database it opened, so Close must bear being called with nothing
    // open.
    engine.Close();
    return 0;
  } catch (const std::exception& e) {
    // After a failure the database folder stays on disk, since the exception passes over the
    // remove_all calls in Run.
    std::fprintf(out, "error\t%s\n", OneLine(e.what()).c_str());
  } catch (...) {
    std::fprintf(out, "error\tunknown exception\n");
  }
  return 1;
}
