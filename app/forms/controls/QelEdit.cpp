// The edit control; see QelEdit.h.
#include "app/forms/controls/QelEdit.h"

#include <algorithm>
#include <cstring>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>

#include "app/forms/controls/QelInputTexts.h"
#include "app/forms/model/QelEditMask.h"
#include "app/shell/model/QelHostCalls.h"
#include "foundation/hvCodePage.h"

namespace {

// Returns a reference into a function-local table, so it stays valid for the rest of the run. The
// table is indexed by the enumerator, so its order must follow TAlignment. The inspector compares
// these same texts in SetPropertyValue, so a changed wording changes what it accepts.
const std::string& AlignmentName(TAlignment alignment) {
  static const std::string names[] = {hvUtf8ToAnsi("Linksbündig"), hvUtf8ToAnsi("Rechtsbündig"),
                                      hvUtf8ToAnsi("Zentriert")};
  // A value above taCenter would index past the table, so it gets the text for left.
  return names[alignment <= taCenter ? alignment : taLeftJustify];
}

bool IsTextLikeType(TVlnDataType type) { return type == dtString || type == dtLink || type == dtRelation; }

Qt::Alignment QtAlignment(TAlignment alignment) {
  const Qt::Alignment horizontal = alignment == taCenter         ? Qt::AlignHCenter
                                   : alignment == taRightJustify ? Qt::AlignRight
                                                                 : Qt::AlignLeft;
  return horizontal | Qt::AlignVCenter;
}

}  // namespace

// ---- the multi-line inner editor

TQelScrollableInnerEdit::TQelScrollableInnerEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
}

// Plain Up and Down are handled here by character column. Other keys, and Up or Down with a
// modifier such as Shift, keep Qt's behaviour, so extending a selection still works.
void TQelScrollableInnerEdit::keyPressEvent(QKeyEvent* event) {
  if ((event->key() != Qt::Key_Up && event->key() != Qt::Key_Down) || event->modifiers() != Qt::NoModifier) {
    QPlainTextEdit::keyPressEvent(event);
    return;
  }
  QTextCursor cursor = textCursor();
  // The column is read from the current position at each key press and not remembered. Going from
  // column 10 through a line of 3 characters leaves the cursor at column 3 in the line after it
  // too.
  const int column = cursor.positionInBlock();
  const QTextBlock target = event->key() == Qt::Key_Up ? cursor.block().previous() : cursor.block().next();
  if (target.isValid()) {
    // Qt counts the separator in a block's length: "abc" has length 4, so 3 is the last position
    // that still lies in this line.
    const int length = target.length() - 1;  // without the block's separator
    cursor.setPosition(target.position() + std::min(column, length));
  } else {
    // setPosition moves the anchor as well, so in the first or last line the key leaves the cursor
    // in place but drops a selection.
    cursor.setPosition(cursor.position());
  }
  setTextCursor(cursor);
}

// ---- the edit

TQelEdit::TQelEdit(const TQelControlRequest& request, bool bound) : TQelInputControl<QWidget>(request, bound) {
  if (request.MultiLine) {
    memo_ = new TQelScrollableInnerEdit(this);
    // textChanged also fires when the program sets the text, so showing_ has to tell the two
    // apart. Without it, showing a record would mark it as modified. The line edit needs no such
    // test because textEdited is not sent for setText.
    connect(memo_, &QPlainTextEdit::textChanged, this, [this] {
      if (!showing_) UserEdited();
    });
  } else {
    line_ = new QLineEdit(this);
    line_->setFrame(false);
    connect(line_, &QLineEdit::textEdited, this, [this] { UserEdited(); });
    // On leaving the field or pressing Enter, a changed text is brought into its display form.
    // With two decimals, "3,14159" becomes "3.14", and since OnUpdateData reads the shown text,
    // that is also what a later update stores.
    connect(line_, &QLineEdit::editingFinished, this, [this] {
      if (!link_.IsModified()) return;
      const QString shown = GetDisplayText(ShownText());
      if (shown != ShownText()) SetShownText(shown);
    });
  }
  InnerEdit()->installEventFilter(this);
  // In a scroll area the mouse events go to the viewport and not to the editor itself, so the
  // double click is caught only with a filter there.
  if (memo_ != nullptr) memo_->viewport()->installEventFilter(this);
  InnerEdit()->setAutoFillBackground(false);
  setFocusProxy(InnerEdit());
  SetAlignment(taLeftJustify);
  // Both callbacks are set before SetDataSource, so a notification sent while the source is being
  // attached already reaches ShowField.
  link_.OnDataChange = [this] { ShowField(); };
  link_.OnUpdateData = [this] {
    QelStoreFieldText(*link_.Field(), BoundFieldType(), ShownText().toStdString());
  };
  if (request.Source != nullptr) SetDataSource(request.Source);
  // Gives the inner editor its first geometry; later resizeEvent does it.
  PlaceInner();
}

