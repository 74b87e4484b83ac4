// ":System" members on tables; see VlnSystemTables.h.
#include "language/library/VlnSystemTables.h"

#include <algorithm>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/relation/VlnRelationList.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSolver.h"
#include "engine/session/VlnTableSet.h"
#include "foundation/hvCodePage.h"
#include "language/library/VlnLibraryFrame.h"
#include "language/library/VlnStatementRunner.h"
#include "language/scanner/UserStackBuilder.h"

namespace {

// Carries out table operations that a program calls by table number. The helpers walk from the
// services through the solver to its database context and on to the session; a missing link ends
// in nullptr, which the callers treat as no open table or as a session error. Table arguments
// become accessors of that context, and answers go into the frame's result slot, apart from the
// returned status. Tables opened here get a cursor in the context, and query results get a second
// accessor in TVlnSqlResults. Closing undoes this in reverse: accessors first, then the session's
// slot.
constexpr int kMaxSlot = 254;
// One below the highest slot number: OpenDB refuses when 253 tables are open, although slots run
// up to 254.
constexpr int kMaxOpenTables = 253;
constexpr int16_t kStatusTableNotOpen = -88;
constexpr int16_t kStatusTooManyTables = -94;
constexpr int16_t kStatusSessionError = -9999;
constexpr int16_t kStatusNoSqlEngine = -128;
constexpr const char* kSqlResultName = "OpenSql_Result";

TVlnDbContext* Context(TVlnServices* services) {
  TVlnSolver* solver = services ? services->Solver() : nullptr;
  return solver ? solver->GetDbContext() : nullptr;
}

// The session is reached through the context, so a null context also means a null session here.
TVlnLocalSession* Session(TVlnServices* services) {
  TVlnDbContext* context = Context(services);
  return context ? context->Session() : nullptr;
}

// The accessor of table argument i in the solver's context; nullptr when the
// table is not open there.
TVlnAccessor* TableArg(TVlnServices* services, TUserStackBuilder& frame, int i) {
  // The number stays 64 bits wide until the range check, so a large value is refused and not
  // narrowed into some valid slot.
  const int64_t slot = VlnFrameInteger(frame, i);
  TVlnDbContext* context = Context(services);
  if (!context || slot < 1 || slot > kMaxSlot) return nullptr;
  TVlnAccessor* accessor = context->GetAccessor(static_cast<int>(slot));
  return accessor && accessor->GetRelation() ? accessor : nullptr;
}

// A failed call answers the error the session recorded for it (else the
// operation's own negative status) and leaves its argument as the object's
// error text: the program's error names it and a try block can take it,
// where error 9999 would end the run as a stop does.
int16_t SessionFailure(TVlnServices* services, int16_t status, std::u16string& errorText) {
  // The recorded error wins over the status: with -5 recorded and status -3 the answer is -5, with
  // nothing recorded it is -3, and with neither negative it is -9999.
  errorText = services->ErrorArgument();
  const int16_t recorded = services->ErrorNumber();
  if (recorded < 0) return recorded;
  return status < 0 ? status : kStatusSessionError;
}

// The bookmark list's searches give a negative index when they find nothing; that becomes 0, which
// callers read as no mark.
int32_t MarkAt(TVlnBookmarkList& marks, int32_t index) { return index < 0 ? 0 : marks.GetItem(index); }

// The session's own context loses its accessor with the slot; another
// context, and a result's holder, give theirs up first, since an accessor
// must go before its relation.
int16_t CloseSlot(TVlnLocalSession& session, TVlnDbContext* context, TVlnSqlResults& results, int slot) {
  // A session-owned context is skipped because closing the slot in the session already removes its
  // accessor.
  if (context && !context->IsSessionOwned() && context->GetAccessor(slot)) context->RemoveTable(slot);
  results.Release(slot);
  return session.CloseTable(slot, false, true);
}

// The password text of OpenDB and DelTable: the password, then ";" and the
// code when there is one.
std::u16string PasswordText(TUserStackBuilder& frame, int passwordArg) {
  // Reads two neighbouring arguments, the password and its code. Password "abc" with code 12 gives
  // "abc;12", with code 0 just "abc"; an empty password with code 7 gives ";7".
  std::u16string password = VlnFrameText(frame, passwordArg);
  const int64_t code = VlnFrameInteger(frame, passwordArg + 1);
  if (code != 0) password += u";" + hvAnsiToWide(std::to_string(code));
  return password;
}

// An accessor of that name on the slot in the solver's context, unless the
// context has one there.
void AddCursor(TVlnServices& services, TVlnDbContext& context, int slot, const char* name) {
  // An accessor already on the slot is left alone, so its current record does not move; only a new
  // one is set to the first record.
  if (context.GetAccessor(slot)) return;
  auto* accessor = new TVlnAccessor(services.SessionNumber(), name, static_cast<uint16_t>(slot));
  accessor->First();
  context.AddAccessor(accessor);
}

}  // namespace

