// What a reference (a label or image whose click opens a document) may
// hand to the desktop: http, https, mailto and file addresses, or paths.
// Programs and desktop entries are refused, so that a formula's value
// cannot start one.
#pragma once

#include <QUrl>

#include <string>

// The address for the target text (Windows-1252); an invalid address and
// the reason (UTF-8) when the target is refused.
QUrl QelReferenceUrl(const std::string& target, std::string& refusal);