TQelEdit::~TQelEdit() {
  // The base's destructor takes the focus off the inner edit, whose focus
  // loss would still call this control's handlers after its part is gone.
  InnerEdit()->disconnect(this);
  InnerEdit()->removeEventFilter(this);
  if (memo_ != nullptr) memo_->viewport()->removeEventFilter(this);
}

TQelDBEdit::TQelDBEdit(const TQelControlRequest& request) : TQelEdit(request, true) {}

std::unique_ptr<TQelMaskElement> TQelEdit::CreateMaskElement() {
  // An autonumber element stays one when it is written back.
  if (autoNumber_) return std::make_unique<TQelAutoNoField>();
  return std::make_unique<TQelInputField>();
}

QString TQelEdit::ShownText() const { return line_ != nullptr ? line_->text() : memo_->toPlainText(); }

// Every text the program sets goes through here. setPlainText sends textChanged before it returns,
// so holding showing_ just around the call is enough to keep UserEdited from running.
void TQelEdit::SetShownText(const QString& text) {
  showing_ = true;
  if (line_ != nullptr) line_->setText(text);
  else memo_->setPlainText(text);
  showing_ = false;
}

// Gives dtUnknown for an unbound edit or one without a source. Callers use that as the case where
// no rule specific to a field type applies.
TVlnDataType TQelEdit::BoundFieldType() {
  if (!bound_ || link_.DataSource() == nullptr) return dtUnknown;
  return GetFieldDataType(link_.DataSource()->DataSet(), dataField_);
}

QString TQelEdit::GetDisplayText(const QString& text) {
  if (!bound_ || link_.DataSource() == nullptr) return text;
  const TVlnDataType type = BoundFieldType();
  if (type == dtFloat) {
    bool ok = false;
    const double value = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? QString::asprintf("%.*f", DecNum(), value).trimmed() : text;
  }
  // The first five characters are the hours and minutes: "08:30:15" gives "08:30".
  if (type == dtTime) return text.left(5);
  return text;
}

void TQelEdit::ShowField() {
  TField* field = link_.Field();
  SetShownText(field != nullptr ? GetDisplayText(QString::fromStdString(field->AsString())) : QString());
}

void TQelEdit::SetDataField(const std::string& name) {
  TQelInputControl<QWidget>::SetDataField(name);
  if (bound_) ShowField();
}

int TQelEdit::DecNum() { return BoundFieldType() == dtFloat ? valueByte_ : 0; }

// An unbound edit reports the byte as it is, even 0. A bound one has several lines only for
// text-like fields, because for a floating-point field the same byte holds the decimals: a 3 there
// must not make the control three lines high.
int TQelEdit::LineCount() {
  if (!bound_ || link_.DataSource() == nullptr) return valueByte_;
  if (IsTextLikeType(BoundFieldType())) return valueByte_ == 0 ? 1 : valueByte_;
  return 1;
}

void TQelEdit::SetValueByte(int value) {
  // Clamped before the cast, since a cast alone would wrap: 300 becomes 255 and not 44, and -1
  // becomes 0.
  valueByte_ = static_cast<uint8_t>(std::clamp(value, 0, 255));
  if (BoundFieldType() == dtFloat) {
    // A value of 2 gives "0.00". The field is then shown again, because GetDisplayText reads the
    // new number of decimals.
    displayFormat_ = "0." + std::string(valueByte_, '0');
    ShowField();
  }
  AdjustHeight();
}

// Derives the height from the normal style, so focus or disabling does not change it. The style's
// height covers one line and each further line adds one font height: with 21 for the style and 15
// for the font, three lines give 21 + 2 * 15 = 51. The width is left alone.
void TQelEdit::AdjustHeight() {
  QWidget* parent = parentWidget();
  if (parent == nullptr) return;
  if (IQelMaskControl* mask = QelMaskControlOf(parent)) {
    std::string type;
    mask->GetElementType(type);
    // Inside a data grid the edit does not set its own height.
    if (type == "DataGrid") return;
  }
  const int line = QFontMetrics(styles_[essNormal].Font).height();
  const int wanted = QelStyleEditHeight(styles_[essNormal]) + (std::max(1, LineCount()) - 1) * line;
  if (wanted != height()) resize(width(), wanted);
}

