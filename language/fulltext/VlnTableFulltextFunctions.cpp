// See VlnTableFulltextFunctions.h.
#include "language/fulltext/VlnTableFulltextFunctions.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/relations/fulltext/VlnLinkFulltext.h"
#include "engine/relations/fulltext/VlnStopWords.h"
#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"
#include "foundation/VlnBookmarks.h"
#include "foundation/hvCodePage.h"
#include "language/store/VlnVariables.h"
#include "language/vocabulary/VlnResWordTokens.h"

namespace {

// Turns calls of the full-text functions into calls of the engine's link-table index and search.
// VlnCallTableFulltextFunction presets the result to 0, checks the argument count and the first
// slot, then hands over to Scan for indexing or to Search for finding. Both convert their
// arguments before testing whether the program is executing, resolve slot numbers to open tables,
// and then call the engine. Search delivers the records found either as marks of the table's
// accessor or as bits of an array variable.
constexpr size_t kRelationArguments = 10;

std::u16string Number(int64_t n) { return hvAnsiToWide("#" + std::to_string(n)); }

// An argument left out counts as read and yields 0 or an empty text; false means that a given
// argument could not be converted.
struct Arguments {
  TVlnFunctionContext& ctx;
  TVlnFunctionArgs args;
  bool Integer(size_t i, int64_t& value) {
    value = 0;
    return i >= args.size() || VlnArgInteger(ctx, args[i], value);
  }
  bool Text(size_t i, std::u16string& value) {
    value.clear();
    return i >= args.size() || VlnArgString(ctx, args[i], value);
  }
};

// An open engine table in the slot, else nullptr.
TVlnTable* TableOf(TVlnTableFunctionHost& host, int64_t slot) {
  // The range is tested on the 64-bit value, because the cast to int could turn 4294967297 into
  // slot 1.
  if (!host.Session || slot < 1 || slot > 254) return nullptr;
  TVlnRelation* relation = host.Session->GetRelation(static_cast<int>(slot));
  return relation && relation->IsOpen() ? dynamic_cast<TVlnTable*>(relation) : nullptr;
}

// A stop-word file named relative to the database's folder.
TVlnStopWords StopWords(TVlnTable& text, const std::u16string& name) {
  if (name.empty()) return TVlnStopWords();
  std::string path = hvWideToAnsi(name);
  // A name starting with a slash is used as it stands; otherwise "stop.txt" with the folder
  // "/data/db" gives "/data/db/stop.txt".
  if (path[0] != '/') {
    std::string folder;
    text.GetStorageDirectory(folder);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    path = folder + path;
  }
  return VlnLoadStopWords(path);
}

// ScanRecs and ScanRec: (main, word table, relation table, Fields(...),
// extra word characters [, most records per word [, stop-word file [, mode]]]).
void Scan(TVlnTableFunctionHost& host, TVlnFunctionContext& ctx, uint8_t code, TVlnFunctionArgs args,
          TVlnVariant& result) {
  Arguments a{ctx, args};
  int64_t main = 0, words = 0, relation = 0, most = 0, mode = 0;
  std::u16string fields, extra, stopFile;
  if (!a.Integer(0, main) || !a.Integer(1, words) || !a.Integer(2, relation) || !a.Text(3, fields) ||
      !a.Text(4, extra) || !a.Integer(5, most) || !a.Text(6, stopFile) || !a.Integer(7, mode))
    return;
  // Conversion errors have been reported by now; outside execution the preset 0 stays the result.
  if (!ctx.Executing) return;
  TLinkFtTables tables;
  tables.text = TableOf(host, main);
  tables.textSlot = static_cast<int>(main);
  tables.words = TableOf(host, words);
  tables.relation = TableOf(host, relation);
  if (!tables.text) return ctx.SetError(58, Number(main));
  if (!tables.words) return ctx.SetError(58, Number(words));
  // An open table without the relation mark is refused with the same error as a closed one.
  if (!tables.relation || !tables.relation->RelationTableMark) return ctx.SetError(58, Number(relation));
  // The field list is the code of the Fields form, its length first.
  std::string fieldList;
  // The length goes into a single byte, hence the limit of 255; a code of 3 units becomes 4 bytes,
  // the first being 3.
  if (fields.size() > 255) return ctx.SetError(14, u"Fields");
  fieldList.push_back(static_cast<char>(fields.size()));
  for (char16_t c : fields) fieldList.push_back(static_cast<char>(c & 0xFF));
  // The options hold just the address of this list, so it has to live until the engine call
  // returns.
  const TVlnStopWords stopWords = StopWords(*tables.text, stopFile);
  TLinkFtOptions options;
  options.flags = static_cast<uint16_t>(mode);
  options.stopWords = &stopWords;
  // Values below 1 become 0 and large ones are capped: 5000000000 is passed as 2147483647.
  options.maxRecordsPerWord = most < 1 ? 0 : static_cast<int32_t>(std::min<int64_t>(most, INT32_MAX));
  options.extraWordChars = hvWideToAnsi(extra);
  if (code == ttScanRecs) return VlnSetIntegerResult(result, VlnFullTextIndexTable(tables, fieldList, options));
  TVlnAccessor* accessor = host.Accessor ? host.Accessor(static_cast<int>(main)) : nullptr;
  const int32_t current = accessor ? accessor->CurrentRecord() : 0;
  // Without an accessor or a current record the call ends with the preset 0 and no error.
  if (current <= 0) return;
  VlnSetIntegerResult(result, VlnFullTextIndexRecord(tables, current, fieldList, options));
}

// MarkTable and code 65: (table, word table, search text [, extra word
// characters [, operators [, weight mask [, relation tables ...]]]]).
void Search(TVlnTableFunctionHost& host, TVlnFunctionContext& ctx, uint8_t code, TVlnFunctionArgs args,
            int bitArray, TVlnVariant& result) {
  Arguments a{ctx, args};
  int64_t table = 0, words = 0, mask = 0;
  std::u16string text, extra, operators;
  if (!a.Integer(0, table) || !a.Integer(1, words) || !a.Text(2, text) || !a.Text(3, extra) ||
      !a.Text(4, operators) || !a.Integer(5, mask))
    return;
  // These are arguments 6 to 15, counted from 0; those left out read as 0 and are skipped below.
  std::vector<int64_t> relationSlots(kRelationArguments, 0);
  for (size_t i = 0; i < kRelationArguments; ++i)
    if (!a.Integer(6 + i, relationSlots[i])) return;
  if (!ctx.Executing) return;
  TVlnTable* texts = TableOf(host, table);
  if (!texts) return ctx.SetError(58, Number(table));
  TVlnTable* wordTable = TableOf(host, words);
  // This error names the argument's position, not the slot number as the one for the text table
  // does.
  if (!wordTable) return ctx.SetError(49, u"2");
  std::vector<TVlnRelation*> relations;
  for (int64_t slot : relationSlots) {
    if (slot == 0) continue;
    // The session needs no test here, since TableOf has already found a table through it.
    TVlnRelation* relation = slot >= 1 && slot <= 254 ? host.Session->GetRelation(static_cast<int>(slot)) : nullptr;
    // A named relation table that is not there is the search's own refusal.
    if (!relation) return VlnSetIntegerResult(result, -202);
    relations.push_back(relation);
  }
  VlnVariables::TVlnVariables* store = host.Store;
  // The array is checked before the search runs, and this test also covers the uses of store
  // further down.
  if (code == ttMarkTableBits && (!store || !store->IsArray(bitArray) || store->Variable(bitArray)->Type() != kVlnTypeBit))
    return ctx.SetError(51);
  TVlnBookmarkList records;
  const int32_t found = VlnFullTextSearchRecords(*texts, wordTable, text, static_cast<int16_t>(mask), relations,
                                                 hvWideToAnsi(operators), hvWideToAnsi(extra), records);
  // The result is stored before the sign is tested, so a negative status reaches the program while
  // marks and bits stay unchanged.
  VlnSetIntegerResult(result, found);
  if (found < 0) return;
  if (code == ttMarkTable) {
    TVlnAccessor* accessor = host.Accessor ? host.Accessor(static_cast<int>(table)) : nullptr;
    if (accessor) accessor->GetBookmarkList().Assign(records);
    return;
  }
  // Clearing first keeps bits of an earlier search from mixing with the new ones.
  store->ArrayClear(bitArray);
  const int status = store->ArrayFromMarks(bitArray, records);
  if (status < 0) ctx.SetError(-status);
}

}  // namespace

