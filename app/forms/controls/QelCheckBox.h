// The check box of yes/no fields: a box with its caption placed left,
// centred or right inside the control, bound to a Boolean field
// (TQelDBCheckBox) or unbound (TQelCheckBox, also the data grid's
// in-place editor made by TQelCheckBoxProperties).
#pragma once

#include <QCheckBox>

#include "app/forms/controls/QelInputControl.h"

// Opens the yes/no control to Qt's property system, the form's inspector, the script language and
// the mask's elements, all working on the same state. The inner box itself holds the caption and
// the checked state, so there is no second copy to keep in step. Texts are kept as ANSI strings,
// and the accessors ending in Q convert them for Qt. Whether the control is bound is settled once,
// by the constructor its class uses, and decides how clicks and script writes are handled.
class TQelCheckBox : public TQelInputControl<QWidget> {
  Q_OBJECT
  Q_PROPERTY(QString QelName READ QelNameQ WRITE SetQelNameQ)
  Q_PROPERTY(QString ElementType READ ElementTypeQ)
  Q_PROPERTY(QelControls::TAlignment Alignment READ Alignment WRITE SetAlignment)
  Q_PROPERTY(QString Caption READ CaptionQ WRITE SetCaptionQ)
  Q_PROPERTY(uint Color READ ColorValue WRITE SetColorValue)
  Q_PROPERTY(uint ColorFocused READ ColorFocusedValue WRITE SetColorFocusedValue)
  Q_PROPERTY(QString DataField READ DataFieldQ WRITE SetDataFieldQ)
  Q_PROPERTY(QString Constraint READ ConstraintQ WRITE SetConstraintQ)
  Q_PROPERTY(QString EnableCondition READ EnableConditionQ WRITE SetEnableConditionQ)
  Q_PROPERTY(bool EnableNewOnly READ GetEnableNewOnly WRITE SetEnableNewOnly)
  Q_PROPERTY(QString ErrorMessage READ ErrorMessageQ WRITE SetErrorMessageQ)
  Q_PROPERTY(QString Preset READ PresetQ WRITE SetPresetQ)
  Q_PROPERTY(QString OnChangeAction READ OnChangeActionQ WRITE SetOnChangeActionQ)
  Q_PROPERTY(QString OnDblClickAction READ OnDblClickActionQ WRITE SetOnDblClickActionQ)
  Q_PROPERTY(QString OnEnterAction READ OnEnterActionQ WRITE SetOnEnterActionQ)
  Q_PROPERTY(QString OnExitAction READ OnExitActionQ WRITE SetOnExitActionQ)
  Q_PROPERTY(QString Font READ FontTextQ)
  Q_PROPERTY(int FontNo READ GetFontNo WRITE SetFontNo)
  Q_PROPERTY(QelControls::TQelFrameType FrameType READ GetFrameType WRITE SetFrameType)
  Q_PROPERTY(QelControls::TAnchors Anchors READ Anchors WRITE SetAnchors)
  Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
  Q_PROPERTY(bool Visible READ IsShown WRITE setVisible)
  Q_PROPERTY(bool ReadOnly READ EditReadOnly WRITE SetEditReadOnly)
  Q_PROPERTY(int Left READ x WRITE SetLeft)
  Q_PROPERTY(int Top READ y WRITE SetTop)
  Q_PROPERTY(int Width READ width WRITE SetWidth)
  Q_PROPERTY(int Height READ height WRITE SetHeight)

 public:
  // Creates the unbound control; the bound class goes through the protected constructor instead.
  explicit TQelCheckBox(const TQelControlRequest& request) : TQelCheckBox(request, false) {}

