// Generated forms.  The element defaults (a Bottom of 60 below a larger Top)
// are kept as the files have always held them; the window gives a control
// of no height one line of its font when it builds it.
#include "app/forms/model/QelGeneratedForms.h"

#include <cstdio>
#include <memory>
#include <string>

#include "app/forms/model/QelMask.h"
#include "app/forms/model/QelMaskFields.h"
#include "components/dataset/VlnDataSetFieldDefs.h"

namespace {

// Builds form masks from field definitions, giving each field it places a label and an edit
// element. MakeFieldElements creates the pair without a position, and the caller places it:
// FillDefaultPage in rows of several columns for CreateDefaultForm, CreateGridColumns with one
// field per row. The pair is owned here until both parts are moved into a page; Type stays
// readable after that.
struct FieldElements {
  std::unique_ptr<TQelLabelElement> Label;
  std::unique_ptr<TQelMaskElement> Field;
  TVlnDataType Type = dtUnknown;
};

// Empty parts are kept, so "a,,b" gives three values and "a," gives two. An empty text gives no
// values, not one empty value.
std::vector<std::string> SplitCommaList(const std::string& text) {
  std::vector<std::string> values;
  if (text.empty()) return values;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    values.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return values;
}

// The index i makes the label names distinct, and the field name is the definition's name plus
// "Edit". The dynamic_casts apply a setting just where the created element has the matching class;
// otherwise it is skipped.
FieldElements MakeFieldElements(TVlnFieldDefs& defs, int i) {
  TVlnFieldDef& def = defs[i];
  FieldElements made;
  made.Type = def.DataTypeVln();
  made.Label = std::make_unique<TQelLabelElement>();
  made.Label->Name = "Label" + std::to_string(i);
  made.Label->Caption = def.Name();
  made.Label->FrameType = 0;
  made.Field = QelCreateMaskElement(QelElementTypeForField(made.Type));
  if (auto* field = dynamic_cast<TQelMaskField*>(made.Field.get())) field->DataField = def.Name();
  made.Field->Name = def.Name() + "Edit";
  switch (made.Type) {
    case dtFloat:
      if (auto* input = dynamic_cast<TQelInputField*>(made.Field.get()))
        input->LineCount = static_cast<uint8_t>(def.Precision());
      break;
    case dtDate:
      if (auto* picker = dynamic_cast<TQelDateTimePickerField*>(made.Field.get())) picker->TimePortion = 0;
      break;
    case dtEnum:
      if (auto* selection = dynamic_cast<TQelSelectionField*>(made.Field.get()))
        selection->Values = SplitCommaList(def.Specification);
      break;
    default:
      break;
  }
  return made;
}

// Places the definitions from start on, at most perPage of them, and stops early at the end of the
// list. Each label sits 50 above its field, and the label is added first, so the last element on a
// filled page is a field.
void FillDefaultPage(TQelMaskPage& page, TVlnFieldDefs& defs, int start, int perPage, int columns) {
  int x = 25, y = 25, j = 1;
  for (int i = start; i < defs.Count() && i < start + perPage; ++i) {
    FieldElements made = MakeFieldElements(defs, i);
    made.Label->Left = static_cast<int16_t>(x);
    made.Label->Right = static_cast<int16_t>(x + 640);
    made.Label->Top = static_cast<int16_t>(y);
    made.Label->LineCount = 1;
    made.Field->Left = static_cast<int16_t>(x);
    made.Field->Right = static_cast<int16_t>(x + 640);
    made.Field->Top = static_cast<int16_t>(y + 50);
    if (made.Type == dtMemo || made.Type == dtBlob) made.Field->Bottom = static_cast<int16_t>(made.Field->Top + 60);
    page.AddElement(std::move(made.Label));
    page.AddElement(std::move(made.Field));
    // With three columns, x runs 25, 685, 1345; the fourth field then starts again at x 25 with y
    // raised from 25 to 145.
    if (j == columns) {
      j = 1;
      y += 120;
      x = 25;
    } else {
      ++j;
      x += 660;
    }
  }
}

}  // namespace

