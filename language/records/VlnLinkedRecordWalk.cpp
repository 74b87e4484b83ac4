// See VlnLinkedRecordWalk.h.
#include "language/records/VlnLinkedRecordWalk.h"

#include <atomic>

namespace {

std::atomic<TVlnLinkedRecordWalkFactory> factory{nullptr};

}  // namespace

void VlnRegisterLinkedRecordWalk(TVlnLinkedRecordWalkFactory f) { factory.store(f); }

std::unique_ptr<TVlnLinkedRecordWalk> VlnNewLinkedRecordWalk() {
  const TVlnLinkedRecordWalkFactory f = factory.load();
  // Works on one loaded copy, so an unregistration between the null test and the call cannot yield
  // a null call.
  return f ? f() : nullptr;
}
