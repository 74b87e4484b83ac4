// SQLite's side of the full-text benchmark: a contentless FTS5 table (the
// index alone, as our index file and dictionary are), the unicode61
// tokenizer with diacritics kept so that "ä" and "a" stay apart as in ours,
// every insert in one transaction, queries as MATCH of the words joined by
// AND.
#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>

#include "bench/fulltext_vs_fts5/FtsEngines.h"
#include "foundation/hvCodePage.h"

namespace {

class SqliteFts5 : public FtsEngine {
 public:
  ~SqliteFts5() override {
    if (db_) sqlite3_close(db_);
  }
  const char* Name() const override { return "SQLite FTS5"; }

  void Build(const FtsCorpus& corpus, const std::string& folder) override {
    path_ = folder + "/fts5.db";
    Check(sqlite3_open(path_.c_str(), &db_));
    Exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
    Exec("CREATE VIRTUAL TABLE docs USING fts5(body, content='', tokenize='unicode61 remove_diacritics 0');");
    Exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(db_, "INSERT INTO docs(rowid, body) VALUES (?, ?)", -1, &insert, nullptr));
    for (int32_t d = 0; d < corpus.Size().documents; ++d) {
      const std::string text = hvAnsiToUtf8(corpus.Document(d));
      sqlite3_bind_int(insert, 1, d + 1);
      sqlite3_bind_text(insert, 2, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec("COMMIT");
    Check(sqlite3_prepare_v2(db_, "SELECT rowid FROM docs WHERE docs MATCH ?", -1, &query_, nullptr));
  }

  int64_t Count(const std::vector<std::string>& words) override {
    std::string match;
    for (const std::string& word : words) match += (match.empty() ? "\"" : " AND \"") + hvAnsiToUtf8(word) + "\"";
    sqlite3_bind_text(query_, 1, match.c_str(), static_cast<int>(match.size()), SQLITE_TRANSIENT);
    int64_t n = 0;
    while (sqlite3_step(query_) == SQLITE_ROW) ++n;
    sqlite3_reset(query_);
    return n;
  }

  int64_t IndexBytes() override {
    sqlite3_finalize(query_);
    query_ = nullptr;
    sqlite3_close(db_);
    db_ = nullptr;
    return static_cast<int64_t>(std::filesystem::file_size(path_));
  }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK) throw std::runtime_error(db_ ? sqlite3_errmsg(db_) : "sqlite");
  }
  void Exec(const char* sql) { Check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)); }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* query_ = nullptr;
  std::string path_;
};

}  // namespace

std::unique_ptr<FtsEngine> NewSqliteFts5() { return std::make_unique<SqliteFts5>(); }
