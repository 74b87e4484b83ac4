// The two sides of the full-text benchmark behind one interface: our table
// with its full-text index and dictionary, and SQLite's FTS5.  Each runs in
// a child process of its own (see fulltext_vs_fts5.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/fulltext_vs_fts5/FtsCorpus.h"

class FtsEngine {
 public:
  virtual ~FtsEngine() = default;
  virtual const char* Name() const = 0;
  // Stores and indexes every document of the corpus in the folder.
  virtual void Build(const FtsCorpus& corpus, const std::string& folder) = 0;
  // The number of documents holding every word.
  virtual int64_t Count(const std::vector<std::string>& words) = 0;
  // Bytes of the index (without the stored documents where the engine
  // keeps them apart).
  virtual int64_t IndexBytes() = 0;
  // Of the build, the time spent indexing documents stored before; the
  // whole build where the engine does both in one.
  virtual double IndexingMs(double buildMs) const { return buildMs; }
};

std::unique_ptr<FtsEngine> NewOurFulltext();
std::unique_ptr<FtsEngine> NewSqliteFts5();
