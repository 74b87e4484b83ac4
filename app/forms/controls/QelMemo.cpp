// The memo control; see QelMemo.h.  Its pop-up menu and commands are in
// QelMemoCommands.cpp.
#include "app/forms/controls/QelMemo.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>

#include "app/forms/controls/QelInputTexts.h"
#include "app/forms/controls/QelTextFile.h"
#include "app/forms/richtext/RtfReader.h"
#include "app/forms/richtext/RtfWriter.h"
#include "app/shell/model/QelHostCalls.h"
#include "foundation/hvCodePage.h"
#include "language/scripting/VlnScriptingErrors.h"

// ---- the editor inside

TQelMemoEditor::TQelMemoEditor(TQelMemo& memo, QWidget* parent) : QTextEdit(parent), memo_(memo) {
  // The memo draws its own frame in paintEvent, so the editor must not add a second one inside it.
  setFrameShape(QFrame::NoFrame);
  setTabChangesFocus(true);
}

bool TQelMemoEditor::canInsertFromMimeData(const QMimeData* source) const { return source->hasText(); }

void TQelMemoEditor::insertFromMimeData(const QMimeData* source) {
  // Formatted clipboard content never brings its formatting along.
  if (!source->hasText()) return;
  // The text goes in at a copy of the editor's cursor and replaces the current selection, because
  // a QTextCursor's insertText first removes what is selected.
  textCursor().insertText(source->text());
  memo_.UserEdited();
}

void TQelMemoEditor::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Return and the keypad's Enter are treated alike. With Control held, the key goes on to
  // QTextEdit even when the memo does not want returns.
  if (enter && !memo_.WantReturns() && !(event->modifiers() & Qt::ControlModifier)) {
    // The window's key: the default button or the next control.
    event->ignore();
    return;
  }
  QTextEdit::keyPressEvent(event);
}

void TQelMemoEditor::contextMenuEvent(QContextMenuEvent* event) {
  // The actions are brought up to date just before the menu opens, so they match the selection and
  // editing state of that moment.
  memo_.UpdateEditActions();
  memo_.PopupMenu()->exec(event->globalPos());
}

// ---- the memo

TQelMemo::TQelMemo(const TQelControlRequest& request, bool bound) : TQelInputControl<QWidget>(request, bound) {
  editor_ = new TQelMemoEditor(*this, this);
  editor_->setAcceptRichText(false);
  // Neither the editor nor its viewport fills its background, so the style colour that paintEvent
  // draws on the memo shows through behind the text.
  editor_->viewport()->setAutoFillBackground(false);
  editor_->setAutoFillBackground(false);
  editor_->installEventFilter(this);
  setFocusProxy(editor_);
  ApplyWordWrap();
  // textChanged fires for program changes too. SetText raises showing_ while it works, so what
  // reaches UserEdited from here is typing, menu commands and InsertText, but not a record being
  // shown.
  connect(editor_, &QTextEdit::textChanged, this, [this] {
    if (!showing_) UserEdited();
  });
  // The link drives both directions: a change of data redraws the text through ShowField, and a
  // request for the data writes StoredValue into the field. The field can be missing when the link
  // has none by that name, hence the null check.
  link_.OnDataChange = [this] { ShowField(); };
  link_.OnUpdateData = [this] {
    if (link_.Field() != nullptr) link_.Field()->SetAsString(StoredValue());
  };
  BuildMenu();
  if (request.Source != nullptr) SetDataSource(request.Source);
  PlaceInner();
}

// The editor is a child widget, destroyed by the base class only after this body has run. The
// filter comes off first, so no late event of the editor reaches a memo whose members are already
// gone.
TQelMemo::~TQelMemo() { editor_->removeEventFilter(this); }

TQelDBMemo::TQelDBMemo(const TQelControlRequest& request) : TQelMemo(request, true) {}

std::unique_ptr<TQelMaskElement> TQelMemo::CreateMaskElement() { return std::make_unique<TQelMemoField>(); }

QString TQelMemo::WholeText() const {
  QString text = QelTextWithCrLf(editor_->toPlainText());
  // Separators the editor keeps for line breaks inside a paragraph.
  text.replace(QChar(0x2028), QStringLiteral("\r\n"));
  text.replace(QChar(0x2029), QStringLiteral("\r\n"));
  return text;
}

QString TQelMemo::Text() const {
  QString text = WholeText();
  // Exactly one final break is cut: "a CR LF CR LF" comes back as "a CR LF". StoredValue takes
  // WholeText instead, so a plain memo's field keeps the last break.
  if (text.endsWith(QStringLiteral("\r\n"))) text.chop(2);
  return text;
}

