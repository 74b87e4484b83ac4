// The frame's property grid for the designer window's tests, reached
// through a unit that does not see the report model (the grid's button
// kinds and the model's band types share enumerator names).
#pragma once

#include <string>

class QLineEdit;
class QWidget;
class TQelPropertyGrid;

TQelPropertyGrid* MakePropertyGrid(QWidget* parent);
std::string PropertyGridDump(TQelPropertyGrid* grid);
// Makes the property's row current with its editor open; its text box.
QLineEdit* OpenPropertyEditor(TQelPropertyGrid* grid, const std::string& property);
// The grid as the widget it is.
QWidget* PropertyGridWidget(TQelPropertyGrid* grid);
