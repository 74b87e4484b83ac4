/*
 * Holds the one installed designer object in a plain pointer, null at first, which is never
 * deleted here.
 */
#include "app/shell/QelReportDesigners.h"

namespace {

IQelReportDesigners* installed = nullptr;

}  // namespace

IQelReportDesigners* QelReportDesigners() { return installed; }

IQelReportDesigners* SetQelReportDesigners(IQelReportDesigners* designers) {
  IQelReportDesigners* previous = installed;
  installed = designers;
  return previous;
}
