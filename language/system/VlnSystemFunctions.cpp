// System and miscellaneous functions; see VlnSystemFunctions.h.
#include "language/system/VlnSystemFunctions.h"
#include "language/system/VlnRelationMarks.h"

#include <array>
#include <cstdlib>
#include <mutex>
#include <random>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/external/VlnDBaseTransfer.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnServices.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/VlnCommon.h"
#include "foundation/VlnRamText.h"
#include "foundation/hvCodePage.h"
#include "engine/session/VlnValueTypes.h"
#include "language/files/VlnEasyFile.h"
#include "language/functions/VlnNumericFunctions.h"
#include "language/objects/VlnEasyClasses.h"
#include "language/objects/VlnEasyObjectTable.h"
#include "language/store/VlnVariables.h"
#include "language/vocabulary/VlnResWordTokens.h"
#include "platform/hvOSPath.h"

namespace {

// Carries out the system functions of a program, chosen by a group and a code.
// VlnCallSystemFunction passes the call to the string, miscellaneous or font group, whose handlers
// check the arguments, report errors through the call's context and write the answer into the
// result. Many handlers stop early when the context is not executing, after setting a neutral
// result, so a program can be checked without its effects. Work that belongs to the surrounding
// application goes through a process-wide set of hooks, and stored bit arrays are shared by the
// process under a lock. The query functions near the end tell a caller which arguments are arrays
// or fields.
constexpr size_t kMaxNote = 255;
constexpr size_t kMaxSettingName = 255;
// A fixed answer, one below the largest signed 32-bit integer; no memory is measured.
constexpr int64_t kFreeMemoryFigure = 2147483646;
constexpr int kUnknownClass = 132;
constexpr int kTypeMismatch = 44;
constexpr int kBadDimension = 49;
constexpr int kArrayExpected = 51;
// mcRedim writes up to this many ranks into an array of kVlnMaxDimensions elements, so this limit
// must not exceed that one.
constexpr int kMaxRanks = 10;
constexpr int kBadField = 58;
constexpr int kNotProgramText = 169;
constexpr int kProgramFileUnreadable = 37;
constexpr int64_t kMaxProgramFile = 2000000;
constexpr size_t kMaxProgramLine = 256;
constexpr int kBitArraySlots = 16;

// The process-wide copies of bit arrays: every session's programs share
// them, so that one program can hand a record selection to another.
struct TBitArraySlots {
  // Held for the whole of a store or load, since both work on a reference into Copies.
  std::mutex Lock;
  std::array<std::vector<uint8_t>, kBitArraySlots> Copies;
};
TBitArraySlots& BitArraySlots() {
  // Created at the first call; the language makes that initialisation happen once even when
  // several threads arrive together.
  static TBitArraySlots slots;
  return slots;
}

// One set for the whole process. A hook may be empty, so each use tests it before calling.
TVlnSystemHooks& Hooks() {
  static TVlnSystemHooks hooks;
  return hooks;
}

// On false the callers return at once and leave the result as it was.
bool OneText(TVlnSystemCall& c, std::u16string& text) {
  return VlnCheckArgCount(c.Ctx, c.Args, 1, 1) && VlnArgString(c.Ctx, c.Args[0], text);
}

uint16_t SessionOf(TVlnSystemCall& c) { return c.Host.Services().SessionNumber(); }

// Null without a database context; the callers then answer 0.
TVlnLocalSession* SessionOfContext(TVlnSystemCall& c) {
  TVlnDbContext* context = c.Host.DbContext();
  return context ? context->Session() : nullptr;
}

// ---- group 201 ----

void StringGroup(uint8_t code, TVlnSystemCall& c, TVlnVariant& result) {
  std::u16string text;
  if (!OneText(c, text)) return;
  const TVlnSystemHooks& hooks = Hooks();
  // In a check no hook is called and the environment is not read; the result still gets a value of
  // the right type.
  const bool run = c.Ctx.Executing;
  switch (code) {
    case stGetEnv: {
      // The process's environment is UTF-8; the name is looked up as given.
      const char* value = run ? std::getenv(hvWideToUtf8(text).c_str()) : nullptr;
      return VlnSetTextResult(result, value ? hvUtf8ToWide(value) : std::u16string());
    }
    case stSetPara:
      // The answer is 0 with or without a hook, so a program cannot tell whether the setting was
      // taken.
      if (run && hooks.SetPrintSetting) hooks.SetPrintSetting(SessionOf(c), text);
      return VlnSetIntegerResult(result, 0);
    case stCompile:
      if (!run) return VlnSetIntegerResult(result, 0);
      // A missing hook gives -1, which differs from the 0 of a check.
      return VlnSetIntegerResult(result, hooks.CompileModule ? hooks.CompileModule(SessionOf(c), text) : -1);
    case stGetPara:
      // The name is cut to 255 characters before the hook sees it.
      if (text.size() > kMaxSettingName) text.resize(kMaxSettingName);
      return VlnSetIntegerResult(result, run && hooks.GetPrintSetting ? hooks.GetPrintSetting(SessionOf(c), text) : 0);
    case stTestKeys:
      return VlnSetTextResult(result, run && hooks.TestKeys ? hooks.TestKeys(text) : std::u16string());
    case stInitFont:
      if (!run) return VlnSetIntegerResult(result, 0);
      return VlnSetIntegerResult(result, hooks.InitFont ? hooks.InitFont(SessionOf(c), text) : -1);
    default:
      return;
  }
}

// ---- group 207 ----

void NoteFunction(bool oneShot, TVlnSystemCall& c, TVlnVariant& result) {
  // A reference, so that the assignment and the clearing below change the host's own text.
  std::u16string& note = oneShot ? c.Host.Notes().OneShot : c.Host.Notes().Note;
  if (c.WithoutArgumentList || c.Args.empty()) {
    VlnSetTextResult(result, note);
    // Cleared only after the result has been set; a second read gives an empty text.
    if (oneShot) note.clear();
    return;
  }
  std::u16string text;
  if (!VlnCheckArgCount(c.Ctx, c.Args, 1, 1) || !VlnArgString(c.Ctx, c.Args[0], text)) return;
  if (text.size() > kMaxNote) text.resize(kMaxNote);
  // The cut text is returned even when the host suppresses the assignment, so the result does not
  // prove that the note changed.
  if (!c.Host.AssignmentSuppressed()) note = text;
  VlnSetTextResult(result, text);
}

// Class ids count as object types too, because CreateObject uses the class id as the type of its
// result.
bool IsObjectType(uint16_t type) { return type == ValueType::Object || type >= ValueType::FirstClassId; }

void Assigned(TVlnSystemCall& c, TVlnVariant& result) {
  if (!VlnCheckArgCount(c.Ctx, c.Args, 1, 1)) return;
  const TVlnVariant& v = c.Args[0];
  VlnSetIntegerResult(result, 0);
  // An undefined value is not an error: the 0 set above stands.
  if (v.VType == ValueType::None || v.VType == ValueType::Null) return;
  if (IsObjectType(v.VType)) return VlnSetIntegerResult(result, v.Ref != 0 ? 1 : 0);
  if (v.VType == ValueType::OleObject) return VlnSetIntegerResult(result, v.Intf ? 1 : 0);
  // Another type is an error in a run or under strict checking; a lenient check lets it pass with
  // 0.
  if (c.Ctx.Executing || c.Ctx.Strict) c.Ctx.SetError(kTypeMismatch, VlnTypeNameW(v.VType) + u"->Object");
}

void CreateObject(TVlnSystemCall& c, TVlnVariant& result) {
  std::u16string name;
  if (!OneText(c, name)) return;
  const int classId = VlnEasyClasses().FindByName(hvWideToAnsi(name));
  // Handle 0 stands for both an unknown class and an object that could not be made, so the two end
  // in the same error 132.
  const uint16_t handle = classId != 0 ? c.Host.Objects().NewObject(classId) : 0;
  if (handle == 0) return c.Ctx.SetError(kUnknownClass, name);
  VlnVarSetOrdinal(result, static_cast<uint16_t>(classId), handle, false);
}

void CreateOleObject(TVlnSystemCall& c, TVlnVariant& result) {
  std::u16string name;
  if (!OneText(c, name)) return;
  // Automation servers are a Windows service: no program identifier names
  // one here.
  if (c.Ctx.Executing) return c.Ctx.SetError(kUnknownClass, name);
  // A check gets an empty OLE value, so the surrounding expression can still be checked for its
  // type.
  VlnVarSetOleObject(result, nullptr, false);
}

// ---- arrays ----

// The store and the element type of the call's array; false (error 51)
// when the argument is no array variable.
bool ArrayOf(TVlnSystemCall& c, VlnVariables::TVlnVariables*& store, uint16_t& elementType) {
  // Without a variable store of this type the cast gives null, and the call ends in error 51 like
  // one without an array.
  store = dynamic_cast<VlnVariables::TVlnVariables*>(c.Host.Services().Variables());
  const TVlnVariable* variable = store && c.ArrayHandle != 0 && store->IsArray(c.ArrayHandle)
                                     ? store->Variable(c.ArrayHandle)
                                     : nullptr;
  if (!variable) {
    c.Ctx.SetError(kArrayExpected);
    return false;
  }
  elementType = variable->Type();
  return true;
}

void ArrayFunction(uint8_t code, TVlnSystemCall& c, TVlnVariant& result) {
  VlnVariables::TVlnVariables* store = nullptr;
  uint16_t elementType = 0;
  const bool run = c.Ctx.Executing;
  switch (code) {
    case mcHigh: {
      int64_t dimension = 0;
      if (!VlnCheckArgCount(c.Ctx, c.Args, 2, 2) || !VlnArgInteger(c.Ctx, c.Args[0], dimension)) return;
      if (!ArrayOf(c, store, elementType)) return;
      // The range is tested while the number is still 64 bits wide, because the cast below could
      // turn a huge value into a valid dimension.
      if (dimension < 0 || dimension > kMaxRanks) return c.Ctx.SetError(kBadDimension, u"Dimension");
      return VlnSetIntegerResult(result, store->ArrayBound(c.ArrayHandle, static_cast<int>(dimension)));
    }
    case mcRedim: {
      // The count is the array itself plus 1 to 10 ranks.
      if (!VlnCheckArgCount(c.Ctx, c.Args, 2, 1 + kMaxRanks) || !ArrayOf(c, store, elementType)) return;
      std::array<int32_t, kVlnMaxDimensions> ranks{};
      for (size_t i = 1; i < c.Args.size(); ++i) {
        int64_t rank = 0;
        if (!VlnArgInteger(c.Ctx, c.Args[i], rank)) return;
        // Values out of range are held at the limit instead of wrapping: 4294967297 becomes
        // 2147483647 and not 1. Since argument 0 is the array, argument 1 fills rank 0.
        ranks[i - 1] = rank < INT32_MIN ? INT32_MIN : rank > INT32_MAX ? INT32_MAX : static_cast<int32_t>(rank);
      }
      // Leaving only here means that a check still reports a wrong rank argument.
      if (!run) return;
      const int status = store->ArrayReDim(c.ArrayHandle, ranks);
      // The store reports failure as a negative number, and its positive counterpart is the error:
      // -49 becomes error 49.
      if (status < 0) c.Ctx.SetError(-status);
      return;
    }
    case mcClrArray: {
      if (!VlnCheckArgCount(c.Ctx, c.Args, 1, 1) || !ArrayOf(c, store, elementType) || !run) return;
      const int status = store->ArrayClear(c.ArrayHandle);
      if (status < 0) c.Ctx.SetError(-status);
      return;
    }
    case mcStrSort: {
      int64_t last = 0;
      if (!VlnCheckArgCount(c.Ctx, c.Args, 2, 2) || !ArrayOf(c, store, elementType) ||
          !VlnArgInteger(c.Ctx, c.Args[1], last))
        return;
      VlnSetIntegerResult(result, 0);
      if (elementType != ValueType::String)
        return c.Ctx.SetError(kTypeMismatch, VlnTypeNameW(elementType) + u"->String");
      // A negative last index leaves the array unsorted, and one beyond 32 bits is held at the
      // largest int.
      if (run && last >= 0) store->ArraySort(true, c.ArrayHandle, static_cast<int>(std::min<int64_t>(last, INT32_MAX)));
      return;
    }
    case mcInArray: {
      if (!VlnCheckArgCount(c.Ctx, c.Args, 2, 2) || !ArrayOf(c, store, elementType)) return;
      TVlnVariant value;
      std::u16string text;
      // The value sought is first converted to the element type, so that it can be compared with
      // the elements. A missing converter counts as a failed conversion.
      if (!c.Ctx.Convert || c.Ctx.Convert(value, c.Args[0], elementType, text) < 0)
        return c.Ctx.SetError(kTypeMismatch, VlnTypeNameW(c.Args[0].VType) + u" -> " + VlnTypeNameW(elementType));
      if (!run) return VlnSetIntegerResult(result, 0);
      switch (elementType) {
        case ValueType::Integer:
          return VlnSetIntegerResult(result, store->ArrayFindInteger(c.ArrayHandle, value.Num) >= 0 ? 1 : 0);
        case ValueType::Float:
          return VlnSetIntegerResult(result, store->ArrayFindReal(c.ArrayHandle, VlnVarAsFloat(value)) >= 0 ? 1 : 0);
        case ValueType::String:
          return VlnSetIntegerResult(result, store->ArrayFindString(value.Str, c.ArrayHandle) >= 0 ? 1 : 0);
        default:
          VlnVarAssign(result, value);
          return;
      }
    }
    default:
      return;
  }
}

// ---- sums over columns and program text ----

void FSum(TVlnSystemCall& c, TVlnVariant& result) {
  int64_t n = 0;
  if (!VlnCheckArgCount(c.Ctx, c.Args, 2, 2)) return;
  if (!c.FieldAccessor) return c.Ctx.SetError(kBadField);
  if (!VlnArgInteger(c.Ctx, c.Args[1], n)) return;
  TVlnRelation* relation = c.FieldAccessor->GetRelation();
  double sum = 0;
  // n counts the numbers added, not the columns passed: with n = 2, columns holding 5, a text, a
  // null, 7 and 9 give 12. The last column ends the loop even if fewer numbers were found, and n
  // of 0 or less gives 0.
  for (int column = c.FieldColumn; n > 0 && relation && column <= relation->ColumnCount(); ++column) {
    TVlnVariant v;
    const int status = c.FieldAccessor->GetKeyOrFieldValue(c.Mode, column, v);
    // A failed read ends the call with its error, so no partial sum is returned.
    if (status < 0) return c.Ctx.SetError(-status);
    if (VlnVarIsNull(v)) continue;
    if (v.VType == ValueType::Float || v.VType == ValueType::Integer) {
      sum += VlnVarAsFloat(v);
      --n;
    }
  }
  VlnSetRealResult(result, sum);
}

// Text cut into program lines of at most 256 characters.
void SplitLines(const std::u16string& text, std::vector<std::u16string>& lines) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of(u"\r\n", start);
    if (end == std::u16string::npos) end = text.size();
    // The second condition lets an empty line through once. A line of 600 characters gives pieces
    // of 256, 256 and 88, while one of exactly 512 gives two pieces and no empty third.
    for (size_t at = start; at < end || at == start; at += kMaxProgramLine) {
      lines.push_back(text.substr(at, std::min(kMaxProgramLine, end - at)));
      if (end - at <= kMaxProgramLine) break;
    }
    start = end;
    // A carriage return followed by a line feed is one break, and either alone is one as well. A
    // break at the very end of the text adds no empty line.
    if (start < text.size() && text[start] == u'\r') ++start;
    if (start < text.size() && text[start] == u'\n') ++start;
  }
}

