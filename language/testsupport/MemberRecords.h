// Member records of a host class as a host program hands them over: one
// 642-byte member descriptor per member, written by the descriptor's own
// writer and laid end to end in one block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "language/declarations/VlnMemberDescriptor.h"

inline TVlnMemberDescriptorBytes MemberDescriptor(uint16_t number, const std::string& name, const std::string& german,
                                                  const std::string& parameters, uint16_t flags,
                                                  const std::string& result, const std::string& description) {
  TVlnMemberDescriptor d;
  d.Number = number;
  d.EnglishName = name;
  d.GermanName = german;
  d.Parameters = parameters;
  d.Flags = flags;
  d.ResultType = result;
  d.Description = description;
  TVlnMemberDescriptorBytes bytes{};
  VlnWriteMemberDescriptor(d, bytes);
  return bytes;
}

inline std::vector<uint8_t> MemberRecords(const std::vector<TVlnMemberDescriptorBytes>& records) {
  std::vector<uint8_t> bytes;
  for (const auto& r : records) bytes.insert(bytes.end(), r.begin(), r.end());
  return bytes;
}
