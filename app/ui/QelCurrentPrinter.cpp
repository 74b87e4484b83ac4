// The process's current printer (see QelCurrentPrinter.h).
#include "app/ui/QelCurrentPrinter.h"

#include <QPrinter>

QPrinter& QelCurrentPrinter() {
  // Never freed: the printer may be asked for until the program ends.
  static QPrinter* printer = new QPrinter(QPrinter::HighResolution);
  return *printer;
}
