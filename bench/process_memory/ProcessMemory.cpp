// Reads the process's memory marks from procfs; a figure that cannot be read
// is -1, which the report prints as unknown.
#include "bench/process_memory/ProcessMemory.h"

#include <fstream>
#include <string>

namespace {

int64_t StatusKiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, field.size(), field) == 0 && line.size() > field.size() && line[field.size()] == ':') {
      return std::stoll(line.substr(field.size() + 1));  // "VmHWM:\t  1234 kB"
    }
  }
  return -1;
}

}  // namespace

bool ProcessMemory::ResetPeak() {
  std::ofstream clearRefs("/proc/self/clear_refs");
  clearRefs << "5";
  clearRefs.flush();
  return static_cast<bool>(clearRefs);
}

int64_t ProcessMemory::PeakKiB() { return StatusKiB("VmHWM"); }

int64_t ProcessMemory::CurrentKiB() { return StatusKiB("VmRSS"); }
