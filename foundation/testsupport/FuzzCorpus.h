// The inputs of a fuzz target's corpus (fuzz/corpus/<target>/), for the
// tests that replay it in every build.  Inputs come in name order, so a
// failure repeats the same way; a missing corpus folder fails the test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "foundation/testsupport/SourceTree.h"

struct FuzzInput {
  std::string name;
  std::vector<uint8_t> bytes;
  std::string Text() const { return std::string(bytes.begin(), bytes.end()); }
};

inline std::vector<FuzzInput> ReadFuzzCorpus(const std::string& target) {
  namespace fs = std::filesystem;
  const fs::path folder = SourceRoot() / "fuzz" / "corpus" / target;
  std::vector<FuzzInput> inputs;
  if (!fs::is_directory(folder)) {
    ADD_FAILURE() << "no fuzz corpus at " << folder;
    return inputs;
  }
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    inputs.push_back({entry.path().filename().string(),
                      std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
  }
  std::sort(inputs.begin(), inputs.end(), [](const FuzzInput& a, const FuzzInput& b) { return a.name < b.name; });
  return inputs;
}

// One named input of the corpus (a hand-made seed a test also reads alone).
inline std::vector<uint8_t> ReadFuzzInput(const std::string& target, const std::string& name) {
  for (FuzzInput& input : ReadFuzzCorpus(target))
    if (input.name == name) return std::move(input.bytes);
  ADD_FAILURE() << "no input " << name << " in the fuzz corpus " << target;
  return {};
}
