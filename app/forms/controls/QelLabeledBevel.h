// The frame of forms: a captioned group box drawn around other controls,
// transparent or filled with its colour, its border from the frame type.
#pragma once

#include <QGroupBox>

#include <array>

#include "app/forms/controls/QelControlBase.h"
#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/controls/QelEditStyle.h"

// Gives a Qt group box the control interface that forms, scripts and the property inspector work
// with. The Qt properties lead to the same getters and setters as the virtual methods, so both
// routes share one state: the border, colour and font in the normal style, the transparency flag,
// and the title inherited from QGroupBox.
class TQelLabeledBevel : public TQelControlBase<QGroupBox> {
  Q_OBJECT
  Q_PROPERTY(QString QelName READ QelNameQ WRITE SetQelNameQ)
  Q_PROPERTY(QString ElementType READ ElementTypeQ)
  Q_PROPERTY(QString Caption READ title WRITE setTitle)
  Q_PROPERTY(uint Color READ ColorValue WRITE SetColorValue)
  Q_PROPERTY(QString Font READ FontTextQ)
  Q_PROPERTY(int FontNo READ GetFontNo WRITE SetFontNo)
  Q_PROPERTY(QelControls::TQelFrameType FrameType READ GetFrameType WRITE SetFrameType)
  Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
  Q_PROPERTY(QelControls::TAnchors Anchors READ Anchors WRITE SetAnchors)
  Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
  Q_PROPERTY(bool Visible READ IsShown WRITE setVisible)
  Q_PROPERTY(int Left READ x WRITE SetLeft)
  Q_PROPERTY(int Top READ y WRITE SetTop)
  Q_PROPERTY(int Width READ width WRITE SetWidth)
  Q_PROPERTY(int Height READ height WRITE SetHeight)

 public:
  explicit TQelLabeledBevel(const TQelControlRequest& request);

  // The copy gets the given owner but the same parent widget as the original.
  QWidget* Clone(IQelFormHost* owner) override { return QelCloneControl(*this, owner, parentWidget()); }
  std::unique_ptr<TQelMaskElement> CreateMaskElement() override;
  void ReadProperties(const TQelMaskElement& element) override;
  void WriteProperties(std::unique_ptr<TQelMaskElement>& element) override;
  void GetElementType(std::string& name) override { name = "Frame"; }
  // Worked out from the normal style's border on each call, not stored, so a type set through
  // SetFrameType has to be recognisable from the style it produced.
  TQelFrameType GetFrameType() override { return FrameTypeFromStyle(styles_[essNormal]); }
  void SetFrameType(TQelFrameType value) override;
  // Returns the stored colour even while the frame is transparent; callers that need the visible
  // result must also ask Transparent.
  TColor GetColor() override { return styles_[essNormal].Color; }
  void SetColor(TColor value) override;
  QFont GetFont() override { return styles_[essNormal].Font; }
  void SetFont(const QFont& font) override;
  void ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call, uint8_t flag) override;

  bool EditPropertyInDialog(const std::string& name, bool& doDefault) override;
  bool HasPropertyDialog(const std::string& name, bool& hasDialog) override;
  bool IsPropertyVisible(const std::string& name) override;

  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);
  // Converts from the title on each call, so a change made through setTitle, by a script for
  // instance, is seen here at once.
  std::string CaptionText() const { return QelQStringToAnsi(title()); }
  void SetCaptionText(const std::string& caption) { setTitle(QelAnsiToQString(caption)); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Indexed by TQelStyleState. The getters read the normal entry; painting picks the normal or the
  // disabled one.
  std::array<TQelEditStyle, 4> styles_;
  // Kept beside the colour rather than in it; WriteProperties needs both to rebuild the element's
  // colour value.
  bool transparent_ = false;
};

// Has to run before a form creates frames by class name.
void QelRegisterFrameClass();
