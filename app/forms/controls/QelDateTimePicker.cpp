// The date-time picker; see QelDateTimePicker.h.
#include "app/forms/controls/QelDateTimePicker.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

#include "app/forms/controls/QelInputTexts.h"
#include "app/shell/model/QelHostCalls.h"
#include "foundation/VlnDateText.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvObject.h"

namespace {

const char* const kNoTimeStamp = "\"%s\" ist kein gültiger Zeitstempel";

// Splits the message at its "%s" and puts the text between the halves as UTF-16, so a percent sign
// in the user's text is never read as a format. The text 31.02.2009 gives "31.02.2009" ist kein
// gültiger Zeitstempel.
std::u16string NoTimeStampMessage(const std::u16string& text) {
  const std::string message = kNoTimeStamp;
  const size_t at = message.find("%s");
  return QString::fromUtf8(message.substr(0, at)).toStdU16String() + text +
         QString::fromUtf8(message.substr(at + 2)).toStdU16String();
}

// A packed date of 24.12.2026 gives "24.12.2026", and with the time "24.12.2026 18:30:00".
// QelTextToTimeStamp reads both forms back, so text can serve as the carrier between line edit,
// field and script.
std::string StampText(const TVlnTimeStamp& stamp, bool withTime) {
  std::string text = VlnDateToStr(stamp.Date);
  if (withTime) text += " " + VlnTimeToStrKind(stamp.Time, 3);
  return text;
}

int32_t PackedOf(const QDate& date) { return VlnPackDate(date.year(), date.month(), date.day()); }

}  // namespace

// Tries the plain date first, which gives time 0, then date and time. A packed date of 0 counts as
// no date in both attempts. On false the caller's stamp is left as it was.
bool QelTextToTimeStamp(const std::string& text, TVlnTimeStamp& stamp) {
  int32_t packed = 0;
  if (VlnStrToDate(text, packed) == 0 && packed != 0) {
    stamp = {packed, 0};
    return true;
  }
  TVlnTimeStamp read;
  // The longer form is tried only when a blank or an underscore separates two parts. The result
  // goes to a local first, so a failed read cannot leave half a value in the caller's stamp.
  if (text.find_first_of(" _") == std::string::npos || VlnStrToTimeStamp(text, read) != 0 || read.Date == 0)
    return false;
  stamp = read;
  return true;
}

TQelDateTimePicker::TQelDateTimePicker(const TQelControlRequest& request, bool bound)
    : TQelInputControl<QWidget>(request, bound), line_(new QLineEdit(this)), button_(new QToolButton(this)) {
  line_->setFrame(false);
  button_->setArrowType(Qt::DownArrow);
  button_->setFocusPolicy(Qt::NoFocus);
  setFocusProxy(line_);
  // The filter sees a key before the line edit does, which lets eventFilter swallow hot keys and
  // keys that may not change the record.
  line_->installEventFilter(this);
  connect(button_, &QToolButton::clicked, this, [this] { OpenDropDown(); });
  // Qt emits textEdited for user input but not for setText, so showing a field or a chosen value
  // does not mark the link as modified here.
  connect(line_, &QLineEdit::textEdited, this, [this] {
    if (bound_) link_.Modified();
    MaskImpl().NotifyChange();
  });
  link_.OnDataChange = [this] { ShowField(); };
  link_.OnUpdateData = [this] { QelStoreFieldText(*link_.Field(), BoundType(), line_->text().toStdString()); };
  // The link's callbacks are set by now, so a notification raised while the source is attached
  // finds them.
  if (request.Source != nullptr) SetDataSource(request.Source);
  PlaceParts();
}

// The line edit is a child and is destroyed later, by the QWidget base. Without this its last
// events could still be filtered through a picker whose own part is gone.
TQelDateTimePicker::~TQelDateTimePicker() { line_->removeEventFilter(this); }

TQelDBDateTimePicker::TQelDBDateTimePicker(const TQelControlRequest& request) : TQelDateTimePicker(request, true) {}

std::unique_ptr<TQelMaskElement> TQelDateTimePicker::CreateMaskElement() {
  return std::make_unique<TQelDateTimePickerField>();
}

