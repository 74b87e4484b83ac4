// The process-wide print-output hook cells; see VlnPrintHooks.h.
#include "language/print/VlnPrintHooks.h"

TVlnPrintHookSet& VlnPrintHooks() {
  static TVlnPrintHookSet hooks;
  return hooks;
}
