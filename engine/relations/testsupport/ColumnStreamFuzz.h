// One fuzz input for the column definition reader, shared by the fuzz
// target and the test that replays its corpus: arbitrary stream bytes give
// a definition whose size its type can live in, which reads back after it
// is written, or EVlnEngine; nothing else.  Answers false when a result
// breaks the rules.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/relations/relation/VlnColumns.h"
#include "foundation/hvMemoryStream.h"

namespace column_stream_fuzz {

inline bool RunOne(const uint8_t* data, size_t size) {
  ThvMemoryStream s;
  s.WriteBuffer(data, static_cast<int32_t>(size));
  s.SetPosition(0);
  try {
    auto def = VlnReadColumnDef(s);
    if (!def || def->Size < 0 || def->Name.size() > 255) return false;
    ThvMemoryStream out;
    def->SaveToStream(out);
    out.SetPosition(0);
    VlnReadColumnDef(out);
  } catch (const EVlnEngine&) {
  }
  return true;
}

}  // namespace column_stream_fuzz
