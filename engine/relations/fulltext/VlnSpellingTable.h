// The spellings the keyword buffer has met (TSpellingTable): exact text to
// the node the buffer's tree gave it, in one open-addressing table whose
// slots keep the full hash and where the text lies in one shared arena, so
// that finding a known word costs a probe and one compare rather than the
// tree's walk of collation compares.
//
// Invariants: at most half the slots are taken (the table doubles first);
// an empty slot has no node; the arena only grows until Clear.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

template <typename Char, typename Node>
class TSpellingTable {
 public:
  using View = std::basic_string_view<Char>;

  Node* Find(View text) const {
    if (slots_.empty()) return nullptr;
    const uint64_t hash = Hash(text);
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (!slot.node) return nullptr;
      if (slot.hash == hash && slot.length == text.size() &&
          std::memcmp(arena_.data() + slot.offset, text.data(), text.size() * sizeof(Char)) == 0)
        return slot.node;
    }
  }

  // The text must not be in the table yet.
  void Add(View text, Node* node) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    Slot slot{Hash(text), static_cast<uint32_t>(arena_.size()), static_cast<uint32_t>(text.size()), node};
    arena_.append(text);
    Place(slot);
    ++count_;
  }

  void Clear() {
    slots_.clear();
    arena_.clear();
    count_ = 0;
    mask_ = 0;
  }

 private:
  struct Slot {
    uint64_t hash = 0;
    uint32_t offset = 0;
    uint32_t length = 0;
    Node* node = nullptr;
  };

  static uint64_t Hash(View text) { return std::hash<View>()(text); }

  void Place(const Slot& slot) {
    size_t i = slot.hash & mask_;
    while (slots_[i].node) i = (i + 1) & mask_;
    slots_[i] = slot;
  }

  void Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
    mask_ = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.node) Place(slot);
    }
  }

  std::vector<Slot> slots_;
  std::basic_string<Char> arena_;
  size_t count_ = 0;
  size_t mask_ = 0;
};
