// Calculations and conditions written in the language (kind 0): calculated
// columns, check rules, defaults, filters, link conditions and index
// expressions of the engine's tables.  Each compiles its text once with the
// session's coder and evaluates the code with the session's solver in a
// database context.
//
// Invariants: evaluation runs as table-level code (functions with effects
// outside the record are refused) in mode 3 with the strict flag set, and
// puts the solver's flags back afterwards, also on failure.  Failures raise
// EVlnEngine with the engine error and the coder's or solver's text.
#pragma once

#include "engine/relations/session/VlnDbContext.h"
#include "engine/session/VlnCoder.h"
#include "language/solver/VlnDecodedExpression.h"

class TVlnTplCalculation : public TVlnContextCalculation {
 public:
  TVlnTplCalculation(TVlnServices* services, std::u16string text)
      : TVlnContextCalculation(services, std::move(text)) {}

  int Kind() const override { return kVlnLanguageKind; }
  void Reset() override;
  void Compile(TVlnDbContext* context) override;
  void Evaluate(TVlnDbContext* context, TVlnVariant& value) override;

  const TVlnCode& Code() const { return code_; }
  // Takes ready code (tests, and a coder-less start).
  void SetCode(const TVlnCode& code) {
    code_ = code;
    kept_.Forget();
  }

 private:
  TVlnCode code_;
  // The decoded form of code_, kept beside it while it stays as compiled.
  TVlnKeptForms kept_;
};

class TVlnTplCondition : public TVlnContextCondition {
 public:
  TVlnTplCondition(TVlnServices* services, std::u16string text) : TVlnContextCondition(services, std::move(text)) {}
  TVlnTplCondition(const TVlnTplCondition& other) : TVlnContextCondition(other), code_(other.code_) {}

  int Kind() const override { return kVlnLanguageKind; }
  std::unique_ptr<TVlnCondition> Clone() const override;
  void Reset() override;
  void Compile(TVlnDbContext* context) override;
  bool Evaluate(TVlnDbContext* context) override;

  const TVlnCode& Code() const { return code_; }
  void SetCode(const TVlnCode& code) { code_ = code; }

 private:
  TVlnCode code_;  // gains its skip markers on the first evaluation
};

// Registers the factories of kind 0 with the relation layer; the second
// call clears them.
void VlnRegisterTplCalculations();
void VlnUnregisterTplCalculations();
