// Reads a column definition from arbitrary stream bytes: the result is a
// definition whose size its type can live in, or EVlnEngine; nothing else.
#include <cstdint>
#include <cstdlib>

#include "engine/relations/relation/VlnColumns.h"
#include "foundation/hvMemoryStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ThvMemoryStream s;
  s.WriteBuffer(data, static_cast<int32_t>(size));
  s.SetPosition(0);
  try {
    auto def = VlnReadColumnDef(s);
    if (!def || def->Size < 0 || def->Name.size() > 255) std::abort();
    ThvMemoryStream out;
    def->SaveToStream(out);
    out.SetPosition(0);
    VlnReadColumnDef(out);
  } catch (const EVlnEngine&) {
  }
  return 0;
}