void TQelEdit::SetFrameType(TQelFrameType value) {
  TQelInputControl<QWidget>::SetFrameType(value);
  // Called directly because AdjustHeight resizes only when the height differs; without a resize
  // there is no resizeEvent to move the inner editor for the new border.
  PlaceInner();
  AdjustHeight();
}

void TQelEdit::SetFont(const QFont& font) {
  TQelInputControl<QWidget>::SetFont(font);
  InnerEdit()->setFont(font);
  AdjustHeight();
}

void TQelEdit::SetEditReadOnly(bool value) {
  TQelInputControl<QWidget>::SetEditReadOnly(value);
  if (line_ != nullptr) line_->setReadOnly(value);
  else memo_->setReadOnly(value);
}

void TQelEdit::SetAlignment(TAlignment value) {
  alignment_ = value;
  // The multi-line editor only remembers the value, so that it is still written back and shown in
  // the inspector.
  if (line_ != nullptr) line_->setAlignment(QtAlignment(value));
}

// Has no effect on the multi-line editor, for which Password() stays false and WriteProperties
// stores 0.
void TQelEdit::SetPassword(bool value) {
  if (line_ != nullptr) line_->setEchoMode(value ? QLineEdit::Password : QLineEdit::Normal);
}

void TQelEdit::SetPattern(const std::string& text) {
  // The pattern is kept in its own notation for WriteProperties and the inspector; only the line
  // edit gets the translated Qt mask.
  pattern_ = text;
  if (line_ == nullptr) return;
  showing_ = true;
  line_->setInputMask(QelAnsiToQString(QelEditMaskToInputMask(text)));
  showing_ = false;
}

void TQelEdit::SetQelName(const std::string& name) {
  TQelInputControl<QWidget>::SetQelName(name);
  if (bound_ && dataField_.empty() && parentWidget() != nullptr) SetShownText(QString());
}

void TQelEdit::PlaceInner() {
  const int border = QelStyleBorderWidth(styles_[essNormal]);
  // One extra pixel is left at each side, but not above or below. With a border of 1, a control of
  // 100 by 21 gives an inner editor of 96 by 19 at (2, 1).
  InnerEdit()->setGeometry(rect().adjusted(border + 1, border, -border - 1, -border));
}

void TQelEdit::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceInner();
}

void TQelEdit::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const TQelStyleState state = !isEnabled() ? essDisabled : InnerEdit()->hasFocus() ? essFocused : essNormal;
  // A focused or disabled style without a colour is replaced as a whole by the normal style, not
  // just in its colour.
  const TQelEditStyle& style =
      styles_[state].Color == kQelNoColor && state != essNormal ? styles_[essNormal] : styles_[state];
  QelPaintEditStyle(painter, rect(), style, this);
}

// Read-only is tested first, so it holds for unbound edits too. An unbound edit has no data set to
// prepare and may change at once; a bound one already in editing needs nothing more. Without
// AutoEdit, only a record being inserted accepts typing.
bool TQelEdit::BeginUserEdit() {
  if (EditReadOnly()) return false;
  if (!bound_ || link_.Editing()) return true;
  TDataSource* source = link_.DataSource();
  if (source == nullptr || source->DataSet() == nullptr) return false;
  if (!source->AutoEdit && source->DataSet()->State() != dsInsert) return false;
  // Going into editing shows the record again: the selection the key is to
  // replace stays when the text did not change.
  const QString text = ShownText();
  if (line_ != nullptr) {
    const int start = line_->selectionStart(), length = line_->selectionLength(), cursor = line_->cursorPosition();
    if (!EditForUser()) return false;
    if (line_->text() == text) {
      // selectionStart is -1 without a selection; then only the cursor is put back. If the text
      // did change, the old positions may not fit it and are dropped.
      if (start >= 0) line_->setSelection(start, length);
      else line_->setCursorPosition(cursor);
    }
    return true;
  }
  const QTextCursor cursor = memo_->textCursor();
  const int anchor = cursor.anchor(), position = cursor.position();
  if (!EditForUser()) return false;
  if (memo_->toPlainText() == text) {
    QTextCursor restored = memo_->textCursor();
    // Setting the anchor first and then moving with KeepAnchor also restores the direction: anchor
    // 5 and position 2 remain a selection made backwards.
    restored.setPosition(anchor);
    restored.setPosition(position, QTextCursor::KeepAnchor);
    memo_->setTextCursor(restored);
  }
  return true;
}

