// The project window's picture list: every number has a picture at both
// sizes, no two pictures look alike (the tree, menus and tabs are told
// apart by them), and a number outside the list gives none.
#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <vector>

#include "app/shell/QelProjectImages.h"

TEST(QelProjectImagesTest, EveryNumberHasItsOwnPictureAtBothSizes) {
  std::vector<QImage> seen;
  for (int i = 0; i < kQelProjectImageCount; ++i) {
    const QIcon icon = QelProjectImage(i);
    ASSERT_FALSE(icon.isNull()) << i;
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{QSize(16, 16), QSize(20, 20)})) << i;
    const QImage image = icon.pixmap(16).toImage();
    for (size_t j = 0; j < seen.size(); ++j) EXPECT_NE(image, seen[j]) << i << " looks like " << j;
    seen.push_back(image);
    EXPECT_EQ(QelProjectImage(i).cacheKey(), icon.cacheKey()) << i;
  }
  EXPECT_TRUE(QelProjectImage(-1).isNull());
  EXPECT_TRUE(QelProjectImage(kQelProjectImageCount).isNull());
}
