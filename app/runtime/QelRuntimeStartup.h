// The runtime's process-wide start-up and shutdown, as one explicit call
// each: the engine interface (session and relation lists, language, SQL,
// statuses, cursor table), then the desktop's parts.  Shutdown runs the
// steps backwards and ends with the engine interface.
#pragma once

#include <string>
#include <vector>

class TQelRuntimeStartup {
 public:
  TQelRuntimeStartup();
  ~TQelRuntimeStartup();
  TQelRuntimeStartup(const TQelRuntimeStartup&) = delete;
  TQelRuntimeStartup& operator=(const TQelRuntimeStartup&) = delete;

  // The steps in the order they ran.
  const std::vector<std::string>& Steps() const { return steps_; }

 private:
  std::vector<std::string> steps_;
};
