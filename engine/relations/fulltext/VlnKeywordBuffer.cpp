// The keyword buffer of a full-text index (see VlnKeywordBuffer.h).
#include "engine/relations/fulltext/VlnKeywordBuffer.h"

#include <algorithm>
#include <type_traits>

#include "foundation/VlnCollation.h"

namespace {

constexpr int kKeywordCompare = kCompareTrailingWildcard | kCompareSharpSAsOneLetter;
constexpr size_t kInitialElements = 1000;

}  // namespace

TKeywordBuffer::TKeywordBuffer(bool wide) : wide_(wide) { elements_.reserve(kInitialElements); }

int TKeywordBuffer::Compare(std::string_view word, const TKeywordNode& node) const {
  return VlnCompareBuf(word.data(), static_cast<int32_t>(word.size()), node.ansiText.data(),
                       static_cast<int32_t>(node.ansiText.size()), kKeywordCompare);
}

int TKeywordBuffer::Compare(std::u16string_view word, const TKeywordNode& node) const {
  return VlnCompareBufW(word.data(), static_cast<int32_t>(word.size()), node.wideText.data(),
                        static_cast<int32_t>(node.wideText.size()), kKeywordCompare);
}

void TKeywordBuffer::AddChange(std::string_view word, int32_t record, int16_t change) { Add(word, record, change); }

void TKeywordBuffer::AddChange(std::u16string_view word, int32_t record, int16_t change) {
  Add(word, record, change);
}

template <typename Word>
void TKeywordBuffer::Add(Word word, int32_t record, int16_t change) {
  auto& spellings = [this]() -> auto& {
    if constexpr (std::is_same_v<Word, std::string_view>) {
      return ansiSpellings_;
    } else {
      return wideSpellings_;
    }
  }();
  if (TKeywordNode* known = spellings.Find(word)) {
    AddElement(*known, record, change);
    return;
  }
  TKeywordNode** link = &root_;
  while (*link) {
    const int c = Compare(word, **link);
    if (c == 0) {
      AddElement(**link, record, change);
      spellings.Add(word, *link);
      return;
    }
    link = c < 0 ? &(*link)->left : &(*link)->right;
  }
  const bool firstNode = root_ == nullptr;
  TKeywordNode* node = NewNode();
  if constexpr (std::is_same_v<Word, std::string_view>) {
    node->ansiText.assign(word);
  } else {
    node->wideText.assign(word);
  }
  AddElement(*node, record, change);
  *link = node;
  spellings.Add(word, node);
  keywordCount_ += firstNode ? 1 : change;
}

TKeywordNode* TKeywordBuffer::NewNode() {
  if (usedNodes_ == nodes_.size()) nodes_.push_back(std::make_unique<TKeywordNode>());
  TKeywordNode* node = nodes_[usedNodes_++].get();
  node->ansiText.clear();
  node->wideText.clear();
  node->counter = 0;
  node->first = -1;
  node->keywordId = 0;
  node->left = node->right = nullptr;
  return node;
}

void TKeywordBuffer::AddElement(TKeywordNode& node, int32_t record, int16_t change) {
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
  root_ = nullptr;
  usedNodes_ = 0;
  elements_.clear();
  ansiSpellings_.Clear();
  wideSpellings_.Clear();
  keywordCount_ = 0;
}

void TKeywordBuffer::ClearElements() {
  ForEachNode([](TKeywordNode& node) { node.first = -1; });
  elements_.clear();
}
