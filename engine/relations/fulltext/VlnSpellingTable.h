// The spellings the keyword buffer has met (TSpellingTable): exact text to
// the number of the node the buffer's tree gave it, in one open-addressing
// table whose slots keep a 32-bit hash and where the text lies in one
// shared arena, so that finding a known word costs a probe and one compare
// rather than the tree's walk of collation compares.  The buffer's nodes
// keep no text of their own: each names the arena text of the spelling
// that made it (Add's offset), which stays put until Clear.
//
// Invariants: at most seven slots in eight are taken (the table doubles
// first: a build's vocabulary of tens of thousands of words would
// otherwise often hold twice the slots it needs, and a probe that finds
// its word, the common case, still reads a cache line or two);
// an empty slot has the value kNone; the arena only grows until Clear.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

template <typename Char>
class TSpellingTable {
 public:
  using View = std::basic_string_view<Char>;
  static constexpr uint32_t kNone = UINT32_MAX;

  // The value added with the text, or kNone.
  uint32_t Find(View text) const {
    if (slots_.empty()) return kNone;
    const uint32_t hash = Hash(text);
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.value == kNone) return kNone;
      if (slot.hash == hash && slot.length == text.size() &&
          std::memcmp(arena_.data() + slot.offset, text.data(), text.size() * sizeof(Char)) == 0)
        return slot.value;
    }
  }

  // The text must not be in the table yet, the value not kNone; answers
  // where Text finds the text.
  uint32_t Add(View text, uint32_t value) {
    if ((count_ + 1) * 8 > slots_.size() * 7) Grow();
    const auto offset = static_cast<uint32_t>(arena_.size());
    Slot slot{Hash(text), offset, static_cast<uint32_t>(text.size()), value};
    arena_.append(text);
    Place(slot);
    ++count_;
    return offset;
  }

  View Text(uint32_t offset, uint32_t length) const { return View(arena_.data() + offset, length); }

  // A table grown large (an index build) gives its memory back.
  void Clear() {
    if (slots_.capacity() > kKeptSlots) {
      std::vector<Slot>().swap(slots_);
      std::basic_string<Char>().swap(arena_);
    }
    slots_.clear();
    arena_.clear();
    count_ = 0;
    mask_ = 0;
  }

 private:
  // 16 bytes: a table of a whole vocabulary stays small.
  struct Slot {
    uint32_t hash = 0;
    uint32_t offset = 0;
    uint32_t length = 0;
    uint32_t value = kNone;
  };

  static constexpr size_t kKeptSlots = 8192;

  static uint32_t Hash(View text) {
    const uint64_t hash = std::hash<View>()(text);
    return static_cast<uint32_t>(hash ^ (hash >> 32));
  }

  void Place(const Slot& slot) {
    size_t i = slot.hash & mask_;
    while (slots_[i].value != kNone) i = (i + 1) & mask_;
    slots_[i] = slot;
  }

  void Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
    mask_ = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.value != kNone) Place(slot);
    }
  }

  std::vector<Slot> slots_;
  std::basic_string<Char> arena_;
  size_t count_ = 0;
  size_t mask_ = 0;
};
