// The first companion of every form control: the state all controls share
// (the language name, the font number, the six host callbacks, the handlers
// hosts install, the anchors, the own colour of controls without a style)
// and the operations of IQelMaskControl that are the same for all classes.
// The control owns its companion and forwards to it what it does not answer
// itself; the companion never owns the control.
//
// Invariant: the control's objectName is QelMakeIdentifier(QelName), with
// the first free number appended when another control of the owner has it
// already (ignoring case).
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <memory>
#include <string>

#include "app/forms/controls/QelMaskControl.h"

class QWidget;
class IQelStyledEdit;

class TQelMaskControlImpl {
 public:
  // A windowless control (timer, line) has no focus events.
  TQelMaskControlImpl(QWidget* control, IQelFormHost* owner, bool windowed = true);
  ~TQelMaskControlImpl();
  TQelMaskControlImpl(const TQelMaskControlImpl&) = delete;
  TQelMaskControlImpl& operator=(const TQelMaskControlImpl&) = delete;

  QWidget* Control() const { return control_; }
  IQelFormHost* Owner() const { return owner_; }
  bool Windowed() const { return windowed_; }

  void GetQelName(std::string& name) const { name = qelName_; }
  const std::string& QelName() const { return qelName_; }
  void SetQelName(const std::string& name);
  int32_t GetFontNo() const { return fontNo_; }
  void SetFontNo(int32_t value) { fontNo_ = value; }

  QFont GetFont() const;
  void SetFont(const QFont& font);
  TColor GetColor() const;
  void SetColor(TColor value);
  TColor GetColorFocused() const;
  void SetColorFocused(TColor value);
  bool GetQelEnabled() const { return true; }
  void SetQelEnabled(bool value);

  void SetOnClick(TQelNotifyEvent handler) { onClick_ = std::move(handler); }
  TQelNotifyEvent GetOnClick() const { return onClick_; }
  void SetOnDblClick(TQelNotifyEvent handler) { onDblClick_ = std::move(handler); }
  TQelNotifyEvent GetOnDblClick() const { return onDblClick_; }
  void SetOnChange(TQelNotifyEvent handler) { onChange_ = std::move(handler); }
  // The user changed the control's value: its change handler runs.  A
  // program's writes are no change of the user's, so an action that sets
  // its own control does not run itself again.
  void NotifyChange();
  void SetOnEnter(TQelNotifyEvent handler);
  TQelNotifyEvent GetOnEnter() const { return onEnter_; }
  void SetOnExit(TQelNotifyEvent handler);
  TQelNotifyEvent GetOnExit() const { return onExit_; }

  // The anchors keep the control's distances to the parent's edges named
  // when the parent is resized: each resize of the parent moves or
  // stretches the control by the change.
  TAnchors GetAnchors() const { return anchors_; }
  void SetAnchors(TAnchors anchors);

  TQelValueListProvider ValueListProvider;
  TQelNewMacroCreator NewMacroCreator;
  TQelFormulaAssistant FormulaAssistant;
  TQelTextEditor TextEditor;
  TQelPropertyNotify ActionChanged;
  TQelPropertyNotify PropertyChanged;

  // From the event filter.
  bool HandleEvent(QObject* watched, QEvent* event);

 private:
  IQelStyledEdit* Styled() const;
  void MeasureAnchors();
  void ParentResized();

  class Filter;
  QWidget* control_;
  IQelFormHost* owner_;
  bool windowed_;
  std::string qelName_;
  int32_t fontNo_ = 0;
  TColor color_ = kQelNoColor;
  TQelNotifyEvent onClick_, onDblClick_, onChange_, onEnter_, onExit_;
  TAnchors anchors_ = TAnchors(akLeft | akTop);
  QPointer<QWidget> anchorParent_;
  QSize anchorParentSize_;
  bool pressed_ = false;
  std::unique_ptr<QObject> filter_;
};
