// The table functions whose second argument is a variable: PutMarks,
// GetMarks, AndMarks and NotMarks between a table's mark list and an array,
// GetRec and PutRec between the current record buffer and a Real array
// used as raw bytes.
//
// Invariants: the variable is checked (an array, 51; of an accepted type,
// 44) before the table is touched; outside execution only the checks run;
// an array is only ever written within its own buffer.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/session/VlnValueTypes.h"
#include "foundation/VlnBookmarks.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"
#include "language/records/VlnTableFunctions.h"
#include "language/store/VlnVariables.h"
#include "language/values/VlnValueHelpers.h"
#include "language/vocabulary/VlnResWordTokens.h"

namespace {

std::u16string Number(int64_t n) { return hvAnsiToWide("#" + std::to_string(n)); }

bool IsMarkFunction(uint8_t code) {
  return code == ttPutMarks || code == ttGetMarks || code == ttAndMarks || code == ttNotMarks;
}

// The 8-byte elements an Integer or Real array holds in its buffer.
int64_t NumberElements(VlnVariables::TVlnVariables& store, int variable) {
  return std::min<int64_t>(store.ArrayElementCount(variable), store.ArrayByteSize(variable) / 8);
}

int32_t RecordNumberAt(const uint8_t* data, int64_t i, uint16_t type) {
  const double v = type == ValueType::Integer ? static_cast<double>(ThvMemory::ReadInt64(data, static_cast<size_t>(8 * i)))
                                              : std::round(ThvMemory::ReadDouble(data, static_cast<size_t>(8 * i)));
  return v > 0 && v <= INT32_MAX ? static_cast<int32_t>(v) : static_cast<int32_t>(std::max(-1.0, std::min(v, 0.0)));
}

// NotMarks: the array's marked numbers become -1; the walk ends at the
// first 0; the marks become the array's other positive numbers.
void NotMarks(VlnVariables::TVlnVariables& store, int variable, uint16_t type, TVlnBookmarkList& marks) {
  if (type == kVlnTypeBit) {
    TVlnBookmarkList set;
    store.ArrayToMarks(variable, set);
    TVlnBookmarkList remaining;
    for (int32_t i = set.FirstUsed(); i >= 0; i = set.NextUsed(i))
      if (marks.IndexOf(set.GetItem(i)) < 0) remaining.Add(set.GetItem(i));
    marks.Assign(remaining);
    return;
  }
  uint8_t* data = store.ArrayData(variable);
  const int64_t n = data ? NumberElements(store, variable) : 0;
  std::vector<int32_t> kept;
  for (int64_t i = 0; i < n; ++i) {
    const int32_t record = RecordNumberAt(data, i, type);
    if (record == 0) break;
    if (record > 0 && marks.IndexOf(record) >= 0) {
      if (type == ValueType::Integer)
        ThvMemory::WriteInt64(data, static_cast<size_t>(8 * i), -1);
      else
        ThvMemory::WriteDouble(data, static_cast<size_t>(8 * i), -1.0);
    } else if (record > 0) {
      kept.push_back(record);
    }
  }
  marks.Clear();
  for (int32_t record : kept) marks.Add(record);
}

void AndMarks(VlnVariables::TVlnVariables& store, int variable, TVlnBookmarkList& marks) {
  TVlnBookmarkList wanted;
  store.ArrayToMarks(variable, wanted);
  std::vector<int32_t> drop;
  for (int32_t i = marks.FirstUsed(); i >= 0; i = marks.NextUsed(i))
    if (wanted.IndexOf(marks.GetItem(i)) < 0) drop.push_back(marks.GetItem(i));
  for (int32_t record : drop) marks.Remove(record);
}

}  // namespace

int VlnTableFunctionVariableArgument(uint8_t code) {
  if (IsMarkFunction(code) || code == ttGetRec || code == ttPutRec) return 1;
  return code == ttMarkTableBits ? 5 : -1;
}

void VlnCallTableVariableFunction(TVlnTableFunctionHost& host, TVlnFunctionContext& ctx, uint8_t code,
                                  const TVlnVariant& tableValue, int variable, bool asArray, TVlnVariant& result) {
  ctx.NotConstant = true;
  VlnSetIntegerResult(result, 0);
  int64_t table = 0;
  if (!VlnArgInteger(ctx, tableValue, table)) return;
  if (ctx.Executing && (table < 1 || table > 254)) return ctx.SetError(58, Number(table));
  VlnVariables::TVlnVariables* store = host.Store;
  // Mark functions take an array, or (PutMarks, GetMarks) any variable
  // that is one; the record copies a Real array.
  const bool anyVariable = code == ttPutMarks || code == ttGetMarks || code == ttGetRec || code == ttPutRec;
  if (!store || variable == 0 || !store->IsArray(variable) || (!asArray && !anyVariable)) return ctx.SetError(51);
  const uint16_t type = store->Variable(variable)->Type();
  if (IsMarkFunction(code)) {
    if (type != ValueType::Integer && type != ValueType::Float && type != kVlnTypeBit)
      return ctx.SetError(44, vln_values::TypeNameW(type) + u" -> Integer/Real/Bit");
  } else if (type != ValueType::Float) {
    return ctx.SetError(44, vln_values::TypeNameW(type) + u" -> Real");
  }
  if (!ctx.Executing) return;
  TVlnAccessor* accessor = host.Accessor ? host.Accessor(static_cast<int>(table)) : nullptr;
  TVlnRelation* relation = accessor ? accessor->GetRelation() : nullptr;
  if (!relation) return ctx.SetError(IsMarkFunction(code) ? 88 : 25, Number(table));
  if (code == ttGetRec || code == ttPutRec) {
    const int32_t size = relation->GetRecordSize();
    uint8_t* record = accessor->GetRecordBuffer();
    if (!record) return ctx.SetError(25, Number(table));
    const int32_t room = std::min(size, store->ArrayByteSize(variable));
    int status = 0;
    if (code == ttGetRec) {
      status = store->ArrayWriteRaw(variable, record, room);
    } else {
      status = store->ArrayReadRaw(variable, record, room);
    }
    if (status < 0) return ctx.SetError(-status);
    return VlnSetIntegerResult(result, room);
  }
  TVlnBookmarkList& marks = accessor->GetBookmarkList();
  int status = 0;
  switch (code) {
    case ttPutMarks: {
      if (type == kVlnTypeBit) marks.Clear();
      // A record is marked once, however often the array names it.
      TVlnBookmarkList added;
      status = store->ArrayToMarks(variable, added);
      for (int32_t i = added.FirstUsed(); i >= 0; i = added.NextUsed(i))
        if (marks.IndexOf(added.GetItem(i)) < 0) marks.Add(added.GetItem(i));
      break;
    }
    case ttGetMarks:
      status = store->ArrayFromMarks(variable, marks);
      break;
    case ttAndMarks:
      AndMarks(*store, variable, marks);
      break;
    default:
      NotMarks(*store, variable, type, marks);
      break;
  }
  if (status < 0) return ctx.SetError(-status);
  VlnSetIntegerResult(result, marks.Count());
}
