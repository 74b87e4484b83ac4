// The picture field as a button: on a form (TQelDBImageButton, a push
// button bound to the form's data source) and in a data grid
// (TQelImageGridButton, an edit with a button, on the data source of the
// grid that holds it).  Both open the picture editor window on their field;
// a second click shows the same window, and a window opened after one was
// closed takes the closed one's place and size.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QRect>

#include "app/forms/controls/QelButton.h"
#include "app/forms/controls/QelImageEditorForm.h"

// The window and the remembered bounds a picture button keeps.
class TQelImageEditorOpener {
 public:
  // Shows the open window, or opens a new one on the field.
  TQelImageEditorForm* ShowEditor(QWidget* owner, const std::string& dataField, bool allowExport,
                                  TDataSource* source);
  TQelImageEditorForm* Window() const { return window_; }
  // Left -1: none remembered.
  QRect RememberedBounds() const { return bounds_; }

 private:
  QPointer<TQelImageEditorForm> window_;
  QRect bounds_{-1, 0, 0, 0};
};

class TQelDBImageButton : public TQelButton {
  Q_OBJECT
  Q_PROPERTY(bool AllowExport READ AllowExport WRITE SetAllowExport)
  Q_PROPERTY(QString DataField READ DataFieldQ WRITE SetDataFieldQ)

 public:
  explicit TQelDBImageButton(const TQelControlRequest& request);

  QWidget* Clone(IQelFormHost* owner) override;
  std::unique_ptr<TQelMaskElement> CreateMaskElement() override;
  void ReadProperties(const TQelMaskElement& element) override;
  void WriteProperties(std::unique_ptr<TQelMaskElement>& element) override;
  void GetDataField(std::string& name) override { name = dataField_; }
  void SetDataSource(TDataSource* source) override { source_ = source; }
  void GetQualifiedFieldName(std::string& name) override;
  // The click opens the window; the host's handler is not taken.
  void SetOnClick(TQelNotifyEvent) override {}

  std::vector<std::string> GetPropertyValues(const std::string& name) override;
  bool IsPropertyVisible(const std::string& name) override;
  bool SetPropertyValue(const std::string& name, const std::string& value) override;

  void ShowEditor();
  TQelImageEditorOpener& Opener() { return opener_; }
  bool AllowExport() const { return allowExport_; }
  void SetAllowExport(bool value) { allowExport_ = value; }
  const std::string& DataField() const { return dataField_; }
  void SetDataField(const std::string& name) {
    if (name != dataField_) dataField_ = name;
  }
  QString DataFieldQ() const { return QelAnsiToQString(dataField_); }
  void SetDataFieldQ(const QString& name) { SetDataField(QelQStringToAnsi(name)); }

 private:
  TDataSource* source_ = nullptr;
  std::string dataField_;
  bool allowExport_ = true;
  TQelImageEditorOpener opener_;
};

class TQelImageGridButton : public TQelControlBase<QLineEdit> {
  Q_OBJECT
  Q_PROPERTY(QString QelName READ QelNameQ WRITE SetQelNameQ)
  Q_PROPERTY(QString ElementType READ ElementTypeQ)

 public:
  explicit TQelImageGridButton(const TQelControlRequest& request);

  QWidget* Clone(IQelFormHost* owner) override;
  std::unique_ptr<TQelMaskElement> CreateMaskElement() override;
  void ReadProperties(const TQelMaskElement& element) override;
  void WriteProperties(std::unique_ptr<TQelMaskElement>& element) override;
  void GetElementType(std::string& name) override { name = "ImageGridButton"; }
  void GetDataField(std::string& name) override { name = dataField_; }
  void GetQualifiedFieldName(std::string& name) override;
  TQelFrameType GetFrameType() override { return frameType_; }
  void SetFrameType(TQelFrameType value) override;
  // The grid button's language object has no members.
  void ScriptDispatch(int16_t, int16_t, int16_t&, TUserStackBuilder*, uint8_t) override {}
  std::vector<std::string> GetPropertyValues(const std::string& name) override;
  bool SetPropertyValue(const std::string& name, const std::string& value) override;

  void ShowEditor();
  TQelImageEditorOpener& Opener() { return opener_; }
  QAction* EditorButton() const { return button_; }
  bool AllowExport() const { return allowExport_; }
  void SetAllowExport(bool value) { allowExport_ = value; }
  const std::string& DataField() const { return dataField_; }
  void SetDataField(const std::string& name) { dataField_ = name; }

 private:
  QAction* button_;
  std::string dataField_;
  bool allowExport_ = true;
  TQelFrameType frameType_ = ftStandard;
  TQelImageEditorOpener opener_;
};

void QelRegisterImageButtonClasses();
