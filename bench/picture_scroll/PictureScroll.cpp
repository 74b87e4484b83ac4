// Scrolling a table of pictures under a bound image control, per kind of
// picture (BMP, GIF, JPEG, PCX, a wave sound): the time per record and the
// process's peak memory while scrolling.  Runs offscreen on a database in a
// temporary folder.  Sizes from the environment: VLN_PICTURE_ROWS records
// (default 100; the full run is 10000) of about VLN_PICTURE_BYTES bytes
// each (default 262144; the full run is 1048576).  The pictures are made by
// netpbm's tools from noise, so each kind has its own encoder's bytes.
#include <QApplication>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "app/forms/controls/QelImage.h"
#include "app/ui/QelGraphicFactory.h"
#include "bench/process_memory/ProcessMemory.h"
#include "components/base/DataSource.h"
#include "components/database/VlnDatabase.h"
#include "components/pictures/VlnBlobProvider.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"

namespace {

long EnvNumber(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtol(text, nullptr, 10) : fallback;
}

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A noise picture of about the given number of pixels through the tool.
std::string Netpbm(const std::filesystem::path& folder, const char* tool, long bytes) {
  // 256 colours: one byte a pixel in BMP and PCX.
  const int side = std::max(8, static_cast<int>(std::sqrt(static_cast<double>(bytes))));
  const std::filesystem::path ppm = folder / "noise.ppm", out = folder / (std::string("out.") + tool);
  {
    std::ofstream file(ppm, std::ios::binary);
    file << "P6 " << side << " " << side << " 255\n";
    std::mt19937 random(7);
    // Few colours, so that GIF and PCX (256 colours) take the picture.
    for (long i = 0; i < static_cast<long>(side) * side; ++i) {
      const int colour = static_cast<int>(random() % 200);
      file.put(static_cast<char>(colour)).put(static_cast<char>(255 - colour)).put(static_cast<char>(colour / 2));
    }
  }
  const std::string command = std::string(tool) + " " + ppm.string() + " > " + out.string() + " 2>/dev/null";
  if (std::system(command.c_str()) != 0) return std::string();
  return ReadAll(out);
}

std::string Wave(long bytes) {
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  const auto size = static_cast<uint32_t>(bytes);
  std::string samples(size, '\0');
  for (uint32_t i = 0; i < size; ++i) samples[i] = static_cast<char>(128 + 100 * std::sin(i / 10.0));
  return "RIFF" + u32(36 + size) + "WAVEfmt " + u32(16) + std::string("\x01\x00\x01\x00", 4) + u32(22050) +
         u32(22050) + std::string("\x01\x00\x08\x00", 4) + "data" + u32(size) + samples;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const long rows = EnvNumber("VLN_PICTURE_ROWS", 100);
  const long bytes = EnvNumber("VLN_PICTURE_BYTES", 262144);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("vln-picture-scroll-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  QelInstallGraphicFactory();
  VlnRegisterStartupImageFormats();
  VlnStartEngineInterface();

  std::printf("%-6s %10s %8s %14s %14s\n", "kind", "bytes", "records", "ms per record", "peak KiB");
  const std::pair<const char*, std::string> kinds[] = {
      {"BMP", Netpbm(folder, "ppmtobmp", bytes)},  {"GIF", Netpbm(folder, "pamtogif", bytes)},
      {"JPEG", Netpbm(folder, "pnmtojpeg", bytes)}, {"PCX", Netpbm(folder, "ppmtopcx", bytes)},
      {"WAV", Wave(bytes)},
  };
  int n = 0;
  for (const auto& [kind, content] : kinds) {
    if (content.empty()) {
      std::printf("%-6s netpbm missing\n", kind);
      continue;
    }
    // A database per kind, removed after it: the full run's tables are
    // ten gigabytes each.
    const std::string path = (folder / ("db" + std::to_string(++n))).string();
    const int32_t maker = VlnCreateSession(path.c_str());
    if (VlnCreateDatabase(maker, 0, path.c_str(), 0, 1, nullptr) != 0) return 1;
    VlnFreeSession(maker);
    TVlnDatabase database;
    database.SetDatabaseName("Db");
    database.SetLocation(path);
    database.SetConnected(true);
    VlnDataSet::TVlnTable table;
    table.SetDatabaseName("Db");
    table.SetTableName("Bilder");
    table.SetTableLevel(5);
    table.FieldDefsVln().Add("Nr", dtInteger, false, 0);
    table.FieldDefsVln().Add("Bild", dtBlob, false, 0);
    table.CreateTable();
    table.Open();
    for (long r = 0; r < rows; ++r) {
      table.Append();
      table.FieldByName("Nr")->SetAsInteger(r);
      std::unique_ptr<ThvStream> blob(table.CreateBlobStream(*table.FieldByName("Bild"), bmWrite));
      blob->WriteBuffer(content.data(), static_cast<int32_t>(content.size()));
      blob.reset();
      table.Post();
    }
    table.First();
    TDataSource source;
    source.SetDataSet(&table);
    {
      TQelImage image({nullptr, nullptr, &source, false});
      image.SetDataField("Bild");
      image.resize(320, 240);
      ProcessMemory::ResetPeak();
      const auto start = std::chrono::steady_clock::now();
      long seen = 0;
      for (table.First(); !table.Eof(); table.Next()) ++seen;
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      std::printf("%-6s %10zu %8ld %14.3f %14lld\n", kind, content.size(), seen, seen > 0 ? ms / seen : 0.0,
                  static_cast<long long>(ProcessMemory::PeakKiB()));
    }
    source.SetDataSet(nullptr);
    table.Close();
    database.SetConnected(false);
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  VlnEndEngineInterface();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