void ExecProg(TVlnSystemCall& c, TVlnVariant& result) {
  if (!VlnCheckArgCount(c.Ctx, c.Args, 1, 2)) return;
  VlnSetIntegerResult(result, 0);
  std::vector<std::u16string> lines;
  // The source is chosen in a fixed order: a field, then an array, then a file name. A field call
  // therefore never looks at the array handle.
  if (c.FieldAccessor) {
    const int type = c.FieldAccessor->GetRelation() ? c.FieldAccessor->GetRelation()->ColumnType(c.FieldColumn) : 0;
    // A field without a relation has type 0 here and is refused in the same way as a column that
    // is no memo.
    if (type != kTypeMemo && type != kTypeWideMemo) return c.Ctx.SetError(kNotProgramText);
    if (!c.Ctx.Executing) return;
    std::u16string text;
    int32_t status = 0;
    if (type == kTypeWideMemo) {
      status = c.FieldAccessor->ReadWideMemo(c.FieldColumn, text, -1);
    } else {
      std::string bytes;
      status = c.FieldAccessor->ReadMemo(c.FieldColumn, bytes, -1);
      text = hvAnsiToWide(bytes);
    }
    // Tested once for both kinds of memo, before anything of the text is used.
    if (status < 0) return c.Ctx.SetError(-status);
    SplitLines(text, lines);
  } else if (c.ArrayHandle != 0) {
    auto* store = dynamic_cast<VlnVariables::TVlnVariables*>(c.Host.Services().Variables());
    const TVlnVariable* variable = store && store->IsArray(c.ArrayHandle) ? store->Variable(c.ArrayHandle) : nullptr;
    if (!variable) return c.Ctx.SetError(kTypeMismatch, u"<unknown> -> String[]");
    if (variable->Type() != ValueType::String)
      return c.Ctx.SetError(kTypeMismatch, VlnTypeNameW(variable->Type()) + u" -> String[]");
    if (!c.Ctx.Executing) return;
    // Each element is taken as a line as it stands; the cut at 256 characters applies to memo and
    // file text only.
    lines = store->ArrayStrings(c.ArrayHandle);
  } else {
    std::u16string name;
    if (!VlnArgString(c.Ctx, c.Args[0], name)) return;
    if (!c.Ctx.Executing) return;
    std::u16string text;
    const std::string file = hvWideToAnsi(name);
    // A RAM text name is served from memory, cut to the current RAM text length, and opens no
    // file.
    if (IsRamTextName(file)) {
      text = VlnRamText().text.substr(0, static_cast<size_t>(VlnRamTextLength()));
    } else {
      try {
        TVlnEasyFile source(file, kVlnFileRead, kVlnFileAnsi);
        // Each read asks only for what is left of the 2000000 characters, and a longer file is cut
        // there without an error.
        while (!source.EndOfFile() && static_cast<int64_t>(text.size()) < kMaxProgramFile)
          text += source.ReadChars(kMaxProgramFile - static_cast<int64_t>(text.size()));
        source.Close();
      } catch (const EVlnEngine&) {
        return c.Ctx.SetError(kProgramFileUnreadable, name);
      }
    }
    SplitLines(text, lines);
  }
  const TVlnSystemHooks& hooks = Hooks();
  // Without a hook nothing runs and the answer is -1.
  VlnSetIntegerResult(result, hooks.RunText ? hooks.RunText(c.Host.Services().SessionNumber(), lines) : -1);
}

