// The data window's data controllers: the one on its main table, which the
// window's actions, the sort-order box and the programs' members 0 and 1039
// to 1221 reach, and one per data grid on the grid's data set.  The window
// is every controller's host: it answers with its grids, its marker action,
// its status panels, its formulas and its sort-order box.
//
// Invariants:
// - A grid's controller serves the grid's own data set, so a grid on
//   another table marks, moves and deletes there, never in the main table.
// - Deleting needs the window's delete right, whichever way it is asked
//   for: a disabled action's work run directly refuses too.
// - No failure of an action escapes into the event loop: it is shown.
#pragma once

#include <QString>

#include <cstdint>
#include <string>

class QObject;
class TQelDataGrid;
class TQelDataWindow;
class TUserStackBuilder;

// Gives the grid its own controller on the data set it shows.
void QelConnectGridController(TQelDataGrid& grid);

// Member 0 (the last error text, which reading clears, the window's own
// copy windowError with it) and the controller's commands, 1039 to 1059
// translated to 1201 to 1221.
void QelExecuteControllerMember(TQelDataWindow& window, int32_t member, int16_t& status, TUserStackBuilder* frame,
                                std::string& windowError);

// The resync-grid step over every grid of the window: each shows its
// table's marked records as its selection and the main table comes back to
// its record, its scroll and calculation handlers left out meanwhile.
void QelResyncGrids(TQelDataWindow& window);

// After every scroll of the main table: a grid that follows the main table
// as its master shows the details of another record now, so the marks set
// among the details of the record before are dropped, and its selection
// with them.
void QelClearDetailMarks(TQelDataWindow& window);

// The controller's work of the action of that name: the moves, the marker
// moves and the marker, marking duplicates, the views of the marked
// records, deleting, and the sort order.  sender is the grid a key was
// pressed in (its controller acts), else none.  False when the action is
// not the controller's.
bool QelControllerAction(TQelDataWindow& window, const QString& name, QObject* sender);