// Starts a walk over the marked records that NextMark continues; 0 means that the table is not
// open or has no mark.
int16_t VlnSystemFirstMark(TVlnServices* services, TUserStackBuilder& frame) {
  TVlnAccessor* a = TableArg(services, frame, 0);
  VlnFrameSetInteger(frame.Entry(0), a ? MarkAt(a->GetBookmarkList(), a->GetBookmarkList().FirstUsed()) : 0);
  return 0;
}

int16_t VlnSystemNextMark(TVlnServices* services, TUserStackBuilder& frame) {
  TVlnAccessor* a = TableArg(services, frame, 0);
  const int64_t record = VlnFrameInteger(frame, 1);
  int32_t next = 0;
  // The record must fit in 32 bits before the cast, or a larger number could match the mark of
  // another record.
  if (a && record > 0 && record <= INT32_MAX) {
    TVlnBookmarkList& marks = a->GetBookmarkList();
    // The walk goes on from the given record's own place in the list, so a record that is not
    // marked answers 0 and not the next mark after it.
    const int32_t at = marks.IndexOf(static_cast<int32_t>(record));
    if (at >= 0) next = MarkAt(marks, marks.NextUsed(at));
  }
  VlnFrameSetInteger(frame.Entry(0), next);
  return 0;
}

int16_t VlnSystemFileMode(TVlnServices* services, TUserStackBuilder& frame) {
  TVlnAccessor* a = TableArg(services, frame, 0);
  std::u16string letters;
  if (a) {
    // Each letter stands for a bit that is clear: flags 0 give "NELI", flags 5 give "EI", and
    // flags 15 give an empty text, the same answer as for a table that is not open.
    const uint16_t flags = a->GetRelation()->GetOpenFlags();
    if (!(flags & 1)) letters += u'N';
    if (!(flags & 2)) letters += u'E';
    if (!(flags & 4)) letters += u'L';
    if (!(flags & 8)) letters += u'I';
  }
  VlnFrameSetText(frame.Entry(0), letters);
  return 0;
}

int16_t VlnSystemTestField(TVlnServices* services, TUserStackBuilder& frame) {
  TVlnAccessor* a = TableArg(services, frame, 0);
  const int64_t column = VlnFrameInteger(frame, 1);
  int set = 0;
  // Columns count from 1, and ColumnCount() itself is a valid column.
  if (a && column >= 1 && column <= a->GetRelation()->ColumnCount()) {
    TVlnVariant v;
    // A failed read, a null value and a type not listed below all leave the answer at 0, as do the
    // number 0 and an empty string.
    if (a->GetFieldData(static_cast<int>(column), v) >= 0 && !VlnVarIsNull(v)) {
      if (v.VType == ValueType::Integer) set = v.Num != 0;
      else if (v.VType == ValueType::Float) set = VlnVarAsFloat(v) != 0;
      else if (v.VType == ValueType::String) set = !v.Str.empty();
    }
  }
  VlnFrameSetInteger(frame.Entry(0), set);
  return 0;
}

// Adds one to an Integer or Float field of the current record through the accessor: 4 becomes 5,
// 1.5 becomes 2.5. With a table that is not open, a bad column, a failed read or another type it
// changes nothing and still returns status 0.
int16_t VlnSystemIncField(TVlnServices* services, TUserStackBuilder& frame) {
  TVlnAccessor* a = TableArg(services, frame, 0);
  const int64_t column = VlnFrameInteger(frame, 1);
  if (!a || column < 1 || column > a->GetRelation()->ColumnCount()) return 0;
  TVlnVariant v;
  if (a->GetFieldData(static_cast<int>(column), v) < 0) return 0;
  if (v.VType == ValueType::Integer) VlnVarSetInt64(v, false, v.Num + 1);
  else if (v.VType == ValueType::Float) VlnVarSetFloat(v, false, ValueType::Float, VlnVarAsFloat(v) + 1);
  else return 0;
  a->SetFieldValue(static_cast<int>(column), v);
  return 0;
}

