// The row store of query results; see VlnResultRows.h.
#include "engine/sql/plans/VlnResultRows.h"

#include <algorithm>
#include <numeric>

// Keeps rows of record numbers back to back in one vector, width_ numbers to a row, so row n,
// counted from 1, starts at (n - 1) * width_. Searching, sorting and renumbering look at a row's
// first number alone. Reset empties the store before changing the width, since old numbers would
// be cut into wrong rows, and raises a width below 1 to 1 so that loops stepping by it advance.
void TVlnResultRows::Reset(int width) {
  numbers_.clear();
  width_ = width < 1 ? 1 : width;
}

// The pointer goes into the vector, so an append that reallocates leaves it dangling.
const int32_t* TVlnResultRows::Row(int32_t n) const {
  if (n < 1 || n > Count()) return nullptr;
  return numbers_.data() + static_cast<size_t>(n - 1) * static_cast<size_t>(width_);
}

int32_t TVlnResultRows::FirstRecord(int32_t n) const {
  const int32_t* row = Row(n);
  return row ? row[0] : -1;
}

int32_t TVlnResultRows::FindFirstRecord(int32_t recordNo) const {
  const size_t w = static_cast<size_t>(width_);
  for (size_t at = 0; at < numbers_.size(); at += w)
    if (numbers_[at] == recordNo) return static_cast<int32_t>(at / w) + 1;
  return 0;
}

void TVlnResultRows::Append(const int32_t* tuple, int count) {
  // A short tuple is padded with 0 and a long one cut: at width 3, {8, 2} is stored as 8, 2, 0.
  for (int i = 0; i < width_; ++i) numbers_.push_back(i < count ? tuple[i] : 0);
}

void TVlnResultRows::Reserve(int32_t rows) {
  if (rows > 0) numbers_.reserve(numbers_.size() + static_cast<size_t>(rows) * static_cast<size_t>(width_));
}

void TVlnResultRows::AppendFirst(int32_t recordNo) { Append(&recordNo, 1); }

void TVlnResultRows::Remove(int32_t n) {
  if (n < 1 || n > Count()) return;
  const auto begin = numbers_.begin() + static_cast<std::ptrdiff_t>(n - 1) * width_;
  numbers_.erase(begin, begin + width_);
}

void TVlnResultRows::Clear() { numbers_.clear(); }

// Swapping with an empty vector gives the memory back, which clear() does not.
void TVlnResultRows::Release() { std::vector<int32_t>().swap(numbers_); }

void TVlnResultRows::SortByFirstRecord() {
  const int32_t count = Count();
  const size_t w = static_cast<size_t>(width_);
  // Rows found along an index of a table filled in its key's order come
  // in record order already.
  bool ordered = true;
  for (size_t i = w; i < numbers_.size() && ordered; i += w) ordered = numbers_[i - w] <= numbers_[i];
  if (ordered) return;
  // Rows of one number each: equal numbers are equal rows, so the plain
  // sort of the numbers is the stable one.
  if (w == 1) {
    std::sort(numbers_.begin(), numbers_.end());
    return;
  }
  std::vector<int32_t> order(static_cast<size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  // Sorts row indexes, not numbers, so each row moves whole and rows with equal first numbers keep
  // their order.
  std::stable_sort(order.begin(), order.end(), [&](int32_t x, int32_t y) {
    return numbers_[static_cast<size_t>(x) * w] < numbers_[static_cast<size_t>(y) * w];
  });
  std::vector<int32_t> sorted;
  sorted.reserve(numbers_.size());
  for (int32_t i : order) {
    const auto from = numbers_.begin() + static_cast<std::ptrdiff_t>(i) * width_;
    sorted.insert(sorted.end(), from, from + width_);
  }
  numbers_.swap(sorted);
}

// Drops rows starting with a and renames b to a in one pass, compacting in place: at width 1, {3,
// 5, 7} with a = 3, b = 7 becomes {5, 3}, so ascending order may be lost.
void TVlnResultRows::FirstRecordRenumbered(int32_t a, int32_t b) {
  const size_t w = static_cast<size_t>(width_);
  size_t out = 0;
  for (size_t in = 0; in < numbers_.size(); in += w) {
    if (numbers_[in] == a) continue;
    if (out != in) std::copy(numbers_.begin() + static_cast<std::ptrdiff_t>(in),
                             numbers_.begin() + static_cast<std::ptrdiff_t>(in + w),
                             numbers_.begin() + static_cast<std::ptrdiff_t>(out));
    if (numbers_[out] == b) numbers_[out] = a;
    out += w;
  }
  numbers_.resize(out);
}
