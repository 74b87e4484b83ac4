// The foreign keys of a table that is not open, read from its data file's
// header alone.
//
// A session that changes a parent row must know which tables of the
// database refer to it, closed ones too.  Their rules sit in the header,
// which up to level 4 (and at level 5 without encryption or with the
// protection method) is stored in the clear: those are read without the
// table's password.  Only a level 5 header of an encrypting method needs
// it.  Nothing is written, no lock file is touched and no record is read;
// the file is opened shared and read-only, so another process's exclusive
// use refuses the read (error 115), as it would refuse an open.
#pragma once

#include <cstdint>
#include <string>

class TVlnNamedDefs;
class TVlnServices;

// 0 with the table's foreign keys, or a negative status with the error
// recorded in the services: -37 (no such file), -104 (a restructure of the
// table is under way), -115 (another process holds the file exclusively),
// -38 (the rules are encrypted and the password does not fit), -134 or -2
// for a damaged header.
int16_t VlnReadTableRules(TVlnServices* services, const std::string& path, const std::u16string& password,
                          TVlnNamedDefs& foreignKeys);
