// The routines shared by all control classes; see QelControlRoutines.h.
#include "app/forms/controls/QelControlRoutines.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "app/forms/model/QelMaskElement.h"
#include "app/shell/model/QelHostCalls.h"
#include "app/shell/model/QelStreamHelpers.h"
#include "app/ui/QelFormUnits.h"
#include "components/dataset/VlnEngineText.h"
#include "components/base/DataSet.h"
#include "language/scripting/VlnScriptingErrors.h"
#include "components/dataset/VlnDataSet.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"

namespace {

// Translates between the stored form of mask elements and live Qt widgets, and holds the script
// members and lookups that the control classes share. ReadCommonProperties applies an element to a
// widget and WriteCommonProperties goes the other way. SetControlBoundsFromElement leaves the
// original units on the widget as a property, and SetElementBoundsFromControl looks there later,
// so that reading and writing an untouched control does not shift it. The last error text is
// shared by the whole process behind a mutex: QelSetControlsLastError stores it, and script member
// 0 returns and empties it.
int16_t Clamp16(int64_t value) {
  return static_cast<int16_t>(std::clamp<int64_t>(value, std::numeric_limits<int16_t>::min(),
                                                  std::numeric_limits<int16_t>::max()));
}

// The smallest units (away from zero) that read back as the pixels.
int ExactUnits(int pixels, int ppi) {
  // Widened before the absolute value is taken, because the smallest int has no positive
  // counterpart in 32 bits.
  const int64_t magnitude = std::llabs(static_cast<int64_t>(pixels));
  // 240 units make an inch, and adding ppi - 1 rounds the division up. At 96 pixels per inch, 11
  // pixels give (2640 + 95) / 96 = 28 units, which truncate back to 11; a plain division would
  // give 27 units, and those read back as 10.
  const int64_t units = (magnitude * 240 + ppi - 1) / ppi;
  return static_cast<int>(pixels < 0 ? -units : units);
}

// The stored units when they still give the pixels, else exact ones.
int KeptUnits(int stored, int pixels, int (*toPixels)(int), int ppi) {
  // Compares pixels, not units: 27 stored units show as 10 pixels at 96 per inch, so they stay 27
  // while the control is at 10, where a fresh conversion would give 25.
  return toPixels(stored) == pixels ? stored : ExactUnits(pixels, ppi);
}

struct LastError {
  // Guards text; every access in this code takes it first.
  std::mutex lock;
  std::u16string text;
};

LastError& TheLastError() {
  // Created on the first call, which C++ makes thread-safe, so it does not depend on the order in
  // which global objects are initialised.
  static LastError error;
  return error;
}

}  // namespace

// ---- stored codes

TQelFrameType FrameTypeFromElement(int16_t code) {
  switch (code) {
    case 0: return ftNone;
    case 5: return ftThin;
    case 6: return ftThick;
    case 7:
    case 8: return ftUnderline;
    case 10: return ftFlat;
    case 11: return ftUltraFlat;
    default: return ftStandard;
  }
}

// Not an exact inverse of FrameTypeFromElement: 8 loads as underline and is written as 7, and a
// code without a case of its own, such as 2, comes back as 1.
int16_t FrameTypeToElement(TQelFrameType frameType) {
  switch (frameType) {
    case ftNone: return 0;
    case ftThin: return 5;
    case ftThick: return 6;
    case ftUnderline: return 7;
    case ftFlat: return 10;
    case ftUltraFlat: return 11;
    case ftStandard:
    default: return 1;
  }
}

TAlignment AlignmentFromElement(int code) {
  switch (code) {
    case 1: return taCenter;
    case 2: return taRightJustify;
    default: return taLeftJustify;
  }
}

uint8_t AlignmentToElement(TAlignment alignment) {
  switch (alignment) {
    case taCenter: return 1;
    case taRightJustify: return 2;
    default: return 0;
  }
}

