// Full-text search texts: the parser and the terms (see VlnFulltextSearch.h).
#include "engine/relations/fulltext/VlnFulltextSearch.h"

#include <algorithm>

#include "engine/relations/fulltext/VlnFulltextWords.h"

// --- keywords ------------------------------------------------------------------------------

bool TVlnFulltextKeywords::ForEachRecordWhile(int32_t keywordId, const std::function<bool(int32_t)>& visit) {
  bool going = true;
  // ForEachRecord cannot be stopped, so once visit answered false the remaining records are passed
  // over without calling it. The result is true when no visit objected, also for a keyword without
  // records.
  ForEachRecord(keywordId, [&](int32_t record) {
    if (going) going = visit(record);
  });
  return going;
}

bool TVlnFulltextKeywords::ForEachRecordFrom(int32_t keywordId, int32_t first,
                                             const std::function<bool(int32_t)>& visit) {
  // Records below first answer true without reaching visit, so they do not end the walk. With
  // first = 5, the records 3, 5, 8 give visits for 5 and 8.
  return ForEachRecordWhile(keywordId, [&](int32_t r) { return r < first || visit(r); });
}

bool TVlnFulltextKeywords::HasRecord(int32_t keywordId, int32_t record) {
  // The visitor answers false on the record looked for, so a walk that was cut short means it was
  // found.
  return !ForEachRecordWhile(keywordId, [record](int32_t r) { return r != record; });
}

// --- atom ----------------------------------------------------------------------------------

void TVlnFullTextAtom::Evaluate(TVlnFulltextResult& result) {
  if (negated_) {
    result.IncludeAll();
  } else {
    result.Clear();
  }
  // Without an index the set stays as prepared above: every record for a negated atom, none for a
  // plain one.
  if (!index_) return;
  for (int32_t keyword : index_->MatchingKeywords(word_)) {
    index_->ForEachRecord(keyword, [&](int32_t record) {
      if (negated_) {
        result.Exclude(record);
      } else {
        result.Include(record);
      }
    });
  }
}

// Looks the keywords up once and keeps them, also when there are none. Holds runs once per record
// in question and would otherwise repeat the word search each time.
const std::vector<int32_t>& TVlnFullTextAtom::Keywords() {
  if (!keywordsKnown_) {
    keywords_ = index_ ? index_->MatchingKeywords(word_) : std::vector<int32_t>();
    keywordsKnown_ = true;
  }
  return keywords_;
}

// Gathering can be resumed: collectKeyword_ and collectFrom_ mark the next place, and gathered_
// counts over all calls, so cap is a total. After stopping at 512, a call with 1024 takes up to
// 512 more. False means at least one record lies beyond cap; exactly cap records still give true.
// The records of a keyword must come ascending, or the resumed walk would miss some.
bool TVlnFullTextAtom::Gather(size_t cap, const std::function<void(int32_t)>& take) {
  if (!index_) return true;
  const std::vector<int32_t>& keywords = Keywords();
  for (; collectKeyword_ < keywords.size(); ++collectKeyword_, collectFrom_ = INT32_MIN) {
    // After record INT32_MAX the next start is 2147483648, which no longer fits the cast below. No
    // record of this keyword can follow, so it is finished.
    if (collectFrom_ > INT32_MAX) continue;
    bool over = false;
    index_->ForEachRecordFrom(keywords[collectKeyword_], static_cast<int32_t>(collectFrom_), [&](int32_t record) {
      // Tested before the record is taken: the record that exceeds the cap leaves collectFrom_
      // unchanged and is met again by the next call.
      if (gathered_ >= cap) {
        over = true;
        return false;
      }
      take(record);
      ++gathered_;
      collectFrom_ = static_cast<int64_t>(record) + 1;
      return true;
    });
    if (over) return false;
  }
  return true;
}

bool TVlnFullTextAtom::Collect(size_t cap) {
  return Gather(cap, [this](int32_t record) { collected_.push_back(record); });
}

