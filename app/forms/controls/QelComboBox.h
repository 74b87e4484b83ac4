// The combo box of forms: a drop-down editor whose list is a value list of
// "name=value" entries or plain values, the values of an enumeration field
// or the two values of a Boolean field.  In list-only style (exclusive) an
// entry's name is what the field stores and its value what the user sees;
// in additional style any text may be typed and texts pass unchanged.
// TQelDBComboBox binds to a field; TQelComboBox keeps DataField as a name
// (and is the data grid's in-place editor made by TQelComboBoxProperties).
//
// Invariant: the drop-down's items are the entries' values (the whole entry
// where it has no name), rebuilt whenever the list changes.
#pragma once

#include <QComboBox>
#include <QStringList>

#include "app/forms/controls/QelInputControl.h"

class TQelComboBox : public TQelInputControl<QComboBox> {
  Q_OBJECT
  Q_PROPERTY(QString QelName READ QelNameQ WRITE SetQelNameQ)
  Q_PROPERTY(QString ElementType READ ElementTypeQ)
  Q_PROPERTY(QelControls::TAlignment Alignment READ Alignment WRITE SetAlignment)
  Q_PROPERTY(QStringList ValueList READ ValueListQ WRITE SetValueListQ)
  Q_PROPERTY(TQelValueListMode ValueListMode READ ValueListMode WRITE SetValueListMode)
  Q_PROPERTY(QString Pattern READ PatternQ WRITE SetPatternQ)
  Q_PROPERTY(QString MinValue READ MinValueQ WRITE SetMinValueQ)
  Q_PROPERTY(QString MaxValue READ MaxValueQ WRITE SetMaxValueQ)
  Q_PROPERTY(QString DefaultValue READ DefaultValueQ WRITE SetDefaultValueQ)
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
  enum TQelValueListMode : uint8_t { vlmAdditional, vlmExclusive };
  Q_ENUM(TQelValueListMode)

  explicit TQelComboBox(const TQelControlRequest& request) : TQelComboBox(request, false) {}

  QWidget* Clone(IQelFormHost* owner) override;
  std::unique_ptr<TQelMaskElement> CreateMaskElement() override;
  void ReadProperties(const TQelMaskElement& element) override;
  void WriteProperties(std::unique_ptr<TQelMaskElement>& element) override;
  void GetElementType(std::string& name) override { name = "ComboBox"; }
  void SetDataField(const std::string& name) override;
  void SetColor(TColor value) override;
  void SetColorFocused(TColor value) override;
  void SetFrameType(TQelFrameType value) override;
  void SetEditReadOnly(bool value) override;
  void GetMinValue(std::string& text) override { text = minValue_; }
  void SetMinValue(const std::string& text) override { minValue_ = text; }
  void GetMaxValue(std::string& text) override { text = maxValue_; }
  void SetMaxValue(const std::string& text) override { maxValue_ = text; }
  void GetPattern(std::string& text) override { text = pattern_; }
  void SetPattern(const std::string& text) override;
  void ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call, uint8_t flag) override;

  bool EditPropertyInDialog(const std::string& name, bool& doDefault) override;
  bool HasPropertyDialog(const std::string& name, bool& hasDialog) override;
  uint8_t GetPropertyEditorKind(const std::string& name) override;
  void GetPropertyValue(const std::string& name, std::string& value) override;
  std::vector<std::string> GetPropertyValues(const std::string& name) override;
  bool IsPropertyVisible(const std::string& name) override;
  bool SetPropertyValue(const std::string& name, const std::string& value) override;

  // Entries "name=value" or plain values (8-bit texts).
  const std::vector<std::string>& ValueList() const { return valueList_; }
  void SetValueList(const std::vector<std::string>& entries);
  TQelValueListMode ValueListMode() const { return mode_; }
  void SetValueListMode(TQelValueListMode mode);
  bool FieldValueList() const { return fieldValueList_; }
  // The list from the bound field's type; never raises, a field that
  // cannot be looked up leaves list and items as they were.
  void LoadValueList();
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  // The text the user sees, and setting it as a user's choice would.
  std::string ShownText() const { return QelQStringToAnsi(currentText()); }
  void SetShownText(const std::string& text);
  // The field's value as shown, and the shown text as stored (the grid's
  // cell editor stores as the bound control does).
  std::string DisplayValue(const std::string& stored) const;
  std::string StoreValue(const std::string& shown) const;

  QStringList ValueListQ() const;
  void SetValueListQ(const QStringList& entries);
  QString PatternQ() const { return QelAnsiToQString(pattern_); }
  void SetPatternQ(const QString& text) { SetPattern(QelQStringToAnsi(text)); }
  QString MinValueQ() const { return QelAnsiToQString(minValue_); }
  void SetMinValueQ(const QString& text) { minValue_ = QelQStringToAnsi(text); }
  QString MaxValueQ() const { return QelAnsiToQString(maxValue_); }
  void SetMaxValueQ(const QString& text) { maxValue_ = QelQStringToAnsi(text); }
  QString DefaultValueQ() const { return QelAnsiToQString(defaultValue_); }
  void SetDefaultValueQ(const QString& text) { defaultValue_ = QelQStringToAnsi(text); }
  uint ColorFocusedValue() { return GetColorFocused(); }
  void SetColorFocusedValue(uint value) { SetColorFocused(value); }
  QString DataFieldQ() { return QelAnsiToQString(dataField_); }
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
  TQelComboBox(const TQelControlRequest& request, bool bound);
  bool FieldTypeSuits(TVlnDataType type) override { return type != dtBlob; }
  // The focused style's colour while the editor has the focus.
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void FillItems();
  bool NamesApply() const;
  void ShowField();
  void StoreIntoField();
  void ShowText(const std::string& text);
  void UserChanged();
  void ApplyLook();
  // The edit mask of Pattern on the line edit, while there is one.
  void ApplyPattern();
  TVlnDataType BoundFieldType();

  std::vector<std::string> valueList_;
  TQelValueListMode mode_ = vlmAdditional;
  bool fieldValueList_ = false;
  TAlignment alignment_ = taLeftJustify;
  std::string pattern_, minValue_, maxValue_, defaultValue_;
};

class TQelDBComboBox : public TQelComboBox {
  Q_OBJECT
 public:
  explicit TQelDBComboBox(const TQelControlRequest& request);
};

// Makes the unbound combo box as the data grid's in-place editor.
class TQelComboBoxProperties {
 public:
  static QWidget* CreateEditor(const TQelControlRequest& request) { return new TQelComboBox(request); }
};

void QelRegisterComboBoxClasses();
