// Calculations and conditions as the engine sees them, and the registry of
// the factories that make them.
//
// Calculated columns, default values, check constraints and filters are
// stored as text.  The engine turns such a text into an object of one of two
// kinds without naming the concrete classes: kind 0 is an expression of the
// engine's own language, kind 1 an SQL expression.  The language and the SQL
// engine live in higher layers; each registers its factories by an explicit
// call at start-up (never from a static constructor, whose order across
// libraries C++ leaves open), before the first table is opened.
//
// The kind of a text: a text beginning with "@" is kind 0 with the "@"
// taken off; any other text is kind 1 at table level 5 and kind 0 below.
//
// Registry invariant: two entries per table (kinds 0 and 1), written during
// start-up and only read afterwards.  Asking for a kind that has no factory
// records engine error 187 in the session's services and yields nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/session/VlnTableSet.h"
#include "foundation/hvObject.h"

class TVlnServices;
struct TVlnVariant;

constexpr int kVlnLanguageKind = 0;
constexpr int kVlnSqlKind = 1;

// An expression that yields a value.
class TVlnCalculation : public TObject {
 public:
  // text without any "@" prefix.
  TVlnCalculation(TVlnServices* services, std::u16string text) : Services(services), Text(std::move(text)) {}

  // 0 for the engine-language kind, non-zero for the SQL kind.
  virtual int Kind() const = 0;
  // Compiles the text for the table in that session slot; compile errors
  // raise EVlnEngine.
  virtual void Prepare(int16_t tableSlot) = 0;
  // Drops the compiled form and clears TableSlot.
  virtual void Reset() = 0;
  // Evaluates the compiled expression for a record buffer of that table.
  virtual void Calculate(int16_t tableSlot, uint8_t* record, TVlnVariant& value) = 0;

  TVlnServices* Services;  // not owned
  std::u16string Text;
  int16_t TableSlot = 0;
  // Slots of the tables the compiled expression reads; filled by Prepare.
  TVlnTableSet TablesUsed;
};

// An expression that yields true or false.
class TVlnCondition : public TObject {
 public:
  TVlnCondition(TVlnServices* services, std::u16string text) : Services(services), Text(std::move(text)) {}
  // Services and text of the other; not its compiled form, not its slot.
  explicit TVlnCondition(const TVlnCondition& other) : TObject(), Services(other.Services), Text(other.Text) {}
  TVlnCondition& operator=(const TVlnCondition&) = delete;

  virtual int Kind() const = 0;
  // A new condition of the same class with the same text (and, where the
  // class keeps it, its compiled form).
  virtual std::unique_ptr<TVlnCondition> Clone() const = 0;
  virtual void Prepare(int16_t tableSlot) = 0;
  virtual void Reset() = 0;
  // In the current state of the evaluation context.
  virtual bool Test() = 0;
  // For a record buffer of that table, lent to the table's accessor for the
  // evaluation and taken back afterwards, also on failure.
  virtual bool TestRecord(int16_t tableSlot, uint8_t* record) = 0;

  TVlnServices* Services;  // not owned
  int16_t TableSlot = 0;
  std::u16string Text;
};

using TVlnCalculationFactory =
    std::function<std::unique_ptr<TVlnCalculation>(TVlnServices* services, const std::u16string& text)>;
using TVlnConditionFactory =
    std::function<std::unique_ptr<TVlnCondition>(TVlnServices* services, const std::u16string& text)>;

// Stores the factory as the entry of kind 0 or 1; an empty factory clears
// the entry.  False for any other kind.
bool VlnRegisterCalculationFactory(int kind, TVlnCalculationFactory factory);
bool VlnRegisterConditionFactory(int kind, TVlnConditionFactory factory);

// A new object from the factory of the kind; nullptr, with engine error 187
// recorded in the services (when given), when none is registered.
std::unique_ptr<TVlnCalculation> VlnCallCalculationFactory(int kind, TVlnServices* services,
                                                           const std::u16string& text);
std::unique_ptr<TVlnCondition> VlnCallConditionFactory(int kind, TVlnServices* services, const std::u16string& text);

// A new object of the kind the text and the level select (see above).
std::unique_ptr<TVlnCalculation> VlnCreateCalculation(TVlnServices* services, const std::u16string& text, int level);
std::unique_ptr<TVlnCondition> VlnCreateCondition(TVlnServices* services, const std::u16string& text, int level);
