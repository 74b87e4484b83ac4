// One fuzz run over the delimited-text table, shared by the libFuzzer
// target and the corpus replay in the tests: arbitrary bytes are read as a
// text file row by row; every run ends, and the values handed out never
// hold more bytes than the file (each byte of the file lands in one value
// at most).
//
// Input: byte 0 picks the separator, byte 1 the quote character (or none),
// byte 2 the options (bit 0 a names line, bit 1 OEM text); the rest is the
// file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/relations/external/VlnExtTable.h"
#include "engine/storage/hvMemoryFileSystem.h"

namespace delimited_fuzz {

struct Outcome {
  size_t rows = 0;
  size_t valueBytes = 0;
};

inline Outcome Run(const uint8_t* data, size_t size) {
  Outcome outcome;
  if (size < 3) return outcome;
  static const char kSeparators[] = {';', ',', '\t', '|'};
  static const char kQuotes[] = {'"', '\'', '\0'};
  ThvMemoryFileSystem fs;
  const int32_t h = fs.CreateFile("f.txt");
  if (h < 1) return outcome;
  if (size > 3) fs.WriteAt(h, data + 3, 0, static_cast<int32_t>(size - 3));
  fs.CloseFile(h);

  TPlainTextTable table(&fs);
  table.Separator = kSeparators[data[0] % 4];
  table.Quote = kQuotes[data[1] % 3];
  table.FirstLineNames = data[2] & 1;
  table.CharSet = (data[2] & 2) ? 1 : 0;
  table.SetFileName("f.txt");
  table.Open();
  for (int i = 0; i < table.ColumnCount(); ++i)
    if (table.FirstLineNames) outcome.valueBytes += table.ColumnName(i).size();
  for (table.First(); !table.Eof() && outcome.rows <= size; table.Next()) {
    ++outcome.rows;
    for (int i = 0; i < table.ColumnCount() + 2; ++i) outcome.valueBytes += table.GetValue(i).size();
  }
  if (outcome.rows > size) __builtin_trap();  // every row takes at least one byte
  table.Close();
  return outcome;
}

}  // namespace delimited_fuzz
