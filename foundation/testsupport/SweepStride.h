// Sweeps over every point of a workload (a cut at every byte of its writes,
// a power cut, kill or failure at every file change) visit every
// VLN_SWEEP_STRIDE-th point; unset, every point.  The checkers' run sets a
// stride: each point takes the same code paths, which is what the checkers
// look at, and make test has already visited every point.  The first point,
// and the last where the sweep knows it, are always visited, so a thinned
// sweep still reaches both ends of the workload, where a commit begins and
// where it is made lasting.
#pragma once

#include <cstdint>

#include "foundation/testsupport/EnvironmentCount.h"

inline int64_t SweepStride() { return EnvironmentCount("VLN_SWEEP_STRIDE", 1); }

// Whether a sweep over the points first..last visits `point`.
inline bool SweepVisits(int64_t point, int64_t first, int64_t last) {
  return point == first || point == last || (point - first) % SweepStride() == 0;
}
