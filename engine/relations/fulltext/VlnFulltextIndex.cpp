// The process-wide factory through which tables make full-text indexes.
// Registered at start-up; guarded so that a late registration never races a
// table that is making an index.
#include "engine/relations/fulltext/VlnFulltextIndex.h"

#include <mutex>

#include "engine/storage/VlnClientStorage.h"
#include "foundation/VlnErrors.h"

namespace {

std::mutex& FactoryLock() {
  static std::mutex lock;
  return lock;
}

TVlnFulltextIndexFactory& Factory() {
  static TVlnFulltextIndexFactory factory;
  return factory;
}

}  // namespace

void VlnRegisterFulltextIndexFactory(TVlnFulltextIndexFactory factory) {
  std::lock_guard<std::mutex> guard(FactoryLock());
  Factory() = std::move(factory);
}

std::unique_ptr<TVlnFulltextIndex> VlnCreateFulltextIndex(const std::string& name,
                                                          std::unique_ptr<TVlnClientStorage> storage) {
  TVlnFulltextIndexFactory factory;
  {
    std::lock_guard<std::mutex> guard(FactoryLock());
    factory = Factory();
  }
  if (!factory) VlnRaiseEngineError(vleNotSupported, name);
  return factory(name, std::move(storage));
}
