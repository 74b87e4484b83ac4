// A local session looked up by its number and kept for later look-ups.
//
// Invariants:
// - The kept session is answered again only while the number asked for is
//   the same and no session has left the session list since it was found
//   (the list's generation is read before the look-up): a hot path such as
//   a field read or a calculation per record takes the list's lock only
//   after a session left.
// - nullptr when no local session has the number (also when the number is
//   a session of another kind).
// - One holder is not used by two threads at once.
#pragma once

#include <cstdint>

#include "engine/session/VlnSession.h"

class TVlnLocalSession;

class TVlnKeptSession {
 public:
  TVlnLocalSession* Get(uint16_t number) const {
    if (session_ && number_ == number && generation_ == VlnSessionListGeneration()) return session_;
    return Find(number);
  }
  // The list's generation the kept session was found in: what is kept
  // alongside it (a relation of the session) is good only as long as this
  // stays the same.
  uint64_t Generation() const { return generation_; }

 private:
  TVlnLocalSession* Find(uint16_t number) const;

  mutable TVlnLocalSession* session_ = nullptr;
  mutable uint64_t generation_ = 0;
  mutable uint16_t number_ = 0;
};