TColor ColorFromElement(uint32_t value, bool& transparent) {
  // Only this one value means transparent. Other colours with FF in the high byte, such as
  // 0xFF000005, pass through unchanged.
  transparent = value == kQelParentColor;
  return transparent ? kQelNoColor : value;
}

// The flag wins over the colour, so the kQelNoColor that ColorFromElement returned turns back into
// the stored parent colour.
uint32_t ColorToElement(TColor color, bool transparent) { return transparent ? kQelParentColor : color; }

// ---- geometry

int QelPixelToMaskExactX(int pixels) { return ExactUnits(pixels, QelFormUnitPixelsPerInchX()); }
int QelPixelToMaskExactY(int pixels) { return ExactUnits(pixels, QelFormUnitPixelsPerInchY()); }

// The units a control was read from, so that writing it back keeps those
// of a value whose pixels did not change.
constexpr const char* kStoredBounds = "qelStoredBounds";

void SetControlBoundsFromElement(QWidget& control, const TQelMaskElement& element) {
  // A QRect built from two points hands both back unchanged, so right() is exactly the element's
  // Right. Its width() would be one more than right() - left() and is not used for units.
  control.setProperty(kStoredBounds, QRect(QPoint(element.Left, element.Top), QPoint(element.Right, element.Bottom)));
  // The size is converted from the difference of the edges, not from two converted edges, so it
  // does not change with the position: 29 units are always 11 pixels at 96 per inch, even where
  // the edges 1 and 30 would fall on pixels 0 and 12. Edges in reverse order give a size of 0.
  control.setGeometry(QelMaskToPixelX(element.Left), QelMaskToPixelY(element.Top),
                      std::max(0, QelMaskToPixelX(element.Right - element.Left)),
                      std::max(0, QelMaskToPixelY(element.Bottom - element.Top)));
}

void SetElementBoundsFromControl(TQelMaskElement& element, const QWidget& control) {
  const QRect g = control.geometry();
  const int ppiX = QelFormUnitPixelsPerInchX();
  const int ppiY = QelFormUnitPixelsPerInchY();
  // Missing on a control that was never read from an element; the units already in the target
  // element then serve as the stored ones. The property is not updated here, so a control moved
  // back to its first pixel also gets its first units back.
  const QVariant read = control.property(kStoredBounds);
  const QRect stored = read.isValid() ? read.toRect()
                                      : QRect(QPoint(element.Left, element.Top), QPoint(element.Right, element.Bottom));
  const int left = KeptUnits(stored.left(), g.x(), QelMaskToPixelX, ppiX);
  const int top = KeptUnits(stored.top(), g.y(), QelMaskToPixelY, ppiY);
  const int width = KeptUnits(stored.right() - stored.left(), g.width(), QelMaskToPixelX, ppiX);
  const int height = KeptUnits(stored.bottom() - stored.top(), g.height(), QelMaskToPixelY, ppiY);
  element.Left = Clamp16(left);
  element.Top = Clamp16(top);
  // Right is the new left plus the width, so a pure move takes it along: left 28 and a kept width
  // of 240 give 268. The sum is made in 64 bits and only then limited to the 16-bit field, so
  // 32700 + 100 ends at 32767 and does not wrap round.
  element.Right = Clamp16(static_cast<int64_t>(left) + width);
  element.Bottom = Clamp16(static_cast<int64_t>(top) + height);
}

// ---- common properties

TAnchors AnchorsFromElement(uint16_t flags) {
  TAnchors anchors;
  if (flags & 8) anchors |= akLeft;
  if (flags & 1) anchors |= akRight;
  if (flags & 16) anchors |= akTop;
  if (flags & 2) anchors |= akBottom;
  return anchors;
}

uint16_t AnchorsToElement(TAnchors anchors) {
  // Built up from zero, so the bits without an anchor are not carried over: a word of 0x4009 comes
  // back as 9.
  uint16_t flags = 0;
  if (anchors & akLeft) flags |= 8;
  if (anchors & akRight) flags |= 1;
  if (anchors & akTop) flags |= 16;
  if (anchors & akBottom) flags |= 2;
  return flags;
}

