// The routines that every control class shares: stored codes of frames,
// alignments and colours, the common part of reading a control from its
// element and writing it back, the common members of the controls'
// language objects, and small lookups (field type, data source, unique
// column names, tab order).
#pragma once

#include <QWidget>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/controls/QelMaskControl.h"
#include "app/ui/QelAnsiText.h"
#include "engine/relations/relation/VlnFieldDefTexts.h"

class TDataSet;
namespace VlnDataSet {
class TVlnTable;
}
class TQelMacroField;
class TQelReferenceElement;

// ---- stored codes

// Stored frame codes: 0 none, 5 thin, 6 thick, 7 and 8 underline, 10 flat,
// 11 ultra flat, any other standard; written as 0, 1, 5, 6, 7, 10, 11.
TQelFrameType FrameTypeFromElement(int16_t code);
int16_t FrameTypeToElement(TQelFrameType frameType);
// 0 left, 1 centred, 2 right; any other code loads as left.
TAlignment AlignmentFromElement(int code);
uint8_t AlignmentToElement(TAlignment alignment);
// The parent's colour ($FF000000) loads as kQelNoColor and transparent.
TColor ColorFromElement(uint32_t value, bool& transparent);
uint32_t ColorToElement(TColor color, bool transparent);

// ---- geometry (form units, QelFormUnits.h)

void SetControlBoundsFromElement(QWidget& control, const TQelMaskElement& element);
// A coordinate or size whose pixels did not change keeps the units it was
// read from (SetControlBoundsFromElement; else the element's own);
// a changed one is converted rounding away from zero, so that it reads back
// as the same pixels.
void SetElementBoundsFromControl(TQelMaskElement& element, const QWidget& control);
// Pixels to units so that the units read back as the pixels.
int QelPixelToMaskExactX(int pixels);
int QelPixelToMaskExactY(int pixels);

// ---- the common part of ReadProperties and WriteProperties

void ReadCommonProperties(QWidget& control, const TQelMaskElement& element);
void WriteCommonProperties(TQelMaskElement& element, QWidget& control);
// The anchors and the stored flags word (8 left, 1 right, 16 top, 2 bottom).
TAnchors AnchorsFromElement(uint16_t flags);
uint16_t AnchorsToElement(TAnchors anchors);

// ---- language objects

// The text member 0 answers once.
void QelSetControlsLastError(const std::u16string& text);
std::u16string QelControlsLastError();
// The status of a member write that failed: the engine error number of an
// EVorlaneDBError (negative), else its flat status, else -1.
int16_t QelFailedWriteStatus(const std::exception& error);
// Members 0 to 7 (0 the last error text, 1 Color, 2 Visible, 3 Left, 4 Top,
// 5 Width, 6 Height, 7 Hint); status 0 for them, unchanged for others.
void AccessCommonScriptMember(QWidget& control, int16_t op, int16_t member, int16_t& status,
                              TUserStackBuilder* call);

// ---- lookups

// The field definition's type; dtUnknown for no data set, an empty or
// unknown name, or any error.
TVlnDataType GetFieldDataType(TDataSet* dataSet, const std::string& fieldName);
// The data source of the first data window or data grid up the parent chain.
TDataSource* FindControlDataSource(QWidget* control);
// "Field_" and the field name made an identifier; numbered from 1 while the
// grid has a child of that name.
void MakeUniqueColumnName(QWidget* grid, const std::string& fieldName, std::string& name);
// The reference label element an invisible macro becomes in user mode.
std::unique_ptr<TQelReferenceElement> MacroFieldToReferenceElement(const TQelMacroField& macro);
// The sort orders of the table for value lists: per index definition
// (refreshed first) its expression, or the engine's definition text, or,
// when the engine reports an error or the table is closed, its fields.
std::vector<std::string> QelGetSortOrderNames(VlnDataSet::TVlnTable& table);
// A focusable control with the contract that is no label, frame or tab
// sheet and does not sit in a data grid.
bool IsTabOrderControl(QWidget* control);
// The container's controls in tab order, without those that fail
// IsTabOrderControl.
std::vector<QWidget*> GetTabOrderList(QWidget* container);
