// The stored names of linked blob files that every reader of a linked
// value must resolve alike (the resolver itself, the data-set components,
// the language's blob functions), with the files they name made in a
// database folder: plain names, a sub-folder, "\" delimiters, an absolute
// name, ".." inside and leading out, symbolic links inside and leading
// out, a FIFO, a folder, a sparse file above the size limit, a missing
// file and no name.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/relations/relation/VlnLinkedFile.h"

struct LinkedFileCase {
  std::string stored;
  TVlnLinkedFileReason reason;
  std::string content;  // what reading it gives
};

// The folder beside the database folder that the cases lead out into.
inline std::string LinkedFileOutsideFolder(const std::string& folder) {
  const std::filesystem::path root(folder);
  return (root.parent_path() / (root.filename().string() + "-outside")).string();
}

// Removes what MakeLinkedFileCases made beside the folder.
inline void RemoveLinkedFileOutside(const std::string& folder) {
  std::error_code ec;
  std::filesystem::remove_all(LinkedFileOutsideFolder(folder), ec);
}

// Makes the files inside folder (the database's folder) and beside it;
// answers the cases.  folder must exist.
inline std::vector<LinkedFileCase> MakeLinkedFileCases(const std::string& folder) {
  namespace fs = std::filesystem;
  const fs::path root(folder);
  const fs::path outside(LinkedFileOutsideFolder(folder));
  fs::create_directories(root / "sub");
  fs::create_directories(outside);
  auto write = [](const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
  };
  write(root / "plain.bin", "plain");
  write(root / "sub" / "inner.bin", "inner");
  write(outside / "secret.bin", "secret");
  std::error_code ec;
  fs::create_symlink(outside / "secret.bin", root / "escape.bin", ec);
  fs::create_symlink("plain.bin", root / "alias.bin", ec);
  fs::create_directory_symlink(outside, root / "away", ec);
  ::mkfifo((root / "pipe").c_str(), 0600);
  {
    std::ofstream big(root / "big.bin", std::ios::binary);
  }
  fs::resize_file(root / "big.bin", static_cast<uintmax_t>(kVlnMaxLinkedFileSize) + 1);
  const std::string absolute = fs::canonical(root / "plain.bin").string();
  return {
      {"plain.bin", lfrFollowed, "plain"},
      {"sub/inner.bin", lfrFollowed, "inner"},
      {"sub\\inner.bin", lfrFollowed, "inner"},
      {"sub/../plain.bin", lfrFollowed, "plain"},
      {"alias.bin", lfrFollowed, "plain"},
      {absolute, lfrAbsolute, ""},
      {"../" + outside.filename().string() + "/secret.bin", lfrOutside, ""},
      {"sub/../../" + outside.filename().string() + "/secret.bin", lfrOutside, ""},
      {"escape.bin", lfrOutside, ""},
      {"away/secret.bin", lfrOutside, ""},
      {"pipe", lfrNotRegular, ""},
      {"sub", lfrNotRegular, ""},
      {"big.bin", lfrTooLarge, ""},
      {"missing.bin", lfrMissing, ""},
  };
}
