// The frame's multimedia player; see QelMediaPlayer.h.
#include "app/shell/QelMediaPlayer.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

namespace {

// A back end that neither loads nor fails a medium must not hang the
// program that asked for it.
constexpr int kOpenLimitMs = 30000;

bool Settled(QMediaPlayer::MediaStatus status) {
  return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
         status == QMediaPlayer::InvalidMedia || status == QMediaPlayer::EndOfMedia;
}

}  // namespace

TQelMediaPlayer::TQelMediaPlayer(QObject* parent)
    : QObject(parent), player_(new QMediaPlayer(this)), output_(new QAudioOutput(this)) {
  player_->setAudioOutput(output_);
}

void TQelMediaPlayer::Renew() {
  delete player_;
  player_ = new QMediaPlayer(this);
  player_->setAudioOutput(output_);
}

TQelMediaPlayer::~TQelMediaPlayer() { player_->stop(); }

bool TQelMediaPlayer::Paused() const { return player_->playbackState() == QMediaPlayer::PausedState; }

bool TQelMediaPlayer::Playing() const { return player_->playbackState() == QMediaPlayer::PlayingState; }

bool TQelMediaPlayer::Play(const QString& fileName, QString& error) {
  if (Paused()) {
    player_->play();
    return true;
  }
  Stop();
  QCoreApplication::processEvents();
  const QFileInfo file(fileName);
  if (!file.isFile()) {
    error = QStringLiteral("Die Datei ") + fileName + QStringLiteral(" wurde nicht gefunden");
    return false;
  }
  // A player keeps the error of a medium that failed, and its back end
  // fails the next medium once more: each medium gets a player of its own.
  Renew();
  bool failed = false;
  QEventLoop loop;
  QTimer limit;
  limit.setSingleShot(true);
  connect(&limit, &QTimer::timeout, &loop, [&] {
    failed = true;
    loop.quit();
  });
  connect(player_, &QMediaPlayer::mediaStatusChanged, &loop, [&](QMediaPlayer::MediaStatus status) {
    if (Settled(status)) loop.quit();
  });
  connect(player_, &QMediaPlayer::errorOccurred, &loop, [&] {
    failed = true;
    loop.quit();
  });
  player_->setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
  if (!Settled(player_->mediaStatus()) && player_->error() == QMediaPlayer::NoError) {
    limit.start(kOpenLimitMs);
    loop.exec();
  }
  if (failed || player_->error() != QMediaPlayer::NoError || player_->mediaStatus() == QMediaPlayer::InvalidMedia) {
    error = player_->errorString().isEmpty() ? QStringLiteral("Das Medium kann nicht geöffnet werden")
                                             : player_->errorString();
    Stop();
    return false;
  }
  player_->play();
  if (player_->error() != QMediaPlayer::NoError) {
    error = player_->errorString();
    Stop();
    return false;
  }
  return true;
}

void TQelMediaPlayer::Pause() {
  if (Paused())
    player_->play();
  else
    player_->pause();
}

void TQelMediaPlayer::Stop() {
  player_->stop();
  player_->setSource(QUrl());
}
