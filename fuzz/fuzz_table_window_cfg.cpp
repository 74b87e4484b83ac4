// Table-window entries of window configuration files (.cfg) from arbitrary
// bytes, applied to table windows over a small generated table: each is
// restored or reported, never a crash or a leak (see TableWindowCfgFuzz.h).
// The windows need the desktop layers, so only builds with them have this
// target; the process holds one offscreen application and one database.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/forms/window/testsupport/TableWindowCfgFuzz.h"
#include "fuzz/DataWindowFuzzEnvironment.h"

namespace {

std::unique_ptr<TQelTableWindow> OpenTableWindow(const TQelFormConfiguration* entry) {
  auto window = std::make_unique<TQelTableWindow>();
  window->ElementName = "Kunden";
  window->Caption = "Kunden";
  window->SetTable(TDataWindowFuzzEnvironment::NewTable("Kunden"));
  window->SetScripting(&DataWindowFuzzEnvironment().Scripting());
  window->OpenDataSets();
  window->show();
  window->ApplyConfiguration(entry);
  window->Open();
  return window;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  DataWindowFuzzEnvironment();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!table_window_cfg_fuzz::Run(bytes, OpenTableWindow)) std::abort();
  return 0;
}
