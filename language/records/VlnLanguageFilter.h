// The filter of a record accessor written as a condition of the language:
// the accessor asks it about each record it reads, and it answers by
// evaluating the compiled condition on that record in the context of the
// session that owns the accessor.
//
// Invariants: the condition is compiled once, for the accessor's table, when
// the filter is made (a text that does not compile raises EVlnEngine with the
// coder's error); each question makes the filter's table the context's
// current table for the evaluation and puts the previous current table back
// afterwards, also on failure; RecordsAsked counts the questions, which are
// the records the accessor read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/relations/access/VlnAccessor.h"

class TVlnServices;
class TVlnDbContext;
class TVlnCondition;

class TVlnLanguageFilter : public IVlnAccessorFilter {
 public:
  TVlnLanguageFilter(TVlnServices& services, TVlnDbContext& context, int slot, const std::u16string& text);
  ~TVlnLanguageFilter() override;

  bool Passes(TVlnAccessor& accessor) override;

  const std::u16string& Text() const;
  int Slot() const { return slot_; }
  int64_t RecordsAsked() const { return asked_; }

 private:
  TVlnDbContext& context_;
  int slot_;
  std::unique_ptr<TVlnCondition> condition_;
  int64_t asked_ = 0;
};
