// Small helpers shared by the request files of the remote session: the
// caller's zero-terminated texts as views, and capacities as they travel.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace VlnRemoteFields {

inline std::string_view Ansi(const char* text) { return text == nullptr ? std::string_view() : std::string_view(text); }

inline std::u16string_view Wide(const uint16_t* text) {
  if (text == nullptr) return {};
  size_t n = 0;
  while (text[n] != 0) ++n;
  return std::u16string_view(reinterpret_cast<const char16_t*>(text), n);
}

// A capacity sent as W: what a 16-bit field can say, and the same number is
// used to read the answer.
inline int32_t Capacity16(int32_t n) { return std::clamp(n, 0, 65535); }

// A count of records sent as W.
inline uint16_t Count16(int32_t n) { return static_cast<uint16_t>(std::clamp(n, 0, 65535)); }

// Two little-endian 16-bit values of a B(4) answer into the caller's pair.
inline void PutPair(int16_t* values, const uint8_t* bytes) {
  if (values == nullptr) return;
  values[0] = static_cast<int16_t>(bytes[0] | (bytes[1] << 8));
  values[1] = static_cast<int16_t>(bytes[2] | (bytes[3] << 8));
}

}  // namespace VlnRemoteFields