// Written as a negated comparison so that NaN also yields the empty text. The time is added only
// when there is one: 46000 gives "09.12.2025", and 46000.75, three quarters of a day later,
// "09.12.2025 18:00:00". A value the conversion rejects reads as empty.
std::string TQelDateTimePicker::BoundText(TDateTime value) {
  if (!(value > 0)) return std::string();
  try {
    const TVlnTimeStamp stamp = VlnDateTimeToTimeStamp(value);
    return StampText(stamp, stamp.Time != 0);
  } catch (const std::exception&) {
    return std::string();
  }
}

// Counterpart of BoundText: the empty text becomes 0, no bound. The throw comes before the
// setter's assignment, which is what keeps the old bound. The ANSI text is widened for the
// message, which goes out as UTF-8.
TDateTime TQelDateTimePicker::BoundFromText(const std::string& text) {
  if (text.empty()) return 0;
  TVlnTimeStamp stamp;
  if (!QelTextToTimeStamp(text, stamp))
    throw EConvertError(hvWideToUtf8(NoTimeStampMessage(hvUtf8ToWide(hvAnsiToUtf8(text)))));
  return VlnTimeStampToDateTime(stamp);
}

QString TQelDateTimePicker::TextOf(const TVlnTimeStamp& stamp) const {
  return QString::fromStdString(StampText(stamp, timePortion_));
}

// Looked up afresh at each call, so it follows a change of source, data set or field name.
TVlnDataType TQelDateTimePicker::BoundType() {
  return link_.DataSource() != nullptr ? GetFieldDataType(link_.DataSource()->DataSet(), dataField_) : dtUnknown;
}

// Runs at each data change of the link. A missing field or a null gives the empty text; a value
// that does not convert to a time stamp is shown as the field's own text instead of raising out of
// the notification.
void TQelDateTimePicker::ShowField() {
  QString text;
  if (TField* field = link_.Field(); field != nullptr && !field->IsNull()) {
    try {
      text = TextOf(VlnVarToTimeStamp(field->Value()));
    } catch (const std::exception&) {
      text = QString::fromStdString(field->AsString());
    }
  }
  showing_ = true;
  line_->setText(text);
  showing_ = false;
  MaskImpl().NotifyChange();
}

// An unbound picker stops after the name is stored. A bound one takes its time part from the field
// type, and an unknown type, or no source yet, leaves the present setting alone.
void TQelDateTimePicker::SetDataField(const std::string& name) {
  TQelInputControl<QWidget>::SetDataField(name);
  if (!bound_) return;
  if (link_.DataSource() != nullptr) {
    const TVlnDataType type = GetFieldDataType(link_.DataSource()->DataSet(), name);
    if (type != dtUnknown) timePortion_ = type == dtDateTime;
  }
  ShowField();
}

void TQelDateTimePicker::SetEditReadOnly(bool value) {
  TQelInputControl<QWidget>::SetEditReadOnly(value);
  line_->setReadOnly(value);
  button_->setEnabled(!value);
}

// The button exists only after the first opening. Until then the flag alone is kept, and
// OpenDropDown applies it.
void TQelDateTimePicker::SetShowClearButton(bool value) {
  showClear_ = value;
  if (clearButton_ != nullptr) clearButton_->setVisible(value);
}

void TQelDateTimePicker::SetShowNowButton(bool value) {
  showNow_ = value;
  // The three buttons are made together, so testing one pointer also answers for todayButton_.
  if (nowButton_ != nullptr) {
    nowButton_->setVisible(value);
    todayButton_->setVisible(value);
  }
}

void TQelDateTimePicker::SetTimePortion(bool value) {
  timePortion_ = value;
  if (bound_) ShowField();
}