bool TVlnFullTextAtom::Walk(size_t cap, const std::function<void(int32_t)>& visit) {
  // Records a stopped Collect already holds are handed out first, then gathering goes on behind
  // them. They are counted in gathered_, so cap covers both parts and no record is read from the
  // index twice.
  for (int32_t record : collected_) visit(record);
  std::vector<int32_t>().swap(collected_);
  return Gather(cap, visit);
}

void TVlnFullTextAtom::TakeRecords(std::vector<int32_t>& records) {
  // An empty target takes over the whole vector without copying; otherwise the records are
  // appended, so those of several atoms are neither sorted nor free of repeats.
  if (records.empty()) {
    records.swap(collected_);
  } else {
    records.insert(records.end(), collected_.begin(), collected_.end());
  }
  std::vector<int32_t>().swap(collected_);
}

// Besides freeing the memory this sets the place back to the first keyword, so a later Collect or
// Walk starts afresh. The keywords found stay known.
void TVlnFullTextAtom::DropRecords() {
  std::vector<int32_t>().swap(collected_);
  gathered_ = 0;
  collectKeyword_ = 0;
  collectFrom_ = INT32_MIN;
}

bool TVlnFullTextAtom::Holds(int32_t record) {
  bool met = false;
  if (index_) {
    for (int32_t keyword : Keywords()) {
      if ((met = index_->HasRecord(keyword, record))) break;
    }
  }
  // Inverts the answer for a negated atom. Without an index nothing is met, so a plain atom holds
  // no record and a negated one holds each.
  return met != negated_;
}

void TVlnFullTextAtom::Reset() {
  pairs_.clear();
  position_ = 0;
  started_ = false;
  if (!index_) return;
  for (int32_t keyword : index_->MatchingKeywords(word_)) {
    // A record found under several keywords gives several pairs, so stepping with Next can meet it
    // more than once.
    index_->ForEachRecord(keyword, [&](int32_t record) { pairs_.emplace_back(keyword, record); });
  }
}

bool TVlnFullTextAtom::Next() {
  // The first call stays on pair 0 and just marks the start; later calls advance.
  if (started_) ++position_;
  started_ = true;
  return position_ < pairs_.size();
}

int32_t TVlnFullTextAtom::CurrentRecord() {
  return started_ && position_ < pairs_.size() ? pairs_[position_].second : 0;
}

bool TVlnFullTextAtom::Contains(int32_t record) {
  // Rebuilds the pairs and moves the cursor, so it must not be called in the middle of a Next
  // walk. Holds gives the same answer without touching the cursor.
  Reset();
  bool met = false;
  while (!met && Next()) met = CurrentRecord() == record;
  return met != negated_;
}

// --- or-list -------------------------------------------------------------------------------

void TVlnFullTextOrList::Evaluate(TVlnFulltextResult& result) {
  result.Clear();
  for (size_t i = 0; i < atoms_.size(); ++i) {
    // The first atom fills the result directly; each further one needs a set of its own, since
    // Evaluate overwrites the set it is given.
    if (i == 0) {
      atoms_[i]->Evaluate(result);
      continue;
    }
    TVlnFulltextResult more(result.Name, result.Text, result.GetRecordCapacity());
    atoms_[i]->Evaluate(more);
    result.UnionWith(more);
  }
}

void TVlnFullTextOrList::SetIndex(TVlnFulltextKeywords* index) {
  for (auto& atom : atoms_) atom->SetIndex(index);
}

void TVlnFullTextOrList::ClearIndex() {
  for (auto& atom : atoms_) atom->ClearIndex();
}

int32_t TVlnFullTextOrList::TermWeight() { return current_ < atoms_.size() ? atoms_[current_]->TermWeight() : 1; }

void TVlnFullTextOrList::Reset() {
  current_ = 0;
  for (auto& atom : atoms_) atom->Reset();
}

bool TVlnFullTextOrList::Next() {
  // Runs through the atoms one after the other, so records come grouped by atom, not ascending,
  // and one that matches two atoms comes twice.
  while (current_ < atoms_.size()) {
    if (atoms_[current_]->Next()) return true;
    ++current_;
  }
  return false;
}

