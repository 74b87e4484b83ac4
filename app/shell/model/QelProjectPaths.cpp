/*
 * Converts paths between the stored and the native form and cuts them into parts. Both conversions
 * first let through the paths that need no work; then QelMakeRelativePath compares folder names
 * from the root down, while QelMakeAbsolutePath expands the path and turns its delimiters. The
 * part functions share LastDelimiter, so both delimiters count alike, and the code keeps no state
 * between calls.
 */
#include "app/shell/model/QelProjectPaths.h"

#include <vector>

#include "app/shell/model/QelTextFolding.h"
#include "foundation/hvUtils.h"

namespace {

bool HasDrive(const std::string& path) {
  // No delimiter has to follow the colon, so "d:Kunden.dat" has a drive too.
  if (path.size() < 2 || path[1] != ':') return false;
  char c = path[0];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

size_t LastDelimiter(const std::string& path) { return path.find_last_of("/\\"); }

// The folder names of a folder path ("/a/b/" -> a, b).
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  std::string part;
  for (char c : folder) {
    if (hvIsPathDelimiter(c)) {
      // Empty parts are dropped, so leading, trailing and doubled delimiters add no name.
      if (!part.empty()) names.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) names.push_back(part);
  return names;
}

}  // namespace

bool QelIsUnconvertedPath(const std::string& path) { return HasDrive(path) || (!path.empty() && path[0] == '\\'); }

std::string QelMakeRelativePath(const std::string& base, const std::string& path) {
  if (path.empty() || QelIsUnconvertedPath(path) || path[0] != '/') return path;
  const std::vector<std::string> baseFolders = FolderNames(base);
  const std::vector<std::string> pathFolders = FolderNames(QelExtractFilePath(path));
  size_t same = 0;
  while (same < baseFolders.size() && same < pathFolders.size() && QelSameText(baseFolders[same], pathFolders[same]))
    ++same;
  std::string out;
  // Base /home/anna/Projekt/ and path /home/anna/Daten/Kunden.dat share 2 names: one "..\" leaves
  // Projekt, then "Daten\" and the file name follow.
  for (size_t i = same; i < baseFolders.size(); ++i) out += "..\\";
  for (size_t i = same; i < pathFolders.size(); ++i) out += pathFolders[i] + "\\";
  return out + QelExtractFileName(path);
}

std::string QelMakeAbsolutePath(const std::string& base, const std::string& path) {
  if (QelIsUnconvertedPath(path) || (!path.empty() && path[0] == '/')) return path;
  std::string out = hvExpandRelativePath(base, path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::string QelExtractFileName(const std::string& path) {
  size_t cut = LastDelimiter(path);
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string QelExtractFilePath(const std::string& path) {
  size_t cut = LastDelimiter(path);
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string QelExtractFileExt(const std::string& path) {
  // Searches the file name alone, so that a dot in a folder, as in /p.d/Kunden, is not taken for
  // the start of an extension.
  std::string name = QelExtractFileName(path);
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string QelChangeFileExt(const std::string& path, const std::string& ext) {
  std::string name = QelExtractFileName(path);
  size_t dot = name.find_last_of('.');
  std::string folder = QelExtractFilePath(path);
  return folder + (dot == std::string::npos ? name : name.substr(0, dot)) + ext;
}
