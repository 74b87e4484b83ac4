// The preview control of prepared pages (see frReportPreview.h).
#include "app/reports/preview/frReportPreview.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "app/reports/paint/ReportPagePainter.h"

namespace {

// Turns one prepared page, or two side by side, into a pixmap on a label inside a scroll area.
// Page moves, mode changes and window resizes let Fit derive the zoom from the viewport when a
// fitting mode is on, and Render then repaints the label from the page number, mode and zoom. Fit
// has to come before Render, which takes the zoom as it finds it.
constexpr double kMinZoom = 10;
constexpr double kMaxZoom = 500;
// An empty A4 sheet, in report units.
constexpr int32_t kEmptyWidth = 756, kEmptyHeight = 1069;

}  // namespace

TfrReportPreview::TfrReportPreview(QWidget* parent) : QScrollArea(parent), sheet_(new QLabel) {
  setObjectName(QStringLiteral("ReportPreview"));
  setBackgroundRole(QPalette::Dark);
  setAlignment(Qt::AlignCenter);
  setFrameShadow(QFrame::Sunken);
  // Both bars always there, so that fitting sees the same room on every
  // page whether it scrolls or not.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  sheet_->setObjectName(QStringLiteral("Sheet"));
  setWidget(sheet_);
  // Gives the label the empty sheet before a report is set.
  Render();
}

int32_t TfrReportPreview::PageCount() const {
  return report_ ? static_cast<int32_t>(report_->Pages.size()) : 0;
}

void TfrReportPreview::ShowReport(const PreparedReport* report) {
  report_ = report;
  // Set directly, not through SetPageNo, so that PageChanged goes out even when page 1 was already
  // current.
  pageNo_ = 1;
  Fit();
  Render();
  emit PageChanged(pageNo_);
}

void TfrReportPreview::SetPageNo(int32_t n) {
  // Without pages the upper bound stays 1, because std::clamp needs a high bound not below the low
  // one.
  n = std::clamp(n, 1, std::max(PageCount(), 1));
  if (n == pageNo_) return;
  pageNo_ = n;
  // Pages of one report may differ in size.
  Fit();
  Render();
  emit PageChanged(pageNo_);
}

void TfrReportPreview::SetZoom(double percent) {
  // Leaving the fitting mode keeps the next resize from replacing this zoom.
  mode_ = pzmDefault;
  zoom_ = std::clamp(percent, kMinZoom, kMaxZoom);
  Render();
}

void TfrReportPreview::SetZoomMode(TfrPreviewZoomMode mode) {
  mode_ = mode;
  Fit();
  Render();
}

void TfrReportPreview::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  if (Fit()) {
    Render();
    emit ZoomChanged(zoom_);
  }
}

QSizeF TfrReportPreview::PageSize100(int32_t pageNo) const {
  const double ppu = ReportPixelsPerUnit(96.0);
  if (pageNo < 1 || pageNo > PageCount()) return QSizeF(kEmptyWidth * ppu, kEmptyHeight * ppu);
  const PreparedPage& page = report_->Pages[static_cast<size_t>(pageNo - 1)];
  return QSizeF(page.Width * ppu, page.Height * ppu);
}

// Returns true only when the zoom changed, so that a resize without effect on it repaints nothing.
bool TfrReportPreview::Fit() {
  if (mode_ == pzmDefault) return false;
  const QSizeF page = PageSize100(pageNo_);
  if (page.width() <= 0 || page.height() <= 0) return false;
  const double width = viewport()->width() - 2 * kGap;
  const double height = viewport()->height() - 2 * kGap;
  double fit = width / page.width();
  if (mode_ == pzmWholePage) fit = std::min(fit, height / page.height());
  // With a viewport 830 wide and pages 400 wide at 100 %, (830 - 20 - 10) / 800 gives 100 %,
  // unless the height asks for less.
  if (mode_ == pzmTwoPages) fit = std::min((width - kGap) / (2 * page.width()), height / page.height());
  const double zoom = std::clamp(fit * 100, kMinZoom, kMaxZoom);
  if (zoom == zoom_) return false;
  zoom_ = zoom;
  return true;
}

void TfrReportPreview::Render() {
  const double dpi = 96.0 * zoom_ / 100.0;
  // Pages run again may be fewer than before.
  pageNo_ = std::clamp(pageNo_, 1, std::max(PageCount(), 1));
  auto pageImage = [&](int32_t pageNo) {
    if (pageNo <= PageCount()) return RenderPreparedPage(report_->Pages[static_cast<size_t>(pageNo - 1)], dpi);
    const double ppu = ReportPixelsPerUnit(dpi);
    QImage empty(static_cast<int>(kEmptyWidth * ppu), static_cast<int>(kEmptyHeight * ppu), QImage::Format_RGB32);
    empty.fill(Qt::white);
    return empty;
  };
  QImage image = pageImage(pageNo_);
  // The last page has no partner and is drawn alone.
  if (mode_ == pzmTwoPages && pageNo_ < PageCount()) {
    const QImage second = pageImage(pageNo_ + 1);
    QImage both(image.width() + kGap + second.width(), std::max(image.height(), second.height()),
                QImage::Format_RGB32);
    both.fill(palette().color(QPalette::Dark));
    QPainter painter(&both);
    painter.drawImage(0, 0, image);
    painter.drawImage(image.width() + kGap, 0, second);
    painter.end();
    image = both;
  }
  sheet_->setPixmap(QPixmap::fromImage(image));
  // The scroll area leaves its widget's size alone by default, so the label must take the
  // picture's size for the scroll ranges to match.
  sheet_->resize(image.size());
}
