// Free helpers of table creation and restructuring: column specifications
// built from their parts, the link table behind a relation column, and
// unique table names.  The session's own steps (CreateTable, AlterTable,
// DropTable, RenameTable, ...) are members of TVlnLocalSession, implemented
// beside this header.
#pragma once

#include <cstdint>
#include <string>

#include "engine/relations/relation/VlnColumns.h"

class TVlnLocalSession;

// A column specification: size is a string's length, a float's decimals, a
// time's precision or a record id's first auto-number; typeText the
// enumeration values ("a,b"), the linked table or the table key;
// sourceColumn the old column a restructure takes it from (0: new).
TVlnFieldSpec VlnMakeFieldSpec(const std::string& name, int type, int32_t size = 0, uint8_t flags = 0,
                               const std::string& typeText = std::string(),
                               const std::string& calculation = std::string(), int16_t sourceColumn = 0);

// Appends the definition of link-table column index (0: "O-", 1: "R-")
// for the table: a link column to it named after its base name.
void VlnLinkTableColumnName(int index, const std::string& tableName, TVlnFieldSpecList& specs);

// Creates the link table of two tables at path (an empty second name
// stands for the first): -72 (recorded) when a file of that path exists.
// Capacity is ten times the caller's; driver and level are the caller's.
int16_t VlnCreateLinkTable(TVlnLocalSession& session, const std::string& first, const std::string& second,
                           const std::string& path, int16_t level, const std::string& languageDriver,
                           int32_t callerCapacity);

// The name itself when no open table has it, else the name followed by a
// random number that no open table has.
std::string VlnMakeUniqueTableName(TVlnLocalSession& session, const std::string& name);

// The base name of a path: without directory and extension.
std::string VlnTableBaseName(const std::string& path);

// A file name (with or without directory) that a restructure owns: its new
// table "~$<name>" and the old files set aside "~#<name>#<file>".  Such a
// file is never a table of the database: a build cut short leaves it
// half written until the next restructure of the table clears it.
bool VlnIsRestructureName(const std::string& fileName);
