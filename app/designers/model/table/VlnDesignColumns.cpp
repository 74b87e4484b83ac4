/*
 * Converts table columns between the field definitions and the designer's own editable copies.
 * Reading copies each definition into a plain column, and writing rebuilds the whole set from such
 * columns in their order. View gives one column with its texts as wide strings.
 */
#include "app/designers/model/table/VlnDesignColumns.h"

#include "app/designers/model/table/VlnTableDesignRules.h"
#include "foundation/hvCodePage.h"

TVlnFieldDefView TVlnDesignColumn::View() const {
  TVlnFieldDefView view;
  view.Name = hvUtf8ToWide(Name);
  view.DataTypeVln = Type;
  view.Size = Size;
  // For dtAutoInc the view reports IsSpecial as Required; the column's own Required is ignored
  // there.
  view.Required = Type == dtAutoInc ? IsSpecial : Required;
  view.Specification = hvUtf8ToWide(Specification);
  view.CalcExpression = hvUtf8ToWide(CalcExpression);
  return view;
}

TVlnDesignColumn VlnNewDesignColumn(const std::string& name, TVlnDataType type) {
  TVlnDesignColumn column;
  column.Name = name;
  column.Type = type;
  column.Size = VlnTableDesign::DefaultSize(type);
  return column;
}

std::vector<TVlnDesignColumn> VlnReadDesignColumns(TVlnFieldDefs& defs) {
  std::vector<TVlnDesignColumn> columns;
  for (int i = 0; i < defs.Count(); ++i) {
    TVlnFieldDef& def = defs[i];
    TVlnDesignColumn c;
    c.Name = def.Name();
    c.Type = def.DataTypeVln();
    c.Size = def.Size();
    c.Precision = def.Precision();
    c.Required = def.Required();
    c.IsSpecial = def.IsSpecial();
    c.CalcExpression = def.CalcExpression;
    c.Specification = def.Specification;
    c.StoredFieldNo = def.ColumnNumber;
    columns.push_back(c);
  }
  return columns;
}

void VlnWriteDesignColumns(const std::vector<TVlnDesignColumn>& columns, TVlnFieldDefs& defs) {
  // Everything is rebuilt, so whatever a column does not hold is lost from the definitions.
  defs.Clear();
  for (const TVlnDesignColumn& c : columns) {
    TVlnFieldDef& def = defs.Add(c.Name, c.Type, c.Required, c.Size);
    def.SetPrecision(c.Precision);
    def.CalcExpression = c.CalcExpression;
    def.Specification = c.Type == dtAutoInc ? VlnTableDesign::NormalizeIndications(c.Specification) : c.Specification;
    def.ColumnNumber = static_cast<int16_t>(c.StoredFieldNo);
    // The calculated flag follows from a non-empty expression, so the two cannot disagree after
    // writing.
    def.ColumnFlags = static_cast<uint16_t>((c.IsSpecial ? kVlnColumnSpecial : 0) |
                                            (c.CalcExpression.empty() ? 0 : kVlnColumnCalculated));
  }
}
