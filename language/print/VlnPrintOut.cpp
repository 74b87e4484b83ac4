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

void TVlnPrintOut::ClearSettings() {
  for (int32_t& metric : metrics_) metric = 0;
  measureUnit_ = 0;
  dx_ = 0;
  dy_ = 0;
  FormFeed = false;
  DEOption = true;
  ColumnCount = 0;
}

void TVlnPrintOut::SetPageMetric(TVlnPageMetric metric, int32_t value, bool scale) {
  metrics_[static_cast<int>(metric)] = value;
  if (scale) ScalePage();
}