int32_t TVlnFullTextOrList::CurrentRecord() { return current_ < atoms_.size() ? atoms_[current_]->CurrentRecord() : 0; }

bool TVlnFullTextOrList::IsFilter() const {
  return std::any_of(atoms_.begin(), atoms_.end(), [](const auto& atom) { return atom->IsFilter(); });
}

bool TVlnFullTextOrList::Collect(size_t cap) {
  size_t gathered = 0;
  for (auto& atom : atoms_) {
    // The atoms share one cap. With 512 and 300 records in the first atom, the second may gather
    // 212. GatheredCount covers earlier calls too, so a retry with 1024 leaves the second 724 in
    // total, and it goes on where it stopped.
    if (!atom->Collect(cap > gathered ? cap - gathered : 0)) return false;
    gathered += atom->GatheredCount();
  }
  return true;
}

bool TVlnFullTextOrList::Walk(size_t cap, const std::function<void(int32_t)>& visit) {
  size_t gathered = 0;
  for (auto& atom : atoms_) {
    // On false, visit has already received some of the records, so the caller must discard what it
    // noted.
    if (!atom->Walk(cap > gathered ? cap - gathered : 0, visit)) return false;
    gathered += atom->GatheredCount();
  }
  return true;
}

void TVlnFullTextOrList::TakeRecords(std::vector<int32_t>& records) {
  for (auto& atom : atoms_) atom->TakeRecords(records);
}

void TVlnFullTextOrList::DropRecords() {
  for (auto& atom : atoms_) atom->DropRecords();
}

bool TVlnFullTextOrList::Holds(int32_t record) {
  return std::any_of(atoms_.begin(), atoms_.end(), [record](const auto& atom) { return atom->Holds(record); });
}

bool TVlnFullTextOrList::Contains(int32_t record) {
  for (auto& atom : atoms_) {
    if (atom->Contains(record)) return true;
  }
  return false;
}

// --- condition -----------------------------------------------------------------------------

void TVlnFullTextSearchCondition::SetIndex(TVlnFulltextKeywords* index) {
  for (auto& term : terms_) term->SetIndex(index);
}

namespace {

// Collecting starts at this many records per term and doubles.
constexpr size_t kFirstCap = 512;
// A term is collected rather than asked record by record while its records
// stay below this multiple of the records in question.  Asking costs a tree
// descent per record, collecting one step per record: measured over the
// benchmark's queries, 4 needs the fewest instructions (16 about 10% more).
constexpr size_t kCollectFactor = 4;

// The first place at or after `from` in the ascending list whose record is
// not below `record`: looked for in steps that double, so that a walk over
// records near each other costs a few comparisons a record.
std::vector<int32_t>::const_iterator SeekFrom(std::vector<int32_t>::const_iterator from,
                                              std::vector<int32_t>::const_iterator end, int32_t record) {
  // Example: in 10, 20, ... 100 from the first place, record 75 moves low to 20, then to 40; four
  // places on stands 80, which is not below 75. The binary search then covers just 40 to 80 and
  // finds 80. The length is tested before each access, so nothing behind the end is read.
  size_t step = 1;
  auto low = from;
  while (static_cast<size_t>(end - low) > step && low[static_cast<std::ptrdiff_t>(step)] < record) {
    low += static_cast<std::ptrdiff_t>(step);
    step *= 2;
  }
  const auto high = static_cast<size_t>(end - low) > step ? low + static_cast<std::ptrdiff_t>(step) + 1 : end;
  return std::lower_bound(low, high, record);
}

}  // namespace

void TVlnFullTextSearchCondition::EvaluateEach(TVlnFulltextResult& result) {
  result.Clear();
  for (size_t i = 0; i < terms_.size(); ++i) {
    if (i == 0) {
      terms_[i]->Evaluate(result);
      continue;
    }
    TVlnFulltextResult more(result.Name, result.Text, result.GetRecordCapacity());
    terms_[i]->Evaluate(more);
    result.IntersectWith(more);
  }
}

