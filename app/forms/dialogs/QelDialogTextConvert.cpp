/*
 * Both directions pass through UTF-16, the form that QString and the code page functions share.
 */
#include "app/forms/dialogs/QelDialogTextConvert.h"

#include "foundation/hvCodePage.h"

QString QelAnsiToQt(const std::string& text) { return QString::fromStdU16String(hvAnsiToWide(text)); }

std::string QelQtToAnsi(const QString& text) { return hvWideToAnsi(text.toStdU16String()); }
