// The input field of forms: a line edit (or, for several lines, a plain
// text edit whose Up and Down keep the character column) with the edit
// mask, the password echo, the date and time hot keys, the display format
// of floating-point fields and the validation and action texts the data
// window evaluates.  TQelDBEdit binds to a field; TQelEdit keeps DataField
// as a name only and is the data grid's in-place editor
// (TQelEditProperties).
#pragma once

#include <array>

#include <QLineEdit>
#include <QPlainTextEdit>

#include "app/forms/controls/QelInputControl.h"

// The multi-line inner editor: no horizontal scrolling; Up and Down move
// to the same column of the line before or after, or to its end when it
// is shorter, and do nothing in the first or last line.
class TQelScrollableInnerEdit : public QPlainTextEdit {
 public:
  explicit TQelScrollableInnerEdit(QWidget* parent);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

#define QEL_EDIT_TEXT_PROPERTY(Name, member)                     \
  QString Name##Q() { return QelAnsiToQString(member); }          \
  void Set##Name##Q(const QString& text) { member = QelQStringToAnsi(text); }

class TQelEdit : public TQelInputControl<QWidget> {
  Q_OBJECT
  Q_PROPERTY(QString QelName READ QelNameQ WRITE SetQelNameQ)
  Q_PROPERTY(QString ElementType READ ElementTypeQ)
  Q_PROPERTY(QelControls::TAlignment Alignment READ Alignment WRITE SetAlignment)
  Q_PROPERTY(QString AutoEntry READ AutoEntryQ WRITE SetAutoEntryQ)
  Q_PROPERTY(uint Color READ ColorValue WRITE SetColorValue)
  Q_PROPERTY(uint ColorFocused READ ColorFocusedValue WRITE SetColorFocusedValue)
  Q_PROPERTY(QString Constraint READ ConstraintQ WRITE SetConstraintQ)
  Q_PROPERTY(QString DataField READ DataFieldQ WRITE SetDataFieldQ)
  Q_PROPERTY(int DecNum READ DecNum WRITE SetValueByte)
  Q_PROPERTY(bool EnableNewOnly READ GetEnableNewOnly WRITE SetEnableNewOnly)
  Q_PROPERTY(QString EnableCondition READ EnableConditionQ WRITE SetEnableConditionQ)
  Q_PROPERTY(QString ErrorMessage READ ErrorMessageQ WRITE SetErrorMessageQ)
  Q_PROPERTY(QString Font READ FontTextQ)
  Q_PROPERTY(int FontNo READ GetFontNo WRITE SetFontNo)
  Q_PROPERTY(QelControls::TQelFrameType FrameType READ GetFrameType WRITE SetFrameType)
  Q_PROPERTY(int LineCount READ LineCount WRITE SetValueByte)
  Q_PROPERTY(QString MaxValue READ MaxValueQ WRITE SetMaxValueQ)
  Q_PROPERTY(QString MinValue READ MinValueQ WRITE SetMinValueQ)
  Q_PROPERTY(QString OnChangeAction READ OnChangeActionQ WRITE SetOnChangeActionQ)
  Q_PROPERTY(QString OnClickAction READ OnClickActionQ WRITE SetOnClickActionQ)
  Q_PROPERTY(QString OnDblClickAction READ OnDblClickActionQ WRITE SetOnDblClickActionQ)
  Q_PROPERTY(QString OnEnterAction READ OnEnterActionQ WRITE SetOnEnterActionQ)
  Q_PROPERTY(QString OnExitAction READ OnExitActionQ WRITE SetOnExitActionQ)
  Q_PROPERTY(bool Password READ Password WRITE SetPassword)
  Q_PROPERTY(QString Pattern READ PatternQ WRITE SetPatternQ)
  Q_PROPERTY(QString Preset READ PresetQ WRITE SetPresetQ)
  Q_PROPERTY(bool QelEnabled READ GetQelEnabled WRITE SetQelEnabled)
  Q_PROPERTY(QelControls::TAnchors Anchors READ Anchors WRITE SetAnchors)
  Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
  Q_PROPERTY(bool Visible READ IsShown WRITE setVisible)
  Q_PROPERTY(int Left READ x WRITE SetLeft)
  Q_PROPERTY(int Top READ y WRITE SetTop)
  Q_PROPERTY(int Width READ width WRITE SetWidth)
  Q_PROPERTY(int Height READ height WRITE SetHeight)

 public:
  explicit TQelEdit(const TQelControlRequest& request) : TQelEdit(request, false) {}
  ~TQelEdit() override;

  // ---- IQelMaskControl
  QWidget* Clone(IQelFormHost* owner) override;
  std::unique_ptr<TQelMaskElement> CreateMaskElement() override;
  void ReadProperties(const TQelMaskElement& element) override;
  void WriteProperties(std::unique_ptr<TQelMaskElement>& element) override;
  void GetElementType(std::string& name) override { name = "Edit"; }
  void SetQelName(const std::string& name) override;
  void SetFrameType(TQelFrameType value) override;
  void SetFont(const QFont& font) override;
  bool GetQelEnabled() override { return !EditReadOnly(); }
  void SetQelEnabled(bool value) override { SetEditReadOnly(!value); }
  void SetEditReadOnly(bool value) override;
  void SetDataField(const std::string& name) override;
  void GetMinValue(std::string& text) override { text = minValue_; }
  void SetMinValue(const std::string& text) override { minValue_ = text; }
  void GetMaxValue(std::string& text) override { text = maxValue_; }
  void SetMaxValue(const std::string& text) override { maxValue_ = text; }
  void GetPattern(std::string& text) override { text = pattern_; }
  void SetPattern(const std::string& text) override;
  void ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call, uint8_t flag) override;

