// The keyword buffer of a full-text index (see VlnKeywordBuffer.h).
#include "engine/relations/fulltext/VlnKeywordBuffer.h"

#include <algorithm>
#include <type_traits>

#include "foundation/VlnCollation.h"

namespace {

// Collects word changes in a tree whose nodes refer by number and offset to shared stores of
// elements and spellings. Both AddChange forms end in Add, which asks the spelling table first,
// walks the tree only for a new spelling, and makes a node only when no equal word is there.
// AddElement then puts the change into the node's chain. Clear resets the tree, elements and
// spellings together because they refer to each other.
constexpr int kKeywordCompare = kCompareTrailingWildcard | kCompareSharpSAsOneLetter;
constexpr size_t kInitialElements = 1000;
// What an emptied buffer keeps for the next operation: enough for the
// changes of ordinary record operations, so that they allocate nothing,
// while the tens of megabytes an index build gathered go back at once.
constexpr size_t kKeptElements = 16 * kInitialElements;
constexpr size_t kKeptNodes = 4096;

}  // namespace

TKeywordBuffer::TKeywordBuffer(bool wide) : wide_(wide) { elements_.reserve(kInitialElements); }

int TKeywordBuffer::Compare(std::string_view word, const TKeywordNode& node) const {
  const std::string_view text = AnsiText(node);
  return VlnCompareBuf(word.data(), static_cast<int32_t>(word.size()), text.data(), static_cast<int32_t>(text.size()),
                       kKeywordCompare);
}

int TKeywordBuffer::Compare(std::u16string_view word, const TKeywordNode& node) const {
  const std::u16string_view text = WideText(node);
  return VlnCompareBufW(word.data(), static_cast<int32_t>(word.size()), text.data(), static_cast<int32_t>(text.size()),
                        kKeywordCompare);
}

void TKeywordBuffer::AddChange(std::string_view word, int32_t record, int16_t change) { Add(word, record, change); }

void TKeywordBuffer::AddChange(std::u16string_view word, int32_t record, int16_t change) {
  Add(word, record, change);
}

template <typename Word>
void TKeywordBuffer::Add(Word word, int32_t record, int16_t change) {
  // The word's type, not wide_, picks the table, and Compare reads node texts the same way.
  // Callers must therefore pass words of the buffer's width.
  auto& spellings = [this]() -> auto& {
    if constexpr (std::is_same_v<Word, std::string_view>) {
      return ansiSpellings_;
    } else {
      return wideSpellings_;
    }
  }();
  const uint32_t known = spellings.Find(word);
  if (known != spellings.kNone) {
    AddElement(nodes_[known], record, change);
    return;
  }
  // link points at the field that led here, root_ or a child, so a new node is hooked in by one
  // assignment.
  uint32_t* link = &root_;
  while (*link != kNoKeywordNode) {
    TKeywordNode& node = nodes_[*link];
    const int c = Compare(word, node);
    if (c == 0) {
      AddElement(node, record, change);
      // The next change with this spelling skips the walk. The node keeps its own text, so the
      // offset returned is not needed.
      spellings.Add(word, *link);
      return;
    }
    link = c < 0 ? &node.left : &node.right;
  }
  // Must be read before the new node is linked, which changes root_.
  const bool firstNode = root_ == kNoKeywordNode;
  // The spelling is stored before its node exists, because the node needs the offset. The number
  // is the one NewNode hands out next, so no node may be taken in between.
  const auto number = static_cast<uint32_t>(usedNodes_);
  const uint32_t offset = spellings.Add(word, number);
  // A deque's growth leaves its nodes, and so the link, where they are.
  const uint32_t made = NewNode(offset, static_cast<uint32_t>(word.size()));
  AddElement(nodes_[made], record, change);
  *link = made;
  keywordCount_ += firstNode ? 1 : change;
}

uint32_t TKeywordBuffer::NewNode(uint32_t textOffset, uint32_t textLength) {
  if (usedNodes_ == nodes_.size()) nodes_.emplace_back();
  TKeywordNode& node = nodes_[usedNodes_];
  // A recycled node still carries its old links, chain and keyword id.
  node = TKeywordNode{};
  node.textOffset = textOffset;
  node.textLength = textLength;
  return static_cast<uint32_t>(usedNodes_++);
}

void TKeywordBuffer::AddElement(TKeywordNode& node, int32_t record, int16_t change) {
  // The test of first is needed because headRecord stays behind when ClearElements ends a chain.
  // Only the head is compared: records 5, 6, 5 make three elements.
  if (node.first >= 0 && node.headRecord == record) {
    TKeywordElement& head = elements_[static_cast<size_t>(node.first)];
    head.change = static_cast<int16_t>(std::clamp<int32_t>(head.change + change, -32768, 32767));
    return;
  }
  elements_.push_back({record, change, node.first});
  node.first = static_cast<int32_t>(elements_.size() - 1);
  node.headRecord = record;
}

void TKeywordBuffer::Clear() {
  root_ = kNoKeywordNode;
  usedNodes_ = 0;
  if (nodes_.size() > kKeptNodes) {
    nodes_.resize(kKeptNodes);
    nodes_.shrink_to_fit();
  }
  if (elements_.capacity() > kKeptElements) {
    // clear() would keep the capacity; swapping with an empty vector frees it.
    std::vector<TKeywordElement>().swap(elements_);
    elements_.reserve(kInitialElements);
  } else {
    elements_.clear();
  }
  // A spelling left behind would lead Find to a node number that now belongs to another word or to
  // none.
  ansiSpellings_.Clear();
  wideSpellings_.Clear();
  keywordCount_ = 0;
}

void TKeywordBuffer::ClearElements() {
  // The chains end before the array is emptied, or first would index elements that are gone.
  ForEachNode([](TKeywordNode& node) { node.first = -1; });
  elements_.clear();
}

void TKeywordBuffer::ReleaseElements() {
  ClearElements();
  std::vector<TKeywordElement>().swap(elements_);
}
