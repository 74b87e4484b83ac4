/*
 * Builds file names, captions, help topics and German messages as plain strings; both error texts
 * take their number from one shared helper.
 */
#include "app/designers/model/editor/QelModuleTexts.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/hvCodePage.h"

namespace {

// Widened before the sign is dropped, because INT32_MIN has no positive int32_t; here it gives
// 2147483648.
int64_t Magnitude(int32_t number) { return std::llabs(static_cast<int64_t>(number)); }

}  // namespace

std::string QelModuleFileName(const std::string& name) {
  std::string lower = name;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower.find(".mod") != std::string::npos) return name;
  return name + ".mod";
}

std::string QelErrorDialogCaption(const std::string& title, int32_t errorCode) {
  return title + " [" + std::to_string(Magnitude(errorCode)) + "]";
}

std::string QelErrorHelpTopic(int32_t errorCode) {
  char topic[32];
  // The precision is a minimum, so 12 gives "ctxErr012" and 1234 keeps its four digits.
  std::snprintf(topic, sizeof topic, "ctxErr%.3lld", static_cast<long long>(Magnitude(errorCode)));
  return topic;
}

std::string QelErrorPositionText(int32_t line, int32_t column) {
  return "Zeile " + std::to_string(line) + ", Spalte " + std::to_string(column);
}

std::string QelModuleCloseQueryText(const std::string& displayName) {
  return displayName + " wurde geändert\r\nMöchten Sie das geänderte Modul speichern?";
}
