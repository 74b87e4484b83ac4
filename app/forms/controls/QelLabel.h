// The three label controls: a fixed caption (TQelLabel), the value of a
// formula the data window evaluates (TQelFormulaLabel), and a formula label
// that runs a procedure or opens a URL when clicked (TQelReferenceLabel).
// They paint their background and border from edit styles like the edits,
// show plain text (no accelerator characters) and size themselves to their
// line count.
#pragma once

#include <QLabel>

#include <array>
#include <memory>
#include <string>

#include "app/forms/controls/QelControlBase.h"
#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/controls/QelEditStyle.h"

// Declares a chain of three labels in which each class reuses the state of the one before. The
// base owns the styles, the alignment and the height rule; AdjustHeight asks the virtual LineCount
// and HeightAllowance, so a derived class changes its size by overriding these two. The formula
// label adds a formula beside the caption, which first shows the formula and later the evaluated
// value. The reference label adds an action and its type. The Qt properties work in QString, while
// the methods behind them mostly take ANSI strings.
struct TVlnVariant;

// Keeps its caption in QLabel's own text and nowhere else, so CaptionText and CaptionQ always
// agree. Colour, font and frame type are read from the normal style, which makes that style the
// master copy for the getters.
class TQelLabel : public TQelControlBase<QLabel> {
  Q_OBJECT
  Q_PROPERTY(QString QelName READ QelNameQ WRITE SetQelNameQ)
  Q_PROPERTY(QString ElementType READ ElementTypeQ)
  Q_PROPERTY(QelControls::TAlignment Alignment READ Alignment WRITE SetAlignment)
  Q_PROPERTY(QString Caption READ CaptionQ WRITE SetCaptionQ)
  Q_PROPERTY(uint Color READ ColorValue WRITE SetColorValue)
  Q_PROPERTY(QString Font READ FontTextQ)
  Q_PROPERTY(int FontNo READ GetFontNo WRITE SetFontNo)
  Q_PROPERTY(QelControls::TQelFrameType FrameType READ GetFrameType WRITE SetFrameType)
  Q_PROPERTY(int LineCount READ LineCount WRITE SetLineCount)
  Q_PROPERTY(QelControls::TAnchors Anchors READ Anchors WRITE SetAnchors)
  Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
  Q_PROPERTY(bool Visible READ IsShown WRITE setVisible)
  Q_PROPERTY(int Left READ x WRITE SetLeft)
  Q_PROPERTY(int Top READ y WRITE SetTop)
  Q_PROPERTY(int Width READ width WRITE SetWidth)
  Q_PROPERTY(int Height READ height WRITE SetHeight)

 public:
  explicit TQelLabel(const TQelControlRequest& request);

  // The copy gets the new owner but stays under the same parent widget.
  QWidget* Clone(IQelFormHost* owner) override { return QelCloneControl(*this, owner, parentWidget()); }
  std::unique_ptr<TQelMaskElement> CreateMaskElement() override;
  void ReadProperties(const TQelMaskElement& element) override;
  void WriteProperties(std::unique_ptr<TQelMaskElement>& element) override;
  void GetElementType(std::string& name) override { name = "Label"; }
  // Derived from the style's border on each call; the frame type has no field of its own.
  TQelFrameType GetFrameType() override { return FrameTypeFromStyle(styles_[essNormal]); }
  void SetFrameType(TQelFrameType value) override;
  TColor GetColor() override { return styles_[essNormal].Color; }
  void SetColor(TColor value) override;
  QFont GetFont() override { return styles_[essNormal].Font; }
  void SetFont(const QFont& font) override;
  void ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call, uint8_t flag) override;

  bool EditPropertyInDialog(const std::string& name, bool& doDefault) override;
  bool HasPropertyDialog(const std::string& name, bool& hasDialog) override;
  uint8_t GetPropertyEditorKind(const std::string& name) override;
  void GetPropertyValue(const std::string& name, std::string& value) override;
  std::vector<std::string> GetPropertyValues(const std::string& name) override;
  bool IsPropertyVisible(const std::string& name) override;
  bool SetPropertyValue(const std::string& name, const std::string& value) override;

  // Gives a reference into the styles: changes made through it bypass update and AdjustHeight, so
  // the caller has to see to both.
  TQelEditStyle& Style(TQelStyleState state) { return styles_[state]; }
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  bool Transparent() const { return transparent_; }
  QString CaptionQ() const { return text(); }
  void SetCaptionQ(const QString& caption) { setText(caption); }
  std::string CaptionText() const { return QelQStringToAnsi(text()); }
  void SetCaptionText(const std::string& caption) { setText(QelAnsiToQString(caption)); }
  // Virtual because the formula labels keep their count elsewhere. Code that needs the count must
  // call this and not read lineCount_.
  virtual int LineCount() const { return lineCount_; }
  virtual void SetLineCount(int value);
  // The height from the line count and the font (nothing for 0 lines);
  // the height follows every change of the font, the line count or the size.
  void AdjustHeight();

 protected:
  // Plus 8 for the plain label, 6 for the formula labels.
  virtual int HeightAllowance() const { return 8; }
  // ReadColor and StoredColor belong together: the first splits the stored colour into a style
  // colour and transparent_, the second joins them again.
  void ReadColor(uint32_t stored);
  uint32_t StoredColor() const;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  // One style per state, indexed by TQelStyleState.
  std::array<TQelEditStyle, 4> styles_;
  TAlignment alignment_ = taLeftJustify;
  // One byte, as in the element; 0 means that the height is not adjusted.
  uint8_t lineCount_ = 1;
  // Set by ReadColor when the element asks for the parent's colour.
  bool transparent_ = false;
};

