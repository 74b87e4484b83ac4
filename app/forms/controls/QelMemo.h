// The multi-line text control of forms: plain text or rich text (its
// Formatting), unbound (TQelMemo) or bound to a string or memo field
// (TQelDBMemo), with its own pop-up menu of edit, search, format and file
// commands (QelMemoCommands.cpp).
//
// A rich-text memo keeps its field's value as an RTF document: a value or
// inserted text that begins with "{\rtf" is read as a document, anything
// else as plain text.  A rich-text memo whose text was deleted completely
// stores the empty text, not the document of an empty text.  Line breaks
// of the stored and script texts are CR LF.
#pragma once

#include <QTextDocument>
#include <QTextEdit>

#include "app/forms/controls/QelInputControl.h"

class QAction;
class QMenu;
class TQelMemo;

// The editor inside the memo: pastes the clipboard's plain text only,
// leaves Return to the window when the memo does not want it, and shows
// the memo's own menu.
class TQelMemoEditor : public QTextEdit {
 public:
  TQelMemoEditor(TQelMemo& memo, QWidget* parent);

 protected:
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  TQelMemo& memo_;
};

// The search options of the find and replace commands.
struct TQelSearchOptions {
  bool MatchCase = false;
  bool WholeWord = false;
  bool ReplaceAll = false;
};

class TQelMemo : public TQelInputControl<QWidget> {
  Q_OBJECT
  Q_PROPERTY(QString QelName READ QelNameQ WRITE SetQelNameQ)
  Q_PROPERTY(QString ElementType READ ElementTypeQ)
  Q_PROPERTY(bool AllowExport READ AllowExport WRITE SetAllowExport)
  Q_PROPERTY(uint Color READ ColorValue WRITE SetColorValue)
  Q_PROPERTY(uint ColorFocused READ ColorFocusedValue WRITE SetColorFocusedValue)
  Q_PROPERTY(QString Constraint READ ConstraintQ WRITE SetConstraintQ)
  Q_PROPERTY(QString DataField READ DataFieldQ WRITE SetDataFieldQ)
  Q_PROPERTY(bool EnableNewOnly READ GetEnableNewOnly WRITE SetEnableNewOnly)
  Q_PROPERTY(QString EnableCondition READ EnableConditionQ WRITE SetEnableConditionQ)
  Q_PROPERTY(QString Font READ FontTextQ)
  Q_PROPERTY(int FontNo READ GetFontNo WRITE SetFontNo)
  Q_PROPERTY(bool Formatting READ Formatting WRITE SetFormatting)
  Q_PROPERTY(QelControls::TQelFrameType FrameType READ GetFrameType WRITE SetFrameType)
  Q_PROPERTY(QString OnChangeAction READ OnChangeActionQ WRITE SetOnChangeActionQ)
  Q_PROPERTY(QString OnDblClickAction READ OnDblClickActionQ WRITE SetOnDblClickActionQ)
  Q_PROPERTY(QString OnEnterAction READ OnEnterActionQ WRITE SetOnEnterActionQ)
  Q_PROPERTY(QString OnExitAction READ OnExitActionQ WRITE SetOnExitActionQ)
  Q_PROPERTY(bool WantReturns READ WantReturns WRITE SetWantReturns)
  Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
  Q_PROPERTY(bool QelEnabled READ GetQelEnabled WRITE SetQelEnabled)
  Q_PROPERTY(QelControls::TAnchors Anchors READ Anchors WRITE SetAnchors)
  Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
  Q_PROPERTY(bool Visible READ IsShown WRITE setVisible)
  Q_PROPERTY(int Left READ x WRITE SetLeft)
  Q_PROPERTY(int Top READ y WRITE SetTop)
  Q_PROPERTY(int Width READ width WRITE SetWidth)
  Q_PROPERTY(int Height READ height WRITE SetHeight)

 public:
  explicit TQelMemo(const TQelControlRequest& request) : TQelMemo(request, false) {}
  ~TQelMemo() override;

