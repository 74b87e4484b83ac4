// The shared part of the data-entry controls; see QelInputControl.h.
#include "app/forms/controls/QelInputControl.h"

#include <QKeyEvent>

// Compares whole names, case included; an empty list gives false.
bool QelNameIsOneOf(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

bool QelKeyChangesText(const QKeyEvent& key, bool multiLine) {
  // Tested before the modifier check below, which would turn Ctrl+V or Ctrl+X away.
  if (key.matches(QKeySequence::Paste) || key.matches(QKeySequence::Cut) || key.matches(QKeySequence::Undo) ||
      key.matches(QKeySequence::Redo) || key.matches(QKeySequence::DeleteEndOfWord) ||
      key.matches(QKeySequence::DeleteStartOfWord))
    return true;
  // Their text is empty or a control character, so the printable test would miss them.
  if (key.key() == Qt::Key_Backspace || key.key() == Qt::Key_Delete) return true;
  if (key.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return false;
  const QString text = key.text();
  // Arrow and function keys carry no text; Tab and Escape carry unprintable characters and give
  // false.
  return !text.isEmpty() && (text[0].isPrint() || (multiLine && text[0] == QLatin1Char('\r')));
}