int16_t VlnSystemOpenDB(TVlnServices* services, TUserStackBuilder& frame, std::u16string& errorText) {
  VlnFrameSetInteger(frame.Entry(0), 0);
  TVlnLocalSession* session = Session(services);
  TVlnDbContext* context = Context(services);
  if (!session || !context) return kStatusSessionError;
  TVlnTableSet open{};
  // The limit is tested on the session's open slots before the open is tried, so a refused call
  // leaves no table behind.
  session->GetOpenSlotSet(open);
  int count = 0;
  for (int slot = 1; slot <= kMaxSlot; ++slot) count += VlnSetContains(open, slot) ? 1 : 0;
  if (count >= kMaxOpenTables) return kStatusTooManyTables;
  const int16_t slot = session->OpenTable(hvWideToAnsi(VlnFrameText(frame, 0)), PasswordText(frame, 1),
                                          static_cast<uint16_t>(VlnFrameInteger(frame, 3)), false, 0, false, false);
  if (slot <= 0) return SessionFailure(services, slot, errorText);
  // The session's open alone gives the solver's context no accessor of its own, and the other
  // members find a table only through one.
  AddCursor(*services, *context, slot, "OpenDB_Cursor");
  VlnFrameSetInteger(frame.Entry(0), slot);
  return 0;
}

int16_t VlnSystemCloseDB(TVlnServices* services, TUserStackBuilder& frame, std::u16string& errorText,
                         TVlnSqlResults& results) {
  const int64_t table = VlnFrameInteger(frame, 0);
  TVlnLocalSession* session = Session(services);
  TVlnDbContext* context = Context(services);
  VlnFrameSetInteger(frame.Entry(0), 0);
  // A negative number closes all idle tables, whereas 0 falls through to the lookup below and
  // fails as "#0".
  if (table < 0) {
    // Every table nothing else listens to: one accessor at most, a
    // result's holder not counted.
    for (int slot = 1; session && slot <= kMaxSlot; ++slot) {
      TVlnRelation* relation = session->GetRelation(slot);
      // A query result with two listeners, one of them its holder, counts as 2 - 1 = 1 and is
      // closed; with three it counts as 2 and stays open.
      if (relation && relation->ListenerCount() - (results.Holds(slot) ? 1 : 0) <= 1)
        CloseSlot(*session, context, results, slot);
    }
    return 0;
  }
  TVlnRelation* relation = session && table >= 1 && table <= kMaxSlot ? session->GetRelation(static_cast<int>(table)) : nullptr;
  if (!relation) {
    errorText = u"#" + hvAnsiToWide(std::to_string(table));
    return kStatusTableNotOpen;
  }
  // The name is copied before the close, since the relation may be gone when the error text needs
  // it.
  const std::u16string name = hvAnsiToWide(relation->Name());
  const int16_t result = CloseSlot(*session, context, results, static_cast<int>(table));
  if (result < 0) errorText = name;
  // A close that fails is told through the result slot, with the table's name in errorText; the
  // returned status stays 0.
  VlnFrameSetInteger(frame.Entry(0), result);
  return 0;
}

int16_t VlnSystemCheckMemos(TVlnServices* services, TUserStackBuilder& frame, std::u16string& errorText) {
  const int64_t handle = VlnFrameInteger(frame, 0);
  VlnFrameSetInteger(frame.Entry(0), 0);
  TVlnLocalSession* session = Session(services);
  // Only a handle of this session: another session's table may close while
  // it is walked.
  const int slot = static_cast<int>(handle & 0xFF);
  // The low byte of the handle picks the slot, and the whole handle must then match the one the
  // slot has now. Handle 773 is 3 * 256 + 5, so it asks slot 5; if that slot has since got another
  // handle, the call fails as not open. The cast also turns away relations that are not a
  // TVlnTable.
  TVlnTable* table = session && handle >= 1 && handle <= INT32_MAX && slot >= 1 && slot <= kMaxSlot &&
                             session->GetRelationHandle(slot) == handle
                         ? dynamic_cast<TVlnTable*>(session->GetRelation(slot))
                         : nullptr;
  if (!table) {
    errorText = u"#" + hvAnsiToWide(std::to_string(handle));
    return kStatusTableNotOpen;
  }
  VlnFrameSetInteger(frame.Entry(0), 2 - table->CheckSideFile(nullptr, kTypeMemo, table->MemoFile()));
  return 0;
}

