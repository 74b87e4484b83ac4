// An action of a window of its own (the job and module windows): its
// shortcut works while the focus is inside the window, its hint is both
// status and tool tip, and choosing it runs `run`.
#pragma once

#include <QAction>
#include <QKeySequence>
#include <QString>
#include <QWidget>

#include <functional>

QAction* QelMakeWindowAction(QWidget& window, const char* name, const QString& caption, const QString& hint,
                             const QKeySequence& shortcut, std::function<void()> run);