  // ---- IQelMaskControl
  QWidget* Clone(IQelFormHost* owner) override;
  std::unique_ptr<TQelMaskElement> CreateMaskElement() override;
  void ReadProperties(const TQelMaskElement& element) override;
  void WriteProperties(std::unique_ptr<TQelMaskElement>& element) override;
  void GetElementType(std::string& name) override { name = "Memo"; }
  void SetQelName(const std::string& name) override;
  void SetFrameType(TQelFrameType value) override;
  void SetFont(const QFont& font) override;
  bool GetQelEnabled() override { return !EditReadOnly(); }
  void SetQelEnabled(bool value) override { SetEditReadOnly(!value); }
  void SetEditReadOnly(bool value) override;
  void SetDataField(const std::string& name) override;
  void ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call, uint8_t flag) override;

  // ---- IQelInspectable
  bool IsPropertyVisible(const std::string& name) override;

  TQelMemoEditor* Editor() const { return editor_; }
  bool Formatting() const { return formatting_; }
  void SetFormatting(bool value);
  bool WantReturns() const { return wantReturns_; }
  void SetWantReturns(bool value) { wantReturns_ = value; }
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool value);
  bool AllowExport() const { return allowExport_; }
  void SetAllowExport(bool value) { allowExport_ = value; }

  // The text as the language and text files see it: line breaks CR LF,
  // one final line break left off.
  QString Text() const;
  // The text with line breaks CR LF, all of them.
  QString WholeText() const;
  // Shows a text: in a rich-text memo one that begins with "{\rtf" as the
  // document it is.
  void SetText(const QString& text);
  // What the field stores of the shown text: the RTF document (or the empty
  // text) in a rich-text memo, the text in a plain one.
  std::string StoredValue() const;
  // Puts the record into editing for a change the user makes (a key, a
  // command); false when the text may not change.
  bool BeginUserEdit();

  // ---- the pop-up menu (QelMemoCommands.cpp)
  QMenu* PopupMenu() const { return menu_; }
  // The menu's action of that caption ("Fett").
  QAction* MenuAction(const QString& caption) const;
  // Enables and checks the menu's actions for the memo's state.
  void UpdateEditActions();
  // Whether the data under the memo may change: no data window or grid
  // around it, or its data source edits automatically or is editing.
  bool Editable();
  // Selects the next occurrence from the selection's start (one character
  // further when the selection is the text itself); false when none.
  bool FindText(const QString& text, const TQelSearchOptions& options);
  // Replaces the hit of FindText and, with ReplaceAll, every later one; the
  // field receives the result.  True when anything was replaced.
  bool ReplaceText(const QString& text, const QString& replacement, const TQelSearchOptions& options);
  void LoadText();
  void SaveText(bool selectionOnly);
  void ChooseFont();
  // The find and replace dialogs, created on first use and owned by the
  // memo; non-modal as the platform's are.
  QDialog* FindDialog();
  QDialog* ReplaceDialog();

  uint ColorFocusedValue() { return GetColorFocused(); }
  void SetColorFocusedValue(uint value) { SetColorFocused(value); }
  QString DataFieldQ() { return QelAnsiToQString(dataField_); }
  void SetDataFieldQ(const QString& name) { SetDataField(QelQStringToAnsi(name)); }
  QString ConstraintQ() { return QelAnsiToQString(constraint_); }
  void SetConstraintQ(const QString& text) { constraint_ = QelQStringToAnsi(text); }
  QString EnableConditionQ() { return QelAnsiToQString(enableCondition_); }
  void SetEnableConditionQ(const QString& text) { enableCondition_ = QelQStringToAnsi(text); }
  QString OnChangeActionQ() { return QelAnsiToQString(onChange_); }
  void SetOnChangeActionQ(const QString& text) { onChange_ = QelQStringToAnsi(text); }
  QString OnDblClickActionQ() { return QelAnsiToQString(onDblClick_); }
  void SetOnDblClickActionQ(const QString& text) { onDblClick_ = QelQStringToAnsi(text); }
  QString OnEnterActionQ() { return QelAnsiToQString(onEnter_); }
  void SetOnEnterActionQ(const QString& text) { onEnter_ = QelQStringToAnsi(text); }
  QString OnExitActionQ() { return QelAnsiToQString(onExit_); }
  void SetOnExitActionQ(const QString& text) { onExit_ = QelQStringToAnsi(text); }

 protected:
  TQelMemo(const TQelControlRequest& request, bool bound);
  bool FieldTypeSuits(TVlnDataType type) override {
    return type == dtString || type == dtMemo || type == dtWideMemo;
  }
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class TQelMemoEditor;
  void BuildMenu();
  void ApplyWordWrap();
  void PlaceInner();
  void ShowField();
  // Gives the field the shown text as the user's edit would.
  void StoreIntoField();
  // Inserts text at the caret, replacing the selection; "{\rtf" text as a
  // document in a rich-text memo.
  void InsertText(const QString& text);
  void UserEdited();

  TQelMemoEditor* editor_ = nullptr;
  QMenu* menu_ = nullptr;
  QDialog* findDialog_ = nullptr;
  QDialog* replaceDialog_ = nullptr;
  bool formatting_ = false;
  bool wantReturns_ = true;
  bool wordWrap_ = true;
  bool allowExport_ = true;
  bool showing_ = false;
};

class TQelDBMemo : public TQelMemo {
  Q_OBJECT
 public:
  explicit TQelDBMemo(const TQelControlRequest& request);
};

// Makes the unbound memo as the data grid's editor.
class TQelMemoProperties {
 public:
  static QWidget* CreateEditor(const TQelControlRequest& request) { return new TQelMemo(request); }
};

void QelRegisterMemoClasses();
