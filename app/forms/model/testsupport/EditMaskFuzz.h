// One fuzz input for the edit-mask translator, shared by the fuzz target
// and the test that replays its corpus.  Masks come from form files and
// the inspector: whatever the text, the result is empty or a well-formed
// Qt input mask ("body;blank" whose body has no bare ";" and no dangling
// escape).  Answers false when a result breaks the rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/forms/model/QelEditMask.h"

namespace editmask_fuzz {

inline bool WellFormed(const std::string& mask) {
  if (mask.empty()) return true;
  if (mask.size() < 2 || mask[mask.size() - 2] != ';') return false;
  const size_t bodyEnd = mask.size() - 2;
  if (bodyEnd == 0) return false;
  for (size_t i = 0; i < bodyEnd; ++i) {
    if (mask[i] == '\\') {
      if (++i >= bodyEnd) return false;
    } else if (mask[i] == ';') {
      return false;
    }
  }
  return true;
}

inline bool RunOne(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  return WellFormed(QelEditMaskToInputMask(text)) && WellFormed(QelEditMaskToInputMask(text, ';', '\\'));
}

}  // namespace editmask_fuzz
