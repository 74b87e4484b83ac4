// The designer's working column list: plain column records, read from a
// table component's field definitions and written back to them.  A record
// keeps the 1-based position of the stored column it came from
// (StoredFieldNo, 0 for a new column), which the restructure follows to
// carry each column's values over, whatever its new name, type or place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "components/dataset/VlnDataSetFieldDefs.h"

struct TVlnDesignColumn {
  std::string Name;
  TVlnDataType Type = dtString;
  int32_t Size = 20;
  int32_t Precision = 0;
  bool Required = false;
  // AutoNummer: unique; link: no index over the link column.
  bool IsSpecial = false;
  std::string CalcExpression;
  std::string Specification;
  int StoredFieldNo = 0;

  // What the change list compares; an AutoNummer column's uniqueness
  // stands in its required flag, so a changed uniqueness is listed.
  TVlnFieldDefView View() const;
};

// A column of the type with the type's defaults under that name.
TVlnDesignColumn VlnNewDesignColumn(const std::string& name, TVlnDataType type);
std::vector<TVlnDesignColumn> VlnReadDesignColumns(TVlnFieldDefs& defs);
// Replaces the definitions; AutoNummer display information written with
// its "$" entries.
void VlnWriteDesignColumns(const std::vector<TVlnDesignColumn>& columns, TVlnFieldDefs& defs);
