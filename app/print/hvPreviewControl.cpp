// The preview control (see hvPreviewControl.h).
#include "app/print/hvPreviewControl.h"

#include <QEvent>
#include <QFrame>
#include <QPainter>

#include "app/print/hvPrinterRenderer.h"

// The white page itself. It holds no state and hands its painting back to the control, which knows
// the renderer, page and zoom.
class ThvPreviewControl::PageBoxWidget : public QWidget {
 public:
  PageBoxWidget(ThvPreviewControl* control, QWidget* parent) : QWidget(parent), control_(control) {}

 protected:
  void paintEvent(QPaintEvent*) override { control_->PaintPage(this); }

 private:
  ThvPreviewControl* control_;
};

ThvPreviewControl::ThvPreviewControl(QWidget* parent)
    : QScrollArea(parent), sheet_(new QWidget), shadow_(new QFrame(sheet_)), pageBox_(nullptr) {
  setObjectName(QStringLiteral("PreviewControl"));
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Sunken);
  sheet_->setObjectName(QStringLiteral("PreviewSheet"));
  shadow_->setObjectName(QStringLiteral("PreviewShadow"));
  shadow_->setAutoFillBackground(true);
  QPalette grey = shadow_->palette();
  grey.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
  shadow_->setPalette(grey);
  // Created after the shadow, because later siblings lie on top in Qt; the other way round the
  // shadow would cover the page.
  pageBox_ = new PageBoxWidget(this, sheet_);
  pageBox_->setObjectName(QStringLiteral("PreviewPage"));
  pageBox_->installEventFilter(this);
  setWidget(sheet_);
  // The sheet keeps the size UpdatePageSize gives it, so the area scrolls when the sheet is larger
  // than the view.
  setWidgetResizable(false);
  UpdatePageSize();
}

void ThvPreviewControl::SetRenderer(ThvPrinterRenderer* renderer) {
  renderer_ = renderer;
  UpdatePageSize();
}

int32_t ThvPreviewControl::Zoom() const { return zoomNumerator_ * 100 / zoomDenominator_; }

void ThvPreviewControl::SetZoom(int32_t percent) {
  zoomNumerator_ = percent < 1 ? 1 : percent;
  zoomDenominator_ = 100;
  // Setting the same page again recomputes the box and repaints it at the new zoom.
  SetPageNo(pageNo_);
}

void ThvPreviewControl::SetMargin(int32_t margin) {
  margin_ = margin;
  UpdatePageSize();
}

int32_t ThvPreviewControl::PageCount() const { return renderer_ ? renderer_->GetPageCount() : 0; }

// The fallback of 400 x 600 gives the control a page shape before a renderer is set.
void ThvPreviewControl::SheetSize(int32_t& width, int32_t& height) const {
  width = 400;
  height = 600;
  if (renderer_) renderer_->GetSheetSize(pageNo_, width, height);
}

void ThvPreviewControl::UpdatePageSize() {
  int32_t width = 0, height = 0;
  SheetSize(width, height);
  // At 100 percent the box is a third of the sheet's size. The division comes first and cuts: a
  // width of 400 gives 133, and at 50 percent 66. The product is taken in 64 bits so that a large
  // sheet and zoom do not overflow.
  const int32_t boxWidth = static_cast<int32_t>(int64_t{width / 3} * zoomNumerator_ / zoomDenominator_);
  const int32_t boxHeight = static_cast<int32_t>(int64_t{height / 3} * zoomNumerator_ / zoomDenominator_);
  pageBox_->setGeometry(margin_, margin_, boxWidth, boxHeight);
  // Same size as the page but shifted, so only a strip of it stays visible beside the page.
  shadow_->setGeometry(margin_ + shadowOffset_, margin_ + shadowOffset_, boxWidth, boxHeight);
  sheet_->resize(boxWidth + 2 * margin_, boxHeight + 2 * margin_);
}

void ThvPreviewControl::SetPageNo(int32_t n) {
  pageNo_ = n;
  UpdatePageSize();
  pageBox_->update();
}

void ThvPreviewControl::RequireRenderer() const {
  if (!renderer_) throw Exception("Need renderer to perform this operation.");
}

void ThvPreviewControl::FirstPage() {
  RequireRenderer();
  SetPageNo(1);
}

void ThvPreviewControl::LastPage() {
  RequireRenderer();
  // A renderer without pages leads to page 0, which PaintPage shows as an empty white box.
  SetPageNo(PageCount());
}

void ThvPreviewControl::NextPage() {
  RequireRenderer();
  SetPageNo(pageNo_ + 1);
}

void ThvPreviewControl::PriorPage() {
  RequireRenderer();
  if (pageNo_ > 1) SetPageNo(pageNo_ - 1);
}

// Solves the box formula for the zoom, leaving 100 pixels of the control free: a control 700 high
// and a sheet 600 high give 600 * 300 / 600 = 300 percent, thus a box of 200 * 3 = 600. A control
// under 100 pixels gives a negative value, which SetZoom raises to 1.
void ThvPreviewControl::FitToHeight() {
  int32_t width = 0, height = 0;
  SheetSize(width, height);
  if (height > 0) SetZoom(static_cast<int32_t>(int64_t{this->height() - 100} * 300 / height));
}

void ThvPreviewControl::FitToWidth() {
  int32_t width = 0, height = 0;
  SheetSize(width, height);
  if (width > 0) SetZoom(static_cast<int32_t>(int64_t{this->width() - 100} * 300 / width));
}

void ThvPreviewControl::PaintPage(QWidget* box) {
  QPainter painter(box);
  painter.fillRect(box->rect(), Qt::white);
  // The box is already white here, so a missing renderer or a page number out of range shows as a
  // blank page.
  if (!renderer_ || pageNo_ < 1 || pageNo_ > PageCount()) return;
  const ThvPageRecording* page = renderer_->GetPage(pageNo_);
  // The size is a divisor in the scaling below and must not be zero.
  if (!page || page->Width() <= 0 || page->Height() <= 0) return;
  int32_t offsetX = 0, offsetY = 0;
  renderer_->GetPhysicalOffset(offsetX, offsetY);
  // The recording starts at the corner of the printable area, so the unprintable edge is reduced
  // by the same third and zoom as the box.
  const double left = static_cast<double>(offsetX / 3) * zoomNumerator_ / zoomDenominator_;
  const double top = static_cast<double>(offsetY / 3) * zoomNumerator_ / zoomDenominator_;
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.translate(left, top);
  // Fits the recording into what remains right of and below the offset: a box 200 wide with left
  // 10 and a page 1900 wide scales by 0.1. The translation comes before the scaling so that it
  // counts in box pixels.
  painter.scale((box->width() - left) / page->Width(), (box->height() - top) / page->Height());
  page->Replay(painter);
}

bool ThvPreviewControl::eventFilter(QObject* watched, QEvent* event) {
  // The press is only reported, not consumed; it goes on to the base class filter.
  if (watched == pageBox_ && event->type() == QEvent::MouseButtonPress) emit Activated();
  return QScrollArea::eventFilter(watched, event);
}
