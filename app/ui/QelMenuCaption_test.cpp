#include "app/ui/QelMenuCaption.h"

#include <gtest/gtest.h>

#include <QAction>

#include <string>
#include <vector>

namespace {

// A name made a caption shows as the name (Qt's own reading of the
// caption) and reads back as the name; a caption's hot-key marks are no
// part of the name it stands for.
TEST(QelMenuCaption, ANameShowsAndReadsBackAsItStands) {
  for (const char* name : {"Kunden", "Kunden & Co", "&Kunden", "A&&B", "Ende&", "&", ""}) {
    SCOPED_TRACE(name);
    const QString caption = QelMenuCaptionOf(QString::fromUtf8(name));
    QAction shown(caption);
    EXPECT_EQ(shown.iconText().toStdString(), name);
    EXPECT_EQ(QelNameOfMenuCaption(caption).toStdString(), name);
  }
  struct Case {
    const char* caption;
    const char* name;
  };
  const std::vector<Case> cases = {
      {"&Kunden", "Kunden"}, {"Ku&nden", "Kunden"}, {"A && B", "A & B"}, {"&&&B", "&B"}, {"Ende&", "Ende"}};
  for (const Case& c : cases)
    EXPECT_EQ(QelNameOfMenuCaption(QString::fromUtf8(c.caption)).toStdString(), c.name) << c.caption;
}

}  // namespace
