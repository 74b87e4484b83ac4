// "Zuletzt geöffnete Projekte": every project opened in design mode goes
// on top of the list and into the menu; choosing an item closes the open
// project and opens the chosen one, also when its path holds ": ".
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QProcess>

#include <string>
#include <vector>

#include "app/shell/QelHistory.h"
#include "app/shell/testsupport/DemoFrame.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "foundation/hvCodePage.h"

namespace {

class RecentProjectsTest : public DemoFrameTest {
 protected:
  std::vector<std::string> MenuItems() const {
    std::vector<std::string> items;
    for (QAction* action : Menu()->actions()) items.push_back(action->text().toStdString());
    return items;
  }
  QMenu* Menu() const { return frame->findChild<QMenu*>(QStringLiteral("RecentProjectsMenu")); }
};

TEST_F(RecentProjectsTest, AChosenItemClosesTheProjectAndOpensItsPath) {
  frame->BuildDesignMenus();
  ASSERT_NE(Menu(), nullptr);
  const std::string first = demo.File("Einkauf.VLN");
  // A folder whose name holds ": ", as a caption's separator does.
  TempDir other;
  const std::string folder = (other.Path() / "Filiale: Nord").string();
  {
    QProcess maker;
    maker.start(QString::fromStdString(std::string(std::getenv("VLN_TEST_BIN_DIR")) + "/tools/vln_make_demo"),
                QStringList{"--rows", "1", QString::fromStdString(folder)});
    ASSERT_TRUE(maker.waitForFinished(120000));
    ASSERT_EQ(maker.exitCode(), 0);
  }
  const std::string second = folder + "/Einkauf.VLN";
  ScopedMessageAnswers answers;
  ASSERT_TRUE(frame->CloseProject());
  ASSERT_TRUE(frame->OpenProject(second, "", 0));
  EXPECT_EQ(frame->History()->Entries(), (std::vector<std::string>{hvUtf8ToAnsi(second), hvUtf8ToAnsi(first)}));
  EXPECT_EQ(MenuItems(), (std::vector<std::string>{"&1: " + second, "&2: " + first}));

  // The item itself is chosen: its menu is filled anew while it runs.
  Menu()->actions().at(1)->trigger();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(frame->ProjectFileName, hvUtf8ToAnsi(first));
  EXPECT_EQ(MenuItems(), (std::vector<std::string>{"&1: " + first, "&2: " + second}));
  frame->HistoryMenuItemClick(1);
  EXPECT_EQ(frame->ProjectFileName, hvUtf8ToAnsi(second));
  // An index past the list changes nothing.
  frame->HistoryMenuItemClick(5);
  EXPECT_EQ(frame->ProjectFileName, hvUtf8ToAnsi(second));
  EXPECT_TRUE(answers.Asked().empty()) << answers.Asked().front().text.toStdString();
}

}  // namespace
