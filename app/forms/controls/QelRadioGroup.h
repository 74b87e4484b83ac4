// The radio group of selection fields: a captioned group of radio buttons,
// one per entry (a caption and the value the field stores), laid out in
// `Columns` columns filled one column at a time.  TQelDBRadioGroup binds to
// a field (an enumeration column gives it its entries); TQelRadioGroup
// keeps DataField as a name only and never writes a record.
//
// Invariant: the buttons are the entries, in order; at most one is checked.
#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QStringList>

#include "app/forms/controls/QelInputControl.h"

// Declares a captioned choice of one among several entries, as a plain control and as one bound to
// a database column. Both share all their code and differ only in the flag handed to the protected
// constructor. Items, columns, caption and colour are set through methods that refresh the buttons
// or the look, while conditions, messages and action names are plain texts kept for the form
// element. The Q_PROPERTY list opens the same state to Qt's property system through accessors that
// convert between QString and the ANSI texts held inside.
class TQelRadioGroup : public TQelInputControl<QGroupBox> {
  Q_OBJECT
  Q_PROPERTY(QString QelName READ QelNameQ WRITE SetQelNameQ)
  Q_PROPERTY(QString ElementType READ ElementTypeQ)
  Q_PROPERTY(QString Caption READ title WRITE SetCaptionQ)
  Q_PROPERTY(int Columns READ Columns WRITE SetColumns)
  Q_PROPERTY(QStringList ValueList READ ValueListQ WRITE SetValueListQ)
  Q_PROPERTY(uint Color READ ColorValue WRITE SetColorValue)
  Q_PROPERTY(QString DataField READ DataFieldQ WRITE SetDataFieldQ)
  Q_PROPERTY(QString Constraint READ ConstraintQ WRITE SetConstraintQ)
  Q_PROPERTY(QString EnableCondition READ EnableConditionQ WRITE SetEnableConditionQ)
  Q_PROPERTY(bool EnableNewOnly READ GetEnableNewOnly WRITE SetEnableNewOnly)
  Q_PROPERTY(QString ErrorMessage READ ErrorMessageQ WRITE SetErrorMessageQ)
  Q_PROPERTY(QString Preset READ PresetQ WRITE SetPresetQ)
  Q_PROPERTY(QString OnChangeAction READ OnChangeActionQ WRITE SetOnChangeActionQ)
  Q_PROPERTY(QString OnClickAction READ OnClickActionQ WRITE SetOnClickActionQ)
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
  // Both texts are ANSI. The value is what is compared with the field and stored in it, the
  // caption is only shown.
  struct TItem {
    std::string Caption, Value;
    bool operator==(const TItem&) const = default;
  };

  // Always makes the unbound kind; the bound one comes from the derived class alone.
  explicit TQelRadioGroup(const TQelControlRequest& request) : TQelRadioGroup(request, false) {}

  // The bound class clones into a bound control.
  QWidget* Clone(IQelFormHost* owner) override;
  std::unique_ptr<TQelMaskElement> CreateMaskElement() override;
  void ReadProperties(const TQelMaskElement& element) override;
  void WriteProperties(std::unique_ptr<TQelMaskElement>& element) override;
  void GetElementType(std::string& name) override { name = "RadioGroup"; }
  // For a bound group this can replace the entries, so captions of one's own have to be set
  // afterwards.
  void SetDataField(const std::string& name) override;
  void SetColor(TColor value) override;
  void SetFrameType(TQelFrameType value) override;
  void ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call, uint8_t flag) override;

  bool EditPropertyInDialog(const std::string& name, bool& doDefault) override;
  bool HasPropertyDialog(const std::string& name, bool& hasDialog) override;
  uint8_t GetPropertyEditorKind(const std::string& name) override;
  bool IsPropertyVisible(const std::string& name) override;

  const std::vector<TItem>& Items() const { return items_; }
  // Replaces buttons as well as entries: pointers obtained from Button before the call are no
  // longer valid.
  void SetItems(const std::vector<TItem>& items);
  QRadioButton* Button(int index) const;
  // −1 when no button is checked.
  int ItemIndex() const;
  // Checks the button (−1 clears), as the program or the data shows it.
  void SetItemIndex(int index);
  int Columns() const { return columns_; }
  // Values outside 1 to 255 are brought to the nearer limit.
  void SetColumns(int value);
  bool Transparent() const { return transparent_; }
  // The entry point for a new title, since the buttons have to be placed again; a bare setTitle
  // would skip that.
  void SetCaptionQ(const QString& caption);
  std::string CaptionText() const { return QelQStringToAnsi(title()); }

  // The inspector's item dialog: reading answers nothing, writing is ignored.
  QStringList ValueListQ() const { return {}; }
  void SetValueListQ(const QStringList&) {}
  QString DataFieldQ() { return QelAnsiToQString(dataField_); }
  // Goes through SetDataField and so relinks and refills the group, unlike the text setters below,
  // which only store.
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
  QString OnClickActionQ() { return QelAnsiToQString(onClick_); }
  // Kept in memory only: WriteProperties does not put this action into the element, so it is gone
  // after a save and load.
  void SetOnClickActionQ(const QString& text) { onClick_ = QelQStringToAnsi(text); }
  QString OnDblClickActionQ() { return QelAnsiToQString(onDblClick_); }
  void SetOnDblClickActionQ(const QString& text) { onDblClick_ = QelQStringToAnsi(text); }
  QString OnEnterActionQ() { return QelAnsiToQString(onEnter_); }
  void SetOnEnterActionQ(const QString& text) { onEnter_ = QelQStringToAnsi(text); }
  QString OnExitActionQ() { return QelAnsiToQString(onExit_); }
  void SetOnExitActionQ(const QString& text) { onExit_ = QelQStringToAnsi(text); }

 protected:
  // The flag decides for the life of the control whether it reads and writes records.
  TQelRadioGroup(const TQelControlRequest& request, bool bound);
  // Limits the fields offered for DataField to enumeration columns. SetDataField does not check
  // this, so a Boolean column can still be linked by name.
  bool FieldTypeSuits(TVlnDataType type) override { return type == dtEnum; }
  void resizeEvent(QResizeEvent* event) override;

 private:
  void RebuildButtons();
  void PlaceButtons();
  void ShowField();
  void StoreIntoField();
  void UserClicked(int index);
  void ApplyLook();
  TVlnDataType BoundFieldType();

  // Order matters: the position is the button's id, the index seen by scripts and the place in the
  // element's lists.
  std::vector<TItem> items_;
  // Runs parallel to items_. The buttons are children of this widget, and RebuildButtons deletes
  // them itself when the entries change.
  std::vector<QRadioButton*> buttons_;
  // Keeps the choice exclusive and holds the checked id. It does not own the buttons.
  QButtonGroup group_;
  // Stays as requested even with fewer entries; PlaceButtons reduces it for the layout only, so
  // the wish is saved unchanged.
  int columns_ = 1;
  // The index last set by SetItemIndex, or -1. It lags behind the checked button only between a
  // click and the handling of that click.
  int shown_ = -1;
};

// Adds no behaviour, only the bound flag and its own class name, under which the factory and Qt's
// meta object know it.
class TQelDBRadioGroup : public TQelRadioGroup {
  Q_OBJECT
 public:
  explicit TQelDBRadioGroup(const TQelControlRequest& request);
};

void QelRegisterRadioGroupClasses();
