// What a template line needs of the language, answered by the session's
// solver and database context: the compiled items are expression code read
// one operand at a time, fields are read with their column's type (numbers
// with their decimals, memos, picture blobs), link paths are resolved by
// the solver, and detail loops walk the linked records through the walk the
// SQL layer registers.
//
// Invariants:
// - The solver's single-operand flag and its database context are the
//   caller's again after every call.
// - A detail loop leaves the positions of the caller's accessors alone: its
//   rows come from a context of the walk's own.
#pragma once

#include <cstdint>
#include <functional>

#include "language/print/VlnTemplateLine.h"

class TVlnServices;
class TVlnAccessor;
class TVlnRelation;

class TVlnSolverTemplateLanguage : public TVlnTemplateLanguage {
 public:
  // selfHandle is the object the program runs for; pageBreak prints the
  // footer, starts the next page and prints the header.
  TVlnSolverTemplateLanguage(TVlnServices& services, int32_t selfHandle, std::function<void()> pageBreak)
      : services_(services), self_(selfHandle), pageBreak_(std::move(pageBreak)) {}

  int16_t Evaluate(std::string_view bytes, size_t& pos, bool execute, TVlnTemplateValue& value) override;
  int16_t ReadNumber(std::string_view bytes, size_t& pos, int32_t& number) override;
  int16_t ReadField(uint8_t slot, uint16_t column, TVlnTemplateValue& value) override;
  int16_t ReadLinkField(std::string_view bytes, size_t& pos, TVlnTemplateValue& value) override;
  bool ReadPictureFile(const std::u16string& name, std::string& bytes) override;
  void PageBreak() override {
    if (pageBreak_) pageBreak_();
  }
  int16_t ForEachDetailRecord(const std::array<uint8_t, 32>& tables, std::u16string_view selection,
                              const std::function<void()>& row) override;

 private:
  int16_t ColumnValue(TVlnAccessor& accessor, TVlnRelation& relation, int column, TVlnTemplateValue& value);

  TVlnServices& services_;
  int32_t self_;
  std::function<void()> pageBreak_;
};
