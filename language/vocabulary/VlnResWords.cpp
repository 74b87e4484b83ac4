// The operations over the vocabulary table: lookup by name (bisection in
// collation order), by group and token (first entry in table order wins),
// and the per-entry texts the formula assistant and the argument checks use.
#include "language/vocabulary/VlnResWords.h"

#include <algorithm>

#include "foundation/VlnCollation.h"
#include "foundation/hvCodePage.h"
#include "language/vocabulary/VlnResWordTable.h"

namespace {

// Answers queries on one constant table whose entries are numbered from 1 and stored from index 0.
// Lookups by name halve the number range, while lookups by group or token scan from the front,
// because the order follows names only. Operations that take a number go through EntryAt, so a
// failed search result can be passed on and yields empty texts and zeros.
constexpr size_t kShortTextLength = 255;

// Its group 0 is also the number of the operator group, so a miss shows in the empty name or in
// language 0, not in the group.
const TVlnResWord& EmptyEntry() {
  static const TVlnResWord empty;
  return empty;
}

const TVlnResWord& EntryAt(int number) {
  const std::vector<TVlnResWord>& table = VlnResWordTable();
  if (number < 1 || number > static_cast<int>(table.size())) return EmptyEntry();
  return table[number - 1];
}

}  // namespace

TVlnResWords VlnGetResWords() { return VlnResWordTable(); }

int VlnResWordCount() { return static_cast<int>(VlnResWordTable().size()); }

bool VlnFindResWord(std::string_view name, uint8_t& group, uint8_t& token, int* number) {
  const std::string_view wanted = name.substr(0, std::min(name.size(), kShortTextLength));
  const std::vector<TVlnResWord>& table = VlnResWordTable();
  int low = 1;
  int high = static_cast<int>(table.size());
  while (low <= high) {
    // With 297 entries the first probe is 1 + 296 / 2 = 149.
    const int middle = low + (high - low) / 2;
    const TVlnResWord& entry = table[middle - 1];
    const int order = VlnCompareShortStr(wanted, entry.name);
    if (order == 0) {
      group = entry.group;
      token = entry.token;
      if (number) *number = middle;
      return true;
    }
    if (order < 0) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  return false;
}

bool VlnFindResWord(std::u16string_view name, uint8_t& group, uint8_t& token, int* number) {
  // The converted temporary lives until the inner call returns, so the view on it stays valid.
  return VlnFindResWord(hvWideToAnsi(name.substr(0, std::min(name.size(), kShortTextLength))), group, token, number);
}

// Takes the token first and the group second, the reverse of VlnResWordName; both are bytes, so
// swapped arguments compile silently.
int VlnResWordIndex(uint8_t token, uint8_t group) {
  const std::vector<TVlnResWord>& table = VlnResWordTable();
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].token == token && table[i].group == group) return static_cast<int>(i) + 1;
  }
  return -1;
}

std::string VlnResWordName(uint8_t group, uint8_t token) {
  const int number = VlnResWordIndex(token, group);
  return number < 0 ? std::string() : EntryAt(number).name;
}

std::string VlnResWordNameAt(int number) { return EntryAt(number).name; }

int VlnResWordParamCountFromText(int number) {
  const std::string& text = EntryAt(number).paramText;
  if (text.empty()) return 0;
  // "X: Real" has no separator and gives 1; a trailing "..." counts as one parameter, so "Select:
  // Integer; ..." gives 2.
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) { return c == ',' || c == ';'; })) + 1;
}

int VlnResWordParamCount(int number) {
  const int minimum = EntryAt(number).minArgCount;
  return minimum != 0 ? minimum : VlnResWordParamCountFromText(number);
}

std::string VlnResWordSignature(int number) {
  const TVlnResWord& entry = EntryAt(number);
  if (entry.paramText.empty() && entry.resultType.empty()) {
    static const std::string none = hvUtf8ToAnsi("*Weder Parameter noch Rückgabewert*");
    return none;
  }
  std::string signature;
  // Without parameters the brackets are dropped too, so Today reads ": Date".
  if (!entry.paramText.empty()) signature = "(" + entry.paramText + ")";
  if (!entry.resultType.empty()) signature += ": " + entry.resultType;
  return signature;
}

int VlnResWordUsageClass(int number) { return EntryAt(number).usageClass; }

std::string VlnResWordHelp(int number) { return EntryAt(number).help; }

int VlnResWordCountInGroup(uint8_t group) {
  const std::vector<TVlnResWord>& table = VlnResWordTable();
  return static_cast<int>(
      std::count_if(table.begin(), table.end(), [group](const TVlnResWord& entry) { return entry.group == group; }));
}

const TVlnResWord& VlnResWordInGroup(uint8_t group, int n, uint8_t& language) {
  if (n >= 1) {
    int seen = 0;
    for (const TVlnResWord& entry : VlnResWordTable()) {
      // The counter advances only on entries of the wanted group, because && skips ++seen for the
      // others.
      if (entry.group == group && ++seen == n) {
        language = entry.language;
        return entry;
      }
    }
  }
  // The language is written on a miss as well, so the caller never keeps a stale value.
  language = EmptyEntry().language;
  return EmptyEntry();
}
