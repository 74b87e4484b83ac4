// The sound player: plays RIFF/WAVE PCM sounds held in memory or in files
// through Qt Multimedia's audio sink.  It serves the image control's
// "Sound abspielen" and the language's sound function (installed as the
// language's sound hook by QelInstallSoundPlayer).
//
// Only what the WAVE reader accepts is played: a PCM sound whose chunks lie
// inside its bytes, with 1 to 4 bytes per sample and a sample rate above 0;
// anything else plays nothing.  Without an audio output the player answers
// false at once (the language then answers 254), never waiting.
#pragma once

#include <QAudioFormat>
#include <QByteArray>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Where the PCM goes: the default audio output, or a test's stand-in.
class TQelAudioOutput {
 public:
  virtual ~TQelAudioOutput() = default;
  // Plays the samples; with wait, returns when they are played.  false when
  // there is no output or it does not take the format.
  virtual bool Play(const QAudioFormat& format, const QByteArray& pcm, bool wait) = 0;
};

// The default audio output through QAudioSink.
std::unique_ptr<TQelAudioOutput> QelCreateSystemAudioOutput();

// The format and samples the sink gets for a wave image: 8-bit samples as
// unsigned, 16-bit as signed, 24-bit widened to 32-bit, 32-bit as signed
// integers.  false for anything the reader refuses or the sink cannot take.
bool QelWaveToPcm(const std::vector<uint8_t>& wave, QAudioFormat& format, QByteArray& pcm);

class TQelSoundPlayer {
 public:
  // Plays through the output the factory makes (the system's by default).
  explicit TQelSoundPlayer(std::function<std::unique_ptr<TQelAudioOutput>()> outputs = QelCreateSystemAudioOutput);
  // false when nothing was played.
  bool PlayWave(const std::vector<uint8_t>& wave, bool wait);
  bool PlayFile(const std::string& fileName, bool wait);

 private:
  std::function<std::unique_ptr<TQelAudioOutput>()> outputs_;
  std::unique_ptr<TQelAudioOutput> output_;
};

// The program's player.
TQelSoundPlayer& QelSoundPlayer();
// Installs the program's player as the language's sound hook (it plays to
// the end, as the language's function expects).
void QelInstallSoundPlayer();