// Shows either several lines of text or one line with fixed decimals, never both. displayKind_
// decides how valueByte_ is read, and SetLineCount and SetDecNum each switch the kind. The
// inherited lineCount_ plays no part in its height.
class TQelFormulaLabel : public TQelLabel {
  Q_OBJECT
  Q_PROPERTY(QString Formula READ FormulaQ WRITE SetFormulaQ)
  Q_PROPERTY(int DecNum READ DecNum WRITE SetDecNum)
  Q_PROPERTY(int LineCount READ LineCount WRITE SetLineCount)

 public:
  explicit TQelFormulaLabel(const TQelControlRequest& request);

  std::unique_ptr<TQelMaskElement> CreateMaskElement() override;
  void ReadProperties(const TQelMaskElement& element) override;
  void WriteProperties(std::unique_ptr<TQelMaskElement>& element) override;
  void GetElementType(std::string& name) override { name = "CalcLabel"; }
  void ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call, uint8_t flag) override;

  uint8_t GetPropertyEditorKind(const std::string& name) override;
  std::vector<std::string> GetPropertyValues(const std::string& name) override;
  bool IsPropertyVisible(const std::string& name) override;
  bool SetPropertyValue(const std::string& name, const std::string& value) override;

  // The caption the data window shows for an evaluated value.
  void FormatValue(const TVlnVariant& value, std::string& text) const;

  const std::string& Formula() const { return formula_; }
  void SetFormula(const std::string& formula);
  QString FormulaQ() const { return QelAnsiToQString(formula_); }
  void SetFormulaQ(const QString& formula) { SetFormula(QelQStringToAnsi(formula)); }
  // With kind 6 and a byte of 3 this answers 1 and DecNum answers 3; with kind 1 it is 3 lines and
  // 0 decimals.
  int LineCount() const override { return displayKind_ == 1 ? valueByte_ : 1; }
  void SetLineCount(int value) override;
  int DecNum() const { return displayKind_ == 1 ? 0 : valueByte_; }
  void SetDecNum(int value);
  int16_t DisplayKind() const { return displayKind_; }

 protected:
  int HeightAllowance() const override { return 6; }
  // "<Neues Makro>" and "<Formel-Assistent>" for the formula property.
  bool SetFormulaFromEntry(const std::string& value);
  void ReadExpression(const TQelExpressionElement& element);
  void WriteExpression(TQelExpressionElement& element);

  // Held apart from the caption, because evaluation replaces the caption and the formula must
  // still be there to be written back.
  std::string formula_;
  // 1 for a line count, 6 for decimals. Another value read from an element is kept and written
  // back, and counts as decimals.
  int16_t displayKind_ = 1;
  // Meaningless without displayKind_; change the two together.
  uint8_t valueByte_ = 1;
};

// Uses the formula for its caption and adds what a click does. The formula appears to the
// inspector as "CaptionFormula" and to scripts as "Text".
class TQelReferenceLabel : public TQelFormulaLabel {
  Q_OBJECT
  Q_PROPERTY(TQelActionType ActionType READ ActionType WRITE SetActionType)
  Q_PROPERTY(QString CaptionFormula READ FormulaQ WRITE SetFormulaQ)
  Q_PROPERTY(QString OnClickAction READ OnClickActionQ WRITE SetOnClickActionQ)

 public:
  enum TQelActionType { atMacro, atUrl };
  Q_ENUM(TQelActionType)

  explicit TQelReferenceLabel(const TQelControlRequest& request);

  std::unique_ptr<TQelMaskElement> CreateMaskElement() override;
  void ReadProperties(const TQelMaskElement& element) override;
  void WriteProperties(std::unique_ptr<TQelMaskElement>& element) override;
  void GetElementType(std::string& name) override { name = "Reference"; }
  // The action is handed out as plain text; whether it names a macro or a URL is known from
  // ActionType alone.
  void GetOnClickAction(std::string& text) override { text = onClickAction_; }
  void SetOnClickAction(const std::string& text) override { onClickAction_ = text; }
  void ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call, uint8_t flag) override;

  uint8_t GetPropertyEditorKind(const std::string& name) override;
  void GetPropertyValue(const std::string& name, std::string& value) override;
  std::vector<std::string> GetPropertyValues(const std::string& name) override;
  bool IsPropertyVisible(const std::string& name) override;
  bool SetPropertyValue(const std::string& name, const std::string& value) override;

  TQelActionType ActionType() const { return actionType_; }
  // Changes the type only; the action text stays and is read as the other kind from then on.
  void SetActionType(TQelActionType value) { actionType_ = value; }
  QString OnClickActionQ() const { return QelAnsiToQString(onClickAction_); }
  void SetOnClickActionQ(const QString& text) { onClickAction_ = QelQStringToAnsi(text); }

 private:
  // A macro name or a URL, kept in ANSI like the formula.
  std::string onClickAction_;
  TQelActionType actionType_ = atMacro;
};

// The label classes under the factory's names.
void QelRegisterLabelClasses();
