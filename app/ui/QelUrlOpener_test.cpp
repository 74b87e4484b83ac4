/*
 * Puts a recording lambda in place of the desktop and checks that valid addresses reach it in
 * order, while an empty QUrl is refused.
 */
#include "app/ui/QelUrlOpener.h"

#include <gtest/gtest.h>

#include <vector>

TEST(QelUrlOpener, InjectedOpenerRecordsTheAddresses) {
  std::vector<QUrl> opened;
  auto previous = SetQelUrlOpener([&](const QUrl& u) {
    opened.push_back(u);
    return true;
  });
  EXPECT_TRUE(QelOpenUrl(QUrl("tel:+49301234")));
  EXPECT_TRUE(QelOpenUrl(QUrl::fromLocalFile("/opt/vln/help/index.html")));
  EXPECT_FALSE(QelOpenUrl(QUrl()));  // never handed on
  // Restored before the ASSERT, which may return early while the lambda refers to a local.
  SetQelUrlOpener(previous);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].toString().toStdString(), "tel:+49301234");
  EXPECT_EQ(opened[1].toString().toStdString(), "file:///opt/vln/help/index.html");
}
