// The module loader; see VlnModuleLoader.h.
#include "language/compiler/VlnModuleLoader.h"

#include "engine/session/VlnServices.h"
#include "foundation/VlnErrors.h"
#include "foundation/VlnFileHelpers.h"
#include "foundation/VlnCollation.h"
#include "language/compiler/VlnCompiler.h"
#include "language/compiler/VlnCompilerText.h"
#include "language/declarations/VlnClassLookup.h"
#include "language/objects/VlnNativeClasses.h"
#include "language/print/VlnPrintOut.h"
#include "language/store/VlnVariables.h"
#include "platform/hvOSFile.h"

#include <algorithm>

namespace {

// Finds source files and drives the compiler over them, joining modules and includes into one
// program. The constructor hangs the loader into the compiler's hooks, so a source that uses or
// includes another calls back into LoadModule or IncludeFile in the middle of its own compile. The
// stack of open files gives each nested name the folder of the source that asked for it, and the
// unit states in the store keep a module from being compiled twice or from using itself. Nested
// compiles give up their trailing end so that the code runs on.
constexpr int kErrorUsesItself = 166;

bool IsJobName(const std::string& name) {
  const std::string extension = VlnSplitFileName(name).extension;
  return VlnCompareShortStr(extension, ".job") == 0 || VlnCompareShortStr(extension, ".txt") == 0;
}

// Only a name without an extension is changed: "abc" becomes "abc.mod", "abc.txt" stays.
std::string WithDefaultExtension(const std::string& name) {
  return VlnSplitFileName(name).extension.empty() ? name + ".mod" : name;
}

// Units are looked up by this short form, so one file name reached through two folders means the
// same unit.
std::string FileNameOnly(const std::string& name) {
  const FileNameParts parts = VlnSplitFileName(name);
  return parts.baseName + parts.extension;
}

}  // namespace

// The result is false when the file cannot be opened, is larger than the limit or yields fewer
// bytes than its size; an empty file succeeds with no bytes. Exceptions end inside, so the handle
// is closed on those paths too.
bool VlnReadWholeFile(const std::string& name, std::vector<uint8_t>& bytes, int64_t limit) {
  bytes.clear();
  const int32_t handle = hvFileOpen(name, fmOpenRead | fmShareDenyWrite);
  if (handle < 0) return false;
  bool ok = false;
  try {
    const int64_t size = hvGetFileSize64(handle);
    if (size >= 0 && size <= limit) {
      bytes.resize(static_cast<size_t>(size));
      ok = size == 0 || hvFileRead(handle, bytes.data(), 0, static_cast<int32_t>(size)) == size;
    }
  } catch (const std::exception&) {
    ok = false;
  }
  hvFileClose(handle);
  return ok;
}

TVlnModuleLoader::TVlnModuleLoader(TVlnServices& services, TVlnCompiler& compiler, TVlnPrintOut& printOut)
    : services_(services), compiler_(compiler), printOut_(printOut) {
  compiler_.UsesHook = [this](const std::string& name, int32_t number) { return LoadModule(name, number); };
  compiler_.IncludeHook = [this](const std::string& name, int32_t) { return IncludeFile(name); };
  // A class hook that was set before the loader came stays in place.
  if (!compiler_.ClassHook) {
    compiler_.ClassHook = [this](const std::string& className) {
      VlnVariables::TVlnVariables& store = VlnVariablesOf(services_);
      return VlnRegisterNativeClass(className, store.CurrentUnit(), store);
    };
  }
}

TVlnModuleLoader::~TVlnModuleLoader() {
  // These lambdas hold the loader's address; left behind, they would call into a destroyed object.
  compiler_.UsesHook = nullptr;
  compiler_.IncludeHook = nullptr;
}

