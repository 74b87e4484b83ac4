// The preview control of prepared report pages: a white sheet at a zoom
// (100 % is the paper's size on a 96-dpi screen), with the moves between
// pages that preview windows put on their buttons, and the fitting modes:
// the whole page in the window, the page's width in the window, and two
// pages side by side, both whole in the window.  A fitting mode follows the
// window's size until a zoom is set.
//
// Invariants: the page number is 1 to the page count (1 without pages,
// showing an empty sheet); the prepared pages are shown, not owned: they
// and the report they point into outlive the control or are replaced
// before they go.
#pragma once

#include <QScrollArea>
#include <QSizeF>

#include <cstdint>

#include "app/reports/model/frPreparedReport.h"

class QLabel;

enum TfrPreviewZoomMode { pzmDefault, pzmPageWidth, pzmWholePage, pzmTwoPages };

class TfrReportPreview : public QScrollArea {
  Q_OBJECT

 public:
  // Grey space around the sheet and between two pages, in pixels.
  static constexpr int kGap = 10;

  explicit TfrReportPreview(QWidget* parent = nullptr);

  // Shows the pages from the first; none shows the empty sheet.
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

  // Percent; a fitting mode's zoom need not be whole.
  double Zoom() const { return zoom_; }
  // 10 % to 500 %; leaves a fitting mode.
  void SetZoom(double percent);
  TfrPreviewZoomMode ZoomMode() const { return mode_; }
  // A fitting mode computes the zoom from the window (10 % to 500 %);
  // pzmDefault keeps the zoom there is.
  void SetZoomMode(TfrPreviewZoomMode mode);

  // The picture of the page (in two-page mode of both pages).
  QLabel* Sheet() const { return sheet_; }

 signals:
  void PageChanged(int32_t pageNo);
  // A fitting mode followed the window to another zoom.
  void ZoomChanged(double zoom);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The size of a page at 100 % in pixels: the page shown, or an empty A4
  // sheet.
  QSizeF PageSize100(int32_t pageNo) const;
  bool Fit();
  void Render();

  const PreparedReport* report_ = nullptr;
  int32_t pageNo_ = 1;
  double zoom_ = 100;
  TfrPreviewZoomMode mode_ = pzmDefault;
  QLabel* sheet_;
};
