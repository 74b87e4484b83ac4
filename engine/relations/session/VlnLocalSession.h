// The local session: the engine's connection to one database on this
// machine, either a directory of table files or one single-file database
// (a compound file, ".vlnd").
//
// The session owns its services object (from Start to Stop), its table slots
// 1 to 254 with the relations in them, its database context with one
// "Session_Default" accessor per occupied slot, a critical section and,
// while a database is open, the unlock thread.
//
// Implemented in two files:
//   VlnLocalSession.cpp       start and stop, opening, closing and creating
//                             databases, the control file, the system tables
//                             sys_UserTables and sys_UserColumns, table paths;
//   VlnLocalSessionSlots.cpp  table slots, finding tables by name, opening
//                             and closing tables, link bindings;
//   VlnLocalSessionLinks.cpp  compiling one side of a link condition for the
//                             link model (engine/relations/link/);
//   VlnLocalSessionTransactions.cpp  the transaction over all tables, its
//                             all-or-nothing commit, lock lists and sets;
//   VlnLocalSessionIntegrity.cpp  foreign-key rules across tables;
//   VlnLocalSessionCopy.cpp   column pairing and copying records.
//
// Invariants:
// - While a slot s is occupied, its relation (number s), its entry in the
//   process-wide relation list, its bit in the open-slot set and its
//   "Session_Default" accessor in the database context exist together;
//   ReleaseSlot removes all four.
// - Slots change only under the critical section, which the unlock thread
//   holds for each of its passes; every other operation runs on the thread
//   that owns the session.  Nothing that looks a session up in the session
//   list (an accessor) runs under that section: the list stops a session
//   while holding its own lock.
// - The unlock thread exists only while a database is open, and it is
//   stopped and joined before any table is closed.
// - With system tables, sys_UserTables occupies slot 1 and sys_UserColumns
//   slot 2.
//
// Statuses are 16-bit: a slot (> 0), 0, or -n for engine error n, recorded in
// the services object first.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnColumns.h"
#include "engine/session/VlnSession.h"
#include "engine/session/VlnTableSet.h"
#include "foundation/hvCriticalSection.h"
#include "foundation/hvObjectList.h"

class ThvFileSystem;
class TVlnAccessor;
class TVlnAdlModel;
class TVlnCoder;
class TVlnDbContext;
class TVlnForeignKeyDef;
class TVlnRelation;
class TVlnServices;
class TVlnSolver;
class TVlnTable;
class TVlnUnlockThread;
class TVlnLockFile;

// The four right bits of an open-flag word.
constexpr uint16_t kVlnOpenRights = 0x000F;

// Database kinds kept in the services object.
constexpr uint8_t kVlnDirectoryDatabase = 0;
constexpr uint8_t kVlnSingleFileDatabase = 1;

constexpr uint32_t kVlnDefaultCacheShare = 40960;

// The name of the accessor each occupied slot has in the session's context.
inline constexpr const char* kVlnSessionDefaultAccessor = "Session_Default";

// The text of a directory database's control file (60 characters, no line
// end).
inline constexpr const char* kVlnControlFileText = "VorlaneDB database control file for directory-based database";

inline constexpr const char* kVlnSysUserTables = "sys_UserTables";
inline constexpr const char* kVlnSysUserColumns = "sys_UserColumns";

// Progress of a copy: called with (done, total); an answer of 1 cancels it.
using TVlnCopyProgress = std::function<int(int32_t done, int32_t total)>;

// Asked between statements of a running program: true when the user asked
// to break it.  The host decides how it finds out (a key press, a button).
using TVlnBreakCallback = std::function<bool()>;

// One entry of a column-reference list: a relation handle cut to its byte
// and a column number.
// A check constraint handed to table creation: its name and condition.
struct TVlnCheckSpec {
  std::string name;
  std::u16string condition;
};
using TVlnCheckSpecList = std::vector<TVlnCheckSpec>;

struct TVlnColumnRef {
  uint8_t handle = 0;
  int16_t column = 0;
};