// With two bit-array variables the first becomes the bitwise combination
// over the shorter length; with anything else the numeric function runs.
void BitFunction(uint8_t code, TVlnSystemCall& c, TVlnVariant& result) {
  if (c.ArrayHandle == 0 && c.SecondArrayHandle == 0) {
    // Numbers alone: as constant as the numeric function says.
    c.Ctx.NotConstant = false;
    // The numeric table may hold the same code in other groups, so group and code must both match.
    for (const TVlnFunctionEntry& e : VlnNumericFunctionTable())
      if (e.Group == rgMisc && e.Code == code) return e.Routine(c.Ctx, c.Args, result);
    return;
  }
  // A call with one array and one number also comes here and is refused with error 51 by the test
  // below.
  if (!VlnCheckArgCount(c.Ctx, c.Args, 2, 2)) return;
  auto* store = dynamic_cast<VlnVariables::TVlnVariables*>(c.Host.Services().Variables());
  auto isBits = [&](int handle) {
    const TVlnVariable* v = store && handle != 0 && store->IsArray(handle) ? store->Variable(handle) : nullptr;
    return v && v->Type() == kVlnTypeBit;
  };
  if (!isBits(c.ArrayHandle) || !isBits(c.SecondArrayHandle)) return c.Ctx.SetError(kArrayExpected);
  VlnSetIntegerResult(result, 0);
  if (!c.Ctx.Executing) return;
  // The first array is changed in place. For a 4-byte target and a 2-byte second array only bytes
  // 0 and 1 change.
  uint8_t* target = store->ArrayData(c.ArrayHandle);
  const uint8_t* other = store->ArrayData(c.SecondArrayHandle);
  const int32_t n = std::min(store->ArrayByteSize(c.ArrayHandle), store->ArrayByteSize(c.SecondArrayHandle));
  if (!target || !other) return;
  for (int32_t i = 0; i < n; ++i) {
    if (code == mcBitAnd) target[i] &= other[i];
    else if (code == mcBitAndNot) target[i] &= static_cast<uint8_t>(~other[i]);
    else target[i] |= other[i];
  }
}

