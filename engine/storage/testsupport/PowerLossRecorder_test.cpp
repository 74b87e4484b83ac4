// The power-loss model itself: what Restore leaves of a file's last write
// made since its last sync.
#include "engine/storage/testsupport/PowerLossRecorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "foundation/testsupport/TempDir.h"
#include "platform/hvOSFile.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAt(const std::string& path, int64_t pos, const std::string& bytes, bool sync) {
  const int32_t h = hvFileOpen(path, 2);
  ASSERT_GE(h, 0);
  ASSERT_EQ(hvFileWrite(h, bytes.data(), pos, static_cast<int32_t>(bytes.size())), static_cast<int32_t>(bytes.size()));
  if (sync) {
    ASSERT_TRUE(hvFileSync(h));
  }
  hvFileClose(h);
}

// The synced file holds 4096 bytes 'o'; an earlier unsynced write of 'e'
// and then the last one, 2000 bytes 'n' from byte 1000 (reaching into
// sectors 1 to 5), follow.  After the restart the file holds its synced
// bytes with a beginning of the last write over them, ending at a sector
// boundary or at the write's end: never the earlier write, never zeros.
TEST(PowerLossRecorder, TheLastUnsyncedWriteOfAFileIsTornSectorBySectorOverItsSyncedBytes) {
  std::set<int64_t> kept;
  for (int64_t cut = 1000; cut < 1064; ++cut) {
    SCOPED_TRACE("cut " + std::to_string(cut));
    TempDir dir;
    const std::string folder = fs::canonical(dir.Path()).string();
    const std::string shadow = folder + ".shadow";
    const std::string file = folder + "/f.dat";
    std::ofstream(file, std::ios::binary) << std::string(4096, 'o');
    {
      PowerLossRecorder recorder(folder, shadow, cut);
      WriteAt(file, 0, std::string(4096, 'o'), true);
      WriteAt(file, 3000, std::string(500, 'e'), false);
      WriteAt(file, 1000, std::string(2000, 'n'), false);
    }
    PowerLossRecorder::Restore(folder, shadow);
    const std::string now = ReadFile(file);
    ASSERT_EQ(now.size(), 4096u);
    const size_t newEnd = now.find_first_not_of('n', 1000);
    const size_t length = newEnd == std::string::npos ? now.size() - 1000 : newEnd - 1000;
    EXPECT_EQ(now.substr(0, 1000), std::string(1000, 'o'));
    EXPECT_TRUE(length == 0 || length == 2000 || (1000 + length) % 512 == 0) << length << " bytes of the write kept";
    EXPECT_EQ(now.substr(1000 + length), std::string(3096 - length, 'o'));
    kept.insert(static_cast<int64_t>(length));
    fs::remove_all(shadow);
  }
  // The cuts tear it at several lengths: none of it, a part, all of it.
  EXPECT_TRUE(kept.count(0));
  EXPECT_TRUE(kept.count(2000));
  EXPECT_GE(kept.size(), 4u);
}

// A write that starts past the synced end has nothing synced to lie over:
// it is dropped, as is a file's write once the file was synced after it.
TEST(PowerLossRecorder, AWritePastTheSyncedEndOrFollowedByASyncIsNotTorn) {
  for (int64_t cut = 1000; cut < 1016; ++cut) {
    TempDir dir;
    const std::string folder = fs::canonical(dir.Path()).string();
    const std::string shadow = folder + ".shadow";
    std::ofstream(folder + "/a.dat", std::ios::binary) << std::string(1024, 'o');
    std::ofstream(folder + "/b.dat", std::ios::binary) << std::string(1024, 'o');
    {
      PowerLossRecorder recorder(folder, shadow, cut);
      WriteAt(folder + "/a.dat", 2048, std::string(1024, 'n'), false);
      WriteAt(folder + "/b.dat", 0, std::string(1024, 'n'), false);
      WriteAt(folder + "/b.dat", 0, std::string(512, 's'), true);
    }
    PowerLossRecorder::Restore(folder, shadow);
    EXPECT_EQ(ReadFile(folder + "/a.dat"), std::string(1024, 'o'));
    EXPECT_EQ(ReadFile(folder + "/b.dat"), std::string(512, 's') + std::string(512, 'n'));
    fs::remove_all(shadow);
  }
}

}  // namespace
