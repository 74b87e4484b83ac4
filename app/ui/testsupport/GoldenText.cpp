/*
 * Compares a text byte for byte with its golden file, or overwrites that file in update mode; both
 * ways use binary streams, so line ends are never translated.
 */
#include "app/ui/testsupport/GoldenText.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

std::string GoldenFolder() {
  const char* folder = std::getenv("VLN_GOLDEN_DIR");
  // The fallback is no real folder, but its name shows up in the failure message and tells what to
  // set.
  return folder && *folder ? folder : "VLN_GOLDEN_DIR-not-set";
}

::testing::AssertionResult MatchesGoldenText(const std::string& text, const std::string& name) {
  const std::string file = GoldenFolder() + "/" + name + ".txt";
  const char* update = std::getenv("VLN_UPDATE_GOLDENS");
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream(file, std::ios::binary) << text;
    return ::testing::AssertionSuccess();
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return ::testing::AssertionFailure() << "no golden " << file;
  std::stringstream golden;
  golden << in.rdbuf();
  if (golden.str() == text) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "differs from " << file << ":\n" << text;
}
