// Two small controls over the contracts for the tests of the shared parts
// (the controls of the form come in their own units): a styled, bindable
// edit that paints from its edit styles ("Edit"), and a windowless line
// ("Line").  Both follow the pattern the real control classes use.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "app/forms/controls/QelControlBase.h"
#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/controls/QelEditStyle.h"
#include "components/base/FieldDataLink.h"

// Works in three layers: the Q_PROPERTY list is what the inspector sees, the overrides serve the
// host, and the element methods load and save. Strings are held in ANSI, and the accessors ending
// in Q convert them to and from QString for the properties. ElementType has no WRITE and is
// therefore read-only for the inspector.
class TQelTestEdit : public TQelControlBase<QWidget>, public IQelStyledEdit {
  Q_OBJECT
  Q_PROPERTY(QString QelName READ QelNameQ WRITE SetQelNameQ)
  Q_PROPERTY(QString ElementType READ ElementTypeQ)
  Q_PROPERTY(uint Color READ ColorValue WRITE SetColorValue)
  Q_PROPERTY(uint ColorFocused READ ColorFocusedValue WRITE SetColorFocusedValue)
  Q_PROPERTY(int FontNo READ GetFontNo WRITE SetFontNo)
  Q_PROPERTY(QelControls::TQelFrameType FrameType READ GetFrameType WRITE SetFrameType)
  Q_PROPERTY(QelControls::TAnchors Anchors READ Anchors WRITE SetAnchors)
  Q_PROPERTY(QelControls::TAlignment Alignment READ Alignment WRITE SetAlignment)
  Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
  Q_PROPERTY(bool Visible READ IsShown WRITE setVisible)
  Q_PROPERTY(bool ReadOnly READ EditReadOnly WRITE SetEditReadOnly)
  Q_PROPERTY(QString DataField READ DataFieldQ WRITE SetDataFieldQ)
  Q_PROPERTY(QString Constraint READ ConstraintQ WRITE SetConstraintQ)
  Q_PROPERTY(QString OnExitAction READ OnExitActionQ WRITE SetOnExitActionQ)
  Q_PROPERTY(int Left READ x WRITE SetLeft)
  Q_PROPERTY(int Top READ y WRITE SetTop)
  Q_PROPERTY(int Width READ width WRITE SetWidth)
  Q_PROPERTY(int Height READ height WRITE SetHeight)

 public:
  // Passes owner and parent on to the base and binds to the request's source if there is one.
  explicit TQelTestEdit(const TQelControlRequest& request);

  // The copy gets the owner passed in but the same parent widget as this control.
  QWidget* Clone(IQelFormHost* owner) override { return QelCloneControl(*this, owner, parentWidget()); }
  std::unique_ptr<TQelMaskElement> CreateMaskElement() override;
  // ReadProperties and WriteProperties mirror each other; a setting added to one needs its
  // counterpart in the other, or it is lost when a form is loaded and written back.
  void ReadProperties(const TQelMaskElement& element) override;
  void WriteProperties(std::unique_ptr<TQelMaskElement>& element) override;
  void GetElementType(std::string& name) override { name = "Edit"; }
  // No member holds the frame type; it is worked out from the normal style, so a change made
  // through EditStyle shows up here too.
  TQelFrameType GetFrameType() override { return FrameTypeFromStyle(styles_[essNormal]); }
  void SetFrameType(TQelFrameType value) override;
  void GetDataField(std::string& name) override { name = dataField_; }
  void SetDataSource(TDataSource* source) override;
  // The host calls this for every control before it checks a record, so that text still waiting in
  // the edit is part of the check.
  void UpdateRecord() override { link_.UpdateRecord(); }
  void GetConstraint(std::string& text) override { text = constraint_; }
  void SetConstraint(const std::string& text) override { constraint_ = text; }
  void GetOnExitAction(std::string& text) override { text = onExitAction_; }
  void SetOnExitAction(const std::string& text) override { onExitAction_ = text; }

