// The database address of a new session: "path@host" names a
// database server, anything else a local database.
//
// Linux paths may contain "@", so an address is remote only when the
// text after its last "@" is a host name: letters, digits, "-" and ".",
// optionally followed by ":" and a port of 1 to 5 digits.
#pragma once

#include <string>

namespace VlnApi {

struct DatabaseAddress {
  bool remote = false;
  std::string path;  // the whole text for a local database
  std::string host;  // with its ":port"
};

DatabaseAddress ParseDatabaseAddress(const std::string& text);

}  // namespace VlnApi
