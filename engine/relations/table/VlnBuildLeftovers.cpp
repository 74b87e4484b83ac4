/*
 * Collects the directory's entries that carry the table's temporary name, then deletes them.
 */
#include "engine/relations/table/VlnBuildLeftovers.h"

#include <vector>

#include "engine/storage/hvFileSystem.h"
#include "foundation/VlnCollation.h"
#include "foundation/VlnFileHelpers.h"

void VlnDeleteBuildLeftovers(ThvFileSystem& fs, const std::string& tablePath) {
  const FileNameParts parts = VlnSplitFileName(tablePath);
  std::vector<std::string> leftovers;
  ThvFindFileRec found;
  for (bool more = fs.FindFirst(parts.directory + "*", 0, found); more; more = fs.FindNext(found))
    for (const char* separator : {".", "!"}) {
      // The separator ends the name: for table "Orders", "~$Orders.mmo" matches but
      // "~$Orders2.mmo" does not.
      const std::string prefix = "~$" + parts.baseName + separator;
      if (found.name.size() >= prefix.size() && VlnCompareStr(found.name.substr(0, prefix.size()), prefix) == 0)
        leftovers.push_back(parts.directory + found.name);
    }
  fs.FindClose(found);
  // Deleting waits until the search is closed, so the listing never changes underneath it.
  for (const std::string& file : leftovers) fs.DeleteFile(file);
}
