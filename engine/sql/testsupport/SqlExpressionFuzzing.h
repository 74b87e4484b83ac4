// The input form of the SQL expression parser's fuzz target, shared with
// the test that replays its corpus: the first byte chooses the entry point
// (bit 0: search condition, else value expression) and whether the
// condition is flattened (bit 1); the rest is UTF-8 text.  Any text must
// parse or fail with ESqlParser; a tree must render SQL text that parses
// back into an equal tree, copy into an equal tree, and render native text
// or refuse it with EVlnEngine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/sql/expressions/VlnSqlParser.h"
#include "engine/sql/expressions/VlnSqlTree.h"
#include "foundation/VlnCommon.h"
#include "foundation/hvCodePage.h"

namespace sql_expression_fuzzing {

inline bool RunOne(const uint8_t* data, size_t size) {
  if (size == 0) return true;
  const bool condition = (data[0] & 1) != 0;
  const bool flatten = (data[0] & 2) != 0;
  const std::u16string text = hvUtf8ToWide(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  auto parse = [&](const std::u16string& source, std::unique_ptr<TVlnSearchCondition>& c,
                   std::unique_ptr<TVlnExpression>& e) {
    TSqlParser parser;
    parser.SourceText = source;
    if (condition) {
      c = parser.ParseSearchCondition(nullptr);
    } else {
      parser.Start(nullptr);
      e = parser.ParseExpression();
    }
    parser.ExpectEndOfStatement();
    if (c && flatten) c->Flatten();
  };
  std::unique_ptr<TVlnSearchCondition> c;
  std::unique_ptr<TVlnExpression> e;
  try {
    parse(text, c, e);
  } catch (const ESqlParser&) {
    return true;
  }
  const std::u16string sql = c ? c->GetSqlText() : e->GetSqlText();
  std::unique_ptr<TVlnSearchCondition> c2;
  std::unique_ptr<TVlnExpression> e2;
  try {
    parse(sql, c2, e2);
  } catch (const ESqlParser&) {
    return false;  // the tree's own text must parse
  }
  if (c ? !c->Equals(*c2) : !e->Equals(*e2)) return false;
  if (c ? !c->Equals(*c->Clone()) : !e->Equals(*e->Clone())) return false;
  try {
    if (c) c->GetNativeText();
    else e->GetNativeText();
  } catch (const EVlnEngine&) {
  }
  return true;
}

}  // namespace sql_expression_fuzzing