// Builds the popup once and reuses it, so pointers to its buttons stay valid between openings. The
// handlers hide the popup and pass their text to Choose, which decides whether the record may
// change.
void TQelDateTimePicker::OpenDropDown() {
  if (EditReadOnly()) return;
  if (dropDown_ == nullptr) {
    dropDown_ = new QFrame(this, Qt::Popup);
    dropDown_->setFrameShape(QFrame::Box);
    auto* layout = new QVBoxLayout(dropDown_);
    layout->setContentsMargins(2, 2, 2, 2);
    calendar_ = new QCalendarWidget(dropDown_);
    layout->addWidget(calendar_);
    auto* buttons = new QHBoxLayout();
    todayButton_ = new QPushButton(QStringLiteral("Heute"), dropDown_);
    nowButton_ = new QPushButton(QStringLiteral("Jetzt"), dropDown_);
    clearButton_ = new QPushButton(QStringLiteral("Leeren"), dropDown_);
    for (QPushButton* b : {todayButton_, nowButton_, clearButton_}) buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(calendar_, &QCalendarWidget::clicked, this, [this](const QDate& date) {
      TVlnTimeStamp stamp{PackedOf(date), 0};
      TVlnTimeStamp shown;
      // A click in the calendar gives a day without a time, so the time already shown is carried
      // over: with "24.12.2026 18:30:00" in the line, clicking the 25th gives "25.12.2026
      // 18:30:00".
      if (timePortion_ && QelTextToTimeStamp(line_->text().toStdString(), shown)) stamp.Time = shown.Time;
      dropDown_->hide();
      Choose(TextOf(stamp));
    });
    connect(todayButton_, &QPushButton::clicked, this, [this] {
      dropDown_->hide();
      Choose(TextOf({VlnToday(), 0}));
    });
    connect(nowButton_, &QPushButton::clicked, this, [this] {
      dropDown_->hide();
      TVlnTimeStamp now;
      // The current moment goes through its text form and TextOf, so it is cut to the date when
      // timePortion_ is off.
      QelTextToTimeStamp(QelNowDateTimeText(), now);
      Choose(TextOf(now));
    });
    connect(clearButton_, &QPushButton::clicked, this, [this] {
      dropDown_->hide();
      Choose(QString());
    });
  }
  // Applies flags that were set before the buttons existed.
  SetShowClearButton(showClear_);
  SetShowNowButton(showNow_);
  TVlnTimeStamp shown;
  // An empty or unreadable text leaves the calendar's selection where it was.
  if (QelTextToTimeStamp(line_->text().toStdString(), shown)) {
    int year, month, day;
    VlnUnpackDate(shown.Date, year, month, day);
    calendar_->setSelectedDate(QDate(year, month, day));
  }
  dropDown_->move(mapToGlobal(QPoint(0, height())));
  dropDown_->show();
}

// Asks whether the user may change the text now, and puts the record into editing if needed. An
// unbound picker needs no record. A bound one that is not yet editing needs a data set, and either
// AutoEdit or a record being inserted.
bool TQelDateTimePicker::BeginUserEdit() {
  if (EditReadOnly()) return false;
  if (!bound_ || link_.Editing()) return true;
  TDataSource* source = link_.DataSource();
  if (source == nullptr || source->DataSet() == nullptr) return false;
  if (!source->AutoEdit && source->DataSet()->State() != dsInsert) return false;
  // Going into editing shows the record again: the selection the key is to
  // replace stays when the text did not change.
  const QString text = line_->text();
  // Taken before EditForUser, because setText in ShowField drops the selection. Otherwise a key
  // typed over selected text would be added to it.
  const int start = line_->selectionStart(), length = line_->selectionLength(), cursor = line_->cursorPosition();
  if (!EditForUser()) return false;
  if (line_->text() == text) {
    if (start >= 0) line_->setSelection(start, length);
    else line_->setCursorPosition(cursor);
  }
  return true;
}

void TQelDateTimePicker::Choose(const QString& text) {
  if (!BeginUserEdit()) return;
  // The field is written before the line, so the chosen text stands last even if the store
  // triggers ShowField. A refused edit has returned above with both unchanged.
  if (bound_ && link_.Field() != nullptr) QelStoreFieldText(*link_.Field(), BoundType(), text.toStdString());
  showing_ = true;
  line_->setText(text);
  showing_ = false;
}

