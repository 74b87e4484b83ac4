// The picture editor window: a picture control filling a window of its
// own, opened by the picture buttons of forms and data grids on their
// field.  It frees itself when closed and then tells its owner
// (OnCloseEditor); Ctrl+F4 closes it.
#pragma once

#include <QWidget>

#include <functional>
#include <string>

class TDataSource;
class TQelImage;

class TQelImageEditorForm : public QWidget {
  Q_OBJECT
 public:
  explicit TQelImageEditorForm(QWidget* owner);

  TQelImage* Image() const { return image_; }
  void SetAllowExport(bool value);
  // Binds only when the name differs from the current one.
  void SetDataField(const std::string& name);
  void SetDataSource(TDataSource* source);

  // Called with the window after it was closed, before it is freed.
  std::function<void(TQelImageEditorForm* window)> OnCloseEditor;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  TQelImage* image_;
};
