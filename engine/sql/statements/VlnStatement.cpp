// The statement object: parsing into commands, the preparation sequence,
// and running the commands inside the statement's table locks.
#include "engine/sql/statements/VlnStatement.h"

#include <algorithm>
#include <array>

#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnServices.h"
#include "engine/sql/statements/VlnQuery.h"
#include "engine/sql/expressions/VlnSqlParser.h"
#include "engine/sql/statements/VlnSqlQuery.h"
#include "engine/sql/commands/VlnWriteCommand.h"

// Turns SQL text into a command list, readies it and runs it. Parse fills Commands, Prepare takes
// them through Init, the parameter visitor, Prepare and Check, and Execute gathers the slots they
// touch, locks them and runs the list. prepared_ ties the steps together: a Prepare that gets to
// its end sets it, Unprepare clears it, and Execute refuses without it.
TVlnStatement::~TVlnStatement() { Unprepare(); }

namespace {

// Empty text counts as blank too, because all_of over no characters is true.
bool IsBlank(const std::u16string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; });
}

// Gives every parameter and variable reference and every query the
// statement's parameter list.
class TVlnInitNodesVisitor : public TVlnSyntaxNodeVisitor {
 public:
  explicit TVlnInitNodesVisitor(TVlnSqlVariableList* list) : list_(list) {}
  bool Visit(TObject& node) override {
    if (auto* factor = dynamic_cast<TVlnSimpleFactor*>(&node))
      factor->SetVariableList(list_);
    else if (auto* query = dynamic_cast<TVlnSqlQuery*>(&node))
      query->SetVariables(list_);
    return true;
  }

 private:
  TVlnSqlVariableList* list_;
};

}  // namespace

// Unprepare comes before Clear so that the commands give up what they hold while they still exist.
// Blank text leaves an empty list and counts as success.
int TVlnStatement::Parse(const std::u16string& text) {
  Unprepare();
  Commands.Clear();
  ErrorRow = ErrorColumn = 0;
  if (IsBlank(text)) return 0;
  TSqlParser parser;
  parser.SourceText = text;
  try {
    // Each command is completed and added before the next one is parsed, so a syntax error in the
    // second statement leaves the first in Commands.
    for (auto node = parser.ParseFirstStatement(Session); node; node = parser.ParseNextStatement(Session)) {
      node->Complete();
      Commands.Add(Session, std::move(node));
    }
  } catch (const ESqlParser& e) {
    ErrorRow = e.Row;
    ErrorColumn = e.Column;
    if (Session && Session->Services())
      Session->Services()->SetErrorAt(e.ErrorNumber, e.Argument, true, e.LineText, e.LineColumn);
    return 197;
  }
  return 0;
}

int TVlnStatement::Prepare() {
  // The mode is copied here, so a later change of ResultMode reaches the queries only at the next
  // Prepare.
  for (int i = 0; i < Commands.Count(); ++i)
    if (auto* query = dynamic_cast<TVlnQuery*>(Commands.GetItem(i))) query->ResultMode = ResultMode;
  int result = Commands.Init();
  if (result >= 0) {
    // The commands keep a pointer to Parameters, not a copy. Parameters is declared before
    // Commands in the class and is therefore destroyed after them.
    TVlnInitNodesVisitor visitor(&Parameters);
    Commands.Accept(visitor);
    result = Commands.Prepare();
    if (result >= 0) result = Commands.Check();
  }
  if (result < 0) {
    Commands.Unprepare();
    return result;
  }
  prepared_ = true;
  return result;
}

namespace {

// A lock list: slots in order, ended by -1 when shorter than the maximum.
struct TVlnLockList {
  TVlnSlotList slots;
  size_t count = 0;
  TVlnLockList() { slots.fill(-1); }
  // With once set, adding 7, 3, 7 gives 7, 3, -1. Slots of 0 or below are left out, which also
  // keeps a -1 from ending the list early.
  void Add(int slot, bool once) {
    if (slot <= 0 || count >= kVlnContextSlots) return;
    if (once && std::find(slots.begin(), slots.begin() + static_cast<long>(count), slot) !=
                    slots.begin() + static_cast<long>(count))
      return;
    slots[count++] = static_cast<int16_t>(slot);
  }
};

}  // namespace

int TVlnStatement::Execute() {
  if (!prepared_) return -46;
  TVlnLockList readList, writeList;
  for (int i = 0; i < Commands.Count(); ++i) {
    if (auto* write = dynamic_cast<TVlnWriteCommand*>(Commands.GetItem(i))) {
      writeList.Add(write->BaseSlot(), true);
      // A table that a command both writes and reads can stand in both lists; duplicates are
      // dropped only within one list.
      write->CollectReadSlots([&](int slot) { readList.Add(slot, true); });
      continue;
    }
    auto* query = dynamic_cast<TVlnQuery*>(Commands.GetItem(i));
    if (!query || query->GetModel().IsCorrelated()) continue;
    query->CollectReadSlots([&](int slot) { readList.Add(slot, true); });
  }
  // This return releases nothing, so it relies on a refused call keeping no lock of its list. An
  // empty list is not passed on at all.
  if (writeList.count && Session->LockTableListForWrite(writeList.slots.data()) < 0) return -47;
  if (readList.count && Session->LockTableList(readList.slots.data()) < 0) {
    // The write locks were already granted and would otherwise stay held after the refusal.
    if (writeList.count) VlnUnlockTableListForWrite(Session, writeList.slots);
    return -47;
  }
  int result = 0;
  try {
    result = Commands.Execute();
  } catch (...) {
    if (readList.count) VlnUnlockTableList(Session, readList.slots);
    if (writeList.count) VlnUnlockTableListForWrite(Session, writeList.slots);
    throw;
  }
  if (readList.count) VlnUnlockTableList(Session, readList.slots);
  if (writeList.count) VlnUnlockTableListForWrite(Session, writeList.slots);
  return result < 0 ? -60 : result;
}

// Searches from the end, so of two SELECTs the second one counts, and write commands after it are
// passed over.
int TVlnStatement::GetQueryResult() const {
  for (int i = Commands.Count() - 1; i >= 0; --i)
    if (auto* query = dynamic_cast<TVlnQuery*>(Commands.GetItem(i))) return query->GetResultSlot();
  return 0;
}

// The commands stay in the list, so Prepare can follow without another Parse. Parse and the
// destructor also call this on statements that were never prepared.
void TVlnStatement::Unprepare() {
  Commands.Unprepare();
  prepared_ = false;
}
