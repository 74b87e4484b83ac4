// See VlnTableFunctions.h.
#include "language/records/VlnTableFunctions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/external/VlnDBaseTransfer.h"
#include "engine/relations/relation/VlnColumns.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"
#include "foundation/VlnCommon.h"
#include "foundation/hvCodePage.h"
#include "language/vocabulary/VlnResWordTokens.h"

namespace {

std::u16string Wide(const std::string& s) { return hvAnsiToWide(s); }
// Error detail for a number: table 300 gives "#300", which Open and Column hand to SetError.
std::u16string Number(int64_t n) { return Wide("#" + std::to_string(n)); }

// One call: the table's accessor and relation, the arguments after the
// table number and the call's context.
struct Call {
  TVlnTableFunctionHost& host;
  TVlnFunctionContext& ctx;
  // Holds the table number at index 0, so index 1 in Integer and Text is the first argument after
  // it.
  TVlnFunctionArgs args;
  TVlnVariant& result;
  int64_t table = 0;
  // VlnCallTableFunction sets accessor and relation both or neither, so a test of relation alone
  // also covers accessor.
  TVlnAccessor* accessor = nullptr;
  TVlnRelation* relation = nullptr;

  // Lets RecNo report the real record outside execution too, provided the host has Mode3 set and
  // the table has a relation.
  bool Available() const { return ctx.Executing || (host.Mode3 && relation != nullptr); }
  // The argument after the table number, or its default when absent.
  bool Integer(size_t i, int64_t& value, int64_t fallback = 0) {
    // The fallback is stored first, so an absent argument succeeds with it. False comes back only
    // when an argument is present and VlnArgInteger rejects it; callers then return at once and
    // leave the result preset by VlnCallTableFunction.
    value = fallback;
    return i >= args.size() || VlnArgInteger(ctx, args[i], value);
  }
  bool Text(size_t i, std::u16string& value) {
    // Works like Integer: an absent argument succeeds as empty text. A caller that must tell
    // absent from empty has to look at args.size(), as SetFilter does.
    value.clear();
    return i >= args.size() || VlnArgString(ctx, args[i], value);
  }
  // An open table, else the function's error (58 unless given).
  bool Open(int error = 58) {
    if (relation) return true;
    ctx.SetError(error, Number(table));
    return false;
  }
  // Columns count from 1 to ColumnCount(). The relation is dereferenced here, so the table must
  // have passed Open first. The check also has to come before the column number is narrowed to int
  // and used with ColumnDef or ColumnName.
  bool Column(int64_t column) {
    if (column >= 1 && column <= relation->ColumnCount()) return true;
    ctx.SetError(14, Number(column));
    return false;
  }
};

char TypeLetter(int type) {
  // Indexed by the column type, 0 to 21: type 0 gives 'C', type 6 gives 'D'. Types 14 and 15 and
  // numbers outside the range give '?'. The string has exactly 22 letters, so the upper limit
  // below must change along with it.
  static const char kLetters[] = "CSIFBJDMANLPRZ??GTWYHU";
  return type >= 0 && type <= 21 ? kLetters[type] : '?';
}

std::u16string TypeText(TVlnRelation& relation, int column, int64_t detail) {
  // The definition is used without a null test, so the caller must have checked the column number
  // with Column. The text grows with detail: the letter alone below 2, a size from 2, the null
  // mark from 5.
  const TVlnColumnDef* def = relation.ColumnDef(column);
  std::string text(1, TypeLetter(def->ColumnType));
  if (detail >= 2) {
    // Stays -1 for columns that have no length, decimals or precision to show; those get the
    // letter only, while a genuine 0 is still printed.
    int shown = -1;
    if (auto* s = dynamic_cast<const TVlnStringColumnDef*>(def); s && def->ColumnType != kTypeChar)
      shown = s->MaxChars();
    else if (auto* n = dynamic_cast<const TVlnNumberColumnDef*>(def))
      shown = n->Decimals;
    else if (auto* t = dynamic_cast<const TVlnTimeColumnDef*>(def))
      shown = t->Precision;
    if (shown >= 0) {
      char buffer[16];
      // Padded to three places, so the letter and the size normally take four characters: letter S
      // with 40 characters gives "S 40", and from detail 5 a nullable one gives "S 40,N". Sixteen
      // bytes hold any 32-bit int.
      std::snprintf(buffer, sizeof buffer, "%3d", shown);
      text += buffer;
    }
  }
  if (detail >= 5 && def->IsNullable()) text += ",N";
  return Wide(text);
}

// FirstRec, LastRec, NextRec, PrevRec: the record number a move reaches,
// with the accessor put back where it stood.
int32_t NumberReached(TVlnAccessor& a, int16_t (TVlnAccessor::*move)()) {
  // The position is noted before the move, because the move really shifts the accessor.
  const int32_t stood = a.CurrentRecord();
  const int16_t status = (a.*move)();
  // Read before the accessor is put back. Any status other than 0 counts as no record reached and
  // gives 0, without raising an error.
  const int32_t reached = status == 0 ? a.CurrentRecord() : 0;
  // A position of 0 or less means the accessor stood on no record, so there is no number to go
  // back to and it is unpositioned instead.
  if (stood > 0)
    a.GoToRecord(stood);
  else
    a.Unposition();
  return reached;
}

// Record order and bookmark order have no index number and are reported as -1 and -2. IndName
// turns the same two numbers into "Nummer" and "Markierung", and Access takes those names back, so
// all three must stay in step.
int64_t OrderNumber(TVlnAccessor& a) {
  if (a.OrderKind() == kOrderRecord) return -1;
  if (a.OrderKind() == kOrderBookmarks) return -2;
  return a.IndexNo();
}

// Needs an open table, which VlnCallTableFunction checks beforehand. FirstRec to PrevRec only
// report a record number; the other codes leave the accessor at its new position.
void Navigate(Call& c, uint8_t code) {
  TVlnAccessor& a = *c.accessor;
  switch (code) {
    case ttFirstRec: return VlnSetIntegerResult(c.result, NumberReached(a, &TVlnAccessor::First));
    case ttLastRec: return VlnSetIntegerResult(c.result, NumberReached(a, &TVlnAccessor::Last));
    case ttNextRec: return VlnSetIntegerResult(c.result, NumberReached(a, &TVlnAccessor::Next));
    case ttPrevRec: return VlnSetIntegerResult(c.result, NumberReached(a, &TVlnAccessor::Prior));
    case ttReadRec: {
      int64_t n = 0;
      if (!c.Integer(1, n)) return;
      // With 10 records, 0 to 10 is accepted; 11 or -1 gives error 49 and the result stays at the
      // preset 0. Since n is at most the record count, the narrowing cast below loses nothing.
      if (n < 0 || n > c.relation->GetRecordCount()) return c.ctx.SetError(49, u"RecNo");
      // Record 0 stands for an empty record: the buffer is cleared and the accessor stands on no
      // record.
      if (n == 0) {
        a.ClearBuffer(a.GetRecordBuffer());
        a.Unposition();
        return VlnSetIntegerResult(c.result, a.CurrentRecord());
      }
      const int16_t status = a.GoToRecord(static_cast<int32_t>(n));
      // Status values are negative on failure while SetError takes the positive number, hence the
      // changed sign: a status of -8 is reported as error 8. The same holds in the other functions
      // here.
      if (status < 0) {
        VlnSetIntegerResult(c.result, 0);
        return c.ctx.SetError(-status);
      }
      return VlnSetIntegerResult(c.result, a.CurrentRecord());
    }
    case ttMoveBegin:
    case ttMoveEnd:
      // Begin and end need no difference: with no current record, ReadNext starts at the first
      // record and ReadPrev at the last. MoveBegin followed by ReadNext therefore reads the first
      // one, MoveEnd followed by ReadPrev the last.
      a.Unposition();
      return VlnSetIntegerResult(c.result, 0);
    case ttReadNext:
    case ttReadPrev: {
      const bool forward = code == ttReadNext;
      int16_t status = 0;
      // Without a current record there is nothing to step from, so the step becomes a jump to the
      // near end in the direction of travel.
      if (a.CurrentRecord() <= 0)
        status = forward ? a.First() : a.Last();
      else
        status = forward ? a.Next() : a.Prior();
      // Tells only whether a record was reached, 1 or 0, so a loop can run on it; a failed move is
      // not raised as an error.
      return VlnSetIntegerResult(c.result, status == 0 ? 1 : 0);
    }
    default: return;
  }
}

void Edit(Call& c, uint8_t code) {
  TVlnAccessor& a = *c.accessor;
  switch (code) {
    case ttModifyRec: {
      // An edit or a new record still pending is dropped, not stored; changes are kept only if
      // PostRec came first.
      if (a.State() != kAccessorBrowse) a.Cancel();
      if (a.CurrentRecord() <= 0) return c.ctx.SetError(182);
      const int16_t status = a.Edit();
      if (status < 0) c.ctx.SetError(-status);
      return;
    }
    case ttNewRec: {
      if (a.State() != kAccessorBrowse) a.Cancel();
      const int16_t status = a.Append();
      if (status < 0) c.ctx.SetError(-status);
      return;
    }
    case ttPostRec: {
      // In browse state nothing has been started with ModifyRec or NewRec, so there is nothing to
      // post.
      if (a.State() == kAccessorBrowse) return c.ctx.SetError(181);
      const int16_t status = a.Post();
      if (status < 0) {
        // On failure the caller gets both the negative status as the result and the error; on
        // success the number of the stored record.
        VlnSetIntegerResult(c.result, status);
        return c.ctx.SetError(-status);
      }
      return VlnSetIntegerResult(c.result, a.CurrentRecord());
    }
    case ttDelRec: {
      int64_t n = 0;
      if (!c.Integer(1, n)) return;
      // Checked before the pending edit is cancelled, so a wrong record number leaves that edit
      // intact. 0, or no argument, means the current record.
      if (n < 0 || n > c.relation->GetRecordCount()) return c.ctx.SetError(49, u"RecNo");
      if (a.State() != kAccessorBrowse) a.Cancel();
      if (n > 0) {
        const int16_t status = a.GoToRecord(static_cast<int32_t>(n));
        if (status < 0) return c.ctx.SetError(-status);
      }
      const int16_t status = a.Delete();
      if (status < 0) return c.ctx.SetError(-status);
      // The position after a deletion can be no record at all; a negative number is then reported
      // as 0.
      return VlnSetIntegerResult(c.result, std::max<int32_t>(a.CurrentRecord(), 0));
    }
    case ttWriteRec: {
      // Above the count: a new record with the next auto-number; 0: the
      // buffer appended as it is; else that record rewritten from it.
      int64_t n = 0, flush = 0;
      if (!c.Integer(1, n) || !c.Integer(2, flush)) return;
      if (n < 0) return c.ctx.SetError(49, u"RecNo");
      // With 10 records, 11 and anything above it is a new record, and the number itself is not
      // used further. 1 to 10 rewrites that record and 0 appends the buffer through RewriteRecord.
      const bool fresh = n > c.relation->GetRecordCount();
      int16_t status = 0;
      if (fresh) {
        // The auto-number is written into the buffer before the insert, so that it is stored with
        // the record. If it can't be assigned, the insert is skipped and that status is reported.
        if (c.relation->HasIdColumn()) status = c.relation->AssignAutoIncValue(a.GetRecordBuffer());
        if (status >= 0) status = a.InsertRecord();
      } else {
        status = a.RewriteRecord(static_cast<int32_t>(n));
        // Places the accessor on the rewritten record, so the result below is its number. Its own
        // status is not taken over.
        if (status >= 0 && n > 0) a.GoToRecord(static_cast<int32_t>(n));
      }
      // The flush argument has a different default in each case: a new record is flushed only when
      // it is non-zero, the others unless it is negative. With the argument absent (0), an insert
      // is not flushed but a rewrite is.
      if (status >= 0 && (fresh ? flush != 0 : flush >= 0)) status = c.relation->Flush();
      if (status < 0) c.ctx.SetError(-status);
      return VlnSetIntegerResult(c.result, a.CurrentRecord());
    }
    case ttEditOn: {
      // The accessor is passed along with the record number when the lock is taken. A refused lock
      // gives 0 and no error.
      const int16_t status = c.relation->LockRecord(a.CurrentRecord(), &a);
      return VlnSetIntegerResult(c.result, status >= 0 ? 1 : 0);
    }
    case ttEditOff: return VlnSetIntegerResult(c.result, c.relation->UnlockRecord(a.CurrentRecord()));
    default: return;
  }
}

void Marks(Call& c, uint8_t code) {
  int64_t n = 0;
  if (!c.Integer(1, n)) return;
  // Outside execution no list is touched: the functions that take a record number return it
  // unchanged, and DelMarks and NMarks give 0. This has to come before Open, which would raise an
  // error for a table that is not open yet.
  if (!c.ctx.Executing) {
    const bool echoes = code == ttIsMark || code == ttSetMark || code == ttDelMark;
    return VlnSetIntegerResult(c.result, echoes ? n : 0);
  }
  // The marks belong to the accessor, so an open table is needed; here its absence is error 88 in
  // place of the usual 58.
  if (!c.Open(88)) return;
  TVlnBookmarkList& marks = c.accessor->GetBookmarkList();
  const int32_t record = static_cast<int32_t>(n);
  switch (code) {
    case ttIsMark: return VlnSetIntegerResult(c.result, n > 0 && marks.IndexOf(record) >= 0 ? 1 : 0);
    case ttSetMark:
      // A record is entered once only; marking it again changes nothing. The result is the number
      // passed in, even when it was 0 or less and nothing was added.
      if (n > 0 && marks.IndexOf(record) < 0) marks.Add(record);
      return VlnSetIntegerResult(c.result, n);
    case ttDelMark:
      if (n > 0) marks.Remove(record);
      return VlnSetIntegerResult(c.result, n);
    case ttDelMarks: marks.Clear(); return VlnSetIntegerResult(c.result, 1);
    case ttNMarks: return VlnSetIntegerResult(c.result, marks.Count());
    default: return;
  }
}

// Also the fallback of VlnCallTableFunction: a code without a case there arrives here, and one
// unknown here too just keeps its preset result.
void Columns(Call& c, uint8_t code) {
  TVlnRelation& r = *c.relation;
  switch (code) {
    case ttFileSize: return VlnSetIntegerResult(c.result, r.GetRecordCount());
    case ttMaxLabel: return VlnSetIntegerResult(c.result, r.ColumnCount());
    case ttDbName: {
      std::string file;
      r.GetFileName(file);
      // Only the part after the last slash is given: "data/parts.dat" becomes "parts.dat". DbDir
      // supplies the rest.
      const size_t slash = file.find_last_of('/');
      return VlnSetTextResult(c.result, Wide(slash == std::string::npos ? file : file.substr(slash + 1)));
    }
    case ttLabel: {
      int64_t column = 0, complete = 0;
      // Column comes last because it tests the number that Integer has just filled in; the tests
      // stop at the first failure.
      if (!c.Integer(1, column) || !c.Integer(2, complete) || !c.Column(column)) return;
      std::u16string text = Wide(r.ColumnName(static_cast<int>(column)));
      // Only complete = 1 adds the linked table, and only for a column with a link definition:
      // "Customer" then reads "Customer: (Clients)". Other columns keep the bare name.
      if (complete == 1)
        if (auto* link = dynamic_cast<const TVlnAdlColumnDef*>(r.ColumnDef(static_cast<int>(column))))
          text += u": (" + Wide(link->LinkedTableName) + u")";
      return VlnSetTextResult(c.result, text);
    }
    case ttLabelNo: {
      std::u16string name;
      if (!c.Text(1, name)) return;
      const int column = r.FindColumnByName(hvWideToAnsi(name));
      // An unknown name gives 0 and no error; valid columns start at 1, so 0 can't be mistaken for
      // one.
      return VlnSetIntegerResult(c.result, column > 0 ? column : 0);
    }
    case ttGetType: {
      int64_t column = 0, detail = 0;
      if (!c.Integer(1, column) || !c.Integer(2, detail) || !c.Column(column)) return;
      return VlnSetTextResult(c.result, TypeText(r, static_cast<int>(column), detail));
    }
    case ttGetField: {
      int64_t column = 0;
      if (!c.Integer(1, column) || !c.Column(column)) return;
      std::u16string text;
      const int16_t status = c.accessor->GetFieldText(static_cast<int>(column), text);
      if (status < 0) return c.ctx.SetError(-status);
      return VlnSetTextResult(c.result, text);
    }
    case ttSetField: {
      int64_t column = 0;
      std::u16string text;
      if (!c.Integer(1, column) || !c.Text(2, text) || !c.Column(column)) return;
      const int16_t status = c.accessor->SetFieldAsWideString(static_cast<int>(column), text, false);
      if (status < 0) return c.ctx.SetError(-status);
      // 0 is the result of success; a failure is seen only through the error.
      return VlnSetIntegerResult(c.result, 0);
    }
    case ttIndName: {
      int64_t index = 0;
      if (!c.Integer(1, index)) return;
      if (index == -1) return VlnSetTextResult(c.result, u"Nummer");
      if (index == -2) return VlnSetTextResult(c.result, u"Markierung");
      TVlnIndexFile* file =
          index >= r.GetFirstIndexNo() && index <= r.GetLastIndexNo() ? r.GetIndex(static_cast<int>(index)) : nullptr;
      return VlnSetTextResult(c.result, file ? Wide(file->IndexName) : std::u16string());
    }
    case ttIndNo: return VlnSetIntegerResult(c.result, OrderNumber(*c.accessor));
    case ttAccess: {
      std::u16string name;
      if (!c.Text(1, name)) return;
      // The two fixed names are compared before the indexes, exactly and with case, so an index of
      // either name can't be selected through Access.
      if (name == u"Nummer") {
        c.accessor->SetOrder(kOrderRecord, 0);
      } else if (name == u"Markierung") {
        c.accessor->SetOrder(kOrderBookmarks, 0);
      } else {
        const int index = r.FindIndexByName(hvWideToAnsi(name));
        // Only negative values mean "not found"; 0 is a valid index number.
        if (index < 0) return c.ctx.SetError(6, name);
        c.accessor->SetOrder(kOrderIndex, index);
      }
      // Answers with the order now in force, read back from the accessor: -1, -2 or the index
      // number.
      return VlnSetIntegerResult(c.result, OrderNumber(*c.accessor));
    }
    case ttNetUsers: return VlnSetIntegerResult(c.result, r.GetUserCount());
    case ttStarsText:
      return VlnSetTextResult(c.result, dynamic_cast<TVlnTable*>(&r) ? u"********" : u"");
    default: return;
  }
}

// FindRec: the first entry of the index not below the key built from the
// text (with Mode != 0 an equal key only); the accessor stays where it stood.
void FindRecord(Call& c) {
  std::u16string searched, indexName;
  int64_t mode = 0;
  if (!c.Text(1, searched) || !c.Text(2, indexName) || !c.Integer(3, mode)) return;
  TVlnRelation& r = *c.relation;
  // The named index is taken first, then the accessor's current one. An unknown name is an error,
  // while a missing name under record or bookmark order ends quietly with the preset 0.
  int index = 0;
  if (!indexName.empty()) {
    index = r.FindIndexByName(hvWideToAnsi(indexName));
    if (index < 0) return c.ctx.SetError(6, indexName);
  } else if (c.accessor->OrderKind() == kOrderIndex) {
    index = c.accessor->IndexNo();
  } else {
    return;  // no index order: nothing to search
  }
  // Sized for the relation's longest key, at least 1, plus 16 bytes of room. TextToKey gets only a
  // pointer and no length, so the buffer must be large enough beforehand.
  std::vector<uint8_t> key(static_cast<size_t>(std::max<int32_t>(r.MaxKeyLength(), 1)) + 16);
  // Text that can't be turned into a key gives -1, which keeps it apart from 0 for "no entry
  // found".
  if (r.TextToKey(index, searched, 0, u',', key.data()) < 0) return VlnSetIntegerResult(c.result, -1);
  TVlnAccessor& a = *c.accessor;
  const int32_t stood = a.CurrentRecord();
  bool exact = mode != 0;
  const int32_t found = a.FindKey(index, key.data(), exact);
  // The accessor is moved back only if the search shifted it; a position of 0 or less is restored
  // with Unposition, as in NumberReached.
  if (a.CurrentRecord() != stood) {
    if (stood > 0)
      a.GoToRecord(stood);
    else
      a.Unposition();
  }
  VlnSetIntegerResult(c.result, found > 0 ? found : 0);
}

// SetRecord: the target's buffer cleared, then every column of the source
// whose name the target has and whose value the target column takes, then
// the target's calculated columns.
void CopyRecord(Call& c) {
  int64_t target = 0;
  if (!c.Integer(1, target)) return;
  // The target gets the same 1 to 254 limit as the first table number, tested before the narrowing
  // cast, and the host may have no Accessor function.
  TVlnAccessor* to = target >= 1 && target <= 254 && c.host.Accessor ? c.host.Accessor(static_cast<int>(target)) : nullptr;
  TVlnRelation* toRelation = to ? to->GetRelation() : nullptr;
  // Source and target must differ: clearing the target's buffer below would otherwise wipe the
  // record about to be copied.
  if (!toRelation || target == c.table) return c.ctx.SetError(58, Number(target));
  TVlnRelation& from = *c.relation;
  uint8_t* buffer = to->GetRecordBuffer();
  if (!buffer) return c.ctx.SetError(58, Number(target));
  to->ClearBuffer(buffer);
  for (int column = 1; column <= from.ColumnCount(); ++column) {
    // Columns are matched by name, so their order and number may differ between the tables.
    // Columns found only in the target keep the cleared value.
    const int into = toRelation->FindColumnByName(from.ColumnName(column));
    if (into <= 0) continue;
    TVlnVariant value;
    if (c.accessor->GetFieldData(column, value) < 0) continue;
    // A value the target column does not take is left out, not an error.
    to->SetFieldValue(into, value);
  }
  // Done after the loop, since calculated columns can depend on those just copied. Nothing is
  // stored here: the record stays in the target's buffer until a call such as WriteRec writes it.
  const int16_t status = toRelation->CalculateRecord(to->GetRecordBuffer(), kRecalcBeforeStore);
  if (status < 0) c.ctx.SetError(-status);
}

void MoreOfTheTable(Call& c, uint8_t code) {
  TVlnRelation& r = *c.relation;
  switch (code) {
    case ttFindRec: return FindRecord(c);
    case ttCurrentRecordId: {
      // The last number is derived from the next one: next 8 gives 7, next 1 gives 0.
      const int32_t next = r.GetNextAutoIncValue();
      return VlnSetIntegerResult(c.result, next - 1 > 0 ? next - 1 : 0);
    }
    case ttDbDir: {
      auto* table = dynamic_cast<TVlnTable*>(&r);
      const size_t slash = table ? table->FilePath.find_last_of('/') : std::string::npos;
      // The slash is kept, so DbDir and a file name can be joined directly. Relations that are not
      // a TVlnTable, and paths without a slash, give empty text.
      return VlnSetTextResult(c.result, slash != std::string::npos ? Wide(table->FilePath.substr(0, slash + 1)) : u"");
    }
    case ttEnumStr:
    case ttEnumVal: {
      int64_t column = 0;
      if (!c.Integer(1, column) || !c.Column(column)) return;
      // Null for a column that is not an enumeration; EnumStr then gives empty text and EnumVal 0,
      // without an error.
      auto* values = dynamic_cast<const TVlnEnumColumnDef*>(r.ColumnDef(static_cast<int>(column)));
      if (code == ttEnumStr) {
        int64_t n = 0;
        if (!c.Integer(2, n)) return;
        // Values are counted from 1 while the vector starts at 0, so with three values 1 to 3 is
        // valid and 3 reads element 2.
        const bool inside = values && n >= 1 && n <= static_cast<int64_t>(values->Values.size());
        return VlnSetTextResult(c.result, inside ? Wide(values->Values[static_cast<size_t>(n - 1)]) : u"");
      }
      std::u16string name;
      if (!c.Text(2, name)) return;
      return VlnSetIntegerResult(c.result, values ? values->OrdinalOf(hvWideToAnsi(name)) : 0);
    }
    case ttSortMark: {
      std::u16string definition;
      if (!c.Text(1, definition)) return;
      return VlnSetIntegerResult(c.result, c.accessor->SortBookmarks(definition) >= 0 ? 1 : 0);
    }
    case ttSetFilter: {
      std::u16string lower, upper;
      if (!c.Text(1, lower) || !c.Text(2, upper)) return;
      // A range needs an index order and a lower bound; without either the call leaves the
      // accessor's range as it is.
      if (lower.empty() || c.accessor->OrderKind() != kOrderIndex) return;
      // Tested on the argument count, not on empty text: only a missing upper bound is derived
      // from the lower one, so "Mei" runs up to "Mei" plus the character 0x7F. An upper bound
      // passed as empty text stays empty.
      if (c.args.size() < 3) upper = lower + u'\x7f';
      // One part more than there are commas: "Meier,Hans" makes 2. Every comma counts, even one
      // meant as part of a value.
      const int parts = static_cast<int>(std::count(lower.begin(), lower.end(), u',')) + 1;
      const int16_t status = c.accessor->SetRangeText(c.accessor->IndexNo(), lower, parts, upper);
      if (status < 0) c.ctx.SetError(-status);
      return;
    }
    case ttRegenAll: {
      auto* table = dynamic_cast<TVlnTable*>(&r);
      if (!table) return;
      const int16_t status = table->RebuildIndexes({});
      if (status < 0) c.ctx.SetError(-status, Wide(r.Name()));
      return;
    }
    case ttGenIndex: {
      std::u16string definition, name;
      int64_t unique = 0, capacity = 0;
      if (!c.Text(1, definition) || !c.Text(2, name) || !c.Integer(3, unique) || !c.Integer(4, capacity)) return;
      auto* table = dynamic_cast<TVlnTable*>(&r);
      if (!table) return;
      const int16_t slot =
          table->CreateIndex(hvWideToAnsi(name), definition, {}, static_cast<int32_t>(capacity), unique != 0);
      // A negative slot carries the error; otherwise the slot is the number of the new index and
      // becomes the result.
      if (slot < 0) return c.ctx.SetError(-slot, name);
      return VlnSetIntegerResult(c.result, slot);
    }
    case ttDelIndex: {
      int64_t index = 0;
      if (!c.Integer(1, index)) return;
      auto* table = dynamic_cast<TVlnTable*>(&r);
      if (!table) return;
      // The status is returned with its sign changed and no error is set: 0 means deleted, a
      // positive result is the error number.
      return VlnSetIntegerResult(c.result, -table->DeleteIndex(static_cast<int>(index)));
    }
    case ttSetAuto: {
      int64_t start = 0;
      if (!c.Integer(1, start)) return;
      auto* table = dynamic_cast<TVlnTable*>(&r);
      if (!table || !table->HasIdColumn()) return;
      // The lock is taken before the counter is read or set, and its status is checked before
      // either happens. If it can't be had, the result stays 0 and no error is raised.
      RelationLockScope lock(r, true);
      if (lock.status() < 0) return;
      // 0, though the argument must be given, only asks for the next number and changes nothing.
      if (start == 0) return VlnSetIntegerResult(c.result, r.GetNextAutoIncValue());
      const int16_t status = table->SetAutoIncCounter(static_cast<int32_t>(start));
      if (status < 0) c.ctx.SetError(-status);
      return;
    }
    case ttIndDef: {
      int64_t index = 0, options = 0;
      if (!c.Integer(1, index) || !c.Integer(2, options)) return;
      if (index < r.GetFirstIndexNo() || index > r.GetLastIndexNo()) return;
      std::u16string text;
      // Options is read as bits: bit 2 switches the fourth argument on, bit 1 changes the fifth
      // from 2 to 0. Options 3 does both, 0 neither.
      r.GetIndexDescription(static_cast<int>(index), true, (options & 2) != 0, (options & 1) ? 0 : 2, text);
      return VlnSetTextResult(c.result, text);
    }
    case ttRegenInd: {
      int64_t index = 0;
      if (!c.Integer(1, index)) return;
      auto* table = dynamic_cast<TVlnTable*>(&r);
      if (!table || index < r.GetFirstIndexNo() || index > r.GetLastIndexNo()) return;
      const int16_t status = table->RebuildIndex(static_cast<int>(index), {});
      if (status < 0) c.ctx.SetError(-status, Wide(r.Name()));
      return;
    }
    case ttNewTable: {
      std::u16string name;
      int64_t firstId = 1, level = 0;
      // The first record number defaults to 1 when absent, the other arguments to 0 or empty text.
      if (!c.Text(1, name) || !c.Integer(2, firstId, 1) || !c.Integer(3, level)) return;
      if (!c.host.Session) return c.ctx.SetError(58, Number(c.table));
      const int16_t status = c.host.Session->CreateTableLike(static_cast<int>(c.table), hvWideToAnsi(name),
                                                             static_cast<int16_t>(level), static_cast<int32_t>(firstId));
      // Failure shows only in the result, as the positive error number; 0 means the table was
      // created.
      return VlnSetIntegerResult(c.result, -status);
    }
    case ttDatToDbf: {
      // Flag limits the export to the first columns (0: all); Mode chooses
      // nothing here and is only read.
      std::u16string target;
      int64_t columns = 0, mode = 0;
      if (!c.Text(1, target) || !c.Integer(2, columns) || !c.Integer(3, mode)) return;
      if (!c.host.Session) return c.ctx.SetError(58, Number(c.table));
      const std::string file = hvWideToAnsi(target);
      const int16_t status = VlnExportDBaseFile(*c.host.Session, r.Name(), file,
                                                static_cast<int>(std::clamp<int64_t>(columns, 0, 0x7fff)), {});
      // Any status but 0 counts as failure here, whichever its sign, so the error number is its
      // absolute value.
      if (status != 0) c.ctx.SetError(std::abs(status), target);
      return;
    }
    case ttClearDat: {
      RelationLockScope lock(r, true);
      if (lock.status() < 0) return VlnSetIntegerResult(c.result, lock.status());
      const int16_t status = r.DeleteAllRecords();
      // The record the accessor stood on may be gone, so it must not keep its old position. This
      // happens whatever the status of the deletion.
      c.accessor->Unposition();
      return VlnSetIntegerResult(c.result, status);
    }
    default: return;
  }
}

void LocksAndTransactions(Call& c, uint8_t code) {
  switch (code) {
    case ttTransOn:
    case ttTransOff:
    case ttRollBack: {
      TVlnLocalSession* session = c.host.Session;
      // Transactions belong to the session; the table number appears only in the error text, which
      // is why these codes are dispatched before the table is opened.
      if (!session) return c.ctx.SetError(58, Number(c.table));
      // TransOff and RollBack both end the transaction and differ only in the flag: true for
      // TransOff, false for RollBack.
      const int16_t status = code == ttTransOn ? session->StartTransaction() : session->EndTransaction(code == ttTransOff);
      return VlnSetIntegerResult(c.result, status);
    }
    case ttLock: {
      int64_t write = 0, dontWait = 0;
      if (!c.Integer(1, write) || !c.Integer(2, dontWait) || !c.Open()) return;
      TVlnRelation& r = *c.relation;
      int16_t status = 0;
      // Only the exact value 1 selects the Try calls; any other value takes the plain lock calls.
      if (dontWait == 1)
        status = write ? r.TryWriteLock() : r.TryReadLock();
      else
        status = write ? r.WriteLock() : r.ReadLock();
      return VlnSetIntegerResult(c.result, status >= 0 || (!write && dontWait != 1) ? 1 : 0);
    }
    case ttUnlock: {
      int64_t type = 0;
      if (!c.Integer(1, type) || !c.Open()) return;
      TVlnRelation& r = *c.relation;
      int16_t status = 0;
      if (type == 0) {
        // The depth is tested first, so an unlock without a matching lock releases nothing and
        // still reports 1. Type 0 means the read lock, any other type the write lock.
        if (r.GetReadLockDepth() > 0) r.ReleaseReadLock();
      } else if (r.GetWriteLockDepth() > 0) {
        status = r.ReleaseWriteLock();
      }
      return VlnSetIntegerResult(c.result, status >= 0 ? 1 : 0);
    }
    default: return;
  }
}

// Codes whose result may be cached (the others read or change state).
bool Constant(uint8_t code) {
  // These are bare numbers of the token codes, so renumbering the tokens means changing this list
  // too. Codes not listed make VlnCallTableFunction set NotConstant.
  return (code >= 7 && code <= 9) || code == 27 || code == 28 || code == 30 || code == 41 ||
         (code >= 77 && code <= 79);
}

// Functions with a fixed value whatever the arguments.
bool Fixed(uint8_t code) {
  // These stop right after the result is preset, so they give 0 once the arguments and the table
  // number have passed their checks; the table need not be open.
  return code == ttContains || code == ttFullTextRank || code == ttConvBlob || code == ttNoEffect71;
}

}  // namespace