  // ---- IQelInspectable
  bool EditPropertyInDialog(const std::string& name, bool& doDefault) override;
  bool HasPropertyDialog(const std::string& name, bool& hasDialog) override;
  uint8_t GetPropertyEditorKind(const std::string& name) override;
  void GetPropertyValue(const std::string& name, std::string& value) override;
  std::vector<std::string> GetPropertyValues(const std::string& name) override;
  bool IsPropertyVisible(const std::string& name) override;
  bool IsPropertyReadOnly(const std::string& name) override;
  bool SetPropertyValue(const std::string& name, const std::string& value) override;

  bool MultiLine() const { return memo_ != nullptr; }
  // The inner editor: a QLineEdit, or the multi-line editor.
  QWidget* InnerEdit() const { return line_ != nullptr ? static_cast<QWidget*>(line_) : memo_; }
  QLineEdit* LineEdit() const { return line_; }
  TQelScrollableInnerEdit* MultiLineEdit() const { return memo_; }
  QString ShownText() const;
  void SetShownText(const QString& text);
  // The text shown for a field value: a floating-point field with DecNum
  // decimals, a time field as hours and minutes.
  QString GetDisplayText(const QString& text);
  // The display format DecNum gave the bound floating-point field.
  const std::string& FieldDisplayFormat() const { return displayFormat_; }

  int DecNum();
  int LineCount();
  // DecNum and LineCount share one byte.
  void SetValueByte(int value);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  bool Password() const { return line_ != nullptr && line_->echoMode() == QLineEdit::Password; }
  void SetPassword(bool value);
  // The height of the text area inside the border.
  int GetContentHeight() const { return InnerEdit()->height(); }
  // The height rule with LineCount text lines.
  void AdjustHeight();

  uint ColorFocusedValue() { return GetColorFocused(); }
  void SetColorFocusedValue(uint value) { SetColorFocused(value); }
  QString DataFieldQ() { return QelAnsiToQString(dataField_); }
  void SetDataFieldQ(const QString& name) { SetDataField(QelQStringToAnsi(name)); }
  QString PatternQ() { return QelAnsiToQString(pattern_); }
  void SetPatternQ(const QString& text) { SetPattern(QelQStringToAnsi(text)); }
  QEL_EDIT_TEXT_PROPERTY(AutoEntry, autoEntry_)
  QEL_EDIT_TEXT_PROPERTY(Constraint, constraint_)
  QEL_EDIT_TEXT_PROPERTY(EnableCondition, enableCondition_)
  QEL_EDIT_TEXT_PROPERTY(ErrorMessage, errorMessage_)
  QEL_EDIT_TEXT_PROPERTY(MaxValue, maxValue_)
  QEL_EDIT_TEXT_PROPERTY(MinValue, minValue_)
  QEL_EDIT_TEXT_PROPERTY(Preset, preset_)
  QEL_EDIT_TEXT_PROPERTY(OnChangeAction, onChange_)
  QEL_EDIT_TEXT_PROPERTY(OnClickAction, onClick_)
  QEL_EDIT_TEXT_PROPERTY(OnDblClickAction, onDblClick_)
  QEL_EDIT_TEXT_PROPERTY(OnEnterAction, onEnter_)
  QEL_EDIT_TEXT_PROPERTY(OnExitAction, onExit_)

 protected:
  TQelEdit(const TQelControlRequest& request, bool bound);
  bool FieldTypeSuits(TVlnDataType type) override { return type != dtBlob; }
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  TVlnDataType BoundFieldType();
  void PlaceInner();
  void ShowField();
  // Before a key changes the text: a bound edit puts its data set into
  // editing (automatic editing or a record being inserted); false when the
  // text may not change.
  bool BeginUserEdit();
  void UserEdited();
  // The date and time keys; true when the key was consumed.
  bool HandleHotKey(const QString& key);
  void StoreHotKeyValue(const QString& value);

  QLineEdit* line_ = nullptr;
  TQelScrollableInnerEdit* memo_ = nullptr;
  uint8_t valueByte_ = 1;
  TAlignment alignment_ = taLeftJustify;
  std::string minValue_, maxValue_, pattern_, displayFormat_;
  bool showing_ = false;
  bool autoNumber_ = false;
  // The kinds of the change, double-click, enter and exit actions as read:
  // the edit writes only their texts.
  std::array<int32_t, 4> actionKinds_{1, 1, 1, 1};
};

class TQelDBEdit : public TQelEdit {
  Q_OBJECT
 public:
  explicit TQelDBEdit(const TQelControlRequest& request);
};

// Makes the unbound edit as the data grid's in-place editor.
class TQelEditProperties {
 public:
  static QWidget* CreateEditor(const TQelControlRequest& request) { return new TQelEdit(request); }
};

void QelRegisterEditClasses();
