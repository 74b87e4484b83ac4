// The timer control; see QelTimer.h.
#include "app/forms/controls/QelTimer.h"

#include <QPainter>

#include "app/forms/controls/QelPropertyProtocol.h"
#include "app/shell/model/QelHostCalls.h"
#include "app/ui/QelMessageBox.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"

namespace {

// Calls a handler at a fixed interval while the form runs. The tick source owned by the control
// holds the switch and the interval in milliseconds; SetInterval and Interval convert from and to
// the tenths of a second used by element, script and inspector. Each tick passes through Tick,
// which decides whether OnTimer is called. The action text is only kept here, loaded and stored
// with the element.
constexpr int kSize = 24;

}  // namespace

QImage QelTimerPicture() {
  // Drawn from the 16 colours of the old palette: a white dial with black
  // rim and hands, a red knob on top.
  QImage image(kSize, kSize, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, so it is cleared before painting.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setPen(QColor(0, 0, 0));
  painter.setBrush(QColor(128, 0, 0));
  painter.drawRect(10, 0, 3, 3);
  painter.setBrush(QColor(255, 255, 255));
  // A one pixel outline reaches one pixel beyond the given size: the dial covers x 2 to 21 and y 3
  // to 22, inside the 24 pixels.
  painter.drawEllipse(2, 3, 19, 19);
  painter.drawLine(11, 12, 11, 6);
  painter.drawLine(11, 12, 16, 12);
  painter.setPen(QColor(128, 128, 128));
  for (const QPoint& mark : {QPoint(11, 4), QPoint(19, 12), QPoint(11, 20), QPoint(4, 12)}) painter.drawPoint(mark);
  return image;
}

TQelTimer::TQelTimer(const TQelControlRequest& request)
    : TQelControlBase<QWidget>(request.Owner, request.Parent, false), source_(QelCreateTickSource()) {
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TranslucentBackground);
  source_->SetEnabled(false);
  source_->SetInterval(1000);
  // Capturing this is sound because the control owns the source.
  source_->OnTick = [this] { Tick(); };
  resize(kSize, kSize);
}

bool TQelTimer::Designing() {
  IQelFormHost* owner = GetOwner();
  return owner != nullptr && owner->Designing();
}

void TQelTimer::Tick() {
  // A procedure that shows a dialog runs the event loop, which would enter
  // it again from inside itself: a tick meanwhile is dropped.
  if (ticking_ || Designing() || !OnTimer) return;
  ticking_ = true;
  try {
    OnTimer(this);
  } catch (const std::exception& error) {
    // Nothing may leave a handler of the event loop.
    QelShowError(this, QString::fromUtf8(error.what()));
  }
  ticking_ = false;
}

// The 64-bit argument is checked before it is narrowed. The largest value, 21474836, gives
// 2147483600 ms, which fits an int; one more would give 2147483700, which does not.
bool TQelTimer::SetInterval(int64_t tenths) {
  if (tenths < 0 || tenths > kMaxInterval) return false;
  source_->SetInterval(static_cast<int>(tenths * 100));
  return true;
}

std::unique_ptr<TQelMaskElement> TQelTimer::CreateMaskElement() { return std::make_unique<TQelTimerElement>(); }

void TQelTimer::ReadProperties(const TQelMaskElement& element) {
  const auto* timer = dynamic_cast<const TQelTimerElement*>(&element);
  if (timer == nullptr) return;
  ReadCommonProperties(*this, *timer);
  SetFontNo(timer->FontNo);
  // A stored interval no timer can run loads as 0.
  if (!SetInterval(timer->Interval)) SetInterval(0);
  onTimerAction_ = timer->Action.Text;
  // Switched on last, so that a newly made timer starts with the loaded interval and action.
  source_->SetEnabled(timer->Enabled != 0);
}