void TVlnFullTextSearchCondition::Evaluate(TVlnFulltextResult& result) {
  std::vector<TVlnFullTextTerm*> open;
  for (auto& term : terms_) {
    if (!term->IsFilter()) open.push_back(term.get());
  }
  // With a single term there is nothing to narrow, and filters alone offer no record list to start
  // from, so the full sets are intersected instead.
  if (terms_.size() < 2 || open.empty()) {
    EvaluateEach(result);
    return;
  }
  // The smallest plain term seeds the set.
  TVlnFullTextTerm* seed = nullptr;
  // The cap doubles until one plain term fits. With terms of 3000 and 600 records both fail at
  // 512, and at 1024 the second becomes the seed. Large terms are thus read just up to the cap,
  // and each round continues the last.
  for (size_t cap = kFirstCap; !seed; cap *= 2) {
    for (TVlnFullTextTerm* term : open) {
      if (term->Collect(cap)) {
        seed = term;
        break;
      }
    }
  }
  // The records in question, ascending and once each, inside the result's
  // capacity (a sort of the seed's records, not a pass over every record).
  std::vector<int32_t> inSet;
  seed->TakeRecords(inSet);
  const int32_t capacity = result.GetRecordCapacity();
  // The terms may deliver numbers outside 1 to capacity; they are dropped here, before the sort.
  inSet.erase(std::remove_if(inSet.begin(), inSet.end(), [capacity](int32_t n) { return n < 1 || n > capacity; }),
              inSet.end());
  std::sort(inSet.begin(), inSet.end());
  inSet.erase(std::unique(inSet.begin(), inSet.end()), inSet.end());
  // Keeps the records of the set for which holds(record) answers true, in
  // place.
  auto narrow = [&inSet](auto&& holds) {
    size_t kept = 0;
    // Asks holds once per record in ascending order, which the counter used with met below relies
    // on. The write place never overtakes the read place.
    for (int32_t n : inSet) {
      if (holds(n)) inSet[kept++] = n;
    }
    inSet.resize(kept);
  };
  // Which records of the set a term's walk met; a walk comes keyword by
  // keyword, ascending within each, so the search for the next record
  // starts where the last one ended unless the walk went back.
  std::vector<bool> met;
  for (auto& owned : terms_) {
    TVlnFullTextTerm* term = owned.get();
    if (term == seed) continue;
    if (inSet.empty()) break;
    // An or-list with a negated atom is left out: its records are a mix of met and not met, which
    // a single inversion at the end cannot express. Such a list is asked record by record.
    if (!dynamic_cast<TVlnFullTextOrList*>(term) || !term->IsFilter()) {
      met.assign(inSet.size(), false);
      auto from = inSet.cbegin();
      int32_t last = INT32_MIN;
      // With 100 records in question the walk may cost 400 steps. If the term has more, Walk
      // answers false and the marks in met are incomplete, so they are not used.
      const bool all = term->Walk(inSet.size() * kCollectFactor, [&](int32_t record) {
        if (record < last) from = inSet.cbegin();
        last = record;
        from = SeekFrom(from, inSet.cend(), record);
        if (from != inSet.cend() && *from == record) met[static_cast<size_t>(from - inSet.cbegin())] = true;
      });
      if (all) {
        // The term's words' records: kept where the term holds the record.
        const bool negated = term->IsFilter();
        // i runs in step with narrow's pass over the set. If the set is 3, 7, 9 and the walk met
        // 7, a plain term keeps 7 and a negated one keeps 3 and 9.
        size_t i = 0;
        narrow([&](int32_t) { return met[i++] != negated; });
        term->DropRecords();
        continue;
      }
    }
    term->DropRecords();
    narrow([term](int32_t n) { return term->Holds(n); });
  }
  // Terms not reached because the set ran empty may still hold records from the search for the
  // seed.
  for (auto& term : terms_) term->DropRecords();
  result.Clear();
  for (int32_t n : inSet) result.Include(n);
}

