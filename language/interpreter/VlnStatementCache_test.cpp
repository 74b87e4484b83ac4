// The per-run instruction cache against the reader it stands for: the same
// instruction as a fresh read, the same position after it, no entry kept
// for damaged code, and nothing served from code that changed.
#include "language/interpreter/VlnStatementCache.h"

#include <gtest/gtest.h>

namespace {

TVlnCode Program(const std::string& first, const std::string& second) {
  TVlnStatementCode code;
  EXPECT_EQ(code.EmitWithString(sopEvaluate, first), 0);
  EXPECT_EQ(code.EmitWithString(sopCondition, second), 0);
  EXPECT_EQ(code.EmitOpcode(sopEnd), 0);
  return code.Code();
}

TEST(StatementCacheTest, AFetchIsWhatTheReaderReadsAndIsKeptForTheRun) {
  const TVlnCode code = Program("abc", "de");
  TVlnStatementCache cache;
  cache.Bind(code);
  for (int pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE(pass);
    int32_t position = 1, fresh = 1;
    std::vector<const TVlnStatementInstruction*> seen;
    while (position <= static_cast<int32_t>(code.size())) {
      TVlnStatementInstruction* cached = nullptr;
      TVlnStatementInstruction read;
      ASSERT_EQ(cache.Fetch(code, position, cached), 0);
      ASSERT_EQ(VlnReadStatementInstruction(code, fresh, read), 0);
      EXPECT_EQ(position, fresh);
      EXPECT_EQ(cached->Opcode, read.Opcode);
      EXPECT_EQ(cached->Position, read.Position);
      EXPECT_EQ(cached->Text, read.Text);
      seen.push_back(cached);
    }
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0]->Text, "abc");
    EXPECT_EQ(seen[1]->Text, "de");
  }
}

TEST(StatementCacheTest, OtherCodeOrANewBindingIsReadAfresh) {
  TVlnCode code = Program("abc", "de");
  TVlnStatementCache cache;
  cache.Bind(code);
  TVlnStatementInstruction* first = nullptr;
  int32_t position = 1;
  ASSERT_EQ(cache.Fetch(code, position, first), 0);
  // Changed in place, then bound again: the new bytes count.
  code[4] = 'X';  // opcode, two length bytes, then the text
  cache.Bind(code);
  position = 1;
  ASSERT_EQ(cache.Fetch(code, position, first), 0);
  EXPECT_EQ(first->Text, "aXc");
  // A fetch from another code object (another buffer) binds to it.
  const TVlnCode other = Program("xyz", "uv");
  position = 1;
  ASSERT_EQ(cache.Fetch(other, position, first), 0);
  EXPECT_EQ(first->Text, "xyz");
}

TEST(StatementCacheTest, DamagedCodeFailsOnEveryFetch) {
  TVlnCode code = Program("abc", "de");
  // The second instruction's text runs past the end of the code.
  code.resize(code.size() - 2);
  TVlnStatementCache cache;
  cache.Bind(code);
  for (int pass = 0; pass < 2; ++pass) {
    int32_t position = 1;
    TVlnStatementInstruction* instruction = nullptr;
    ASSERT_EQ(cache.Fetch(code, position, instruction), 0);
    const int32_t second = position;
    EXPECT_EQ(cache.Fetch(code, position, instruction), -41);
    EXPECT_EQ(position, second);
  }
}

}  // namespace
