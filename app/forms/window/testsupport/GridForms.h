// Forms holding data grids, as a form designer writes them: a grid element
// whose mask has a page of header labels and a page of column editors, one
// pair per field; and a form with two such grids, either on the two pages
// of a page control or one above the other.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/forms/model/QelMask.h"
#include "app/forms/model/QelMaskFields.h"

// Where a grid stands on its page, and the size of its header labels (a
// header's width is its column's).
struct GridGeometry {
  int left = 10, top = 10, right = 700, bottom = 300;
  int headerWidth = 200, headerHeight = 40;
};

// A column per field: the header label captioned by the field, the editor
// an edit on it; "=formula" makes a formula column.
inline std::unique_ptr<TQelConnectionField> GridElement(const std::string& name, const std::vector<std::string>& fields,
                                                        const GridGeometry& at = {}) {
  auto grid = std::make_unique<TQelConnectionField>();
  grid->Name = name;
  grid->Left = static_cast<int16_t>(at.left);
  grid->Top = static_cast<int16_t>(at.top);
  grid->Right = static_cast<int16_t>(at.right);
  grid->Bottom = static_cast<int16_t>(at.bottom);
  auto headers = QelCreateMaskPage(0);
  auto editors = QelCreateMaskPage(0);
  for (const std::string& field : fields) {
    auto label = std::make_unique<TQelLabelElement>();
    label->Caption = field;
    label->Right = static_cast<int16_t>(at.headerWidth);
    label->Bottom = static_cast<int16_t>(at.headerHeight);
    headers->AddElement(std::move(label));
    if (!field.empty() && field[0] == '=') {
      auto formula = std::make_unique<TQelExpressionElement>();
      formula->Formula = field.substr(1);
      formula->HasFormula = 1;
      editors->AddElement(std::move(formula));
      continue;
    }
    auto edit = std::make_unique<TQelInputField>();
    edit->DataField = field;
    editors->AddElement(std::move(edit));
  }
  grid->Mask->AddPage(std::move(headers));
  grid->Mask->AddPage(std::move(editors));
  return grid;
}

// Grid1 and Grid2 with their fields: with pages Grid1 on the page "Eins"
// and Grid2 on the page "Zwei" of the page control "Seiten".
inline void AddTwoGrids(TQelMask& mask, bool pages, const std::vector<std::string>& grid1Fields,
                        const std::vector<std::string>& grid2Fields) {
  mask.CreateStandardFormats();
  auto page = std::make_unique<TQelMaskPage>();
  page->Width = 1000;
  page->Height = 800;
  if (pages) {
    auto control = std::make_unique<TQelPageControlElement>();
    control->Name = "Seiten";
    control->Right = 900;
    control->Bottom = 700;
    auto first = std::make_unique<TQelMaskPage>();
    first->Caption = "Eins";
    first->AddElement(GridElement("Grid1", grid1Fields));
    auto second = std::make_unique<TQelMaskPage>();
    second->Caption = "Zwei";
    second->AddElement(GridElement("Grid2", grid2Fields));
    control->AddPage(std::move(first));
    control->AddPage(std::move(second));
    page->AddElement(std::move(control));
  } else {
    page->AddElement(GridElement("Grid1", grid1Fields));
    page->AddElement(GridElement("Grid2", grid2Fields, {.top = 400, .bottom = 700}));
  }
  mask.AddPage(std::move(page));
}
