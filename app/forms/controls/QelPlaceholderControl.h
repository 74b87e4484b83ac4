// The stand-in for a control class that is not built yet: it answers
// through the companions under the language class of its element, keeps
// the element it read and writes it back with only what the host changed
// (place, size, name, hint, frame, visibility, anchors, font number,
// colour), so a saved form loses nothing.
#pragma once

#include <memory>
#include <string>

#include "app/forms/controls/QelControlBase.h"
#include "app/forms/controls/QelControlFactory.h"

class TQelPlaceholderControl : public TQelControlBase<QWidget> {
  Q_OBJECT
  Q_PROPERTY(QString QelName READ QelNameQ WRITE SetQelNameQ)
  Q_PROPERTY(QString ElementType READ ElementTypeQ)
  Q_PROPERTY(uint Color READ ColorValue WRITE SetColorValue)
  Q_PROPERTY(int FontNo READ GetFontNo WRITE SetFontNo)
  Q_PROPERTY(QelControls::TQelFrameType FrameType READ GetFrameType WRITE SetFrameType)
  Q_PROPERTY(QelControls::TAnchors Anchors READ Anchors WRITE SetAnchors)
  Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
  Q_PROPERTY(bool Visible READ IsShown WRITE setVisible)
  Q_PROPERTY(int Left READ x WRITE SetLeft)
  Q_PROPERTY(int Top READ y WRITE SetTop)
  Q_PROPERTY(int Width READ width WRITE SetWidth)
  Q_PROPERTY(int Height READ height WRITE SetHeight)

 public:
  TQelPlaceholderControl(const std::string& className, const TQelControlRequest& request);
  const std::string& ClassName() const { return className_; }
  const TQelMaskElement* KeptElement() const { return kept_.get(); }

  QWidget* Clone(IQelFormHost* owner) override;
  std::unique_ptr<TQelMaskElement> CreateMaskElement() override;
  void ReadProperties(const TQelMaskElement& element) override;
  void WriteProperties(std::unique_ptr<TQelMaskElement>& element) override;
  void GetElementType(std::string& name) override { name = scriptClass_; }
  TQelFrameType GetFrameType() override { return frameType_; }
  void SetFrameType(TQelFrameType value) override { frameType_ = value; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string className_;
  std::string scriptClass_;
  std::unique_ptr<TQelMaskElement> kept_;
  TQelFrameType frameType_ = ftStandard;
  bool transparent_ = true;
};