// Splits at either line-end character and drops empty pieces, so "a\r\nb" gives "a", an empty
// piece between the two characters that is skipped, and "b". The new list replaces the old one.
void TVlnModuleLoader::SetSearchPaths(const std::string& text) {
  searchPaths_.clear();
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) searchPaths_.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// The folder of the innermost open source comes first, then the search paths in their order; an
// absolute name is tried only as it stands. An empty result means not found, and firstTried then
// holds the name for the error message.
std::string TVlnModuleLoader::FindSource(const std::string& name, std::string& firstTried) const {
  const std::string wanted = WithDefaultExtension(name);
  const std::string folder = files_.empty() ? std::string() : VlnSplitFileName(files_.back()).directory;
  const bool absolute = !wanted.empty() && wanted[0] == '/';
  firstTried = absolute ? wanted : folder + wanted;
  if (VlnIsPlainFile(firstTried)) return firstTried;
  if (absolute) return std::string();
  for (const std::string& path : searchPaths_) {
    const std::string candidate = VlnJoinFileName(path, wanted, "");
    if (VlnIsPlainFile(candidate)) return candidate;
  }
  return std::string();
}

// Returns a positive error code, which LoadModule and IncludeFile negate for the compiler's hooks.
// The error names the file that was found but not readable, or else the first place tried.
int TVlnModuleLoader::ReadSource(const std::string& name, std::string& path, std::string& text) const {
  std::string firstTried;
  path = FindSource(name, firstTried);
  std::vector<uint8_t> bytes;
  if (path.empty() || !VlnReadWholeFile(path, bytes, kVlnMaxSourceFile)) {
    services_.SetError(vleFileNotFoundOrDenied, path.empty() ? firstTried : path);
    return vleFileNotFoundOrDenied;
  }
  text.assign(bytes.begin(), bytes.end());
  return 0;
}

// Empty items between commas are kept because CompileProject pairs its lists by index: "a,,b"
// gives three items, the second empty. A comma at the very end adds none, and empty text gives an
// empty list.
std::vector<std::string> VlnModuleListItems(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start < text.size()) {
    size_t comma = VlnFindOutsideQuotes(text, ',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string item = VlnTrimBlanks(text.substr(start, comma - start));
    // The length test keeps a lone quote character from counting as both its opening and closing
    // quote.
    if (item.size() >= 2 && (item[0] == '"' || item[0] == '\'') && item.back() == item[0])
      item = item.substr(1, item.size() - 2);
    items.push_back(item);
    start = comma + 1;
  }
  return items;
}

// Works in two passes: all listed modules are declared with their table and class first, then
// compiled, so that a module used before its turn already has these. Returns 0 or a negative code:
// -61 for a failed declaration or compile, -54 for a failed write, -102 for an exception.
int TVlnModuleLoader::CompileProject(const std::string& modules, const std::string& tables, bool debug,
                                     const std::string& output, const std::string& searchPaths,
                                     const std::string& classes) {
  constexpr int kCompileFailed = 61;
  constexpr int kWriteFailed = 54;
  constexpr int kException = 102;
  try {
    SetSearchPaths(searchPaths);
    compiler_.LineMarkers = debug;
    compiler_.ResetProgram();
    VlnVariables::TVlnVariables& store = VlnVariablesOf(services_);
    const std::vector<std::string> files = VlnModuleListItems(modules);
    const std::vector<std::string> tableNames = VlnModuleListItems(tables);
    const std::vector<std::string> classNames = VlnModuleListItems(classes);
    for (size_t i = 0; i < files.size(); ++i) {
      if (files[i].empty()) continue;
      const std::string file = WithDefaultExtension(files[i]);
      int error = 0;
      const uint8_t kind = VlnCompareShortStr(VlnSplitFileName(file).extension, ".job") == 0 ? kVlnUnitJob
                                                                                             : kVlnUnitModule;
      if (store.AddUnit(FileNameOnly(file), file, error, kind, i < classNames.size() ? classNames[i] : "",
                        i < tableNames.size() ? tableNames[i] : "") == 0) {
        compiler_.ResetProgram();
        return -kCompileFailed;
      }
    }
    // The count is read anew on each round because compiling a module can add the units it uses.
    for (int unit = 1; unit <= store.UnitCount(); ++unit) {
      const TVlnEasyUnit* record = store.UnitRecord(unit);
      // A module used by an earlier one was compiled on that occasion; if unit 1 uses unit 2, the
      // loop passes over 2.
      if (record->state != kVlnUnitDeclared) continue;
      // Each module's report flags and footer reserve are its own, not
      // added to those of the module compiled before it.
      printOut_.ResetReportState();
      if (LoadModule(record->fileName, 0) != 0) {
        compiler_.ResetProgram();
        return -kCompileFailed;
      }
    }
    // The modules' code runs on into the program's end.
    if (compiler_.Code().EmitOpcode(sopEnd) != 0 || compiler_.SaveProgram(output) != 0) return -kWriteFailed;
  } catch (const std::exception& e) {
    services_.SetError(123, std::string(e.what()));
    return -kException;
  }
  return 0;
}

