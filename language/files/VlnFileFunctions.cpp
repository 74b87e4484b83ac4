// Text-file, file and directory built-ins; see VlnFileFunctions.h.
#include "language/files/VlnFileFunctions.h"

#include <unistd.h>

#include <cerrno>

#include "foundation/VlnCommon.h"
#include "foundation/VlnFileHelpers.h"
#include "foundation/VlnRamText.h"
#include "foundation/hvCodePage.h"
#include "language/files/VlnEasyFile.h"
#include "language/files/VlnFileHandles.h"
#include "platform/hvErrorCodes.h"
#include "platform/hvOSPath.h"

namespace {

// Runs a file operation; its engine exception becomes the context's error.
template <typename Operation>
void Guarded(TVlnFunctionContext& ctx, Operation op) {
  try {
    // Only engine exceptions are turned into an error; others pass through. The callers set a
    // default result first, so a failed operation still leaves one.
    op();
  } catch (const EVlnEngine& e) {
    ctx.SetError(e.ErrorNumber(), e.Description());
  }
}

bool ArgName(TVlnFunctionContext& ctx, const TVlnVariant& arg, std::string& name) {
  std::u16string text;
  // On false, name is unchanged and the caller must return without using it.
  if (!VlnArgString(ctx, arg, text)) return false;
  name = hvWideToAnsi(text);
  return true;
}

// ---- group 204 ----

template <uint8_t Mode>
void OpenFile(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  std::string name;
  if (!VlnCheckArgCount(ctx, args, 1, 1) || !ArgName(ctx, args[0], name)) return;
  // Set before the Executing test, so that a pass that does not execute still gets a result of the
  // right type while no file is touched. The other built-ins here follow the same order.
  VlnSetIntegerResult(result, 0);
  if (!ctx.Executing) return;
  // Files opened here use the encoding that skips Ctrl-Z on reading. Mode is fixed by the table
  // entry, so Reset, Rewrite and TAppend share this code.
  Guarded(ctx, [&] { VlnSetIntegerResult(result, VlnEasyFileOpen(name, kVlnFileAnsiEof, Mode)); });
}

template <bool Line>
void WriteFile(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  int64_t handle;
  std::u16string text;
  if (!VlnCheckArgCount(ctx, args, 2, 2) || !VlnArgInteger(ctx, args[0], handle) ||
      !VlnArgString(ctx, args[1], text))
    return;
  // The result is the written text itself; it is set beforehand and so stays in place when the
  // write fails.
  VlnSetTextResult(result, text);
  if (!ctx.Executing) return;
  Guarded(ctx, [&] {
    if (Line)
      VlnEasyFileWriteLn(text, handle);
    else
      VlnEasyFileWrite(text, handle);
  });
}

void Read(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  // Without a second argument one character is read.
  int64_t handle, count = 1;
  if (!VlnCheckArgCount(ctx, args, 1, 2) || !VlnArgInteger(ctx, args[0], handle)) return;
  if (args.size() > 1 && !VlnArgInteger(ctx, args[1], count)) return;
  VlnSetTextResult(result, std::u16string());
  if (!ctx.Executing) return;
  // One unit more than a result may hold is enough to tell it is too long.
  int64_t limit = static_cast<int64_t>(kVlnMaxTextResult) + 1;
  // A count below 1 means as much as possible: Read(handle, 0) asks for limit characters. If all
  // of them arrive, the length check below refuses the text.
  if (count < 1 || count > limit) count = limit;
  Guarded(ctx, [&] {
    std::u16string text = VlnEasyFileRead(count, handle);
    // A refused text leaves the empty result set above.
    if (VlnCheckTextLength(ctx, text.size())) VlnSetTextResult(result, std::move(text));
  });
}

void ReadLn(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  int64_t handle;
  if (!VlnCheckArgCount(ctx, args, 1, 1) || !VlnArgInteger(ctx, args[0], handle)) return;
  VlnSetTextResult(result, std::u16string());
  if (!ctx.Executing) return;
  // The result is replaced only after the read has succeeded; an exception leaves the empty text.
  Guarded(ctx, [&] { VlnSetTextResult(result, VlnEasyFileReadLn(handle)); });
}

void EoT(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  int64_t handle;
  if (!VlnCheckArgCount(ctx, args, 1, 1) || !VlnArgInteger(ctx, args[0], handle)) return;
  VlnSetIntegerResult(result, 0);
  if (!ctx.Executing) return;
  Guarded(ctx, [&] { VlnSetIntegerResult(result, VlnEasyFileEof(handle)); });
}

void CloseFile(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  int64_t handle;
  if (!VlnCheckArgCount(ctx, args, 1, 1) || !VlnArgInteger(ctx, args[0], handle)) return;
  VlnSetIntegerResult(result, 0);
  if (!ctx.Executing) return;
  Guarded(ctx, [&] { VlnEasyFileClose(handle); });
}

// ---- group 201 ----

// A name routine over one name whose integer answer is computed only when
// executing (0 otherwise), or always when Always is set.
template <int64_t (*Answer)(const std::string&), bool Always>
void OnName(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  std::string name;
  if (!VlnCheckArgCount(ctx, args, 1, 1) || !ArgName(ctx, args[0], name)) return;
  // With Always set, as for GetSize, the answer is also computed when not executing. The other
  // names pass false, so no file or directory is changed in such a pass.
  VlnSetIntegerResult(result, Always || ctx.Executing ? Answer(name) : 0);
}

int64_t DeleteFile(const std::string& name) { return VlnEraseFile(name); }
int64_t IsPlainFile(const std::string& name) { return VlnIsPlainFile(name) ? 1 : 0; }

int64_t MakeDirectory(const std::string& name) {
  if (hvCreateDir(name)) return 0;
  // The last error has to be read directly after the failed call, before another platform call can
  // replace it. Answers are 0 made, 1 already there, 3 access denied, 2 anything else.
  switch (hvGetLastError()) {
    case ERROR_ALREADY_EXISTS: return 1;
    case ERROR_ACCESS_DENIED: return 3;
    default: return 2;
  }
}

int64_t ChangeDirectory(const std::string& name) {
  std::string native = hvResolveNativePath(name);
  // An empty native path skips chdir. A successful change applies to the whole process and so to
  // later relative names everywhere in it.
  if (!native.empty() && ::chdir(native.c_str()) == 0) return 0;
  // errno means something only if chdir ran; an unresolved path is treated as not found and
  // answers 1.
  int err = native.empty() ? ENOENT : errno;
  switch (err) {
    case ENOENT:
    case ENOTDIR: return 1;
    case EACCES:
    case EPERM: return 2;
    default: return 3;
  }
}

int64_t RemoveDirectory(const std::string& name) {
  if (hvRemoveDir(name)) return 0;
  // The numbers differ from MakeDirectory: here 2 is a missing directory and 4 stands for anything
  // else.
  switch (hvGetLastError()) {
    case ERROR_DIR_NOT_EMPTY: return 1;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return 2;
    case ERROR_ACCESS_DENIED: return 3;
    default: return 4;
  }
}

// ---- group 207 ----

void NHandles(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  // No Executing test: the count is answered in either case.
  if (VlnCheckArgCount(ctx, args, 0, 0)) VlnSetIntegerResult(result, VlnEasyFileFreeCount());
}

template <void (*Exchange)()>
void Clipboard(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  if (!VlnCheckArgCount(ctx, args, 0, 0)) return;
  VlnSetIntegerResult(result, 0);
  // Runs only when executing; the result is 0 either way.
  if (ctx.Executing) Exchange();
}

// Subst with a table number reads a column of the current record; the file
// routines reach no tables, so that form answers "table not open" (-2).
constexpr int64_t kSubstTableNotOpen = -2;

void Subst(TVlnFunctionContext& ctx, TVlnFunctionArgs args, TVlnVariant& result) {
  std::u16string oldText;
  // 2 to 4 covers both forms together; each branch then checks its own narrower range, 3 to 4 with
  // a table number and 2 to 3 with a text.
  if (!VlnCheckArgCount(ctx, args, 2, 4) || !VlnArgString(ctx, args[0], oldText)) return;
  // The type of the second argument picks the form, so it must be tested before that argument is
  // read as a text.
  if (args[1].VType == ValueType::Integer) {
    int64_t column, mode = 0;
    if (!VlnCheckArgCount(ctx, args, 3, 4) || !VlnArgInteger(ctx, args[2], column)) return;
    // The optional mode is still checked for its type, although this form ends in the same answer
    // for each value.
    if (args.size() > 3 && !VlnArgInteger(ctx, args[3], mode)) return;
    VlnSetIntegerResult(result, ctx.Executing ? kSubstTableNotOpen : 0);
    return;
  }
  std::u16string newText;
  int64_t mode = 0;
  if (!VlnCheckArgCount(ctx, args, 2, 3) || !VlnArgString(ctx, args[1], newText)) return;
  if (args.size() > 2 && !VlnArgInteger(ctx, args[2], mode)) return;
  // Only mode 1 is passed on as 1; any other number becomes 0. Without executing, the replacement
  // does not run and the answer is 0.
  VlnSetIntegerResult(result, ctx.Executing ? VlnRamTextReplace(oldText, newText, mode == 1 ? 1 : 0) : 0);
}

// Each entry gives group, number within the group, name and handler. The template arguments fix
// what sets shared handlers apart: Write and Writeln differ only in the Line flag.
const TVlnFunctionEntry kTable[] = {
    {204, 1, "Reset", OpenFile<kVlnFileRead>},
    {204, 2, "Rewrite", OpenFile<kVlnFileCreate>},
    {204, 3, "Write", WriteFile<false>},
    {204, 4, "Writeln", WriteFile<true>},
    {204, 5, "Read", Read},
    {204, 6, "ReadLn", ReadLn},
    {204, 7, "EoT", EoT},
    {204, 8, "Close", CloseFile},
    {204, 9, "TAppend", OpenFile<kVlnFileAppend>},
    {201, 4, "DelFile", OnName<DeleteFile, false>},
    {201, 15, "IsFile", OnName<IsPlainFile, false>},
    {201, 17, "MakeDir", OnName<MakeDirectory, false>},
    {201, 18, "ChDir", OnName<ChangeDirectory, false>},
    {201, 19, "RemDir", OnName<RemoveDirectory, false>},
    {201, 38, "GetSize", OnName<VlnFileSize, true>},
    {207, 56, "NHandles", NHandles},
    {207, 61, "Text2Clip", Clipboard<VlnRamTextToClipboard>},
    {207, 62, "Clip2Text", Clipboard<VlnRamTextFromClipboard>},
    {207, 74, "Subst", Subst},
};

}  // namespace

// The span only refers to kTable, which lives as long as the program, so callers may keep it.
std::span<const TVlnFunctionEntry> VlnFileFunctionTable() { return kTable; }
