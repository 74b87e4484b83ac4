// The rows of a query result: one tuple per row, each tuple one 32-bit
// record number per relation of the result, in the order of the result's
// database context.  A record number of 0 or less means the relation has
// no record in that row (the unmatched side of an outer join).
//
// Invariants:
// - Rows are numbered 1..Count in the result's order; tuples are stored
//   back to back in one block, so row n is found without a walk and a row
//   costs 4 bytes per relation and nothing else.
// - Every tuple has exactly Width entries; a shorter tuple given to Append
//   is padded with 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TVlnResultRows {
 public:
  explicit TVlnResultRows(int width = 1) : width_(width < 1 ? 1 : width) {}

  // Empties the store and sets the tuple width.
  void Reset(int width);
  int Width() const { return width_; }
  int32_t Count() const { return static_cast<int32_t>(numbers_.size() / static_cast<size_t>(width_)); }
  // Row n (1-based); nullptr outside 1..Count.
  const int32_t* Row(int32_t n) const;
  // The record number of the first relation in row n; -1 when there is no
  // such row.
  int32_t FirstRecord(int32_t n) const;
  // The first row whose first record is recordNo; 0 when none.
  int32_t FindFirstRecord(int32_t recordNo) const;

  void Append(const int32_t* tuple, int count);
  // Room for this many rows more: appending them then neither copies the
  // tuples to a larger block nor touches the fresh pages of one block after
  // another.
  void Reserve(int32_t rows);
  // A row that holds only the first relation's record.
  void AppendFirst(int32_t recordNo);
  // Removes row n; the rows after it move up by one.  Outside 1..Count
  // nothing happens.
  void Remove(int32_t n);
  void Clear();
  // Orders the rows by ascending first record number; rows with equal
  // numbers keep their order.
  void SortByFirstRecord();
  // The first relation's record a is gone and its number now belongs to
  // the record that was b: rows on a go, rows on b move to a.
  void FirstRecordRenumbered(int32_t a, int32_t b);
  // Bytes held for tuples.
  size_t Bytes() const { return numbers_.capacity() * sizeof(int32_t); }
  // Frees the block (Clear keeps it for the next fill).
  void Release();

 private:
  int width_;
  std::vector<int32_t> numbers_;
};
