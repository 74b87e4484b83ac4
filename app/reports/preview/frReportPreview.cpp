// The preview control of prepared pages (see frReportPreview.h).
#include "app/reports/preview/frReportPreview.h"

#include <QLabel>
#include <QPixmap>

#include <algorithm>

#include "app/reports/paint/ReportPagePainter.h"

TfrReportPreview::TfrReportPreview(QWidget* parent) : QScrollArea(parent), sheet_(new QLabel) {
  setObjectName(QStringLiteral("ReportPreview"));
  setBackgroundRole(QPalette::Dark);
  setAlignment(Qt::AlignCenter);
  sheet_->setObjectName(QStringLiteral("Sheet"));
  setWidget(sheet_);
  Render();
}

int32_t TfrReportPreview::PageCount() const {
  return report_ ? static_cast<int32_t>(report_->Pages.size()) : 0;
}

void TfrReportPreview::ShowReport(const PreparedReport* report) {
  report_ = report;
  pageNo_ = 1;
  Render();
  emit PageChanged(pageNo_);
}

void TfrReportPreview::SetPageNo(int32_t n) {
  n = std::clamp(n, 1, std::max(PageCount(), 1));
  if (n == pageNo_) return;
  pageNo_ = n;
  Render();
  emit PageChanged(pageNo_);
}

void TfrReportPreview::SetZoom(int32_t percent) {
  zoom_ = std::clamp(percent, 10, 500);
  Render();
}

void TfrReportPreview::Render() {
  const double dpi = 96.0 * zoom_ / 100.0;
  // Pages run again may be fewer than before.
  pageNo_ = std::clamp(pageNo_, 1, std::max(PageCount(), 1));
  QImage image;
  if (PageCount() > 0) {
    image = RenderPreparedPage(report_->Pages[static_cast<size_t>(pageNo_ - 1)], dpi);
  } else {
    // An empty A4 sheet.
    const double ppu = ReportPixelsPerUnit(dpi);
    image = QImage(static_cast<int>(756 * ppu), static_cast<int>(1069 * ppu), QImage::Format_RGB32);
    image.fill(Qt::white);
  }
  sheet_->setPixmap(QPixmap::fromImage(image));
  sheet_->resize(image.size());
}
