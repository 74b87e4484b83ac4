// The sort order of a data window: the orders its main table offers (one
// per index definition), the box that shows them, and the dialog
// "Sortierung festlegen".
#pragma once

#include <string>
#include <vector>

class QComboBox;
class TQelDataWindow;

namespace VlnDataSet {
class TVlnTable;
}

// For every index definition in order: an expression index's expression,
// else the engine's definition of the index with each part cut before its
// first ":" (the field list when the engine cannot tell).
std::vector<std::string> QelSortOrderList(VlnDataSet::TVlnTable& table);

// "[Unsortiert]" and the orders; the drop-down shows at most 20 rows.
void QelFillSortOrderBox(QComboBox& box, VlnDataSet::TVlnTable& table);

// The order by the index name; an empty or unknown name leaves the table
// as it is and the box on "[Unsortiert]".  Errors of the switch are
// ignored.
void QelSetSortOrder(TQelDataWindow& window, const std::string& indexName, QComboBox* box);

// The box's entry chosen: 0 the natural order, i the index definition
// i - 1.
void QelApplySortEntry(TQelDataWindow& window, int entry);

// "&Sortierung...": the dialog with the orders, the box's entry selected;
// on OK the entry chosen is applied and shown in the box.
void QelChooseSortOrder(TQelDataWindow& window, QComboBox* box);
