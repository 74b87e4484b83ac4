// Form files (.frm) from arbitrary bytes: loaded, written and loaded again,
// or refused with one of the form file's messages; a loaded form's menu,
// tool-bar and shortcut definitions also go through the menu designer's
// rules.  Where the desktop layers are built, a data window also builds,
// opens and saves the controls of each form that loads
// (app/forms/window/testsupport/FormControlsFuzz.h).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/designers/model/menu/testsupport/MenuDesignFuzz.h"
#include "app/forms/model/testsupport/ModelFilesFuzzing.h"
#if VLN_FUZZ_FORM_CONTROLS
#include "app/forms/window/testsupport/FormControlsFuzz.h"
#include "fuzz/DataWindowFuzzEnvironment.h"
#endif

namespace {

#if VLN_FUZZ_FORM_CONTROLS
std::unique_ptr<TQelDataWindow> NewWindow() {
  TDataWindowFuzzEnvironment& environment = DataWindowFuzzEnvironment();
  auto window = std::make_unique<TQelDataWindow>();
  window->FormClassName = "FormClass_Kunden_Fuzz";
  window->Caption = "Fuzz";
  window->SetTable(TDataWindowFuzzEnvironment::NewTable("Kunden"));
  window->SetScripting(&environment.Scripting());
  // A grid on a table of its own gets Kunden again; other tables are missing.
  window->OnGetTable = [](TQelDataWindow&, const std::string& name) -> VlnDataSet::TVlnTable* {
    return VlnUpperTableBaseName(name) == "KUNDEN" ? TDataWindowFuzzEnvironment::NewTable("Kunden").release() : nullptr;
  };
  return window;
}
#endif

bool AlsoLoaded(const TQelMask& mask) {
  if (!menu_design_fuzz::SavedTwiceAlike(mask)) return false;
#if VLN_FUZZ_FORM_CONTROLS
  if (!form_controls_fuzz::BuildsControls(mask, NewWindow, DataWindowFuzzEnvironment().Folder())) return false;
#endif
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (model_files_fuzzing::FormFile(bytes, AlsoLoaded) == model_files_fuzzing::Outcome::Broken) std::abort();
  return 0;
}
