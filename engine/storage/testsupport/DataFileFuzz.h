// One fuzz input for table data files, shared by the fuzz target and the
// test that replays its corpus: opening a data file from arbitrary bytes
// ends in a clean open or an engine error, never in a crash, a hang, a huge
// allocation or a write to the file.
//
// Input: one byte choosing the password handed in, then the file's bytes.
// The file lives in an in-memory file store that notes any write to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/VlnDataFile1.h"
#include "engine/storage/VlnPageMan.h"
#include "engine/storage/hvMemoryFileSystem.h"

namespace datafile_fuzz {

class NoWriteFileSystem : public ThvMemoryFileSystem {
 public:
  bool armed = false;
  bool written = false;
  int32_t WriteAt(int32_t handle, const void* buf, int64_t pos, int32_t count) override {
    written = written || armed;
    return ThvMemoryFileSystem::WriteAt(handle, buf, pos, count);
  }
  void SetFileSize(int32_t handle, int64_t size) override {
    written = written || armed;
    ThvMemoryFileSystem::SetFileSize(handle, size);
  }
};

struct Outcome {
  bool written = false;  // a write reached the file
  bool opened = false;
};

inline Outcome RunOne(const uint8_t* data, size_t size) {
  static const char16_t* const kPasswords[] = {u"", u"pw", u"pw;1", u"Geheim", u"Geheim;4711"};
  static TVlnPageManager* pageManager = new TVlnPageManager();
  static NoWriteFileSystem* fs = new NoWriteFileSystem();
  Outcome outcome;
  if (size < 1) return outcome;
  const char16_t* password = kPasswords[data[0] % (sizeof kPasswords / sizeof kPasswords[0])];

  fs->armed = false;
  fs->written = false;
  const int32_t h = fs->CreateFile("f.dat");
  if (h < 1) return outcome;
  if (size > 1) fs->WriteAt(h, data + 1, 0, static_cast<int32_t>(size - 1));
  fs->CloseFile(h);

  fs->armed = true;
  {
    auto storage = std::make_unique<TVlnClientStorage>(*pageManager, 1, fs);
    storage->SetName("f.dat");
    TVlnDataFile1 f(std::move(storage), nullptr);
    f.SetPassword(password);
    TVlnNamedDefs keys, foreign;
    try {
      f.OpenFile(true, false, &keys, &foreign);
      outcome.opened = true;
      std::vector<uint8_t> record(f.RecordLength());
      for (int32_t n = f.FirstRecord(); n > 0 && n <= 4; n = f.NextRecord(n)) f.ReadRecord(n, record.data());
      int32_t id = 0;
      f.GetRecordId(record.data(), id);
      f.GetIdCounter();
      TColumnDefinition c;
      for (int i = 1; f.GetColumnDef(i, c); ++i) VlnFieldCharCapacity(c);
      // Reading must not have changed a page: a flush writes nothing.
      f.Flush();
    } catch (const EVlnEngine&) {
    }
  }
  fs->armed = false;
  outcome.written = fs->written;
  fs->DeleteFile("f.dat");
  return outcome;
}

}  // namespace datafile_fuzz
