// Fixtures for engine-table tests: one session's services on a database in
// a temporary directory, wired as the local session wires them, and helpers
// that create a table from a short column list and open it.
//
//   TableTestDatabase db;                       // directory database, session 1
//   ASSERT_EQ(db.CreateTable("Orders", {{"Id", kTypeRecordId, 1}, {"Name", kTypeString, 20}}), 0);
//   auto table = db.OpenTable("Orders");        // all rights, lock file
//   ...
//   ASSERT_EQ(AppendNamed(*table, "Anna"), 1);
//   ASSERT_EQ(db.Reopen(*table, kOpenInsert), 0);
//
// Kinds of databases:
// - TableTestDatabase(): a new directory database that is removed with the
//   object.  The database and directory file system is an OS file system
//   rooted at the directory; the session's own OS file system (lock files)
//   is another one.
// - TableTestDatabase::SingleFile("Shop"): a single-file database Shop.vlnd
//   in a new temporary directory; tables are "\<name>.dat" inside it.
// - TableTestDatabase::New(singleFile, "Shop"): one of the two above.
// - TableTestDatabase(other, n): a second session of the same process on the
//   same database; it shares the database file system (so both sessions'
//   tables share the page manager's cached tiles, as two sessions of one
//   process do) but has its own services, session id and lock-file slots.
// - TableTestDatabase(directory, n) / TableTestDatabase(path, n, singleFile):
//   for a forked child: the existing database with file systems of its own
//   (a child must not use storages its parent opened); nothing is removed.
//
// Every session gets a fresh random session id.  Nothing here registers
// calculation or full-text factories.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnServices.h"
#include "engine/storage/hvFileSystem.h"
#include "foundation/testsupport/TempDir.h"

class ThvCompoundFileIntf;

// One column as the session hands it to the data file (AddField): size is a
// string's length, a float's decimals, a time's precision or a record id's
// start value; spec is the enumeration values ("a,b") or the linked table.
struct TestColumn {
  TestColumn(std::string name, int type, int32_t size = 0, uint32_t flags = 0, std::u16string spec = {},
             std::u16string expression = {})
      : name(std::move(name)), type(type), size(size), flags(flags), spec(std::move(spec)),
        expression(std::move(expression)) {}

  std::string name;
  int type;
  int32_t size;
  uint32_t flags;
  std::u16string spec;
  std::u16string expression;
};

// A candidate key: fields as "A,B"; an empty name gets the system name.
struct TestKey {
  std::string name;
  std::string fields;
  bool primary = false;
};

// A user index made through the open table after the create.
struct TestIndex {
  std::string name;
  std::u16string definition;
  bool unique = false;
};

struct TestTableSpec {
  std::vector<TestColumn> columns;
  int16_t level = 5;
  std::vector<TestKey> keys;
  // Column names of the table key (the sys_Id index of a table with an
  // auto-number column).
  std::vector<std::string> tableKey;
  std::vector<TestIndex> indexes;
  // Check constraints: name and condition text.
  std::vector<std::pair<std::string, std::u16string>> checks;
  // Foreign keys handed in at create (cloned).
  TVlnNamedDefs* foreignKeys = nullptr;
  std::u16string password;
  TVlnEncryptionMethod method = temNone;
  int32_t capacity = 0;  // 0: the data file's default
  // Set before the create: the session's mark for a unique table key.
  bool uniqueTableKey = false;
};

// Appends a record whose column "Name" holds name and, when memo is not
// empty, whose memo column "Notiz" holds memo; the new record number or the
// status.
int32_t AppendNamed(TVlnTable& table, const std::string& name, const std::string& memo = std::string());
// The text of a string column of record n; "<unreadable>" when the record
// cannot be read.
std::string StringOf(TVlnTable& table, int32_t n, const std::string& column = "Name");

class TableTestDatabase {
 public:
  explicit TableTestDatabase(uint16_t sessionNumber = 1);
  TableTestDatabase(TableTestDatabase& sameProcess, uint16_t sessionNumber);
  // An existing database (directory, or the path of a .vlnd file).
  TableTestDatabase(const std::string& location, uint16_t sessionNumber, bool singleFile = false);
  static std::unique_ptr<TableTestDatabase> SingleFile(const std::string& baseName = "Shop",
                                                       uint16_t sessionNumber = 1);
  // A new database of either kind: single file (named baseName) or directory.
  static std::unique_ptr<TableTestDatabase> New(bool singleFile, const std::string& baseName = "Shop");
  ~TableTestDatabase();
  TableTestDatabase(const TableTestDatabase&) = delete;
  TableTestDatabase& operator=(const TableTestDatabase&) = delete;

  TVlnServices& Services() { return *services_; }
  ThvFileSystem& DatabaseFileSystem() { return *databaseFs_; }
  bool IsSingleFile() const { return singleFile_; }
  // The operating-system directory: the database directory, or the one that
  // holds the compound file; with a trailing "/".
  const std::string& Directory() const { return directory_; }
  // The location handed to a forked child: the directory, or the .vlnd path.
  const std::string& Location() const { return location_; }
  // The table's path as the session resolves it ("<dir>/<name><ext>", or
  // "\<name><ext>" in a single-file database).
  std::string TablePath(const std::string& name, const std::string& extension = ".dat") const;
  // Sorted names of the files in the operating-system directory.
  std::vector<std::string> DirectoryFiles() const;
  // Sorted names of the files inside the compound file (single file only).
  std::vector<std::string> InnerFiles();

  // A table object for that name with the path set, not opened.
  std::unique_ptr<TVlnTable> NewTable(const std::string& name, const std::string& extension = ".dat");
  // Creates the table's files and leaves them closed; 0 or the status.
  // spec.indexes are not made here (see CreateAndOpen).
  int16_t CreateTable(const std::string& name, const TestTableSpec& spec, const std::string& extension = ".dat");
  int16_t CreateTable(const std::string& name, const std::vector<TestColumn>& columns) {
    TestTableSpec spec;
    spec.columns = columns;
    return CreateTable(name, spec);
  }
  // Opens the table; a failure is reported to the test and gives nullptr.
  std::unique_ptr<TVlnTable> OpenTable(const std::string& name, uint16_t openFlags = 15, int32_t mode = 0,
                                       const std::u16string& password = std::u16string(),
                                       const std::string& extension = ".dat");
  // CreateTable, OpenTable with all rights, then every index it lists.
  std::unique_ptr<TVlnTable> CreateAndOpen(const std::string& name, const TestTableSpec& spec,
                                           uint16_t openFlags = 15);
  // Closes the table and opens it again with other flags; the open status.
  int16_t Reopen(TVlnTable& table, uint16_t openFlags, int32_t mode = 0);

 private:
  struct Unattached {};
  explicit TableTestDatabase(Unattached) {}
  void SetUpServices(uint16_t sessionNumber);
  void AttachDirectory(const std::string& directory);
  void AttachCompound(const std::string& path);

  std::optional<TempDir> tempDir_;
  std::string directory_;
  std::string location_;
  bool singleFile_ = false;
  std::unique_ptr<TVlnServices> services_;
  std::shared_ptr<ThvFileSystem> databaseFs_;
  std::unique_ptr<ThvFileSystem> directoryFs_;
};
