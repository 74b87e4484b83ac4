// The statement list of the flat engine interface: statements of local
// sessions under the handles 1 to 255.
//
// Invariants: the list exists from VlnStartEngineInterface to
// VlnEndEngineInterface and owns its statements; an entry holds a
// statement and its session number together; a freed entry is empty.
// Used by the thread that drives the interface.
#pragma once

#include <memory>

#include "foundation/hvObject.h"

void VlnCreateStatementList();
void VlnFreeStatementList();
// The statement's handle (the lowest free entry), or -2 when every entry
// is taken or the list does not exist (the statement is freed then).
int VlnAddStatement(int session, std::unique_ptr<TObject> statement);
bool VlnStatementExists(int handle);
// False for a handle that names no statement.
bool VlnRemoveStatement(int handle);
void VlnRemoveStatementsOf(int session);
