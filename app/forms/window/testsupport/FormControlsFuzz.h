// What the form-file fuzz target checks on a form it could read, where the
// desktop layers are built: a data window over a small table builds the
// form's controls (an element that cannot be built is reported, the rest
// are built), opens with them, and saves a form that reads and builds
// again.  Shared by the fuzz target and the test that replays its corpus.
#pragma once

#include <QApplication>

#include <functional>
#include <memory>
#include <string>

#include "app/forms/model/QelMask.h"
#include "app/forms/model/testsupport/ModelFilesFuzzing.h"
#include "app/forms/window/QelDataWindow.h"
#include "app/shell/model/QelFileBytes.h"

namespace form_controls_fuzz {

// A window over the table, set up as the frame sets one up, not loaded.
using TNewWindow = std::function<std::unique_ptr<TQelDataWindow>()>;

// Builds, opens and saves; false when a form that loaded breaks the window
// (an exception escapes where none may, or one that is no error of the
// system's) or the window saves a form that does not load and build.
// Opening may be refused with the system's error, as for a form naming a
// field its table lacks; the window then stays, as the frame keeps it.
// `folder` takes the window's form files.
inline bool BuildsControls(const TQelMask& mask, const TNewWindow& newWindow, const std::string& folder) {
  const std::string file = folder + "/Fuzz.frm";
  const std::string saved = folder + "/FuzzSaved.frm";
  try {
    QelSaveWholeFile(file, TQelFormFile::ToBytes(mask));
    {
      std::unique_ptr<TQelDataWindow> window = newWindow();
      window->LoadForm(file);
      try {
        window->OpenDataSets();
        window->Open();
      } catch (const Exception&) {
      }
      window->SaveFormFile(saved);
      window->CloseDataSets();
    }
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (model_files_fuzzing::FormFile(QelReadWholeFile(saved)) != model_files_fuzzing::Outcome::Loaded) return false;
    std::unique_ptr<TQelDataWindow> again = newWindow();
    again->LoadForm(saved);
  } catch (...) {
    return false;
  }
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return true;
}

}  // namespace form_controls_fuzz