class TVlnLocalSession : public TVlnSession {
 public:
  // Critical section, slot list (256 entries), database context; empty
  // open-slot set, cache share 40960, break allowed.  No services yet.
  TVlnLocalSession();
  // Stops the session when Stop was not called.
  ~TVlnLocalSession() override;
  TVlnLocalSession(const TVlnLocalSession&) = delete;
  TVlnLocalSession& operator=(const TVlnLocalSession&) = delete;

  // ================================================================================
  // Start, databases and system tables (VlnLocalSession.cpp)
  // ================================================================================

  // The services object holds a database file system.
  bool IsActive() override;
  // Services for the number with the table lookups bound to this session, a
  // connection id that is never 0, log off.  0.
  int16_t Start(uint16_t sessionNumber) override;
  // Closes the database and frees every part of the session.
  void Stop() override;
  bool IsLocal() const override { return true; }

  void SetDatabasePath(const std::string& location) {
    location_ = location;
    // The kept answer about child rules was of the database at the old place.
    childRuleMemo_.valid = false;
  }
  const std::string& DatabasePath() const { return location_; }

  // 0, -37 (location missing, compound file not openable) or the error of
  // opening the system tables.
  int16_t OpenDatabase();
  // Stops the unlock thread before any table is closed.  The session is
  // closed whatever fails on the way: 0, or -3 when a file system could not
  // write what it held at its close (recorded with the file's name).
  int16_t CloseDatabase();
  // File systems, language variables, coder and solver of the services
  // object; the services object itself stays.  0, or -3 when a file system
  // could not write what it held at its close (recorded with its name).
  int16_t ReleaseServices();
  // kind 1: single file (".vlnd" appended when the location has no
  // extension); any other kind: a directory.  0 or -54.  Raises Exception on
  // a session with an open database.
  int16_t CreateDatabase(int kind, const std::u16string& location, const std::u16string& password,
                         uint8_t encryptionMethod, bool createSystemTables);
  bool IsSingleFileDatabase();
  // Appends the relation names of the database's tables.
  void GetTableNames(std::vector<std::string>& names);
  uint16_t GetSessionNumber() const;
  char GetDecimalSeparator() const;
  TVlnCoder* GetCoder() const;
  TVlnSolver* GetSolver() const;
  // The password of a table opened or created without one.
  std::u16string GetDefaultPassword();
  // The method of a table created without one: sys_UserTables' when the
  // database has system tables, else 1 (none).
  uint8_t GetEncryptionMethod();
  // The full path of a table name in this database; ".dat" when the name
  // has no extension.
  std::string TablePath(const std::string& name);
  // True when the user asked to break: the abort flag, else the host's break
  // callback; false without one.
  bool UserBreak();
  void SetBreakCallback(TVlnBreakCallback callback) { breakCallback_ = std::move(callback); }

  // System-table upkeep (only with system tables).
  void RegisterTable(TVlnRelation* table);
  int16_t OpenAndRegisterTable(const std::string& name, bool repair, uint16_t openMode, const std::u16string& password);
  bool IsRegisteredTable(const std::string& name);
  void UnregisterRelation(TVlnRelation* relation);
  void RenameRegisteredTable(const std::string& oldName, const std::string& newName);

  // ================================================================================
  // Table slots, opening and closing tables (VlnLocalSessionSlots.cpp)
  // ================================================================================

  void Lock() { lock_.Enter(); }
  void Unlock() { lock_.Leave(); }

  // nullptr for a free slot and outside the slot list.
  TVlnRelation* GetRelation(int slot) const;
  bool IsTableOpen(int slot) const { return GetRelation(slot) != nullptr; }
  // Counts every table placed in or taken out of a slot: a relation found
  // in a slot is still the slot's while the count stays the same.
  const uint64_t& SlotChanges() const { return slotChanges_; }
  // Occupied and its files open.
  bool IsSlotOpen(int slot) const;
  // The slot's "Session_Default" accessor.
  TVlnAccessor* GetAccessor(int slot) const;
  // The lowest free slot 1..254, 0 when all are taken.
  int FreeSlot() const;
  int FirstFreeSlot() const { return FreeSlot(); }
  // The highest occupied slot 1..254, 0 when none.
  int HighestSlot() const;
  // Slots whose handle names an open relation in the relation list.
  int CountRelations() const;
  int32_t GetRelationHandle(int slot) const;
  static int SlotOfHandle(int32_t handle) { return handle & 0xFF; }
  void GetOpenSlotSet(TVlnTableSet& set) const;
  bool AreSlotsOpen(const TVlnTableSet& set) const;