// A unit already compiled is only added to the scope of the source asking for it, and its code is
// not emitted again. One that is declared or unknown is read and compiled here. Returns 0 or a
// negated error code.
int TVlnModuleLoader::LoadModule(const std::string& name, int32_t) {
  VlnVariables::TVlnVariables& store = VlnVariablesOf(services_);
  const std::string moduleName = FileNameOnly(WithDefaultExtension(name));
  int unit = store.FindUnit(moduleName);
  if (unit > 0) {
    const TVlnEasyUnit* record = store.UnitRecord(unit);
    // If A uses B and B uses A, the second request finds A still compiling; going on would recurse
    // without end.
    if (record->state == kVlnUnitCompiling) {
      services_.SetError(kErrorUsesItself, moduleName);
      return -kErrorUsesItself;
    }
    if (record->state == kVlnUnitCompiled) {
      store.AddScopeUnit(unit);
      return 0;
    }
  }
  std::string path;
  std::string text;
  if (const int status = ReadSource(name, path, text); status != 0) return -status;
  const bool job = IsJobName(moduleName);
  // A unit declared by CompileProject keeps its record; only a module first met through a use is
  // added here, without table or class.
  if (unit == 0) {
    int error = 0;
    unit = store.AddUnit(moduleName, path, error, job ? kVlnUnitJob : kVlnUnitModule, "", "");
    if (unit == 0) return -(error != 0 ? error : vleOutOfMemory);
  }
  // A form-bound module's procedures see their form's members: the class
  // the project names for the module is their self class.  A class not
  // registered (its form could not be read, which was reported) leaves them
  // without one, so that only a procedure naming a member fails.
  const std::string className = store.UnitRecord(unit)->className;
  const int selfClass = className.empty() ? 0 : std::max(VlnFindClass(className), 0);
  // No return stands between BeginUnit and EndUnit, so a compile that reports an error still
  // closes its unit.
  store.BeginUnit(unit);
  compiler_.SetModuleMode(!job);
  files_.push_back(path);
  const int32_t before = compiler_.Code().Position();
  // The nested compile sets its own self class; the using source needs its former one back to go
  // on.
  const int outerSelfClass = compiler_.SelfClass();
  const int status = compiler_.Compile(VlnSplitSourceLines(text), selfClass, true, true, path);
  compiler_.SetSelfClass(outerSelfClass);
  files_.pop_back();
  // The next source's code follows the module's directly: its end is taken
  // back.
  TVlnStatementCode& code = compiler_.Code();
  // Comparing with the position before the compile matters: a module that emitted nothing must not
  // cost the code in front of it its last byte.
  if (status == 0 && code.Position() > before && static_cast<uint8_t>(code.Code().back()) == sopEnd) {
    code.Assign(code.Code().substr(0, code.Code().size() - 1), code.Capacity());
  }
  // The module's report state is kept with it; it becomes visible to the
  // source that used it.
  store.EndUnit(printOut_.ReportBlock(), compiler_.Sections(), printOut_.SettingsBlock());
  return status == 0 ? 0 : -status;
}

