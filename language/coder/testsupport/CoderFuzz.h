// One input of the coder's fuzz target, shared by the target and the test
// that replays its corpus in every build.  The bytes are read as 8-bit
// expression text and compiled by the text coder and the token-level coder
// over the test session's tables; whatever compiles must be code of a sound
// shape, and decoding it must end cleanly.  Nothing may crash, hang or read
// outside the text or the code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/hvCodePage.h"
#include "language/code/VlnCodeWalk.h"
#include "language/coder/VlnTokenCoder.h"
#include "language/coder/testsupport/CoderTestSession.h"
#include "language/scanner/VlnScanner.h"

inline void CoderFuzzCheck(bool condition) {
  if (!condition) __builtin_trap();
}

inline void RunCoderInput(CoderTestSession& db, const uint8_t* data, size_t size) {
  const std::u16string text = hvAnsiToWide(std::string(reinterpret_cast<const char*>(data), size));
  for (int table = 0; table <= 2; table += 2) {
    TVlnCode code;
    const int status = db.Compile(text, table, code);
    CoderFuzzCheck(status <= 0);
    if (status == 0) {
      std::u16string error;
      CoderFuzzCheck(VlnCheckCodeShape(code, 1, error) == 0);
      std::u16string decoded;
      int32_t column = 0;
      db.coder->DecodeToText(0, code, static_cast<int32_t>(code.size() / 2), 1, decoded, column);
      CoderFuzzCheck(decoded.size() <= 255 && column >= 0 && column <= static_cast<int32_t>(decoded.size()));
    }
    TVlnCoder& coder = *db.coder;
    if (VlnStartScan(coder, table, 1, text) == 0) {
      const int tokenStatus = VlnCodeCondition(coder);
      CoderFuzzCheck(tokenStatus <= 0);
      CoderFuzzCheck(coder.Position >= 1 && coder.Position <= static_cast<int32_t>(text.size()) + 1);
    }
  }
}