namespace {

void SetAnchorsOf(QWidget& control, TAnchors anchors) {
  control.setProperty("Anchors", QVariant::fromValue(anchors));
}

// A widget on which the property was never set yields an empty set of anchors.
TAnchors AnchorsOf(const QWidget& control) { return control.property("Anchors").value<TAnchors>(); }

}  // namespace

void ReadCommonProperties(QWidget& control, const TQelMaskElement& element) {
  // May be null for a widget without the contract; it still gets its bounds, hint, visibility and
  // anchors, only frame and name are left out.
  IQelMaskControl* mask = QelMaskControlOf(&control);
  SetControlBoundsFromElement(control, element);
  control.setToolTip(QelAnsiToQString(element.Hint));
  if (mask != nullptr) {
    mask->SetFrameType(FrameTypeFromElement(element.FrameType));
    mask->SetQelName(element.Name);
  }
  // Showing a widget without a parent would open a window of its own.
  if (control.parentWidget() != nullptr || element.Visible == 0) control.setVisible(element.Visible != 0);
  SetAnchorsOf(control, AnchorsFromElement(element.Anchors));
}

void WriteCommonProperties(TQelMaskElement& element, QWidget& control) {
  IQelMaskControl* mask = QelMaskControlOf(&control);
  SetElementBoundsFromControl(element, control);
  if (mask != nullptr) {
    mask->GetQelName(element.Name);
    element.FrameType = FrameTypeToElement(mask->GetFrameType());
  }
  element.Hint = QelQStringToAnsi(control.toolTip());
  // isHidden is the control's own state. isVisible is also false while the form or page around it
  // is not shown, and the element would then be stored as invisible.
  element.Visible = control.isHidden() ? 0 : 1;
  element.Anchors = AnchorsToElement(AnchorsOf(control));
}

// ---- language objects

void QelSetControlsLastError(const std::u16string& text) {
  LastError& error = TheLastError();
  std::lock_guard<std::mutex> guard(error.lock);
  error.text = text;
}

std::u16string QelControlsLastError() {
  LastError& error = TheLastError();
  std::lock_guard<std::mutex> guard(error.lock);
  // The copy is made while the lock is held. Unlike script member 0, this leaves the text in
  // place.
  return error.text;
}

int16_t QelFailedWriteStatus(const std::exception& error) {
  // The cast gives null for any other kind of exception, which leads to the plain -1.
  const auto* engine = dynamic_cast<const EVorlaneDBError*>(&error);
  if (engine == nullptr) return -1;
  // Reason comes first and is negated, so 7 is reported as -7. ErrorCode below keeps its sign, and
  // a zero there becomes -1 because 0 is the status of a member that succeeded.
  if (engine->Reason != 0) return static_cast<int16_t>(-engine->Reason);
  return static_cast<int16_t>(engine->ErrorCode != 0 ? engine->ErrorCode : -1);
}

