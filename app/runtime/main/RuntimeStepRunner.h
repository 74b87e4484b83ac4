// The test hook's step executor: reads the step script from standard input
// as it arrives and runs each step from the event loop, so that steps after
// one that opens a modal run (a lookup, a message) run inside that run.
// Each step done is acknowledged on standard output ("ok LINE", or
// "error line LINE: TEXT"), so a test can drive two runtimes step by step;
// a step that opened a modal run is acknowledged once it waits there.  The
// end of the input ends the runtime after the last step.
#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/runtime/RuntimeStepScript.h"

class QMainWindow;
class QWidget;

class TRuntimeStepRunner : public QObject {
 public:
  // finished runs once, when standard input has ended and every step ran.
  TRuntimeStepRunner(QMainWindow& frame, std::string folder, std::function<void()> finished);
  void Start();
  // The answer of the next message box, when a step gave one.
  bool TakeAnswer(int& answer);

 private:
  void ReadInput();
  void Schedule();
  void RunNext();
  // Acknowledges the running steps once one of them waits in a modal run.
  void WatchForRun();
  // An empty text when the step was done, else why not.
  std::string Execute(const TRuntimeStep& step);
  QWidget* FindControl(const QString& name) const;
  QWidget* KeyTarget() const;
  std::string DumpRecord() const;
  std::string DumpControls() const;
  void Acknowledge(const std::string& text);

  QMainWindow& frame_;
  std::string folder_;
  std::function<void()> finished_;
  std::unique_ptr<QSocketNotifier> input_;
  std::string pending_;
  int lineNumber_ = 0;
  bool ended_ = false;
  bool scheduled_ = false;
  // The steps being run, the innermost last, with the event-loop level
  // each started at.
  struct TRunning {
    int line = 0;
    int loopLevel = 0;
    bool acknowledged = false;
  };
  std::vector<TRunning> running_;
  std::deque<TRuntimeStep> steps_;
  std::deque<int> answers_;
};
