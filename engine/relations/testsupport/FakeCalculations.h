// Calculation and condition classes for tests: they remember their text and
// report a fixed kind; evaluating them does nothing.
#pragma once

#include <memory>
#include <string>

#include "engine/relations/relation/VlnCalculation.h"

// Lets tests exercise code that builds, prepares and resets calculations and conditions without a
// real expression language. Both classes pass their text to the base class and track just the slot
// they were last prepared for: Prepare stores it in TableSlot, and Reset puts it back to 0. The
// register function installs a factory per kind for each class, and the unregister function
// replaces them with null.
class FakeCalculation : public TVlnCalculation {
 public:
  FakeCalculation(TVlnServices* services, const std::u16string& text, int kind)
      : TVlnCalculation(services, text), kind_(kind) {}
  int Kind() const override { return kind_; }
  void Prepare(int16_t slot) override { TableSlot = slot; }
  void Reset() override { TableSlot = 0; }
  void Calculate(int16_t, uint8_t*, TVlnVariant&) override {}

 private:
  int kind_;
};

class FakeCondition : public TVlnCondition {
 public:
  FakeCondition(TVlnServices* services, const std::u16string& text, int kind)
      : TVlnCondition(services, text), kind_(kind) {}
  FakeCondition(const FakeCondition& other) : TVlnCondition(other), kind_(other.kind_) {}
  int Kind() const override { return kind_; }
  std::unique_ptr<TVlnCondition> Clone() const override { return std::make_unique<FakeCondition>(*this); }
  void Prepare(int16_t slot) override { TableSlot = slot; }
  void Reset() override { TableSlot = 0; }
  // Both tests answer true, so a condition of this class filters nothing out, whatever its text
  // says.
  bool Test() override { return true; }
  bool TestRecord(int16_t, uint8_t*) override { return true; }

 private:
  int kind_;
};

// Registers factories of both kinds for both classes.
inline void RegisterFakeFactories() {
  for (int kind : {kVlnLanguageKind, kVlnSqlKind}) {
    // The kind is captured by value because the factory is called after the loop variable is gone.
    VlnRegisterCalculationFactory(kind, [kind](TVlnServices* s, const std::u16string& text) {
      return std::make_unique<FakeCalculation>(s, text, kind);
    });
    VlnRegisterConditionFactory(kind, [kind](TVlnServices* s, const std::u16string& text) {
      return std::make_unique<FakeCondition>(s, text, kind);
    });
  }
}

inline void UnregisterFactories() {
  for (int kind : {kVlnLanguageKind, kVlnSqlKind}) {
    VlnRegisterCalculationFactory(kind, nullptr);
    VlnRegisterConditionFactory(kind, nullptr);
  }
}