bool VlnTableFunctionOnlyReads(uint8_t code) {
  // Unlisted codes count as changing something, so a new function is treated with caution until it
  // is added. FirstRec and FindRec are among the unlisted, although they put the accessor back.
  switch (code) {
    case ttRecNo:
    case ttFileSize:
    case ttDbName:
    case ttDbDir:
    case ttLabel:
    case ttLabelNo:
    case ttMaxLabel:
    case ttGetType:
    case ttGetField:
    case ttIndName:
    case ttIndNo:
    case ttIsMark:
    case ttNMarks:
    case ttCurrentRecordId:
    case ttEnumStr:
    case ttEnumVal:
    case ttContains:
    case ttFullTextRank:
      return true;
    default:
      return false;
  }
}

bool VlnCallTableFunction(TVlnTableFunctionHost& host, TVlnFunctionContext& ctx, uint8_t code,
                          TVlnFunctionArgs args, TVlnVariant& result) {
  // A code missing from this table is not handled and makes the function return false. In every
  // other case it returns true, also after an error, which the caller finds in the context. A new
  // function needs its entry here, its least count below and a case in the dispatch.
  static constexpr struct {
    uint8_t code;
    uint8_t most;  // arguments with the table number
  } kBuilt[] = {{ttFirstRec, 1},  {ttLastRec, 1},  {ttNextRec, 1},   {ttPrevRec, 1},   {ttReadRec, 2},
                {ttDelRec, 2},    {ttFileSize, 1}, {ttIsMark, 2},    {ttSetMark, 2},   {ttDelMark, 2},
                {ttDelMarks, 1},  {ttNMarks, 1},   {ttDbName, 1},    {ttLabel, 3},     {ttTransOn, 1},
                {ttTransOff, 1},  {ttRollBack, 1}, {ttPrimFile, 1},  {ttAccess, 2},    {ttRecNo, 1},
                {ttIndName, 2},   {ttIndNo, 1},    {ttEditOn, 1},    {ttEditOff, 1},   {ttGetType, 3},
                {ttLabelNo, 2},   {ttMaxLabel, 1}, {ttLock, 3},      {ttUnlock, 2},    {ttGetField, 2},
                {ttSetField, 3},  {ttNetUsers, 1}, {ttConvBlob, 2},  {ttStarsText, 1}, {ttNoEffect71, 1},
                {ttMoveBegin, 1}, {ttReadNext, 1}, {ttReadPrev, 1},  {ttMoveEnd, 1},   {ttModifyRec, 1},
                {ttNewRec, 1},    {ttPostRec, 1},  {ttContains, 2},  {ttFullTextRank, 2}, {ttFindRec, 4},
                {ttCurrentRecordId, 1}, {ttDbDir, 1}, {ttEnumStr, 3}, {ttEnumVal, 3}, {ttSortMark, 2},
                {ttSetFilter, 3}, {ttRegenAll, 1}, {ttClearDat, 1}, {ttGenIndex, 5}, {ttDelIndex, 2},
                {ttSetAuto, 2}, {ttWriteRec, 3}, {ttIndDef, 3}, {ttRegenInd, 2}, {ttNewTable, 4},
                {ttSetRecord, 2}, {ttDatToDbf, 4}};
  const auto* entry = std::find_if(std::begin(kBuilt), std::end(kBuilt), [code](auto& e) { return e.code == code; });
  if (entry == std::end(kBuilt)) return false;
  if (!Constant(code)) ctx.NotConstant = true;
  // Least number of arguments, again with the table number: GenIndex takes 3 to 5, Label 1 to 3,
  // GetField exactly 2. A code not named here gets 1, so args[0] can be read once the count is
  // checked.
  const size_t least = code == ttLabelNo || code == ttGetField || code == ttIsMark || code == ttSetMark ||
                               code == ttDelMark || code == ttReadRec || code == ttAccess || code == ttIndName ||
                               code == ttContains || code == ttFullTextRank || code == ttFindRec ||
                               code == ttSortMark || code == ttSetFilter || code == ttDelIndex || code == ttSetAuto || code == ttWriteRec ||
                               code == ttIndDef || code == ttRegenInd || code == ttNewTable || code == ttSetRecord ||
                               code == ttDatToDbf
                           ? 2
                           : code == ttSetField || code == ttEnumStr || code == ttEnumVal || code == ttGenIndex ? 3 : 1;
  if (!VlnCheckArgCount(ctx, args, least, entry->most)) return true;
  Call c{host, ctx, args, result};
  if (!VlnArgInteger(ctx, args[0], c.table)) return true;
  // Outside execution a number out of range is let through without a relation, so that the call
  // can still yield its preset result.
  if (ctx.Executing && (c.table < 1 || c.table > 254)) {
    ctx.SetError(58, Number(c.table));
    return true;
  }
  if (c.table >= 1 && c.table <= 254 && host.Accessor) {
    c.accessor = host.Accessor(static_cast<int>(c.table));
    c.relation = c.accessor ? c.accessor->GetRelation() : nullptr;
    // An accessor without a relation is dropped, which keeps the two both set or both null.
    if (!c.relation) c.accessor = nullptr;
  }
  // The result is preset before any work, so each early return leaves a value of the right type:
  // empty text for these codes, 0 for the others. A new function returning text must be added
  // here.
  const bool text = code == ttDbName || code == ttLabel || code == ttGetType || code == ttGetField ||
                    code == ttIndName || code == ttStarsText || code == ttDbDir || code == ttEnumStr ||
                    code == ttIndDef;
  if (text)
    VlnSetTextResult(result, u"");
  else if (code != ttModifyRec && code != ttNewRec && code != ttSetRecord)  // these have no result value
    VlnSetIntegerResult(result, 0);
  if (Fixed(code)) return true;
  switch (code) {
    case ttRecNo:
      // Where the record can't be asked for, the answer is 1, not the preset 0.
      VlnSetIntegerResult(result, c.Available() && c.accessor ? c.accessor->CurrentRecord() : 1);
      return true;
    // Handled ahead of the execution test below because Marks has its own answers outside
    // execution.
    case ttIsMark:
    case ttSetMark:
    case ttDelMark:
    case ttDelMarks:
    case ttNMarks:
      Marks(c, code);
      return true;
    case ttLock:
    case ttUnlock:
      if (!ctx.Executing) {
        // Outside execution no lock is taken or released; the answer is simply that of success.
        VlnSetIntegerResult(result, 1);
        return true;
      }
      LocksAndTransactions(c, code);
      return true;
    default:
      break;
  }
  // Everything below works on live data. Outside execution the preset value alone stands for the
  // result.
  if (!ctx.Executing) return true;
  switch (code) {
    case ttPrimFile:
      if (!c.Open()) return true;
      VlnSetIntegerResult(result, host.MakeCurrent ? host.MakeCurrent(static_cast<int>(c.table)) : 0);
      return true;
    // Kept ahead of Open, so a transaction can be started or ended even when the table number
    // given has no open table.
    case ttTransOn:
    case ttTransOff:
    case ttRollBack:
      LocksAndTransactions(c, code);
      return true;
    default:
      break;
  }
  // From here on relation and accessor are both set. Navigate, Edit, Columns, CopyRecord and
  // MoreOfTheTable use them without testing, so no call to these may move above this line.
  if (!c.Open()) return true;
  switch (code) {
    case ttFirstRec:
    case ttLastRec:
    case ttNextRec:
    case ttPrevRec:
    case ttReadRec:
    case ttMoveBegin:
    case ttMoveEnd:
    case ttReadNext:
    case ttReadPrev:
      Navigate(c, code);
      break;
    case ttModifyRec:
    case ttNewRec:
    case ttPostRec:
    case ttWriteRec:
    case ttDelRec:
    case ttEditOn:
    case ttEditOff:
      Edit(c, code);
      break;
    case ttFindRec:
    case ttCurrentRecordId:
    case ttDbDir:
    case ttEnumStr:
    case ttEnumVal:
    case ttSortMark:
    case ttSetFilter:
    case ttRegenAll:
    case ttClearDat:
    case ttGenIndex:
    case ttDelIndex:
    case ttSetAuto:
    case ttIndDef:
    case ttRegenInd:
    case ttNewTable:
    case ttDatToDbf:
      MoreOfTheTable(c, code);
      break;
    case ttSetRecord:
      CopyRecord(c);
      break;
    default:
      Columns(c, code);
      break;
  }
  return true;
}