  // The slot of the open table with that relation name (any case), or a
  // value below 1.  A name with a directory finds only a table in that
  // directory; a name without extension also finds a link table.
  int FindTable(const std::string& name);
  TVlnRelation* FindRelation(const std::string& name);
  // A column reference "column" or "table.column" among the slots of the
  // set; true when found.
  bool FindColumn(const std::string& text, const TVlnTableSet& set, int& column, int& slot);
  // The first count + 1 entries all name open relations and columns.
  bool AreColumnRefsValid(const TVlnColumnRef* refs, int count);

  // The slot changes under the session lock.  PlaceRelation takes ownership
  // and frees what the slot held; ReleaseSlot frees the slot's accessor
  // (before taking the lock) and the relation.
  void PlaceRelation(int slot, TVlnRelation* relation);
  void ReleaseSlot(int slot);
  // Registers a relation someone else opened; takes ownership.  The slot,
  // or -94 (the relation then stays the caller's).
  int16_t AddRelation(TVlnRelation* relation);

  // The slot or a negative status; the parameter reserved has no effect.
  int16_t OpenTable(const std::string& name, const std::u16string& password, uint16_t openFlags, bool openRelated,
                    int32_t reserved, bool repair, bool keepFlags);
  // An open table's slot, else OpenTable with the read-only retry and the
  // password callback loop.
  int16_t EnsureTableOpen(const std::string& name, const std::u16string& password, uint16_t openFlags, bool openRelated,
                          bool keepWriteMode);
  // Opens the link tables of the slot's relation columns; 0 or the first
  // failure.
  int16_t OpenRelationTables(int slot);
  // Wraps the relation (not owned) under a name in a free slot; the slot or
  // a negative status.
  int16_t OpenVirtualRelation(const std::string& name, TVlnRelation* relation);

  void BindRelationCallbacks(TVlnRelation* relation);
  // Binds every check constraint; engine errors of single ones are
  // swallowed.
  void PrepareChecks(TVlnRelation* relation);
  // Link and relation column bindings of the occupied slots from firstSlot.
  void BindLinkColumns(int firstSlot);

  // 0, or -175 while something else of this session still uses the slot.
  int16_t CanClose(int slot);
  // 0, -175 (still in use), or the failure of the table's own close (the
  // slot is released all the same when asked).
  int16_t CloseTable(int slot, bool closeRelated, bool releaseSlot);
  // Slots that cannot be closed stay open.  0, or the first failure of a
  // table's own close.
  int16_t CloseTableSet(const TVlnTableSet& set);
  void CloseIdleTables(bool onlyTemporary, bool includeSystemTables);
  // Deletes a temporary table's files (and those of all its link tables
  // when asked) and releases its slot; 0 or a negative status.
  int16_t DropTable(int slot, bool withLinkTables);

  // ================================================================================
  // Transactions and lock sets (VlnLocalSessionTransactions.cpp)
  // ================================================================================

  // 0, or -183 when one runs already (it keeps running).
  int16_t StartTransaction();
  // Commit or rollback of every table's journal, all or nothing, then the
  // transaction's write locks are given back.  0 without a transaction;
  // -170 (recorded) while a table holds a read lock or more than the
  // transaction's write lock: the transaction then keeps running.
  int16_t EndTransaction(bool commit);
  bool InTransaction() const;
  // Read (or write) locks on the slots of a list ended by a negative entry
  // (0 entries skipped, at most 254); when one fails, the locks taken by
  // this call are given back and the failure returned.
  int16_t LockTableList(const int16_t* list);
  int16_t LockTableListForWrite(const int16_t* list);
  // The same with read locks over a set in ascending order.
  int16_t LockTableSet(const TVlnTableSet& set);
  int16_t UnlockTableSet(const TVlnTableSet& set);
  // The absolute path of the commit mark with that id beside the database.
  std::string CommitMarkPath(const std::string& id);
  // Deletes the commit marks of this database that no table needs any more
  // (left by a session that died while finishing a commit).
  void RemoveStaleCommitMarks();
  // Whether a commit link on the database names the mark (by its name).
  bool AnyCommitLinkNames(const std::string& mark);

