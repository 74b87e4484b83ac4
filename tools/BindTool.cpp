// vln_bind: makes a runtime executable for one project by writing the
// bound project block into a copy of the runtime.
//
//   vln_bind [--project NAME] [--mode N] [--password TEXT] [--key N] RUNTIME OUTPUT
//
// The block follows a marker in its own data section of the runtime; the
// marker must occur exactly once.  Exit code 0, or 1 with the reason.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "app/shell/model/QelBoundBlock.h"
#include "app/runtime/QelBoundMarker.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int Usage() {
  std::fprintf(stderr, "usage: vln_bind [--project NAME] [--mode N] [--password TEXT] [--key N] RUNTIME OUTPUT\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  TQelBoundBlock block;
  std::string runtime, output;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--project" && hasValue) {
      block.ProjectFileName = argv[++i];
    } else if (arg == "--mode" && hasValue) {
      block.UserMode = static_cast<int16_t>(std::atoi(argv[++i]));
    } else if (arg == "--password" && hasValue) {
      block.Password = argv[++i];
    } else if (arg == "--key" && hasValue) {
      block.Key = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (!arg.empty() && arg[0] != '-' && runtime.empty()) {
      runtime = arg;
    } else if (!arg.empty() && arg[0] != '-' && output.empty()) {
      output = arg;
    } else {
      return Usage();
    }
  }
  if (runtime.empty() || output.empty()) return Usage();
  try {
    std::string bytes = ReadAll(runtime);
    const std::string marker(kQelBoundMarker, kQelBoundMarkerSize);
    const size_t at = bytes.find(marker);
    if (at == std::string::npos || bytes.find(marker, at + 1) != std::string::npos)
      throw std::runtime_error(runtime + " holds no single bound block");
    const size_t start = at + kQelBoundMarkerSize;
    if (start + kQelBoundBlockSize > bytes.size()) throw std::runtime_error(runtime + " is cut short");
    block.Encode(reinterpret_cast<uint8_t*>(bytes.data() + start), VLN_BIND_MASK);
    const std::string temporary = output + ".tmp";
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      if (!out.flush()) throw std::runtime_error("cannot write " + temporary);
    }
    if (chmod(temporary.c_str(), 0755) != 0 || std::rename(temporary.c_str(), output.c_str()) != 0)
      throw std::runtime_error("cannot write " + output);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vln_bind: %s\n", e.what());
    return 1;
  }
  return 0;
}