int16_t VlnSystemDelTable(TVlnServices* services, TUserStackBuilder& frame, std::u16string& errorText) {
  TVlnLocalSession* session = Session(services);
  TVlnDbContext* context = Context(services);
  VlnFrameSetInteger(frame.Entry(0), 0);
  if (!session) return kStatusSessionError;
  const std::string name = hvWideToAnsi(VlnFrameText(frame, 0));
  // The solver's own accessor on the table goes before the table does.
  const int open = session->FindTable(name);
  if (open > 0 && context && !context->IsSessionOwned() && context->GetAccessor(open)) context->RemoveTable(open);
  const int16_t status = session->DeleteTable(name, PasswordText(frame, 1), 0, {});
  if (status >= 0) return 0;
  // The program gets the delete's own status as a positive number, -7 as 7, while the returned
  // status prefers the error the session recorded.
  VlnFrameSetInteger(frame.Entry(0), -status);
  return SessionFailure(services, status, errorText);
}

int16_t VlnSystemCheckDatabase(TVlnServices* services, TUserStackBuilder& frame, std::u16string& errorText) {
  TVlnLocalSession* session = Session(services);
  TVlnDbContext* context = Context(services);
  VlnFrameSetInteger(frame.Entry(0), 0);
  if (!session || !context) return kStatusSessionError;
  const int16_t slot = session->CreateCheckResults(0);
  if (slot <= 0) return SessionFailure(services, slot, errorText);
  // The new results table needs a cursor like one opened by OpenDB, so that the other members can
  // reach it by its slot.
  AddCursor(*services, *context, slot, "CheckDB_Cursor");
  VlnFrameSetInteger(frame.Entry(0), slot);
  return 0;
}

namespace {

// Runs the member's SQL text; failed is what the frame's result slot gets on
// failure.  A failure, also of a run, answers the session's own error.
int16_t RunSql(TVlnServices* services, TUserStackBuilder& frame, std::u16string& errorText, int64_t failed,
               TVlnSqlResults* results) {
  // Set before the first check, so every early return below leaves the caller's failure value in
  // place.
  VlnFrameSetInteger(frame.Entry(0), failed);
  IVlnStatementRunner* runner = VlnStatementRunner();
  TVlnLocalSession* session = Session(services);
  TVlnDbContext* context = Context(services);
  if (!runner) return kStatusNoSqlEngine;
  if (!session || !context) return kStatusSessionError;
  int resultSlot = 0;
  // The callback captures locals by reference and is meant to be called only while Run is working.
  // The result has to be held at that point, before its statement ends, or it would not outlive
  // it.
  const TVlnStatementOutcome outcome = runner->Run(*session, VlnFrameText(frame, 0), [&](int slot) {
    // Without a results list, as for ExecSQL, a query's result is not kept.
    if (!results) return;
    results->Hold(std::make_unique<TVlnAccessor>(services->SessionNumber(), kSqlResultName,
                                                 static_cast<uint16_t>(slot)));
    AddCursor(*services, *context, slot, kSqlResultName);
    resultSlot = slot;
  });
  // Status 0 is passed because the outcome has no error number of its own; if the session recorded
  // none either, the answer is -9999.
  if (!outcome.prepared || outcome.executed < 0) return SessionFailure(services, 0, errorText);
  // OpenSQL answers the slot, which stays 0 when the text ran but gave no result; ExecSQL answers
  // the number of rows.
  VlnFrameSetInteger(frame.Entry(0), results ? resultSlot : outcome.executed);
  return 0;
}

}  // namespace

int16_t VlnSystemOpenSQL(TVlnServices* services, TUserStackBuilder& frame, std::u16string& errorText,
                         TVlnSqlResults& results) {
  return RunSql(services, frame, errorText, 0, &results);
}

int16_t VlnSystemExecSQL(TVlnServices* services, TUserStackBuilder& frame, std::u16string& errorText) {
  return RunSql(services, frame, errorText, -1, nullptr);
}

TVlnSqlResults::TVlnSqlResults() = default;
// Defined here and not in the header, where TVlnAccessor is only declared: destroying the
// unique_ptr elements needs the complete type.
TVlnSqlResults::~TVlnSqlResults() = default;

// Takes ownership; the accessor must not be null, since it is moved to the first record before it
// is stored.
void TVlnSqlResults::Hold(std::unique_ptr<TVlnAccessor> accessor) {
  accessor->First();
  held_.push_back(std::move(accessor));
}

bool TVlnSqlResults::Holds(int slot) const {
  return std::any_of(held_.begin(), held_.end(), [slot](const auto& a) { return a->Slot() == slot; });
}

// Destroys every held accessor on the slot and does nothing when there is none, so CloseSlot can
// call it for any table.
void TVlnSqlResults::Release(int slot) {
  held_.erase(std::remove_if(held_.begin(), held_.end(), [slot](const auto& a) { return a->Slot() == slot; }),
              held_.end());
}
