// File-name and file helpers of the engine layers.
//
// Names are 8-bit (Windows-1252) texts as the engine holds them.  "/" is the
// path delimiter and "\" is accepted as one too, so names written for the
// other platform still split and open; on disk a name becomes UTF-8 with
// every "\" turned into "/".  Failures come back as Windows-style I/O result
// codes (2 not found, 3 path not found, 5 access denied, ...), the numbers
// the engine compares against.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The on-disk form of an engine file name: UTF-8, "\" as "/".
std::string NativeFileName(std::string_view name);
// The I/O result code for an errno value (0 for 0).
int32_t IoResultFromErrno(int err);

// Copies, overwriting an existing target: 0, or 101 on any failure.
int VlnCopyFile(const std::string& source, const std::string& target);
// Makes the file writable, then deletes it: 0 or the I/O result.  A
// directory is not deleted (5).
int VlnEraseFile(const std::string& name);

// The picture and sound content codes of blob fields, by the extension:
// .BMP/.DIB 1, .PCX 2, .WAV 3, .WMF/.EMF 4, .GIF 5, .JPG/.JPEG 6, else 0.
int VlnMediaTypeOfFile(std::string_view name);
// The file exists and is no directory.
bool VlnIsPlainFile(const std::string& name);

struct FileNameParts {
  std::string directory;  // with its trailing delimiter; empty without one
  std::string baseName;
  std::string extension;  // from the last "." on, dot included, at most 16 characters
};
FileNameParts VlnSplitFileName(std::string_view name);
// The full path: made absolute against the current directory, "." and ".."
// resolved; "/" as delimiter.
std::string VlnExpandFileNameShort(const std::string& name);
// directory + delimiter + base name of fileName + extension.
std::string VlnChangeDirAndExt(std::string_view directory, std::string_view fileName, std::string_view extension);
// directory + delimiter + name + extension.  An empty directory adds no
// delimiter: the name stays relative.
std::string VlnJoinFileName(std::string_view directory, std::string_view name, std::string_view extension);

// Attribute bit 0x01 (read-only) removes every write permission; without it
// the owner may write.  0, or -3 when the attributes cannot be set.
int VlnSetTextFileAttr(const std::string& name, uint32_t attributes);
