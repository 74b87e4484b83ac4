/*
 * Holds the installed form editors in one process-wide pointer, which is not owned.
 */
#include "app/shell/QelFormEditors.h"

namespace {

IQelFormEditors* installed = nullptr;

}  // namespace

IQelFormEditors* QelFormEditors() { return installed; }

IQelFormEditors* SetQelFormEditors(IQelFormEditors* editors) {
  IQelFormEditors* previous = installed;
  installed = editors;
  return previous;
}
