// The design surface: our run-time designer over a live data window.
//
// The surface is a transparent sibling above the data window (same parent,
// raised, covering the window and a margin for its grab handles) and takes
// every mouse press while the form is designed, so the form's controls
// never see them.  It keeps the selection, draws the grab handles and
// moves and sizes controls with the mouse and the keyboard.
//
// Invariants:
// - The selection holds siblings only: controls of one parent, or the data
//   window alone, or one tab sheet alone.  Controls parked off the form
//   (top below -999) are never selected.
// - A move or size never changes a control's parent; moves and sizes snap
//   in the parent's coordinates while snapping is on.
// - The data window never moves; it is sized by its right, bottom and
//   bottom-right handles only.  A tab sheet has no handles and never moves.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "app/designers/model/form/QelFormDesignRules.h"

class QMimeData;
class QRubberBand;

class TQelDesignSurface : public QWidget {
  Q_OBJECT

 public:
  // The surface over the form (which must have a parent widget).
  explicit TQelDesignSurface(QWidget* form);
  ~TQelDesignSurface() override;

  QWidget* Form() const { return form_; }

  // ---- selection
  std::vector<QWidget*> Selection() const;
  bool IsSelected(QWidget* control) const;
  void ClearSelection();
  // Selects the control alone (or adds it when `add`; a control of another
  // parent starts a new selection).  Parked controls are refused.
  void Select(QWidget* control, bool add = false);
  void ToggleSelection(QWidget* control);
  // The controls as the new selection, taken as Select(control, true) takes
  // them one after another; the change is told once.
  void SelectControls(const std::vector<QWidget*>& controls);
  // The form control under a point of the form (inner widgets count as the
  // control they belong to); the form itself on empty space.
  QWidget* ControlAt(const QPoint& formPoint) const;
  // The form controls directly inside a container that can be selected.
  std::vector<QWidget*> DesignableChildren(QWidget* container) const;

  // ---- grid
  bool SnapToGrid = true;
  int GridStep = 8;

  // ---- grab handles
  static constexpr int kHandleSize = 5;
  // The handles a selected control offers.
  std::vector<TQelGrabHandle> HandlesOf(QWidget* control) const;
  // A control's rectangle and a handle's square in the surface.
  QRect SurfaceRect(QWidget* control) const;
  QRect HandleRect(QWidget* control, TQelGrabHandle handle) const;
  QPoint FormToSurface(const QPoint& formPoint) const;

  // ---- operations on the selection (each reports OnChange when it changed
  // something)
  void AlignSelection(TQelAlignCommand command);
  void KeyMoveSelection(TQelKeyDirection direction);
  void KeyResizeSelection(TQelKeyDirection direction);
  // Ctrl/Shift with arrows, Ctrl+F, Ctrl+M and Ctrl+Shift+F; true when the
  // key was the designer's.
  bool HandleDesignKey(int key, Qt::KeyboardModifiers modifiers);
  // Looks for a control by name: found, its tab sheets become the active
  // pages from the inside out and it is selected; else the information box.
  bool FindAndSelect(const std::string& name);

  // ---- events
  std::function<void()> OnChange;
  std::function<void()> OnSelectionChanged;
  std::function<void(QWidget* control)> OnControlDblClick;
  // The pop-up at a point of the surface.
  std::function<void(const QPoint& globalPoint)> OnPopup;
  // Keys the surface does not take (the window's shortcuts).
  std::function<bool(int key, Qt::KeyboardModifiers modifiers)> OnKey;
  // Drags over the form: accepted while OnDragAccept says so for the data;
  // a drop hands the data and the point in the form's coordinates.
  std::function<bool(const QMimeData* data)> OnDragAccept;
  std::function<void(const QMimeData* data, const QPoint& formPoint)> OnDrop;

  // Follows the form's geometry (after the form was resized or moved).
  void Track();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  enum class Drag { None, Move, Resize, Band };
  bool AcceptsDrop(const QMimeData* data, const QPoint& surfacePoint) const;
  QPoint SurfaceToForm(const QPoint& surfacePoint) const;
  bool IsContainer(QWidget* widget) const;
  bool IsMovable(QWidget* control) const;
  // Select's rule without telling of the change; true when it changed the
  // selection.
  bool TakeIntoSelection(QWidget* control, bool add);
  void Changed();
  void SelectionChanged();
  QRect ParentRect(QWidget* control) const;
  void SetParentRect(QWidget* control, const TQelDesignRect& rect);

  QPointer<QWidget> form_;
  std::vector<QPointer<QWidget>> selection_;
  Drag drag_ = Drag::None;
  QPoint pressPoint_;
  QPointer<QWidget> pressed_;
  QPointer<QWidget> bandContainer_;
  TQelGrabHandle handle_ = TQelGrabHandle::LeftTop;
  std::vector<std::pair<QPointer<QWidget>, TQelDesignRect>> dragStart_;
  bool dragged_ = false;
  QRubberBand* band_ = nullptr;
};

// The margin the surface keeps around the form for the handles.
constexpr int kQelSurfaceMargin = 6;