// Store, load or count a bit array: the slot (0 to 15, default 0) must name
// one of the copies (error 49 "Slot").  Loading an array longer than the
// copy clears the bits the copy does not have.
void BitArraySlot(uint8_t code, TVlnSystemCall& c, TVlnVariant& result) {
  if (!VlnCheckArgCount(c.Ctx, c.Args, 1, 2)) return;
  auto* store = dynamic_cast<VlnVariables::TVlnVariables*>(c.Host.Services().Variables());
  const TVlnVariable* variable =
      store && c.ArrayHandle != 0 && store->IsArray(c.ArrayHandle) ? store->Variable(c.ArrayHandle) : nullptr;
  if (!variable || variable->Type() != kVlnTypeBit) return c.Ctx.SetError(kArrayExpected);
  int64_t slot = 0;
  if (c.Args.size() == 2 && !VlnArgInteger(c.Ctx, c.Args[1], slot)) return;
  // Tested before the check run leaves, so a slot that is out of range is reported there too.
  if (slot < 0 || slot >= kBitArraySlots) return c.Ctx.SetError(kBadDimension, u"Slot");
  VlnSetIntegerResult(result, 0);
  if (!c.Ctx.Executing || code == mcCountBits) return;
  uint8_t* bits = store->ArrayData(c.ArrayHandle);
  // A negative size counts as 0, which keeps the pointer ranges below valid.
  const size_t size = static_cast<size_t>(std::max<int32_t>(store->ArrayByteSize(c.ArrayHandle), 0));
  if (!bits) return;
  TBitArraySlots& slots = BitArraySlots();
  std::lock_guard<std::mutex> guard(slots.Lock);
  std::vector<uint8_t>& copy = slots.Copies[static_cast<size_t>(slot)];
  if (code == mcStoreBitArray) {
    // Replaces the old copy including its length, so a later load sees the size of the array
    // stored last.
    copy.assign(bits, bits + size);
    return;
  }
  // Loading a 5-byte copy into an 8-byte array copies 5 bytes and clears 3. A longer copy is cut
  // to the array, and a slot never stored clears the whole array.
  const size_t n = std::min(size, copy.size());
  std::copy(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(n), bits);
  std::fill(bits + n, bits + size, uint8_t{0});
}

