// See VlnLanguageFilter.h.
#include "language/records/VlnLanguageFilter.h"

#include "engine/relations/relation/VlnCalculation.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/session/VlnCoder.h"
#include "foundation/VlnCommon.h"

namespace {

// Puts the context's current table back when the question is answered.
class CurrentTableScope {
 public:
  // saved_ is taken in the initialiser list, before the body switches tables, so nested scopes
  // unwind to the right slot.
  CurrentTableScope(TVlnDbContext& context, int slot) : context_(context), saved_(context.GetCurrentTable()) {
    context_.SetCurrentTable(slot);
  }
  ~CurrentTableScope() { context_.SetCurrentTable(saved_); }
  CurrentTableScope(const CurrentTableScope&) = delete;
  CurrentTableScope& operator=(const CurrentTableScope&) = delete;

 private:
  TVlnDbContext& context_;
  int saved_;
};

}  // namespace

TVlnLanguageFilter::TVlnLanguageFilter(TVlnServices& services, TVlnDbContext& context, int slot,
                                       const std::u16string& text)
    : context_(context), slot_(slot), condition_(VlnCreateCondition(&services, text, kVlnLanguageKind)) {
  if (!condition_) throw EVlnEngine(25, text);
  CurrentTableScope scope(context_, slot_);
  condition_->Prepare(static_cast<int16_t>(slot_));
}

// Defined here because the header only forward-declares TVlnCondition, and unique_ptr needs the
// complete type to delete it.
TVlnLanguageFilter::~TVlnLanguageFilter() = default;

const std::u16string& TVlnLanguageFilter::Text() const { return condition_->Text; }

bool TVlnLanguageFilter::Passes(TVlnAccessor&) {
  // Counted before the test, so a record whose evaluation throws is counted too.
  ++asked_;
  // The accessor argument goes unused; the condition is tested with slot_ as the context's current
  // table.
  CurrentTableScope scope(context_, slot_);
  return condition_->Test();
}
