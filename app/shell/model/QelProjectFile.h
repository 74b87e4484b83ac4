// The project file (.vln), little-endian, no alignment; "string16" is the
// stream text, "fixed81" the fixed field of capacity 80 (QelStreamHelpers.h):
//
//   "WVLNPJ", int16 version (20 written; 18 and up read, above 20 read as 20)
//   string16 name, master password, administrator password (both as held,
//     scrambled), copyright, edition, authors; int16 version, revision;
//     string16 description, reserved text; uint16 application type,
//     include-password word; fixed81 icon path; uint16 help level;
//     string16 link conditions; int16 table count (0 or below: none)
//   per table: string16 name, file name; uint16 flag word, position word;
//     int16 element count, per element int16 type code (1 form, 2 report,
//     3 job, 5 module) and its record; then, only when the project has a
//     master password, string16 table password and int32 stored key
//   element record: string16 name, file name; a form adds uint16 flag word
//     and, from version 19, its form-bound module's name and file name
//   from version 19: string16 database name, database location
//
// Paths are stored relative: tables to the database folder, everything else
// to the project file's folder (QelProjectPaths.h).
#pragma once

#include <cstdint>

#include "app/shell/model/QelProject.h"
#include "foundation/hvStream.h"

// 1 form, 2 report, 3 job, 5 module, otherwise 0.
int16_t QelProjectElementTypeCode(const TQelProjectElement& element);

// The messages a project file is refused with.
extern const char* const kQelNotAProjectFile;
extern const char* const kQelOldProjectFile;
extern const char* const kQelProjectHoldsList;
extern const char* const kQelProjectHoldsUnknownElement;
