#include "app/shell/QelKeyState.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>

#include "language/system/VlnSystemFunctions.h"

namespace {

// Enough for a program that looks at the keyboard now and then; presses a
// program never took are of no interest once this many came after them.
constexpr size_t kMaxPending = 32;

// The key as one character, as the keyboard's key codes name it: letters
// and digits as their upper-case character (the key, not what it types),
// Shift, Ctrl and Alt and a few control keys by their codes, other keys
// with a character by that character; none for the rest.
char16_t KeyCharacter(int key) {
  switch (key) {
    case Qt::Key_Backspace:
      return 0x08;
    case Qt::Key_Tab:
      return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 0x0D;
    case Qt::Key_Shift:
      return 0x10;
    case Qt::Key_Control:
      return 0x11;
    case Qt::Key_Alt:
      return 0x12;
    case Qt::Key_Escape:
      return 0x1B;
    default:
      break;
  }
  if (key >= Qt::Key_Space && key < 0x10000) return static_cast<char16_t>(key);
  return 0;
}

}  // namespace

TQelKeyState::TQelKeyState() {
  QCoreApplication::instance()->installEventFilter(this);
  TVlnSystemHooks hooks = VlnSystemHooks();
  hooks.TestKeys = [this](const std::u16string& filter) { return TakeKey(filter); };
  VlnSetSystemHooks(std::move(hooks));
}

TQelKeyState::~TQelKeyState() {
  if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeEventFilter(this);
  TVlnSystemHooks hooks = VlnSystemHooks();
  hooks.TestKeys = nullptr;
  VlnSetSystemHooks(std::move(hooks));
}

bool TQelKeyState::eventFilter(QObject* watched, QEvent* event) {
  if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || !watched->isWidgetType())
    return QObject::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  // A key event nobody accepts is offered to the parents of its widget
  // too, as the same event: it counts once.
  if (event == last_.event && event->type() == last_.type && key->key() == last_.key)
    return QObject::eventFilter(watched, event);
  last_ = {event, event->type(), key->key()};
  if (key->isAutoRepeat()) return QObject::eventFilter(watched, event);
  if (event->type() == QEvent::KeyPress) {
    pressed_.push_back(key->key());
    if (pressed_.size() > kMaxPending) pressed_.pop_front();
    held_.insert(key->key());
  } else {
    held_.remove(key->key());
  }
  return QObject::eventFilter(watched, event);
}

bool TQelKeyState::Held(int key) const {
  const Qt::KeyboardModifiers modifiers = QGuiApplication::queryKeyboardModifiers();
  switch (key) {
    case Qt::Key_Shift:
      return modifiers.testFlag(Qt::ShiftModifier) || held_.contains(key);
    case Qt::Key_Control:
      return modifiers.testFlag(Qt::ControlModifier) || held_.contains(key);
    case Qt::Key_Alt:
      return modifiers.testFlag(Qt::AltModifier) || held_.contains(key);
    default:
      return held_.contains(key);
  }
}

std::u16string TQelKeyState::TakeKey(const std::u16string& filter) {
  if (pressed_.empty()) return std::u16string();
  const int key = pressed_.front();
  pressed_.pop_front();
  const char16_t character = KeyCharacter(key);
  if (character == 0 || !Held(key)) return std::u16string();
  if (!filter.empty() && filter.find(character) == std::u16string::npos) return std::u16string();
  return std::u16string(1, character);
}
