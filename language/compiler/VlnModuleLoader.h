// Finding and compiling the sources of a program: the modules a source
// "uses", the files it "include"s, and the compilation of one source file
// into its program file beside it.
//
// Invariants:
// - A source is looked for relative to the folder of the file being
//   compiled (default extension ".mod"), then in each search path in order;
//   the first readable file wins.  Sources are read whole, at most
//   2,000,000 bytes.
// - A module is compiled once per program: a module that is being compiled
//   when it is used again uses itself (error 166); one already compiled only
//   becomes visible to the source that uses it.
// - The loader installs itself as the compiler's "uses" and "include" hooks
//   and removes them when it is destroyed; the compiler's state around a
//   nested compilation is the compiler's to keep.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TVlnServices;
class TVlnCompiler;
class TVlnPrintOut;

// The whole file, at most limit bytes; false when it cannot be read or is
// larger.
bool VlnReadWholeFile(const std::string& name, std::vector<uint8_t>& bytes, int64_t limit);

constexpr int64_t kVlnMaxSourceFile = 2000000;

// The items of a comma-separated list, blanks trimmed; quotes around an
// item are removed.
std::vector<std::string> VlnModuleListItems(const std::string& text);

class TVlnModuleLoader {
 public:
  TVlnModuleLoader(TVlnServices& services, TVlnCompiler& compiler, TVlnPrintOut& printOut);
  ~TVlnModuleLoader();
  TVlnModuleLoader(const TVlnModuleLoader&) = delete;
  TVlnModuleLoader& operator=(const TVlnModuleLoader&) = delete;

  // One folder per line.
  void SetSearchPaths(const std::string& text);
  const std::vector<std::string>& SearchPaths() const { return searchPaths_; }
  void SetSearchPaths(const std::vector<std::string>& folders) { searchPaths_ = folders; }

  // "uses": 0 or the negated error (166 a module that uses itself, 37 a
  // source not found, or the error of its compilation).
  int LoadModule(const std::string& name, int32_t number);
  // "include": the file's lines compiled in place; 0 or the negated error.
  int IncludeFile(const std::string& name);
  // Compiles a job (".job", ".txt") or module source into folder + name +
  // ".DBJ" or ".PRG".  The error number; 0 on success.
  int CompileFile(const std::string& fileName);

  // Compiles the text as the program "_DynamicModule.mod" (a job with the
  // flag), which is not written: the session's program is replaced by it.
  // The error number; 0 on success.
  int CompileDynamicText(const std::string& text, bool job);

  // Compiles a project's modules (comma-separated lists, quotes allowed,
  // read in step: module files, table names, class names) into one program
  // file.  0, -61 when a module does not compile (the program is reset),
  // -54 when the file cannot be written, -102 when an exception left the
  // compilation (its message recorded as error 123).
  int CompileProject(const std::string& modules, const std::string& tables, bool debug, const std::string& output,
                     const std::string& searchPaths, const std::string& classes);

  // The first readable source for the name; empty when none, with the
  // first full name tried in firstTried.
  std::string FindSource(const std::string& name, std::string& firstTried) const;

 private:
  // The source's text; 0 or the error number (37 with the name).
  int ReadSource(const std::string& name, std::string& path, std::string& text) const;

  TVlnServices& services_;
  TVlnCompiler& compiler_;
  TVlnPrintOut& printOut_;
  std::vector<std::string> searchPaths_;
  std::vector<std::string> files_;  // the files being compiled, innermost last
};
