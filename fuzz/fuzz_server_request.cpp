// The database server's request decoding on arbitrary messages
// (tools/vlnserver/server/testsupport/ServerRequestFuzz.h gives the input
// form).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tools/vlnserver/server/testsupport/ServerRequestFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!server_request_fuzz::RunOne(data, size)) std::abort();
  return 0;
}
