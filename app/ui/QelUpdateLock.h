// The process-wide, nested lock on painting of the main window.  Callers
// pair QelBeginUpdate with QelEndUpdate (the end on every path out); only
// the outermost pair switches painting off and on again.  An end without a
// begin is ignored.
#pragma once

class QWidget;

// The window whose painting the lock holds (the main frame); null for none.
// The lock is not moved to a new window while it is held.
void QelSetUpdateLockWindow(QWidget* window);

void QelBeginUpdate();
void QelEndUpdate();

// The current depth of nesting.
int QelUpdateLockDepth();

// Begins on construction and ends on destruction.
class TQelUpdateLock {
 public:
  TQelUpdateLock() { QelBeginUpdate(); }
  ~TQelUpdateLock() { QelEndUpdate(); }
  TQelUpdateLock(const TQelUpdateLock&) = delete;
  TQelUpdateLock& operator=(const TQelUpdateLock&) = delete;
};
