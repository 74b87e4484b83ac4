/*
 * Keeps one installed editor pointer without ever deleting it; the returned predecessor lets a
 * caller restore it.
 */
#include "app/shell/QelSourceEditors.h"

namespace {

IQelSourceEditors* installed = nullptr;

}  // namespace

IQelSourceEditors* QelSourceEditors() { return installed; }

IQelSourceEditors* SetQelSourceEditors(IQelSourceEditors* editors) {
  IQelSourceEditors* previous = installed;
  installed = editors;
  return previous;
}