// Rebuilds a system index (sys_Inr or sys_Id) of a relation table; the
// rebuild's result: 0, minus its status, or 13 for another index.
void RelIndex(TVlnSystemCall& c, TVlnVariant& result) {
  int64_t slot = 0, index = 0, flag = 0;
  if (!VlnCheckArgCount(c.Ctx, c.Args, 2, 3) || !VlnArgInteger(c.Ctx, c.Args[0], slot) ||
      !VlnArgInteger(c.Ctx, c.Args[1], index) || (c.Args.size() == 3 && !VlnArgInteger(c.Ctx, c.Args[2], flag)))
    return;
  VlnSetIntegerResult(result, 0);
  TVlnLocalSession* session = SessionOfContext(c);
  // A slot out of range, like a table that is no relation table, gives 0 without an error. That is
  // the same answer as a successful rebuild.
  if (!c.Ctx.Executing || !session || slot < 1 || slot > kVlnLastTableSlot) return;
  auto* table = dynamic_cast<TVlnTable*>(session->GetRelation(static_cast<int>(slot)));
  if (!table || table->RelationTableMark == 0) return;
  // Numbers that do not fit a byte all become 255; a plain cast to int could turn 4294967297 into
  // index 1.
  const int number = index < 0 || index > 255 ? 255 : static_cast<int>(index);
  VlnSetIntegerResult(result, table->ResetSystemIndex(number, flag != 0));
}

