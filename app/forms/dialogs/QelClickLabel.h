// A label that reports a click with the left button, for the dialogs'
// clickable captions.
#pragma once

#include <QLabel>

class TQelClickLabel : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};
