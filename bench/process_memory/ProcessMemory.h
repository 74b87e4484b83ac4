// The peak resident memory of this process over a stretch of work, from the
// kernel's own accounting: VmHWM in /proc/self/status, whose mark is moved
// down to the present resident size by writing "5" to /proc/self/clear_refs.
// Resetting the mark before a measured step makes the figure that step's own,
// whatever ran before it in the process; getrusage's maximum cannot be moved
// down and so shows only growth above the process's highest so far.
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
