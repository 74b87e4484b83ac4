// The one stable sort of the engine's record lists: a bottom-up merge over an
// array, without recursion.  Of two neighbouring runs, the later run's item
// goes first only when secondGoesFirst(earlier, later) says so, so equal items
// keep their order.  Whatever the callback answers, even inconsistently (the
// compares come from user code), every item ends up in the output once.
#pragma once

#include <algorithm>
#include <vector>

// Over n items in place, with a second array of as many given by the
// caller.
template <typename T, typename SecondGoesFirst>
void hvStableMergeSort(T* items, T* second, size_t n, SecondGoesFirst secondGoesFirst) {
  T* from = items;
  T* into = second;
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      size_t a = lo, b = mid, out = lo;
      while (a < mid && b < hi) into[out++] = secondGoesFirst(from[a], from[b]) ? from[b++] : from[a++];
      while (a < mid) into[out++] = from[a++];
      while (b < hi) into[out++] = from[b++];
    }
    std::swap(from, into);
  }
  if (from != items) std::copy(from, from + n, items);
}

template <typename T, typename SecondGoesFirst>
void hvStableMergeSort(std::vector<T>& items, SecondGoesFirst secondGoesFirst) {
  std::vector<T> second(items.size());
  hvStableMergeSort(items.data(), second.data(), items.size(), secondGoesFirst);
}
