// The process-wide cursor table: 255 entries, local cursor handles 1 to 255,
// opened and closed under one critical section; a lookup takes no lock.  An
// open takes the lowest free entry, so a closed handle is the next one given
// out.
//
// Invariants: an entry holds a cursor exactly from its open to its close (or
// VlnCursorUnitDone); the entry's number is the cursor's handle.  Looking a
// cursor up and using it is the caller's business: one cursor is used by one
// thread at a time, like its session.
#pragma once

#include <cstdint>
#include <string>

class TVlnCursor;

constexpr int kVlnCursorTableSize = 255;

// Opens a cursor on the relation handle ((session number - 1) * 256 +
// slot) of an open table of a local session: its handle; -2 when every entry
// is in use; -15 when the handle names no open table of a local session.
int16_t VlnCursorTableOpen(int32_t relationHandle, const std::string& name);
// Frees the cursor: 0, or -15 for a handle that is no open cursor.
int16_t VlnCursorTableClose(int handle);
// nullptr for a handle that is no open cursor.
TVlnCursor* VlnGetCursor(int handle);
bool VlnIsLocalCursorHandle(int handle);
inline bool VlnIsInvalidCursorHandle(int handle) { return !VlnIsLocalCursorHandle(handle); }
// Resets, frees and clears every entry.
void VlnCursorUnitDone();
