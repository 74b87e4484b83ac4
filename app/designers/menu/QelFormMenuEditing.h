// The form designer's "&Menüstruktur": the menu designer opened on a form's
// mask with the data window's standard menu and bar, the form's macros as
// user commands; after OK the three definitions and the sort-order switch
// are written back.
#pragma once

#include <QIcon>

#include <string>
#include <vector>

class QMenuBar;
class QToolBar;
class QWidget;
class TQelMask;

struct TQelFormMenuSources {
  QMenuBar* StandardMenu = nullptr;  // the data window's UserModeMenuStandard
  QToolBar* StandardToolBar = nullptr;  // its UserModeToolBarStandard
  // The pictures the standard bar's image indexes refer to.
  std::vector<QIcon> Images;
  // The form designer's macro list as it is made: the empty entry,
  // "<Neues Makro>" and "<Formel-Assistent>" first, then the procedures.
  std::vector<std::string> MacroList;
};

// True when the dialog was left with OK (the form is then changed).
bool QelEditFormMenus(QWidget* parent, TQelMask& mask, const TQelFormMenuSources& sources);
