// One fuzz input for transaction journals, shared by the fuzz target and
// the test that replays its corpus.  A journal is read back by whoever
// recovers a table after a crash, so a torn or damaged one ends in an
// engine error, never in a crash, a hang or a huge allocation.
//
// Input: one byte for the record size, then the journal's bytes.  Answers
// false when the walk back goes on longer than the journal can hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/storage/VlnRedoLog.h"
#include "engine/storage/hvMemoryFileSystem.h"
#include "foundation/VlnCommon.h"

namespace journal_fuzz {

struct Outcome {
  bool ok = true;
  bool opened = false;
  size_t entries = 0;
};

inline Outcome RunOne(const uint8_t* data, size_t size) {
  Outcome outcome;
  if (size < 1) return outcome;
  static ThvMemoryFileSystem fs;
  const std::string name = "\\fuzz.tra";
  const int32_t h = fs.CreateFile(name);
  if (h < 0) return outcome;
  fs.WriteAt(h, data + 1, 0, static_cast<int32_t>(size - 1));
  fs.CloseFile(h);
  {
    TVlnRedoLog log(&fs, data[0], false, "\\fuzz");
    if (log.OpenForRollback() == 0) {
      outcome.opened = true;
      try {
        // Every entry is at least nine bytes: the walk ends within size / 9 steps.
        for (; log.ReadPrevious(); ++outcome.entries) {
          if (outcome.entries > size) {
            outcome.ok = false;
            break;
          }
        }
      } catch (const EVlnEngine&) {
      }
    }
  }
  fs.DeleteFile(name);
  return outcome;
}

}  // namespace journal_fuzz
