// The lookup table edit: a text edit with a button that picks a record of
// another table.  Bound to a link column (link mode) it shows the linked
// record's text and the pick stores that record's id; as an input field
// with a lookup it takes the chosen record's `LookupColumns`.  The pick
// itself is the data window's, reached through the lookup callback.
// TQelDBLookupTableEdit binds to a field; TQelLookupTableEdit keeps
// DataField as a name only and never writes a record.
#pragma once

#include <QLineEdit>
#include <QToolButton>

#include <functional>

#include "app/forms/controls/QelComboBox.h"
#include "app/forms/controls/QelInputControl.h"

// Supplies the project's table names.
using TQelTableNamesCallback = std::function<void(QObject* sender, std::vector<std::string>& list)>;
// Supplies "name=display text" per form of the table.
using TQelFormNamesCallback =
    std::function<void(QObject* sender, const std::string& tableName, std::vector<std::string>& list)>;

class TQelLookupTableEdit : public TQelInputControl<QWidget> {
  Q_OBJECT
  Q_PROPERTY(QString QelName READ QelNameQ WRITE SetQelNameQ)
  Q_PROPERTY(QString ElementType READ ElementTypeQ)
  Q_PROPERTY(QString AutoEntry READ AutoEntryQ WRITE SetAutoEntryQ)
  Q_PROPERTY(uint Color READ ColorValue WRITE SetColorValue)
  Q_PROPERTY(uint ColorFocused READ ColorFocusedValue WRITE SetColorFocusedValue)
  Q_PROPERTY(QString Comment READ CommentQ WRITE SetCommentQ)
  Q_PROPERTY(QString DataField READ DataFieldQ WRITE SetDataFieldQ)
  Q_PROPERTY(QString EnableCondition READ EnableConditionQ WRITE SetEnableConditionQ)
  Q_PROPERTY(bool EnableNewOnly READ GetEnableNewOnly WRITE SetEnableNewOnly)
  Q_PROPERTY(QString Font READ FontTextQ)
  Q_PROPERTY(int FontNo READ GetFontNo WRITE SetFontNo)
  Q_PROPERTY(QelControls::TQelFrameType FrameType READ GetFrameType WRITE SetFrameType)
  Q_PROPERTY(int LineCount READ LineCount WRITE SetLineCount)
  Q_PROPERTY(QString LookupColumns READ LookupColumnsQ WRITE SetLookupColumnsQ)
  Q_PROPERTY(QString LookupFilter READ LookupFilterQ WRITE SetLookupFilterQ)
  Q_PROPERTY(QString LookupFormName READ LookupFormNameQ WRITE SetLookupFormNameQ)
  Q_PROPERTY(QString LookupIndexName READ LookupIndexNameQ WRITE SetLookupIndexNameQ)
  Q_PROPERTY(QString LookupTable READ LookupTableQ WRITE SetLookupTableQ)
  Q_PROPERTY(QString OnChangeAction READ OnChangeActionQ WRITE SetOnChangeActionQ)
  Q_PROPERTY(QString OnDblClickAction READ OnDblClickActionQ WRITE SetOnDblClickActionQ)
  Q_PROPERTY(QString OnEnterAction READ OnEnterActionQ WRITE SetOnEnterActionQ)
  Q_PROPERTY(QString OnExitAction READ OnExitActionQ WRITE SetOnExitActionQ)
  Q_PROPERTY(QString Preset READ PresetQ WRITE SetPresetQ)
  Q_PROPERTY(bool QelEnabled READ GetQelEnabled WRITE SetQelEnabled)
  Q_PROPERTY(TQelComboBox::TQelValueListMode ValueListMode READ ValueListMode WRITE SetValueListMode)
  Q_PROPERTY(QelControls::TAnchors Anchors READ Anchors WRITE SetAnchors)
  Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
  Q_PROPERTY(bool Visible READ IsShown WRITE setVisible)
  Q_PROPERTY(bool ReadOnly READ EditReadOnly WRITE SetEditReadOnly)
  Q_PROPERTY(int Left READ x WRITE SetLeft)
  Q_PROPERTY(int Top READ y WRITE SetTop)
  Q_PROPERTY(int Width READ width WRITE SetWidth)
  Q_PROPERTY(int Height READ height WRITE SetHeight)

 public:
  using TQelValueListMode = TQelComboBox::TQelValueListMode;

  explicit TQelLookupTableEdit(const TQelControlRequest& request) : TQelLookupTableEdit(request, false) {}