// Imports a dBase file into a new table of the session; the transfer has
// recorded a failure in the session's services, which 9999 hands on.
void DbfToDat(TVlnSystemCall& c, TVlnVariant& result) {
  std::u16string dbaseFile, tableName;
  if (!VlnCheckArgCount(c.Ctx, c.Args, 2, 2) || !VlnArgString(c.Ctx, c.Args[0], dbaseFile) ||
      !VlnArgString(c.Ctx, c.Args[1], tableName))
    return;
  VlnSetIntegerResult(result, 0);
  TVlnLocalSession* session = SessionOfContext(c);
  // A check stops here, before a file is read or a table made.
  if (!c.Ctx.Executing || !session) return;
  if (VlnImportDBaseFile(*session, hvWideToAnsi(dbaseFile), hvWideToAnsi(tableName), 0, {}) != 0)
    c.Ctx.SetError(9999);
}

void MiscGroup(uint8_t code, TVlnSystemCall& c, TVlnVariant& result) {
  TVlnServices& services = c.Host.Services();
  const TVlnSystemHooks& hooks = Hooks();
  switch (code) {
    case mcHigh:
    case mcRedim:
    case mcClrArray:
    case mcStrSort:
    case mcInArray:
      return ArrayFunction(code, c, result);
    case mcBitAnd:
    case mcBitAndNot:
    case mcBitOr:
      return BitFunction(code, c, result);
    case mcStoreBitArray:
    case mcLoadBitArray:
    case mcCountBits:
      return BitArraySlot(code, c, result);
    case mcHalt:
      // The interpreter looks at the flag before each instruction.
      if (!VlnCheckArgCount(c.Ctx, c.Args, 0, 0)) return;
      // A check writes 0, so checking a program that contains a halt does not stop it.
      services.SetAbortFlag(c.Ctx.Executing ? 1 : 0);
      return VlnSetIntegerResult(result, 1);
    case mcRelIndex:
      return RelIndex(c, result);
    case mcMarkRel:
      return VlnMarkRel(c, result);
    case mcDbfToDat:
      return DbfToDat(c, result);
    case mcFSum:
      return FSum(c, result);
    case mcExecProg:
      return ExecProg(c, result);
    case mcNote:
      return NoteFunction(false, c, result);
    case mcOneShotNote:
      return NoteFunction(true, c, result);
    case mcFileNo: {
      if (!VlnCheckArgCount(c.Ctx, c.Args, 0, 0)) return;
      TVlnDbContext* context = c.Host.DbContext();
      // 0 stands for no database context.
      return VlnSetIntegerResult(result, context ? context->GetCurrentTable() : 0);
    }
    case mcMaxFile: {
      if (!VlnCheckArgCount(c.Ctx, c.Args, 0, 0)) return;
      TVlnLocalSession* session = SessionOfContext(c);
      return VlnSetIntegerResult(result, session ? session->HighestSlot() : 0);
    }
    case mcFindTable: {
      std::u16string name;
      if (!OneText(c, name)) return;
      TVlnLocalSession* session = SessionOfContext(c);
      return VlnSetIntegerResult(result, session ? session->FindTable(hvWideToAnsi(name)) : 0);
    }
    case mcFreeMemory:
      if (!VlnCheckArgCount(c.Ctx, c.Args, 0, 0)) return;
      return VlnSetIntegerResult(result, kFreeMemoryFigure);
    case mcUserNo:
      if (!VlnCheckArgCount(c.Ctx, c.Args, 0, 0)) return;
      return VlnSetIntegerResult(result, services.SessionId());
    case mcCalc:
      if (!VlnCheckArgCount(c.Ctx, c.Args, 1, 1)) return;
      // The argument arrives already evaluated, so handing it back is all there is to do.
      VlnVarAssign(result, c.Args[0]);
      return;
    case mcGotoXY: {
      int64_t x = 0, y = 0;
      if (!VlnCheckArgCount(c.Ctx, c.Args, 2, 2) || !VlnArgInteger(c.Ctx, c.Args[0], x) ||
          !VlnArgInteger(c.Ctx, c.Args[1], y))
        return;
      // A check answers 1, while a run without a hook answers 0.
      if (!c.Ctx.Executing) return VlnSetIntegerResult(result, 1);
      return VlnSetIntegerResult(result, hooks.GotoXY ? hooks.GotoXY(services.SessionNumber(), x, y) : 0);
    }
    case mcWhereX:
    case mcWhereY:
      if (!VlnCheckArgCount(c.Ctx, c.Args, 0, 0)) return;
      // Both codes share one hook; its second argument is true for the vertical position.
      return VlnSetIntegerResult(result, hooks.WhereXY ? hooks.WhereXY(services.SessionNumber(), code == mcWhereY) : 0);
    case mcNetId:
      if (!VlnCheckArgCount(c.Ctx, c.Args, 0, 0)) return;
      // The same number as mcUserNo gives, but as text, and empty in a check.
      return VlnSetTextResult(result, c.Ctx.Executing ? hvAnsiToWide(std::to_string(services.SessionId())) : u"");
    case mcPrivDir: {
      if (!VlnCheckArgCount(c.Ctx, c.Args, 0, 0)) return;
      std::string folder = services.TempDirectory().empty() ? hvGetTempPath() : services.TempDirectory();
      // The folder ends in a separator so that a file name can be appended directly: /tmp becomes
      // /tmp/.
      if (folder.back() != '/' && folder.back() != '\\') folder += '/';
      return VlnSetTextResult(result, hvAnsiToWide(folder));
    }
    case mcCreateObject:
      return CreateObject(c, result);
    case mcCreateOleObject:
      return CreateOleObject(c, result);
    case mcIsUndef:
      if (!VlnCheckArgCount(c.Ctx, c.Args, 1, 1)) return;
      return VlnSetIntegerResult(result, VlnVarIsNull(c.Args[0]) ? 1 : 0);
    case mcNewGuid:
      if (!VlnCheckArgCount(c.Ctx, c.Args, 0, 0)) return;
      // A check gets the all-zero form, which has the same length and layout as a random one.
      return VlnSetTextResult(result, VlnGuidText(c.Ctx.Executing));
    case mcAssigned:
      return Assigned(c, result);
    default:
      return;
  }
}

