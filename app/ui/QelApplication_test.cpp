/*
 * Checks that an exception leaving an event handler ends in the application's exception report and
 * not at the sender of the event. The tests let a Thrower receive a User event, posted or sent, so
 * that its throw passes through the application's notify. The exception handler belongs to the one
 * application object all tests share, so a test that replaces it puts the previous one back.
 */
#include "app/ui/QelApplication.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <stdexcept>

#include "app/ui/testsupport/ScopedAnswerers.h"
#include "foundation/VlnCommon.h"

namespace {

// Throws from its event handler, as a handler of ours may.
class Thrower : public QObject {
 public:
  explicit Thrower(std::function<void()> thrower) : thrower_(std::move(thrower)) {}
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) {
      // Counted before the throw, so the test can tell that the handler ran.
      ++handled;
      thrower_();
      return true;
    }
    return QObject::event(e);
  }
  int handled = 0;

 private:
  std::function<void()> thrower_;
};

}  // namespace

TEST(QelApplication, ExceptionsOfEventHandlersGoToTheFehlerBox) {
  ASSERT_NE(TQelApplication::Instance(), nullptr);
  struct Case {
    std::function<void()> thrower;
    const char* message;
  };
  // One case for each way to a text: an engine error and a standard exception give their what(),
  // read as UTF-8, and a thrown int has none.
  const Case cases[] = {
      {[] { throw EVlnEngine(int16_t{7}, std::u16string(u"Datei nicht gefunden: Größe.dat")); },
       "Code = 7, Description = Datei nicht gefunden: Größe.dat"},
      {[] { throw std::runtime_error("kaputt"); }, "kaputt"},
      {[] { throw 42; }, "Unbekannter Fehler"},
  };
  for (const Case& c : cases) {
    ScopedMessageAnswers answers;
    Thrower target(c.thrower);
    // The queue takes ownership of a posted event, hence the new; a sent one may live on the
    // stack.
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents(&target);
    EXPECT_EQ(target.handled, 1);
    ASSERT_EQ(answers.Asked().size(), 1u) << c.message;
    EXPECT_EQ(answers.Asked()[0].caption.toStdString(), "Fehler");
    EXPECT_EQ(answers.Asked()[0].text.toStdString(), c.message);
    EXPECT_EQ(answers.Asked()[0].icon, miError);
  }
}

TEST(QelApplication, InstalledHandlerTakesThePlaceOfTheBox) {
  ScopedMessageAnswers answers;
  QStringList reported;
  auto previous = TQelApplication::Instance()->SetOnException([&](const QString& m) { reported << m; });
  Thrower target([] { throw std::runtime_error("im Handler"); });
  QEvent event(QEvent::User);
  // Sent, not posted: the application catches it all the same.
  EXPECT_FALSE(QCoreApplication::sendEvent(&target, &event));
  // Restored before "reported", which the handler holds by reference, goes out of scope.
  TQelApplication::Instance()->SetOnException(previous);
  EXPECT_EQ(reported, QStringList{"im Handler"});
  EXPECT_TRUE(answers.Asked().empty());
}

TEST(QelApplication, AHandlerThatThrowsItselfDoesNotEscape) {
  auto previous = TQelApplication::Instance()->SetOnException([](const QString&) { throw 1; });
  Thrower target([] { throw std::runtime_error("x"); });
  QEvent event(QEvent::User);
  EXPECT_NO_THROW(QCoreApplication::sendEvent(&target, &event));
  TQelApplication::Instance()->SetOnException(previous);
}
