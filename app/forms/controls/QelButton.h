// The push button of forms (the control of a macro element): a caption and
// an optional glyph, five state colours, never the default button; Enter
// is dropped, a click or the space bar calls the click handler the data
// window installs, which runs OnClickAction.  The glyph's BMP bytes are
// kept as read and written back unchanged unless replaced.  The memo and
// picture buttons derive from it and override its virtual operations.
#pragma once

#include <QByteArray>
#include <QPushButton>

#include <array>

#include "app/forms/controls/QelControlBase.h"
#include "app/forms/controls/QelControlFactory.h"

class TQelButton : public TQelControlBase<QPushButton> {
  Q_OBJECT
  Q_PROPERTY(QString QelName READ QelNameQ WRITE SetQelNameQ)
  Q_PROPERTY(QString ElementType READ ElementTypeQ)
  Q_PROPERTY(QString Caption READ text WRITE setText)
  Q_PROPERTY(QByteArray Glyph READ GlyphBytes WRITE SetGlyphBytes)
  Q_PROPERTY(uint Color READ ColorValue WRITE SetColorValue)
  Q_PROPERTY(int FontNo READ GetFontNo WRITE SetFontNo)
  Q_PROPERTY(QelControls::TQelFrameType FrameType READ GetFrameType WRITE SetFrameType)
  Q_PROPERTY(QString OnClickAction READ OnClickActionQ WRITE SetOnClickActionQ)
  Q_PROPERTY(QelControls::TAnchors Anchors READ Anchors WRITE SetAnchors)
  Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
  Q_PROPERTY(bool Visible READ IsShown WRITE setVisible)
  Q_PROPERTY(int Left READ x WRITE SetLeft)
  Q_PROPERTY(int Top READ y WRITE SetTop)
  Q_PROPERTY(int Width READ width WRITE SetWidth)
  Q_PROPERTY(int Height READ height WRITE SetHeight)

 public:
  enum TQelButtonState { bsDefault, bsNormal, bsHot, bsPressed, bsDisabled };

  explicit TQelButton(const TQelControlRequest& request);

  QWidget* Clone(IQelFormHost* owner) override;
  std::unique_ptr<TQelMaskElement> CreateMaskElement() override;
  void ReadProperties(const TQelMaskElement& element) override;
  void WriteProperties(std::unique_ptr<TQelMaskElement>& element) override;
  void GetElementType(std::string& name) override { name = "Button"; }
  void GetDataField(std::string& name) override { name.clear(); }
  void GetQualifiedFieldName(std::string& name) override { name.clear(); }
  void SetDataSource(TDataSource*) override {}
  TQelFrameType GetFrameType() override { return frameType_; }
  void SetFrameType(TQelFrameType value) override;
  TColor GetColor() override { return colors_[bsNormal]; }
  void SetColor(TColor value) override;
  void GetOnClickAction(std::string& text) override { text = onClickAction_; }
  void SetOnClickAction(const std::string& text) override { onClickAction_ = text; }
  // The button's own click (mouse or space bar), not the companion's.
  void SetOnClick(TQelNotifyEvent handler) override { onClick_ = std::move(handler); }
  void ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call, uint8_t flag) override;

  bool EditPropertyInDialog(const std::string& name, bool& doDefault) override;
  bool HasPropertyDialog(const std::string& name, bool& hasDialog) override;
  uint8_t GetPropertyEditorKind(const std::string& name) override;
  void GetPropertyValue(const std::string& name, std::string& value) override;
  std::vector<std::string> GetPropertyValues(const std::string& name) override;
  bool IsPropertyVisible(const std::string& name) override;
  bool SetPropertyValue(const std::string& name, const std::string& value) override;

  TColor StateColor(TQelButtonState state) const { return colors_[state]; }
  bool ParentColor() const { return parentColor_; }
  const std::string& Glyph() const { return glyph_; }
  // The glyph's BMP file image; empty for none.
  void SetGlyph(const std::string& bytes);
  QByteArray GlyphBytes() const { return QByteArray(glyph_.data(), static_cast<qsizetype>(glyph_.size())); }
  void SetGlyphBytes(const QByteArray& bytes) { SetGlyph(bytes.toStdString()); }
  std::string CaptionText() const { return QelQStringToAnsi(text()); }
  void SetCaptionText(const std::string& caption) { setText(QelAnsiToQString(caption)); }
  QString OnClickActionQ() const { return QelAnsiToQString(onClickAction_); }
  void SetOnClickActionQ(const QString& text) { onClickAction_ = QelQStringToAnsi(text); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::array<TColor, 5> colors_;
  bool parentColor_ = false;
  TQelFrameType frameType_ = ftStandard;
  std::string glyph_;
  std::string onClickAction_;
  std::string buttonText3_;
  TQelNotifyEvent onClick_;
};

void QelRegisterButtonClass();
