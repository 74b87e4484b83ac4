// Session look-ups kept between calls; see VlnKeptSession.h.
#include "engine/relations/session/VlnKeptSession.h"

#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnSession.h"
#include "foundation/hvObject.h"

TVlnLocalSession* TVlnKeptSession::Find(uint16_t number) const {
  // Read before the look-up: a session that leaves meanwhile counts up
  // after it, and the next Get looks again.
  const uint64_t generation = VlnSessionListGeneration();
  TVlnLocalSession* session = nullptr;
  try {
    session = VlnGetLocalSession(number);
  } catch (const EInvalidCast&) {
    session = nullptr;
  }
  session_ = session;
  number_ = number;
  generation_ = generation;
  return session;
}
