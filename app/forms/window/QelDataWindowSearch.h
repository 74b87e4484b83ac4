// Finding records in a data window's main table: a key in the order of an
// index, the physical record number, the automatic number, the next record
// in an index order, and whether the current record is marked.
#pragma once

#include <cstdint>
#include <string>

class TQelDataWindow;
namespace VlnDataSet {
class TVlnTable;
}

// Searches the key text in the index (its name as the engine knows it);
// when found the record becomes current.  The engine's result: the
// record's number (1 or above) when found, 0 when not, negative on error.
int32_t QelSearchInIndex(TQelDataWindow& window, const std::string& indexName, const std::u16string& keyText);
// Moves to the next record in the order of the index and back to the
// order the table had.
void QelFindNextInOrder(TQelDataWindow& window, const std::string& indexName);
// The typed record number: a number outside 1..count is refused with its
// message; a text that is no integer does nothing.  True when it moved.
bool QelGotoRecordNumber(TQelDataWindow& window, const std::string& typed);
// The typed automatic number, searched in the table's .inr index; not
// found shows its message.  True when found.
bool QelSearchAutoNumber(TQelDataWindow& window, const std::u16string& typed);
// The current record is marked.
bool QelCurrentRecordMarked(TQelDataWindow& window);
// The table's system index as the engine names it: the automatic numbers'
// (the file name with ".inr") or the key's (".id"); tables of level 4 and
// above call them "sys_Inr" and "sys_Id", level 1 keeps eight characters
// of the name.
std::string QelSystemIndexName(VlnDataSet::TVlnTable& table, bool recordNumbers);