// True means the key is used up. On a date field H and T enter today, while J and N are typed
// normally; on a timestamp field all four enter the current date and time.
bool TQelDateTimePicker::HandleHotKey(const QString& key) {
  if (key.size() != 1) return false;
  const char c = key[0].toLatin1();
  // strchr also finds the terminating zero, and toLatin1 gives zero for a character outside
  // Latin-1, so zero must be ruled out first.
  const bool today = c != '\0' && std::strchr("HTht", c) != nullptr;
  const bool now = c != '\0' && std::strchr("JNjn", c) != nullptr;
  if (!today && !now) return false;
  TDataSource* source = bound_ ? link_.DataSource() : nullptr;
  // As a grid's in-place editor the picker has no link of its own, so the field type is looked up
  // through the grid's data source.
  if (!bound_ && parentWidget() != nullptr) {
    if (IQelMaskControl* grid = QelMaskControlOf(parentWidget())) {
      std::string type;
      grid->GetElementType(type);
      if (type == "DataGrid") source = FindControlDataSource(parentWidget());
    }
  }
  if (source == nullptr || source->DataSet() == nullptr) return false;
  // Same condition as in BeginUserEdit, tested here so that the key falls back to ordinary
  // handling instead of counting as a hot key.
  if (!source->AutoEdit && source->DataSet()->State() != dsInsert) return false;
  const TVlnDataType type = GetFieldDataType(source->DataSet(), dataField_);
  if (type == dtDate && today) {
    Choose(QString::fromStdString(QelTodayText()));
    return true;
  }
  if (type == dtDateTime) {
    Choose(QString::fromStdString(QelNowDateTimeText()));
    return true;
  }
  return false;
}

bool TQelDateTimePicker::eventFilter(QObject* watched, QEvent* event) {
  if (watched == line_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Shift is let through for capital letters; Ctrl and Alt combinations are no hot keys.
    if ((key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::ShiftModifier) && HandleHotKey(key->text()))
      return true;
    const bool changes = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete ||
                         (!key->text().isEmpty() && key->text()[0].isPrint() &&
                          !(key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)));
    // Arrow keys and Ctrl+C change nothing and must not start editing. A changing key that is
    // refused is swallowed, so the line keeps showing the record.
    if (changes && !BeginUserEdit()) return true;
  }
  return TQelInputControl<QWidget>::eventFilter(watched, event);
}

void TQelDateTimePicker::PlaceParts() {
  const int border = QelStyleBorderWidth(styles_[essNormal]);
  const QRect inner = rect().adjusted(border, border, -border, -border);
  const int buttonWidth = std::min(inner.width(), 17);
  button_->setGeometry(inner.right() + 1 - buttonWidth, inner.top(), buttonWidth, inner.height());
  line_->setGeometry(inner.left() + 1, inner.top(), std::max(0, inner.width() - buttonWidth - 1), inner.height());
}

void TQelDateTimePicker::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceParts();
}

void TQelDateTimePicker::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const TQelStyleState state = !isEnabled() ? essDisabled : line_->hasFocus() ? essFocused : essNormal;
  // A focused or disabled style without a colour of its own falls back to the normal style as a
  // whole.
  const TQelEditStyle& style =
      styles_[state].Color == kQelNoColor && state != essNormal ? styles_[essNormal] : styles_[state];
  QelPaintEditStyle(painter, rect(), style, this);
}

// Copies through a mask element, so a property missing from WriteProperties or ReadProperties is
// lost in the copy. The request carries no data source; the caller has to attach one.
QWidget* TQelDateTimePicker::Clone(IQelFormHost* owner) {
  const TQelControlRequest request{owner, parentWidget(), nullptr, false};
  TQelDateTimePicker* copy = bound_ ? new TQelDBDateTimePicker(request) : new TQelDateTimePicker(request);
  std::unique_ptr<TQelMaskElement> element = CreateMaskElement();
  WriteProperties(element);
  copy->ReadProperties(*element);
  return copy;
}

