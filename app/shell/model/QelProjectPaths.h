// Paths of the project file against paths in memory.
//
// In memory a path is absolute in the native form ("/" delimiters).  The
// project file keeps paths relative to a base folder in the stored form
// ("\" delimiters, "..\" to go up), as the files were first written on a
// system with drive letters.  Two kinds of stored path are never converted,
// neither way, and travel unchanged: a path with a drive letter ("C:\...",
// which names nothing here) and a path that begins with "\" (a table inside
// a single-file database, "\Kunden.dat").  Folder names are compared
// without regard to case (QelTextFolding.h), like every name of the engine.
#pragma once

#include <string>

// A path that is kept as it stands: drive letter or leading "\".
bool QelIsUnconvertedPath(const std::string& path);

// `base` is a folder with a trailing delimiter.  An empty path and a path
// that is already relative stay as they are.
std::string QelMakeRelativePath(const std::string& base, const std::string& path);
// An empty path gives the base with its trailing delimiter; ".\" and "..\"
// at the front are resolved against the base; the result uses "/".
std::string QelMakeAbsolutePath(const std::string& base, const std::string& path);

// The parts of a path, "/" and "\" both taken as delimiters.
std::string QelExtractFileName(const std::string& path);
// With its trailing delimiter; empty when the path has none.
std::string QelExtractFilePath(const std::string& path);
// From the last "." of the file name on, dot included; empty when none.
std::string QelExtractFileExt(const std::string& path);
std::string QelChangeFileExt(const std::string& path, const std::string& ext);