// Replaces the whole content without counting as a user's edit: while showing_ is set, the
// textChanged handler does nothing, so neither the link nor the change handler hears of it.
// formatting_ has to be right before the call, as it decides whether RTF is read or shown as plain
// characters.
void TQelMemo::SetText(const QString& text) {
  showing_ = true;
  if (formatting_ && LooksLikeRtf(text)) {
    QTextDocument document;
    ReadRtf(text.toStdString(), document);
    editor_->document()->clear();
    QTextCursor cursor(editor_->document());
    cursor.insertFragment(QTextDocumentFragment(&document));
  } else {
    QString plain = text;
    // CR LF has to be replaced before the lone CR. The other way round, "a CR LF b" would become
    // two line breaks instead of one.
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Plain text carries no formatting over from what was shown before.
    editor_->setCurrentCharFormat(QTextCharFormat());
    editor_->setPlainText(plain);
  }
  editor_->document()->setModified(false);
  showing_ = false;
}

std::string TQelMemo::StoredValue() const {
  if (!formatting_) return WholeText().toStdString();
  // A memo emptied completely stores the empty text, not the document of
  // an empty text.
  if (editor_->document()->isEmpty()) return std::string();
  return WriteRtf(*editor_->document());
}

// Unlike SetText this leaves showing_ alone, so the insertion arrives at UserEdited like typing.
// Callers that change a bound memo need BeginUserEdit first.
void TQelMemo::InsertText(const QString& text) {
  QTextCursor cursor = editor_->textCursor();
  if (formatting_ && LooksLikeRtf(text)) {
    QTextDocument document;
    ReadRtf(text.toStdString(), document);
    cursor.insertFragment(QTextDocumentFragment(&document));
  } else {
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    cursor.insertText(plain);
  }
  // textCursor() returned a copy, so the caret of the editor moves behind the inserted text only
  // when the copy is set back.
  editor_->setTextCursor(cursor);
}

void TQelMemo::ShowField() {
  TField* field = link_.Field();
  SetText(field != nullptr ? QString::fromStdString(field->AsString()) : QString());
}

void TQelMemo::StoreIntoField() {
  // Edit() is asked last, so an unbound memo or one without a field does not try to put a data set
  // into editing.
  if (!bound_ || link_.Field() == nullptr || !link_.Edit()) return;
  link_.Field()->SetAsString(StoredValue());
}

void TQelMemo::UserEdited() {
  if (bound_) link_.Modified();
  MaskImpl().NotifyChange();
}

// Must run before the text changes, because entering editing can show the record again through
// ShowField and would overwrite a change already made. An unbound memo needs only to be writable,
// and a record already in editing passes at once.
bool TQelMemo::BeginUserEdit() {
  if (EditReadOnly()) return false;
  if (!bound_ || link_.Editing()) return true;
  TDataSource* source = link_.DataSource();
  if (source == nullptr || source->DataSet() == nullptr) return false;
  // With automatic editing off, the user has to start editing elsewhere. A record being inserted
  // is let through.
  if (!source->AutoEdit && source->DataSet()->State() != dsInsert) return false;
  // Going into editing shows the record again: the selection the change is
  // to replace stays when the text did not change.
  const QString text = editor_->toPlainText();
  const QTextCursor cursor = editor_->textCursor();
  const int anchor = cursor.anchor(), position = cursor.position();
  if (!EditForUser()) return false;
  if (editor_->toPlainText() == text) {
    QTextCursor restored = editor_->textCursor();
    // characterCount includes the closing paragraph mark, so the last valid position is one less:
    // "abc" counts 4 and allows positions 0 to 3. Setting the anchor first and then moving with
    // KeepAnchor also preserves the direction of the selection.
    restored.setPosition(std::min(anchor, static_cast<int>(editor_->document()->characterCount() - 1)));
    restored.setPosition(std::min(position, static_cast<int>(editor_->document()->characterCount() - 1)),
                         QTextCursor::KeepAnchor);
    editor_->setTextCursor(restored);
  }
  return true;
}

bool TQelMemo::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool tab = key->key() == Qt::Key_Tab && !editor_->tabChangesFocus();
    // Returning true swallows the key before the editor sees it. The tests of the key stand before
    // BeginUserEdit because that call can start editing; a key that changes nothing, such as an
    // arrow, must not do so. Tab counts only when the editor types it instead of moving the focus.
    if ((QelKeyChangesText(*key, wantReturns_) || (enter && wantReturns_) || tab) && !BeginUserEdit()) return true;
  }
  return TQelInputControl<QWidget>::eventFilter(watched, event);
}

