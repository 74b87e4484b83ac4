// See RuntimeStepScript.h.
#include "app/runtime/RuntimeStepScript.h"

#include <utility>

namespace {

struct VerbName {
  const char* name;
  TRuntimeStepVerb verb;
};

// Every step takes an argument.
constexpr VerbName kVerbs[] = {
    {"open", TRuntimeStepVerb::Open}, {"focus", TRuntimeStepVerb::Focus},   {"type", TRuntimeStepVerb::Type},
    {"key", TRuntimeStepVerb::Key},   {"answer", TRuntimeStepVerb::Answer}, {"dump", TRuntimeStepVerb::Dump},
};

// The message box's result codes (app/ui/QelMessageBox.h), kept here so
// the parser stays free of the window library.
constexpr std::pair<const char*, int> kAnswers[] = {{"ok", 1}, {"cancel", 2}, {"yes", 6}, {"no", 7}};

}  // namespace

int RuntimeStepAnswer(const std::string& name) {
  for (const auto& [text, code] : kAnswers)
    if (name == text) return code;
  return 0;
}

bool ParseRuntimeStep(const std::string& text, int line, TRuntimeStep& step, std::string& error) {
  error.clear();
  std::string body = text;
  while (!body.empty() && (body.back() == '\r' || body.back() == '\n')) body.pop_back();
  const size_t first = body.find_first_not_of(' ');
  if (first == std::string::npos || body[first] == '#') return false;
  body.erase(0, first);
  const size_t space = body.find(' ');
  const std::string verb = body.substr(0, space);
  // The argument is taken as written after the one separating space: a
  // typed text may begin or end with spaces.
  const std::string argument = space == std::string::npos ? std::string() : body.substr(space + 1);
  const std::string where = "line " + std::to_string(line) + ": ";
  for (const VerbName& v : kVerbs) {
    if (verb != v.name) continue;
    if (argument.empty()) {
      error = where + "\"" + verb + "\" needs an argument";
      return false;
    }
    if (v.verb == TRuntimeStepVerb::Answer && RuntimeStepAnswer(argument) == 0) {
      error = where + "unknown answer \"" + argument + "\"";
      return false;
    }
    if (v.verb == TRuntimeStepVerb::Dump && argument != "record" && argument != "controls") {
      error = where + "unknown dump \"" + argument + "\"";
      return false;
    }
    if (v.verb == TRuntimeStepVerb::Open && argument.find('|') == std::string::npos) {
      error = where + "\"open\" needs MENU|ITEM";
      return false;
    }
    step.verb = v.verb;
    step.argument = argument;
    step.line = line;
    return true;
  }
  error = where + "unknown step \"" + verb + "\"";
  return false;
}
