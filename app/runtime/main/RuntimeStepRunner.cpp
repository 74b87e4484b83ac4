// See RuntimeStepRunner.h.
#include "app/runtime/main/RuntimeStepRunner.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QThread>

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "app/forms/window/QelDataWindow.h"
#include "app/forms/window/testsupport/FormControlsDump.h"
#include "app/ui/QelMdiFrame.h"
#include "components/table/VlnTable.h"

// Input lines become steps in a queue, and each posted RunNext takes one of them. A step that
// opens a modal run keeps its RunNext on the stack while further RunNext calls work on the same
// queue from the inner loop, so the queue, the running steps and the answers are shared between
// nested calls. An answer step has to come before the step that opens its message box. Nothing is
// read until Start is called.
TRuntimeStepRunner::TRuntimeStepRunner(QMainWindow& frame, std::string folder, std::function<void()> finished)
    : frame_(frame), folder_(std::move(folder)), finished_(std::move(finished)) {}

void TRuntimeStepRunner::Start() {
  input_ = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
  connect(input_.get(), &QSocketNotifier::activated, this, [this] { ReadInput(); });
}

// Answers are used in script order, one a box. On false the answer stays untouched and the hook
// falls back to its own default button.
bool TRuntimeStepRunner::TakeAnswer(int& answer) {
  if (answers_.empty()) return false;
  answer = answers_.front();
  answers_.pop_front();
  return true;
}

void TRuntimeStepRunner::ReadInput() {
  char buffer[4096];
  const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
  // A read error counts as the end of the input too.
  if (n <= 0) {
    ended_ = true;
    // At its end the input stays readable, so an enabled notifier would fire again and again.
    input_->setEnabled(false);
    // A last line without a line break gets one, or the loop below would leave it unread.
    if (!pending_.empty()) pending_ += '\n';
  } else {
    pending_.append(buffer, static_cast<size_t>(n));
  }
  // A read may end inside a line: "key F4\ntype A" gives one step, and "type A" waits in pending_
  // for its rest.
  for (size_t end; (end = pending_.find('\n')) != std::string::npos;) {
    const std::string line = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    TRuntimeStep step;
    std::string error;
    // Blank and comment lines count as well, so the numbers match the script's own lines.
    if (ParseRuntimeStep(line, ++lineNumber_, step, error))
      steps_.push_back(step);
    else if (!error.empty())
      Acknowledge("error " + error);
  }
  // Needed even when no step was added: after the end of the input, RunNext has to run once more
  // to call finished_.
  Schedule();
}

void TRuntimeStepRunner::Schedule() {
  if (scheduled_) return;
  scheduled_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the step runs, so that a modal run inside it can post the next RunNext.
        scheduled_ = false;
        RunNext();
      },
      Qt::QueuedConnection);
}

void TRuntimeStepRunner::RunNext() {
  if (steps_.empty()) {
    // Inside a modal run the queue may be empty while an outer step is still running; that step's
    // own Schedule leads back here later.
    if (ended_ && running_.empty() && finished_) {
      auto finished = std::move(finished_);
      // Emptied before the call, so events handled within it cannot finish a second time.
      finished_ = nullptr;
      finished();
    }
    return;
  }
  const TRuntimeStep step = steps_.front();
  steps_.pop_front();
  running_.push_back({step.line, QThread::currentThread()->loopLevel(), false});
  // Posted before Execute, which may not return until a modal run ends.
  WatchForRun();
  const std::string error = Execute(step);
  // Nested steps have removed their entries by now, so the last one is this step's again.
  const bool acknowledged = running_.back().acknowledged;
  running_.pop_back();
  if (!error.empty())
    Acknowledge("error line " + std::to_string(step.line) + ": " + error);
  else if (!acknowledged)
    Acknowledge("ok " + std::to_string(step.line));
  Schedule();
}

void TRuntimeStepRunner::WatchForRun() {
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (running_.empty()) return;
        // Events handled within the step itself (a processEvents of its
        // own) are no run: look again from the next pass.
        if (QThread::currentThread()->loopLevel() <= running_.back().loopLevel) {
          // A step started at loop level 1 waits in a run once the level is 2; at level 1 it is
          // still working.
          WatchForRun();
          return;
        }
        // A step that opened a modal run (a lookup, a message) waits in it
        // for the user: it is done as far as the script goes, and the next
        // steps run inside that run.
        for (TRunning& r : running_)
          if (!r.acknowledged) {
            // Keeps RunNext from writing a second "ok" when the run ends.
            r.acknowledged = true;
            Acknowledge("ok " + std::to_string(r.line));
          }
        // The RunNext that started the step has not reached its own Schedule yet, so the queue
        // would stand still until the run ends.
        Schedule();
      },
      Qt::QueuedConnection);
}

void TRuntimeStepRunner::Acknowledge(const std::string& text) {
  std::fprintf(stdout, "%s\n", text.c_str());
  // Output to a pipe is buffered, and a test waiting for this line would not get it without the
  // flush.
  std::fflush(stdout);
}

