// The two form generators that work from a table's field definitions: the
// default form a new form file starts from, and the grid layout of a table
// window (header labels and column elements).  Positions are form units
// (1/240 inch).  Generated names follow fixed patterns ("Label" + field
// position, field name + "Edit"), so they are unique as long as the field
// names are.
#pragma once

class TQelMask;
class TVlnFieldDefs;

// Appends the standard formats and one page, filled with a label and a
// field element per field (none without definitions).  More than 48 fields
// go onto the pages of a page control.  For a new, empty model.
void CreateDefaultForm(TQelMask& mask, TVlnFieldDefs* fieldDefs);

// Appends the standard formats and one page (two when split) with one
// column per field, at most 100.  Split: page 0 holds the header labels,
// page 1 the column elements, and relation fields are left out.
void CreateGridColumns(TQelMask& mask, TVlnFieldDefs* fieldDefs, bool split);
