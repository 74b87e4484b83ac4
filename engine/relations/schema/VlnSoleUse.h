// Holding a table for this session alone while its files are replaced,
// renamed or deleted: the table's lock file is opened for this session and
// its header mutex kept, after making sure no other session uses the table.
// Other sessions then wait at their open until the holder lets go.  Nothing
// of the lock file's state is written for it, so a failing write cannot
// leave a lock behind; a holder that dies lets go with its process.
#pragma once

#include <cstdint>
#include <memory>

class TVlnLockFile;
class TVlnTable;

// The table must be closed in this session (its path set).  0, or -104
// (recorded) while another session uses the table; holder is set on 0.
int16_t VlnHoldSoleUse(TVlnTable& table, std::unique_ptr<TVlnLockFile>& holder);
// Lets go of a holder (none: nothing).
void VlnReleaseSoleUse(std::unique_ptr<TVlnLockFile>& holder);