// The common end of a user's change: the link is marked as modified, so the text counts as
// pending, and then the change is announced.
void TQelEdit::UserEdited() {
  if (bound_) link_.Modified();
  MaskImpl().NotifyChange();
}

bool TQelEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == InnerEdit() && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Shift is let through so that capital letters work as hot keys; with Ctrl or Alt the key
    // stays a shortcut. Hot keys come first, because a consumed one must not be typed as well.
    if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::ShiftModifier) {
      if (HandleHotKey(key->text())) return true;
    }
    // Keys that leave the text alone, such as the arrows, do not start editing. When editing is
    // refused, returning true swallows the key before the inner editor sees it.
    if (QelKeyChangesText(*key, MultiLine()) && !BeginUserEdit()) return true;
  }
  // The inner editor takes the mouse: its double click is the control's.
  if (event->type() == QEvent::MouseButtonDblClick &&
      (watched == InnerEdit() || (memo_ != nullptr && watched == memo_->viewport())) &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    if (const TQelNotifyEvent handler = GetOnDblClick()) handler(this);
  }
  return TQelInputControl<QWidget>::eventFilter(watched, event);
}

bool TQelEdit::HandleHotKey(const QString& key) {
  if (key.size() != 1) return false;
  const char c = key[0].toLatin1();
  // strchr also finds the terminating zero, and toLatin1 gives 0 for a character outside Latin-1,
  // so without the first test such a character would count as a hot key.
  const bool today = c != '\0' && std::strchr("HTht", c) != nullptr;
  const bool now = c != '\0' && std::strchr("JNjn", c) != nullptr;
  if (!today && !now && c != ',') return false;
  // A bound edit's own source; a plain edit in a grid works on the grid's.
  TDataSource* source = bound_ ? link_.DataSource() : nullptr;
  if (!bound_ && parentWidget() != nullptr) {
    if (IQelMaskControl* grid = QelMaskControlOf(parentWidget())) {
      std::string type;
      grid->GetElementType(type);
      if (type == "DataGrid") source = FindControlDataSource(parentWidget());
    }
  }
  if (source == nullptr || source->DataSet() == nullptr) return false;
  // Repeats the test of BeginUserEdit because an unbound edit in a grid does not pass through that
  // method for a stored value. False lets the key go on as ordinary typing.
  if (!source->AutoEdit && source->DataSet()->State() != dsInsert) return false;
  switch (GetFieldDataType(source->DataSet(), dataField_)) {
    case dtTime:
      // A time field takes only the "now" letters; the "today" letters and the comma go on as
      // ordinary keys.
      if (!now) return false;
      StoreHotKeyValue(QString::fromStdString(QelNowTimeText()));
      return true;
    case dtDate:
      if (now) return false;
      // The comma stands for the point between the parts of a date, so "24,12," enters "24.12.".
      // The key is consumed even if editing is refused, so no comma gets into the text.
      if (today) StoreHotKeyValue(QString::fromStdString(QelTodayText()));
      else if (BeginUserEdit()) {
        if (line_ != nullptr) line_->insert(QStringLiteral("."));
        else memo_->insertPlainText(QStringLiteral("."));
        UserEdited();
      }
      return true;
    case dtDateTime:
      // With date and time in one field, both groups of letters enter the current date and time.
      if (today || now) StoreHotKeyValue(QString::fromStdString(QelNowDateTimeText()));
      else if (BeginUserEdit()) {
        if (line_ != nullptr) line_->insert(QStringLiteral("."));
        else memo_->insertPlainText(QStringLiteral("."));
        UserEdited();
      }
      return true;
    default: return false;
  }
}

void TQelEdit::StoreHotKeyValue(const QString& value) {
  // A bound edit stores the value in the field, which shows it again as its
  // display text; the field holds it whole, so nothing is left pending.
  if (bound_) {
    if (BeginUserEdit() && link_.Field() != nullptr)
      QelStoreFieldText(*link_.Field(), BoundFieldType(), value.toStdString());
    return;
  }
  SetShownText(GetDisplayText(value));
}

