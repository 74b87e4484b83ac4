// A started local session in the process's session list, with the session
// and relation lists made first: the set-up every test of a real session
// shares.  The lists own the session; EndListedSession frees them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/relations/relation/VlnRelationList.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnSession.h"

// The session's number, or 0 (a test failure) when it could not start.
inline int StartListedSession(TVlnLocalSession*& session) {
  VlnCreateSessionList();
  VlnCreateRelationList();
  session = new TVlnLocalSession;
  const int number = VlnSessionList()->Add(session);
  EXPECT_GT(number, 0);
  if (number <= 0) return 0;
  EXPECT_EQ(session->Start(static_cast<uint16_t>(number)), 0);
  return number;
}

inline void EndListedSession(int number) {
  VlnSessionList()->Remove(number);
  VlnFreeSessionList();
  VlnFreeRelationList();
}
