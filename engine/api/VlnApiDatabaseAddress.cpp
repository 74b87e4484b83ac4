// The database address (see VlnApiDatabaseAddress.h).
#include "engine/api/VlnApiDatabaseAddress.h"

namespace VlnApi {

namespace {

bool IsAsciiAlnum(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
}

// Accepts "srv" and "srv:5432"; "srv:" fails on its empty port and "a:b:1" because the second
// colon lands in the port, which takes digits only.
bool IsHostName(const std::string& text) {
  const size_t colon = text.find(':');
  // Without a colon, find gives npos and substr then returns the whole text as the name.
  const std::string name = text.substr(0, colon);
  if (name.empty()) return false;
  for (char ch : name)
    if (!IsAsciiAlnum(ch) && ch != '-' && ch != '.') return false;
  if (colon == std::string::npos) return true;
  const std::string port = text.substr(colon + 1);
  if (port.empty() || port.size() > 5) return false;
  for (char ch : port)
    if (ch < '0' || ch > '9') return false;
  return true;
}

}  // namespace

DatabaseAddress ParseDatabaseAddress(const std::string& text) {
  DatabaseAddress spec;
  spec.path = text;
  const size_t at = text.rfind('@');
  // "/data/a@b/main.db" stays local because "b/main.db" contains a slash; spec.path already holds
  // the whole text here.
  if (at == std::string::npos || !IsHostName(text.substr(at + 1))) return spec;
  spec.remote = true;
  spec.path = text.substr(0, at);
  spec.host = text.substr(at + 1);
  return spec;
}

}  // namespace VlnApi