void TQelMemo::SetFormatting(bool value) {
  if (formatting_ == value) return;
  // Set before the text is shown again, since SetText reads it. A bound memo reloads from its
  // field, so a value beginning with the RTF mark turns into a document or back into its
  // characters. An unbound one keeps its text and, when switched to plain, loses its formatting.
  formatting_ = value;
  editor_->setAcceptRichText(false);  // pasting stays plain text either way
  if (bound_ && link_.Field() != nullptr) {
    ShowField();
  } else if (!value) {
    SetText(editor_->toPlainText());
  }
}

void TQelMemo::SetWordWrap(bool value) {
  if (value == wordWrap_) return;
  wordWrap_ = value;
  ApplyWordWrap();
}

void TQelMemo::ApplyWordWrap() {
  // Wrapping needs no horizontal scroll bar.
  editor_->setLineWrapMode(wordWrap_ ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
  editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  editor_->setHorizontalScrollBarPolicy(wordWrap_ ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
}

void TQelMemo::SetDataField(const std::string& name) {
  TQelInputControl<QWidget>::SetDataField(name);
  if (bound_) ShowField();
}

void TQelMemo::SetFrameType(TQelFrameType value) {
  TQelInputControl<QWidget>::SetFrameType(value);
  PlaceInner();
}

void TQelMemo::SetFont(const QFont& font) {
  setFont(font);
  styles_[essNormal].Font = font;
  editor_->setFont(font);
}

void TQelMemo::SetEditReadOnly(bool value) {
  TQelInputControl<QWidget>::SetEditReadOnly(value);
  // The flag is kept twice: BeginUserEdit asks the memo's own, while the editor's stops typing
  // directly. Both have to change together.
  editor_->setReadOnly(value);
}

void TQelMemo::SetQelName(const std::string& name) {
  TQelInputControl<QWidget>::SetQelName(name);
  if (bound_ && dataField_.empty() && parentWidget() != nullptr) SetText(QString());
}

void TQelMemo::PlaceInner() {
  // The width comes from the normal style in every state, so the editor does not shift when the
  // focus changes. A border of 1 in a memo of 100 by 50 leaves an editor of 98 by 48.
  const int border = QelStyleBorderWidth(styles_[essNormal]);
  editor_->setGeometry(rect().adjusted(border, border, -border, -border));
}

void TQelMemo::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceInner();
}

void TQelMemo::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const TQelStyleState state = !isEnabled() ? essDisabled : editor_->hasFocus() ? essFocused : essNormal;
  // A focused or disabled style without a colour of its own is replaced as a whole by the normal
  // style, not just in its colour.
  const TQelEditStyle& style =
      styles_[state].Color == kQelNoColor && state != essNormal ? styles_[essNormal] : styles_[state];
  QelPaintEditStyle(painter, rect(), style, this);
}

QWidget* TQelMemo::Clone(IQelFormHost* owner) {
  const TQelControlRequest request{owner, parentWidget(), nullptr, false};
  TQelMemo* copy = bound_ ? new TQelDBMemo(request) : new TQelMemo(request);
  // The properties travel through a mask element, so a property added to the memo reaches its
  // clones only when both WriteProperties and ReadProperties carry it.
  std::unique_ptr<TQelMaskElement> element = CreateMaskElement();
  WriteProperties(element);
  copy->ReadProperties(*element);
  return copy;
}

void TQelMemo::ReadProperties(const TQelMaskElement& element) {
  const auto* memo = dynamic_cast<const TQelMemoField*>(&element);
  if (memo == nullptr) return;
  ReadCommonProperties(*this, *memo);
  SetFontNo(memo->FontNo);
  SetDataField(memo->DataField);
  SetColor(ColorFromElement(memo->Color, transparent_));
  SetColorFocused(memo->ColorFocused);
  SetEditReadOnly(memo->ReadOnly != 0);
  allowExport_ = memo->AllowExport != 0;
  // PlainText is the inverse of Formatting. The data field is already set here, so a change of
  // mode shows the field again in the right form.
  SetFormatting(memo->PlainText == 0);
  wantReturns_ = memo->WantReturns != 0;
  enableNewOnly_ = memo->EnableNewOnly != 0;
  enableCondition_ = memo->EnableCondition;
  onDblClick_ = memo->OnDblClickAction.Text;
  onEnter_ = memo->OnEnterAction.Text;
  onChange_ = memo->OnChangeAction.Text;
  onExit_ = memo->OnExitAction.Text;
}

