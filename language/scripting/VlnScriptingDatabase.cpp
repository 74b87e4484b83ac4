// The registry of database components (see VlnScriptingDatabase.h).
#include "language/scripting/VlnScriptingDatabase.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "foundation/VlnCollation.h"

namespace {

// Keeps one process-wide list of database pointers in registration order and answers lookups by
// name or index. Each access goes through one recursive mutex, so a walker that already holds it
// can call these functions again. The list stores bare pointers and does not own them; the base
// destructor takes its object out.
std::recursive_mutex& RegistryLock() {
  static std::recursive_mutex lock;
  return lock;
}

std::vector<TVlnScriptingDatabase*>& Registry() {
  static std::vector<TVlnScriptingDatabase*> databases;
  return databases;
}

}  // namespace

TVlnScriptingDatabase::~TVlnScriptingDatabase() { VlnUnregisterDatabase(this); }

void VlnRegisterDatabase(TVlnScriptingDatabase* database) {
  std::lock_guard<std::recursive_mutex> guard(RegistryLock());
  // Null and already registered pointers are ignored, so one unregister call removes a database
  // completely.
  if (database != nullptr && std::find(Registry().begin(), Registry().end(), database) == Registry().end())
    Registry().push_back(database);
}

void VlnUnregisterDatabase(TVlnScriptingDatabase* database) {
  std::lock_guard<std::recursive_mutex> guard(RegistryLock());
  // An unknown pointer leaves the list unchanged, so unregistering twice is harmless.
  Registry().erase(std::remove(Registry().begin(), Registry().end(), database), Registry().end());
}

TVlnScriptingDatabase* VlnFindDatabase(const std::string& name) {
  std::lock_guard<std::recursive_mutex> guard(RegistryLock());
  // When two databases share a name, the one registered first is found.
  for (TVlnScriptingDatabase* database : Registry())
    if (VlnCompareShortStr(database->DatabaseName(), name) == 0) return database;
  return nullptr;
}

std::recursive_mutex& VlnDatabaseListLock() { return RegistryLock(); }

int VlnDatabaseCount() {
  std::lock_guard<std::recursive_mutex> guard(RegistryLock());
  return static_cast<int>(Registry().size());
}

TVlnScriptingDatabase* VlnRegisteredDatabaseAt(int index) {
  std::lock_guard<std::recursive_mutex> guard(RegistryLock());
  // The bounds are checked at each call, because the list may have shrunk since the walker asked
  // for the count.
  if (index < 0 || static_cast<size_t>(index) >= Registry().size()) return nullptr;
  return Registry()[static_cast<size_t>(index)];
}
