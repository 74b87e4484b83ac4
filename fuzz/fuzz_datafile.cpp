// Opening a table data file from arbitrary bytes: every header must end in a
// clean open or an engine error, never in a crash, a hang, a huge allocation
// or a write to the file.
//
// Input: one byte choosing the password handed in, then the file's bytes.
// The file lives in the in-memory file store; any write to it traps.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/VlnDataFile1.h"
#include "engine/storage/VlnPageMan.h"
#include "engine/storage/hvMemoryFileSystem.h"

namespace {

class NoWriteFileSystem : public ThvMemoryFileSystem {
 public:
  bool armed = false;
  int32_t WriteAt(int32_t handle, const void* buf, int64_t pos, int32_t count) override {
    if (armed) __builtin_trap();
    return ThvMemoryFileSystem::WriteAt(handle, buf, pos, count);
  }
  void SetFileSize(int32_t handle, int64_t size) override {
    if (armed) __builtin_trap();
    ThvMemoryFileSystem::SetFileSize(handle, size);
  }
};

const char16_t* const kPasswords[] = {u"", u"pw", u"pw;1", u"Geheim", u"Geheim;4711"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TVlnPageManager* pageManager = new TVlnPageManager();
  static NoWriteFileSystem* fs = new NoWriteFileSystem();
  if (size < 1) return 0;
  const char16_t* password = kPasswords[data[0] % (sizeof kPasswords / sizeof kPasswords[0])];

  fs->armed = false;
  const int32_t h = fs->CreateFile("f.dat");
  if (h < 1) return 0;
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
  fs->DeleteFile("f.dat");
  return 0;
}
