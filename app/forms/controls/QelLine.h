// The line of forms: a windowless horizontal or vertical rule, simple,
// double or thick, at the top or left, the middle or the bottom or right
// of the control, painted pixel-exact by the control itself.
#pragma once

#include <QWidget>

#include "app/forms/controls/QelControlBase.h"
#include "app/forms/controls/QelControlFactory.h"

// Holds a line's appearance in four plain members and offers them to Qt's property system, the
// form element, the inspector and scripts. The setters are the common way in: ReadProperties and
// SetPropertyValue go through them as the Qt properties do, so a change requests its own repaint.
// The frame type is fixed at none by overrides that ignore what is set.
class TQelLine : public TQelControlBase<QWidget> {
  Q_OBJECT
  Q_PROPERTY(QString QelName READ QelNameQ WRITE SetQelNameQ)
  Q_PROPERTY(QString ElementType READ ElementTypeQ)
  Q_PROPERTY(uint Color READ ColorValue WRITE SetColorValue)
  Q_PROPERTY(TQelLineDirection Direction READ Direction WRITE SetDirection)
  Q_PROPERTY(TQelLineOrientation Orientation READ Orientation WRITE SetOrientation)
  Q_PROPERTY(TQelLineStyle Style READ Style WRITE SetStyle)
  Q_PROPERTY(QelControls::TQelFrameType FrameType READ GetFrameType WRITE SetFrameType)
  Q_PROPERTY(QelControls::TAnchors Anchors READ Anchors WRITE SetAnchors)
  Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
  Q_PROPERTY(bool Visible READ IsShown WRITE setVisible)
  Q_PROPERTY(int Left READ x WRITE SetLeft)
  Q_PROPERTY(int Top READ y WRITE SetTop)
  Q_PROPERTY(int Width READ width WRITE SetWidth)
  Q_PROPERTY(int Height READ height WRITE SetHeight)

 public:
  // The enumerators are written to the element as numbers and also index tables in the
  // implementation; renumbering them would change the look of stored forms.
  enum TQelLineDirection : uint8_t { ldHorizontal, ldVertical };
  // Read together with the direction: loLeftTop means the top edge for a horizontal line and the
  // left edge for a vertical one.
  enum TQelLineOrientation : uint8_t { loLeftTop, loMiddle, loRightBottom };
  enum TQelLineStyle : uint8_t { lsSimple, lsDouble, lsThick };
  // Makes the enumerator names known to Qt's meta-object system, which needs them to convert the
  // properties to and from text.
  Q_ENUM(TQelLineDirection)
  Q_ENUM(TQelLineOrientation)
  Q_ENUM(TQelLineStyle)

  explicit TQelLine(const TQelControlRequest& request);

  // Hands on this control's own parent widget, while the owner is the host given by the caller.
  QWidget* Clone(IQelFormHost* owner) override { return QelCloneControl(*this, owner, parentWidget()); }
  std::unique_ptr<TQelMaskElement> CreateMaskElement() override;
  void ReadProperties(const TQelMaskElement& element) override;
  // Takes the pointer itself by reference because an element that is missing or of another class
  // is replaced by a new one.
  void WriteProperties(std::unique_ptr<TQelMaskElement>& element) override;
  void GetElementType(std::string& name) override { name = "Line"; }
  TQelFrameType GetFrameType() override { return ftNone; }
  void SetFrameType(TQelFrameType) override {}
  // The colour is the line's, not a background.
  TColor GetColor() override { return color_; }
  void SetColor(TColor value) override;
  // Every member, 0 included, is a common one.
  void ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call, uint8_t flag) override;

  uint8_t GetPropertyEditorKind(const std::string& name) override;
  void GetPropertyValue(const std::string& name, std::string& value) override;
  std::vector<std::string> GetPropertyValues(const std::string& name) override;
  bool IsPropertyVisible(const std::string& name) override;
  bool SetPropertyValue(const std::string& name, const std::string& value) override;

  TQelLineDirection Direction() const { return direction_; }
  void SetDirection(TQelLineDirection value);
  TQelLineOrientation Orientation() const { return orientation_; }
  void SetOrientation(TQelLineOrientation value);
  TQelLineStyle Style() const { return style_; }
  void SetStyle(TQelLineStyle value);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Colour 0 paints black; with the defaults below, a new control shows a thin black rule along
  // its top edge.
  TColor color_ = 0;
  TQelLineDirection direction_ = ldHorizontal;
  TQelLineOrientation orientation_ = loLeftTop;
  TQelLineStyle style_ = lsSimple;
};

void QelRegisterLineClass();
