#include "app/ui/QelUpdateLock.h"

#include <QPointer>
#include <QWidget>

namespace {

int gDepth = 0;
// The window locked by the outermost begin, so that the end releases the
// same window even when another was named in between.
QPointer<QWidget> gWindow;
QPointer<QWidget> gLocked;

}  // namespace

void QelSetUpdateLockWindow(QWidget* window) { gWindow = window; }

void QelBeginUpdate() {
  if (++gDepth == 1) {
    gLocked = gWindow;
    if (gLocked) gLocked->setUpdatesEnabled(false);
  }
}

void QelEndUpdate() {
  if (gDepth <= 0) return;
  if (--gDepth == 0) {
    if (gLocked) gLocked->setUpdatesEnabled(true);
    gLocked = nullptr;
  }
}

int QelUpdateLockDepth() { return gDepth; }
