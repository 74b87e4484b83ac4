// The one way out of the program to the desktop: help pages, links, mail and
// "tel:" addresses are opened through here, so that tests can record them
// instead of starting a browser.
#pragma once

#include <QUrl>

#include <functional>

using TQelUrlOpener = std::function<bool(const QUrl&)>;

// Opens the address with the desktop's handler (or the injected opener);
// false when nothing could open it.
bool QelOpenUrl(const QUrl& url);

// Installs an opener; an empty function restores the desktop's.  Returns the
// one replaced.
TQelUrlOpener SetQelUrlOpener(TQelUrlOpener opener);
