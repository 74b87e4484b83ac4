// Index definition texts as a table may hold them (fields, descending
// fields, expression) through the index dialog's and manager's readers:
// never a crash, and what the dialog writes back reads the same again.
// The input is the three texts separated by zero bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/designers/model/table/VlnIndexDefinitionRules.h"
#include "foundation/hvCodePage.h"

namespace indextext_fuzz {

inline bool RunOne(const uint8_t* data, size_t size) {
  std::vector<std::string> parts(3);
  size_t part = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      if (++part == parts.size()) break;
      continue;
    }
    parts[part] += static_cast<char>(data[i]);
  }
  using namespace VlnIndexDesign;
  const std::u16string fields = hvAnsiToWide(parts[0]);
  const std::u16string descending = hvAnsiToWide(parts[1]);
  const std::u16string expression = hvAnsiToWide(parts[2]);
  const std::vector<TIndexDescription> read = ParseFieldsText(fields, descending);
  const std::u16string all = FieldList(read, flmAll);
  const std::u16string down = FieldList(read, flmDescending);
  // Written back and read again: the same columns, lengths and directions.
  const std::vector<TIndexDescription> again = ParseFieldsText(all, down);
  if (again.size() != read.size()) return false;
  for (size_t i = 0; i < read.size(); ++i) {
    if (again[i].Length != read[i].Length || again[i].Ascending != read[i].Ascending) return false;
    (void)DescriptionLine(static_cast<int>(i) + 1, read[i], 30);
  }
  (void)ManagerDefinition(fields, descending);
  int32_t capacity = 0;
  (void)ParseCapacity(expression, capacity);
  const TIndexShape shape{fields, 16, expression, all, down};
  if (IsChanged(shape, shape)) return false;
  return true;
}

}  // namespace indextext_fuzz
