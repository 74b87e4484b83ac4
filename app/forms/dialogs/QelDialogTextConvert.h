// Texts between the dialogs' controls (QString) and the layers below
// (UTF-16, and the engine's Windows-1252 names).
#pragma once

#include <QString>

#include <string>

#include "app/ui/QelAnsiText.h"

inline QString QelWideToQt(const std::u16string& text) { return QString::fromStdU16String(text); }
inline std::u16string QelQtToWide(const QString& text) { return text.toStdU16String(); }
