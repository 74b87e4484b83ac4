// The compiler fuzz target's corpus, replayed in every build.
#include <gtest/gtest.h>

#include "foundation/testsupport/FuzzCorpus.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "language/compiler/testsupport/CompilerFuzzing.h"

namespace {

TEST(CompilerFuzzTest, TheCorpusCompilesOrFailsCleanly) {
  const std::string corpus = "fuzz_compiler";
  CompilerTestSession session;
  int files = 0;
  for (const FuzzInput& entry : ReadFuzzCorpus(corpus)) {
    SCOPED_TRACE(entry.name);
    const std::string bytes = entry.Text();
    RunCompilerInput(session, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ++files;
  }
  // The loop passes when the corpus yields no entries, so this floor on the count makes an empty
  // or shrunken corpus fail.
  EXPECT_GE(files, 25);
}

// Random line soup from the keywords and fragments of the language.
TEST(CompilerFuzzTest, RandomSourcesCompileOrFailCleanly) {
  static const char* const pieces[] = {"if x > 1", "end", "else", "elsif x", "while x < 3", "repeat", "until x",
                                       "for x := 1 to 2", "next", "try", "except", "finally", "procedure P(a: Integer)",
                                       "endproc", "sub x > 1", "endsub", "dim q: Integer", "x := x + 1", ".prolog",
                                       ".data", ".epilog", "Text $x", "?x/y", "return 1", ".PL 5", "exit", "$$"};
  CompilerTestSession session;
  // The fixed seed gives the same 300 sources in every run, so a failing round can be repeated.
  uint32_t seed = 12345;
  for (int round = 0; round < 300; ++round) {
    // A byte 0 or 1, alternating with the round, leads the text; one to twelve lines follow, so
    // round 13 gets byte 1 and two lines.
    std::string text(1, static_cast<char>(round & 1));
    const int lines = 1 + round % 12;
    for (int i = 0; i < lines; ++i) {
      // The unsigned product wraps by definition, and the index is taken from bit 16 upwards
      // because the low bits of such a generator repeat after short periods.
      seed = seed * 1103515245u + 12345u;
      text += std::string(pieces[(seed >> 16) % (sizeof(pieces) / sizeof(pieces[0]))]) + "\n";
    }
    SCOPED_TRACE(text);
    RunCompilerInput(session, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
}

}  // namespace
