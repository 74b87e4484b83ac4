// Native libraries through dlopen; see hvDynamicLibrary.h for the name mapping.
#include "platform/hvDynamicLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cctype>

#include "foundation/VlnFileHelpers.h"
#include "foundation/hvCodePage.h"
#include "platform/hvOSPath.h"

namespace {

// The result ends in "/" so that hvLibraryFileNames can append a file name directly: "drivers"
// becomes "./drivers/", while "../lib/" stays as it is.
std::string NativeDirectory(const std::string& directory) {
  if (directory.empty()) return hvProgramDirectory();
  std::string d = NativeFileName(directory);
  if (d.back() != '/') d += '/';
  // A bare relative directory still has to name a path, or dlopen would
  // search the linker's path for the file.
  if (d.front() != '/' && d.compare(0, 2, "./") != 0 && d.compare(0, 3, "../") != 0) d = "./" + d;
  return d;
}

bool EndsWithDll(const std::string& name) {
  // Must come before the substr: for a shorter name, size() - 4 would wrap around to a huge
  // position and substr would throw.
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  // tolower is undefined for negative values, which bytes above 0x7F are where char is signed;
  // hence the cast.
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".dll";
}

}  // namespace

std::vector<std::string> hvLibraryFileNames(const std::string& directory, const std::string& libraryName) {
  std::string base = libraryName;
  if (EndsWithDll(base)) base.resize(base.size() - 4);
  base = hvAnsiToUtf8(base);
  const std::string dir = NativeDirectory(directory);
  return {dir + "lib" + base + ".so", dir + base + ".so"};
}

ThvLibraryHandle hvLoadLibrary(const std::string& directory, const std::string& libraryName) {
  if (libraryName.empty()) return nullptr;
  for (const std::string& path : hvLibraryFileNames(directory, libraryName)) {
    // RTLD_NOW makes a library with unresolved functions fail here instead of at a later call, so
    // the loop can go on to the next candidate.
    if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
  }
  return nullptr;
}

ThvLibraryHandle hvLoadSystemLibrary(const std::string& libraryName) {
  // dlopen takes a name with a slash as a path and skips its search, so such names are refused.
  if (libraryName.empty() || libraryName.find_first_of("/\\") != std::string::npos) return nullptr;
  std::string base = libraryName;
  if (EndsWithDll(base)) base.resize(base.size() - 4);
  base = hvAnsiToUtf8(base);
  for (const std::string& file : {"lib" + base + ".so", base + ".so"}) {
    if (void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
  }
  return nullptr;
}

void* hvGetProcAddress(ThvLibraryHandle library, const char* name) {
  if (!library || !name) return nullptr;
  return dlsym(library, name);
}

void hvFreeLibrary(ThvLibraryHandle library) {
  // dlopen counts its loads of one library, so each successful load needs one call here.
  if (library) dlclose(library);
}

std::string hvProgramDirectory() {
  std::string buffer(4096, '\0');
  // readlink returns a byte count and writes no terminator; the resize below cuts the buffer to
  // that count.
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return "./";
  buffer.resize(static_cast<size_t>(n));
  size_t slash = buffer.rfind('/');
  if (slash == std::string::npos) return "./";
  return buffer.substr(0, slash + 1);
}
