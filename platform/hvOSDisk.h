// The file system a path lies on, asked the way the language's drive
// members ask about a Windows drive.  Linux has no drive letters: a member
// that names a drive asks about the file system of a folder it is given (the
// current directory, or the database's folder).
#pragma once

#include <cstdint>
#include <string>

// Windows drive type codes.
enum : int32_t {
  hvDriveUnknown = 0,
  hvDriveNoRootDir = 1,
  hvDriveRemovable = 2,
  hvDriveFixed = 3,
  hvDriveRemote = 4,
  hvDriveCdRom = 5,
  hvDriveRamDisk = 6,
};

// The drive type of the file system holding the folder (an engine name);
// hvDriveNoRootDir when the folder cannot be asked.
int32_t hvDriveType(const std::string& folder);
// Bytes an unprivileged user may still write there; -1 when unknown.
int64_t hvDiskFree(const std::string& folder);
