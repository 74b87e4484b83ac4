// Requests a worker hands on by concern: the database's descriptions and
// evaluations (session and relation requests), and the cursor's searches,
// links and descriptions.  Each answers through the flat interface, exactly
// as a local caller's call runs, and returns false for a code it does not
// serve.  A field that cannot be decoded throws EVlnRemoteProtocol.
#pragma once

#include <cstdint>

class TVlnFormatter;

bool VlnServeSessionRequest(uint16_t code, int32_t session, TVlnFormatter& in, TVlnFormatter& out);
bool VlnServeRelationRequest(uint16_t code, int32_t session, TVlnFormatter& in, TVlnFormatter& out);
bool VlnServeCursorRequest(uint16_t code, TVlnFormatter& in, TVlnFormatter& out);
