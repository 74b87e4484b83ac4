// The expression parser's fuzz corpus replayed in every build, and random
// texts over the dialect's tokens: every text parses or fails cleanly, and
// every tree survives its own SQL text.
#include <gtest/gtest.h>

#include "foundation/testsupport/FuzzCorpus.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "engine/sql/testsupport/SqlExpressionFuzzing.h"

namespace {

TEST(SqlExpressionFuzz, TheCorpusParsesOrFailsCleanly) {
  const std::string corpus = "fuzz_sql_expression";
  int files = 0;
  for (const FuzzInput& entry : ReadFuzzCorpus(corpus)) {
    const std::string bytes(entry.bytes.begin(), entry.bytes.end());
    ++files;
    // The name of the entry is printed on failure, so the input at fault can be found and run
    // alone.
    EXPECT_TRUE(sql_expression_fuzzing::RunOne(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
        << entry.name;
  }
  // An empty or misplaced corpus would make the loop pass without testing anything; the lower
  // bound catches that.
  EXPECT_GE(files, 10);
}

TEST(SqlExpressionFuzz, RandomTokenTextsSurviveTheirOwnSqlText) {
  // Pieces such as UPPER( and PICK( open a bracket without closing it, and the single brackets are
  // listed twice so that balanced texts turn up more often.
  const char* const tokens[] = {
      "a", "b", "t.c", "[x y]", "\"z\"", "1", "2.5", "12:30", "'s'", "'O''B'", "NULL", "TRUE", ":p", "+", "-",
      "*", "/", "DIV", "MOD", "||", "(", ")", "(", ")", "=", "<>", "<", ">=", "AND", "OR", "NOT", "IS", "NULL", "IN",
      "BETWEEN", "LIKE", "HAS", ",", "CASE", "WHEN", "THEN", "ELSE", "END", "UPPER(", "COUNT(*)", "DATE '1.1.2000'",
      "TRIM(", "FROM", "FOR", "SUBSTRING(", "CAST(", "AS", "INT", "CHAR(2)", "Round(", "EXTRACT(", "YEAR", "ESCAPE",
      "PICK(", "-(", "NOT (", "a - -1",
  };
  // A fixed seed gives the same texts in each run, so a failure can be repeated.
  std::mt19937 rng(99);
  int parsed = 0;
  for (int round = 0; round < 20000; ++round) {
    // The first byte is a mode from 0 to 3 and not part of the SQL text; between 1 and 12 tokens
    // follow it.
    std::string text(1, static_cast<char>(rng() % 4));
    for (int n = static_cast<int>(rng() % 12); n >= 0; --n) text += std::string(" ") + tokens[rng() % std::size(tokens)];
    ASSERT_TRUE(sql_expression_fuzzing::RunOne(reinterpret_cast<const uint8_t*>(text.data()), text.size()))
        << text.substr(1) << " (mode " << int(text[0]) << ")";
    // Counts texts that begin with a whole expression; ParseExpression does not ask for the end of
    // the text.
    TSqlParser probe;
    probe.SourceText = hvUtf8ToWide(text.substr(1));
    try {
      probe.Start(nullptr);
      probe.ParseExpression();
      ++parsed;
    } catch (const ESqlParser&) {
    }
  }
  EXPECT_GT(parsed, 100) << "the texts reach the parser's deeper rules";
}

}  // namespace
