// The list of field replacements the search-and-replace dialog collects:
// entries "field := expression", none twice, with the list box's selection
// rules, and the delimited text the data window carries them out from.
// Free of Qt.
#pragma once

#include <string>
#include <vector>

class TQelReplacementList {
 public:
  const std::vector<std::u16string>& Entries() const { return entries_; }
  int Count() const { return static_cast<int>(entries_.size()); }
  // The entry selected (the list's item index), -1 for none.
  int Selection() const { return selection_; }
  void SetSelection(int index) { selection_ = index >= 0 && index < Count() ? index : -1; }

  // With a field and an expression: "field := expression" is appended
  // unless the list holds that text already, and the new entry is
  // selected.  True when an entry was appended.
  bool Add(const std::u16string& field, const std::u16string& expression);
  // The selected entries go; the selection that follows is computed from
  // the list's selection after the deletion, which is none: -1 for an
  // empty list, 0 for one entry, else 1.
  void Remove();
  void Clear();
  void Assign(std::vector<std::u16string> entries);

  // The entries separated by ";", each in double quotes (inner ones
  // doubled) when it holds a blank, a control character, a double quote
  // or ";".
  std::u16string DelimitedText() const;

 private:
  std::vector<std::u16string> entries_;
  int selection_ = -1;
};
