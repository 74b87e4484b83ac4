/*
 * Implements the stack as a linked list of heap blocks, each owning a copy of the pushed bytes.
 * Pushing links a new block above the top; popping checks the size, copies out and frees through
 * Drop, which the unwinding and the destructor use as well.
 */
#include "foundation/VlnStack.h"

#include <cstring>

#include "foundation/hvMemory.h"

struct TVlnStack::Block {
  Block* below;
  uint32_t size;
  uint8_t* bytes;
};

TVlnStack::~TVlnStack() { UnwindTo(nullptr); }

void TVlnStack::Push(const void* bytes, uint32_t n) {
  Block* b = new Block{top_, n, n ? new uint8_t[n] : nullptr};
  if (n) std::memcpy(b->bytes, bytes, n);
  top_ = b;
}

void TVlnStack::PushString(const std::string& text) {
  uint32_t n = static_cast<uint32_t>(text.size());
  Block* b = new Block{top_, n + 4, new uint8_t[n + 4]};
  ThvMemory::WriteCardinal(b->bytes, 0, n);
  if (n) std::memcpy(b->bytes + 4, text.data(), n);
  top_ = b;
}

// Runs before anything is copied or freed, so a refused pop changes neither target nor stack.
void TVlnStack::CheckTop(uint32_t n) const {
  hvCheckPrecondition(top_ != nullptr, "Pop from an empty stack");
  hvCheckPrecondition(top_->size == n, "Pop of a size other than the one pushed");
}

void TVlnStack::Pop(void* target, uint32_t n) {
  CheckTop(n);
  if (n) std::memcpy(target, top_->bytes, n);
  Drop();
}

std::string TVlnStack::PopString() {
  hvCheckPrecondition(top_ != nullptr && top_->size >= 4, "Pop from an empty stack");
  // The text length comes from the block size; the stored length is not consulted.
  std::string s(reinterpret_cast<const char*>(top_->bytes + 4), top_->size - 4);
  Drop();
  return s;
}

void TVlnStack::Drop() {
  if (!top_) return;
  Block* b = top_;
  top_ = b->below;
  delete[] b->bytes;
  delete b;
}

uint32_t TVlnStack::TopSize() const { return top_ ? top_->size : 0; }

// A null mark matches no block, so it empties the stack.
void TVlnStack::UnwindTo(TVlnStackMark mark) {
  while (top_ && top_ != mark) Drop();
}
