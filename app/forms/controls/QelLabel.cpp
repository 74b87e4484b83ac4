// The label controls; see QelLabel.h.
#include "app/forms/controls/QelLabel.h"

#include <QFontMetrics>
#include <QPainter>

#include <cstdio>
#include <cstdlib>

#include "app/forms/controls/QelPropertyProtocol.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/shell/model/QelHostCalls.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"

namespace {

// Implements three labels that build on one another and share one set of edit styles, from which
// paintEvent draws the background and border before QLabel draws the text. An element's data
// enters through ReadProperties and leaves through WriteProperties. Changes of font, line count or
// size end in AdjustHeight, which derives the height from the virtual LineCount and
// HeightAllowance. The inspector and the script language reach the same fields by property name
// and by member number, and each class passes on what it does not handle itself.
bool OneOf(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

// Inside a data grid a label has no room for the allowance.
bool ParentIsDataGrid(const QWidget* control) {
  // A parent that is no mask control, or no parent at all, counts as "not in a grid".
  IQelMaskControl* parent = QelMaskControlOf(control->parentWidget());
  if (parent == nullptr) return false;
  std::string type;
  parent->GetElementType(type);
  return type == "DataGrid";
}

const std::string& AlignmentName(TAlignment alignment) {
  // Indexed by the enum value, so the order must stay left, right, centre. The names are kept in
  // ANSI because the inspector's values are compared with them byte for byte.
  static const std::string names[] = {hvUtf8ToAnsi("Linksbündig"), hvUtf8ToAnsi("Rechtsbündig"),
                                      hvUtf8ToAnsi("Zentriert")};
  // A value beyond taCenter falls back to the left-aligned name instead of reading past the array.
  return names[alignment <= taCenter ? alignment : taLeftJustify];
}

// Script texts are UTF-16 while the controls keep ANSI; these two convert at that border.
std::u16string Wide(const std::string& ansi) { return QelAnsiToQString(ansi).toStdU16String(); }
std::string Ansi(const std::u16string& wide) { return QelQStringToAnsi(QString::fromStdU16String(wide)); }

}  // namespace

// ---- TQelLabel

TQelLabel::TQelLabel(const TQelControlRequest& request) : TQelControlBase<QLabel>(request.Owner, request.Parent) {
  setTextFormat(Qt::PlainText);
  // The styles start from the widget's own font, since AdjustHeight measures the font of the
  // normal style and not the widget's.
  for (TQelEditStyle& style : styles_) style.Font = font();
  styles_[essNormal].Color = kQelNoColor;
  styles_[essDisabled].Color = 0xFF0000;
  SetFrameType(ftNone);
  SetAlignment(taLeftJustify);
}

std::unique_ptr<TQelMaskElement> TQelLabel::CreateMaskElement() { return std::make_unique<TQelLabelElement>(); }

// The frame type is applied to the normal style, and its border is then copied to the other three
// so that a change of state does not change the frame.
void TQelLabel::SetFrameType(TQelFrameType value) {
  ApplyFrameTypeToStyle(styles_[essNormal], value);
  for (TQelStyleState state : {essDisabled, essFocused, essHot}) {
    styles_[state].BorderStyle = styles_[essNormal].BorderStyle;
    styles_[state].Edges = styles_[essNormal].Edges;
  }
  update();
}

void TQelLabel::SetColor(TColor value) {
  styles_[essNormal].Color = value;
  // The disabled colour is fixed: 0xFF0000 is blue, as TColor keeps blue in the high byte.
  styles_[essDisabled].Color = 0xFF0000;
  update();
}

// The font goes to the widget, which draws the text, and to the normal style, which AdjustHeight
// measures. Setting one alone would let text and height drift apart.
void TQelLabel::SetFont(const QFont& font) {
  setFont(font);
  styles_[essNormal].Font = font;
  AdjustHeight();
}

void TQelLabel::SetAlignment(TAlignment value) {
  alignment_ = value;
  const Qt::Alignment horizontal =
      value == taCenter ? Qt::AlignHCenter : value == taRightJustify ? Qt::AlignRight : Qt::AlignLeft;
  setAlignment(horizontal | Qt::AlignTop);
}

void TQelLabel::SetLineCount(int value) {
  // The count is kept in one byte, so 257 is taken as 1 before the comparison.
  const uint8_t count = static_cast<uint8_t>(value);
  if (count == lineCount_) return;
  lineCount_ = count;
  setWordWrap(count != 1);
  AdjustHeight();
}

// Lines times font height plus the allowance: 2 lines of 14 pixels on a form give 2 * 14 + 8 = 36,
// in a data grid 28. The width stays as it is.
void TQelLabel::AdjustHeight() {
  const int lines = LineCount();
  // With 0 lines the height is free and stays as the element or the user set it.
  if (lines == 0) return;
  int wanted = lines * QFontMetrics(styles_[essNormal].Font).height();
  if (!ParentIsDataGrid(this)) wanted += HeightAllowance();
  // resize leads back here through resizeEvent; the comparison ends that loop, as the second pass
  // finds the wanted height in place.
  if (wanted != height()) resize(width(), wanted);
}

void TQelLabel::ReadColor(uint32_t stored) {
  // Also sets transparent_, which StoredColor needs to write the parent colour back as such and
  // not as a plain colour.
  TColor color = ColorFromElement(stored, transparent_);
  SetColor(color);
  // paintEvent fills the background from the style, so Qt must not fill it as well.
  setAutoFillBackground(false);
}

uint32_t TQelLabel::StoredColor() const { return ColorToElement(styles_[essNormal].Color, transparent_); }

void TQelLabel::ReadProperties(const TQelMaskElement& element) {
  if (const auto* text = dynamic_cast<const TQelTextElement*>(&element)) {
    // Set directly and ahead of the common properties: a resize during the reading then already
    // calculates with the new count. SetLineCount would adjust the height before the font is
    // known.
    lineCount_ = text->LineCount;
    setWordWrap(lineCount_ != 1);
  }
  ReadCommonProperties(*this, element);
  SetFontNo(element.FontNo);
  if (const auto* label = dynamic_cast<const TQelLabelElement*>(&element)) SetCaptionText(label->Caption);
  if (const auto* text = dynamic_cast<const TQelTextElement*>(&element))
    SetAlignment(AlignmentFromElement(text->Alignment));
  ReadColor(element.Color);
  // Comes last, when line count, font and size are all in place.
  AdjustHeight();
}

// Fills a given element in place and creates one only when there is none. The casts below skip the
// fields that the given element type does not have.
void TQelLabel::WriteProperties(std::unique_ptr<TQelMaskElement>& element) {
  if (!element) element = CreateMaskElement();
  // A hidden label resized since has not had its resize event yet.
  AdjustHeight();
  WriteCommonProperties(*element, *this);
  // The element has room for 16 bits of the font number, so the low half is kept.
  element->FontNo = static_cast<int16_t>(GetFontNo() & 0xFFFF);
  if (auto* label = dynamic_cast<TQelLabelElement*>(element.get())) label->Caption = CaptionText();
  element->Color = StoredColor();
  if (auto* text = dynamic_cast<TQelTextElement*>(element.get())) {
    text->Alignment = AlignmentToElement(alignment_);
    text->LineCount = lineCount_;
  }
}

void TQelLabel::paintEvent(QPaintEvent* event) {
  {
    // The inner block ends this painter before QLabel::paintEvent opens its own; Qt allows one
    // active painter on a widget at a time.
    QPainter painter(this);
    // Only the normal and the disabled style are painted; a label shows no focused or hot look.
    const TQelEditStyle& style = styles_[isEnabled() ? essNormal : essDisabled];
    QelPaintEditStyle(painter, rect(), style, this);
  }
  QLabel::paintEvent(event);
}

void TQelLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  AdjustHeight();
}

