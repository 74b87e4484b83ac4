// The keyword buffer of a full-text index (TKeywordBuffer): the word changes
// of record operations, collected in memory until the index writes them in
// one pass.  A binary tree of keyword nodes ordered by the collation (case
// ignored, sharp s kept apart from "ss", a node text ending in "*" standing
// for every word that begins with the text before it); each node keeps a
// chain of (record, count change) elements, newest record first, in one
// shared element array.
//
// Invariants: a node's chain holds each record at most once in a row (a
// change for the record at the head is summed into it, clamped to the
// 16-bit range); element indexes point into the array, -1 ends a chain.
// Clear hands every node back for reuse before new ones are made;
// a table of the exact spellings met so far (TSpellingTable) leads
// straight to the node the tree gave them and holds the nodes' texts (nodes
// never move while they are in use).  A node is 28 bytes, its children
// named by their places in the store, so that the buffer of a build over a
// whole vocabulary stays a few megabytes.
// ClearElements empties the chains only, so that the nodes (and the keyword
// ids the index noted in them) stay for the rest of the operation.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "engine/relations/fulltext/VlnSpellingTable.h"

// A node's place in the buffer's store; kNoKeywordNode for none.
constexpr uint32_t kNoKeywordNode = UINT32_MAX;

struct TKeywordNode {
  // The node's text in the buffer's spelling arena (8-bit or wide as the
  // buffer): the spelling that made the node.
  uint32_t textOffset = 0;
  uint32_t textLength = 0;
  int32_t first = -1;      // the newest element of the record chain
  int32_t headRecord = 0;  // the record of the newest element, while there is one
  int32_t keywordId = 0;   // noted by the index: 0 not yet looked up, -1 not in the dictionary
  uint32_t left = kNoKeywordNode;
  uint32_t right = kNoKeywordNode;
};

// Packed to 10 bytes: a build holds half a million of them at a time.
struct __attribute__((packed)) TKeywordElement {
  int32_t record = 0;
  int16_t change = 0;
  int32_t next = -1;
};

class TKeywordBuffer {
 public:
  // Wide buffers compare and keep UTF-16 words, the others 8-bit words.
  explicit TKeywordBuffer(bool wide = false);

  bool IsWide() const { return wide_; }
  // Only while the buffer is empty.
  void SetWide(bool wide) { wide_ = wide; }
  void AddChange(std::string_view word, int32_t record, int16_t change);
  void AddChange(std::u16string_view word, int32_t record, int16_t change);
  int32_t KeywordCount() const { return keywordCount_; }
  // The nodes in use: the words the buffer has seen since Clear.
  size_t NodeCount() const { return usedNodes_; }
  bool IsEmpty() const { return root_ == kNoKeywordNode; }
  size_t ElementCount() const { return elements_.size(); }
  // The elements the buffer has room for without allocating.
  size_t ElementCapacity() const { return elements_.capacity(); }
  void ReserveElements(size_t n) { elements_.reserve(n); }
  void Clear();
  void ClearElements();
  // ClearElements, and gives the chains' memory back.
  void ReleaseElements();

  const TKeywordElement& Element(int32_t i) const { return elements_[static_cast<size_t>(i)]; }
  // The node's text, for a buffer of its width.
  std::string_view AnsiText(const TKeywordNode& node) const {
    return ansiSpellings_.Text(node.textOffset, node.textLength);
  }
  std::u16string_view WideText(const TKeywordNode& node) const {
    return wideSpellings_.Text(node.textOffset, node.textLength);
  }
  // Visits the nodes in word order.
  template <typename F>
  void ForEachNode(F visit) const {
    Walk([&](uint32_t n) { visit(nodes_[n]); });
  }
  template <typename F>
  void ForEachNode(F visit) {
    Walk([&](uint32_t n) { visit(nodes_[n]); });
  }

 private:
  // visit(n) for the nodes' places, in word order.
  template <typename F>
  void Walk(F visit) const {
    std::vector<uint32_t> stack;
    uint32_t n = root_;
    while (n != kNoKeywordNode || !stack.empty()) {
      while (n != kNoKeywordNode) {
        stack.push_back(n);
        n = nodes_[n].left;
      }
      n = stack.back();
      stack.pop_back();
      visit(n);
      n = nodes_[n].right;
    }
  }
  template <typename Word>
  void Add(Word word, int32_t record, int16_t change);
  int Compare(std::string_view word, const TKeywordNode& node) const;
  int Compare(std::u16string_view word, const TKeywordNode& node) const;
  // The place of a new node whose text is the last spelling added.
  uint32_t NewNode(uint32_t textOffset, uint32_t textLength);
  void AddElement(TKeywordNode& node, int32_t record, int16_t change);

  bool wide_;
  uint32_t root_ = kNoKeywordNode;
  std::deque<TKeywordNode> nodes_;
  size_t usedNodes_ = 0;  // nodes_[usedNodes_..] are the recycled ones
  std::vector<TKeywordElement> elements_;
  TSpellingTable<char> ansiSpellings_;
  TSpellingTable<char16_t> wideSpellings_;
  int32_t keywordCount_ = 0;
};
