/*
 * A transparent layer lies over a form and takes its mouse, key and drop events, so that controls
 * are selected, moved, sized and aligned instead of being used. A press picks a drag mode and
 * stores start rectangles, moves apply the distance from the press to them, and the release
 * reports the result. Positions are converted between surface, form and parent coordinates on the
 * way. Selection changes are reported through OnSelectionChanged and finished geometry changes
 * through OnChange; callers decide what a double click, popup, drop or further key does.
 */
#include "app/designers/surface/QelDesignSurface.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QTabBar>

#include <algorithm>

#include "app/forms/controls/QelMaskControl.h"
#include "app/forms/controls/QelPageControl.h"
#include "app/forms/controls/QelTabSheet.h"
#include "app/ui/QelAnsiText.h"
#include "app/ui/QelMessageBox.h"

namespace {

// A widget without the mask interface gives an empty name.
std::string NameOf(QWidget* control) {
  std::string name;
  if (IQelMaskControl* mask = QelMaskControlOf(control)) mask->GetQelName(name);
  return name;
}

TQelDesignRect ToDesign(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

}  // namespace

// The surface is a sibling of the form, not its child: a child would be clipped at the form's
// edge, where the form's own size handles lie half outside.
TQelDesignSurface::TQelDesignSurface(QWidget* form) : QWidget(form->parentWidget()), form_(form) {
  setObjectName(QStringLiteral("DesignSurface"));
  setFocusPolicy(Qt::StrongFocus);
  // Move events therefore arrive only while a button is held, which is all that dragging needs.
  setMouseTracking(false);
  setAcceptDrops(true);
  form->installEventFilter(this);
  // The band is a child of the surface, so its geometry can be set in surface coordinates without
  // conversion.
  band_ = new QRubberBand(QRubberBand::Rectangle, this);
  band_->hide();
  Track();
  show();
}

TQelDesignSurface::~TQelDesignSurface() {
  if (form_) form_->removeEventFilter(this);
}

void TQelDesignSurface::Track() {
  if (!form_) return;
  // Both widgets have the same parent, so the form's geometry can be used directly. The margin is
  // added on each side, which leaves room for the handles on the form's edge; the surface is wider
  // and higher than the form by twice the margin.
  setGeometry(form_->geometry().adjusted(-kQelSurfaceMargin, -kQelSurfaceMargin, kQelSurfaceMargin, kQelSurfaceMargin));
  // Keeps the surface above the form, which would otherwise get the mouse events itself.
  raise();
  update();
}

bool TQelDesignSurface::eventFilter(QObject* watched, QEvent* event) {
  if (watched == form_ &&
      (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show))
    Track();
  // The event is only watched: the form must still handle its own resize, move and show.
  return QWidget::eventFilter(watched, event);
}

// ---- coordinates

QPoint TQelDesignSurface::FormToSurface(const QPoint& formPoint) const { return formPoint + form_->pos() - pos(); }

// The inverse of FormToSurface. After Track the form's origin lies at (margin, margin) of the
// surface, so that surface point becomes (0, 0) of the form.
QPoint TQelDesignSurface::SurfaceToForm(const QPoint& surfacePoint) const {
  return surfacePoint - form_->pos() + pos();
}

QRect TQelDesignSurface::SurfaceRect(QWidget* control) const {
  if (control == form_) return QRect(FormToSurface(QPoint(0, 0)), form_->size());
  // A control may sit deep inside tab sheets, so its origin is mapped through all its parents up
  // to the form.
  return QRect(FormToSurface(control->mapTo(form_, QPoint(0, 0))), control->size());
}

// Relative to the direct parent, the system setGeometry expects; SurfaceRect is for hit tests and
// painting.
QRect TQelDesignSurface::ParentRect(QWidget* control) const { return control->geometry(); }

void TQelDesignSurface::SetParentRect(QWidget* control, const TQelDesignRect& r) {
  if (control == form_) {
    // The form takes only the size and keeps its place, whatever Left and Top say. It can't shrink
    // below 1 x 1.
    form_->resize(std::max(1, r.Width), std::max(1, r.Height));
    return;
  }
  control->setGeometry(r.Left, r.Top, r.Width, r.Height);
}

// ---- what can be selected

bool TQelDesignSurface::IsContainer(QWidget* widget) const {
  // Containers are where a band can be drawn; they are selected alone and can't be moved.
  return widget == form_ || qobject_cast<TQelTabSheet*>(widget) != nullptr;
}

bool TQelDesignSurface::IsMovable(QWidget* control) const {
  return control != nullptr && !IsContainer(control) && QelIsDesignableTop(control->y());
}

QWidget* TQelDesignSurface::ControlAt(const QPoint& formPoint) const {
  // childAt returns the deepest widget, which may be an inner part of a control, so the walk goes
  // up to the first one with the mask interface and a designable top. Bare ground, or a point that
  // hits no child, ends at the form.
  for (QWidget* w = form_->childAt(formPoint); w != nullptr && w != form_; w = w->parentWidget())
    if (QelMaskControlOf(w) != nullptr && QelIsDesignableTop(w->y())) return w;
  return form_;
}

// Takes direct children only, so a band on the form doesn't reach controls that sit inside one of
// its page controls.
std::vector<QWidget*> TQelDesignSurface::DesignableChildren(QWidget* container) const {
  std::vector<QWidget*> children;
  for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (QelMaskControlOf(child) != nullptr && QelIsDesignableTop(child->y()) && child != this) children.push_back(child);
  return children;
}

// ---- selection

std::vector<QWidget*> TQelDesignSurface::Selection() const {
  // Entries whose control has been deleted are skipped, so the list may be shorter than
  // selection_. The order of selecting is kept.
  std::vector<QWidget*> list;
  for (const QPointer<QWidget>& control : selection_)
    if (control) list.push_back(control.data());
  return list;
}

bool TQelDesignSurface::IsSelected(QWidget* control) const {
  return std::any_of(selection_.begin(), selection_.end(),
                     [control](const QPointer<QWidget>& c) { return c.data() == control; });
}

void TQelDesignSurface::ClearSelection() {
  if (selection_.empty()) return;
  selection_.clear();
  SelectionChanged();
}

void TQelDesignSurface::Select(QWidget* control, bool add) {
  if (TakeIntoSelection(control, add)) SelectionChanged();
}

// Changes the selection without telling anyone and returns whether it changed. Callers that add
// several controls can so report once, after the last.
bool TQelDesignSurface::TakeIntoSelection(QWidget* control, bool add) {
  if (control == nullptr) return false;
  if (control != form_ && (QelMaskControlOf(control) == nullptr || !QelIsDesignableTop(control->y()))) return false;
  // Controls deleted meanwhile have left the selection.
  selection_.erase(std::remove_if(selection_.begin(), selection_.end(), [](const QPointer<QWidget>& c) { return !c; }),
                   selection_.end());
  // The first control decides which parent the selection belongs to.
  QWidget* first = selection_.empty() ? nullptr : selection_.front().data();
  // Only siblings share a selection; the form and tab sheets stand alone.
  const bool sibling = first != nullptr && !IsContainer(control) && !IsContainer(first) &&
                       first->parentWidget() == control->parentWidget();
  // With A selected, adding its sibling B gives A and B; adding C from another sheet can't join
  // them and leaves C alone, even with add set.
  if (add && sibling) {
    if (IsSelected(control)) return false;
    selection_.emplace_back(control);
  } else {
    // Selecting the sole selected control again is no change, so listeners aren't called.
    if (selection_.size() == 1 && first == control) return false;
    selection_.clear();
    selection_.emplace_back(control);
  }
  return true;
}

void TQelDesignSurface::SelectControls(const std::vector<QWidget*>& controls) {
  // The old list is kept for comparison, so that selecting the same controls in the same order
  // stays silent.
  const std::vector<QWidget*> before = Selection();
  selection_.clear();
  for (QWidget* control : controls) TakeIntoSelection(control, true);
  if (Selection() != before) SelectionChanged();
}

void TQelDesignSurface::ToggleSelection(QWidget* control) {
  if (IsSelected(control)) {
    selection_.erase(std::remove_if(selection_.begin(), selection_.end(),
                                    [control](const QPointer<QWidget>& c) { return !c || c.data() == control; }),
                     selection_.end());
    SelectionChanged();
    return;
  }
  // Asks to add, but a control with another parent still replaces the selection.
  Select(control, true);
}

void TQelDesignSurface::SelectionChanged() {
  update();
  if (OnSelectionChanged) OnSelectionChanged();
}

// For finished changes of position or size. Drags call it once at the end, not for each mouse
// move.
void TQelDesignSurface::Changed() {
  update();
  if (OnChange) OnChange();
}

// ---- handles

std::vector<TQelGrabHandle> TQelDesignSurface::HandlesOf(QWidget* control) const {
  // Only the handles that leave the top left corner in place, since SetParentRect never moves the
  // form.
  if (control == form_) return {TQelGrabHandle::Right, TQelGrabHandle::RightBottom, TQelGrabHandle::Bottom};
  // A tab sheet gets no handles, so it can't be sized here; paintEvent takes the empty list as the
  // sign to draw an outline.
  if (qobject_cast<TQelTabSheet*>(control) != nullptr) return {};
  std::vector<TQelGrabHandle> all;
  // Relies on the handle values running from 0 to kQelGrabHandleCount - 1 without gaps.
  for (int i = 0; i < kQelGrabHandleCount; ++i) all.push_back(static_cast<TQelGrabHandle>(i));
  return all;
}

QRect TQelDesignSurface::HandleRect(QWidget* control, TQelGrabHandle handle) const {
  const QRect r = SurfaceRect(control);
  // Right and bottom are x + width and y + height, one more than QRect's own right() and bottom().
  // A control at 10,20 of size 100 x 40 has its RightBottom handle centred on 110,60 and its Top
  // handle on 60,20.
  const int left = r.x(), top = r.y(), right = r.x() + r.width(), bottom = r.y() + r.height();
  const int cx = left + r.width() / 2, cy = top + r.height() / 2;
  QPoint centre;
  switch (handle) {
    case TQelGrabHandle::LeftTop: centre = {left, top}; break;
    case TQelGrabHandle::Top: centre = {cx, top}; break;
    case TQelGrabHandle::RightTop: centre = {right, top}; break;
    case TQelGrabHandle::Right: centre = {right, cy}; break;
    case TQelGrabHandle::RightBottom: centre = {right, bottom}; break;
    case TQelGrabHandle::Bottom: centre = {cx, bottom}; break;
    case TQelGrabHandle::LeftBottom: centre = {left, bottom}; break;
    case TQelGrabHandle::Left: centre = {left, cy}; break;
  }
  return QRect(centre.x() - kHandleSize / 2, centre.y() - kHandleSize / 2, kHandleSize, kHandleSize);
}

void TQelDesignSurface::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const std::vector<QWidget*> selection = Selection();
  // Grey handles mark a group, black ones a single control.
  const QColor colour = selection.size() > 1 ? QColor(Qt::darkGray) : QColor(Qt::black);
  for (QWidget* control : selection) {
    const std::vector<TQelGrabHandle> handles = HandlesOf(control);
    if (handles.empty()) {
      // A tab sheet shows that it is selected by a dotted outline.
      painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
      // A one pixel pen draws the right and bottom edges just outside the rectangle given, so it
      // is made one smaller to stay on the sheet.
      painter.drawRect(SurfaceRect(control).adjusted(0, 0, -1, -1));
      continue;
    }
    for (TQelGrabHandle handle : handles) painter.fillRect(HandleRect(control, handle), colour);
  }
}

