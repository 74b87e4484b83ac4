// Session look-ups kept between calls; see VlnKeptSession.h.
#include "engine/relations/session/VlnKeptSession.h"

#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnSession.h"
#include "foundation/hvObject.h"

TVlnLocalSession* TVlnKeptSession::Get(uint16_t number) const {
  const uint64_t generation = VlnSessionListGeneration();
  if (session_ && number_ == number && generation_ == generation) return session_;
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