QWidget* TRuntimeStepRunner::FindControl(const QString& name) const {
  const auto* mdi = dynamic_cast<const TQelMdiFrame*>(&frame_);
  // The innermost scope comes first, so a name used in several forms means the one in front.
  for (QWidget* scope : {QApplication::activeModalWidget(), mdi != nullptr ? mdi->ActiveChild() : nullptr,
                         static_cast<QWidget*>(&frame_)}) {
    if (scope == nullptr) continue;
    if (scope->objectName() == name) return scope;
    if (auto* found = scope->findChild<QWidget*>(name)) return found;
  }
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* found = top->findChild<QWidget*>(name); found != nullptr && found->isVisible()) return found;
  return nullptr;
}

// Asked anew for every key, since a key may move the focus; the frame is the last resort, so the
// result is never null.
QWidget* TRuntimeStepRunner::KeyTarget() const {
  if (QWidget* focus = QApplication::focusWidget()) return focus;
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  const auto* mdi = dynamic_cast<const TQelMdiFrame*>(&frame_);
  if (mdi != nullptr && mdi->ActiveChild() != nullptr) return mdi->ActiveChild();
  return &frame_;
}

std::string TRuntimeStepRunner::DumpRecord() const {
  const auto* mdi = dynamic_cast<const TQelMdiFrame*>(&frame_);
  auto* window = dynamic_cast<TQelDataWindow*>(mdi != nullptr ? mdi->ActiveChild() : nullptr);
  VlnDataSet::TVlnTable* table = window != nullptr ? window->MainTable() : nullptr;
  // No data window, no main table and a closed table all give this same error.
  if (table == nullptr || !table->Active()) return "no data window is active";
  std::string line;
  for (int i = 0; i < table->FieldCount(); ++i) {
    const TField* field = table->Fields()[i];
    line += (i > 0 ? "|" : "") + field->FieldName() + "=" + field->AsString();
  }
  std::ofstream(folder_ + "/records.txt", std::ios::app) << line << "\n";
  return {};
}

std::string TRuntimeStepRunner::DumpControls() const {
  const auto* mdi = dynamic_cast<const TQelMdiFrame*>(&frame_);
  auto* window = dynamic_cast<TQelDataWindow*>(mdi != nullptr ? mdi->ActiveChild() : nullptr);
  if (window == nullptr) return "no data window is active";
  std::ofstream(folder_ + "/controls.txt", std::ios::app) << DumpFormControls(*window);
  return {};
}

std::string TRuntimeStepRunner::Execute(const TRuntimeStep& step) {
  const QString argument = QString::fromStdString(step.argument);
  switch (step.verb) {
    case TRuntimeStepVerb::Open:
      for (QAction* top : frame_.menuBar()->actions()) {
        // "&Tabelle|Kunden" splits at the first bar; the menu text must match with its "&".
        if (top->menu() == nullptr || top->text() != argument.section('|', 0, 0)) continue;
        for (QAction* item : top->menu()->actions())
          if (item->text() == argument.section('|', 1)) {
            item->trigger();
            return {};
          }
      }
      return "no menu item " + step.argument;
    case TRuntimeStepVerb::Focus: {
      QWidget* control = FindControl(argument);
      if (control == nullptr) return "no control " + step.argument;
      // A control that takes no focus itself (a grid's frame) hands it to
      // its first part that does, as a click into it would.
      if (control->focusPolicy() == Qt::NoFocus && control->focusProxy() == nullptr)
        for (QWidget* part : control->findChildren<QWidget*>())
          if (part->focusPolicy() != Qt::NoFocus && part->isVisible()) {
            control = part;
            break;
          }
      // Comes first because a widget gets the keyboard focus only in the active window.
      control->activateWindow();
      control->setFocus(Qt::OtherFocusReason);
      return {};
    }
    case TRuntimeStepVerb::Type:
      // Key by key to whatever has the focus then: the first key may open
      // an editor (a grid cell's) that takes the rest.
      for (const QChar ch : argument) QTest::keyClicks(KeyTarget(), QString(ch));
      return {};
    case TRuntimeStepVerb::Key: {
      const QKeySequence keys = QKeySequence::fromString(argument);
      if (keys.isEmpty()) return "no key " + step.argument;
      // A sequence may hold several key presses, as "Ctrl+K, Ctrl+C" holds two.
      for (int i = 0; i < keys.count(); ++i) QTest::keyClick(KeyTarget(), keys[i].key(), keys[i].keyboardModifiers());
      return {};
    }
    case TRuntimeStepVerb::Answer:
      answers_.push_back(RuntimeStepAnswer(step.argument));
      return {};
    case TRuntimeStepVerb::Dump:
      // The parser lets only "record" and "controls" through, so the other case is the record.
      return step.argument == "controls" ? DumpControls() : DumpRecord();
  }
  return "unknown step";
}