QWidget* TQelEdit::Clone(IQelFormHost* owner) {
  // The kind of inner editor is fixed at construction, so it has to be passed here; ReadProperties
  // cannot change it later. The other settings travel through a temporary mask element, so a
  // property missing from WriteProperties or ReadProperties is lost in the copy.
  const TQelControlRequest request{owner, parentWidget(), nullptr, MultiLine()};
  TQelEdit* copy = bound_ ? new TQelDBEdit(request) : new TQelEdit(request);
  std::unique_ptr<TQelMaskElement> element = CreateMaskElement();
  WriteProperties(element);
  copy->ReadProperties(*element);
  return copy;
}

void TQelEdit::ReadProperties(const TQelMaskElement& element) {
  const auto* input = dynamic_cast<const TQelInputField*>(&element);
  // An element of another kind leaves the control as it was.
  if (input == nullptr) return;
  autoNumber_ = element.TypeCode == qtAutoNo;
  ReadInputProperties(*input);
  actionKinds_ = {input->OnChangeAction.Kind, input->OnDblClickAction.Kind, input->OnEnterAction.Kind,
                  input->OnExitAction.Kind};
  // An autonumber is read-only whatever its element says.
  SetEditReadOnly(element.TypeCode == qtAutoNo || input->ReadOnly != 0);
  SetAlignment(AlignmentFromElement(input->Alignment));
  valueByte_ = input->LineCount;
  SetPassword(input->Password != 0);
  QelRangeFromElement(*input, minValue_, maxValue_);
  SetPattern(input->Pattern);
  // The byte is already set, but this call also builds the display format, shows a floating-point
  // field again and adjusts the height.
  SetValueByte(valueByte_);
}

void TQelEdit::WriteProperties(std::unique_ptr<TQelMaskElement>& element) {
  // A null element or one of another kind is replaced, which makes the static_cast below valid. An
  // input element that is passed in is kept and overwritten.
  if (dynamic_cast<TQelInputField*>(element.get()) == nullptr) element = CreateMaskElement();
  auto& input = static_cast<TQelInputField&>(*element);
  // A bound that is no number keeps the range the element had.
  const int16_t kind = input.ValidationKind;
  // Copied before anything is written, so that the restore below brings back the element's own
  // values.
  const int32_t intMin = input.IntMinValue, intMax = input.IntMaxValue;
  const double floatMin = input.FloatMinValue, floatMax = input.FloatMaxValue;
  const std::string constraint = input.Constraint, message = input.ErrorMessage;
  WriteInputProperties(input, false);
  input.OnChangeAction.Kind = actionKinds_[0];
  input.OnDblClickAction.Kind = actionKinds_[1];
  input.OnEnterAction.Kind = actionKinds_[2];
  input.OnExitAction.Kind = actionKinds_[3];
  input.Alignment = AlignmentToElement(alignment_);
  input.LineCount = valueByte_;
  input.Password = Password() ? 1 : 0;
  input.ReadOnly = EditReadOnly() ? 1 : 0;
  input.Pattern = pattern_;
  // The three kinds of validation have an order: a constraint comes before a range, and a range
  // before the pattern. The pattern's text is stored in each case, but it sets the validation kind
  // only when the other two are empty.
  if (!constraint_.empty()) return;
  if (!minValue_.empty() || !maxValue_.empty()) {
    if (!QelRangeToElement(minValue_, maxValue_, input)) {
      input.ValidationKind = kind;
      input.IntMinValue = intMin;
      input.IntMaxValue = intMax;
      input.FloatMinValue = floatMin;
      input.FloatMaxValue = floatMax;
      input.Constraint = constraint;
      input.ErrorMessage = message;
    }
  } else if (!pattern_.empty()) {
    input.ValidationKind = vkEditMask;
  }
}

void TQelEdit::ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call, uint8_t flag) {
  // Member 8 is the text; the base handles the others.
  if (member != 8) return TQelInputControl<QWidget>::ScriptDispatch(op, member, status, call, flag);
  if (op == kQelPropertyRead) {
    QelSetResultText(call, ShownText().toStdU16String());
  } else {
    // A script's text does not pass through BeginUserEdit or UserEdited. It is stored when the
    // link can go into editing, and afterwards shown just as passed, replacing the display form
    // ShowField may have set.
    const QString text = QString::fromStdU16String(QelArgText(call, 1));
    if (bound_ && link_.Edit() && link_.Field() != nullptr)
      QelStoreFieldText(*link_.Field(), BoundFieldType(), text.toStdString());
    SetShownText(text);
    MarkModifiedByScript();
  }
  status = 0;
}

