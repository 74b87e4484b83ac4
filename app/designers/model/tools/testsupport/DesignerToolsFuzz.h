// What the fuzz targets of the tools' rules check on any input, shared
// with the tests that replay their corpora.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/designers/model/tools/BatchMoveWizardRules.h"
#include "app/designers/model/tools/TableLinkText.h"
#include "app/designers/model/tools/UsageRecord.h"

namespace designer_tools_fuzz {

// The input as UTF-16 (two bytes a character): every link splits into parts
// that are pieces of it, a link built from parts splits back into them when
// no part holds a bracket, "=" or "$", and a list joins back to the text
// without its empty parts.
inline bool RunLinkText(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | data[i + 1] << 8);
  const TTableLinkParts parts = SplitTableLink(text);
  for (const std::u16string* part : {&parts.tableA, &parts.fieldA, &parts.tableB, &parts.fieldB})
    if (part->size() > text.size() || (!part->empty() && text.find(*part) == std::u16string::npos)) return false;
  const bool plain = std::none_of(text.begin(), text.end(), [](char16_t c) {
    return c == u'[' || c == u']' || c == u'=' || c == u'$';
  });
  if (plain) {
    const TTableLinkParts built{text, text, text, text};
    if (!(SplitTableLink(BuildTableLink(built)) == built)) return false;
  }
  const std::vector<std::u16string> links = SplitLinkList(text);
  std::u16string withoutEmpty;
  for (const std::u16string& link : SplitLinkList(JoinLinkList(links))) {
    if (link.empty() || link.find(u'\r') != std::u16string::npos) return false;
    if (!withoutEmpty.empty()) withoutEmpty += u'\r';
    withoutEmpty += link;
  }
  return withoutEmpty == JoinLinkList(links);
}

// Any bytes as a usage record: the slots read stay within the bytes, the
// slot count and 1000; a record equals itself read again; the rows are the
// slots in use.
inline bool RunUsageRecord(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  const TUsageRecord record = ReadUsageRecord(bytes);
  if (record.sessionSlots.size() > static_cast<size_t>(kMaxUsageSlots)) return false;
  if (size >= kUsageRecordHead && kUsageRecordHead + kUsageRecordSlot * record.sessionSlots.size() > size) return false;
  if (static_cast<int64_t>(record.sessionSlots.size()) > std::max<int64_t>(record.slotCount, 0)) return false;
  if (!(record == ReadUsageRecord(bytes))) return false;
  const size_t inUse = static_cast<size_t>(
      std::count_if(record.sessionSlots.begin(), record.sessionSlots.end(), [](const TUsageSlot& slot) { return slot.inUse != 0; }));
  if (UsageRows(record, 0).size() != inUse) return false;
  // One byte changed inside what was read is always seen.
  const size_t read = size < kUsageRecordHead ? 0 : kUsageRecordHead + kUsageRecordSlot * record.sessionSlots.size();
  if (read > 0) {
    std::vector<uint8_t> changed = bytes;
    const size_t at = (size_t{data[size - 1]} * 131) % read;
    // Bytes 26 and 27 of the head and 263 of a slot are padding, no values
    // of the record.
    const bool padding = at == 26 || at == 27 ||
                         (at >= kUsageRecordHead && (at - kUsageRecordHead) % kUsageRecordSlot == 263);
    if (!padding) {
      const size_t inSlot = at < kUsageRecordHead ? 0 : (at - kUsageRecordHead) % kUsageRecordSlot;
      const bool unusedNameByte = at >= kUsageRecordHead && inSlot >= 1 && inSlot <= 255 &&
                                  inSlot > bytes[at - inSlot];
      if (!unusedNameByte) {
        changed[at] ^= 0x01;
        const TUsageRecord other = ReadUsageRecord(changed);
        if (other == record) return false;
      }
    }
  }
  return true;
}

// Any bytes as a Mappings line: what it reads as writes back to a line
// that reads the same; and the bytes as a run of assignment steps over
// lists of their own make no line twice, nor a source used twice.
inline bool RunMappings(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<TMappingLine> line = ParseMappingLine(text);
  if (line.has_value() != (text.find('=') != std::string::npos)) return false;
  if (line) {
    // The target ends before the first "=", so it never holds one and
    // every line comes back whole.
    const std::optional<TMappingLine> again = ParseMappingLine(FormatMappingLine(*line));
    if (!(again && *again == *line)) return false;
  }
  std::vector<TWizardTarget> targets;
  std::vector<std::string> sources;
  const size_t targetCount = size > 0 ? data[0] % 6 : 0;
  const size_t sourceCount = size > 1 ? data[1] % 7 : 0;
  for (size_t i = 0; i < targetCount; ++i) targets.push_back({"T" + std::to_string(i), i % 3 == 0, -1});
  for (size_t i = 0; i < sourceCount; ++i) sources.push_back("S" + std::to_string(i % 4));
  TColumnAssignment assignment;
  assignment.Load(targets, sources);
  for (size_t i = 2; i < size; ++i) {
    const int row = data[i] >> 3;
    switch (data[i] & 7) {
      case 0: assignment.Assign(); break;
      case 1: assignment.AssignAll(); break;
      case 2: assignment.Unassign(); break;
      case 3: assignment.UnassignAll(); break;
      case 4: assignment.AutoAssign((row & 1) != 0); break;
      case 5: assignment.SelectTarget(row % 8 - 1); break;
      default: assignment.SelectSource(row % 9 - 1); break;
    }
    std::vector<int> used(sources.size(), 0);
    size_t assigned = 0;
    for (const TWizardTarget& target : assignment.Targets()) {
      if (target.source < -1 || target.source >= static_cast<int>(sources.size())) return false;
      if (target.source >= 0) {
        ++used[static_cast<size_t>(target.source)];
        ++assigned;
      }
    }
    for (int n : used)
      if (n > 1) return false;
    if (assigned + assignment.FreeSources().size() != sources.size()) return false;
    if (assignment.SelectedSource() >= static_cast<int>(assignment.FreeSources().size())) return false;
    if (assignment.SelectedTarget() >= static_cast<int>(targets.size())) return false;
    const std::vector<TMappingLine> mappings = BuildWizardMappings(assignment, true, (row & 2) != 0);
    for (const TMappingLine& mapping : mappings) {
      const std::optional<TMappingLine> back = ParseMappingLine(FormatMappingLine(mapping));
      if (!back || !(*back == mapping)) return false;
    }
  }
  return true;
}

}  // namespace designer_tools_fuzz