// ---- group 209 ----

void FontGroup(uint8_t code, TVlnSystemCall& c, TVlnVariant& result) {
  int64_t on = 0;
  if (!VlnCheckArgCount(c.Ctx, c.Args, 1, 1) || !VlnArgInteger(c.Ctx, c.Args[0], on)) return;
  // The switch-off character is the one after the switch-on character: bold gives 6 or 7, italic
  // 11 or 12. Any number other than 0 switches on.
  const char16_t switchOn = code == fnBold ? 6 : 11;
  VlnSetTextResult(result, std::u16string(1, on != 0 ? switchOn : static_cast<char16_t>(switchOn + 1)));
}

}  // namespace

// This list must be kept in step with the switches of the groups. They return without setting a
// result for a code they do not know, so a code listed here alone would fail silently.
bool VlnIsSystemFunction(uint8_t group, uint8_t code) {
  switch (group) {
    case rgString:
      return code == stGetEnv || code == stSetPara || code == stCompile || code == stGetPara || code == stTestKeys ||
             code == stInitFont;
    case rgMisc:
      switch (code) {
        case mcNote: case mcOneShotNote: case mcFileNo: case mcMaxFile: case mcFindTable: case mcFreeMemory:
        case mcUserNo: case mcCalc: case mcGotoXY: case mcWhereX: case mcWhereY: case mcNetId: case mcPrivDir:
        case mcCreateObject: case mcCreateOleObject: case mcIsUndef: case mcNewGuid: case mcAssigned:
        case mcHigh: case mcRedim: case mcClrArray: case mcStrSort: case mcInArray: case mcFSum: case mcExecProg:
        case mcBitAnd: case mcBitAndNot: case mcBitOr: case mcStoreBitArray: case mcLoadBitArray: case mcCountBits:
        case mcHalt: case mcRelIndex: case mcMarkRel: case mcDbfToDat:
          return true;
        default:
          return false;
      }
    case rgFont:
      return code == fnBold || code == fnItalic;
    default:
      return false;
  }
}