  // ================================================================================
  // Foreign-key rules across tables (VlnLocalSessionIntegrity.cpp)
  // ================================================================================

  // The hooks through which an engine table asks for the rules below.
  void BindIntegrityCallbacks(TVlnRelation* relation);
  // The child record's parent row exists: 0, -6 (an index of the rule is
  // missing) or -179; errors recorded.
  int16_t CheckRelationRule(TVlnRelation* child, TVlnForeignKeyDef* rule, const uint8_t* record);
  // Before a parent row is deleted (before = true): every reject rule of
  // every child table of the database, -180 when a child row refers to
  // the row.  After it: every cascade rule deletes the child rows.  0 or a
  // negative status with the error recorded under the rule's name.
  int16_t CheckDeleteIntegrity(TVlnRelation* parent, int32_t unused, bool before, const uint8_t* record);
  // The same around a change of a parent row whose key changed; a cascade
  // rewrites the child rows' foreign-key columns.
  int16_t CheckUpdateIntegrity(TVlnRelation* parent, const uint8_t* newRecord, bool before, const uint8_t* oldRecord);
  // Around the rows of one write statement, which holds its table's write
  // lock: the database's tables are looked at for rules once, not for every
  // row (a table that could refer to the rows cannot gain such rows while
  // the lock stands).  Holds nest.
  void HoldRuleCatalog();
  void ReleaseRuleCatalog();
  // While the catalog is held: no rule of any table refers to the parent,
  // as found by an integrity check of one of its rows in this hold. False
  // when not known (no such check yet, or tables came or went since).
  bool KnownWithoutChildRules(TVlnRelation* parent) const;

  // ================================================================================
  // Column pairing and copying records (VlnLocalSessionCopy.cpp)
  // ================================================================================

  // Whether a value of the source column may be copied into the target
  // column (by type groups: same group, text into link, relation or memo
  // columns, text to and from numbers and times, timestamps to and from
  // dates and times, floats to and from integers).
  bool TypesCompatible(int sourceSlot, int sourceColumn, int targetSlot, int targetColumn);
  bool IsLinkPair(int sourceSlot, int targetSlot, int sourceColumn, int targetColumn);
  bool IsMemoTextPair(int sourceSlot, int targetSlot, int sourceColumn, int targetColumn);
  // Every target column (record-id columns only when asked) with a source
  // column of the same name and a compatible type, in target order.
  void MatchColumnsByName(int sourceSlot, int targetSlot, bool includeRecordId, TVlnColumnPairList& pairs);
  // Copies every source record that satisfies the condition (empty: all)
  // into the target through the pairs; duplicates of a unique key are
  // skipped.  The number inserted, 0 when cancelled (what was inserted
  // stays), or a negative status.
  int32_t CopyRecords(int sourceSlot, int targetSlot, const TVlnCopyProgress& progress, const std::u16string& condition,
                      const TVlnColumnPairList& pairs);

  // ================================================================================
  // Link conditions (VlnLocalSessionLinks.cpp)
  // ================================================================================

  // Compiles side 1 (left of "=") or 2 of a link text "$table[fields]=
  // $table[fields]" into the table's slot and a key descriptor.  0, -54 (no
  // "="), -2 (no "[" or "]"), -58 (table not open) or the field list's
  // compile error; errors recorded except -2.
  int16_t CompileKeyAssignment(int side, const std::u16string& text, TVlnShortKeyDescriptor& descriptor, int& slot);
  // The session's link model; nullptr after Stop.
  TVlnAdlModel* LinkModel() const { return linkModel_.get(); }

