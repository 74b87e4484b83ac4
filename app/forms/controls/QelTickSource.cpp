// The tick sources; see QelTickSource.h.
#include "app/forms/controls/QelTickSource.h"

#include <QTimer>

namespace {

// Ticks come from a QTimer of the event loop unless a factory is installed that supplies another
// source. Switch and interval are stored apart from the QTimer, so they can be set in either
// order, and both setters end in Apply.
class EventLoopTickSource : public TQelTickSource {
 public:
  EventLoopTickSource() {
    timer_.setInterval(1000);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (OnTick) OnTick();
    });
  }
  void SetEnabled(bool value) override {
    enabled_ = value;
    Apply();
  }
  bool Enabled() const override { return enabled_; }
  void SetInterval(int milliseconds) override {
    interval_ = milliseconds;
    Apply();
  }
  int Interval() const override { return interval_; }

 private:
  // A zero interval would fire at every pass of the loop: it stops instead.
  void Apply() {
    if (enabled_ && interval_ > 0) {
      // Starting a running timer restarts it: the current wait begins again with the new interval.
      timer_.start(interval_);
    } else {
      timer_.stop();
    }
  }
  QTimer timer_;
  bool enabled_ = false;
  int interval_ = 1000;
};

TQelTickSourceFactory& Factory() {
  // Built at first use, so it exists even when called during static initialisation.
  static TQelTickSourceFactory factory;
  return factory;
}

}  // namespace

std::unique_ptr<TQelTickSource> QelCreateTickSource() {
  if (Factory()) return Factory()();
  return std::make_unique<EventLoopTickSource>();
}

TQelTickSourceFactory QelSetTickSourceFactory(TQelTickSourceFactory factory) {
  // Handed back so that the caller can install it again later.
  TQelTickSourceFactory previous = std::move(Factory());
  Factory() = std::move(factory);
  return previous;
}
