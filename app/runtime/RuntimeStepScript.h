// The step script of the runtime's test hook: one step a line, a verb and
// its argument, read from standard input while the hook's step variable is
// set.  Empty lines and lines starting with "#" are no steps.
//
//   open MENU|ITEM    chooses a menu item of the frame (opens a form)
//   focus NAME        focuses the control of that object name in the
//                     active window (else anywhere in the frame)
//   type TEXT         types the text into the focused control
//   key KEYS          presses a key sequence ("F4", "Return", "Alt+O")
//   answer BUTTON     answers the next message box (yes, no, ok, cancel)
//   dump record       appends the active window's record to "records.txt"
//   dump controls     appends the active window's form controls to
//                     "controls.txt" (FormControlsDump.h)
#pragma once

#include <string>
#include <vector>

enum class TRuntimeStepVerb { Open, Focus, Type, Key, Answer, Dump };

struct TRuntimeStep {
  TRuntimeStepVerb verb = TRuntimeStepVerb::Open;
  std::string argument;
  int line = 0;
};

// One line: true with the step filled, or false with error set ("" for a
// line that holds no step).
bool ParseRuntimeStep(const std::string& text, int line, TRuntimeStep& step, std::string& error);

// The message-box answer a step names (the message box's result code), or
// 0 for a name that is none.
int RuntimeStepAnswer(const std::string& name);
