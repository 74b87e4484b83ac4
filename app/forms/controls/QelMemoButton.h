// The memo button of forms: a push button for a memo element of subtype 2,
// bound to the form's data source, whose click opens the field in a memo
// editor window of its own (non-modal; the form stays usable).  A second
// click shows the same window; once it has closed, the next click opens a
// new one where the last one was.
#pragma once

#include <QPointer>
#include <QRect>

#include "app/forms/controls/QelButton.h"
#include "app/forms/windows/QelMemoEditorForm.h"

class TQelMemoEditorForm;

class TQelDBMemoButton : public TQelButton {
  Q_OBJECT
  Q_PROPERTY(bool AllowExport READ AllowExport WRITE SetAllowExport)
  Q_PROPERTY(QString DataField READ DataFieldQ WRITE SetDataFieldQ)
  Q_PROPERTY(bool Formatting READ Formatting WRITE SetFormatting)

 public:
  explicit TQelDBMemoButton(const TQelControlRequest& request);
  ~TQelDBMemoButton() override;

  // ---- IQelMaskControl
  QWidget* Clone(IQelFormHost* owner) override;
  std::unique_ptr<TQelMaskElement> CreateMaskElement() override;
  void ReadProperties(const TQelMaskElement& element) override;
  void WriteProperties(std::unique_ptr<TQelMaskElement>& element) override;
  void GetDataField(std::string& name) override { name = dataField_; }
  void SetDataSource(TDataSource* source) override { source_ = source; }
  void GetQualifiedFieldName(std::string& name) override;

  // ---- IQelInspectable
  std::vector<std::string> GetPropertyValues(const std::string& name) override;
  bool SetPropertyValue(const std::string& name, const std::string& value) override;
  bool IsPropertyVisible(const std::string& name) override;

  void ShowEditor();
  TQelMemoEditorForm* Editor() const { return editor_; }
  // The remembered place of the last window; left -1 for none.
  const QRect& EditorBounds() const { return bounds_; }

  bool AllowExport() const { return allowExport_; }
  void SetAllowExport(bool value) { allowExport_ = value; }
  bool Formatting() const { return formatting_; }
  void SetFormatting(bool value) { formatting_ = value; }
  void SetDataField(const std::string& name) {
    if (name != dataField_) dataField_ = name;
  }
  QString DataFieldQ() { return QelAnsiToQString(dataField_); }
  void SetDataFieldQ(const QString& name) { SetDataField(QelQStringToAnsi(name)); }

 private:
  void EditorClosed(TQelMemoEditorForm* editor);

  std::string dataField_;
  bool allowExport_ = true;
  bool formatting_ = false;
  TDataSource* source_ = nullptr;
  QPointer<TQelMemoEditorForm> editor_;
  QRect bounds_{QPoint(-1, 0), QSize(0, 0)};
};

void QelRegisterMemoButtonClass();
