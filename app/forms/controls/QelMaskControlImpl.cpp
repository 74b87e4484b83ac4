// The shared companion of the form controls; see QelMaskControlImpl.h.
#include "app/forms/controls/QelMaskControlImpl.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

#include "app/forms/controls/QelColors.h"
#include "app/forms/controls/QelControlRoutines.h"
#include "app/forms/controls/QelEditStyle.h"
#include "app/shell/model/QelStreamHelpers.h"
#include "app/shell/model/QelTextFolding.h"

// Hands the control's and its parent's events to the companion.
class TQelMaskControlImpl::Filter : public QObject {
 public:
  explicit Filter(TQelMaskControlImpl& impl) : impl_(impl) {}
  bool eventFilter(QObject* watched, QEvent* event) override { return impl_.HandleEvent(watched, event); }

 private:
  // The companion owns this filter through filter_, so the reference stays valid as long as the
  // filter exists.
  TQelMaskControlImpl& impl_;
};

TQelMaskControlImpl::TQelMaskControlImpl(QWidget* control, IQelFormHost* owner, bool windowed)
    : control_(control), owner_(owner), windowed_(windowed), filter_(std::make_unique<Filter>(*this)) {
  // Only the control is watched from here on; its parent joins when MeasureAnchors runs.
  control_->installEventFilter(filter_.get());
}

// The parent may live longer than the control, so the filter is taken off it here.
TQelMaskControlImpl::~TQelMaskControlImpl() {
  if (anchorParent_) anchorParent_->removeEventFilter(filter_.get());
}

// Keeps the name as given in qelName_ and makes the objectName unique by counting up. With base
// "Name" and other controls already called "Name" and "Name1", the loop tries both and stops at
// "Name2".
void TQelMaskControlImpl::SetQelName(const std::string& name) {
  qelName_ = name;
  const std::string base = QelMakeIdentifier(name);
  std::string candidate = base;
  // An empty name is never looked up: no control is found by it.
  if (owner_ != nullptr && !base.empty()) {
    const std::vector<QWidget*> controls = owner_->OwnedControls();
    // The control itself is skipped, so setting its present name again adds no number.
    auto takenByOther = [&](const std::string& wanted) {
      for (QWidget* other : controls)
        if (other != control_ && QelSameText(other->objectName().toStdString(), wanted)) return true;
      return false;
    };
    for (int n = 1; takenByOther(candidate); ++n) candidate = base + std::to_string(n);
  }
  control_->setObjectName(QString::fromLatin1(candidate.data(), static_cast<int>(candidate.size())));
}

void TQelMaskControlImpl::NotifyChange() {
  // A copy: the handler may install another.
  if (const TQelNotifyEvent handler = onChange_) handler(control_);
}

// Decides where font, colour and read-only state live: in the edit styles when the control
// implements IQelStyledEdit, otherwise in the widget or in color_.
IQelStyledEdit* TQelMaskControlImpl::Styled() const { return dynamic_cast<IQelStyledEdit*>(control_); }

QFont TQelMaskControlImpl::GetFont() const {
  if (IQelStyledEdit* styled = Styled()) return styled->EditStyle(essNormal).Font;
  return control_->font();
}

void TQelMaskControlImpl::SetFont(const QFont& font) {
  if (IQelStyledEdit* styled = Styled()) {
    // Writing into the style bypasses Qt's setters, so the repaint has to be requested by hand.
    styled->EditStyle(essNormal).Font = font;
    control_->update();
    return;
  }
  control_->setFont(font);
}

TColor TQelMaskControlImpl::GetColor() const {
  if (IQelStyledEdit* styled = Styled()) return styled->EditStyle(essNormal).Color;
  return color_;
}

void TQelMaskControlImpl::SetColor(TColor value) {
  if (IQelStyledEdit* styled = Styled()) {
    styled->EditStyle(essNormal).Color = value;
    control_->update();
    return;
  }
  // The raw value is kept so that GetColor returns exactly what was set.
  color_ = value;
  QelApplyWidgetColor(*control_, value);
}

TColor TQelMaskControlImpl::GetColorFocused() const {
  if (IQelStyledEdit* styled = Styled()) return styled->EditStyle(essFocused).Color;
  return kQelNoColor;
}

void TQelMaskControlImpl::SetColorFocused(TColor value) {
  if (IQelStyledEdit* styled = Styled()) {
    styled->EditStyle(essFocused).Color = value;
    control_->update();
  }
}