  // ================================================================================
  // Creating, restructuring, renaming and deleting tables
  // (engine/relations/schema/)
  // ================================================================================

  // Table files from column specifications (sizes in the capacity field,
  // the type text of a record id its table key); link tables beside it when
  // asked.  level outside 1..5 is 5; method 0 takes the session's method and
  // default password.  0 or a negative status (recorded, see the .cpp).
  int16_t CreateTable(const std::string& path, const std::string& languageDriver, TVlnRelation* source,
                      bool createLinkTables, TVlnNamedDefs* candidateKeys, const TVlnCheckSpecList* checks,
                      TVlnNamedDefs* foreignKeys, const TVlnFieldSpecList& columns, int32_t capacity, int16_t level,
                      const std::u16string& password, uint8_t encryptionMethod);
  // prefix + "_" + 8 random letters in the temporary directory, opened and
  // marked temporary: the slot, or a negative status (-60 when it cannot be
  // opened).
  int16_t CreateTemporaryTable(const std::string& prefix, const TVlnFieldSpecList& columns);
  int16_t CreateTableLike(int sourceSlot, const std::string& path, int16_t level, int32_t startValue);
  // The slot of a new check-result table filled by the slot's relation (0:
  // every occupied slot's); 0 for a free slot; or a negative status.
  int16_t CreateCheckResults(int slot);
  // Rebuilds the slot's table with the new columns (each specification's
  // column number names the old column it comes from, 0 for a new one),
  // copying every record; the table in the slot is the new one afterwards.
  // On failure the old table stays, open in its slot with its flags.
  int16_t AlterTable(int slot, const std::string& languageDriver, const TVlnCopyProgress& progress,
                     TVlnNamedDefs* candidateKeys, const TVlnCheckSpecList* checks, TVlnNamedDefs* foreignKeys,
                     const TVlnFieldSpecList& columns, int32_t capacity, int16_t level, const std::u16string& password,
                     uint8_t encryptionMethod);
  // Opens again the relation a slot still holds after CloseTable without
  // release, with the link tables of its relation columns that have slots.
  int16_t ReopenTable(int slot, bool openRelated, bool repair);
  // mode 0: no link tables, 1: all, 2: those of relation columns whose
  // number is not kept.  The table is closed and its files deleted.
  int16_t DeleteTable(const std::string& name, const std::u16string& password, int mode,
                      const std::vector<int16_t>& keep);
  // -155 for a relation that is no engine table, -103 when it is not open
  // exclusively (neither recorded).
  int16_t DropTable(int slot, int mode, bool releaseSlot, const std::vector<int16_t>& keep);
  int16_t RenameTable(const std::string& oldName, const std::string& newName, const std::u16string& password);

  // ================================================================================
  // State
  // ================================================================================

  TVlnServices* Services() const { return services_.get(); }
  TVlnDbContext* DbContext() const { return dbContext_.get(); }
  bool HasSystemTables() const { return hasSystemTables_; }
  // Only while a database is open.
  TVlnUnlockThread* GetUnlockThread() const { return unlockThread_.get(); }
  // Set directly by the engine interface before OpenDatabase.
  std::u16string PasswordText;
  bool Exclusive = false;
  bool ReadOnly = false;
  bool NoLockFileForReadOnly = false;
  bool WriteThrough = false;
  uint32_t CacheShare = kVlnDefaultCacheShare;

  // Set by the language; the abort flag also by long operations.
  std::atomic<bool> StopRequest{false};
  std::atomic<bool> AbortFlag{false};
  std::atomic<bool> BreakAllowed{true};

 private:
  // --- helpers of VlnLocalSession.cpp ---
  void StopUnlockThread();
  int16_t ForceCloseRemainingTables();
  int16_t OpenSystemTables();
  void OpenListedTables();
  std::string ResolveStoredTablePath(const std::string& path);
  void WriteControlFile();
  // Reads the records in record order until visit answers false.
  void ForEachRecord(TVlnRelation& relation, const std::function<bool(int32_t, const uint8_t*)>& visit);
  void DeleteMatching(TVlnRelation& relation, const std::function<bool(const uint8_t*)>& matches, bool firstOnly);
  // Creates a table file from columns (name, type, size, flags) through the
  // engine table's create path; 0 or a negative status.
  struct SystemColumn {
    const char* name;
    uint8_t type;
    int16_t size;
    uint8_t flags;
  };
  int16_t CreateSystemTable(const std::string& name, const SystemColumn* columns, int count, int32_t capacity,
                            const std::u16string& password, uint8_t encryptionMethod);

