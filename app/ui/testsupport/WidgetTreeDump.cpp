/*
 * Turns a live widget tree into text by a depth-first walk, each parent's line coming before those
 * of its children. DumpWidgetTree owns the string; Dump appends to it and calls itself for the
 * children, taking a widget's text from TextOf and passing it through Quote so that a line break
 * in a text cannot split a line.
 */
#include "app/ui/testsupport/WidgetTreeDump.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QWidget>

namespace {

// The result says whether the widget is of a kind that has text, so an empty button still gets "".
// The window test comes last: a label shown as a window gives its own text, not its title.
bool TextOf(const QWidget* w, QString& text) {
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return text = b->text(), true;
  if (auto* l = qobject_cast<const QLabel*>(w)) return text = l->text(), true;
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return text = e->text(), true;
  if (auto* g = qobject_cast<const QGroupBox*>(w)) return text = g->title(), true;
  if (auto* p = qobject_cast<const QPlainTextEdit*>(w)) return text = p->toPlainText(), true;
  if (w->isWindow()) return text = w->windowTitle(), true;
  return false;
}

std::string Quote(const QString& text) {
  QString escaped = text;
  // Backslashes go first; later, the ones added before quotes and line breaks would be doubled.
  escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
  escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
  escaped.replace(QLatin1Char('\n'), QLatin1String("\\n"));
  escaped.replace(QLatin1Char('\r'), QLatin1String("\\r"));
  return "\"" + escaped.toStdString() + "\"";
}

void Dump(const QWidget* w, int depth, std::string& out) {
  out.append(static_cast<size_t>(depth) * 2, ' ');
  out += w->metaObject()->className();
  out += ' ';
  out += w->objectName().isEmpty() ? std::string("-") : w->objectName().toStdString();
  QString text;
  if (TextOf(w, text)) out += ' ' + Quote(text);
  const QRect g = w->geometry();
  // A window's place on the screen is the window system's; its size is ours.
  if (!w->isWindow()) out += ' ' + std::to_string(g.x()) + ',' + std::to_string(g.y());
  out += ' ' + std::to_string(g.width()) + 'x' + std::to_string(g.height());
  // isHidden looks at the widget's own flag, so children of a window not yet shown still read
  // "visible"; isEnabled also reflects a disabled parent.
  out += w->isHidden() ? " hidden" : " visible";
  out += w->isEnabled() ? " enabled" : " disabled";
  out += '\n';
  for (QObject* child : w->children()) {
    auto* cw = qobject_cast<QWidget*>(child);
    if (!cw || cw->isWindow()) continue;
    if (cw->objectName().startsWith(QLatin1String("qt_"))) continue;
    Dump(cw, depth + 1, out);
  }
}

}  // namespace

std::string DumpWidgetTree(const QWidget* root) {
  std::string out;
  if (root) Dump(root, 0, out);
  return out;
}
