// The database context: the set of record accessors, at most one per table
// slot, that expressions of the language and of SQL read, with one of them
// the current table.  Also here: the calculation and condition classes that
// evaluate an expression in a context, saving and restoring a context on a
// value stack around nested evaluations, and releasing the locks of a list
// of tables.
//
// Invariants:
// - The context owns its accessors: they are freed with it, by RemoveTable
//   and FreeAccessors, unless Clear forgot them first.
// - Entries 0..count-1 of the order are the slots that have accessors, in
//   the order they were added; entries from count on are 0 or stale.
// - A save and its restore pair up on the same stack with the same accessors
//   present; the accessors keep their state on the session's own stack.
// - A context is used by the thread that evaluates; it takes no lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/relations/relation/VlnCalculation.h"
#include "engine/relations/session/VlnKeptSession.h"
#include "engine/session/VlnTableSet.h"
#include "foundation/hvObject.h"

class TVlnAccessor;
class TVlnLocalSession;
class TVlnServices;
class TVlnStack;
struct TVlnVariant;

constexpr int kVlnContextSlots = 254;
using TVlnContextOrder = std::array<uint16_t, kVlnContextSlots>;

class TVlnDbContext : public TObject {
 public:
  // Empty.  The session's own context is session-owned: the session adds and
  // removes its accessors.
  TVlnDbContext(TVlnLocalSession* session, bool sessionOwned);
  // Not session-owned, with the accessor added.
  TVlnDbContext(TVlnLocalSession* session, TVlnAccessor* accessor);
  // Frees the accessors still held.
  ~TVlnDbContext() override;
  TVlnDbContext(const TVlnDbContext&) = delete;
  TVlnDbContext& operator=(const TVlnDbContext&) = delete;

  // Takes ownership; stored under the accessor's slot and appended to the
  // order; the first one becomes the current table.
  void AddAccessor(TVlnAccessor* accessor);
  // Takes the slot out of the order and frees its accessor.
  void RemoveTable(int slot);
  // Forgets every accessor without freeing it; the current table stays.
  void Clear();
  // Frees every accessor; count and current table 0.
  void FreeAccessors();
  // A new accessor of that name, on its first record, for every slot the
  // session's own context has one for; then the current table is the slot.
  void CreateAccessors(int currentSlot, const std::string& name);

  TVlnAccessor* GetAccessor(int slot) const;
  // Of the i-th table of the order (0-based); nullptr outside 0..count-1.
  TVlnAccessor* GetAccessorAt(int i) const;
  TVlnAccessor* GetCurrentAccessor() const { return GetAccessor(currentTable_); }
  // The slots of the first count entries of the order.
  void GetTableSet(TVlnTableSet& set) const;
  // The position of the slot in the order, or the count when absent.
  int IndexOfTable(int slot) const;
  // Replaces the order; the count stays.
  void SetOrder(const TVlnContextOrder& order) { order_ = order; }
  const TVlnContextOrder& GetOrder() const { return order_; }
  void SetCurrentTable(int slot) { currentTable_ = static_cast<uint16_t>(slot); }
  int GetCurrentTable() const { return currentTable_; }
  int Count() const { return count_; }
  TVlnLocalSession* Session() const { return session_; }
  bool IsSessionOwned() const { return sessionOwned_; }

  // A column "name" or "table.name" among the context's tables; with
  // lookThroughSources, a column of any open table is found as the source
  // of a column of a context table.  1 found (column and slot set), 0 not.
  int FindColumn(const std::string& text, bool lookThroughSources, int& column, int& slot);

 private:
  TVlnLocalSession* session_;
  bool sessionOwned_;
  std::array<TVlnAccessor*, kVlnContextSlots> accessors_{};  // slot s at s - 1
  TVlnContextOrder order_{};
  int32_t count_ = 0;
  uint16_t currentTable_ = 0;
};

// Pushes the current table, the order, each present accessor's state (slots
// 1 to 254) and the count.
void VlnSaveDbContext(TVlnDbContext& context, TVlnStack& stack);
// The exact reverse; the count popped is not put back.
void VlnRestoreDbContext(TVlnDbContext& context, TVlnStack& stack);

// Release the read (write) lock of every listed table in list order: a
// negative entry ends the list, 0 is skipped.  0.
int16_t VlnUnlockTableList(TVlnLocalSession* session, const TVlnSlotList& list);
int16_t VlnUnlockTableListForWrite(TVlnLocalSession* session, const TVlnSlotList& list);

// A calculation evaluated in a database context: the language's and SQL's
// calculations derive from it and supply Compile and Evaluate.
class TVlnContextCalculation : public TVlnCalculation {
 public:
  using TVlnCalculation::TVlnCalculation;

  // Compiles with the slot as the context's current table (restored
  // afterwards, also on failure); the slot becomes TableSlot.
  void Prepare(int16_t tableSlot) override;
  // The record stands in the slot's accessor for the evaluation; the
  // accessor's own buffer is back afterwards, also on failure.
  void Calculate(int16_t tableSlot, uint8_t* record, TVlnVariant& value) override;
  // The solver's current context, or the session's when there is no solver.
  virtual TVlnDbContext* GetDbContext();
  virtual void Compile(TVlnDbContext* context) = 0;
  virtual void Evaluate(TVlnDbContext* context, TVlnVariant& value) = 0;

 private:
  // Calculated once per record: the session's context without the session
  // list's lock each time.
  TVlnKeptSession session_;
};

// A condition evaluated in a database context.
class TVlnContextCondition : public TVlnCondition {
 public:
  using TVlnCondition::TVlnCondition;

  void Prepare(int16_t tableSlot) override;
  // On the accessors as they stand.
  bool Test() override;
  // The record stands in the slot's accessor for the evaluation, as for a
  // calculation.
  bool TestRecord(int16_t tableSlot, uint8_t* record) override;
  virtual TVlnDbContext* GetDbContext();
  virtual void Compile(TVlnDbContext* context) = 0;
  virtual bool Evaluate(TVlnDbContext* context) = 0;

 private:
  TVlnKeptSession session_;
};

// The context the solver of the services evaluates in, else the context of
// the services' session; nullptr when neither exists.
TVlnDbContext* VlnCurrentDbContext(TVlnServices* services);
// The same with the session looked up through the holder.
TVlnDbContext* VlnCurrentDbContext(TVlnServices* services, const TVlnKeptSession& session);
