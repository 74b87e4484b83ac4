// What the benchmark asks of each engine it compares: one table of the
// benchmark's rows with a unique index on the key and secondary indexes on
// the name and on the date, loaded in row order and read back four ways.
// The driver owns the timing, the checking and the folders; an engine only
// stores and reads.  Each engine runs in a child process of its own, so it
// may keep whatever process-wide state it likes.
//
// Contract for every implementation:
// - Create makes a new database in an existing empty folder and leaves it
//   open; Open reopens what Create left there; Close releases everything the
//   database holds (files, caches).  Nothing outside the folder is written.
// - Between BeginLoad and EndLoad (or BeginAppends and EndAppends), Append adds rows in the order given: that
//   order is the record order ScanAll must return.  EndLoad returns only when
//   the rows are as durable as the chosen durability promises (for Normal:
//   committed and on disk; for Off: visible to a later Open of this process).
// - The reads fill every field of the record they are handed (an absent memo
//   as an empty string) and reuse its strings; ScanDates hands the rows with
//   firstDate <= Date <= lastDate to the sink in the order of the date index.
// - Failures are thrown as exceptions derived from std::exception.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bench/engine_vs_sqlite/BenchData.h"

enum class Durability { Normal, Off };
enum class Layout { Directory, SingleFile };

class RecordSink {
 public:
  virtual ~RecordSink() = default;
  virtual void Take(const BenchRecord& record) = 0;
};

class EngineUnderTest {
 public:
  virtual ~EngineUnderTest() = default;

  virtual std::string Name() const = 0;
  // Empty when the engine can run here; otherwise why it cannot.
  virtual std::string Unavailable() const { return {}; }
  // True when a directory database and a single-file database are one and the
  // same thing for this engine, so that one run stands for both layouts.
  virtual bool OneLayout() const { return false; }

  // Called with the database open: the settings that decide the numbers
  // (version, caches, and what the current durability means exactly).
  virtual std::vector<std::string> Describe() const = 0;
  virtual std::string DurabilityText() const = 0;

  virtual void Create(const std::string& folder, Layout layout, Durability durability) = 0;
  virtual void Open(const std::string& folder, Layout layout, Durability durability) = 0;
  virtual void Close() = 0;

  virtual void BeginLoad() = 0;
  virtual void Append(const BenchRecord& record) = 0;
  virtual void EndLoad() = 0;
  // The same load with every append a change of its own, no transaction
  // around them; EndAppends returns when the rows are as durable as EndLoad
  // leaves them.  An engine without such a form loads as one transaction.
  virtual void BeginAppends() { BeginLoad(); }
  virtual void EndAppends() { EndLoad(); }

  // False when no row has the key.
  virtual bool Seek(int32_t key, BenchRecord& record) = 0;
  virtual void ScanDates(int32_t firstDate, int32_t lastDate, BenchRecord& record, RecordSink& sink) = 0;
  virtual void ScanAll(BenchRecord& record, RecordSink& sink) = 0;
};

std::unique_ptr<EngineUnderTest> MakeOurEngine();
std::unique_ptr<EngineUnderTest> MakeSqliteEngine();
