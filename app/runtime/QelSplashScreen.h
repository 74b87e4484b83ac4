// The runtime's splash screen: a borderless window that stays on top,
// centred on the screen, showing the picture "logo.bmp" of the
// executable's folder while the project opens.  It is as large as its
// picture; the copyright and edition labels are hidden in the runtime.
#pragma once

#include <QWidget>

#include <memory>

class QLabel;

class TQelSplashScreen : public QWidget {
  Q_OBJECT

 public:
  TQelSplashScreen();

  // Loads the picture; false when it cannot be read (the window then stays
  // unshown).
  bool LoadPicture(const QString& fileName);
  // Shown, centred and painted at once: the message loop is not running
  // yet.
  void ShowNow();

  QLabel* SplashImage() const { return splashImage_; }
  QLabel* CopyrightLabel() const { return copyrightLabel_; }
  QLabel* EditionLabel() const { return editionLabel_; }

 private:
  QLabel* splashImage_;
  QLabel* copyrightLabel_;
  QLabel* editionLabel_;
};

// The splash screen for the folder's "logo.bmp"; none without the file or
// when it is no picture.
std::unique_ptr<TQelSplashScreen> QelShowSplashScreen(const QString& folder);