  // The bound class clones into a bound control.
  QWidget* Clone(IQelFormHost* owner) override;
  std::unique_ptr<TQelMaskElement> CreateMaskElement() override;
  // Ignores an element that is not an input field.
  void ReadProperties(const TQelMaskElement& element) override;
  // Takes the pointer by reference because it may replace the element; don't keep a reference to
  // the old one unless it is known to be a TQelYesNoField.
  void WriteProperties(std::unique_ptr<TQelMaskElement>& element) override;
  void GetElementType(std::string& name) override { name = "CheckBox"; }
  void SetQelName(const std::string& name) override;
  void ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call, uint8_t flag) override;

  bool EditPropertyInDialog(const std::string& name, bool& doDefault) override;
  bool HasPropertyDialog(const std::string& name, bool& hasDialog) override;
  uint8_t GetPropertyEditorKind(const std::string& name) override;
  void GetPropertyValue(const std::string& name, std::string& value) override;
  std::vector<std::string> GetPropertyValues(const std::string& name) override;
  bool IsPropertyVisible(const std::string& name) override;
  bool SetPropertyValue(const std::string& name, const std::string& value) override;

  QCheckBox* Box() const { return box_; }
  // Reads the box, not the field: after a click on a bound box this is already the new state while
  // the field still has the old one.
  bool Checked() const { return box_->isChecked(); }
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  bool Transparent() const { return transparent_; }
  QString CaptionQ() const { return box_->text(); }
  void SetCaptionQ(const QString& caption);
  std::string CaptionText() const { return QelQStringToAnsi(box_->text()); }
  // Goes through SetCaptionQ, so the box is placed again for the new text.
  void SetCaptionText(const std::string& caption) { SetCaptionQ(QelAnsiToQString(caption)); }

  uint ColorFocusedValue() { return GetColorFocused(); }
  void SetColorFocusedValue(uint value) { SetColorFocused(value); }
  QString DataFieldQ() { return QelAnsiToQString(dataField_); }
  // Uses SetDataField, as reading an element does, while the setters for the texts below only
  // store their string.
  void SetDataFieldQ(const QString& name) { SetDataField(QelQStringToAnsi(name)); }
  QString ConstraintQ() { return QelAnsiToQString(constraint_); }
  void SetConstraintQ(const QString& text) { constraint_ = QelQStringToAnsi(text); }
  QString EnableConditionQ() { return QelAnsiToQString(enableCondition_); }
  void SetEnableConditionQ(const QString& text) { enableCondition_ = QelQStringToAnsi(text); }
  QString ErrorMessageQ() { return QelAnsiToQString(errorMessage_); }
  void SetErrorMessageQ(const QString& text) { errorMessage_ = QelQStringToAnsi(text); }
  QString PresetQ() { return QelAnsiToQString(preset_); }
  void SetPresetQ(const QString& text) { preset_ = QelQStringToAnsi(text); }
  QString OnChangeActionQ() { return QelAnsiToQString(onChange_); }
  void SetOnChangeActionQ(const QString& text) { onChange_ = QelQStringToAnsi(text); }
  QString OnDblClickActionQ() { return QelAnsiToQString(onDblClick_); }
  void SetOnDblClickActionQ(const QString& text) { onDblClick_ = QelQStringToAnsi(text); }
  QString OnEnterActionQ() { return QelAnsiToQString(onEnter_); }
  void SetOnEnterActionQ(const QString& text) { onEnter_ = QelQStringToAnsi(text); }
  QString OnExitActionQ() { return QelAnsiToQString(onExit_); }
  void SetOnExitActionQ(const QString& text) { onExit_ = QelQStringToAnsi(text); }

 protected:
  TQelCheckBox(const TQelControlRequest& request, bool bound);
  // Limits binding to Boolean fields: of a table with an integer, a Boolean and a string field,
  // the inspector offers just the Boolean one.
  bool FieldTypeSuits(TVlnDataType type) override { return type == dtBoolean; }
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Has to follow each change of caption, alignment or size; it reads all three afresh.
  void PlaceBox();
  // Copies the field into the box, and never the other way.
  void ShowField();
  // Runs after the box has already changed, so it either confirms the new state or takes it back.
  void UserToggled();

  // A child of this widget, which Qt deletes with it. It is made in the constructor and not
  // replaced, so it needs no null checks.
  QCheckBox* box_;
  // Affects only where the box sits; the caption stays on the same side of its box.
  TAlignment alignment_ = taLeftJustify;
  bool showing_ = false;
};

class TQelDBCheckBox : public TQelCheckBox {
  Q_OBJECT
 public:
  // Differs from the base class just in passing true for bound.
  explicit TQelDBCheckBox(const TQelControlRequest& request);
};

// Makes the unbound check box as the data grid's in-place editor.
class TQelCheckBoxProperties {
 public:
  // The editor is unbound, so a click does not touch a record; it changes the box and is reported
  // through NotifyChange.
  static QWidget* CreateEditor(const TQelControlRequest& request) { return new TQelCheckBox(request); }
};

// Enters both class names; call it before a form is built, as the factory makes controls by these
// names.
void QelRegisterCheckBoxClasses();