// Read-only is the inverse of enabled; the widget's own Qt enabled state is not touched.
void TQelMaskControlImpl::SetQelEnabled(bool value) {
  if (IQelStyledEdit* styled = Styled()) styled->SetEditReadOnly(!value);
}

void TQelMaskControlImpl::SetOnEnter(TQelNotifyEvent handler) {
  // A windowless control drops the handler, so onEnter_ stays empty and the FocusIn case does
  // nothing.
  if (windowed_) onEnter_ = std::move(handler);
}

void TQelMaskControlImpl::SetOnExit(TQelNotifyEvent handler) {
  if (windowed_) onExit_ = std::move(handler);
}

void TQelMaskControlImpl::SetAnchors(TAnchors anchors) {
  anchors_ = anchors;
  MeasureAnchors();
}

// Moves the filter to the current parent and takes its size as the base for the next resize.
// Without a parent the base is an invalid size, which makes ParentResized return early.
void TQelMaskControlImpl::MeasureAnchors() {
  QWidget* parent = control_->parentWidget();
  if (anchorParent_ != parent) {
    if (anchorParent_) anchorParent_->removeEventFilter(filter_.get());
    anchorParent_ = parent;
    if (parent != nullptr) parent->installEventFilter(filter_.get());
  }
  anchorParentSize_ = parent != nullptr ? parent->size() : QSize();
}

// Applies the parent's growth since the last measurement. If the parent goes from 400x300 to
// 500x280, dx is 100 and dy is -20: a control anchored left, right and bottom becomes 100 wider
// and moves up 20, while one with neither left nor right moves 50 to the right.
void TQelMaskControlImpl::ParentResized() {
  if (!anchorParent_ || !anchorParentSize_.isValid()) return;
  const QSize now = anchorParent_->size();
  const int dx = now.width() - anchorParentSize_.width();
  const int dy = now.height() - anchorParentSize_.height();
  // The base advances before the control is touched, so each resize contributes only its own
  // difference.
  anchorParentSize_ = now;
  if (dx == 0 && dy == 0) return;
  QRect r = control_->geometry();
  // Anchored on both sides the control stretches; on the far side only it
  // moves; on neither side it keeps its place in the middle.
  if ((anchors_ & akLeft) && (anchors_ & akRight)) r.setWidth(r.width() + dx);
  else if (anchors_ & akRight) r.translate(dx, 0);
  else if (!(anchors_ & akLeft)) r.translate(dx / 2, 0);
  if ((anchors_ & akTop) && (anchors_ & akBottom)) r.setHeight(r.height() + dy);
  else if (anchors_ & akBottom) r.translate(0, dy);
  else if (!(anchors_ & akTop)) r.translate(0, dy / 2);
  // A shrinking parent can take away more than a stretched control has: width 30 with dx -50 gives
  // -20, which becomes 0.
  if (r.width() < 0) r.setWidth(0);
  if (r.height() < 0) r.setHeight(0);
  control_->setGeometry(r);
}

// Returns false on every path, so the watched widget still handles each event itself after the
// handlers have run.
bool TQelMaskControlImpl::HandleEvent(QObject* watched, QEvent* event) {
  if (watched == anchorParent_.data() && watched != control_) {
    if (event->type() == QEvent::Resize) ParentResized();
    return false;
  }
  if (watched != control_) return false;
  switch (event->type()) {
    // Qt sends this after the new parent is set, so the measurement already sees it.
    case QEvent::ParentChange:
      MeasureAnchors();
      break;
    case QEvent::MouseButtonPress:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) pressed_ = true;
      break;
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // A click needs a left press and a left release inside the control; dragging out before
      // releasing cancels it.
      const bool click = pressed_ && mouse->button() == Qt::LeftButton &&
                         control_->rect().contains(mouse->position().toPoint());
      // Cleared on the release of any button and before the handler runs.
      pressed_ = false;
      if (click && onClick_) onClick_(control_);
      break;
    }
    case QEvent::MouseButtonDblClick:
      // Qt sends the second press of a double click as this event, so the release that follows
      // finds pressed_ false and raises no second click.
      pressed_ = false;
      if (onDblClick_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) onDblClick_(control_);
      break;
    case QEvent::FocusIn:
      if (onEnter_) onEnter_(control_);
      break;
    case QEvent::FocusOut:
      if (onExit_) onExit_(control_);
      break;
    default:
      break;
  }
  return false;
}
