// The files that belong to one table alone, for the frame's read-only
// question: its data file, its memo and blob files and the relation tables
// of its own relation columns.  Relation tables of the folder that belong
// to other tables are not among them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The table file is a path in the file system's encoding.  The relation
// columns are read from the table opened read-only in the session with the
// password ("password;key" or empty); a table that does not open gives
// only its own three files.
std::vector<std::string> QelTableOwnFiles(int32_t session, const std::string& tableFile, const std::string& password);