void VlnCallSystemFunction(uint8_t group, uint8_t code, TVlnSystemCall& call, TVlnVariant& result) {
  // What these functions answer depends on the session, files and time.
  call.Ctx.NotConstant = group != rgFont;
  if (group == rgString) return StringGroup(code, call, result);
  if (group == rgMisc) return MiscGroup(code, call, result);
  if (group == rgFont) return FontGroup(code, call, result);
}

// Gives the zero-based position of the array argument, or -1 for none. mcHigh and mcInArray take
// their array second, after the dimension or the value sought.
int VlnSystemArrayArgument(uint8_t group, uint8_t code) {
  if (group != rgMisc) return -1;
  switch (code) {
    case mcRedim: case mcClrArray: case mcStrSort: case mcExecProg: case mcBitAnd: case mcBitAndNot: case mcBitOr:
    case mcStoreBitArray: case mcLoadBitArray: case mcCountBits:
      return 0;
    case mcHigh: case mcInArray:
      return 1;
    default:
      return -1;
  }
}

// The second array of these three is the argument after the one VlnSystemArrayArgument names; its
// handle arrives in SecondArrayHandle.
bool VlnSystemTakesTwoArrays(uint8_t group, uint8_t code) {
  return group == rgMisc && (code == mcBitAnd || code == mcBitAndNot || code == mcBitOr);
}

// mcExecProg is named here and in VlnSystemArrayArgument, both times for argument 0, since its
// source may be a field or an array.
int VlnSystemFieldArgument(uint8_t group, uint8_t code) {
  return group == rgMisc && (code == mcFSum || code == mcExecProg) ? 0 : -1;
}

// Replaces the whole set: a hook left empty in the new set is gone, even if the old one had it.
void VlnSetSystemHooks(TVlnSystemHooks hooks) { Hooks() = std::move(hooks); }
const TVlnSystemHooks& VlnSystemHooks() { return Hooks(); }

std::u16string VlnGuidText(bool random) {
  // Starts as zeros, which is what the text shows when no random value is asked for; the version
  // bits are then left out as well.
  std::array<uint8_t, 16> bytes{};
  if (random) {
    std::random_device device;
    // Four draws of 32 bits fill the 16 bytes, each draw giving its lowest byte first.
    for (size_t i = 0; i < bytes.size(); i += 4) {
      const uint32_t r = device();
      for (size_t k = 0; k < 4; ++k) bytes[i + k] = static_cast<uint8_t>(r >> (8 * k));
    }
    // Marks the value as a random GUID, version 4: the upper half of byte 6 becomes 4, so 0xAB
    // turns into 0x4B.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    // The top two bits become 10, the standard variant, so 0xFF turns into 0xBF.
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
  }
  static const char16_t digits[] = u"0123456789ABCDEF";
  std::u16string text = u"{";
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits, 38 characters
    // with the braces.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += u'-';
    // The upper half of the byte comes first: 0x4B is written as 4B.
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text + u"}";
}
