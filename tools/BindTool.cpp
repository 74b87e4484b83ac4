// vln_bind: makes a runtime executable for one project by writing the
// bound project block into a copy of the runtime.
//
//   vln_bind [--project NAME] [--mode N] [--password TEXT] [--key N] RUNTIME OUTPUT
//
// The block follows a marker at the start of the runtime's data section
// ".vlnbound".  Exit code 0, or 1 with the reason.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "app/shell/model/QelBoundBlock.h"
#include "app/runtime/QelBoundMarker.h"

namespace {

// Reads bytes of the runtime at a file offset; a read past its end gives
// fewer bytes, which the callers take for a damaged file.
std::string ReadAt(std::ifstream& in, size_t at, size_t size) {
  std::string bytes(size, '\0');
  in.clear();
  in.seekg(static_cast<std::streamoff>(at));
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return bytes;
}

uint64_t Little(const std::string& bytes, size_t at, int width) {
  uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i)
    v = v << 8 | (at + i < bytes.size() ? static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]) : 0);
  return v;
}

// The file offset of the ELF64 section of that name, or npos.  Only the
// header and the section tables are read: a runtime with its debug
// information runs to hundreds of megabytes.
size_t SectionOffset(std::ifstream& in, const std::string& wanted) {
  const std::string header = ReadAt(in, 0, 64);
  if (header.size() < 64 ||
      header.compare(0, 4,
                     "\x7f"
                     "ELF") != 0 ||
      header[4] != 2 || header[5] != 1)
    return std::string::npos;
  const size_t table = Little(header, 0x28, 8), entrySize = Little(header, 0x3A, 2), count = Little(header, 0x3C, 2),
               namesIndex = Little(header, 0x3E, 2);
  if (entrySize < 64 || namesIndex >= count) return std::string::npos;
  const std::string entries = ReadAt(in, table, count * entrySize);
  if (entries.size() < count * entrySize) return std::string::npos;
  const size_t namesEntry = namesIndex * entrySize;
  const std::string names = ReadAt(in, Little(entries, namesEntry + 0x18, 8), Little(entries, namesEntry + 0x20, 8));
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = i * entrySize;
    const size_t nameAt = Little(entries, entry, 4);
    if (nameAt >= names.size()) continue;
    if (std::string(names.c_str() + nameAt) == wanted) return Little(entries, entry + 0x18, 8);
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
    std::ifstream in(runtime, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + runtime);
    const std::string marker(kQelBoundMarker, kQelBoundMarkerSize);
    const size_t at = SectionOffset(in, ".vlnbound");
    if (at == std::string::npos || ReadAt(in, at, marker.size()) != marker)
      throw std::runtime_error(runtime + " holds no bound block");
    const size_t start = at + kQelBoundMarkerSize;
    std::string blockBytes = ReadAt(in, start, kQelBoundBlockSize);
    if (blockBytes.size() < kQelBoundBlockSize) throw std::runtime_error(runtime + " is cut short");
    block.Encode(reinterpret_cast<uint8_t*>(blockBytes.data()), VLN_BIND_MASK);
    // The copy is the kernel's; only the block is written over it.
    const std::string temporary = output + ".tmp";
    std::error_code copyError;
    std::filesystem::copy_file(runtime, temporary, std::filesystem::copy_options::overwrite_existing, copyError);
    if (copyError) throw std::runtime_error("cannot write " + temporary);
    {
      std::fstream out(temporary, std::ios::binary | std::ios::in | std::ios::out);
      out.seekp(static_cast<std::streamoff>(start));
      out.write(blockBytes.data(), static_cast<std::streamsize>(blockBytes.size()));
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
