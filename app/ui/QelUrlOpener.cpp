/*
 * Hands a valid address to the installed opener, or to QDesktopServices while none is installed.
 */
#include "app/ui/QelUrlOpener.h"

#include <QDesktopServices>

#include <utility>

namespace {

// Built on first use, so it is ready however early it is called.
TQelUrlOpener& Opener() {
  static TQelUrlOpener opener;
  return opener;
}

}  // namespace

bool QelOpenUrl(const QUrl& url) {
  if (!url.isValid()) return false;
  if (Opener()) return Opener()(url);
  return QDesktopServices::openUrl(url);
}

TQelUrlOpener SetQelUrlOpener(TQelUrlOpener opener) { return std::exchange(Opener(), std::move(opener)); }
