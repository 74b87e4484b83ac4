// A count a long-running test takes from the environment (rounds, kills,
// rows), so that a run by hand can go further than the suite's default.
// Unset, not a number or not positive: the default.
#pragma once

#include <cstdlib>

inline int EnvironmentCount(const char* name, int fallback) {
  const char* text = std::getenv(name);
  const int n = text ? std::atoi(text) : 0;
  return n > 0 ? n : fallback;
}
