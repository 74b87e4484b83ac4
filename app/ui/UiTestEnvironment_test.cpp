// The surroundings every window test relies on: if one of them is missing,
// the goldens would compare pictures of another machine.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

// The offscreen plugin draws into memory, so no display is needed and no window manager alters the
// windows.
TEST(UiTestEnvironment, RunsOnTheOffscreenPlatform) {
  EXPECT_EQ(QGuiApplication::platformName().toStdString(), "offscreen");
}

TEST(UiTestEnvironment, ScreenHas96DotsPerInchAndNoScaling) {
  QScreen* screen = QGuiApplication::primaryScreen();
  // Fatal, because the checks below dereference the pointer.
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->logicalDotsPerInchX(), 96.0);
  EXPECT_EQ(screen->logicalDotsPerInchY(), 96.0);
  // At a ratio of 1.0 a logical pixel is one picture pixel.
  EXPECT_EQ(screen->devicePixelRatio(), 1.0);
}

TEST(UiTestEnvironment, StyleIsFusion) {
  EXPECT_EQ(QApplication::style()->name().toStdString(), "fusion");
}

// QFontInfo tells which family was really chosen, while QFont would only repeat the name asked
// for.
TEST(UiTestEnvironment, FormFontNamesResolveToLiberation) {
  struct Case {
    const char* asked;
    const char* drawn;
  };
  for (const Case& c : {Case{"Arial", "Liberation Sans"}, Case{"Courier New", "Liberation Mono"},
                        Case{"Times New Roman", "Liberation Serif"}}) {
    QFont font(c.asked, 10);
    EXPECT_EQ(QFontInfo(font).family().toStdString(), c.drawn) << c.asked;
  }
}
