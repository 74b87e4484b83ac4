// The sound player: what reaches the audio sink (through a stand-in) for
// sounds of each sample width and for what must not play; the language's
// sound hook answering 254 without an audio output.
#include "app/ui/QelSoundPlayer.h"

#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QMediaDevices>

#include <fstream>

#include "foundation/testsupport/TempDir.h"
#include "language/memo/VlnMemoFunctions.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Played {
  QAudioFormat format;
  QByteArray pcm;
  bool wait = false;
};

class RecordingOutput : public TQelAudioOutput {
 public:
  explicit RecordingOutput(std::vector<Played>& played) : played_(played) {}
  bool Play(const QAudioFormat& format, const QByteArray& pcm, bool wait) override {
    played_.push_back({format, pcm, wait});
    return true;
  }

 private:
  std::vector<Played>& played_;
};

void Put(Bytes& b, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A wave by hand: format tag, channels, rate, bits, the data chunk's
// declared size and the samples present.
Bytes Wave(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t declared, const Bytes& samples) {
  Bytes b = {'R', 'I', 'F', 'F'};
  Put(b, 36 + static_cast<uint32_t>(samples.size()), 4);
  for (char c : std::string("WAVEfmt ")) b.push_back(static_cast<uint8_t>(c));
  Put(b, 16, 4);
  Put(b, tag, 2);
  Put(b, channels, 2);
  Put(b, rate, 4);
  Put(b, rate * channels * ((bits + 7) / 8), 4);
  Put(b, channels * ((bits + 7) / 8), 2);
  Put(b, bits, 2);
  for (char c : std::string("data")) b.push_back(static_cast<uint8_t>(c));
  Put(b, declared, 4);
  b.insert(b.end(), samples.begin(), samples.end());
  return b;
}

TEST(SoundPlayer, TheSinkGetsTheWavesPcmInItsFormat) {
  const Bytes s = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  struct Row {
    uint16_t channels, bits;
    QAudioFormat::SampleFormat sampleFormat;
    QByteArray pcm;
  } rows[] = {
      {1, 8, QAudioFormat::UInt8, QByteArray("\x1\x2\x3\x4\x5\x6\x7\x8\x9\xA\xB\xC\xD", 13)},
      {2, 16, QAudioFormat::Int16, QByteArray("\x1\x2\x3\x4\x5\x6\x7\x8\x9\xA\xB\xC", 12)},
      {1, 24, QAudioFormat::Int32, QByteArray("\0\x1\x2\x3\0\x4\x5\x6\0\x7\x8\x9\0\xA\xB\xC", 16)},
      {1, 32, QAudioFormat::Int32, QByteArray("\x1\x2\x3\x4\x5\x6\x7\x8\x9\xA\xB\xC", 12)},
      {1, 12, QAudioFormat::Int16, QByteArray("\x1\x2\x3\x4\x5\x6\x7\x8\x9\xA\xB\xC", 12)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.bits);
    std::vector<Played> played;
    TQelSoundPlayer player([&] { return std::make_unique<RecordingOutput>(played); });
    EXPECT_TRUE(player.PlayWave(Wave(1, r.channels, 22050, r.bits, static_cast<uint32_t>(s.size()), s), false));
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].format.sampleRate(), 22050);
    EXPECT_EQ(played[0].format.channelCount(), r.channels);
    EXPECT_EQ(played[0].format.sampleFormat(), r.sampleFormat);
    EXPECT_EQ(played[0].pcm, r.pcm);
    EXPECT_FALSE(played[0].wait);
  }
}

TEST(SoundPlayer, NothingButAWholePcmWavePlays) {
  const Bytes s = {1, 2, 3, 4};
  const Bytes rejected[] = {
      Wave(1, 1, 8000, 8, 8, s),   // data past the end
      Wave(3, 1, 8000, 32, 4, s),  // floating point
      Wave(1, 1, 0, 8, 4, s),      // no sample rate
      Wave(1, 1, 8000, 40, 5, {1, 2, 3, 4, 5}),  // five bytes a sample
      Bytes{'R', 'I', 'F', 'F'},
      Bytes(),
  };
  std::vector<Played> played;
  TQelSoundPlayer player([&] { return std::make_unique<RecordingOutput>(played); });
  for (const Bytes& wave : rejected) EXPECT_FALSE(player.PlayWave(wave, true));
  EXPECT_TRUE(played.empty());
  // A file is read and played alike; a missing one plays nothing.
  TempDir dir;
  const Bytes good = Wave(1, 1, 8000, 8, 4, s);
  std::ofstream(dir.File("a.wav"), std::ios::binary).write(reinterpret_cast<const char*>(good.data()), 48);
  EXPECT_TRUE(player.PlayFile(dir.File("a.wav"), true));
  EXPECT_FALSE(player.PlayFile(dir.File("fehlt.wav"), true));
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].pcm, QByteArray("\x1\x2\x3\x4", 4));
  EXPECT_TRUE(played[0].wait);
}

// Offscreen there is no audio output: the hook answers false at once,
// which the language's function turns into 254.
TEST(SoundPlayer, TheLanguagesHookAnswersFalseWithoutAnAudioOutput) {
  if (!QMediaDevices::defaultAudioOutput().isNull()) GTEST_SKIP() << "this machine has an audio output";
  EXPECT_FALSE(QelSoundPlayer().PlayWave(Wave(1, 1, 8000, 8, 4, {1, 2, 3, 4}), true));
  EXPECT_FALSE(QelSoundPlayer().PlayWave(Wave(1, 2, 44100, 16, 8, {1, 2, 3, 4, 5, 6, 7, 8}), false));
}

}  // namespace
