// File names between the engine and Linux.
//
// The engine's names are 8-bit text in Windows-1252 and were written for a
// file system that ignores the case of names and takes "\" as a delimiter.
// Here every name from the engine:
//   - is converted to the native UTF-8 form at this edge, and names found on
//     disk come back in Windows-1252 (a character it lacks becomes "?");
//   - may use "\" and "/" alike as delimiters (a Linux name with a literal
//     backslash therefore cannot be reached);
//   - finds an existing file or directory whatever the case of its letters:
//     each part of the path that does not exist as written is looked up in its
//     directory without regard to case (ASCII and the Latin-1 letters), the
//     smallest matching name in byte order winning when several differ only
//     in case; a part that matches nothing is kept as written, so a new file
//     is created with the case given.
// Names handed back to the engine use "/" as delimiter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Native UTF-8 name -> Windows-1252: the inverse of the foundation's
// NativeFileName.
std::string hvEngineName(const std::string& nativeName);

// The native path of an engine name, with every existing part matched
// without regard to case as described above.
std::string hvResolveNativePath(const std::string& name);

// True when the name as written, without looking for other cases, leads to
// something that is not a directory (a link that leads nowhere counts, as
// the listings count it).  False says nothing: the name may exist in
// another case.
bool hvIsFileAsWritten(const std::string& name);

// A key under which names that differ only in case (Windows-1252) fall
// together.
std::u16string hvFileNameKey(const std::string& name);
// Two names (Windows-1252) equal without regard to case.
bool hvSameFileName(const std::string& a, const std::string& b);
// Wildcard match of a name (without directory) against a mask, both
// Windows-1252, without regard to case: "*" any run of characters, "?" exactly
// one character; "*.*" matches every name.
bool hvMatchesFileMask(const std::string& name, const std::string& mask);

// File attributes as the find operations report them.
enum : uint32_t {
  faReadOnly = 0x01,
  faHidden = 0x02,
  faSysFile = 0x04,
  faVolumeID = 0x08,
  faDirectory = 0x10,
  faArchive = 0x20,
};

// A directory entry as the find operations report it.
struct ThvDirEntry {
  std::string name;  // Windows-1252, without directory
  int64_t size = 0;
  uint32_t attr = 0;  // faReadOnly, faDirectory, faArchive (Linux has no hidden or system flag)
  int32_t time = 0;   // last write, packed DOS date and time, local time
};

// The entries of a directory whose names match the mask, sorted by name
// (byte order), "." and ".." left out.  dirName is an engine name (empty
// means the current directory).  False with the last error set when the
// directory cannot be read.
bool hvListDirectory(const std::string& dirName, const std::string& mask, std::vector<ThvDirEntry>& entries);

// Packed DOS date and time (local time) of a Unix time.
int32_t hvDosDateTime(int64_t unixTime);

// A text that changes whenever the file or folder changes: its identity,
// times of change (to the nanosecond) and size.  A folder's changes are
// those of its list of names.  Empty when it cannot be looked at, or when
// its last change is so recent that a change following in the same tick of
// the system's coarse file clock would leave the same times behind.
std::string hvChangeMark(const std::string& name);

// Directories.  Each reports failure through its result and the last error:
// 183 when the directory (or a file of that name, in any case) exists, 3 when
// the parent is missing, 145 when the directory to remove is not empty.
bool hvCreateDir(const std::string& name);
bool hvRemoveDir(const std::string& name);

// The process's current directory and the temporary directory, as engine
// names with a trailing "/".  The temporary directory is $TMPDIR when set,
// else /tmp.
std::string hvGetCurrentDir();
std::string hvGetTempPath();

// The full path of a name, taken relative to the current directory, with "."
// and ".." parts folded away and "/" as delimiter; the disk is not asked.
std::string hvExpandFileName(const std::string& name);
