// The keyboard as the language's TestKeys sees it: an application-wide
// event filter notes every key press in a short queue and which keys are
// held (pressed, no release seen).  TestKeys takes the first noted press
// and answers its key when the key passes the filter and is still held;
// otherwise the press is passed by (its widget had it already) and the
// answer is empty.  Shift, Ctrl and Alt count as held while the keyboard's
// modifiers say so, since their releases may go to another application.
//
// The filter takes nothing away from the widgets.  Presses reach it as the
// event loop delivers them.
#pragma once

#include <QEvent>
#include <QObject>
#include <QSet>

#include <deque>
#include <string>

class TQelKeyState : public QObject {
  Q_OBJECT

 public:
  // Filters the application's events from now on; installs itself as the
  // language's TestKeys, keeping the other system hooks.
  TQelKeyState();
  // Removes the filter and the TestKeys hook.
  ~TQelKeyState() override;

  // TestKeys: the key of the first noted press (one character), or empty.
  std::u16string TakeKey(const std::u16string& filter);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool Held(int key) const;
  // The presses not yet taken, oldest first; old ones drop out.
  std::deque<int> pressed_;
  QSet<int> held_;
  struct {
    const QEvent* event = nullptr;
    int type = 0;
    int key = 0;
  } last_;
};
