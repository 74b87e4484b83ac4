// Running the project's code: macros (a procedure call text in a module,
// normally or in the debugger, optionally chosen in the procedure dialog)
// and the project events ("OnOpenProject", "OnCloseProject") in every
// table module that has them.
//
// Errors: a run-time error of the language goes to the frame's error
// display, a database error to a message; other errors pass on.  When a
// program ended itself ("EndProg") the frame is asked to close after the
// run, and a project event stops its walk.
#pragma once

#include <cstdint>
#include <string>

class TQelObjectModel;
class TVlnEasyModule;

class TQelProjectRuns {
 public:
  explicit TQelProjectRuns(TQelObjectModel& model) : model_(model) {}

  // `elementName` is the calling window's element, empty without one.
  void ExecuteMacro(const std::string& elementName, TVlnEasyModule& module, bool choose, bool debug, int32_t context,
                    const std::string& procedure);
  // Runs the procedure of exactly that name (case counts) in the first
  // module of every table, in the project's order.
  void RunProjectEvent(const std::string& procedureName);

 private:
  void ExecuteMacroStatement(TVlnEasyModule& module, int32_t context, const std::string& procedure);
  void DebugMacro(TVlnEasyModule& module, int32_t context, const std::string& procedure);

  TQelObjectModel& model_;
};
