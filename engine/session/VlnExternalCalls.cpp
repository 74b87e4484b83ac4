// The external-call table's base and its factory; see VlnExternalCalls.h.
#include "engine/session/VlnExternalCalls.h"

#include <atomic>

#include "foundation/hvUtils.h"

namespace {
std::atomic<TExternalCallsFactory> externalCallsFactory{nullptr};
}

void TExternalCalls::SetBaseDirectory(const std::string& directory) {
  baseDirectory_ = directory;
  // The "/" is added only when no delimiter ends the text, so "data" becomes "data/"; an empty
  // directory stays empty, since a lone "/" would name the root.
  if (!baseDirectory_.empty() && !hvIsPathDelimiter(baseDirectory_.back())) baseDirectory_ += '/';
}

void VlnSetExternalCallsFactory(TExternalCallsFactory factory) { externalCallsFactory = factory; }

TExternalCallsFactory VlnExternalCallsFactory() { return externalCallsFactory; }
