// A tick source the test drives: while installed, every timer control made
// gets a source that ticks only when the test calls Tick, and only when it
// runs (enabled, interval above 0) as the event loop's timer would.
#pragma once

#include <vector>

#include "app/forms/controls/QelTickSource.h"

class QelManualTickSource : public TQelTickSource {
 public:
  void SetEnabled(bool value) override { enabled_ = value; }
  bool Enabled() const override { return enabled_; }
  void SetInterval(int milliseconds) override { interval_ = milliseconds; }
  int Interval() const override { return interval_; }
  bool Running() const { return enabled_ && interval_ > 0; }
  // One tick; false when the source does not run.
  bool Tick() {
    if (!Running()) return false;
    if (OnTick) OnTick();
    return true;
  }

 private:
  bool enabled_ = false;
  int interval_ = 1000;
};

class ScopedManualTicks {
 public:
  ScopedManualTicks() {
    previous_ = QelSetTickSourceFactory([this] {
      auto source = std::make_unique<QelManualTickSource>();
      made_.push_back(source.get());
      return source;
    });
  }
  ~ScopedManualTicks() { QelSetTickSourceFactory(previous_); }
  ScopedManualTicks(const ScopedManualTicks&) = delete;
  ScopedManualTicks& operator=(const ScopedManualTicks&) = delete;

 private:
  TQelTickSourceFactory previous_;
  std::vector<QelManualTickSource*> made_;
};