// Member 8 is the caption under the script name "Text". Reading puts the result into the call,
// writing takes argument 1, and status 0 reports the member as handled.
void TQelLabel::ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call, uint8_t flag) {
  if (member != 8) return TQelControlBase<QLabel>::ScriptDispatch(op, member, status, call, flag);
  if (op == kQelPropertyRead) QelSetResultText(call, Wide(CaptionText()));
  else SetCaptionText(Ansi(QelArgText(call, 1)));
  status = 0;
}

bool TQelLabel::EditPropertyInDialog(const std::string& name, bool& doDefault) {
  if (name != "Caption") return TQelControlBase<QLabel>::EditPropertyInDialog(name, doDefault);
  // Cleared before the editor is looked up, so the default action is off even when there is no
  // editor or the user cancels.
  doDefault = false;
  TQelTextEditor editor = GetTextEditor();
  if (!editor) return false;
  // The editor works on a copy; a cancelled dialog leaves the caption untouched.
  std::string caption = CaptionText();
  if (!editor(this, caption)) return false;
  SetCaptionText(caption);
  return true;
}

bool TQelLabel::HasPropertyDialog(const std::string& name, bool& hasDialog) {
  if (name != "Caption") return TQelControlBase<QLabel>::HasPropertyDialog(name, hasDialog);
  hasDialog = true;
  return true;
}

