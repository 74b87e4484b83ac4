// What the scripting components need of the data-access layer: a database
// component found by its name, with the number of the engine session it
// opened, and the table components of a window, each with its engine
// cursor, its current record and its unsaved edits.
//
// Invariants: a database is found while it is registered; it unregisters
// itself before it is destroyed.  Names compare case-insensitively.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

class TVlnScriptingDatabase {
 public:
  TVlnScriptingDatabase() = default;
  virtual ~TVlnScriptingDatabase();
  TVlnScriptingDatabase(const TVlnScriptingDatabase&) = delete;
  TVlnScriptingDatabase& operator=(const TVlnScriptingDatabase&) = delete;

  virtual std::string DatabaseName() const = 0;
  virtual bool Connected() const = 0;
  // The number of the engine session the database opened.
  virtual int32_t SessionHandle() const = 0;
};

// Databases are found by name while registered.
void VlnRegisterDatabase(TVlnScriptingDatabase* database);
void VlnUnregisterDatabase(TVlnScriptingDatabase* database);
// The database registered under that name (case-insensitive); nullptr when
// none.
TVlnScriptingDatabase* VlnFindDatabase(const std::string& name);
// The registry in the order of registration, for walks by index.  A walk
// that must see one unchanged list holds the registry's lock (re-entrant:
// the walker may look databases up again).
std::recursive_mutex& VlnDatabaseListLock();
int VlnDatabaseCount();
// nullptr outside the list.
TVlnScriptingDatabase* VlnRegisteredDatabaseAt(int index);

// A table component of the data-access layer.
class TVlnScriptingTable {
 public:
  virtual ~TVlnScriptingTable() = default;
  // The engine cursor handle; valid while the table is open.
  virtual int16_t CursorHandle() const = 0;
  // The physical number of the current record: 0 while inserting, -1 when
  // undefined.
  virtual int32_t CurrentRecordNo() const = 0;
  // Being edited or inserted: the active buffer holds unsaved changes.
  virtual bool Editing() const = 0;
  virtual const uint8_t* ActiveBuffer() const = 0;
  virtual int32_t RecordSize() const = 0;
};
