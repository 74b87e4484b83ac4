// The frame's hidden multimedia player behind the host library's media
// members: one medium at a time, opened and started by PlayMedia, paused
// and resumed, stopped and closed.
#pragma once

#include <QObject>
#include <QString>

class QAudioOutput;
class QMediaPlayer;

class TQelMediaPlayer : public QObject {
  Q_OBJECT

 public:
  explicit TQelMediaPlayer(QObject* parent = nullptr);
  ~TQelMediaPlayer() override;

  // A paused medium resumes; otherwise the playing one is stopped and
  // closed and the file opened (waiting until it has loaded or failed)
  // and started.  false, with the reason in `error`, when the file cannot
  // be opened or played.
  bool Play(const QString& fileName, QString& error);
  // A paused medium resumes, any other is paused.
  void Pause();
  void Stop();

  bool Paused() const;
  bool Playing() const;

 private:
  void Renew();

  QMediaPlayer* player_;
  QAudioOutput* output_;
};
