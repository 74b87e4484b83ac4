// Our engine's side of the comparison.  This is the one file to replace once
// the engine table, the local session and the record accessor exist: an
// EngineUnderTest (see EngineUnderTest.h for the contract) over a directory
// database or a single-file database, with "Normal" durability being the
// engine's default and "Off" its fastest setting, both described exactly by
// DurabilityText.  Until then the side reports itself unavailable and the
// driver prints "n/a" in its columns.
#include <stdexcept>

#include "bench/engine_vs_sqlite/EngineUnderTest.h"

namespace {

class OurEngine final : public EngineUnderTest {
 public:
  std::string Name() const override { return "ours"; }
  std::string Unavailable() const override {
    return "not available: the engine table, local session and record accessor are not built yet";
  }

  std::vector<std::string> Describe() const override { return {}; }
  std::string DurabilityText() const override { return {}; }

  void Create(const std::string&, Layout, Durability) override { Fail(); }
  void Open(const std::string&, Layout, Durability) override { Fail(); }
  void Close() override {}
  void BeginLoad() override { Fail(); }
  void Append(const BenchRecord&) override { Fail(); }
  void EndLoad() override { Fail(); }
  bool Seek(int32_t, BenchRecord&) override { Fail(); }
  void ScanDates(int32_t, int32_t, BenchRecord&, RecordSink&) override { Fail(); }
  void ScanAll(BenchRecord&, RecordSink&) override { Fail(); }

 private:
  [[noreturn]] void Fail() const { throw std::logic_error(Unavailable()); }
};

}  // namespace

std::unique_ptr<EngineUnderTest> MakeOurEngine() { return std::make_unique<OurEngine>(); }