void AccessCommonScriptMember(QWidget& control, int16_t op, int16_t member, int16_t& status,
                              TUserStackBuilder* call) {
  // Leaves status untouched, so a caller can tell that the member is not one of the common ones
  // and has to be handled elsewhere.
  if (member < 0 || member > 7) return;
  // Any other op counts as a write; member 0 ignores it and is always read.
  const bool read = op == kQelPropertyRead;
  IQelMaskControl* mask = QelMaskControlOf(&control);
  // Taken before any change, so that setting one coordinate or size passes the other one on
  // unchanged.
  const QRect g = control.geometry();
  switch (member) {
    case 0: {
      LastError& error = TheLastError();
      std::u16string text;
      {
        std::lock_guard<std::mutex> guard(error.lock);
        // The swap reads and empties the text in one step under the lock, so no text stored
        // between the two can be lost. The lock ends with the block, before the result is handed
        // to the script.
        text.swap(error.text);
      }
      QelSetResultText(call, text);
      break;
    }
    case 1:
      if (read) {
        // Without the contract a read answers 0 and a write does nothing; both still count as
        // handled.
        QelSetResultInteger(call, mask != nullptr ? static_cast<int64_t>(mask->GetColor()) : 0);
      } else if (mask != nullptr) {
        mask->SetColor(static_cast<TColor>(QelArgInteger(call, 1)));
      }
      break;
    case 2:
      if (read) {
        QelSetResultInteger(call, control.isHidden() ? 0 : 1);
      } else {
        control.setVisible(QelArgInteger(call, 1) != 0);
      }
      break;
    case 3:
      if (read) QelSetResultInteger(call, g.x());
      else control.move(static_cast<int>(QelArgInteger(call, 1)), g.y());
      break;
    case 4:
      if (read) QelSetResultInteger(call, g.y());
      else control.move(g.x(), static_cast<int>(QelArgInteger(call, 1)));
      break;
    case 5:
      // Sizes below 0 are raised to 0, while Left and Top may be negative.
      if (read) QelSetResultInteger(call, g.width());
      else control.resize(std::max(0, static_cast<int>(QelArgInteger(call, 1))), g.height());
      break;
    case 6:
      if (read) QelSetResultInteger(call, g.height());
      else control.resize(g.width(), std::max(0, static_cast<int>(QelArgInteger(call, 1))));
      break;
    case 7:
      if (read) QelSetResultText(call, control.toolTip().toStdU16String());
      else control.setToolTip(QString::fromStdU16String(QelArgText(call, 1)));
      break;
  }
  status = 0;
}

// ---- lookups

TVlnDataType GetFieldDataType(TDataSet* dataSet, const std::string& fieldName) {
  if (dataSet == nullptr || fieldName.empty()) return dtUnknown;
  try {
    if (auto* engine = dynamic_cast<TVlnDataSet*>(dataSet)) return engine->FieldDefsVln().GetByName(fieldName).DataTypeVln();
    TFieldDef* def = dataSet->FieldDefs().Find(fieldName);
    // An unknown name found as null and anything raised on the way lead to the same dtUnknown, so
    // callers need no handling of their own.
    return def != nullptr ? VlnFieldTypeToDataType(def->DataType) : dtUnknown;
  } catch (...) {
    return dtUnknown;
  }
}

TDataSource* FindControlDataSource(QWidget* control) {
  for (QWidget* w = control; w != nullptr; w = w->parentWidget()) {
    // Starts at the control itself and stops at the nearest holder, even if that one has no data
    // source; holders further up are not asked then.
    if (auto* holder = dynamic_cast<IQelDataSourceHolder*>(w)) return holder->ControlDataSource();
  }
  return nullptr;
}

void MakeUniqueColumnName(QWidget* grid, const std::string& fieldName, std::string& name) {
  const std::string base = QelMakeIdentifier("Field_" + fieldName);
  auto taken = [grid](const std::string& candidate) {
    // Without a grid no name counts as taken, and the plain base is returned.
    if (grid == nullptr) return false;
    const QString wanted = QString::fromStdString(candidate);
    // Only direct children are compared, and case is ignored, so field_name1 blocks Field_Name1.
    for (QObject* child : grid->children())
      if (child->objectName().compare(wanted, Qt::CaseInsensitive) == 0) return true;
    return false;
  };
  name = base;
  // The number is appended to the base each time and not to the last attempt: Field_Name,
  // Field_Name1, Field_Name2. It ends because the grid has a finite number of children.
  for (int n = 1; taken(name); ++n) name = base + std::to_string(n);
}

