// The project window in the frame's project panel.  Until the project tree
// and inspector exist it shows that no project is loaded; it already keeps
// what the frame asks of it: the modified flag of the project and the
// height of its object inspector.
#pragma once

#include <QWidget>

class QLabel;

class TQelProjectWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kDefaultInspectorHeight = 240;

  explicit TQelProjectWindow(QWidget* parent = nullptr);

  bool Modified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }
  int InspectorHeight() const { return inspectorHeight_; }
  void SetInspectorHeight(int height) { inspectorHeight_ = height; }

 private:
  QLabel* emptyLabel_;
  bool modified_ = false;
  int inspectorHeight_ = kDefaultInspectorHeight;
};
