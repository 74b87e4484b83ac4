/*
 * Loads a picture into a window of its size and gets it painted without waiting for the
 * application's event loop. QelShowSplashScreen is the way in: it calls LoadPicture before
 * ShowNow, since centring needs the final size, and the caller owns the result, whose destruction
 * closes the window.
 */
#include "app/runtime/QelSplashScreen.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>

#include "app/shell/QelDialogLayout.h"

TQelSplashScreen::TQelSplashScreen()
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::SplashScreen),
      splashImage_(new QLabel(this)),
      copyrightLabel_(new QLabel(this)),
      editionLabel_(new QLabel(this)) {
  setObjectName(QStringLiteral("QelSplashScreen"));
  splashImage_->setObjectName(QStringLiteral("SplashImage"));
  copyrightLabel_->setObjectName(QStringLiteral("CopyrightLabel"));
  editionLabel_->setObjectName(QStringLiteral("EditionLabel"));
  copyrightLabel_->hide();
  editionLabel_->hide();
}

bool TQelSplashScreen::LoadPicture(const QString& fileName) {
  const QPixmap picture(fileName);
  if (picture.isNull()) return false;
  splashImage_->setPixmap(picture);
  splashImage_->setGeometry(0, 0, picture.width(), picture.height());
  setFixedSize(picture.size());
  return true;
}

void TQelSplashScreen::ShowNow() {
  show();
  CenterOnScreen(this);
  repaint();
  // Lets the window system's pending events through while holding back clicks and keys, so that no
  // user action runs from here.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

std::unique_ptr<TQelSplashScreen> QelShowSplashScreen(const QString& folder) {
  const QString file = folder + QStringLiteral("/logo.bmp");
  if (!QFileInfo(file).isFile()) return nullptr;
  auto splash = std::make_unique<TQelSplashScreen>();
  if (!splash->LoadPicture(file)) return nullptr;
  splash->ShowNow();
  return splash;
}
