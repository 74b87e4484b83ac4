// The session's view of the table of external procedures (functions of
// native libraries that programs of the language declare and call).
//
// The services object creates one table per session and frees it.  The table
// itself is the language's: the language registers a factory at start-up
// (VlnSetExternalCallsFactory, an explicit call, never a static constructor);
// without one the services object gets this base, which only keeps the
// directory against which relative library names are resolved (the session
// sets it to its database's folder when it opens the database).
#pragma once

#include <string>

#include "foundation/hvObject.h"

class TVlnServices;

class TExternalCalls : public TObject {
 public:
  // Kept with a trailing delimiter (an empty directory stays empty).
  void SetBaseDirectory(const std::string& directory);
  const std::string& BaseDirectory() const { return baseDirectory_; }

 private:
  std::string baseDirectory_;
};

using TExternalCallsFactory = TExternalCalls* (*)(TVlnServices& services);
// nullptr goes back to the plain base.
void VlnSetExternalCallsFactory(TExternalCallsFactory factory);
TExternalCallsFactory VlnExternalCallsFactory();
