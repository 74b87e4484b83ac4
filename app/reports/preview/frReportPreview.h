// The preview control of prepared report pages: one page at a time as a
// white sheet at a zoom (100 % is the paper's size on a 96-dpi screen),
// with the moves between pages that preview windows put on their buttons.
//
// Invariants: the page number is 1 to the page count (1 without pages,
// showing an empty sheet); the prepared pages are shown, not owned: they
// and the report they point into outlive the control or are replaced
// before they go.
#pragma once

#include <QScrollArea>

#include <cstdint>

#include "app/reports/model/frPreparedReport.h"

class QLabel;

class TfrReportPreview : public QScrollArea {
  Q_OBJECT

 public:
  explicit TfrReportPreview(QWidget* parent = nullptr);

  // Shows the pages from the first.
  void ShowReport(const PreparedReport* report);
  const PreparedReport* Report() const { return report_; }

  int32_t PageCount() const;
  int32_t PageNo() const { return pageNo_; }
  // Numbers outside the pages go to the nearest page.
  void SetPageNo(int32_t n);
  void First() { SetPageNo(1); }
  void Prior() { SetPageNo(pageNo_ - 1); }
  void Next() { SetPageNo(pageNo_ + 1); }
  void Last() { SetPageNo(PageCount()); }

  int32_t Zoom() const { return zoom_; }
  // 10 % to 500 %.
  void SetZoom(int32_t percent);

  QLabel* Sheet() const { return sheet_; }

 signals:
  void PageChanged(int32_t pageNo);

 private:
  void Render();

  const PreparedReport* report_ = nullptr;
  int32_t pageNo_ = 1;
  int32_t zoom_ = 100;
  QLabel* sheet_;
};
