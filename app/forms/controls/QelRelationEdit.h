// The relation edit: a memo over a relation column, one line per related
// record.  The column's value is one text with the entries separated by
// "/"; the memo shows each entry on a line of its own (an entry holding a
// "/" is split there) and stores its lines joined by "/" again.  Always
// bound; the choice of records is the data window's, reached through the
// lookup callback.
#pragma once

#include <QPlainTextEdit>

#include "app/forms/controls/QelInputControl.h"
#include "app/forms/controls/QelLookupTableEdit.h"

// Puts a plain text memo into a form control bound to one relation field. When the data set moves
// to another record, the memo is filled with that record's entries. Typing puts the data set into
// edit state and marks the link modified, and UpdateRecord then carries the lines to the field.
// Two texts can be read from the same lines: EntriesText keeps empty lines, while StoredText
// closes up doubled separators. Scripts and the inspector reach the control through the dispatch
// and property methods, and the Qt properties through the accessors ending in Q.
class TQelDBRelationEdit : public TQelInputControl<QWidget> {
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
  Q_PROPERTY(QString ErrorMessage READ ErrorMessageQ WRITE SetErrorMessageQ)
  Q_PROPERTY(QString Font READ FontTextQ)
  Q_PROPERTY(int FontNo READ GetFontNo WRITE SetFontNo)
  Q_PROPERTY(QelControls::TQelFrameType FrameType READ GetFrameType WRITE SetFrameType)
  Q_PROPERTY(int LineCount READ LineCount WRITE SetLineCount)
  Q_PROPERTY(QString LookupFilter READ LookupFilterQ WRITE SetLookupFilterQ)
  Q_PROPERTY(QString LookupFormName READ LookupFormNameQ WRITE SetLookupFormNameQ)
  Q_PROPERTY(QString LookupIndexName READ LookupIndexNameQ WRITE SetLookupIndexNameQ)
  Q_PROPERTY(QString LookupTable READ LookupTableQ)
  Q_PROPERTY(QString OnChangeAction READ OnChangeActionQ WRITE SetOnChangeActionQ)
  Q_PROPERTY(QString OnClickAction READ OnClickActionQ WRITE SetOnClickActionQ)
  Q_PROPERTY(QString OnDblClickAction READ OnDblClickActionQ WRITE SetOnDblClickActionQ)
  Q_PROPERTY(QString OnEnterAction READ OnEnterActionQ WRITE SetOnEnterActionQ)
  Q_PROPERTY(QString OnExitAction READ OnExitActionQ WRITE SetOnExitActionQ)
  Q_PROPERTY(QelControls::TAnchors Anchors READ Anchors WRITE SetAnchors)
  Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
  Q_PROPERTY(bool Visible READ IsShown WRITE setVisible)
  Q_PROPERTY(bool ReadOnly READ EditReadOnly WRITE SetEditReadOnly)
  Q_PROPERTY(int Left READ x WRITE SetLeft)
  Q_PROPERTY(int Top READ y WRITE SetTop)
  Q_PROPERTY(int Width READ width WRITE SetWidth)
  Q_PROPERTY(int Height READ height WRITE SetHeight)

 public:
  explicit TQelDBRelationEdit(const TQelControlRequest& request);

