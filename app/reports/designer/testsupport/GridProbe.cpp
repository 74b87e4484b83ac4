/*
 * Forwards plain calls to the property grid's full type, which callers know only by a forward
 * declaration; a row is selected before its editor is fetched.
 */
#include "app/reports/designer/testsupport/GridProbe.h"

#include "app/ui/propertygrid/QelPropertyGrid.h"

TQelPropertyGrid* MakePropertyGrid(QWidget* parent) { return new TQelPropertyGrid(parent); }

std::string PropertyGridDump(TQelPropertyGrid* grid) { return grid->Model().Dump(); }

QLineEdit* OpenPropertyEditor(TQelPropertyGrid* grid, const std::string& property) {
  grid->SelectRow(grid->Model().FindRow(property));
  return grid->ValueEdit();
}

QWidget* PropertyGridWidget(TQelPropertyGrid* grid) { return grid; }
