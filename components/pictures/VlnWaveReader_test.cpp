// The WAVE reader against Python's wave module (a table of generated files,
// testdata/make_wave_oracle.py): what wave reads, we read, byte for byte;
// what it refuses, or reads from a file that claims more than it holds, we
// refuse.  Hand-made boundaries of the chunk sizes, and the fuzz corpora of
// the reader and of picture content replayed.
#include "components/pictures/VlnWaveReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "components/pictures/testsupport/PictureFuzz.h"
#include "components/pictures/testsupport/WaveFuzz.h"
#include "foundation/hvMemory.h"
#include "foundation/testsupport/FuzzCorpus.h"
#include "foundation/testsupport/SourceTree.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes FromHex(const std::string& hex) {
  Bytes bytes;
  if (hex == "-") return bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

struct OracleCase {
  std::string name;
  bool accept = false;
  int channels = 0, width = 0;
  uint32_t rate = 0;
  size_t frames = 0;
  Bytes pcm, file;
};

std::vector<OracleCase> ReadOracle() {
  std::vector<OracleCase> cases;
  std::ifstream in(SourcePath("components/pictures/testdata/wave_oracle.txt"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    OracleCase c;
    std::string verdict, channels, width, rate, frames, pcm, file;
    fields >> c.name >> verdict >> channels >> width >> rate >> frames >> pcm >> file;
    c.accept = verdict == "accept";
    if (c.accept) {
      c.channels = std::stoi(channels);
      c.width = std::stoi(width);
      c.rate = static_cast<uint32_t>(std::stoul(rate));
      c.frames = std::stoul(frames);
    }
    c.pcm = FromHex(pcm);
    c.file = FromHex(file);
    cases.push_back(std::move(c));
  }
  return cases;
}

TEST(WaveReaderOracle, AgreesWithPythonsWaveModule) {
  const std::vector<OracleCase> cases = ReadOracle();
  ASSERT_GE(cases.size(), 25u);
  for (const OracleCase& c : cases) {
    SCOPED_TRACE(c.name);
    TVlnWave wave;
    const bool read = VlnReadWave(c.file.data(), c.file.size(), wave);
    ASSERT_EQ(read, c.accept);
    if (!read) continue;
    EXPECT_EQ(wave.Format.Channels, c.channels);
    EXPECT_EQ(wave.Format.SampleBytes, c.width);
    EXPECT_EQ(wave.Format.SampleRate, c.rate);
    EXPECT_EQ(wave.FrameCount(), c.frames);
    ASSERT_LE(wave.PcmOffset + wave.PcmSize, c.file.size());
    EXPECT_EQ(Bytes(c.file.begin() + wave.PcmOffset, c.file.begin() + wave.PcmOffset + wave.PcmSize), c.pcm);
  }
}

// Python reads these, but their sizes point past the bytes: the reader
// refuses them rather than playing what happens to be there.
TEST(WaveReaderOracle, FilesThatClaimMoreThanTheyHoldAreRefused) {
  int claimed = 0;
  for (const OracleCase& c : ReadOracle()) {
    if (c.name != "data_past_end" && c.name != "riff_past_end") continue;
    ++claimed;
    TVlnWave wave;
    EXPECT_FALSE(VlnReadWave(c.file.data(), c.file.size(), wave)) << c.name;
  }
  EXPECT_EQ(claimed, 2);
}

// A minimal PCM file by hand: RIFF size at 4, "fmt " of 16 at 12, "data" at 36.
Bytes HandMade(uint32_t dataSize, size_t present) {
  Bytes b(44 + present, 0);
  auto put = [&](size_t at, const char* id) { std::copy(id, id + 4, b.begin() + at); };
  put(0, "RIFF");
  ThvMemory::WriteCardinal(b.data(), 4, 36 + dataSize);
  put(8, "WAVE");
  put(12, "fmt ");
  ThvMemory::WriteCardinal(b.data(), 16, 16);
  ThvMemory::WriteWord(b.data(), 20, 1);
  ThvMemory::WriteWord(b.data(), 22, 1);
  ThvMemory::WriteCardinal(b.data(), 24, 8000);
  ThvMemory::WriteCardinal(b.data(), 28, 8000);
  ThvMemory::WriteWord(b.data(), 32, 1);
  ThvMemory::WriteWord(b.data(), 34, 8);
  put(36, "data");
  ThvMemory::WriteCardinal(b.data(), 40, dataSize);
  return b;
}

TEST(WaveReader, TheDataChunkMustEndInsideTheBytes) {
  struct Row {
    uint32_t declared;
    size_t present;
    bool read;
  } rows[] = {{0, 0, true}, {5, 5, true}, {5, 4, false}, {5, 6, true}, {0xFFFFFFF0u, 8, false}, {0xFFFFFFFFu, 8, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.declared << " of " << r.present);
    Bytes b = HandMade(r.declared, r.present);
    // The RIFF chunk ends where the bytes end, so only the data size lies.
    ThvMemory::WriteCardinal(b.data(), 4, static_cast<uint32_t>(b.size() - 8));
    TVlnWave wave;
    EXPECT_EQ(VlnReadWave(b.data(), b.size(), wave), r.read);
    if (r.read) {
      EXPECT_EQ(wave.PcmOffset, 44u);
      EXPECT_EQ(wave.PcmSize, r.declared);
    }
  }
}

TEST(WaveReader, ARefusalLeavesTheResultAsItWas) {
  Bytes b = HandMade(4, 3);
  TVlnWave wave;
  wave.PcmSize = 77;
  EXPECT_FALSE(VlnReadWave(b.data(), b.size(), wave));
  EXPECT_FALSE(VlnReadWave(nullptr, 0, wave));
  EXPECT_EQ(wave.PcmSize, 77u);
}

TEST(WaveFuzzCorpus, ReplaysCleanly) {
  int files = 0;
  for (const FuzzInput& input : ReadFuzzCorpus("fuzz_wave")) {
    ++files;
    EXPECT_TRUE(wave_fuzz::Run(input.bytes.data(), input.bytes.size())) << input.name;
  }
  EXPECT_GT(files, 0);
}

TEST(PictureFuzzCorpus, ReplaysCleanlyWithoutAGraphicFactory) {
  VlnSetGraphicFactory(nullptr);
  int files = 0;
  for (const FuzzInput& input : ReadFuzzCorpus("fuzz_picture")) {
    ++files;
    EXPECT_TRUE(picture_fuzz::Run(input.bytes.data(), input.bytes.size())) << input.name;
  }
  EXPECT_GT(files, 0);
}

}  // namespace
