/*
 * Checks the message numbers and the delivery through Qt's queue, using a receiver that records
 * what reaches its event().
 */
#include "app/ui/QelFrameMessage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <memory>
#include <tuple>
#include <vector>

namespace {

class Receiver : public QObject {
 public:
  // Only frame messages are recorded; other events go on to QObject. The type has to be compared
  // before the cast.
  bool event(QEvent* e) override {
    if (e->type() == TQelFrameMessage::EventType()) {
      auto* m = static_cast<TQelFrameMessage*>(e);
      got.emplace_back(m->Message(), m->WParam(), m->LParam());
      return true;
    }
    return QObject::event(e);
  }
  std::vector<std::tuple<int32_t, intptr_t, intptr_t>> got;
};

}  // namespace

TEST(QelFrameMessage, NumbersAreThePrivateMessagesOfTheFrame) {
  EXPECT_EQ(QEL_WM_STARTUP, 0x401);
  EXPECT_EQ(QEL_WM_CLOSE_ALL_CHILDREN, 0x402);
  EXPECT_EQ(QEL_WM_CLOSE_CHILD_FORM, 0x403);
  EXPECT_EQ(QEL_WM_FOCUS_SOURCE_EDITOR, 0x404);
}

TEST(QelFrameMessage, PostedMessagesArriveLaterInTheirOrder) {
  Receiver r;
  QelPostFrameMessage(&r, QEL_WM_STARTUP);
  QelPostFrameMessage(&r, QEL_WM_CLOSE_CHILD_FORM, 5, -9);
  QelPostFrameMessage(&r, QEL_WM_CLOSE_ALL_CHILDREN);
  EXPECT_TRUE(r.got.empty()) << "handled while being posted";
  // Delivers the queued events now, without a running event loop.
  QCoreApplication::sendPostedEvents(&r);
  using M = std::tuple<int32_t, intptr_t, intptr_t>;
  EXPECT_EQ(r.got, (std::vector<M>{M{0x401, 0, 0}, M{0x403, 5, -9}, M{0x402, 0, 0}}));
}

TEST(QelFrameMessage, AReceiverGoneBeforeTheLoopGetsNothing) {
  auto r = std::make_unique<Receiver>();
  QelPostFrameMessage(r.get(), QEL_WM_STARTUP);
  r.reset();
  // Destroying the receiver removed its queued event, so this call must finish without touching
  // the freed object.
  QCoreApplication::sendPostedEvents();
  SUCCEED();
}
