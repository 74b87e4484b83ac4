// The date-time picker of date and timestamp fields: a line edit with a
// drop-down button opening a calendar with "Heute", "Jetzt" and "Leeren";
// an empty text is the null date.  Lower and upper bounds for the data
// window's range check, the hot keys for today and now, and the language
// class "DateTimePicker" with "Text".  TQelDBDateTimePicker binds to a
// field; TQelDateTimePicker keeps DataField as a name only and is the data
// grid's in-place editor (TQelDateTimePickerProperties).
#pragma once

#include <QLineEdit>
#include <QToolButton>

#include "app/forms/controls/QelInputControl.h"
#include "foundation/VlnDate.h"

class QCalendarWidget;
class QFrame;
class QPushButton;

class TQelDateTimePicker : public TQelInputControl<QWidget> {
  Q_OBJECT
  Q_PROPERTY(QString QelName READ QelNameQ WRITE SetQelNameQ)
  Q_PROPERTY(QString ElementType READ ElementTypeQ)
  Q_PROPERTY(uint Color READ ColorValue WRITE SetColorValue)
  Q_PROPERTY(uint ColorFocused READ ColorFocusedValue WRITE SetColorFocusedValue)
  Q_PROPERTY(QString Constraint READ ConstraintQ WRITE SetConstraintQ)
  Q_PROPERTY(QString DataField READ DataFieldQ WRITE SetDataFieldQ)
  Q_PROPERTY(bool EnableNewOnly READ GetEnableNewOnly WRITE SetEnableNewOnly)
  Q_PROPERTY(QString EnableCondition READ EnableConditionQ WRITE SetEnableConditionQ)
  Q_PROPERTY(QString ErrorMessage READ ErrorMessageQ WRITE SetErrorMessageQ)
  Q_PROPERTY(QString Font READ FontTextQ)
  Q_PROPERTY(int FontNo READ GetFontNo WRITE SetFontNo)
  Q_PROPERTY(QelControls::TQelFrameType FrameType READ GetFrameType WRITE SetFrameType)
  Q_PROPERTY(QString MaxValue READ MaxValueQ WRITE SetMaxValueQ)
  Q_PROPERTY(QString MinValue READ MinValueQ WRITE SetMinValueQ)
  Q_PROPERTY(QString OnChangeAction READ OnChangeActionQ WRITE SetOnChangeActionQ)
  Q_PROPERTY(QString OnDblClickAction READ OnDblClickActionQ WRITE SetOnDblClickActionQ)
  Q_PROPERTY(QString OnEnterAction READ OnEnterActionQ WRITE SetOnEnterActionQ)
  Q_PROPERTY(QString OnExitAction READ OnExitActionQ WRITE SetOnExitActionQ)
  Q_PROPERTY(QString Preset READ PresetQ WRITE SetPresetQ)
  Q_PROPERTY(bool ShowClearButton READ ShowClearButton WRITE SetShowClearButton)
  Q_PROPERTY(bool ShowNowButton READ ShowNowButton WRITE SetShowNowButton)
  Q_PROPERTY(bool TimePortion READ TimePortion WRITE SetTimePortion)
  Q_PROPERTY(QelControls::TAnchors Anchors READ Anchors WRITE SetAnchors)
  Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
  Q_PROPERTY(bool Visible READ IsShown WRITE setVisible)
  Q_PROPERTY(bool ReadOnly READ EditReadOnly WRITE SetEditReadOnly)
  Q_PROPERTY(int Left READ x WRITE SetLeft)
  Q_PROPERTY(int Top READ y WRITE SetTop)
  Q_PROPERTY(int Width READ width WRITE SetWidth)
  Q_PROPERTY(int Height READ height WRITE SetHeight)

 public:
  explicit TQelDateTimePicker(const TQelControlRequest& request) : TQelDateTimePicker(request, false) {}
  ~TQelDateTimePicker() override;

