// Our side of the full-text benchmark: a local session on a directory
// database with the dictionary "Worte" (Wort string 40, Id, index on Wort)
// and the table "Texte" whose memo holds the documents.  The documents are
// stored first (not timed: FTS5's contentless table stores none), then the
// full-text index is built over them; queries are the words joined by
// blanks (AND).  The documents are appended under the table's write lock,
// given up every 1,000 documents so that the cache holds no more changes
// than its limit.  The session's page cache is as large as SQLite's.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "bench/fulltext_vs_fts5/FtsEngines.h"
#include "engine/relations/relation/VlnRelationList.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSession.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/hvCodePage.h"

namespace {

int16_t CreateTable(TVlnLocalSession& session, const std::string& name,
                    const std::vector<std::tuple<std::string, int, int32_t>>& columns) {
  TVlnTable table(session.Services());
  table.FilePath = session.TablePath(name);
  table.SetFileLevel(5);
  for (const auto& [column, type, size] : columns) {
    if (table.DataFile()->AddField(column, type, u"", u"", 0, size) < 0) return -1;
  }
  return table.CreateFiles(nullptr, nullptr);
}

class OurFulltext : public FtsEngine {
 public:
  ~OurFulltext() override {
    if (number_ > 0) VlnSessionList()->Remove(number_);
  }
  const char* Name() const override { return "ours"; }

  void Build(const FtsCorpus& corpus, const std::string& folder) override {
    folder_ = folder;
    VlnCreateSessionList();
    VlnCreateRelationList();
    session_ = new TVlnLocalSession;
    number_ = VlnSessionList()->Add(session_);
    session_->Start(static_cast<uint16_t>(number_));
    session_->SetDatabasePath(folder);
    // The same page cache as SQLite's default (2,000 KiB), unless
    // VLN_FTS_CACHE_KIB gives another.
    const char* cache = std::getenv("VLN_FTS_CACHE_KIB");
    session_->CacheShare = cache ? static_cast<uint32_t>(std::atoi(cache)) : 2000;
    if (session_->OpenDatabase() != 0) throw std::runtime_error("database");
    if (CreateTable(*session_, "Worte", {{"Wort", kTypeString, 40}, {"Id", kTypeRecordId, 1}}) != 0 ||
        CreateTable(*session_, "Texte", {{"Id", kTypeRecordId, 1}, {"Name", kTypeString, 10}, {"Notiz", kTypeMemo, 0}}))
      throw std::runtime_error("create");
    const int words = session_->OpenTable("Worte", u"", 15, false, 0, false, false);
    const int texts = session_->OpenTable("Texte", u"", 15, false, 0, false, false);
    if (words <= 0 || texts <= 0) throw std::runtime_error(session_->Services()->GetErrorText());
    auto* dictionary = dynamic_cast<TVlnTable*>(session_->GetRelation(words));
    texts_ = dynamic_cast<TVlnTable*>(session_->GetRelation(texts));
    if (dictionary->CreateIndex("ByWort", u"Wort", nullptr, 0, false) < 0) throw std::runtime_error("index");
    texts_->WriteLock();
    std::vector<uint8_t> record(static_cast<size_t>(texts_->GetRecordSize()));
    for (int32_t d = 0; d < corpus.Size().documents; ++d) {
      std::fill(record.begin(), record.end(), 0);
      TVlnBlobDataList pending(1);
      pending[0].kind = 3;
      pending[0].text = corpus.Document(d);
      if (texts_->AppendRecord(record.data(), &pending) <= 0) throw std::runtime_error("append");
      // Letting go of the lock now and then lets the table write its
      // changes once the cache is full of them, as an application would.
      if (d % 1000 == 999) {
        texts_->ReleaseWriteLock();
        texts_->WriteLock();
      }
    }
    texts_->ReleaseWriteLock();
    texts_->Flush();
    const auto start = std::chrono::steady_clock::now();
    if (texts_->CreateFulltextIndex("Volltext", "Notiz", nullptr, "Worte") != 0)
      throw std::runtime_error(session_->Services()->GetErrorText());
    texts_->Flush();
    dictionary->Flush();
    indexMs_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }

  int64_t Count(const std::vector<std::string>& words) override {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
    TVlnFulltextResult result("q", hvAnsiToWide(text), texts_->GetRecordCount());
    if (texts_->FulltextSearch("Volltext", hvAnsiToWide(text), result, 1, 0) != 0) return -1;
    return result.Records->CountSet();
  }

  int64_t IndexBytes() override {
    int64_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("Worte", 0) == 0 || name.find(".ift") != std::string::npos) bytes += entry.file_size();
    }
    return bytes;
  }

  double IndexingMs(double) const override { return indexMs_; }

 private:
  TVlnLocalSession* session_ = nullptr;
  int number_ = 0;
  TVlnTable* texts_ = nullptr;
  std::string folder_;
  double indexMs_ = 0;
};

}  // namespace

std::unique_ptr<FtsEngine> NewOurFulltext() { return std::make_unique<OurFulltext>(); }