  // The bound class clones into a bound control.
  QWidget* Clone(IQelFormHost* owner) override;
  std::unique_ptr<TQelMaskElement> CreateMaskElement() override;
  void ReadProperties(const TQelMaskElement& element) override;
  void WriteProperties(std::unique_ptr<TQelMaskElement>& element) override;
  void GetElementType(std::string& name) override { name = "LookupTable"; }
  void SetQelName(const std::string& name) override;
  void SetFont(const QFont& font) override;
  void SetColor(TColor value) override;
  void SetColorFocused(TColor value) override;
  TColor GetColorFocused() override { return styles_[essFocused].Color; }
  bool GetQelEnabled() override { return !EditReadOnly(); }
  void SetQelEnabled(bool value) override;
  void SetEditReadOnly(bool value) override;
  void SetFrameType(TQelFrameType value) override;
  // Not "table.field": the data window checks no lookup edit by name.
  void GetQualifiedFieldName(std::string& name) override { name.clear(); }
  void ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call, uint8_t flag) override;

  bool EditPropertyInDialog(const std::string& name, bool& doDefault) override;
  bool HasPropertyDialog(const std::string& name, bool& hasDialog) override;
  uint8_t GetPropertyEditorKind(const std::string& name) override;
  void GetPropertyValue(const std::string& name, std::string& value) override;
  std::vector<std::string> GetPropertyValues(const std::string& name) override;
  bool IsPropertyVisible(const std::string& name) override;
  bool IsPropertyReadOnly(const std::string& name) override;
  bool SetPropertyValue(const std::string& name, const std::string& value) override;

  // Bound to a link column of its data set, or an editor in a grid cell.
  bool LinkMode();
  // Runs the lookup callback when one is installed (the button does too).
  void DoLookup();
  QLineEdit* Editor() const { return edit_; }
  QToolButton* LookupButton() const { return button_; }
  std::string ShownText() const { return QelQStringToAnsi(edit_->text()); }
  // Shows the text, as the choose-record flow does for an unbound edit.
  void SetShownText(const std::string& text) { edit_->setText(QelAnsiToQString(text)); }

  // The linked table in link mode, else the own lookup table.
  std::string LookupTable();
  void SetLookupTable(const std::string& name);
  const std::string& OwnLookupTable() const { return ownLookupTable_; }
  std::string LookupFormName;
  std::string LookupIndexName;
  std::string LookupFilter;
  std::string LookupColumns;
  std::string Comment;
  TQelValueListMode ValueListMode() const { return mode_; }
  void SetValueListMode(TQelValueListMode mode) { mode_ = mode; }
  int LineCount() const { return lineCount_; }
  void SetLineCount(int value);
  TQelTableNamesCallback TableNamesCallback;
  TQelFormNamesCallback FormNamesCallback;
  TQelNotifyEvent LookupCallback;

  QString AutoEntryQ() { return QelAnsiToQString(autoEntry_); }
  void SetAutoEntryQ(const QString& text) { autoEntry_ = QelQStringToAnsi(text); }
  uint ColorFocusedValue() { return GetColorFocused(); }
  void SetColorFocusedValue(uint value) { SetColorFocused(value); }
  QString CommentQ() const { return QelAnsiToQString(Comment); }
  void SetCommentQ(const QString& text) { Comment = QelQStringToAnsi(text); }
  QString DataFieldQ() { return QelAnsiToQString(dataField_); }
  void SetDataFieldQ(const QString& name) { SetDataField(QelQStringToAnsi(name)); }
  QString EnableConditionQ() { return QelAnsiToQString(enableCondition_); }
  void SetEnableConditionQ(const QString& text) { enableCondition_ = QelQStringToAnsi(text); }
  QString LookupColumnsQ() const { return QelAnsiToQString(LookupColumns); }
  void SetLookupColumnsQ(const QString& text) { LookupColumns = QelQStringToAnsi(text); }
  QString LookupFilterQ() const { return QelAnsiToQString(LookupFilter); }
  void SetLookupFilterQ(const QString& text) { LookupFilter = QelQStringToAnsi(text); }
  QString LookupFormNameQ() const { return QelAnsiToQString(LookupFormName); }
  void SetLookupFormNameQ(const QString& text) { LookupFormName = QelQStringToAnsi(text); }
  QString LookupIndexNameQ() const { return QelAnsiToQString(LookupIndexName); }
  void SetLookupIndexNameQ(const QString& text) { LookupIndexName = QelQStringToAnsi(text); }
  QString LookupTableQ() { return QelAnsiToQString(LookupTable()); }
  void SetLookupTableQ(const QString& text) { SetLookupTable(QelQStringToAnsi(text)); }
  QString OnChangeActionQ() { return QelAnsiToQString(onChange_); }
  void SetOnChangeActionQ(const QString& text) { onChange_ = QelQStringToAnsi(text); }
  QString OnDblClickActionQ() { return QelAnsiToQString(onDblClick_); }
  void SetOnDblClickActionQ(const QString& text) { onDblClick_ = QelQStringToAnsi(text); }
  QString OnEnterActionQ() { return QelAnsiToQString(onEnter_); }
  void SetOnEnterActionQ(const QString& text) { onEnter_ = QelQStringToAnsi(text); }
  QString OnExitActionQ() { return QelAnsiToQString(onExit_); }
  void SetOnExitActionQ(const QString& text) { onExit_ = QelQStringToAnsi(text); }
  QString PresetQ() { return QelAnsiToQString(preset_); }
  void SetPresetQ(const QString& text) { preset_ = QelQStringToAnsi(text); }

 protected:
  TQelLookupTableEdit(const TQelControlRequest& request, bool bound);
  bool FieldTypeSuits(TVlnDataType type) override { return type != dtRelation; }
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  TVlnFieldDef* BoundFieldDef();
  void AdjustHeight();
  void ShowField();
  void StoreIntoField();
  void UserEdited();
  void ApplyLook();
  // The lines of the form-names callback for the lookup table.
  std::vector<std::string> FormLines();

  QLineEdit* edit_;
  QToolButton* button_;
  std::string ownLookupTable_;
  TQelValueListMode mode_ = TQelComboBox::vlmAdditional;
  int lineCount_ = 1;
};

class TQelDBLookupTableEdit : public TQelLookupTableEdit {
  Q_OBJECT
 public:
  explicit TQelDBLookupTableEdit(const TQelControlRequest& request);
};

// A line of the form-names callback: its name and its display text.
std::string QelFormLineName(const std::string& line);
std::string QelFormLineDisplay(const std::string& line);

// The open data sets of the data set's database whose table is the named
// one (base names compared without case); none without a database.
std::vector<TDataSet*> QelDataSetsOfTable(TDataSet* dataSet, const std::string& tableName);

void QelRegisterLookupTableEditClasses();
