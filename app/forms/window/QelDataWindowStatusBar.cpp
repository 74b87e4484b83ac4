// See QelDataWindowStatusBar.h.
#include "app/forms/window/QelDataWindowStatusBar.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusTipEvent>
#include <QToolButton>

namespace {
constexpr std::array<int, 5> kPanelWidths = {20, 200, 200, 200, 50};
}

TQelDataWindowStatusBar::TQelDataWindowStatusBar(QWidget* parent) : QStatusBar(parent) {
  setObjectName(QStringLiteral("DataWndStatusBar"));
  setSizeGripEnabled(false);
  setMouseTracking(true);
  for (size_t i = 0; i < panels_.size(); ++i) {
    auto* panel = new QLabel(this);
    panel->setObjectName(QStringLiteral("Panel%1").arg(i));
    panel->setFixedWidth(kPanelWidths[i]);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    // The bar itself follows the mouse over its panels.
    panel->setAttribute(Qt::WA_TransparentForMouseEvents);
    addWidget(panel);
    panels_[i] = panel;
  }
  hide();
}

void TQelDataWindowStatusBar::SetTexts(const TQelStatusTexts& texts) {
  for (size_t i = 0; i < panels_.size(); ++i) panels_[i]->setText(QString::fromUtf8(texts[i].c_str()));
}

void TQelDataWindowStatusBar::mouseMoveEvent(QMouseEvent* event) {
  // The panels' widths as laid out, so that the hint is the panel's under
  // the mouse whatever the spacing between them.
  TQelStatusWidths widths{};
  int end = 0;
  for (size_t i = 0; i < panels_.size(); ++i) {
    const int right = panels_[i]->geometry().right();
    widths[i] = right - end;
    end = right;
  }
  setToolTip(QString::fromUtf8(QelStatusBarHint(widths, event->position().toPoint().x()).c_str()));
  QStatusBar::mouseMoveEvent(event);
}

void TQelDataWindowStatusBar::FollowHints(QWidget* root) {
  if (root == nullptr) return;
  // An entry tells its hint to its menu, or to the menu bar the menu was
  // opened from; a menu opened from another menu bar (the frame's, where
  // the window's menus are merged) tells it by its hovered signal.
  QList<QWidget*> watched = {root};
  for (QMenu* menu : root->findChildren<QMenu*>()) watched.append(menu);
  for (QToolButton* button : root->findChildren<QToolButton*>()) watched.append(button);
  for (QWidget* widget : watched) {
    widget->removeEventFilter(this);
    widget->installEventFilter(this);
    if (auto* menu = qobject_cast<QMenu*>(widget)) {
      connect(menu, &QMenu::hovered, this, &TQelDataWindowStatusBar::ShowHint, Qt::UniqueConnection);
      connect(menu, &QMenu::aboutToHide, this, &QStatusBar::clearMessage, Qt::UniqueConnection);
    }
  }
}

void TQelDataWindowStatusBar::ShowHint(QAction* action) {
  if (action == nullptr || action->statusTip().isEmpty())
    clearMessage();
  else
    showMessage(action->statusTip());
}

bool TQelDataWindowStatusBar::eventFilter(QObject* watched, QEvent* event) {
  // A tool button tells its hint on entering and an empty one on leaving;
  // a menu entry tells its hint when the mouse comes over it.
  if (event->type() == QEvent::StatusTip) {
    const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
    if (tip.isEmpty())
      clearMessage();
    else
      showMessage(tip);
  }
  return QStatusBar::eventFilter(watched, event);
}