  // IQelStyledEdit
  TQelEditStyle& EditStyle(TQelStyleState state) override { return styles_[state]; }
  // This pair serves both IQelStyledEdit and the ReadOnly property; Type and WriteProperties read
  // the same flag.
  bool EditReadOnly() override { return readOnly_; }
  void SetEditReadOnly(bool value) override { readOnly_ = value; }

  TAlignment Alignment() const { return alignment_; }
  // Repaints because paintEvent reads the alignment afresh each time.
  void SetAlignment(TAlignment value) { alignment_ = value; update(); }
  uint ColorFocusedValue() { return GetColorFocused(); }
  void SetColorFocusedValue(uint value) { SetColorFocused(value); }
  QString DataFieldQ() { return QelAnsiToQString(dataField_); }
  // Renames the field in the link as well, so it is not a plain setter like the two Q setters
  // below.
  void SetDataFieldQ(const QString& name);
  QString ConstraintQ() { return QelAnsiToQString(constraint_); }
  void SetConstraintQ(const QString& text) { constraint_ = QelQStringToAnsi(text); }
  QString OnExitActionQ() { return QelAnsiToQString(onExitAction_); }
  void SetOnExitActionQ(const QString& text) { onExitAction_ = QelQStringToAnsi(text); }
  // The text shown (the bound field's value), and typing into it.
  const std::string& Text() const { return text_; }
  // Stands for the user's typing: replaces the whole text and marks the link as modified. False,
  // with nothing changed, when the edit is read-only or the link refuses to edit.
  bool Type(const std::string& text);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Indexed by TQelStyleState, so the size has to cover every value of that enumeration used as an
  // index.
  std::array<TQelEditStyle, 4> styles_;
  bool readOnly_ = false;
  TAlignment alignment_ = taLeftJustify;
  // All four are ANSI. The first three are saved with the element; text_ is only the value shown
  // and is not.
  std::string dataField_, constraint_, onExitAction_, text_;
  // Its callbacks use text_ and this. As the last member it is destroyed first, while the text
  // they work on still exists.
  TFieldDataLink link_;
};

// An unbound control without styles: it publishes no data field, constraint or exit action, and
// takes only colour and font number from its element beyond the common settings.
class TQelTestLine : public TQelControlBase<QWidget> {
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
  explicit TQelTestLine(const TQelControlRequest& request);
  QWidget* Clone(IQelFormHost* owner) override { return QelCloneControl(*this, owner, parentWidget()); }
  std::unique_ptr<TQelMaskElement> CreateMaskElement() override;
  void ReadProperties(const TQelMaskElement& element) override;
  void WriteProperties(std::unique_ptr<TQelMaskElement>& element) override;
  void GetElementType(std::string& name) override { name = "Line"; }
  TQelFrameType GetFrameType() override { return ftNone; }
  // Ignores the value, so FrameType can be written through the property but always reads back as
  // ftNone.
  void SetFrameType(TQelFrameType) override {}
  // The colour is the line's, not a background.
  void SetColor(TColor value) override {
    // Held here and not passed to the base class; paintEvent uses it as the pen colour.
    color_ = value;
    update();
  }
  // Returns exactly what SetColor stored, which WriteProperties relies on when it compares with
  // kQelNoColor.
  TColor GetColor() override { return color_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Set when an element is read and kept for writing, so that a colour of none from a transparent
  // element can be told from one set later on an opaque line.
  bool transparent_ = false;
  TColor color_ = 0;
};

// Registers both under the factory's class names ("TQelEdit", "TQelDBEdit",
// "TQelLine"); the scoped form takes them back at its end.
void RegisterTestControlClasses();
// Keeps the test classes registered for its own lifetime; it has to exist before a form is built
// through the factory and until the last control has been created.
class ScopedTestControlClasses {
 public:
  ScopedTestControlClasses();
  ~ScopedTestControlClasses();
};
