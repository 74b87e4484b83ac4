/*
 * Keeps one designer pointer, null at first and never deleted here; installing swaps it and
 * returns the old.
 */
#include "app/shell/QelTableDesigns.h"

#include <utility>

namespace {
IQelTableDesigns*& Installed() {
  static IQelTableDesigns* designs = nullptr;
  return designs;
}
}  // namespace

IQelTableDesigns* QelSetTableDesigns(IQelTableDesigns* designs) { return std::exchange(Installed(), designs); }

IQelTableDesigns* QelTableDesigns() { return Installed(); }
