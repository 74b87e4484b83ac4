// A stack of byte blocks on which the language runtime and the sorter save
// state.  Each block is a heap copy of the pushed bytes with its size; blocks
// come off in the reverse order of pushing, and every pop names the size of
// its push.  A mark is the identity of the top block at the time it was taken.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/hvObject.h"

using TVlnStackMark = const void*;

class TVlnStack : public TObject {
 public:
  TVlnStack() = default;
  ~TVlnStack() override;
  TVlnStack(const TVlnStack&) = delete;
  TVlnStack& operator=(const TVlnStack&) = delete;

  void Push(const void* bytes, uint32_t n);
  // A 32-bit length, then the characters.
  void PushString(const std::string& text);
  // Copies the top block into target and frees it.  EhvPreconditionFailed on
  // an empty stack or when n is not the block's size; the block then stays.
  void Pop(void* target, uint32_t n);
  std::string PopString();
  void Drop();
  uint32_t TopSize() const;  // 0 on an empty stack
  bool IsEmpty() const { return top_ == nullptr; }
  TVlnStackMark Mark() const { return top_; }
  // Frees blocks until the marked one is on top or the stack is empty.
  void UnwindTo(TVlnStackMark mark);

 private:
  struct Block;
  void CheckTop(uint32_t n) const;

  Block* top_ = nullptr;
};