  // --- helpers of VlnLocalSessionSlots.cpp ---
  // The lowest free slot, after closing idle tables (temporary ones first
  // when asked) if none is free; -94 recorded when none can be had.
  int16_t ClaimFreeSlot(bool temporaryFirst);
  // The slot of the table a link column names ("@": its own table).
  int SlotOfNamedTable(const std::string& name, int ownSlot);
  // The slot, 0 when the relation name is open in another directory, -1
  // when it is not open.
  int FindRelationName(const std::string& relationName, const std::string& givenName);
  uint8_t LinkColumnIndex(TVlnRelation& relation, int column);
  void AddDefaultAccessor(int slot, bool moveFirst);
  int16_t PasswordLoop(const std::string& name, uint16_t openFlags, bool openRelated, int16_t result);

  // --- helpers of VlnLocalSessionTransactions.cpp ---
  int16_t CommitTables(const std::vector<TVlnTable*>& tables);
  int16_t RollbackTables(const std::vector<TVlnTable*>& tables);
  // "" for a directory database, "<base name>!" for a single-file one.
  std::string CommitMarkPrefix();
  int16_t LockSlots(const std::vector<int>& slots, bool write);

  // --- helpers of VlnLocalSessionIntegrity.cpp ---
  struct TChildRule {
    int slot;                 // the child table
    TVlnForeignKeyDef* rule;  // one of its foreign keys to the parent
    int childIndex;           // its index over the rule's columns
  };
  // One parent change between its before and after checks.
  struct TIntegrityFrame {
    TVlnRelation* parent = nullptr;
    bool ownTransaction = false;  // started for the cascade
    std::vector<int> opened;      // tables opened for the check
    std::vector<TChildRule> rules;
  };
  // The rules of every child table of the database (closed ones opened and
  // added to opened).  0 or a negative status; -1 (error 1 naming the
  // table's file) when a table that refers to the parent, or may do so,
  // cannot be read or opened.
  int16_t CollectChildRules(TVlnRelation* parent, std::vector<TChildRule>& rules, std::vector<int>& opened);
  // A row of the parent needs no integrity frame: no rule refers to it and
  // no frame of the same parent is open.
  bool NeedsNoIntegrityFrame(TVlnRelation* parent) const;
  // What the session knows of the foreign keys of its database's tables.
  struct TCatalogEntry {
    std::string name;                  // as listed
    std::string mark;                  // the file's change mark when its rules were read
    bool read = false;                 // parents holds its rules
    std::vector<std::string> parents;  // relation names of the parent tables of its foreign keys
    std::u16string password;           // the one its rules were read with, when the session had none
  };
  // The database's change mark: empty when it cannot tell whether tables
  // came, went or were rebuilt.
  std::string DatabaseChangeMark();
  // The database's tables anew, unless its change mark is the one the
  // catalog holds under; an entry whose file did not change keeps its rules.
  void RefreshRuleCatalog();
  // Reads an entry's rules from its header (password: the session's, then
  // the password callback's; another process's exclusive use waited for
  // within the lock time-out); 0 or a negative status.
  int16_t ReadCatalogEntry(TCatalogEntry& entry);
  // The rules of a table being closed, kept for the next check.
  void RememberRules(TVlnTable& table);
  // Runs an open of a table again while another process's exclusive use
  // (or restructure) refuses it, until the lock time-out.
  int16_t WaitingForOthers(const std::function<int16_t()>& attempt);
  // Records error 1 with the table's file name; -1.
  int16_t TableUnreadable(const std::string& name);
  int16_t BeginIntegrityFrame(TVlnRelation* parent, const std::vector<TChildRule>& rules, std::vector<int>& opened,
                              bool cascades);
  // Commits or rolls back the frame's own transaction and closes what it
  // opened; result, or the commit's failure.
  int16_t EndIntegrityFrame(TVlnRelation* parent, bool succeeded, int16_t result);
  int16_t RejectIfReferenced(TVlnRelation* parent, const TChildRule& rule, const uint8_t* record);
  int16_t CascadeDelete(TVlnRelation* parent, const TChildRule& rule, const uint8_t* record);
  int16_t CascadeUpdate(TVlnRelation* parent, const TChildRule& rule, const uint8_t* newRecord,
                        const uint8_t* oldRecord);

