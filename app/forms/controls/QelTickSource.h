// Where a timer control's ticks come from: the event loop's timer in the
// program, a source the test drives by hand in the tests (no test waits for
// real time).  A source runs while it is enabled and its interval is above
// 0 ms, as the platform timer does.
#pragma once

#include <functional>
#include <memory>

class TQelTickSource {
 public:
  virtual ~TQelTickSource() = default;
  virtual void SetEnabled(bool value) = 0;
  virtual bool Enabled() const = 0;
  virtual void SetInterval(int milliseconds) = 0;
  virtual int Interval() const = 0;
  // Called at each tick.
  std::function<void()> OnTick;
};

using TQelTickSourceFactory = std::function<std::unique_ptr<TQelTickSource>()>;

// A new source of the installed factory (the event loop's timer when none
// is installed), disabled, 1000 ms.
std::unique_ptr<TQelTickSource> QelCreateTickSource();
// Installs a factory (empty: the event loop's timer again) and returns the
// one it replaced.
TQelTickSourceFactory QelSetTickSourceFactory(TQelTickSourceFactory factory);
