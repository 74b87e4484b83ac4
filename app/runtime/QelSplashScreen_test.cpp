// The runtime's splash screen: shown for a "logo.bmp" in the folder, as
// large as the picture, borderless and on top, its labels hidden; none
// without the file or for a file that is no picture; gone once the
// start-up is over, also when it refused to run.
#include "app/runtime/QelSplashScreen.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>

#include <fstream>

#include "app/runtime/QelRuntimeFrame.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/testsupport/TempDir.h"

namespace {

TEST(SplashScreen, ALogoInTheFolderIsShownAsLargeAsItIsAndOnTop) {
  TempDir folder;
  EXPECT_EQ(QelShowSplashScreen(QString::fromStdString(folder.Path().string())), nullptr) << "no logo.bmp";
  std::ofstream(folder.File("logo.bmp")) << "kein Bild";
  EXPECT_EQ(QelShowSplashScreen(QString::fromStdString(folder.Path().string())), nullptr) << "no picture";

  QImage logo(120, 80, QImage::Format_RGB32);
  logo.fill(Qt::darkBlue);
  ASSERT_TRUE(logo.save(QString::fromStdString(folder.File("logo.bmp")), "BMP"));
  auto splash = QelShowSplashScreen(QString::fromStdString(folder.Path().string()));
  ASSERT_NE(splash, nullptr);
  EXPECT_TRUE(splash->isVisible());
  EXPECT_EQ(splash->size(), QSize(120, 80));
  EXPECT_EQ(splash->SplashImage()->geometry(), QRect(0, 0, 120, 80));
  EXPECT_FALSE(splash->CopyrightLabel()->isVisibleTo(splash.get()));
  EXPECT_FALSE(splash->EditionLabel()->isVisibleTo(splash.get()));
  EXPECT_TRUE(splash->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(splash->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

// A block naming no project: the splash goes before the refusal is shown.
TEST(SplashScreen, TheStartUpEndsIt) {
  TempDir folder;
  QImage logo(40, 30, QImage::Format_RGB32);
  logo.fill(Qt::white);
  ASSERT_TRUE(logo.save(QString::fromStdString(folder.File("logo.bmp")), "BMP"));
  VlnStartEngineInterface();
  {
    TQelBoundBlock block;
    block.ProjectFileName = "Fehlt.VLN";
    block.UserMode = 2;
    TQelRuntimeFrame frame(block);
    frame.ShowSplashScreen(QString::fromStdString(folder.Path().string()));
    ASSERT_NE(frame.SplashScreen(), nullptr);
    bool splashWhileAsked = true;
    ScopedMessageAnswers answers;
    ScopedDialogAnswerer dialogs([](QDialog&) {});
    {
      // The refusal's box is asked with the splash gone.
      TQelMessageAnswerer previous = SetQelMessageAnswerer([&](const TQelMessageRequest&) {
        splashWhileAsked = frame.SplashScreen() != nullptr;
        return static_cast<int>(idOK);
      });
      EXPECT_FALSE(frame.Startup());
      SetQelMessageAnswerer(previous);
    }
    EXPECT_FALSE(splashWhileAsked);
    EXPECT_EQ(frame.SplashScreen(), nullptr);
  }
  VlnEndEngineInterface();
}

}  // namespace
