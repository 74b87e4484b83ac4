// The peak resident memory of this process over a stretch of work, from the
// kernel's own accounting: VmHWM in /proc/self/status, whose mark is moved
// down to the present resident size by writing "5" to /proc/self/clear_refs.
// Each engine runs in a child process of its own, so the figure is that
// engine's (plus the small driver and the libraries it maps), not the sum of
// both sides as one process's maximum would be.
#pragma once

#include <cstdint>

class ProcessMemory {
 public:
  // Starts a new stretch; false when the kernel refuses to reset the mark,
  // in which case PeakKiB keeps counting from the process's start.
  static bool ResetPeak();
  static int64_t PeakKiB();
  static int64_t CurrentKiB();
};
