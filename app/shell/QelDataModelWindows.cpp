/*
 * Keeps one process-wide pointer to the installed maker; setting it hands back the previous one
 * and deletes neither.
 */
#include "app/shell/QelDataModelWindows.h"

#include <utility>

namespace {

IQelDataModelWindows*& Installed() {
  static IQelDataModelWindows* windows = nullptr;
  return windows;
}

}  // namespace

IQelDataModelWindows* QelSetDataModelWindows(IQelDataModelWindows* windows) {
  return std::exchange(Installed(), windows);
}

IQelDataModelWindows* QelDataModelWindows() { return Installed(); }
