// Search texts, scanned (HTML) texts and full-text index headers from
// arbitrary bytes: every one is parsed, scanned or refused without a crash,
// and what comes back keeps the rules (see FulltextFuzz.h).
#include "engine/relations/testsupport/FulltextFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fulltext_fuzz::Run(data, size);
  return 0;
}
