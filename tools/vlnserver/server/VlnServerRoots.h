// Which database paths a client may name: only those under the server's
// root folders, judged after every link and "." has been resolved.
#pragma once

#include <string>
#include <vector>

class TVlnServerRoots {
 public:
  TVlnServerRoots() = default;
  // Folders that do not exist are left out.
  explicit TVlnServerRoots(const std::vector<std::string>& folders);

  // The resolved path when it lies inside a root (a root itself included),
  // else empty.  A relative path is taken inside the first root.  Any ".."
  // is refused outright; a path that does not exist yet (a database to be
  // created) is judged by its longest existing ancestor, resolved.  A
  // backslash counts as a folder delimiter, as it does for the engine.
  std::string Resolve(const std::string& path) const;
  bool Empty() const { return roots_.empty(); }

 private:
  std::vector<std::string> roots_;
};
