// A report data set of n numbered rows for the report benches: the row's
// number is all a bench's get-value event needs to make its texts.
#pragma once

#include "app/reports/model/frReportEngine.h"

class CountedReportDataSet : public ReportDataSet {
 public:
  explicit CountedReportDataSet(int n) : n_(n) {}
  void First() override { pos = 0; }
  void Next() override { ++pos; }
  void Prior() override {
    if (pos > 0) --pos;
  }
  bool Eof() override { return pos >= n_; }
  int pos = 0;

 private:
  int n_;
};