void TQelDateTimePicker::ReadProperties(const TQelMaskElement& element) {
  // An element of another input type still supplies the common properties; one that is no input
  // field changes nothing.
  const auto* input = dynamic_cast<const TQelInputField*>(&element);
  if (input == nullptr) return;
  ReadInputProperties(*input);
  SetEditReadOnly(input->ReadOnly != 0);
  // After DataField, whose setter may have chosen a time part.
  if (const auto* picker = dynamic_cast<const TQelDateTimePickerField*>(&element)) {
    SetShowClearButton(picker->ShowClearButton != 0);
    SetShowNowButton(picker->ShowNowButton != 0);
    SetTimePortion(picker->TimePortion != 0);
    maxValue_ = picker->MaxValue;
    minValue_ = picker->MinValue;
  }
  ApplyHeightRule();
}

void TQelDateTimePicker::WriteProperties(std::unique_ptr<TQelMaskElement>& element) {
  // A null pointer or an element of another type is replaced, which makes the static_cast below
  // valid.
  if (dynamic_cast<TQelDateTimePickerField*>(element.get()) == nullptr) element = CreateMaskElement();
  auto& picker = static_cast<TQelDateTimePickerField&>(*element);
  WriteInputProperties(picker, false);
  picker.ShowClearButton = showClear_ ? 1 : 0;
  picker.ShowNowButton = showNow_ ? 1 : 0;
  picker.TimePortion = timePortion_ ? 1 : 0;
  picker.MaxValue = maxValue_;
  picker.MinValue = minValue_;
}

// Handles member 8, "Text", and leaves the others to the base. An operation other than a read is
// taken as a write. Unreadable text gives status -135 and sets the last error.
void TQelDateTimePicker::ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call,
                                        uint8_t flag) {
  if (member != 8) return TQelInputControl<QWidget>::ScriptDispatch(op, member, status, call, flag);
  status = 0;
  if (op == kQelPropertyRead) {
    const std::string text = line_->text().toStdString();
    TVlnTimeStamp stamp;
    if (text.empty()) {
      QelSetResultText(call, std::u16string());
    } else if (QelTextToTimeStamp(text, stamp)) {
      QelSetResultText(call, QString::fromStdString(StampText(stamp, stamp.Time != 0)).toStdU16String());
    } else {
      status = -135;
      QelSetControlsLastError(NoTimeStampMessage(line_->text().toStdU16String()));
    }
    return;
  }
  const std::u16string argument = QelArgText(call, 1);
  const std::string text = QString::fromStdU16String(argument).toStdString();
  TVlnTimeStamp stamp;
  // Fails before the field or the line is touched, so the old value stays.
  if (!text.empty() && !QelTextToTimeStamp(text, stamp)) {
    status = -135;
    QelSetControlsLastError(NoTimeStampMessage(argument));
    return;
  }
  // The display form is also what gets stored: with timePortion_ off, "1.2.2027 08:15" is written
  // as "01.02.2027". BeginUserEdit is not asked, so a script can set the text of a read-only
  // picker.
  const QString shown = text.empty() ? QString() : TextOf(stamp);
  if (bound_ && link_.Edit() && link_.Field() != nullptr)
    QelStoreFieldText(*link_.Field(), BoundType(), shown.toStdString());
  showing_ = true;
  line_->setText(shown);
  showing_ = false;
  MarkModifiedByScript();
}

// Adds to the names the base accepts; a new property has to be listed here unless the base already
// shows it.
bool TQelDateTimePicker::IsPropertyVisible(const std::string& name) {
  return QelNameIsOneOf(name, {"DataField", "ShowClearButton", "ShowNowButton", "TimePortion", "Constraint",
                               "EnableCondition", "EnableNewOnly", "ErrorMessage", "MaxValue", "MinValue",
                               "OnChangeAction", "OnDblClickAction", "OnEnterAction", "OnExitAction", "Preset"}) ||
         TQelInputControl<QWidget>::IsPropertyVisible(name);
}

void QelRegisterDateTimePickerClasses() {
  QelRegisterControlClass("TQelDateTimePicker", [](const TQelControlRequest& r) { return new TQelDateTimePicker(r); });
  QelRegisterControlClass("TQelDBDateTimePicker",
                          [](const TQelControlRequest& r) { return new TQelDBDateTimePicker(r); });
}
