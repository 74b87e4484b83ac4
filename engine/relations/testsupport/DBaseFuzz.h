// One fuzz run over the dBase readers, shared by the libFuzzer target and
// the corpus replay in the tests: a .dbf and a memo file (.dbt or FoxPro)
// from arbitrary bytes are opened, every record and field read, and the
// reader must end in a clean refusal or in texts built only from the file's
// bytes, never reading outside the files or allocating more than they hold.
//
// Input: byte 0 picks the memo file kind (even .dbt, odd FoxPro) and the
// OEM flag (bit 1); bytes 1-2 (little-endian) the .dbf's length; the .dbf's
// bytes; the memo file's bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/relations/external/VlnDBase.h"
#include "engine/storage/hvMemoryFileSystem.h"

namespace dbase_fuzz {

// Bounds the work of one input; every record is still read when fewer.
constexpr int32_t kMaxRecords = 256;

struct Outcome {
  int16_t status = 0;
  int32_t recordsRead = 0;
  size_t textBytes = 0;
};

inline Outcome Run(const uint8_t* data, size_t size) {
  Outcome outcome;
  if (size < 3) return outcome;
  const size_t dbfLength = std::min<size_t>(size - 3, data[1] | static_cast<size_t>(data[2]) << 8);
  ThvMemoryFileSystem fs;
  auto put = [&](const std::string& name, const uint8_t* bytes, size_t n) {
    const int32_t h = fs.CreateFile(name);
    if (h < 1) return;
    if (n > 0) fs.WriteAt(h, bytes, 0, static_cast<int32_t>(n));
    fs.CloseFile(h);
  };
  put("f.dbf", data + 3, dbfLength);
  put((data[0] & 1) ? "f.FPT" : "f.DBT", data + 3 + dbfLength, size - 3 - dbfLength);

  TVlnDBaseFile f;
  f.Oem = (data[0] & 2) != 0;
  outcome.status = VlnDBaseOpen(&fs, "f.dbf", f);
  if (outcome.status != 0) return outcome;
  const int32_t count = std::min(f.RecordCount(), kMaxRecords);
  for (int32_t k = 1; k <= count; ++k) {
    if (VlnDBaseReadRecord(f, k) != 0) __builtin_trap();  // open vouched for every record
    ++outcome.recordsRead;
    VlnDBaseIsDeleted(f);
    for (int n = 1; n <= f.FieldCount(); ++n) {
      VlnDBaseFieldName(f, n);
      outcome.textBytes += VlnDBaseFieldText(f, n).size();
    }
  }
  VlnDBaseClose(f);
  return outcome;
}

}  // namespace dbase_fuzz
