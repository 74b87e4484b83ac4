// The server's request decoding on arbitrary messages, for the fuzz target
// and its corpus replay.  An input is a sequence of messages, each a 2-byte
// little-endian length and that many bytes, fed to one worker whose root is
// a fresh folder (so "db" in a login names a database inside it).
//
// The rules: no crash; every message is either refused (the connection
// would close, and the rest of the input is dropped) or answered with a
// response head that echoes its code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "foundation/hvMemoryStream.h"
#include "foundation/testsupport/TempDir.h"
#include "tools/vlnserver/server/VlnServerWorker.h"

namespace server_request_fuzz {

inline bool RunOne(const uint8_t* data, size_t size) {
  TempDir root;
  bool sound = true;
  {
    TVlnServerLimits limits;
    limits.maxBlobLength = 1 << 20;
    TVlnServerWorker worker(TVlnServerRoots({root.Path().string()}), limits);
    size_t at = 0;
    while (at + 2 <= size) {
      const size_t n = data[at] | (data[at + 1] << 8);
      at += 2;
      const size_t take = std::min(n, size - at);
      ThvMemoryStream request, answer;
      request.Write(data + at, static_cast<int32_t>(take));
      at += take;
      if (!worker.Answer(request, answer)) break;
      const uint8_t* head = answer.Memory();
      if (answer.GetSize() < 6 || head[0] != 2 || head[1] != 0 || take < 4 || head[2] != data[at - take + 2] ||
          head[3] != data[at - take + 3]) {
        sound = false;
        break;
      }
    }
    worker.Disconnect();
  }
  return sound;
}

}  // namespace server_request_fuzz
