// The one stable sort of the engine's record lists: a bottom-up merge over an
// array, without recursion.  Of two neighbouring runs, the later run's item
// goes first only when secondGoesFirst(earlier, later) says so, so equal items
// keep their order.  Whatever the callback answers, even inconsistently (the
// compares come from user code), every item ends up in the output once.
#pragma once

#include <algorithm>
#include <vector>

template <typename T, typename SecondGoesFirst>
void hvStableMergeSort(std::vector<T>& items, SecondGoesFirst secondGoesFirst) {
  const size_t n = items.size();
  std::vector<T> to(n);
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      size_t a = lo, b = mid, out = lo;
      while (a < mid && b < hi) to[out++] = secondGoesFirst(items[a], items[b]) ? items[b++] : items[a++];
      while (a < mid) to[out++] = items[a++];
      while (b < hi) to[out++] = items[b++];
    }
    items.swap(to);
  }
}
