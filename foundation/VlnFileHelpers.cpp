/*
 * Splits, joins and classifies file names as plain text, and copies, deletes, tests and
 * re-attributes files on disk. The text functions keep the caller's bytes and delimiters; whatever
 * touches the disk first passes through NativePath, which converts the name. The filesystem calls
 * take an error_code, so a failed operation comes back as a result and not as an exception.
 */
#include "foundation/VlnFileHelpers.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "foundation/VlnCollation.h"
#include "foundation/hvCodePage.h"

namespace fs = std::filesystem;

namespace {

bool IsDelimiter(char c) { return c == '/' || c == '\\'; }

std::string WithTrailingDelimiter(std::string_view directory) {
  std::string out(directory);
  if (!out.empty() && !IsDelimiter(out.back())) out += '/';
  return out;
}

fs::path NativePath(std::string_view name) { return fs::path(NativeFileName(name)); }

}  // namespace

std::string NativeFileName(std::string_view name) {
  std::string utf8 = hvAnsiToUtf8(name);
  // Replacing single bytes after the conversion is sound, because no multi-byte UTF-8 sequence
  // contains the byte of "\".
  std::replace(utf8.begin(), utf8.end(), '\\', '/');
  return utf8;
}

int32_t IoResultFromErrno(int err) {
  switch (err) {
    case 0:
      return 0;
    case ENOENT:
      return 2;
    case ENOTDIR:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return 5;
    case ENOMEM:
      return 8;
    case EBUSY:
    case ETXTBSY:
      return 32;
    case EEXIST:
      return 80;
    case EINVAL:
      return 87;
    case ENOSPC:
      return 112;
    case ENAMETOOLONG:
      return 206;
    case EFBIG:
      return 223;
    default:
      // An errno without its own case still gives a nonzero code, so a failure cannot pass for
      // success.
      return 31;  // general failure
  }
}

int VlnCopyFile(const std::string& source, const std::string& target) {
  std::error_code ec;
  fs::copy_file(NativePath(source), NativePath(target), fs::copy_options::overwrite_existing, ec);
  return ec ? 101 : 0;
}

int VlnEraseFile(const std::string& name) {
  fs::path p = NativePath(name);
  std::error_code ec;
  // This test has to come first: on POSIX, std::remove would delete an empty directory.
  if (fs::is_directory(p, ec)) return 5;
  // The outcome in ec is ignored on purpose of the result: for a missing file this fails too, and
  // std::remove then supplies the errno to report.
  fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
  if (std::remove(p.c_str()) != 0) return IoResultFromErrno(errno);
  return 0;
}

int VlnMediaTypeOfFile(std::string_view name) {
  std::string ext = VlnUpperCaseStr(VlnSplitFileName(name).extension);
  if (ext == ".BMP" || ext == ".DIB") return 1;
  if (ext == ".PCX") return 2;
  if (ext == ".WAV") return 3;
  if (ext == ".WMF" || ext == ".EMF") return 4;
  if (ext == ".GIF") return 5;
  if (ext == ".JPG" || ext == ".JPEG") return 6;
  return 0;
}

bool VlnIsPlainFile(const std::string& name) {
  std::error_code ec;
  fs::file_status st = fs::status(NativePath(name), ec);
  return !ec && fs::exists(st) && !fs::is_directory(st);
}

FileNameParts VlnSplitFileName(std::string_view name) {
  FileNameParts parts;
  size_t start = 0;
  for (size_t i = name.size(); i > 0; --i) {
    // i is one past the delimiter found, so the directory part keeps it: "a/b.c" gives start 2.
    if (IsDelimiter(name[i - 1])) {
      start = i;
      break;
    }
  }
  parts.directory = std::string(name.substr(0, start));
  std::string_view file = name.substr(start);
  // Searched in the file part only, so the dot in "dir.d/file" starts no extension.
  size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) {
    parts.baseName = std::string(file);
  } else {
    parts.baseName = std::string(file.substr(0, dot));
    parts.extension = std::string(file.substr(dot, 16));
  }
  return parts;
}

std::string VlnExpandFileNameShort(const std::string& name) {
  std::error_code ec;
  // Works on the text of the path: the file need not exist, and ".." drops the preceding part
  // without following links.
  fs::path p = fs::absolute(NativePath(name), ec);
  if (ec) p = NativePath(name);
  return hvUtf8ToAnsi(p.lexically_normal().string());
}

std::string VlnChangeDirAndExt(std::string_view directory, std::string_view fileName, std::string_view extension) {
  return WithTrailingDelimiter(directory) + VlnSplitFileName(fileName).baseName + std::string(extension);
}

std::string VlnJoinFileName(std::string_view directory, std::string_view name, std::string_view extension) {
  return WithTrailingDelimiter(directory) + std::string(name) + std::string(extension);
}

int VlnSetTextFileAttr(const std::string& name, uint32_t attributes) {
  std::error_code ec;
  fs::path p = NativePath(name);
  // Setting and clearing are not inverse: mode 0664 becomes 0444 with the bit and then 0644
  // without it.
  if (attributes & 0x01)
    fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove, ec);
  else
    fs::permissions(p, fs::perms::owner_write, fs::perm_options::add, ec);
  return ec ? -3 : 0;
}
