// The one resolver of linked blob files: a blob value may name a file
// instead of holding its data, and every reader of such a value (the
// data-set components, the language's blob and memo functions) resolves
// the stored name here, so that a value reads the same everywhere.
//
// A stored name is followed only when it leads to a regular file inside
// the database's folder tree: no absolute names, no ".." and no symbolic
// link leading out of the folder, no FIFO, device or folder, and no file
// larger than the largest value a blob can hold.  Anything else reads as
// empty, like a missing file, and the reason is answered.  The file is
// opened once and checked on its open handle, so what was checked is what
// is read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The largest value a blob can hold; a longer file is never read whole.
constexpr int64_t kVlnMaxLinkedFileSize = INT32_MAX - 2;

enum TVlnLinkedFileReason : uint8_t {
  lfrFollowed,     // a regular file inside the folder
  lfrEmptyName,    // no name stored
  lfrAbsolute,     // the name is absolute
  lfrOutside,      // "..", or a symbolic link, leads out of the folder
  lfrMissing,      // nothing of that name exists
  lfrNotRegular,   // a folder, FIFO, device or socket
  lfrTooLarge,     // larger than a blob can hold
  lfrUnreadable    // exists but cannot be opened or read
};

// A short English text for the reason ("" for lfrFollowed), for logs and
// messages of the callers.
const char* VlnLinkedFileReasonText(TVlnLinkedFileReason reason);

struct TVlnLinkedFile {
  TVlnLinkedFileReason Reason = lfrEmptyName;
  // The file's full path when Reason is lfrFollowed or lfrMissing (a name
  // that would be followed once the file exists), else empty.
  std::string Path;
};

// Resolves the stored name (8-bit, "\" or "/" as delimiters) against the
// database's folder.  Does not open the file.
TVlnLinkedFile VlnResolveLinkedFile(const std::string& folder, const std::string& storedName);

// Resolves and reads the whole file: true with its content, or false with
// content empty and the reason in result.
bool VlnReadLinkedFile(const std::string& folder, const std::string& storedName, std::vector<uint8_t>& content,
                       TVlnLinkedFile& result);