// ---- inspector

bool TQelEdit::EditPropertyInDialog(const std::string& name, bool& doDefault) {
  if (name != "Pattern") return TQelInputControl<QWidget>::EditPropertyInDialog(name, doDefault);
  doDefault = false;
  TQelTextEditor editor = GetTextEditor();
  if (!editor) return false;
  // The dialog works on a copy, so cancelling leaves the pattern and the mask untouched.
  std::string text = pattern_;
  if (!editor(this, text)) return false;
  SetPattern(text);
  return true;
}

bool TQelEdit::HasPropertyDialog(const std::string& name, bool& hasDialog) {
  if (name != "Pattern") return TQelInputControl<QWidget>::HasPropertyDialog(name, hasDialog);
  hasDialog = true;
  return true;
}

uint8_t TQelEdit::GetPropertyEditorKind(const std::string& name) {
  if (name == "Alignment") return 1;
  if (name == "Pattern") return 3;
  return TQelInputControl<QWidget>::GetPropertyEditorKind(name);
}

void TQelEdit::GetPropertyValue(const std::string& name, std::string& value) {
  if (name == "Alignment") value = AlignmentName(alignment_);
  else TQelInputControl<QWidget>::GetPropertyValue(name, value);
}

std::vector<std::string> TQelEdit::GetPropertyValues(const std::string& name) {
  // The order of the choice list, with the centre in the middle, differs from the order of the
  // table in AlignmentName.
  if (name == "Alignment")
    return {AlignmentName(taLeftJustify), AlignmentName(taCenter), AlignmentName(taRightJustify)};
  return TQelInputControl<QWidget>::GetPropertyValues(name);
}

bool TQelEdit::IsPropertyVisible(const std::string& name) {
  // The height follows from font, border and line count through AdjustHeight, so it is not offered
  // for input.
  if (name == "Height") return false;
  return QelNameIsOneOf(name, {"Alignment", "DataField", "Password", "LineCount", "DecNum", "Constraint",
                               "EnableCondition", "EnableNewOnly", "ErrorMessage", "MaxValue", "MinValue", "Pattern",
                               "Preset", "OnChangeAction", "OnDblClickAction", "OnEnterAction", "OnExitAction"}) ||
         TQelInputControl<QWidget>::IsPropertyVisible(name);
}

// The base's answer can only be tightened here, not loosened. Without a known field type it stands
// alone. Of LineCount and DecNum, which share a byte, at most one is open: LineCount for text-like
// fields, DecNum for floating-point ones, and neither for a date.
bool TQelEdit::IsPropertyReadOnly(const std::string& name) {
  bool readOnly = TQelInputControl<QWidget>::IsPropertyReadOnly(name);
  const TVlnDataType type = BoundFieldType();
  if (type == dtUnknown) return readOnly;
  if (!readOnly && name == "LineCount") readOnly = !IsTextLikeType(type);
  if (!readOnly && name == "DecNum") readOnly = type != dtFloat;
  if (!readOnly && type == dtAutoInc)
    readOnly = QelNameIsOneOf(name, {"Constraint", "EnableCondition", "EnableNewOnly", "ErrorMessage", "MaxValue",
                                     "MinValue", "Pattern", "Preset", "AutoEntry", "OnChangeAction", "OnEnterAction",
                                     "OnExitAction"});
  return readOnly;
}

bool TQelEdit::SetPropertyValue(const std::string& name, const std::string& value) {
  if (name != "Alignment") return TQelInputControl<QWidget>::SetPropertyValue(name, value);
  // The value is compared with the displayed texts; one that is neither left nor centre sets right
  // alignment.
  SetAlignment(value == AlignmentName(taLeftJustify) ? taLeftJustify
               : value == AlignmentName(taCenter)    ? taCenter
                                                     : taRightJustify);
  return true;
}

void QelRegisterEditClasses() {
  // The registered name decides between unbound and bound; apart from that both classes run the
  // same code.
  QelRegisterControlClass("TQelEdit", [](const TQelControlRequest& r) { return new TQelEdit(r); });
  QelRegisterControlClass("TQelDBEdit", [](const TQelControlRequest& r) { return new TQelDBEdit(r); });
}
