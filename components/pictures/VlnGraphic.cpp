// The registered graphic factory (see VlnGraphic.h).
#include "components/pictures/VlnGraphic.h"

#include <atomic>

namespace {
std::atomic<TVlnGraphicFactory*> registered{nullptr};
}  // namespace

void VlnSetGraphicFactory(TVlnGraphicFactory* factory) { registered.store(factory); }
TVlnGraphicFactory* VlnGraphicFactory() { return registered.load(); }
