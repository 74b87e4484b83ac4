// Full-text search texts and their evaluation.  A search text is a list of
// terms joined by AND ("," and blanks between them are the same); a term is
// either "-" and a word (NOT) or words joined by "+" or "/" (OR), with an
// optional leading "+".  A word may hold "*" (any run) and "?" (any one
// character); it matches keywords of the dictionary, not record texts.
//
// The terms (TVlnFullTextTerm: an atom TVlnFullTextAtom or an or-list
// TVlnFullTextOrList) evaluate into record sets and can also be stepped pair
// by pair.  What they need of the index (the keywords matching a word, and
// the records of a keyword) comes through TVlnFulltextKeywords, so that the
// parser and the set algebra are tested without files.
//
// A condition of several terms starts from the term with the fewest records
// (found by collecting every term's records under a cap that doubles until
// one term is complete) and narrows that set by the others: a term whose
// records fit under a cap in proportion to the set is collected, any other
// is asked record by record (HasRecord), so that a frequent word costs no
// more than the records still in question.  The set is narrowed where it
// lies, and a term's records are let go as soon as the set is narrowed by
// them (or known to be too many to collect), so that a query of frequent
// words holds little more than the set itself.  The result is the same set
// as evaluating every term in full and intersecting.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/relations/relation/VlnRelation.h"

class TVlnFulltextKeywords {
 public:
  virtual ~TVlnFulltextKeywords() = default;
  // The ids of the keywords matching the word, in dictionary order.
  virtual std::vector<int32_t> MatchingKeywords(const std::u16string& word) = 0;
  // visit(record) for every record of the keyword, ascending.
  virtual void ForEachRecord(int32_t keywordId, const std::function<void(int32_t)>& visit) = 0;
  // As ForEachRecord, stopping once visit answers false; false then.
  virtual bool ForEachRecordWhile(int32_t keywordId, const std::function<bool(int32_t)>& visit);
  // As ForEachRecordWhile over the records from `first` on.
  virtual bool ForEachRecordFrom(int32_t keywordId, int32_t first, const std::function<bool(int32_t)>& visit);
  // Whether the record holds the keyword.
  virtual bool HasRecord(int32_t keywordId, int32_t record);
};

class TVlnFullTextTerm {
 public:
  virtual ~TVlnFullTextTerm() = default;
  // The record of the pair the term stands on; 0 when none.
  virtual int32_t CurrentRecord() = 0;
  virtual int32_t TermWeight() = 0;
  virtual void SetIndex(TVlnFulltextKeywords* index) = 0;
  virtual void ClearIndex() = 0;
  virtual bool Contains(int32_t record) = 0;
  virtual void Reset() = 0;
  // True while pairs remain.
  virtual bool Next() = 0;
  virtual void Evaluate(TVlnFulltextResult& result) = 0;

  // For the condition's narrowing: a filter term's set is not its records
  // (it holds a negated word).  The records of the words (before any
  // negation; keyword by keyword, ascending within a keyword, so perhaps
  // repeated) are gathered under a cap: Collect keeps them and tells whether
  // they are all there, which they are not when there are more than `cap`
  // (a later call with a larger cap goes on where the last one stopped);
  // Walk hands the kept records to `visit`, lets them go and goes on in the
  // same way, handing the further records to `visit` unkept; TakeRecords
  // appends the kept records and lets them go, the gathering staying where
  // it is; DropRecords lets them go and starts the gathering afresh.  Holds
  // tells whether the term's set (negation applied) has the record.
  virtual bool IsFilter() const = 0;
  virtual bool Collect(size_t cap) = 0;
  virtual bool Walk(size_t cap, const std::function<void(int32_t)>& visit) = 0;
  virtual void TakeRecords(std::vector<int32_t>& records) = 0;
  virtual void DropRecords() = 0;
  virtual bool Holds(int32_t record) = 0;
};