void TQelMemo::WriteProperties(std::unique_ptr<TQelMaskElement>& element) {
  // A null element or one of another class is replaced by a fresh one, which makes the static_cast
  // below valid.
  if (dynamic_cast<TQelMemoField*>(element.get()) == nullptr) element = CreateMaskElement();
  auto& memo = static_cast<TQelMemoField&>(*element);
  WriteCommonProperties(memo, *this);
  memo.FontNo = static_cast<int16_t>(GetFontNo() & 0xFFFF);
  memo.DataField = dataField_;
  // The memo button writes the same element class with subtype 2, so this number tells the two
  // apart.
  memo.Subtype = 1;
  memo.Color = ColorToElement(GetColor(), false);
  memo.ColorFocused = GetColorFocused();
  memo.ReadOnly = EditReadOnly() ? 1 : 0;
  // True is written as -1 here and as 1 in the neighbouring flags; ReadProperties tests for
  // non-zero and takes both.
  memo.EnableNewOnly = enableNewOnly_ ? -1 : 0;
  memo.EnableCondition = enableCondition_;
  memo.AllowExport = allowExport_ ? 1 : 0;
  memo.PlainText = formatting_ ? 0 : 1;
  memo.WantReturns = wantReturns_ ? 1 : 0;
  // The kinds stay as the element has them.
  memo.OnDblClickAction.Text = onDblClick_;
  memo.OnEnterAction.Text = onEnter_;
  memo.OnChangeAction.Text = onChange_;
  memo.OnExitAction.Text = onExit_;
}

namespace {

// The status of a script write that failed: the engine error behind it,
// else the flat status, else -1.
int16_t FailedWriteStatus(const std::exception& error) {
  if (const auto* db = dynamic_cast<const EVorlaneDBError*>(&error)) {
    // Reason goes before ErrorCode: a Reason of 0 with an ErrorCode of 5 gives 5. Zero is skipped
    // because ScriptDispatch reports success with it.
    if (db->Reason != 0) return static_cast<int16_t>(db->Reason);
    if (db->ErrorCode != 0) return static_cast<int16_t>(db->ErrorCode);
  }
  return -1;
}

}  // namespace

void TQelMemo::ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call, uint8_t flag) {
  // Member 8 is the memo's text, and the base class answers the others. A read returns Text(),
  // without the final line break; any other operation is handled as a write.
  if (member != 8) return TQelInputControl<QWidget>::ScriptDispatch(op, member, status, call, flag);
  if (op == kQelPropertyRead) {
    QelSetResultText(call, Text().toStdU16String());
    status = 0;
    return;
  }
  const QString text = QString::fromStdU16String(QelArgText(call, 1));
  try {
    // The field is written before the editor. When it throws, the catch returns ahead of SetText,
    // and the script gets the status and the message as the last error.
    if (bound_ && link_.Field() != nullptr && link_.Edit()) {
      // The field takes what a user's edit of the memo would store; it may
      // refuse, and then nothing changes.
      std::string stored;
      if (!formatting_) {
        stored = QelTextWithCrLf(text).toStdString();
      } else if (LooksLikeRtf(text)) {
        QTextDocument document;
        ReadRtf(text.toStdString(), document);
        stored = document.isEmpty() ? std::string() : WriteRtf(document);
      } else if (!text.isEmpty()) {
        QTextDocument document;
        // Ordinary text in a rich-text memo is stored as a document too: "a CR LF b" becomes two
        // paragraphs written as RTF. An empty text passes all branches and leaves stored empty, in
        // line with StoredValue.
        document.setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        stored = WriteRtf(document);
      }
      link_.Field()->SetAsString(stored);
    }
  } catch (const std::exception& error) {
    QelSetControlsLastError(hvUtf8ToWide(error.what()));
    status = FailedWriteStatus(error);
    return;
  }
  SetText(text);
  // SetText does not pass through UserEdited, so the script's change has to be marked separately.
  MarkModifiedByScript();
  status = 0;
}

bool TQelMemo::IsPropertyVisible(const std::string& name) {
  // These names are shown whatever the base class says; for other names its answer counts.
  return QelNameIsOneOf(name, {"DataField", "AllowExport", "Formatting", "WantReturns", "Constraint",
                               "EnableCondition", "EnableNewOnly", "OnChangeAction", "OnDblClickAction",
                               "OnEnterAction", "OnExitAction"}) ||
         TQelInputControl<QWidget>::IsPropertyVisible(name);
}

void QelRegisterMemoClasses() {
  QelRegisterControlClass("TQelMemo", [](const TQelControlRequest& r) { return new TQelMemo(r); });
  QelRegisterControlClass("TQelDBMemo", [](const TQelControlRequest& r) { return new TQelDBMemo(r); });
}
