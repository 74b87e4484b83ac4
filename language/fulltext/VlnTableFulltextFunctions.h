// The full-text table functions of the language over the engine's
// link-table full text: ScanRecs indexes a whole text table, ScanRec its
// current record, MarkTable searches and marks the records found, and the
// nameless search (code 65) sets their bits in a bit-array variable.
//
// Invariants: every table is checked open (and the relation table marked as
// one) before the engine is called; outside execution nothing is read or
// written and the result is 0; a search that fails leaves the marks and the
// bit array as they were and gives its negative status as the result.
#pragma once

#include <cstdint>

#include "language/functions/VlnFunctionCall.h"
#include "language/records/VlnTableFunctions.h"

bool VlnIsTableFulltextFunction(uint8_t code);
// The argument that must be a field list written with Fields (error 14
// otherwise), or -1.
int VlnTableFunctionFieldListArgument(uint8_t code);
// args: the values of the arguments (for code 65 without its bit-array
// variable, whose handle is bitArray; 0 for the others).
void VlnCallTableFulltextFunction(TVlnTableFunctionHost& host, TVlnFunctionContext& ctx, uint8_t code,
                                  TVlnFunctionArgs args, int bitArray, TVlnVariant& result);
