// The grid layouts a data window keeps in its saved configuration: which
// columns each grid shows, in which order and how wide (TQelGridFormat,
// QelWindowConfiguration.h).  The members of TQelDataWindow that build and
// apply them are in QelGridFormats.cpp.
//
// Saved columns are found again by the name of their header control,
// without regard to case (Windows-1252 folding).  Both the order and the
// widths match that name: a header whose component name had to be
// numbered still gets its saved place.
#pragma once

#include <string>

class TQelDataGrid;

// The grid column whose header control is named `name`; -1 when none.
int QelFindGridColumnIndex(const std::string& name, TQelDataGrid& grid);
