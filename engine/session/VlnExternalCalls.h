// The table of a session's external procedures (functions of native
// libraries that programs of the language declare and call).  The session
// sets the directory against which relative library names are resolved; the
// language fills in the table itself.
#pragma once

#include <string>

#include "foundation/hvObject.h"

class TExternalCalls : public TObject {
 public:
  // Kept with a trailing delimiter (an empty directory stays empty).
  void SetBaseDirectory(const std::string& directory);
  const std::string& BaseDirectory() const { return baseDirectory_; }

 private:
  std::string baseDirectory_;
};
