// Records of test tables whose leading columns are numbers (the first one
// naming the record), written and found through the relation alone, so a
// test sees what any caller of the relation would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/relations/relation/VlnRelation.h"

// Numbers into the leading number columns, text into the column after them.
inline int32_t AppendNumbered(TVlnRelation& r, const std::vector<int32_t>& numbers, const std::string& text = {}) {
  std::vector<uint8_t> record(static_cast<size_t>(r.GetRecordSize()));
  r.InitRecord(record.data());
  for (size_t i = 0; i < numbers.size(); ++i) r.PutIntegerOf(record.data(), static_cast<int>(i + 1), numbers[i], false);
  if (!text.empty()) r.PutStringOf(record.data(), static_cast<int>(numbers.size() + 1), text, false);
  return r.AppendRecord(record.data(), nullptr);
}

// The record number of the record whose first column holds nr; 0 if none.
inline int32_t FindNumbered(TVlnRelation& r, int32_t nr) {
  std::vector<uint8_t> record(static_cast<size_t>(r.GetRecordSize()));
  for (int32_t n = 1; n <= r.GetRecordCount(); ++n) {
    int32_t value = 0;
    if (r.ReadRecord(n, record.data()) >= 0 && r.GetIntegerOf(record.data(), 1, value) && value == nr) return n;
  }
  return 0;
}