bool VlnIsTableFulltextFunction(uint8_t code) {
  return code == ttScanRecs || code == ttScanRec || code == ttMarkTable || code == ttMarkTableBits;
}

// The position counts from 0, so 3 is the fourth argument, the one Scan reads as its field list.
int VlnTableFunctionFieldListArgument(uint8_t code) { return code == ttScanRecs || code == ttScanRec ? 3 : -1; }

void VlnCallTableFulltextFunction(TVlnTableFunctionHost& host, TVlnFunctionContext& ctx, uint8_t code,
                                  TVlnFunctionArgs args, int bitArray, TVlnVariant& result) {
  ctx.NotConstant = true;
  VlnSetIntegerResult(result, 0);
  const bool scan = code == ttScanRecs || code == ttScanRec;
  // A scan takes 5 to 8 arguments, a search 3 to 16: six leading ones and up to ten relation
  // tables.
  const size_t least = scan ? 5 : 3;
  const size_t most = scan ? 8 : 6 + kRelationArguments;
  if (!VlnCheckArgCount(ctx, args, least, most)) return;
  int64_t table = 0;
  if (!VlnArgInteger(ctx, args[0], table)) return;
  // The slot's range is judged during execution alone; a mere check of the program passes with any
  // integer.
  if (ctx.Executing && (table < 1 || table > 254)) return ctx.SetError(58, Number(table));
  if (scan) return Scan(host, ctx, code, args, result);
  Search(host, ctx, code, args, bitArray, result);
}