// Without definitions the mask still gets its standard formats and one empty page of 1020 by 800.
void CreateDefaultForm(TQelMask& mask, TVlnFieldDefs* fieldDefs) {
  mask.CreateStandardFormats();
  auto owned = std::make_unique<TQelMaskPage>();
  TQelMaskPage& page = *owned;
  mask.AddPage(std::move(owned));
  page.Width = 1020;
  page.Height = 800;
  if (fieldDefs == nullptr) return;
  page.Height = 1560;
  const int n = fieldDefs->Count();
  // Up to 27 fields go in three columns and more in four. perPage starts as n, so a page control
  // is needed just when n exceeds 48; 28 to 48 fields still fit on the single page.
  int perPage = n, columns = 3;
  if (n <= 27) {
    page.Width = 2040;
  } else {
    page.Width = 2680;
    perPage = 48;
    columns = 4;
  }
  if (perPage < n) {
    auto control = std::make_unique<TQelPageControlElement>();
    control->AlignClient = 1;
    const int pages = n / 36 + 1;
    for (int d = 0; d < pages; ++d) {
      auto sheet = std::make_unique<TQelMaskPage>();
      char caption[32];
      std::snprintf(caption, sizeof caption, "Seite %d", d + 1);
      sheet->Caption = caption;
      FillDefaultPage(*sheet, *fieldDefs, d * perPage, perPage, columns);
      control->AddPage(std::move(sheet));
    }
    page.AddElement(std::move(control));
    return;
  }
  FillDefaultPage(page, *fieldDefs, 0, perPage, columns);
  if (page.GetElementCount() > 0) {
    const TQelMaskElement& last = page.GetElement(page.GetElementCount() - 1);
    page.Height = static_cast<int16_t>(last.Top + last.Bottom + 25);
    // Fewer than three elements means a single label and field pair. It ends at 25 + 640 = 665, so
    // a width of 680 holds it.
    if (page.GetElementCount() < 3) page.Width = 680;
  }
}

// With split, labels go to the first page and fields to the second at the same heights; otherwise
// both share the first page. Without definitions the pages stay empty and the first one gets a
// fixed size.
void CreateGridColumns(TQelMask& mask, TVlnFieldDefs* fieldDefs, bool split) {
  mask.CreateStandardFormats();
  auto first = std::make_unique<TQelMaskPage>();
  TQelMaskPage& header = *first;
  mask.AddPage(std::move(first));
  header.Width = 1100;
  header.Height = 0;
  TQelMaskPage* columnsPage = &header;
  if (split) {
    auto second = std::make_unique<TQelMaskPage>();
    columnsPage = second.get();
    mask.AddPage(std::move(second));
  }
  if (fieldDefs == nullptr) {
    header.Width = 1000;
    header.Height = 600;
    return;
  }
  const int x = 10;
  int y = 10;
  // The limit counts definitions, including skipped ones. At 100 rows y reaches 10 + 100 * 111 =
  // 11110, which still fits the int16_t coordinates.
  for (int i = 0; i < fieldDefs->Count() && i < 100; ++i) {
    // A skipped relation field takes no row, since y is unchanged, but its index is used up, so
    // the label names have a gap there.
    if (split && (*fieldDefs)[i].DataTypeVln() == dtRelation) continue;
    FieldElements made = MakeFieldElements(*fieldDefs, i);
    if (split) {
      switch (made.Type) {
        case dtInteger: case dtSmallInt: case dtByte: case dtAutoInc: case dtLargeInt: case dtFloat:
          made.Label->Alignment = 2;
          break;
        default:
          break;
      }
    }
    made.Label->Left = x;
    made.Label->Right = x + 300;
    made.Label->Top = static_cast<int16_t>(y);
    made.Label->Bottom = static_cast<int16_t>(y + 40);
    made.Label->LineCount = 1;
    made.Field->Left = x + 304;
    made.Field->Right = x + 604;
    made.Field->Top = static_cast<int16_t>(y);
    made.Field->Bottom = static_cast<int16_t>(y + 50);
    header.AddElement(std::move(made.Label));
    columnsPage->AddElement(std::move(made.Field));
    y += 111;
    // The height follows y after every row, so it ends at the top of the next free row: 121 after
    // one field, 232 after two.
    header.Height = static_cast<int16_t>(y);
    if (split) columnsPage->Height = static_cast<int16_t>(y);
  }
}
