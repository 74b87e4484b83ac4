// The table and record functions of the language (vocabulary group 203):
// record numbers, cursor-style reading and editing, marks, columns and
// indexes, locks and transactions, all on the record accessors of the
// session's table slots.
//
// Invariants: a table number is checked (1 to 254, error 58 "#n") before
// anything is touched; outside execution a function changes nothing and
// gives its neutral value; the navigation-by-number functions leave the
// accessor where it stood; engine failures come back as the engine's status
// (as the function's result or as the error, as each function says), never
// as an exception.
#pragma once

#include <cstdint>
#include <functional>

#include "language/functions/VlnFunctionCall.h"

class TVlnAccessor;
class TVlnLocalSession;
namespace VlnVariables {
class TVlnVariables;
}

struct TVlnTableFunctionHost {
  // The accessor of a slot: the evaluation context's, else the session's;
  // nullptr when the slot holds no table.
  std::function<TVlnAccessor*(int slot)> Accessor;
  // PrimFile: makes the slot the context's current table and gives the
  // current table back.
  std::function<int(int slot)> MakeCurrent;
  // The session whose transaction TransOn, TransOff and RollBack run.
  TVlnLocalSession* Session = nullptr;
  // Evaluation mode 3 (with or without execution).
  bool Mode3 = false;
  // The store whose variables the functions with a variable argument use.
  VlnVariables::TVlnVariables* Store = nullptr;
};

// True for the functions of group 203 that only read (a table's size,
// columns, current record number, marks): table-level code may call them.
bool VlnTableFunctionOnlyReads(uint8_t code);

// True when the code of group 203 is one of the functions built here; the
// routine then ran and left its result and any error in ctx.
bool VlnCallTableFunction(TVlnTableFunctionHost& host, TVlnFunctionContext& ctx, uint8_t code,
                          TVlnFunctionArgs args, TVlnVariant& result);

// The argument of a function of group 203 that is a variable rather than a
// value (marks to and from arrays, raw record copies, the bit array of the
// search into one), or -1.  The caller reads the variable's handle from the
// code and whether it was written as a whole array.
int VlnTableFunctionVariableArgument(uint8_t code);
// The marks and record copies with their table's value and the variable.
void VlnCallTableVariableFunction(TVlnTableFunctionHost& host, TVlnFunctionContext& ctx, uint8_t code,
                                  const TVlnVariant& table, int variable, bool asArray, TVlnVariant& result);
