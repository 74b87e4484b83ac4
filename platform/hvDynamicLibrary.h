// Loading native libraries: the stand-in for LoadLibrary, GetProcAddress and
// FreeLibrary.
//
// The stored names of this system are Windows library names ("x.dll", or a
// name with a dotted suffix such as "VlnLDr60.DEU").  A name maps to the
// shared objects "lib<base>.so" and then "<base>.so" in the same directory,
// where <base> is the name without a trailing ".dll" (any case).  Libraries
// are only ever loaded by a path that names their directory, so the dynamic
// linker's search path never decides which file is loaded.
#pragma once

#include <string>
#include <vector>

using ThvLibraryHandle = void*;

// The candidate file names (native UTF-8 paths) for a Windows library name in
// a directory (an engine name, "/" or "\" as delimiter; empty means the
// program's own directory), in the order they are tried.
std::vector<std::string> hvLibraryFileNames(const std::string& directory, const std::string& libraryName);

// The first candidate that loads, or nullptr.  Symbols are bound at once and
// kept local to the library.
ThvLibraryHandle hvLoadLibrary(const std::string& directory, const std::string& libraryName);
// The candidates "lib<base>.so" and "<base>.so" by the dynamic linker's own
// search (its configured paths, never the current directory unless the
// environment asks for it); nullptr when none loads.  The name must not hold
// a path delimiter.
ThvLibraryHandle hvLoadSystemLibrary(const std::string& libraryName);
// The address of an exported symbol, or nullptr.
void* hvGetProcAddress(ThvLibraryHandle library, const char* name);
// Nothing for nullptr.
void hvFreeLibrary(ThvLibraryHandle library);

// The directory of the running executable as a native path with a trailing
// "/" (the current directory when it cannot be found).
std::string hvProgramDirectory();
