// The wait message's window.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <iostream>

#include "app/forms/tools/QelWaitDialog.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/WidgetTreeDump.h"

namespace {

TEST(QelWaitDialog, TreeAndPicture) {
  TQelWaitDialog dialog;
  // CustomizeWindowHint drops the default title bar buttons, so none of these three hints may come
  // back.
  EXPECT_FALSE(dialog.windowFlags() & Qt::WindowSystemMenuHint);
  EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
  EXPECT_TRUE(dialog.WaitTextLabel()->wordWrap());
  EXPECT_EQ(dialog.WaitTextLabel()->alignment(), Qt::AlignCenter);
  dialog.WaitTextLabel()->setText(QString::fromUtf8("Die Tabelle Kunden wird neu indiziert, das dauert einige Minuten."));
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  const std::string dump = DumpWidgetTree(&dialog);
  // Setting the variable prints the dump, which helps when the expected text below has to be
  // written anew.
  if (std::getenv("VLN_PRINT_DUMPS") != nullptr) std::cout << dump;
  // The label's rectangle follows from the fixed size and a layout margin of 11 on each side: 300
  // - 22 = 278 wide and 90 - 22 = 68 high.
  EXPECT_EQ(dump, R"D(TQelWaitDialog QelWaitDialog "Bitte warten..." 300x90 visible enabled
  QLabel WaitTextLabel "Die Tabelle Kunden wird neu indiziert, das dauert einige Minuten." 11,11 278x68 visible enabled
)D");
  EXPECT_TRUE(MatchesGolden(GrabWidget(&dialog), "WaitDialog"));
}

TEST(QelWaitDialog, CentredOnTheScreen) {
  TQelWaitDialog dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  const QRect area = dialog.screen()->availableGeometry();
  // Integer rectangles round their centre, so one pixel of difference is accepted.
  EXPECT_LE(std::abs(dialog.geometry().center().x() - area.center().x()), 1);
  EXPECT_LE(std::abs(dialog.geometry().center().y() - area.center().y()), 1);
}

}  // namespace
