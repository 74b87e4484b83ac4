// Transaction journals are read back by whoever recovers a table after a
// crash, so a torn or damaged one must end in an engine error, never in a
// crash, a hang or a huge allocation.  Input: one byte for the record size,
// then the journal's bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/storage/VlnRedoLog.h"
#include "engine/storage/hvMemoryFileSystem.h"
#include "foundation/VlnCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static ThvMemoryFileSystem fs;
  const std::string name = "\\fuzz.tra";
  int32_t h = fs.CreateFile(name);
  if (h < 0) return 0;
  fs.WriteAt(h, data + 1, 0, static_cast<int32_t>(size - 1));
  fs.CloseFile(h);
  {
    TVlnRedoLog log(&fs, data[0], false, "\\fuzz");
    if (log.OpenForRollback() == 0) {
      try {
        // Every entry is at least nine bytes: the walk ends within size / 9 steps.
        for (size_t steps = 0; log.ReadPrevious(); ++steps) {
          if (steps > size) __builtin_trap();
        }
      } catch (const EVlnEngine&) {
      }
    }
  }
  fs.DeleteFile(name);
  return 0;
}
