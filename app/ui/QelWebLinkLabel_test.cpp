// The web link label: a click opens its address through the desktop's
// opener (recorded here), only for http and https.
#include "app/ui/QelWebLinkLabel.h"

#include <gtest/gtest.h>

#include <QTest>

#include <vector>

#include "app/ui/QelUrlOpener.h"

namespace {

class WebLinkTest : public ::testing::Test {
 protected:
  // The opener captures this, so it may not stay installed longer than the fixture lives; the
  // destructor puts the earlier one back while the recorded list still exists.
  WebLinkTest() {
    previous_ = SetQelUrlOpener([this](const QUrl& url) {
      opened.push_back(url.toString().toStdString());
      return true;
    });
  }
  ~WebLinkTest() override { SetQelUrlOpener(previous_); }

  std::vector<std::string> opened;

 private:
  TQelUrlOpener previous_;
};

TEST_F(WebLinkTest, OnlyWebAddressesAreOpened) {
  const struct {
    const char* text;
    const char* opened;
  } cases[] = {
      {"https://www.example.org/", "https://www.example.org/"},
      {"http://www.example.org/start", "http://www.example.org/start"},
      {"www.example.org", "http://www.example.org"},
      {"file:///etc/passwd", nullptr},
      {"/etc/passwd", nullptr},
      {"mailto:anna@example.org", nullptr},
      {"javascript:alert(1)", nullptr},
      {"ftp://example.org/", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    // Each case starts with an empty record, so an address left from the one before cannot satisfy
    // it.
    opened.clear();
    EXPECT_EQ(QelOpenWebLink(QString::fromUtf8(c.text)), c.opened != nullptr) << c.text;
    EXPECT_EQ(opened, c.opened != nullptr ? std::vector<std::string>{c.opened} : std::vector<std::string>{}) << c.text;
  }
}

TEST_F(WebLinkTest, AClickOpensTheLabelsText) {
  TQelWebLinkLabel label(QStringLiteral("https://www.example.org/"));
  label.resize(200, 20);
  label.show();
  QTest::mouseClick(&label, Qt::LeftButton);
  EXPECT_EQ(opened, std::vector<std::string>{"https://www.example.org/"});
  // The left click is refused for its scheme and the right one for its button, so the count stays
  // at 1.
  label.setText(QStringLiteral("file:///etc/passwd"));
  QTest::mouseClick(&label, Qt::LeftButton);
  QTest::mouseClick(&label, Qt::RightButton);
  EXPECT_EQ(opened.size(), 1u);
}

}  // namespace
