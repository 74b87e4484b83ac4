// The sound player; see QelSoundPlayer.h.
#include "app/ui/QelSoundPlayer.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QBuffer>
#include <QEventLoop>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "components/pictures/VlnWaveReader.h"
#include "language/memo/VlnMemoFunctions.h"

namespace {

// One sound at a time: a new sound stops the one playing.
class SystemAudioOutput : public TQelAudioOutput {
 public:
  // Fails when there is no output device or it does not take the format. The sink pulls its
  // samples from the buffer, so the old sink goes before the old buffer. Without wait it returns
  // while the sound is still playing out of the members.
  bool Play(const QAudioFormat& format, const QByteArray& pcm, bool wait) override {
    sink_.reset();
    buffer_.reset();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull() || !device.isFormatSupported(format)) return false;
    buffer_ = std::make_unique<QBuffer>();
    buffer_->setData(pcm);
    buffer_->open(QIODevice::ReadOnly);
    sink_ = std::make_unique<QAudioSink>(device, format);
    sink_->start(buffer_.get());
    if (sink_->error() != QAudio::NoError) {
      sink_.reset();
      return false;
    }
    if (!wait) return true;
    // Until the samples are played, or a little past their length should
    // the device stall.
    QEventLoop loop;
    QObject::connect(sink_.get(), &QAudioSink::stateChanged, &loop, [&loop](QAudio::State state) {
      if (state == QAudio::IdleState || state == QAudio::StoppedState) loop.quit();
    });
    // durationForBytes() counts microseconds. 4000 bytes of 8-bit mono at 8000 Hz give 500 ms, so
    // the timer ends the wait after 2500 ms; the cap of 600000 ms is ten minutes.
    const qint64 ms = format.durationForBytes(pcm.size()) / 1000;
    QTimer::singleShot(static_cast<int>(std::min<qint64>(ms + 2000, 600000)), &loop, &QEventLoop::quit);
    // The loop is entered only while the sink is active: a change to idle before the connection
    // above would have gone unseen.
    if (sink_->state() == QAudio::ActiveState) loop.exec();
    sink_->stop();
    return true;
  }

 private:
  // Declared before the sink, so it is destroyed after it.
  std::unique_ptr<QBuffer> buffer_;
  std::unique_ptr<QAudioSink> sink_;
};

}  // namespace

std::unique_ptr<TQelAudioOutput> QelCreateSystemAudioOutput() { return std::make_unique<SystemAudioOutput>(); }

bool QelWaveToPcm(const std::vector<uint8_t>& wave, QAudioFormat& format, QByteArray& pcm) {
  TVlnWave read;
  if (!VlnReadWave(wave.data(), wave.size(), read)) return false;
  const TVlnWaveFormat& f = read.Format;
  // The rate has to fit the int that QAudioFormat takes, and samples wider than 4 bytes have no
  // format here.
  if (f.SampleRate == 0 || f.SampleRate > 0x7FFFFFFF || f.SampleBytes > 4) return false;
  format.setSampleRate(static_cast<int>(f.SampleRate));
  format.setChannelCount(f.Channels);
  const auto* samples = reinterpret_cast<const char*>(wave.data() + read.PcmOffset);
  switch (f.SampleBytes) {
    case 1: format.setSampleFormat(QAudioFormat::UInt8); break;
    case 2: format.setSampleFormat(QAudioFormat::Int16); break;
    case 4: format.setSampleFormat(QAudioFormat::Int32); break;
    case 3: {
      // No sink takes 24-bit samples: each goes into the top of 32 bits.
      format.setSampleFormat(QAudioFormat::Int32);
      // 12 bytes of samples hold 4 whole samples and grow to 16 bytes.
      const size_t count = read.PcmSize / 3;
      pcm.resize(static_cast<qsizetype>(count * 4));
      for (size_t i = 0; i < count; ++i) {
        // Little-endian: the new low byte is 0 and the old three move up, so 1, 2, 3 becomes 0, 1,
        // 2, 3. The sign stays in the top byte.
        pcm[static_cast<qsizetype>(4 * i)] = 0;
        for (int b = 0; b < 3; ++b) pcm[static_cast<qsizetype>(4 * i + 1 + b)] = samples[3 * i + b];
      }
      return true;
    }
  }
  // A copy, since the sink may still be reading after the caller's wave is gone.
  pcm = QByteArray(samples, static_cast<qsizetype>(read.PcmSize));
  return true;
}

TQelSoundPlayer::TQelSoundPlayer(std::function<std::unique_ptr<TQelAudioOutput>()> outputs)
    : outputs_(std::move(outputs)) {}

bool TQelSoundPlayer::PlayWave(const std::vector<uint8_t>& wave, bool wait) {
  QAudioFormat format;
  QByteArray pcm;
  if (!QelWaveToPcm(wave, format, pcm)) return false;
  // Made only once a wave has converted, then kept; a factory that gave null is asked again next
  // time.
  if (!output_) output_ = outputs_();
  return output_ && output_->Play(format, pcm, wait);
}

bool TQelSoundPlayer::PlayFile(const std::string& fileName, bool wait) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return false;
  const std::vector<uint8_t> wave{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return PlayWave(wave, wait);
}

TQelSoundPlayer& QelSoundPlayer() {
  // Never freed: its sink must not outlive the application object.
  static auto* player = new TQelSoundPlayer;
  return *player;
}

void QelInstallSoundPlayer() {
  VlnSetSoundPlayer([](const std::vector<uint8_t>& wave, const std::string& fileName) {
    try {
      // An empty file name selects the sound in memory.
      return fileName.empty() ? QelSoundPlayer().PlayWave(wave, true) : QelSoundPlayer().PlayFile(fileName, true);
    } catch (...) {
      // The language's call is no place for an error to leave through.
      return false;
    }
  });
}