  QWidget* Clone(IQelFormHost* owner) override;
  std::unique_ptr<TQelMaskElement> CreateMaskElement() override;
  // LineCount is taken as stored, even 0. The height then follows from it and from the font, not
  // from the element's Bottom.
  void ReadProperties(const TQelMaskElement& element) override;
  // The caller may pass an empty pointer; on return it holds a TQelRelationField filled from the
  // control. An ErrorMessage set on the control does not reach the element.
  void WriteProperties(std::unique_ptr<TQelMaskElement>& element) override;
  // This name differs from the class name "TQelDBRelationEdit" used with the control factory, so
  // the two cannot be exchanged.
  void GetElementType(std::string& name) override { name = "MultiLinkEdit"; }
  void SetQelName(const std::string& name) override;
  void SetFont(const QFont& font) override;
  void SetColor(TColor value) override;
  void SetColorFocused(TColor value) override;
  // The focused colour lives in the style entry for the focused state; this class keeps no second
  // copy that could drift from it.
  TColor GetColorFocused() override { return styles_[essFocused].Color; }
  void SetEditReadOnly(bool value) override;
  void SetFrameType(TQelFrameType value) override;
  // Clears whatever the caller passed in, so a bound control also reports an empty name.
  void GetQualifiedFieldName(std::string& name) override { name.clear(); }
  // Member 8 is the text. A write takes the stored form of the lines, so "Bernd//Dora" arrives as
  // "Bernd/Dora", and it sets a status other than 0 if an entry names no record, leaving field and
  // memo as they were. Member 0 then gives the message once; reading it empties it.
  void ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call, uint8_t flag) override;

  bool EditPropertyInDialog(const std::string& name, bool& doDefault) override;
  bool HasPropertyDialog(const std::string& name, bool& hasDialog) override;
  uint8_t GetPropertyEditorKind(const std::string& name) override;
  void GetPropertyValue(const std::string& name, std::string& value) override;
  std::vector<std::string> GetPropertyValues(const std::string& name) override;
  bool IsPropertyVisible(const std::string& name) override;
  bool IsPropertyReadOnly(const std::string& name) override;
  // For LookupFormName the value is the text shown in the list, and the form name belonging to it
  // is what gets kept. If two forms share a text the later one wins; an unknown text gives false.
  bool SetPropertyValue(const std::string& name, const std::string& value) override;

  // Runs the lookup callback, then takes the shown lines as the value.
  void DoLookup();
  QPlainTextEdit* Memo() const { return memo_; }
  // The shown lines joined by "/", as the script reads them.
  std::string EntriesText() const;
  // Shows a "/" list one entry per line.
  void ShowEntries(const std::string& entries);
  // The stored form of the shown lines: joined by "/", "//" made "/".
  std::string StoredText() const;
  // The related table: the bound column's; empty when there is none.
  std::string LookupTable();

  std::string LookupFormName;
  std::string LookupIndexName;
  std::string LookupFilter;
  std::string Comment;
  int LineCount() const { return lineCount_; }
  void SetLineCount(int value);
  // Fills the list with lines of the form "name=text" for the given table. The inspector offers
  // the texts, and LookupFormName keeps the name.
  TQelFormNamesCallback FormNamesCallback;
  TQelNotifyEvent LookupCallback;

  // The accessors ending in Q convert between QString and the ANSI strings kept here. Most assign
  // the string directly; DataField and ColorFocused go through the control's own setters, so a
  // change made through the Qt property takes the same path as one made in code.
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
  QString ErrorMessageQ() { return QelAnsiToQString(errorMessage_); }
  void SetErrorMessageQ(const QString& text) { errorMessage_ = QelQStringToAnsi(text); }
  QString LookupFilterQ() const { return QelAnsiToQString(LookupFilter); }
  void SetLookupFilterQ(const QString& text) { LookupFilter = QelQStringToAnsi(text); }
  QString LookupFormNameQ() const { return QelAnsiToQString(LookupFormName); }
  void SetLookupFormNameQ(const QString& text) { LookupFormName = QelQStringToAnsi(text); }
  QString LookupIndexNameQ() const { return QelAnsiToQString(LookupIndexName); }
  void SetLookupIndexNameQ(const QString& text) { LookupIndexName = QelQStringToAnsi(text); }
  QString LookupTableQ() { return QelAnsiToQString(LookupTable()); }
  QString OnChangeActionQ() { return QelAnsiToQString(onChange_); }
  void SetOnChangeActionQ(const QString& text) { onChange_ = QelQStringToAnsi(text); }
  QString OnClickActionQ() { return QelAnsiToQString(onClick_); }
  void SetOnClickActionQ(const QString& text) { onClick_ = QelQStringToAnsi(text); }
  QString OnDblClickActionQ() { return QelAnsiToQString(onDblClick_); }
  void SetOnDblClickActionQ(const QString& text) { onDblClick_ = QelQStringToAnsi(text); }
  QString OnEnterActionQ() { return QelAnsiToQString(onEnter_); }
  void SetOnEnterActionQ(const QString& text) { onEnter_ = QelQStringToAnsi(text); }
  QString OnExitActionQ() { return QelAnsiToQString(onExit_); }
  void SetOnExitActionQ(const QString& text) { onExit_ = QelQStringToAnsi(text); }

 protected:
  // Only relation columns may be bound, which also limits the DataField choices in the inspector
  // to such columns.
  bool FieldTypeSuits(TVlnDataType type) override { return type == dtRelation; }
  void resizeEvent(QResizeEvent* event) override;
  // The memo is a child widget and receives its own key and focus events, so the control sees them
  // only by filtering.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The height is 8 pixels plus LineCount times the font's line height: with a line height of 14,
  // two lines give 36 and three give 50.
  void AdjustHeight();
  // The bar is shown only when there are more entries than LineCount: three entries need it in two
  // lines, but not in three.
  void UpdateScrollBar();
  void ShowField();
  void StoreIntoField();
  void UserEdited();
  void ApplyLook();
  std::vector<std::string> FormLines();

  // A child widget of the control, so Qt deletes it together with the control. Callers of Memo()
  // only borrow it.
  QPlainTextEdit* memo_;
  TAlignment alignment_ = taLeftJustify;
  int lineCount_ = 1;
  bool showing_ = false;
};

void QelRegisterRelationEditClass();
