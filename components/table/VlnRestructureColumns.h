// The column records a restructure hands to the engine.
#pragma once

#include <cstdint>
#include <vector>

#include "components/dataset/VlnDataSetFieldDefs.h"

// As VlnTableColumnRecords, with the table's stored columns: an AutoNummer
// column's display information may still name a column by the name the
// restructure changes, and its key lengths need that column's type.
std::vector<uint8_t> VlnTableColumnRecords(TVlnFieldDefs& defs, TVlnFieldDefs* stored);
