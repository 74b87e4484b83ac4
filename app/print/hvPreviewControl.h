// A scrolling view of the pages a printer renderer has recorded: one page
// at a time on a white sheet with a grey shadow, at a zoom.  A page box is
// the sheet's device size divided by 3 and zoomed; the scroll range is the
// box plus the margin on both sides.
//
// Invariants: the zoom is a fraction (numerator over 100 once set; 100/200
// after construction) and at least 1 %; a page number outside the recorded
// pages shows an empty white sheet.  The renderer is not owned.
#pragma once

#include <QScrollArea>

#include <cstdint>

class QFrame;
class ThvPrinterRenderer;

class ThvPreviewControl : public QScrollArea {
  Q_OBJECT

 public:
  explicit ThvPreviewControl(QWidget* parent = nullptr);

  ThvPrinterRenderer* Renderer() const { return renderer_; }
  void SetRenderer(ThvPrinterRenderer* renderer);
  int32_t Zoom() const;
  // Values below 1 are taken as 1.
  void SetZoom(int32_t percent);
  int32_t Margin() const { return margin_; }
  void SetMargin(int32_t margin);
  int32_t ShadowOffset() const { return shadowOffset_; }
  // Only stored; the shadow moves with the next page size update.
  void SetShadowOffset(int32_t offset) { shadowOffset_ = offset; }
  bool BOD() const { return pageNo_ < 2; }
  bool EOD() const { return pageNo_ >= PageCount(); }
  int32_t PageNo() const { return pageNo_; }
  int32_t PageCount() const;

  void UpdatePageSize();
  void SetPageNo(int32_t n);
  // Each raises "Need renderer to perform this operation." without a
  // renderer.
  void FirstPage();
  void LastPage();
  void NextPage();
  void PriorPage();
  void FitToHeight();
  void FitToWidth();

  QWidget* PageBox() const { return pageBox_; }
  QFrame* Shadow() const { return shadow_; }

 signals:
  // The control was clicked (the window activates itself).
  void Activated();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class PageBoxWidget;
  void SheetSize(int32_t& width, int32_t& height) const;
  void RequireRenderer() const;
  void PaintPage(QWidget* box);

  ThvPrinterRenderer* renderer_ = nullptr;
  int32_t zoomNumerator_ = 100;
  int32_t zoomDenominator_ = 200;
  int32_t margin_ = 20;
  int32_t shadowOffset_ = 5;
  int32_t pageNo_ = 1;
  QWidget* sheet_;
  QFrame* shadow_;
  QWidget* pageBox_;
};
