// The wait message: a small captioned window without border icons whose
// centred, word-wrapping label its user fills and repaints while it works.
#pragma once

#include <QDialog>

class QLabel;

class TQelWaitDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TQelWaitDialog(QWidget* parent = nullptr);

  QLabel* WaitTextLabel() const { return label_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* label_;
};
