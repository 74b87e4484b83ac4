// Whole-table dBase transfer for the language and other callers: export a
// table of a local session to a .dbf (with its .dbt), and import a .dbf
// into a new table.  Both answer an engine error number (0 success) and
// record it in the session's services with the file name as its text.
//
// Invariants:
// - An export that is aborted erases the files it wrote; one that refuses a
//   value closes them as valid files of the records before it, and after a
//   write error the partial file stays for inspection.
// - An import creates nothing when it fails before the table exists, and
//   deletes the new table when it is aborted or fails afterwards: a failed
//   import never leaves a half-filled table behind.
// - A number that does not fit its target (a dBase field on export, an
//   engine column on import) is refused with engine error 81, never cut.
#pragma once

#include <cstdint>
#include <string>

#include "engine/relations/session/VlnLocalSession.h"

// Called with (position, total); 1 aborts (engine error 114).
using TVlnDBaseProgress = TVlnCopyProgress;

// columns 0 (or outside 1..count): all; the target's extension becomes
// ".dbf".  A table not open in the session is opened for the export and
// closed again.
int16_t VlnExportDBaseFile(TVlnLocalSession& session, const std::string& tableName, const std::string& target,
                           int columns, const TVlnDBaseProgress& progress);
// The table file gets the table name with ".dat"; 72 when it exists.
int16_t VlnImportDBaseFile(TVlnLocalSession& session, const std::string& dbaseFile, const std::string& tableName,
                           int16_t level, const TVlnDBaseProgress& progress);