  // ---- IQelMaskControl
  QWidget* Clone(IQelFormHost* owner) override;
  std::unique_ptr<TQelMaskElement> CreateMaskElement() override;
  void ReadProperties(const TQelMaskElement& element) override;
  void WriteProperties(std::unique_ptr<TQelMaskElement>& element) override;
  void GetElementType(std::string& name) override { name = "DateTimePicker"; }
  void SetDataField(const std::string& name) override;
  void SetEditReadOnly(bool value) override;
  // The bounds as text: date, and the time when it is not midnight; the
  // empty text for no bound (0 or less).  Setting a text that does not
  // convert raises EConvertError and keeps the bound.
  void GetMinValue(std::string& text) override { text = BoundText(minValue_); }
  void SetMinValue(const std::string& text) override { minValue_ = BoundFromText(text); }
  void GetMaxValue(std::string& text) override { text = BoundText(maxValue_); }
  void SetMaxValue(const std::string& text) override { maxValue_ = BoundFromText(text); }
  void ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call, uint8_t flag) override;

  // ---- IQelInspectable
  bool IsPropertyVisible(const std::string& name) override;

  QLineEdit* LineEdit() const { return line_; }
  QToolButton* DropDownButton() const { return button_; }
  // The drop-down, made when first opened; nullptr before.
  QFrame* DropDown() const { return dropDown_; }
  void OpenDropDown();
  QString ShownText() const { return line_->text(); }
  bool ShowClearButton() const { return showClear_; }
  void SetShowClearButton(bool value);
  // Either of the now and today buttons.
  bool ShowNowButton() const { return showNow_; }
  void SetShowNowButton(bool value);
  bool TimePortion() const { return timePortion_; }
  void SetTimePortion(bool value);
  TDateTime MinDateTime() const { return minValue_; }
  TDateTime MaxDateTime() const { return maxValue_; }

  uint ColorFocusedValue() { return GetColorFocused(); }
  void SetColorFocusedValue(uint value) { SetColorFocused(value); }
  QString DataFieldQ() { return QelAnsiToQString(dataField_); }
  void SetDataFieldQ(const QString& name) { SetDataField(QelQStringToAnsi(name)); }
  QString MinValueQ() { return QelAnsiToQString(BoundText(minValue_)); }
  void SetMinValueQ(const QString& text) { SetMinValue(QelQStringToAnsi(text)); }
  QString MaxValueQ() { return QelAnsiToQString(BoundText(maxValue_)); }
  void SetMaxValueQ(const QString& text) { SetMaxValue(QelQStringToAnsi(text)); }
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
  TQelDateTimePicker(const TQelControlRequest& request, bool bound);
  bool FieldTypeSuits(TVlnDataType type) override { return type == dtDate || type == dtDateTime; }
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  static std::string BoundText(TDateTime value);
  static TDateTime BoundFromText(const std::string& text);
  TVlnDataType BoundType();
  void PlaceParts();
  void ShowField();
  QString TextOf(const TVlnTimeStamp& stamp) const;
  bool BeginUserEdit();
  // Puts a value chosen by key or drop-down into the text and the record.
  void Choose(const QString& text);
  bool HandleHotKey(const QString& key);

  QLineEdit* line_;
  QToolButton* button_;
  QFrame* dropDown_ = nullptr;
  QCalendarWidget* calendar_ = nullptr;
  QPushButton *todayButton_ = nullptr, *nowButton_ = nullptr, *clearButton_ = nullptr;
  bool showClear_ = false, showNow_ = false, timePortion_ = false;
  TDateTime minValue_ = 0, maxValue_ = 0;
  bool showing_ = false;
};

class TQelDBDateTimePicker : public TQelDateTimePicker {
  Q_OBJECT
 public:
  explicit TQelDBDateTimePicker(const TQelControlRequest& request);
};

// Makes the unbound picker as the data grid's in-place editor.
class TQelDateTimePickerProperties {
 public:
  static QWidget* CreateEditor(const TQelControlRequest& request) { return new TQelDateTimePicker(request); }
};

void QelRegisterDateTimePickerClasses();
// Reads a date with an optional time ("dd.mm.yyyy[ hh:nn[:ss]]"); false
// for a text that is no date.
bool QelTextToTimeStamp(const std::string& text, TVlnTimeStamp& stamp);
