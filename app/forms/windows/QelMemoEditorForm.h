// The memo editor window: one memo field of the current record in a window
// of its own, always on top, holding a bound memo that fills it and takes
// Return and Tab as text.  The memo buttons open one each and keep it until
// it closes.  Closing (also Ctrl+F4) moves a changed text into the record,
// which stays in editing; the window then frees itself and tells
// OnCloseEditor.
#pragma once

#include <QWidget>

#include <functional>
#include <string>

class TDataSource;
class TQelDBMemo;

class TQelMemoEditorForm : public QWidget {
  Q_OBJECT

 public:
  explicit TQelMemoEditorForm(QWidget* parent = nullptr);
  ~TQelMemoEditorForm() override;

  void SetAllowExport(bool value);
  void SetFormatting(bool value);
  void SetDataField(const std::string& name);
  void SetDataSource(TDataSource* source);
  TQelDBMemo* Memo() const { return memo_; }

  // Told with the window when it closes, before it is freed.
  std::function<void(TQelMemoEditorForm* sender)> OnCloseEditor;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TQelDBMemo* memo_ = nullptr;
};
