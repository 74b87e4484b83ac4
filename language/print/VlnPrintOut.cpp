// The print output's bookkeeping in the store; see VlnPrintOut.h.
#include "language/print/VlnPrintOut.h"

#include "language/store/VlnVariables.h"

void TVlnPrintOut::SetLine(int64_t line) {
  line_ = line;
  if (store_) store_->SetGlobalInteger(kVlnGlobalLine, line);
}

void TVlnPrintOut::SetPage(int64_t page) {
  page_ = page;
  if (store_) store_->SetGlobalInteger(kVlnGlobalPage, page);
}

void TVlnPrintOut::SetPageMetric(TVlnPageMetric metric, int32_t value, bool scale) {
  metrics_[static_cast<int>(metric)] = value;
  if (scale) ScalePage();
}
