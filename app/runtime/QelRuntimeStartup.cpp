#include "app/runtime/QelRuntimeStartup.h"

#include "engine/api/VlnEngineApi.h"

TQelRuntimeStartup::TQelRuntimeStartup() {
  VlnStartEngineInterface();
  steps_.push_back("EngineInterface");
  // The components, the picture rules with the graphic factory and the
  // language's host hooks join here as they come.
}

TQelRuntimeStartup::~TQelRuntimeStartup() { VlnEndEngineInterface(); }