// Carries over name, hint, place, font number and anchors, but of the action only its text.
// Colour, frame and visibility are set here whatever the macro holds, and the macro itself is left
// as it was.
std::unique_ptr<TQelReferenceElement> MacroFieldToReferenceElement(const TQelMacroField& macro) {
  auto reference = std::make_unique<TQelReferenceElement>();
  reference->Name = macro.Name;
  reference->Hint = macro.Hint;
  reference->Left = macro.Left;
  reference->Top = macro.Top;
  reference->Right = macro.Right;
  reference->Bottom = macro.Bottom;
  reference->FontNo = macro.FontNo;
  reference->Anchors = macro.Anchors;
  reference->ElementByte = macro.ElementByte;
  reference->Visible = macro.Visible;
  reference->Color = kQelParentColor;
  reference->Action.Kind = 1;
  reference->Action.Text = macro.Action.Text;
  reference->LineCount = 0;
  reference->FrameType = 0;
  reference->Visible = 1;
  reference->DisplayKind = 1;
  return reference;
}

std::vector<std::string> QelGetSortOrderNames(VlnDataSet::TVlnTable& table) {
  table.UpdateIndexDefs();
  // The cursor is asked for only while the table is active. 0 stands for no relation and sends
  // each definition without an expression to its field list below.
  const int32_t relation = table.Active() ? VlnGetCursorRelation(table.CursorHandle()) : 0;
  std::vector<std::string> names;
  TIndexDefs& defs = table.IndexDefs();
  for (int i = 0; i < defs.Count(); ++i) {
    const TIndexDef& def = defs[i];
    // An expression is already the full sort order, so the engine is not asked for it.
    if ((def.Options & ixExpression) != 0) {
      names.push_back(def.Expression);
      continue;
    }
    // One byte longer than the size passed to the engine and filled with zeros, so a text of full
    // length is still terminated.
    char buffer[1025] = {};
    const int32_t result =
        relation > 0 ? VlnGetIndexDefinition(relation, ToEngineName(def.Name).c_str(), buffer, 1024, 0, 1) : -1;
    names.push_back(result >= 0 ? FromEngineText(buffer) : def.Fields);
  }
  return names;
}

bool IsTabOrderControl(QWidget* control) {
  IQelMaskControl* mask = QelMaskControlOf(control);
  // An edit takes the focus through its inner editor, its focus proxy.
  const QWidget* taker = control != nullptr && control->focusProxy() != nullptr ? control->focusProxy() : control;
  if (mask == nullptr || taker->focusPolicy() == Qt::NoFocus) return false;
  std::string type;
  mask->GetElementType(type);
  if (type == "Label" || type == "CalcLabel" || type == "Reference" || type == "Frame" || type == "TabSheet")
    return false;
  // Only the direct parent is looked at, so a control nested deeper inside a grid is not ruled out
  // here. The type string is reused, as the control's own type is no longer needed.
  if (IQelMaskControl* parent = QelMaskControlOf(control->parentWidget())) {
    parent->GetElementType(type);
    if (type == "DataGrid") return false;
  }
  return true;
}

std::vector<QWidget*> GetTabOrderList(QWidget* container) {
  std::vector<QWidget*> list;
  if (container == nullptr) return list;
  // Qt's focus chain runs through every focusable widget of the window in
  // tab order; the container's part of it is its descendants.
  QWidget* first = container->nextInFocusChain();
  // The chain is a ring over the whole window. The loop ends on coming back to the container, and
  // the check at its end also stops a ring that returns to the first widget without passing the
  // container.
  for (QWidget* w = first; w != nullptr && w != container; w = w->nextInFocusChain()) {
    if (container->isAncestorOf(w)) list.push_back(w);
    if (w->nextInFocusChain() == first) break;
  }
  // Runs from the back, so that erasing an entry does not shift those still to be tested. The
  // decrement inside the condition lets the unsigned index stop at 0 and skips an empty list.
  for (size_t i = list.size(); i-- > 0;)
    if (!IsTabOrderControl(list[i])) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
  return list;
}
