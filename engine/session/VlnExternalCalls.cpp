// The external-call table; see VlnExternalCalls.h.
#include "engine/session/VlnExternalCalls.h"

#include "foundation/hvUtils.h"

void TExternalCalls::SetBaseDirectory(const std::string& directory) {
  baseDirectory_ = directory;
  if (!baseDirectory_.empty() && !hvIsPathDelimiter(baseDirectory_.back())) baseDirectory_ += '/';
}