// Kind 1 goes with properties that GetPropertyValues gives a list for, kind 3 with those edited in
// a dialog.
uint8_t TQelLabel::GetPropertyEditorKind(const std::string& name) {
  if (name == "Alignment") return 1;
  if (name == "Caption") return 3;
  return TQelControlBase<QLabel>::GetPropertyEditorKind(name);
}

void TQelLabel::GetPropertyValue(const std::string& name, std::string& value) {
  if (name == "Alignment") value = AlignmentName(alignment_);
  else TQelControlBase<QLabel>::GetPropertyValue(name, value);
}

std::vector<std::string> TQelLabel::GetPropertyValues(const std::string& name) {
  if (name == "Alignment")
    return {AlignmentName(taLeftJustify), AlignmentName(taCenter), AlignmentName(taRightJustify)};
  return TQelControlBase<QLabel>::GetPropertyValues(name);
}

bool TQelLabel::IsPropertyVisible(const std::string& name) {
  return OneOf(name, {"Alignment", "Caption", "LineCount"}) || TQelControlBase<QLabel>::IsPropertyVisible(name);
}

bool TQelLabel::SetPropertyValue(const std::string& name, const std::string& value) {
  if (name != "Alignment") return TQelControlBase<QLabel>::SetPropertyValue(name, value);
  // A value that is neither the left nor the centre name means right-aligned, unknown texts
  // included.
  SetAlignment(value == AlignmentName(taLeftJustify) ? taLeftJustify
               : value == AlignmentName(taCenter)    ? taCenter
                                                     : taRightJustify);
  return true;
}

// ---- TQelFormulaLabel

TQelFormulaLabel::TQelFormulaLabel(const TQelControlRequest& request) : TQelLabel(request) {}

std::unique_ptr<TQelMaskElement> TQelFormulaLabel::CreateMaskElement() {
  return std::make_unique<TQelExpressionElement>();
}

void TQelFormulaLabel::SetFormula(const std::string& formula) {
  // An unchanged formula returns early, which leaves an evaluated value in the caption instead of
  // showing the formula text again.
  if (formula == formula_) return;
  formula_ = formula;
  SetCaptionText(formula);
}

// Display kind 1 makes valueByte_ a line count, so a number of decimals set earlier is lost.
void TQelFormulaLabel::SetLineCount(int value) {
  displayKind_ = 1;
  valueByte_ = static_cast<uint8_t>(value);
  setWordWrap(true);
  AdjustHeight();
}

// Display kind 6 makes valueByte_ the number of decimals; LineCount then answers 1, which the
// height follows.
void TQelFormulaLabel::SetDecNum(int value) {
  displayKind_ = 6;
  valueByte_ = static_cast<uint8_t>(value);
  setWordWrap(false);
  AdjustHeight();
}

void TQelFormulaLabel::ReadExpression(const TQelExpressionElement& element) {
  ReadCommonProperties(*this, element);
  SetFontNo(element.FontNo);
  SetAlignment(AlignmentFromElement(element.Alignment));
  ReadColor(element.Color);
  displayKind_ = element.DisplayKind;
  formula_ = element.Formula;
  valueByte_ = element.LineCount;
  // The byte counts lines under kind 1 only; under other kinds the label stays on one line.
  setWordWrap(displayKind_ == 1 && valueByte_ != 1);
  // Sets the caption directly, because SetFormula would skip it for an equal formula while the
  // caption may still show an evaluated value.
  SetCaptionText(formula_);
  AdjustHeight();
}

void TQelFormulaLabel::WriteExpression(TQelExpressionElement& element) {
  AdjustHeight();
  WriteCommonProperties(element, *this);
  element.FontNo = static_cast<int16_t>(GetFontNo() & 0xFFFF);
  element.Color = StoredColor();
  element.Alignment = AlignmentToElement(alignment_);
  element.HasFormula = formula_.empty() ? 0 : 1;
  element.Formula = formula_;
  element.DisplayKind = displayKind_;
  // The raw byte goes back as it came: under kind 6 the element's LineCount field carries the
  // decimals.
  element.LineCount = valueByte_;
}

// An element of another type is ignored and leaves the label as it was.
void TQelFormulaLabel::ReadProperties(const TQelMaskElement& element) {
  if (const auto* expression = dynamic_cast<const TQelExpressionElement*>(&element)) ReadExpression(*expression);
}

