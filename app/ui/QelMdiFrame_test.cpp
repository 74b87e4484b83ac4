/*
 * Checks that children added to the frame are listed in order, become active with their sub-window
 * and are freed after it closes.
 */
#include "app/ui/QelMdiFrame.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>

#include "app/ui/testsupport/WidgetTreeDump.h"

TEST(QelMdiFrame, ChildrenLiveInTheWorkspaceAndAreFreedWhenClosed) {
  TQelMdiFrame frame;
  frame.resize(400, 300);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  EXPECT_EQ(frame.ActiveChild(), nullptr);

  QPointer<QLabel> a = new QLabel("a");
  QPointer<QLabel> b = new QLabel("b");
  QMdiSubWindow* subA = frame.AddChild(a);
  frame.AddChild(b);
  subA->show();
  b->parentWidget()->show();
  EXPECT_EQ(frame.Children(), (std::vector<QWidget*>{a.data(), b.data()}));
  frame.Workspace()->setActiveSubWindow(subA);
  EXPECT_EQ(frame.ActiveChild(), a.data());

  subA->close();
  // The freeing is a deferred delete, and no event loop runs here to carry it out, so the posted
  // deletes are sent by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(a.isNull());
  EXPECT_EQ(frame.Children(), std::vector<QWidget*>{b.data()});
}
