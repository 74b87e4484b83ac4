// vln_bind: makes a runtime executable for one project by writing the
// bound project block into a copy of the runtime.
//
//   vln_bind [--project NAME] [--mode N] [--password TEXT] [--key N] RUNTIME OUTPUT
//
// The block follows a marker at the start of the runtime's data section
// ".vlnbound".  Exit code 0, or 1 with the reason.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>

#include "app/shell/model/QelBoundBlock.h"
#include "app/runtime/QelBoundMarker.h"

namespace {

std::string ReadAll(const std::string& path) {
  // A runtime with its debug information runs to hundreds of megabytes: read
  // it in one piece, not character by character.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::string bytes(static_cast<size_t>(in.tellg()), '\0');
  in.seekg(0);
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) throw std::runtime_error("cannot read " + path);
  return bytes;
}

// The file offset of the ELF64 section of that name, or npos.
size_t SectionOffset(const std::string& file, const std::string& wanted) {
  auto u16 = [&](size_t at) { return at + 2 <= file.size() ? static_cast<size_t>(static_cast<uint8_t>(file[at]) | static_cast<uint8_t>(file[at + 1]) << 8) : 0; };
  auto u64 = [&](size_t at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | (at + i < file.size() ? static_cast<uint8_t>(file[at + i]) : 0);
    return static_cast<size_t>(v);
  };
  if (file.size() < 64 || file.compare(0, 4, "\x7f" "ELF") != 0 || file[4] != 2 || file[5] != 1) return std::string::npos;
  const size_t table = u64(0x28), entrySize = u16(0x3A), count = u16(0x3C), namesIndex = u16(0x3E);
  if (entrySize < 64 || table + count * entrySize > file.size() || namesIndex >= count) return std::string::npos;
  const size_t names = u64(table + namesIndex * entrySize + 0x18);
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = table + i * entrySize;
    const size_t nameAt = names + (u16(entry) | u16(entry + 2) << 16);
    if (nameAt >= file.size()) continue;
    if (std::string(file.c_str() + nameAt) == wanted) return u64(entry + 0x18);
  }
  return std::string::npos;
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
    const size_t at = SectionOffset(bytes, ".vlnbound");
    if (at == std::string::npos || bytes.compare(at, marker.size(), marker) != 0)
      throw std::runtime_error(runtime + " holds no bound block");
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