  // --- helpers of engine/relations/schema/ ---
  // Steps 3 to 11 of a restructure; the new table's slot in newSlot.
  int16_t BuildRestructured(int slot, const std::string& languageDriver, const TVlnCopyProgress& progress,
                            TVlnNamedDefs* candidateKeys, const TVlnCheckSpecList* checks, TVlnNamedDefs* foreignKeys,
                            const TVlnFieldSpecList& columns, int32_t capacity, int16_t level,
                            const std::u16string& password, uint8_t encryptionMethod, const std::string& tempPath,
                            int16_t& newSlot, std::vector<int16_t>& keptRelationColumns,
                            std::unique_ptr<TVlnLockFile>& holder);
  // Deletes the link tables a restructure of the table named in its build
  // note and the table does not use, then the note.
  void DeleteNotedLinkTables(TVlnTable& table);
  bool creatingInternally_ = false;  // the restructure's own temporary names are allowed
  // The table path CreateTemporaryTable is making and opening (its related
  // tables, if any, are not transient).
  std::string transientPath_;

  // --- fields ---
  std::string location_;
  bool hasSystemTables_ = false;
  std::unique_ptr<TVlnServices> services_;
  ThvObjectList slots_{true};
  std::unique_ptr<TVlnDbContext> dbContext_;
  mutable ThvCriticalSection lock_;
  std::unique_ptr<TVlnUnlockThread> unlockThread_;
  TVlnTableSet openSlots_;
  TVlnBreakCallback breakCallback_;
  bool cacheShareAdded_ = false;
  std::unique_ptr<TVlnAdlModel> linkModel_;
  std::vector<TIntegrityFrame> integrityFrames_;
  std::map<std::string, TCatalogEntry> childCatalog_;  // by upper-case relation name
  std::string catalogMark_;                            // the database mark the list holds under
  std::string catalogLocation_;                        // the database the catalog is of
  // Upper-case parent name -> the upper-case names of the entries that
  // refer to it; rebuilt when an entry's rules change.
  std::map<std::string, std::vector<std::string>> childrenOf_;
  bool childrenStale_ = true;
  int ruleCatalogHolds_ = 0;
  bool ruleCatalogLooked_ = false;  // looked at since the first hold
  // Counts every table placed in or taken out of a slot.
  uint64_t slotChanges_ = 0;
  // While the catalog is held: the children's rules found for one parent,
  // good as long as no table came or went (their indexes are looked up
  // anew at each use).  Made only for the catalog of location_, and
  // forgotten whenever location_ changes, so that a valid memo is one of
  // the database at location_.
  struct TChildRuleMemo {
    TVlnRelation* parent = nullptr;
    uint64_t slotChanges = 0;
    std::vector<TChildRule> rules;
    bool valid = false;
  };
  TChildRuleMemo childRuleMemo_;
};

// The local session registered under the number; nullptr when there is
// none; EInvalidCast when that session is not a local one.
TVlnLocalSession* VlnGetLocalSession(int sessionNumber);

// Whether the table file exists ( ".dat" added when the name has no
// extension), asked of the file system that holds the name.
bool VlnTableFileExists(TVlnLocalSession* session, const std::string& fileName);

// Both file names give the same relation name (exact compare).
bool VlnSameRelationName(const std::string& a, const std::string& b);

// The handle names an open relation and the column is 1..its column count.
bool VlnIsValidColumnRef(int32_t handle, int column);