void TQelFormulaLabel::WriteProperties(std::unique_ptr<TQelMaskElement>& element) {
  // An element of the wrong type is replaced, which makes the static_cast below valid.
  if (dynamic_cast<TQelExpressionElement*>(element.get()) == nullptr) element = CreateMaskElement();
  WriteExpression(static_cast<TQelExpressionElement&>(*element));
}

void TQelFormulaLabel::FormatValue(const TVlnVariant& value, std::string& text) const {
  if (VlnVarIsNull(value)) {
    text.clear();
    return;
  }
  text = VlnVarToStr(value);
  // Only floats get fixed decimals; integers and texts keep their plain form.
  if (value.VType != ValueType::Float) return;
  char* end = nullptr;
  // strtod serves as a check here: a float whose text is not a number to its last character is
  // shown unformatted.
  std::strtod(text.c_str(), &end);
  if (text.empty() || end == nullptr || *end != '\0') return;
  char buffer[512];
  // The field width is the length of the plain text, at most 200. With 7 characters and 2
  // decimals, 3.14159 prints as "   3.14", and the erase below strips the padding again.
  const int width = static_cast<int>(text.size()) > 200 ? 200 : static_cast<int>(text.size());
  std::snprintf(buffer, sizeof buffer, "%*.*f", width, DecNum(), VlnVarAsFloat(value));
  text = buffer;
  text.erase(0, text.find_first_not_of(' '));
}

void TQelFormulaLabel::ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call,
                                      uint8_t flag) {
  if (member == 8) return;  // the formula label has no "Text"
  // Member 12 is the formula. Member 8 returned above with status untouched, which tells the
  // caller that it was not handled.
  if (member != 12) return TQelLabel::ScriptDispatch(op, member, status, call, flag);
  if (op == kQelPropertyRead) QelSetResultText(call, Wide(formula_));
  else SetFormula(Ansi(QelArgText(call, 1)));
  status = 0;
}

uint8_t TQelFormulaLabel::GetPropertyEditorKind(const std::string& name) {
  if (name == "Formula") return 1;
  return TQelLabel::GetPropertyEditorKind(name);
}

std::vector<std::string> TQelFormulaLabel::GetPropertyValues(const std::string& name) {
  if (name != "Formula") return TQelLabel::GetPropertyValues(name);
  std::vector<std::string> list;
  // Without a provider the list stays empty.
  if (TQelValueListProvider provider = GetValueListProvider()) provider(this, list);
  return list;
}

// The caption of a formula label is derived from its formula, so the inspector offers the formula
// in its place.
bool TQelFormulaLabel::IsPropertyVisible(const std::string& name) {
  if (name == "Caption") return false;
  return OneOf(name, {"Formula", "DecNum"}) || TQelLabel::IsPropertyVisible(name);
}

// Handles the two list entries that are commands. True means the value was such a command, even
// when no callback is installed, so the entry's own text is never stored as a formula.
bool TQelFormulaLabel::SetFormulaFromEntry(const std::string& value) {
  if (value == kQelNewMacroEntry) {
    std::string name = QelNameText() + "Formel";
    // The proposed name is stored first, so the control already refers to it when the creator
    // runs. The creator may change it, hence the second SetFormula: "Summe" gives "SummeFormel",
    // which may come back as "SummeFormel2".
    SetFormula(name);
    if (TQelNewMacroCreator creator = GetNewMacroCreator()) {
      creator(this, name);
      SetFormula(name);
    }
    return true;
  }
  if (value == kQelFormulaAssistEntry) {
    if (TQelFormulaAssistant assistant = GetFormulaAssistant()) {
      std::u16string text = Wide(formula_);
      // The assistant edits a copy, and its text counts only when it answers true.
      if (assistant(this, false, text)) SetFormula(Ansi(text));
    }
    return true;
  }
  return false;
}

bool TQelFormulaLabel::SetPropertyValue(const std::string& name, const std::string& value) {
  if (name == "Formula" && SetFormulaFromEntry(value)) return true;
  return TQelLabel::SetPropertyValue(name, value);
}

// ---- TQelReferenceLabel

TQelReferenceLabel::TQelReferenceLabel(const TQelControlRequest& request) : TQelFormulaLabel(request) {
  // A line count of 0 switches the automatic height off, so a reference keeps the size it is
  // given.
  valueByte_ = 0;
  setWordWrap(true);
  setCursor(Qt::PointingHandCursor);
}

std::unique_ptr<TQelMaskElement> TQelReferenceLabel::CreateMaskElement() {
  return std::make_unique<TQelReferenceElement>();
}

