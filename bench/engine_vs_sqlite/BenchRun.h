// The run plan shared by the measuring child and the reporting parent, and
// the child's half: running the plan on one engine and writing one line per
// fact to the parent.  Lines are tab-separated, texts carry no tab or line
// break:
//   info <text>                       a line of the engine's settings
//   durability <d> <text>             what durability d means for the engine
//   result <d> <l> <w> <seconds> <peak KiB> <rows> <checksum hex> <processor seconds>
//   memory <start KiB> <peak KiB> <1 if peaks are per workload>
//   onelayout                         the directory run stands for both layouts
//   unavailable <text>  /  error <text>
// d, l and w are the numeric values of Durability, Layout and Workload.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/engine_vs_sqlite/EngineUnderTest.h"

// LoadAppends is W1 again without a transaction around it, into a database
// of its own (nothing reads it): numbered last so that the others keep the
// numbers the report lines carry.
enum class Workload { Load, Seek, Range, Scan, LoadAppends };

struct PlanStep {
  Durability durability;
  Layout layout;
  Workload workload;
};

// What a run leaves out, for profiling one workload: an empty layout or
// durability name keeps both; workloads lists the ones wanted (empty: all
// four).  The load runs whenever another workload does, since that one
// reads what the load wrote.
struct PlanChoice {
  std::string layoutOnly;      // LayoutName
  std::string durabilityOnly;  // DurabilityName
  std::vector<Workload> workloads;
};

// Every database (durability x layout) gets all four workloads: the load, the
// point seeks, the range scans and the reopen with a full scan, and the load
// once more without a transaction (listed beside the load), less what the
// choice leaves out.
std::vector<PlanStep> BenchPlan(const PlanChoice& choice);
// "directory" or "single-file".
const char* LayoutName(Layout layout);
// "normal" or "off".
const char* DurabilityName(Durability durability);

// What a workload's reads add up to: rows read and the sum of their hashes
// (for the full scan, each hash mixed with the row's position, so that the
// record order is checked too).
struct ReadTotals {
  int64_t Rows = 0;
  uint64_t Checksum = 0;
};
uint64_t PositionHash(uint64_t recordHash, int64_t position);

// Runs the plan on one engine in folder (which exists); returns the process
// exit status.  Meant to run in a child process of its own.
int RunSide(EngineUnderTest& engine, const BenchData& data, const std::vector<PlanStep>& plan,
            const std::string& folder, std::FILE* out);