// Opens no unit, unlike LoadModule: the text is compiled while the including source's unit is
// current, and again on every include.
int TVlnModuleLoader::IncludeFile(const std::string& name) {
  std::string path;
  std::string text;
  if (const int status = ReadSource(name, path, text); status != 0) return -status;
  files_.push_back(path);
  const int32_t before = compiler_.Code().Position();
  const int status = compiler_.Compile(VlnSplitSourceLines(text), 0, true, true, path);
  files_.pop_back();
  TVlnStatementCode& code = compiler_.Code();
  // Without this the program would stop where the included text ends.
  if (status == 0 && code.Position() > before && static_cast<uint8_t>(code.Code().back()) == sopEnd) {
    code.Assign(code.Code().substr(0, code.Code().size() - 1), code.Capacity());
  }
  return status == 0 ? 0 : -status;
}

// Compiles one source as a whole program, so its trailing end stays. The output lies beside the
// source: "x/a.job" gives "x/a.DBJ", "x/a.mod" gives "x/a.PRG". Error codes are not negated here.
int TVlnModuleLoader::CompileFile(const std::string& fileName) {
  const FileNameParts parts = VlnSplitFileName(fileName);
  const bool job = IsJobName(fileName);
  const std::string output = parts.directory + parts.baseName + (job ? ".DBJ" : ".PRG");
  std::vector<uint8_t> bytes;
  // Reading comes before the reset, so an unreadable file leaves the compiler's present program as
  // it was.
  if (!VlnReadWholeFile(fileName, bytes, kVlnMaxSourceFile)) {
    services_.SetError(vleFileNotFoundOrDenied, fileName);
    return vleFileNotFoundOrDenied;
  }
  const std::string text(bytes.begin(), bytes.end());
  compiler_.ResetProgram();
  VlnVariables::TVlnVariables& store = VlnVariablesOf(services_);
  int error = 0;
  const int unit = store.AddUnit(FileNameOnly(fileName), fileName, error, job ? kVlnUnitJob : kVlnUnitModule, "", "");
  if (unit == 0) return error != 0 ? error : vleOutOfMemory;
  store.BeginUnit(unit);
  compiler_.SetModuleMode(!job);
  files_.push_back(fileName);
  int status = compiler_.Compile(VlnSplitSourceLines(text), 0, true, false, fileName);
  files_.pop_back();
  // The module's report state is kept with it; it becomes visible to the
  // source that used it.
  store.EndUnit(printOut_.ReportBlock(), compiler_.Sections(), printOut_.SettingsBlock());
  // Saving is skipped after a failed compile, whose status is returned.
  if (status == 0) status = compiler_.SaveProgram(output);
  return status;
}

// Compiles text from memory and leaves the program in the compiler without saving it. The fixed
// name stands in for a file name; as it has no folder, relative names in the text are tried as
// they are and then along the search paths.
int TVlnModuleLoader::CompileDynamicText(const std::string& text, bool job) {
  static const std::string kName = "_DynamicModule.mod";
  compiler_.ResetProgram();
  VlnVariables::TVlnVariables& store = VlnVariablesOf(services_);
  int error = 0;
  const int unit = store.AddUnit(kName, kName, error, job ? kVlnUnitJob : kVlnUnitModule, "", "");
  if (unit == 0) return error != 0 ? error : vleOutOfMemory;
  store.BeginUnit(unit);
  compiler_.SetModuleMode(!job);
  files_.push_back(kName);
  const int status = compiler_.Compile(VlnSplitSourceLines(text), 0, true, false, kName);
  files_.pop_back();
  store.EndUnit(printOut_.ReportBlock(), compiler_.Sections(), printOut_.SettingsBlock());
  return status;
}