void TQelReferenceLabel::ReadProperties(const TQelMaskElement& element) {
  if (const auto* reference = dynamic_cast<const TQelReferenceElement*>(&element)) {
    ReadExpression(*reference);
    onClickAction_ = reference->Action.Text;
    // Kind 2 is a URL; any other kind is read as a macro and written back as 1.
    actionType_ = reference->Action.Kind == 2 ? atUrl : atMacro;
  } else if (const auto* macro = dynamic_cast<const TQelMacroField*>(&element)) {
    displayKind_ = 1;
    valueByte_ = 0;
    ReadCommonProperties(*this, element);
    SetFontNo(element.FontNo);
    // Visibility, frame and colour are set after the common properties so that they override what
    // the macro element says: it always shows as a visible, frameless label in the parent's
    // colour.
    setVisible(true);
    SetFrameType(ftNone);
    ReadColor(kQelParentColor);
    onClickAction_ = macro->Action.Text;
    actionType_ = atMacro;
  }
}

void TQelReferenceLabel::WriteProperties(std::unique_ptr<TQelMaskElement>& element) {
  // A plain expression element is replaced as well, because it has no place for the action.
  if (dynamic_cast<TQelReferenceElement*>(element.get()) == nullptr) element = CreateMaskElement();
  auto& reference = static_cast<TQelReferenceElement&>(*element);
  WriteExpression(reference);
  reference.Action.Text = onClickAction_;
  reference.Action.Kind = actionType_ == atUrl ? 2 : 1;
}

// Numbers members differently from its base: 8 is the formula rather than the caption and 13 the
// click action, while 12 is not answered.
void TQelReferenceLabel::ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call,
                                        uint8_t flag) {
  const bool read = op == kQelPropertyRead;
  if (member == 8) {
    if (read) QelSetResultText(call, Wide(formula_));
    else SetFormula(Ansi(QelArgText(call, 1)));
  } else if (member == 13) {
    if (read) QelSetResultText(call, Wide(onClickAction_));
    else onClickAction_ = Ansi(QelArgText(call, 1));
  } else if (member >= 0 && member <= 7) {
    // Goes straight to the control base, past the two label classes, for the members common to the
    // controls.
    return TQelControlBase<QLabel>::ScriptDispatch(op, member, status, call, flag);
  } else {
    // Leaves status untouched as the sign that the member is unknown here.
    return;
  }
  status = 0;
}

uint8_t TQelReferenceLabel::GetPropertyEditorKind(const std::string& name) {
  if (name == "ActionType" || name == "CaptionFormula") return 1;
  return TQelFormulaLabel::GetPropertyEditorKind(name);
}

void TQelReferenceLabel::GetPropertyValue(const std::string& name, std::string& value) {
  if (name == "ActionType") value = actionType_ == atUrl ? "URL" : "Makro";
  else TQelFormulaLabel::GetPropertyValue(name, value);
}

std::vector<std::string> TQelReferenceLabel::GetPropertyValues(const std::string& name) {
  if (name == "ActionType") return {"Makro", "URL"};
  // The same formula under another property name, so the provider's list is fetched under
  // "Formula".
  if (name == "CaptionFormula") return TQelFormulaLabel::GetPropertyValues("Formula");
  return TQelFormulaLabel::GetPropertyValues(name);
}

// "Formula" gives way to "CaptionFormula" here, and "DecNum" is hidden because the base would
// otherwise show it.
bool TQelReferenceLabel::IsPropertyVisible(const std::string& name) {
  if (name == "Formula" || name == "DecNum") return false;
  return OneOf(name, {"OnClickAction", "ActionType", "CaptionFormula"}) || TQelFormulaLabel::IsPropertyVisible(name);
}

bool TQelReferenceLabel::SetPropertyValue(const std::string& name, const std::string& value) {
  if (name == "ActionType") {
    // Any text but "URL" selects a macro.
    actionType_ = value == "URL" ? atUrl : atMacro;
    return true;
  }
  if (name == "CaptionFormula" && SetFormulaFromEntry(value)) return true;
  return TQelFormulaLabel::SetPropertyValue(name, value);
}

// The strings are the factory's keys; a form builds these controls once they are registered, and
// placeholders take their place otherwise.
void QelRegisterLabelClasses() {
  QelRegisterControlClass("TQelLabel", [](const TQelControlRequest& r) { return new TQelLabel(r); });
  QelRegisterControlClass("TQelFormulaLabel", [](const TQelControlRequest& r) { return new TQelFormulaLabel(r); });
  QelRegisterControlClass("TQelReferenceLabel",
                          [](const TQelControlRequest& r) { return new TQelReferenceLabel(r); });
}
