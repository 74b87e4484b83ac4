/*
 * Keeps one tools pointer, null until set and never deleted here; setting returns the old one.
 */
#include "app/shell/QelTableTools.h"

#include <utility>

namespace {

IQelTableTools*& Installed() {
  static IQelTableTools* tools = nullptr;
  return tools;
}

}  // namespace

IQelTableTools* QelSetTableTools(IQelTableTools* tools) { return std::exchange(Installed(), tools); }

IQelTableTools* QelTableTools() { return Installed(); }
