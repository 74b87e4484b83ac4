// The memo field of a data grid: an edit with a button that opens the memo
// editor window on the data source of the grid or data window around it.
// It keeps no data source of its own and its language object answers no
// member.  The grid hosts it through TQelMemoGridButtonProperties.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QRect>
#include <QToolButton>

#include "app/forms/controls/QelControlBase.h"
#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/controls/QelEditStyle.h"
#include "app/forms/windows/QelMemoEditorForm.h"

class TQelMemoGridButton : public TQelControlBase<QWidget>, public IQelStyledEdit {
  Q_OBJECT
  Q_PROPERTY(QString QelName READ QelNameQ WRITE SetQelNameQ)
  Q_PROPERTY(QString ElementType READ ElementTypeQ)
  Q_PROPERTY(bool Formatting READ Formatting WRITE SetFormatting)

 public:
  explicit TQelMemoGridButton(const TQelControlRequest& request);
  ~TQelMemoGridButton() override;

  // ---- IQelStyledEdit
  TQelEditStyle& EditStyle(TQelStyleState state) override { return styles_[state]; }
  bool EditReadOnly() override { return edit_->isReadOnly(); }
  void SetEditReadOnly(bool value) override { edit_->setReadOnly(value); }

  // ---- IQelMaskControl
  QWidget* Clone(IQelFormHost* owner) override;
  std::unique_ptr<TQelMaskElement> CreateMaskElement() override;
  void ReadProperties(const TQelMaskElement& element) override;
  void WriteProperties(std::unique_ptr<TQelMaskElement>& element) override;
  void GetElementType(std::string& name) override { name = "MemoGridButton"; }
  void GetDataField(std::string& name) override { name = dataField_; }
  void GetQualifiedFieldName(std::string& name) override;
  TQelFrameType GetFrameType() override { return FrameTypeFromStyle(styles_[essNormal]); }
  void SetFrameType(TQelFrameType value) override;
  void RegisterScriptObject(TVlnEasyScripting& scripting) override;
  void ScriptDispatch(int16_t, int16_t, int16_t&, TUserStackBuilder*, uint8_t) override {}

  // ---- IQelInspectable
  bool IsPropertyVisible(const std::string& name) override;

  void ShowEditor();
  TQelMemoEditorForm* Editor() const { return editor_; }
  const QRect& EditorBounds() const { return bounds_; }
  QLineEdit* Edit() const { return edit_; }
  QToolButton* EditButton() const { return button_; }
  bool Formatting() const { return formatting_; }
  void SetFormatting(bool value) { formatting_ = value; }
  bool AllowExport() const { return allowExport_; }
  void SetAllowExport(bool value) { allowExport_ = value; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void Place();

  std::array<TQelEditStyle, 4> styles_;
  QLineEdit* edit_ = nullptr;
  QToolButton* button_ = nullptr;
  std::string dataField_;
  bool allowExport_ = true;
  bool formatting_ = false;
  QPointer<TQelMemoEditorForm> editor_;
  QRect bounds_{QPoint(-1, 0), QSize(0, 0)};
};

// Makes the memo grid button as the data grid's cell editor.
class TQelMemoGridButtonProperties {
 public:
  static QWidget* CreateEditor(const TQelControlRequest& request) { return new TQelMemoGridButton(request); }
};

void QelRegisterMemoGridButtonClass();
