/*
 * Checks the nested painting lock by its depth and by whether the widgets accept updates: through
 * a table of calls, through a window change while locked and without a window.
 */
#include "app/ui/QelUpdateLock.h"

#include <gtest/gtest.h>

#include <QWidget>

TEST(QelUpdateLock, NestedLocksPaintOffOnceAndOnAgainOnce) {
  QWidget main;
  QelSetUpdateLockWindow(&main);
  // One row per call: the depth after it and whether painting is on.
  struct Step {
    void (*call)();
    int depth;
    bool painting;
  };
  const Step steps[] = {
      {QelEndUpdate, 0, true},  // an end without a begin is ignored
      {QelBeginUpdate, 1, false}, {QelBeginUpdate, 2, false}, {QelBeginUpdate, 3, false},
      {QelEndUpdate, 2, false},   {QelEndUpdate, 1, false},   {QelEndUpdate, 0, true},
      {QelEndUpdate, 0, true},    {QelBeginUpdate, 1, false}, {QelEndUpdate, 0, true},
  };
  int i = 0;
  for (const Step& s : steps) {
    s.call();
    EXPECT_EQ(QelUpdateLockDepth(), s.depth) << "step " << i;
    EXPECT_EQ(main.updatesEnabled(), s.painting) << "step " << i;
    ++i;
  }
  // The lock's window is process-wide, so it is cleared for the tests that follow.
  QelSetUpdateLockWindow(nullptr);
}

TEST(QelUpdateLock, EndReleasesTheWindowTheBeginLocked) {
  QWidget first, second;
  QelSetUpdateLockWindow(&first);
  {
    TQelUpdateLock lock;
    // Only the next outermost begin would lock this one; the running lock still holds the first
    // and releases it at the end of the scope.
    QelSetUpdateLockWindow(&second);
    EXPECT_FALSE(first.updatesEnabled());
  }
  EXPECT_TRUE(first.updatesEnabled());
  EXPECT_TRUE(second.updatesEnabled());
  QelSetUpdateLockWindow(nullptr);
}

TEST(QelUpdateLock, WithoutAWindowOnlyCounts) {
  QelSetUpdateLockWindow(nullptr);
  QelBeginUpdate();
  EXPECT_EQ(QelUpdateLockDepth(), 1);
  QelEndUpdate();
  EXPECT_EQ(QelUpdateLockDepth(), 0);
}
