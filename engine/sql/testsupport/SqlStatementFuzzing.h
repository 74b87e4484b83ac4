// The input form of the SQL statement parser's fuzz target, shared with the
// test that replays its corpus: the whole input is UTF-8 text of one or more
// statements.  Any text must parse or fail with ESqlParser; every statement
// must render SQL text that parses back into one statement rendering the
// same text, and so must the statement after completion and a copy of a
// query (a copy leaves TOP behind).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/expressions/VlnSqlParser.h"
#include "engine/sql/statements/VlnSqlQuery.h"
#include "engine/sql/statements/VlnSqlStatements.h"
#include "foundation/hvCodePage.h"

namespace sql_statement_fuzzing {

// Every statement of the text; ESqlParser passes through.
inline std::vector<std::unique_ptr<TVlnSqlCommand>> ParseAll(const std::u16string& text,
                                                             TVlnLocalSession* session = nullptr) {
  std::vector<std::unique_ptr<TVlnSqlCommand>> statements;
  TSqlParser parser;
  parser.SourceText = text;
  for (auto s = parser.ParseFirstStatement(session); s; s = parser.ParseNextStatement(session))
    statements.push_back(std::move(s));
  return statements;
}

// The statement's text read back renders the same text.
inline bool Stable(const TVlnSqlCommand& statement) {
  const std::u16string sql = statement.GetSqlText();
  std::vector<std::unique_ptr<TVlnSqlCommand>> again;
  try {
    again = ParseAll(sql);
  } catch (const ESqlParser&) {
    return false;
  }
  return again.size() == 1 && again[0]->GetSqlText() == sql;
}

inline bool RunOne(const uint8_t* data, size_t size) {
  const std::u16string text = hvUtf8ToWide(std::string(reinterpret_cast<const char*>(data), size));
  std::vector<std::unique_ptr<TVlnSqlCommand>> statements;
  try {
    statements = ParseAll(text);
  } catch (const ESqlParser&) {
    return true;
  }
  for (auto& statement : statements) {
    if (!Stable(*statement)) return false;
    if (auto* query = dynamic_cast<TVlnSqlQuery*>(statement.get()))
      if (!Stable(*query->Clone())) return false;
    statement->Complete();
    if (!Stable(*statement)) return false;
  }
  return true;
}

}  // namespace sql_statement_fuzzing
