/*
 * Converts by way of UTF-16, the form QString and the code-page functions share.
 */
#include "app/ui/QelAnsiText.h"

#include "foundation/hvCodePage.h"

QString QelAnsiToQString(const std::string& text) { return QString::fromStdU16String(hvAnsiToWide(text)); }

std::string QelQStringToAnsi(const QString& text) { return hvWideToAnsi(text.toStdU16String()); }
