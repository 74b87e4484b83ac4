// A solver for tests that evaluates nothing: every operation answers "no"
// or zero.  Tests derive from it and override what they look at.
#pragma once

#include <string>

#include "engine/session/VlnSolver.h"

// Gives the operations of the solver interface fixed answers, so that a derived class has to
// override just what its test looks at. Output parameters taken by reference are left as the
// caller passed them; a test that reads one must initialise it or override the operation. No state
// is kept here, so no call influences a later one.
class StubSolver : public TVlnSolver {
 public:
  explicit StubSolver(uint16_t session = 1) : TVlnSolver(session) {}

  void SetError(int, const std::u16string&) override {}
  uint8_t GetRangeScore() override { return 0; }
  int TableSlot(int) override { return 0; }
  void SetErrorText(int, const std::u16string&) override {}
  // Gives 0 for any pair of values; a test that depends on their order has to override it.
  int CompareVariants(const TVlnVariant&, const TVlnVariant&, int) override { return 0; }
  bool CanConvert(int, int, bool) override { return false; }
  bool AreCompatible(int, int) override { return false; }
  int UpdateStatistics(const TVlnTableSet&) override { return 0; }
  void ResetStatistics(int, const TVlnTableSet&, bool) override {}
  // The result variant is not written, so after the 0 the caller still sees its old content.
  int Execute(int32_t, const TVlnCode&, TVlnVariant&) override { return 0; }
  int ExecuteOnRecord(int, const uint8_t*, TVlnVariant&, const TVlnCode&, int32_t) override { return 0; }
  int Evaluate(int32_t, const TVlnCode&, int&, TVlnVariant&, uint8_t, int32_t&) override { return 0; }
  int Check(int32_t, const TVlnCode&) override { return 0; }
  int EvaluateTop(const TVlnCode&, uint8_t, int&, TVlnVariant&) override { return 0; }
  void AssignValue(int, const TVlnVariant&, int&) override {}
  int CopyVariable(int, int) override { return 0; }
  int32_t ReadIntOperand(const TVlnCode&, int32_t&, int&) override { return 0; }
  void ResetRangeScore() override {}
  // Answers true, as EvaluateConditionIn does, while CanConvert and AreCompatible answer false.
  bool EvaluateCondition(int32_t, TVlnCode&, uint16_t&, int&, uint8_t) override { return true; }
  int TestCondition(int32_t, TVlnCode&, uint8_t) override { return 0; }
  int TestConditionOnRecord(int, const uint8_t*, uint8_t, TVlnCode&, int32_t) override { return 0; }
  int ReadFormatSuffix(int32_t&, const TVlnCode&) override { return 0; }
  int ResolveLinkPath(const TVlnLinkPathEntry*, int, std::string&, int&, int&) override { return 0; }
  void ExecuteAssignmentList(const TVlnCode&, bool, int&, bool) override {}
  // Code that goes on to use an accessor or a database context needs an override, since both
  // getters give null.
  TVlnAccessor* GetAccessor(int) override { return nullptr; }
  TVlnDbContext* GetDbContext() override { return nullptr; }
  // The context passed in is not kept, so GetDbContext still answers null after a swap.
  TVlnDbContext* SwapDbContext(TVlnDbContext*) override { return nullptr; }
  int EvaluateIn(int32_t, const TVlnCode&, int&, TVlnVariant&, TVlnDbContext*, uint8_t, int32_t&) override {
    return 0;
  }
  bool EvaluateConditionIn(int32_t, TVlnCode&, uint16_t&, int&, TVlnDbContext*, uint8_t) override { return true; }
  void ExecuteAssignments(const TVlnCode&, bool, int&, int, TVlnDbContext*) override {}
  int ConvertValue(TVlnVariant&, const TVlnVariant&, int, bool) override { return 0; }
  int32_t NewObject(int) override { return 0; }
};
