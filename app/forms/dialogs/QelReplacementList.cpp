/*
 * Keeps the replacement entries as finished texts together with one selected index, and joins them
 * into a delimited text on request. Each change to the entries also sets the index anew, so it is
 * -1 or a valid position.
 */
#include "app/forms/dialogs/QelReplacementList.h"

#include <algorithm>

bool TQelReplacementList::Add(const std::u16string& field, const std::u16string& expression) {
  if (field.empty() || expression.empty()) return false;
  const std::u16string entry = field + u" := " + expression;
  // The comparison is exact, so entries differing only in case or blanks both stay.
  if (std::find(entries_.begin(), entries_.end(), entry) != entries_.end()) return false;
  entries_.push_back(entry);
  selection_ = Count() - 1;
  return true;
}

void TQelReplacementList::Remove() {
  if (entries_.empty()) return;
  if (selection_ >= 0) entries_.erase(entries_.begin() + selection_);
  const int current = -1;  // a list box selects nothing after a deletion
  if (entries_.empty())
    selection_ = -1;
  else if (entries_.size() == 1)
    selection_ = 0;
  else
    selection_ = current <= 0 ? 1 : current - 1;
}

void TQelReplacementList::Clear() {
  entries_.clear();
  selection_ = -1;
}

void TQelReplacementList::Assign(std::vector<std::u16string> entries) {
  entries_ = std::move(entries);
  selection_ = -1;
}

std::u16string TQelReplacementList::DelimitedText() const {
  std::u16string text;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const std::u16string& e = entries_[i];
    if (i > 0) text += u";";
    // Add puts blanks around ":=", so its entries are quoted in any case; only assigned ones can
    // go without.
    const bool quote = std::any_of(e.begin(), e.end(), [](char16_t c) { return c <= u' ' || c == u'"' || c == u';'; });
    if (!quote) {
      text += e;
      continue;
    }
    text += u'"';
    for (char16_t c : e) {
      if (c == u'"') text += u'"';
      text += c;
    }
    text += u'"';
  }
  return text;
}
