// TRelations: the n:m relation list of one relation field of one record,
// as the data set shows and changes it.  Each entry keeps the right record
// id stored in the link table when the list was read (-1 for an entry
// added since), the id it is to have after the next post (0: to be
// removed) and the display text of that record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TRelationEntry {
  int32_t StoredId = -1;
  int32_t NewId = 0;
  // The key text of the record the entry refers to (UTF-16).
  std::u16string Text;
};

class TRelations {
 public:
  std::vector<TRelationEntry> Entries;

  // The display texts of the entries that stay and have a text, joined
  // with "/".
  std::u16string Text() const {
    std::u16string text;
    bool first = true;
    for (const TRelationEntry& entry : Entries) {
      if (entry.NewId <= 0 || entry.Text.empty()) continue;
      if (!first) text += u'/';
      text += entry.Text;
      first = false;
    }
    return text;
  }
};