// ---- mouse

void TQelDesignSurface::mousePressEvent(QMouseEvent* event) {
  // Without the focus the design keys wouldn't reach keyPressEvent.
  setFocus(Qt::MouseFocusReason);
  const QPoint point = event->position().toPoint();
  pressPoint_ = point;
  dragged_ = false;
  drag_ = Drag::None;
  dragStart_.clear();
  if (event->button() == Qt::RightButton) {
    QWidget* control = ControlAt(SurfaceToForm(point));
    // A right press on a selected control keeps the whole group, so the popup menu can act on all
    // of it.
    if (!IsSelected(control)) Select(control);
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  // A handle of a selected control is sized.
  for (QWidget* control : Selection())
    for (TQelGrabHandle handle : HandlesOf(control))
      if (HandleRect(control, handle).contains(point)) {
        // Handles are tried before the controls below, because they stick out over the edge and
        // may cover a neighbour. Only the control whose handle was hit is sized, even when several
        // are selected.
        drag_ = Drag::Resize;
        pressed_ = control;
        handle_ = handle;
        dragStart_.emplace_back(control, ToDesign(ParentRect(control)));
        return;
      }
  const QPoint formPoint = SurfaceToForm(point);
  // The margin around the form belongs to handles alone; any other press there does nothing.
  if (!form_->rect().contains(formPoint)) return;
  QWidget* control = ControlAt(formPoint);
  // A press on a tab shows its page, as the page-click handler does.
  if (auto* pages = qobject_cast<TQelPageControl*>(control)) {
    QTabBar* bar = pages->tabBar();
    const QPoint barPoint = bar->mapFrom(form_, formPoint);
    // A press beside the tabs gives -1 and changes no page. In either case the press goes on below
    // to select or move the page control itself.
    const int tab = bar->rect().contains(barPoint) ? bar->tabAt(barPoint) : -1;
    if (tab >= 0 && tab != pages->currentIndex()) pages->setCurrentIndex(tab);
  }
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  if (IsContainer(control)) {
    // The selection stays as it is until the release, when it is known whether this was a click or
    // a band.
    drag_ = Drag::Band;
    bandContainer_ = control;
    pressed_ = control;
    return;
  }
  if (shift) {
    ToggleSelection(control);
    return;
  }
  // Pressing an already selected control keeps the group, so that the drag moves all of it.
  if (!IsSelected(control)) Select(control);
  drag_ = Drag::Move;
  pressed_ = control;
  for (QWidget* selected : Selection())
    if (IsMovable(selected)) dragStart_.emplace_back(selected, ToDesign(ParentRect(selected)));
}

void TQelDesignSurface::mouseMoveEvent(QMouseEvent* event) {
  // Measured from the press and applied to the start rectangles, not from the last move, so
  // rounding to the grid can't add up during a drag.
  const QPoint delta = event->position().toPoint() - pressPoint_;
  // A press without movement is no drag. Once dragged, a return to the starting point must still
  // be applied, or the controls would stay one step off.
  if (drag_ == Drag::None || (delta.isNull() && !dragged_)) return;
  const int step = SnapToGrid ? GridStep : 1;
  switch (drag_) {
    case Drag::Move: {
      // The pressed control's corner snaps; the others keep their distance.
      auto primary = std::find_if(dragStart_.begin(), dragStart_.end(),
                                  [this](const auto& entry) { return entry.first.data() == pressed_.data(); });
      if (primary == dragStart_.end()) return;
      const TQelDesignRect moved = QelDragMove(primary->second, delta.x(), delta.y(), step);
      // The distance after snapping is given to the whole group. If the pressed control goes from
      // left 10 to 16, one that started at 33 lands on 39, whether or not that is on the grid.
      const int dx = moved.Left - primary->second.Left, dy = moved.Top - primary->second.Top;
      for (auto& [control, start] : dragStart_)
        if (control) SetParentRect(control, {start.Left + dx, start.Top + dy, start.Width, start.Height});
      dragged_ = true;
      break;
    }
    case Drag::Resize: {
      if (dragStart_.empty() || !dragStart_.front().first) return;
      SetParentRect(dragStart_.front().first, QelDragResize(dragStart_.front().second, handle_, delta.x(), delta.y(), step));
      dragged_ = true;
      break;
    }
    case Drag::Band:
      // Normalized, because the band may be drawn upwards or to the left.
      band_->setGeometry(QRect(pressPoint_, event->position().toPoint()).normalized());
      band_->show();
      dragged_ = true;
      break;
    case Drag::None: break;
  }
  update();
}

void TQelDesignSurface::mouseReleaseEvent(QMouseEvent* event) {
  const Drag drag = drag_;
  // Reset before any callback runs, so the drag is already over when listeners hear of it.
  drag_ = Drag::None;
  if (drag == Drag::Move || drag == Drag::Resize) {
    if (dragged_) Changed();
    return;
  }
  if (drag != Drag::Band || !bandContainer_) return;
  band_->hide();
  const QRect band = QRect(pressPoint_, event->position().toPoint()).normalized();
  const bool add = event->modifiers() & Qt::ShiftModifier;
  // Less than 3 pixels both ways counts as a click on the container: press and release on one
  // point give 1 x 1. A thin band of 2 x 40 still selects. With Shift a click leaves the selection
  // alone.
  if (band.width() < 3 && band.height() < 3) {
    if (!add) Select(bandContainer_);
    return;
  }
  std::vector<QWidget*> touched;
  // Touching is enough, a control needn't lie fully inside. Invisible children are left out, as
  // the user can't see what the band would catch.
  for (QWidget* child : DesignableChildren(bandContainer_))
    if (child->isVisible() && SurfaceRect(child).intersects(band)) touched.push_back(child);
  if (touched.empty()) {
    if (!add) Select(bandContainer_);
    return;
  }
  if (!add) selection_.clear();
  // The touched controls share one parent, so they can all join. With Shift and a selection from
  // another parent, the first of them replaces it and the rest follow.
  for (QWidget* child : touched) TakeIntoSelection(child, true);
  SelectionChanged();
}

// Qt sends this in place of the second press, so drag_ stays None and the release that follows
// does nothing.
void TQelDesignSurface::mouseDoubleClickEvent(QMouseEvent* event) {
  QWidget* control = ControlAt(SurfaceToForm(event->position().toPoint()));
  if (OnControlDblClick) OnControlDblClick(control);
}

void TQelDesignSurface::contextMenuEvent(QContextMenuEvent* event) {
  if (OnPopup) OnPopup(event->globalPos());
}

// ---- drops from the element palettes

bool TQelDesignSurface::AcceptsDrop(const QMimeData* data, const QPoint& surfacePoint) const {
  // The handler judges the data, the surface the place: a drop on the margin outside the form is
  // refused.
  return OnDragAccept && OnDragAccept(data) && form_ && form_->rect().contains(SurfaceToForm(surfacePoint));
}

void TQelDesignSurface::dragEnterEvent(QDragEnterEvent* event) {
  if (AcceptsDrop(event->mimeData(), event->position().toPoint()))
    event->acceptProposedAction();
  else
    event->ignore();
}

// Asked again on each move, since the pointer can leave the form after entering.
void TQelDesignSurface::dragMoveEvent(QDragMoveEvent* event) {
  if (AcceptsDrop(event->mimeData(), event->position().toPoint()))
    event->acceptProposedAction();
  else
    event->ignore();
}

void TQelDesignSurface::dropEvent(QDropEvent* event) {
  const QPoint point = event->position().toPoint();
  if (!AcceptsDrop(event->mimeData(), point) || !OnDrop) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // The handler gets form coordinates, not surface ones.
  OnDrop(event->mimeData(), SurfaceToForm(point));
}

// ---- keyboard and operations

void TQelDesignSurface::keyPressEvent(QKeyEvent* event) {
  // The surface's own keys come first; OnKey sees only those it didn't use, and the rest go to
  // QWidget.
  if (HandleDesignKey(event->key(), event->modifiers()) || (OnKey && OnKey(event->key(), event->modifiers()))) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool TQelDesignSurface::HandleDesignKey(int key, Qt::KeyboardModifiers modifiers) {
  // Drops other flags such as the keypad one, which arrow keys may carry and which would spoil the
  // exact comparisons below.
  const Qt::KeyboardModifiers mods = modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
  TQelKeyDirection direction{};
  bool arrow = true;
  switch (key) {
    case Qt::Key_Left: direction = TQelKeyDirection::Left; break;
    case Qt::Key_Right: direction = TQelKeyDirection::Right; break;
    case Qt::Key_Up: direction = TQelKeyDirection::Up; break;
    case Qt::Key_Down: direction = TQelKeyDirection::Down; break;
    default: arrow = false;
  }
  if (arrow && (mods == Qt::ControlModifier || mods == Qt::ShiftModifier)) {
    // With nothing selected the key counts as unused and is still offered to OnKey.
    if (selection_.empty()) return false;
    if (mods == Qt::ControlModifier)
      KeyMoveSelection(direction);
    else
      KeyResizeSelection(direction);
    return true;
  }
  if (key == Qt::Key_F && mods == Qt::ControlModifier) {
    Select(form_);
    return true;
  }
  if ((key == Qt::Key_M && mods == Qt::ControlModifier) ||
      (key == Qt::Key_F && mods == (Qt::ControlModifier | Qt::ShiftModifier))) {
    QInputDialog box(this);
    box.setWindowTitle(QStringLiteral("Suche Formularelement"));
    box.setLabelText(QStringLiteral("Elementname"));
    box.setTextValue(QString());
    // Names are compared as ANSI strings, so the typed text is converted first. The key counts as
    // used even if the box is cancelled.
    if (QelExecDialog(box) == QDialog::Accepted) FindAndSelect(QelQStringToAnsi(box.textValue()));
    return true;
  }
  return false;
}

// Finds the first control whose name matches exactly, letter case included, at any depth of the
// form. An empty name goes straight to the message and leaves the selection as it was.
bool TQelDesignSurface::FindAndSelect(const std::string& name) {
  QWidget* found = nullptr;
  if (!name.empty())
    for (QWidget* w : form_->findChildren<QWidget*>())
      if (QelMaskControlOf(w) != nullptr && NameOf(w) == name) {
        found = w;
        break;
      }
  if (found == nullptr) {
    QelMessageBox(this, QStringLiteral("Element nicht gefunden"), QStringLiteral("Information"), mbOK, miInformation);
    update();
    return false;
  }
  // The sheets holding it are shown, the innermost first.
  for (QWidget* w = found; w != nullptr && w != form_; w = w->parentWidget())
    if (auto* sheet = qobject_cast<TQelTabSheet*>(w))
      for (QWidget* up = sheet->parentWidget(); up != nullptr && up != form_; up = up->parentWidget())
        if (auto* pages = qobject_cast<TQelPageControl*>(up)) {
          // The search climbs from the sheet to the nearest page control, because other widgets
          // may lie between them. Only that one is switched; outer ones get their turn as the
          // outer loop climbs on.
          pages->setCurrentWidget(sheet);
          break;
        }
  selection_.clear();
  Select(found);
  SelectionChanged();
  return true;
}

void TQelDesignSurface::AlignSelection(TQelAlignCommand command) {
  std::vector<QWidget*> controls;
  for (QWidget* control : Selection())
    if (IsMovable(control)) controls.push_back(control);
  // Aligning needs at least two movable controls; the form and tab sheets don't count.
  if (controls.size() < 2) return;
  std::vector<TQelDesignRect> rects;
  for (QWidget* control : controls) rects.push_back(ToDesign(ParentRect(control)));
  const std::vector<TQelDesignRect> before = rects;
  QelAlignRects(command, rects);
  // Controls that are already aligned cause no change report.
  if (rects == before) return;
  // Both lists keep the same order, so each result goes back to the control it was taken from.
  for (size_t i = 0; i < controls.size(); ++i) SetParentRect(controls[i], rects[i]);
  Changed();
}

void TQelDesignSurface::KeyMoveSelection(TQelKeyDirection direction) {
  const int step = QelKeyStep(SnapToGrid, GridStep);
  bool moved = false;
  for (QWidget* control : Selection())
    if (IsMovable(control)) {
      SetParentRect(control, QelKeyMove(ToDesign(ParentRect(control)), direction, step));
      moved = true;
    }
  // One report for the whole group, and none when nothing in the selection can be moved, as when
  // only the form is selected.
  if (moved) Changed();
}

// Unlike moving, sizing by key also works on the form.
void TQelDesignSurface::KeyResizeSelection(TQelKeyDirection direction) {
  const int step = QelKeyStep(SnapToGrid, GridStep);
  bool sized = false;
  for (QWidget* control : Selection())
    if (control == form_ || IsMovable(control)) {
      SetParentRect(control, QelKeyResize(ToDesign(ParentRect(control)), direction, step));
      sized = true;
    }
  if (sized) Changed();
}
