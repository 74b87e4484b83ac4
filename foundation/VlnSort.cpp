/*
 * Keeps byte records in memory, sorts them with a caller's compare and hands them back one at a
 * time through a cursor. Adding copies the bytes into a heap record and hooks it onto an insertion
 * chain, used for freeing, and a sort chain, used for reading. Sort relinks only the second and
 * rewinds the cursor; after adding without a sort, First must be called before reading. SaveState
 * sets chains, cursor, compare data and end flag aside so another sort can run, and RestoreState
 * brings them back in reverse order.
 */
#include "foundation/VlnSort.h"

#include "foundation/hvMergeSort.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/hvMemory.h"

// Header and bytes in one allocation; the bytes follow the header.
struct TVlnSorter::Record {
  Record* nextSorted;
  Record* nextInserted;
  int16_t size;
  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
};

namespace {
// 32767 is the largest int16_t size and 2 bytes hold the count, so (32767 - 2) / 2 = 16382 units
// fit, a record of 32766 bytes.
constexpr size_t kMaxStringUnits = (32767 - 2) / 2;
}

TVlnSorter::TVlnSorter(TVlnStack* stack) : stack_(stack) {}

TVlnSorter::~TVlnSorter() {
  Clear();
  for (auto& s : saved_) FreeChain(s.second.insertFirst);
}

void TVlnSorter::FreeChain(Record* first) {
  while (first) {
    Record* next = first->nextInserted;
    ::operator delete(first);
    first = next;
  }
}

// After a sort the two chains end in different records, hence separate tails. The cursor is not
// moved.
void TVlnSorter::Append(Record* r) {
  if (chains_.last)
    chains_.last->nextInserted = r;
  else
    chains_.insertFirst = r;
  chains_.last = r;
  if (chains_.sortLast)
    chains_.sortLast->nextSorted = r;
  else
    chains_.sortFirst = r;
  chains_.sortLast = r;
}

void TVlnSorter::AddRecord(const void* bytes, int16_t size) {
  hvCheckPrecondition(size >= 0, "Negative record size in TVlnSorter.AddRecord");
  void* mem = ::operator new(sizeof(Record) + static_cast<size_t>(size));
  Record* r = new (mem) Record{nullptr, nullptr, size};
  if (size) std::memcpy(r->Bytes(), bytes, static_cast<size_t>(size));
  Append(r);
}

void TVlnSorter::AddString(const std::u16string& text) {
  size_t n = text.size() < kMaxStringUnits ? text.size() : kMaxStringUnits;
  std::vector<uint8_t> buf(2 + 2 * n);
  ThvMemory::WriteWord(buf.data(), 0, static_cast<uint16_t>(n));
  for (size_t i = 0; i < n; ++i) ThvMemory::WriteWord(buf.data(), 2 + 2 * i, text[i]);
  AddRecord(buf.data(), static_cast<int16_t>(buf.size()));
}

void TVlnSorter::Sort(TVlnSortCompare compare, void* context) {
  std::vector<Record*> from;
  for (Record* r = chains_.sortFirst; r; r = r->nextSorted) from.push_back(r);
  uint8_t flag = 0;
  hvStableMergeSort(from, [&](Record* a, Record* b) {
    // The caller's compare gets b as its first argument, so the answer is whether b must go before
    // a; equal records answer false and a stays in front.
    return compare(context, b->Bytes(), a->Bytes(), compareData_, &flag) != 0;
  });
  const size_t n = from.size();
  for (size_t i = 0; i + 1 < n; ++i) from[i]->nextSorted = from[i + 1];
  if (n) from[n - 1]->nextSorted = nullptr;
  chains_.sortFirst = n ? from[0] : nullptr;
  // The tail must follow the new order, or the next Append would overwrite a link in the middle of
  // the chain and lose records from it.
  chains_.sortLast = n ? from[n - 1] : nullptr;
  First();
}

void TVlnSorter::First() {
  chains_.cursor = chains_.sortFirst;
  endFlag_ = false;
}

void TVlnSorter::ReadNext(void* target) {
  Record* r = chains_.cursor;
  if (!r) {
    // Only a read past the end sets the flag; after the last record is read, Eof is already true
    // while the flag is still false.
    endFlag_ = true;
    return;
  }
  if (r->size) std::memcpy(target, r->Bytes(), static_cast<size_t>(r->size));
  chains_.cursor = r->nextSorted;
}

std::u16string TVlnSorter::ReadString() {
  Record* r = chains_.cursor;
  if (!r) {
    endFlag_ = true;
    return std::u16string();
  }
  std::u16string s;
  if (r->size >= 2) {
    size_t n = ThvMemory::ReadWord(r->Bytes(), 0);
    size_t room = static_cast<size_t>(r->size - 2) / 2;
    // The stored count is limited to what the record holds: a 6-byte record claiming 10 units
    // yields (6 - 2) / 2 = 2.
    if (n > room) n = room;
    s.resize(n);
    for (size_t i = 0; i < n; ++i) s[i] = ThvMemory::ReadWord(r->Bytes(), 2 + 2 * i);
  }
  chains_.cursor = r->nextSorted;
  return s;
}

int16_t TVlnSorter::CurrentSize() const { return chains_.cursor ? chains_.cursor->size : -1; }

void TVlnSorter::Clear() {
  FreeChain(chains_.insertFirst);
  chains_ = Chains{};
  endFlag_ = false;
}

void TVlnSorter::SaveState() {
  uint32_t token = nextToken_++;
  saved_.emplace_back(token, chains_);
  uint8_t block[4];
  ThvMemory::WriteCardinal(block, 0, token);
  stack_->Push(block, sizeof block);
  uintptr_t data = reinterpret_cast<uintptr_t>(compareData_);
  stack_->Push(&data, sizeof data);
  uint8_t end = endFlag_ ? 1 : 0;
  stack_->Push(&end, 1);

  // The saved copy now owns the records; keeping the pointers here too would free them twice.
  chains_ = Chains{};
  endFlag_ = false;
  compareData_ = &chains_.insertFirst;
}

void TVlnSorter::RestoreState() {
  hvCheckPrecondition(!saved_.empty(), "No saved sorter state");
  // Frees the inner sort's records before their chain heads are overwritten below.
  Clear();
  uint8_t end = 0;
  // Pops mirror the pushes of SaveState in reverse, each with the same size, as the stack demands.
  stack_->Pop(&end, 1);
  uintptr_t data = 0;
  stack_->Pop(&data, sizeof data);
  uint8_t block[4];
  stack_->Pop(block, sizeof block);
  hvCheckPrecondition(ThvMemory::ReadCardinal(block, 0) == saved_.back().first, "Sorter state out of order");
  chains_ = saved_.back().second;
  saved_.pop_back();
  endFlag_ = end != 0;
  compareData_ = reinterpret_cast<void*>(data);
}