// --- parser --------------------------------------------------------------------------------

namespace {

enum class TokenKind { End, Word, Plus, Comma, Minus };

struct Token {
  TokenKind kind = TokenKind::End;
  std::u16string word;
};

class Tokens {
 public:
  explicit Tokens(const std::u16string& text) : text_(text) {}

  Token Next() {
    if (peeked_) {
      peeked_ = false;
      return peek_;
    }
    return Read();
  }
  const Token& Peek() {
    if (!peeked_) {
      peek_ = Read();
      peeked_ = true;
    }
    return peek_;
  }

 private:
  // The wildcards belong to a word even where the delimiter test would split at them.
  static bool IsWordChar(char16_t c) { return c == u'*' || c == u'?' || !VlnIsFulltextDelimiter(c); }

  Token Read() {
    while (pos_ < text_.size()) {
      const char16_t c = text_[pos_];
      // Operators are recognised just where a token starts. Inside a word IsWordChar alone
      // decides, so whether "-" splits a word there depends on VlnIsFulltextDelimiter.
      if (c == u'+' || c == u'/') return Operator(TokenKind::Plus);
      if (c == u',') return Operator(TokenKind::Comma);
      if (c == u'-') return Operator(TokenKind::Minus);
      if (IsWordChar(c)) {
        const size_t start = pos_;
        while (pos_ < text_.size() && IsWordChar(text_[pos_])) ++pos_;
        return {TokenKind::Word, text_.substr(start, pos_ - start)};
      }
      ++pos_;
    }
    return {};
  }
  Token Operator(TokenKind kind) {
    ++pos_;
    return {kind, {}};
  }

  // A reference, so the text has to outlive the tokens; Parse keeps both within one call.
  const std::u16string& text_;
  size_t pos_ = 0;
  Token peek_;
  bool peeked_ = false;
};

}  // namespace

std::unique_ptr<TVlnFullTextSearchCondition> TVlnFullTextSearchConditionParser::Parse(const std::u16string& text) {
  auto condition = std::make_unique<TVlnFullTextSearchCondition>();
  Tokens tokens(text);
  // Each round adds at most one term, and all terms must hold together. "haus/boot -rot, garten"
  // gives an or-list of haus and boot, a negated atom rot and an or-list of garten.
  for (Token token = tokens.Next(); token.kind != TokenKind::End; token = tokens.Next()) {
    if (token.kind == TokenKind::Comma) continue;
    if (token.kind == TokenKind::Minus) {
      // Peek leaves a token that is no word in place, so a stray minus is dropped and the loop
      // goes on with what follows it.
      if (tokens.Peek().kind == TokenKind::Word) {
        condition->Add(std::make_unique<TVlnFullTextAtom>(tokens.Next().word, true));
      }
      continue;
    }
    if (token.kind == TokenKind::Plus) {
      // A plus with no word before it joins nothing: "+haus" reads like "haus", and a plus before
      // another operator is skipped.
      if (tokens.Peek().kind != TokenKind::Word) continue;
      token = tokens.Next();
    }
    auto list = std::make_unique<TVlnFullTextOrList>();
    list->Add(std::make_unique<TVlnFullTextAtom>(token.word, false));
    while (tokens.Peek().kind == TokenKind::Plus) {
      tokens.Next();
      // The plus is used up but the token behind it stays for the outer loop, so "a+-b" becomes
      // the list a and the negated atom b.
      if (tokens.Peek().kind != TokenKind::Word) break;
      list->Add(std::make_unique<TVlnFullTextAtom>(tokens.Next().word, false));
    }
    condition->Add(std::move(list));
  }
  // A text without words still gives one term, so callers can rely on Terms() not being empty.
  if (condition->Terms().empty()) {
    auto list = std::make_unique<TVlnFullTextOrList>();
    list->Add(std::make_unique<TVlnFullTextAtom>(std::u16string(), false));
    condition->Add(std::move(list));
  }
  return condition;
}