void TQelTimer::WriteProperties(std::unique_ptr<TQelMaskElement>& element) {
  // A null element or one of another type is replaced by a new timer element, which makes the cast
  // below valid.
  if (dynamic_cast<TQelTimerElement*>(element.get()) == nullptr) element = CreateMaskElement();
  auto& timer = static_cast<TQelTimerElement&>(*element);
  WriteCommonProperties(timer, *this);
  timer.Enabled = source_->Enabled() ? 1 : 0;
  timer.Interval = Interval();
  timer.Action.Kind = 1;
  timer.Action.Text = onTimerAction_;
}

void TQelTimer::ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call, uint8_t flag) {
  if (member != 9 && member != 10) return TQelControlBase<QWidget>::ScriptDispatch(op, member, status, call, flag);
  const bool read = op == kQelPropertyRead;
  // Operations other than read and write leave the status as the caller set it.
  if (!read && op != 235) return;
  if (member == 9) {
    if (read) QelSetResultInteger(call, source_->Enabled() ? 1 : 0);
    else source_->SetEnabled((QelArgInteger(call, 1) & 0xFF) != 0);
    status = 0;
    return;
  }
  if (read) {
    QelSetResultInteger(call, Interval());
  } else if (!SetInterval(QelArgInteger(call, 1))) {
    // A refused interval leaves the old one running; the script gets the error text and the
    // negated error number as status.
    QelSetControlsLastError(hvAnsiToWide(VlnErrorMessage(43).value_or(std::string())));
    status = -43;
    return;
  }
  status = 0;
}

uint8_t TQelTimer::GetPropertyEditorKind(const std::string& name) {
  if (name == "OnTimerAction") return 1;
  return TQelControlBase<QWidget>::GetPropertyEditorKind(name);
}

std::vector<std::string> TQelTimer::GetPropertyValues(const std::string& name) {
  if (name == "OnTimerAction" && GetValueListProvider()) {
    std::vector<std::string> list;
    GetValueListProvider()(this, list);
    // An empty list from the provider counts as no answer, and the base class is asked.
    if (!list.empty()) return list;
  }
  return TQelControlBase<QWidget>::GetPropertyValues(name);
}

bool TQelTimer::SetPropertyValue(const std::string& name, const std::string& value) {
  if (name != "OnTimerAction") return TQelControlBase<QWidget>::SetPropertyValue(name, value);
  // Two entries of the value list are commands, not texts to store. This one names a new macro
  // after the control, so a control named Uhr gets UhrAktion, and the name is kept even when no
  // creator is installed.
  if (value == kQelNewMacroEntry) {
    onTimerAction_ = MaskImpl().QelName() + "Aktion";
    if (TQelNewMacroCreator create = GetNewMacroCreator()) create(this, onTimerAction_);
    return true;
  }
  if (value == kQelFormulaAssistEntry) {
    if (TQelFormulaAssistant assist = GetFormulaAssistant()) {
      std::u16string text = hvAnsiToWide(onTimerAction_);
      // The assistant edits a wide copy, which is taken over only when it answers true.
      if (assist(this, false, text)) onTimerAction_ = hvWideToAnsi(text);
    }
    return true;
  }
  return TQelControlBase<QWidget>::SetPropertyValue(name, value);
}

bool TQelTimer::IsPropertyVisible(const std::string& name) {
  // The base class is not asked, so position, size and font stay out of the inspector.
  return name == "Interval" || name == "Enabled" || name == "QelName" || name == "OnTimerAction";
}

void TQelTimer::paintEvent(QPaintEvent*) {
  // A running form shows nothing of its timers.
  if (!Designing()) return;
  const QImage picture = QelTimerPicture();
  // A size changed in the designer goes back to the picture's.
  if (size() != picture.size()) resize(picture.size());
  QPainter painter(this);
  painter.drawImage(0, 0, picture);
}

void QelRegisterTimerClass() {
  QelRegisterControlClass("TQelTimer", [](const TQelControlRequest& r) { return new TQelTimer(r); });
}