class TVlnFullTextAtom : public TVlnFullTextTerm {
 public:
  TVlnFullTextAtom(std::u16string word, bool negated) : word_(std::move(word)), negated_(negated) {}
  const std::u16string& Word() const { return word_; }
  bool IsNegated() const { return negated_; }

  int32_t CurrentRecord() override;
  int32_t TermWeight() override { return 1; }
  void SetIndex(TVlnFulltextKeywords* index) override {
    index_ = index;
    keywordsKnown_ = false;
    DropRecords();
  }
  void ClearIndex() override { SetIndex(nullptr); }
  bool Contains(int32_t record) override;
  void Reset() override;
  bool Next() override;
  void Evaluate(TVlnFulltextResult& result) override;
  bool IsFilter() const override { return negated_; }
  bool Collect(size_t cap) override;
  bool Walk(size_t cap, const std::function<void(int32_t)>& visit) override;
  void TakeRecords(std::vector<int32_t>& records) override;
  void DropRecords() override;
  bool Holds(int32_t record) override;
  // The records gathered so far, kept or walked.
  size_t GatheredCount() const { return gathered_; }

 private:
  // The matching keywords, asked once per index.
  const std::vector<int32_t>& Keywords();
  // Collect and Walk: the records up to the cap go to `take`.
  bool Gather(size_t cap, const std::function<void(int32_t)>& take);

  std::u16string word_;
  bool negated_;
  TVlnFulltextKeywords* index_ = nullptr;
  std::vector<int32_t> keywords_;
  bool keywordsKnown_ = false;
  // Gathering: the records kept, how many were gathered, the keyword being
  // walked and the record to go on from.
  std::vector<int32_t> collected_;
  size_t gathered_ = 0;
  size_t collectKeyword_ = 0;
  int64_t collectFrom_ = INT32_MIN;
  // The pairs (keyword id, record) in stepping order, made by Reset.
  std::vector<std::pair<int32_t, int32_t>> pairs_;
  size_t position_ = 0;
  bool started_ = false;
};

class TVlnFullTextOrList : public TVlnFullTextTerm {
 public:
  void Add(std::unique_ptr<TVlnFullTextAtom> atom) { atoms_.push_back(std::move(atom)); }
  const std::vector<std::unique_ptr<TVlnFullTextAtom>>& Atoms() const { return atoms_; }

  int32_t CurrentRecord() override;
  int32_t TermWeight() override;
  void SetIndex(TVlnFulltextKeywords* index) override;
  void ClearIndex() override;
  bool Contains(int32_t record) override;
  void Reset() override;
  bool Next() override;
  void Evaluate(TVlnFulltextResult& result) override;
  bool IsFilter() const override;
  bool Collect(size_t cap) override;
  bool Walk(size_t cap, const std::function<void(int32_t)>& visit) override;
  void TakeRecords(std::vector<int32_t>& records) override;
  void DropRecords() override;
  bool Holds(int32_t record) override;

 private:
  std::vector<std::unique_ptr<TVlnFullTextAtom>> atoms_;
  size_t current_ = 0;
};

class TVlnFullTextSearchCondition {
 public:
  void Add(std::unique_ptr<TVlnFullTextTerm> term) { terms_.push_back(std::move(term)); }
  const std::vector<std::unique_ptr<TVlnFullTextTerm>>& Terms() const { return terms_; }
  void SetIndex(TVlnFulltextKeywords* index);
  // The records every term gives (AND); the result is cleared first.
  void Evaluate(TVlnFulltextResult& result);

 private:
  // Every term in full, intersected.
  void EvaluateEach(TVlnFulltextResult& result);
  std::vector<std::unique_ptr<TVlnFullTextTerm>> terms_;
};

class TVlnFullTextSearchConditionParser {
 public:
  // Never fails: text without any word gives one atom with the empty word.
  static std::unique_ptr<TVlnFullTextSearchCondition> Parse(const std::u16string& text);
};
