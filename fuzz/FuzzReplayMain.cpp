// The fuzz targets in one program, for builds without libFuzzer: each
// target's entry is renamed at compile time and listed in a generated
// table.  "vln_fuzz_replay <target> <file or folder>..." feeds the files to
// that target, so a finding can be replayed under any of the checkers.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/FuzzReplayTargets.h"

namespace {

int Replay(FuzzTargetEntry entry, const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", file.c_str());
    return 1;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  entry(bytes.data(), bytes.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <target> <file or folder>...\ntargets:", argv[0]);
    for (const FuzzTarget& target : kFuzzTargets) std::fprintf(stderr, " %s", target.name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  FuzzTargetEntry entry = nullptr;
  for (const FuzzTarget& target : kFuzzTargets)
    if (std::strcmp(target.name, argv[1]) == 0) entry = target.entry;
  if (!entry) {
    std::fprintf(stderr, "no fuzz target %s\n", argv[1]);
    return 2;
  }
  int failures = 0;
  for (int i = 2; i < argc; ++i) {
    const std::filesystem::path path(argv[i]);
    if (std::filesystem::is_directory(path)) {
      for (const auto& file : std::filesystem::directory_iterator(path))
        if (file.is_regular_file()) failures += Replay(entry, file.path());
    } else {
      failures += Replay(entry, path);
    }
  }
  return failures == 0 ? 0 : 1;
}
