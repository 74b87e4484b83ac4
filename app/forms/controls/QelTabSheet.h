// A page of a page control.  It has no element of its own: its caption,
// colour and enabling condition are stored as a page of the page control's
// element, which loads and stores its sheets.  QelEnabled tells the data
// window whether the page may be shown; setting it changes neither the tab
// nor the page's look.
#pragma once

#include "app/forms/controls/QelControlBase.h"
#include "app/forms/controls/QelControlFactory.h"

class TQelPageControl;

class TQelTabSheet : public TQelControlBase<QWidget> {
  Q_OBJECT
  Q_PROPERTY(QString QelName READ QelNameQ WRITE SetQelNameQ)
  Q_PROPERTY(QString ElementType READ ElementTypeQ)
  Q_PROPERTY(QString Caption READ CaptionQ WRITE SetCaptionQ)
  Q_PROPERTY(int PageIndex READ PageIndex WRITE SetPageIndex)
  Q_PROPERTY(QString EnableCondition READ EnableConditionQ WRITE SetEnableConditionQ)
  Q_PROPERTY(bool QelEnabled READ GetQelEnabled WRITE SetQelEnabled)
  Q_PROPERTY(uint Color READ ColorValue WRITE SetColorValue)
  Q_PROPERTY(int FontNo READ GetFontNo WRITE SetFontNo)
  Q_PROPERTY(QelControls::TQelFrameType FrameType READ GetFrameType WRITE SetFrameType)
  Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
  Q_PROPERTY(bool Visible READ IsShown WRITE setVisible)
  Q_PROPERTY(int Left READ x WRITE SetLeft)
  Q_PROPERTY(int Top READ y WRITE SetTop)
  Q_PROPERTY(int Width READ width WRITE SetWidth)
  Q_PROPERTY(int Height READ height WRITE SetHeight)

 public:
  explicit TQelTabSheet(const TQelControlRequest& request);

  // The page control it is a page of, if any.
  TQelPageControl* PageControl() const;
  int PageIndex() const;
  void SetPageIndex(int index);
  std::string CaptionText() const { return caption_; }
  void SetCaptionText(const std::string& caption);
  QString CaptionQ() const { return QelAnsiToQString(caption_); }
  void SetCaptionQ(const QString& caption) { SetCaptionText(QelQStringToAnsi(caption)); }
  QString EnableConditionQ() const { return QelAnsiToQString(enableCondition_); }
  void SetEnableConditionQ(const QString& text) { enableCondition_ = QelQStringToAnsi(text); }
  // The sheet's own colour and its parent-colour flag (no own colour).
  bool ParentColor() const { return parentColor_; }
  void SetParentColor(bool value);

  QWidget* Clone(IQelFormHost* owner) override;
  std::unique_ptr<TQelMaskElement> CreateMaskElement() override { return nullptr; }
  void ReadProperties(const TQelMaskElement&) override {}
  void WriteProperties(std::unique_ptr<TQelMaskElement>&) override {}
  void GetElementType(std::string& name) override { name = "TabSheet"; }
  TQelFrameType GetFrameType() override { return ftNone; }
  void SetFrameType(TQelFrameType) override {}
  bool GetQelEnabled() override { return qelEnabled_; }
  void SetQelEnabled(bool value) override { qelEnabled_ = value; }
  void GetEnableCondition(std::string& text) override { text = enableCondition_; }
  void SetEnableCondition(const std::string& text) override { enableCondition_ = text; }
  // A sheet in its parent's colour answers that colour.
  TColor GetColor() override;
  void SetColor(TColor value) override;
  void ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call, uint8_t flag) override;

  bool EditPropertyInDialog(const std::string& name, bool& doDefault) override;
  bool HasPropertyDialog(const std::string& name, bool& hasDialog) override;
  uint8_t GetPropertyEditorKind(const std::string& name) override;
  bool IsPropertyVisible(const std::string& name) override;

 private:
  std::string caption_;
  std::string enableCondition_;
  bool qelEnabled_ = true;
  TColor color_ = kQelNoColor;
  bool parentColor_ = true;
};
