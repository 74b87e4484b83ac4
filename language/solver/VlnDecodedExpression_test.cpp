// The decoded form against the byte-code reader: a large set of generated
// expressions (every operator, constants of every type, variables and
// assignments to them, fields with and without nulls, the built-in
// functions, conversions, damaged code) and conditions over them
// evaluated through both in every mode, compared result for result, error
// for error, with the same error texts, end positions and highest tables;
// and the cache of forms: changed code is decoded anew, deep code and code
// the form does not cover go to the reader.
#include "language/solver/VlnDecodedExpression.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/schema/VlnTableSchema.h"
#include "engine/session/VlnServices.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "engine/storage/VlnEncryption.h"
#include "foundation/VlnDate.h"
#include "foundation/hvCodePage.h"
#include "language/code/VlnCodeBytes.h"
#include "language/code/VlnExpressionCode.h"
#include "language/functions/VlnFunctionCall.h"
#include "language/solver/VlnCoreSolver.h"
#include "language/solver/VlnSolverFunctions.h"
#include "language/store/VlnVariable.h"
#include "language/store/VlnVariables.h"
#include "language/testsupport/LanguageDatabase.h"
#include "language/testsupport/LanguageSession.h"
#include "language/vocabulary/VlnResWordTokens.h"
#include "platform/testsupport/hvTestProcess.h"

namespace {

class DecodedExpressionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(language.Ok());
    solver->ExecutionEnabled = 1;
    MakeTable();
    auto& store = VlnVariablesOf(*session->Services());
    auto single = [&](const char* name, uint16_t type, const TVlnVariant& value) {
      const int handle = store.AddSingle(name, false, type);
      EXPECT_GT(handle, 0);
      variables.push_back(static_cast<uint16_t>(handle));
      initial.push_back({static_cast<uint16_t>(handle), type, value});
    };
    TVlnVariant v;
    VlnVarSetInt64(v, false, 42);
    single("i", ValueType::Integer, v);
    VlnVarSetInt64(v, false, INT64_MAX - 1);
    single("big", ValueType::Integer, v);
    VlnVarSetFloat(v, false, ValueType::Float, 2.5);
    single("r", ValueType::Float, v);
    VlnVarSetString(v, u"Hallo Welt", false);
    single("s", ValueType::String, v);
    VlnVarSetString(v, u"", false);
    single("leer", ValueType::String, v);
    VlnVarSetDate(v, VlnDateToDays(VlnPackDate(2024, 2, 29)));
    single("d", ValueType::Date, v);
    VlnVarSetNull(v);
    single("n", ValueType::Integer, v);
    // Arrays of one and two dimensions, indexed 0..3 and 0..2, 0..3.
    const int reals = store.AddArray("ra", false, VlnMakeDimensionBlock(ValueType::Float, {3}), ValueType::Float);
    const int integers =
        store.AddArray("ia", false, VlnMakeDimensionBlock(ValueType::Integer, {2, 3}), ValueType::Integer);
    ASSERT_GT(reals, 0);
    ASSERT_GT(integers, 0);
    arrays = {{static_cast<uint16_t>(reals), 1}, {static_cast<uint16_t>(integers), 2}};
    ResetVariables();
  }
  // Assignments change the variables' values and, outside strict code,
  // their types: every run starts from the same ones.
  void ResetVariables() {
    auto& store = VlnVariablesOf(*session->Services());
    for (const Initial& v : initial) {
      VlnAsSingle(store.Variable(v.handle))->SetType(v.type);
      EXPECT_EQ(store.AssignVariable(v.handle, v.value), 0);
    }
    // Every element a value of its own, the same for every run.
    for (const auto& [handle, dimensions] : arrays) {
      for (int32_t i = 0; i <= 3; ++i) {
        for (int32_t j = 0; j <= (dimensions == 2 ? 2 : 0); ++j) {
          TVlnVariant element;
          VlnVarSetInt64(element, false, 10 * j + i + 1);
          const std::vector<int32_t> indexes = dimensions == 2 ? std::vector<int32_t>{j, i} : std::vector<int32_t>{i};
          EXPECT_EQ(store.ArraySetElement(handle, indexes, element), 0);
        }
      }
    }
  }

  void MakeTable() {
    slot = language.MakeTable("Kunden", {{"Id", kTypeRecordId}, {"Name", kTypeString, 20},
                                         {"Betrag", kTypeLongInt, 0, kFlagNullByte}});
    ASSERT_GT(slot, 0);
    TVlnRelation* relation = session->GetRelation(slot);
    std::vector<uint8_t> record(static_cast<size_t>(relation->GetRecordSize()));
    const std::pair<const char*, int> rows[] = {{"Meier", 10}, {"Huber", -1}};
    for (const auto& [name, amount] : rows) {
      relation->InitRecord(record.data());
      relation->PutStringOf(record.data(), 2, name, false);
      if (amount >= 0) relation->PutIntegerOf(record.data(), 3, amount, false);
      ASSERT_GT(relation->AppendRecord(record.data(), nullptr), 0);
    }
    ASSERT_EQ(solver->GetAccessor(slot)->First(), 0);
  }

  struct Outcome {
    int error = 0;
    std::u16string errorText;
    uint16_t type = 0;
    std::u16string text;
    int64_t number = 0;
    int highest = 0;
    int32_t position = 0;
    bool operator==(const Outcome&) const = default;
  };
  Outcome Run(const TVlnCode& code, uint8_t mode, bool decoded) {
    ResetVariables();
    solver->DecodedEvaluation = decoded;
    solver->ErrorText.clear();
    Outcome o;
    TVlnVariant value;
    o.position = 1;
    o.error = solver->Evaluate(0, code, o.highest, value, mode, o.position);
    if (o.error > 0) {
      o.errorText = solver->ErrorText;
    } else {
      o.type = value.VType;
      o.text = value.Str;
      o.number = value.Num;
    }
    solver->DecodedEvaluation = true;
    return o;
  }
  // A condition: whether it holds, its error and the table positions.
  std::string RunCondition(const TVlnCode& code, uint8_t mode, bool decoded) {
    ResetVariables();
    solver->DecodedEvaluation = decoded;
    solver->ErrorText.clear();
    TVlnCode copy = code;  // skip fields are written into the code
    uint16_t positions = 0;
    int error = 0;
    const bool holds = solver->EvaluateCondition(0, copy, positions, error, mode);
    solver->DecodedEvaluation = true;
    return std::to_string(holds) + " error " + std::to_string(error) + " positions " + std::to_string(positions) +
           " message " + std::string(solver->ErrorText.begin(), solver->ErrorText.end()) + " code " + Bytes(copy);
  }
  // Through the decoded forms kept beside the code, as a calculation keeps
  // them.
  Outcome RunKept(const TVlnCode& code, TVlnKeptForms& kept, uint8_t mode) {
    ResetVariables();
    solver->ErrorText.clear();
    Outcome o;
    TVlnVariant value;
    o.position = 1;
    o.error = solver->EvaluateInKept(0, code, kept, o.highest, value, nullptr, mode, o.position);
    if (o.error > 0) {
      o.errorText = solver->ErrorText;
    } else {
      o.type = value.VType;
      o.text = value.Str;
      o.number = value.Num;
    }
    return o;
  }
  static std::string Describe(const Outcome& o) {
    return "error " + std::to_string(o.error) + " type " + std::to_string(o.type) + " text " +
           std::string(o.text.begin(), o.text.end()).substr(0, 40) + " number " + std::to_string(o.number) +
           " highest " + std::to_string(o.highest) + " end " + std::to_string(o.position) + " message " +
           std::string(o.errorText.begin(), o.errorText.end());
  }

  static std::string Bytes(const TVlnCode& code) {
    std::string text;
    for (const char c : code) text += std::to_string(static_cast<uint8_t>(c)) + " ";
    return text;
  }

  LanguageSession language{false};
  TVlnLocalSession* session = language.session;
  TVlnCoreSolver* solver = language.solver;
  int slot = 0;
  std::vector<uint16_t> variables;
  // Array handles with their number of dimensions.
  std::vector<std::pair<uint16_t, uint8_t>> arrays;
  struct Initial {
    uint16_t handle;
    uint16_t type;
    TVlnVariant value;
  };
  std::vector<Initial> initial;
};

// Random expression code over the whole covered grammar and some of what it
// does not cover.
class Generator {
 public:
  // arrays: array elements among the operands (none: the operands as
  // before arrays were covered).
  Generator(uint32_t seed, int slot, const std::vector<uint16_t>& variables, bool withOutsideEffects,
            const std::vector<std::pair<uint16_t, uint8_t>>& arrays = {})
      : rng_(seed), slot_(static_cast<uint8_t>(slot)), arrays_(arrays), variables_(variables) {
    for (uint8_t group : {200, 201, 202, 206, 207})
      for (int token = 1; token < 256; ++token)
        if (const TVlnFunctionEntry* entry = VlnFindFunction(group, static_cast<uint8_t>(token)))
          if ((withOutsideEffects || !VlnFunctionHasOutsideEffects(group, static_cast<uint8_t>(token))) &&
              !LeftOut(*entry))
            functions_.push_back(entry);
  }

  TVlnCode Expression() {
    code_.clear();
    Simple(0);
    switch (Pick(40)) {
      case 0:  // a rounding suffix: taken only by numbers
        VlnEmitByte(code_, CodeByte::RoundingSuffix);
        VlnEmitIntConstant(code_, static_cast<uint16_t>(Pick(4)));
        break;
      case 1:  // trailing bytes the expression does not take
        VlnEmitByte(code_, CodeByte::Comma);
        break;
      case 2:  // code that ends early
        if (code_.size() > 1) code_.resize(1 + Pick(static_cast<int>(code_.size()) - 1));
        break;
      case 3: {  // a byte with no meaning at the start of an operand
        static constexpr uint8_t kMeaningless[] = {0, 10, 100, 150, 205, 208, 249};
        code_.insert(code_.begin() + Pick(static_cast<int>(code_.size())), static_cast<char>(kMeaningless[Pick(7)]));
        break;
      }
      default:
        break;
    }
    return code_;
  }
  int Pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }

  // Comparisons joined by and and or.
  TVlnCode Condition() {
    code_.clear();
    const int parts = 1 + Pick(3);
    for (int i = 0; i < parts; ++i) {
      if (i > 0) VlnEmitByte(code_, Pick(2) == 0 ? CodeByte::Comma : CodeByte::Or);
      Simple(1);
      static constexpr uint8_t kComparisons[] = {CodeByte::Less,         CodeByte::LessEqual, CodeByte::Equal,
                                                 CodeByte::NotEqual,     CodeByte::GreaterEqual, CodeByte::Greater,
                                                 CodeByte::Contains,     CodeByte::Like};
      if (Pick(8) == 0) {  // a range: value 127 low 129 high
        VlnEmitByte(code_, CodeByte::RangeFrom);
        Simple(2);
        VlnEmitByte(code_, CodeByte::LessEqual);
      } else if (Pick(10) == 0) {  // a bare operand
        continue;
      } else {
        VlnEmitByte(code_, kComparisons[Pick(8)]);
      }
      Simple(1);
    }
    return code_;
  }

 private:
  void Simple(int depth) {
    Factor(depth);
    const int operators = depth >= 4 ? 0 : Pick(3);
    static constexpr uint8_t kOperators[] = {CodeByte::Plus,   CodeByte::Minus, CodeByte::Multiply,
                                             CodeByte::Divide, CodeByte::Mod,   CodeByte::Div};
    for (int i = 0; i < operators; ++i) {
      VlnEmitByte(code_, kOperators[Pick(6)]);
      Factor(depth + 1);
    }
    if (Pick(25) == 0) {
      static constexpr uint16_t kTypes[] = {ValueType::Integer, ValueType::Float, ValueType::String, ValueType::Date,
                                            ValueType::Time, ValueType::TimeStamp};
      VlnEmitTaggedWord(code_, CodeByte::AsType, kTypes[Pick(6)]);
    }
  }

  void Factor(int depth) {
    const int kind = depth >= 4 ? 0 : Pick(100);
    if (kind < 50) return Leaf();
    if (kind < 62) {
      VlnEmitByte(code_, CodeByte::OpenParen);
      Simple(depth + 1);
      VlnEmitByte(code_, CodeByte::CloseParen);
      return;
    }
    if (kind < 70) {
      VlnEmitByte(code_, Pick(4) == 0 ? CodeByte::Plus : CodeByte::Minus);
      return Factor(depth + 1);
    }
    if (kind < 92) return Call(depth);
    if (kind < 97) return !arrays_.empty() && Pick(2) == 0 ? ArrayElement(depth) : Assignment(depth);
    // A text subscript: the reader alone decides whether it applies.
    Leaf();
    VlnEmitByte(code_, CodeByte::OpenBracket);
    VlnEmitIntConstant(code_, static_cast<uint16_t>(Pick(4)));
    VlnEmitByte(code_, CodeByte::CloseBracket);
  }

  void Call(int depth) {
    const TVlnFunctionEntry* entry = functions_[static_cast<size_t>(Pick(static_cast<int>(functions_.size())))];
    VlnEmitFunction(code_, entry->Group, entry->Code);
    const int count = Pick(5) - 1;  // -1: no parentheses
    if (count < 0) return;
    VlnEmitByte(code_, CodeByte::OpenParen);
    for (int i = 0; i < count; ++i) {
      if (i > 0) VlnEmitByte(code_, CodeByte::Comma);
      Simple(depth + 1);
    }
    VlnEmitByte(code_, CodeByte::CloseParen);
  }

  void Leaf() {
    switch (Pick(14)) {
      case 0: {
        static constexpr int64_t kIntegers[] = {0, 1, 2, 3, 7, 255, 256, 300, 30, -1000000007,
                                                INT64_MAX, INT64_MIN, -5, 9};
        VlnEmitIntegerConstant(code_, kIntegers[Pick(14)]);
        return;
      }
      case 1:
        VlnEmitIntegerConstant(code_, Pick(100));
        return;
      case 2: {
        static constexpr double kReals[] = {0.0, 0.5, -2.25, 1e308, 3.0, 1e-300, 12345.678};
        VlnEmitDoubleConstant(code_, kReals[Pick(7)]);
        return;
      }
      case 3: {
        static const std::u16string kTexts[] = {u"", u"a", u"Hallo Welt", u"12", u"3,5", u"  x  ", u"2024-02-29",
                                                std::u16string(40, u'z')};
        VlnEmitStringConstant(code_, kTexts[Pick(8)]);
        return;
      }
      case 4:
        VlnEmitByte(code_, CodeByte::Null);
        return;
      case 5:
        VlnEmitDateConstant(code_, VlnPackDate(1990 + Pick(40), 1 + Pick(12), 1 + Pick(28)));
        return;
      case 6:
        VlnEmitTimeConstant(code_, static_cast<int64_t>(Pick(86400)) * 10000000);
        return;
      case 7:
        VlnEmitTimeStampConstant(code_, TVlnTimeStamp{Pick(86400000), VlnPackDate(2000 + Pick(30), 1 + Pick(12), 1)});
        return;
      case 8:
      case 9:
        VlnEmitTaggedWord(code_, CodeByte::Variable,
                          Pick(30) == 0 ? 999 : variables_[static_cast<size_t>(Pick(static_cast<int>(variables_.size())))]);
        return;
      case 10:
      case 11: {
        const int column = Pick(30) == 0 ? 9 : 1 + Pick(3);
        VlnEmitFieldReference(code_, TVlnFieldRef{Pick(40) == 0 ? uint8_t{77} : slot_, static_cast<uint16_t>(column)});
        return;
      }
      case 12:
        VlnEmitTableReference(code_, slot_);
        return;
      default:
        VlnEmitTaggedWord(code_, CodeByte::OldVariable, variables_[0]);
        return;
    }
  }

  // An assignment to a variable (an old reference and an unknown handle
  // now and then) as an operand.
  void Assignment(int depth) {
    const uint16_t handle =
        Pick(30) == 0 ? 999 : variables_[static_cast<size_t>(Pick(static_cast<int>(variables_.size())))];
    VlnEmitTaggedWord(code_, Pick(20) == 0 ? CodeByte::OldVariable : CodeByte::Variable, handle);
    VlnEmitByte(code_, CodeByte::Assign);
    Simple(depth + 1);
  }

  // An array element read or assigned: mostly indexes in range, now and
  // then any expression as an index, a wrong number of indexes or a
  // handle that is no array.
  void ArrayElement(int depth) {
    const auto [handle, dimensions] = arrays_[static_cast<size_t>(Pick(static_cast<int>(arrays_.size())))];
    const uint8_t count = Pick(20) == 0 ? static_cast<uint8_t>(3 - dimensions) : dimensions;
    VlnEmitArrayElement(code_, Pick(30) == 0 ? variables_[0] : handle, count);
    VlnEmitByte(code_, CodeByte::OpenBracket);
    for (int i = 0; i < count; ++i) {
      if (i > 0) VlnEmitByte(code_, CodeByte::Comma);
      if (Pick(3) == 0)
        Simple(depth + 1);
      else
        VlnEmitIntegerConstant(code_, Pick(6) - 1);
    }
    VlnEmitByte(code_, CodeByte::CloseBracket);
    if (Pick(3) == 0) {
      VlnEmitByte(code_, CodeByte::Assign);
      Simple(depth + 1);
    }
  }

  // Left out: the functions whose value changes from one evaluation to the
  // next, and those that fill texts to a length they are given (random
  // arguments make them build texts of up to the limit of a result, which
  // only takes time).
  static bool LeftOut(const TVlnFunctionEntry& entry) {
    const std::string name = entry.Name;
    return name == "Random" || name == "Today" || name == "Now" || name == "NTimes" || name == "FillStr" ||
           name == "HexStr";
  }

  std::mt19937 rng_;
  uint8_t slot_;
  std::vector<std::pair<uint16_t, uint8_t>> arrays_;
  std::vector<uint16_t> variables_;
  std::vector<const TVlnFunctionEntry*> functions_;
  TVlnCode code_;
};

TEST_F(DecodedExpressionTest, GeneratedExpressionsGiveTheReadersOutcome) {
  int compared = 0, decoded = 0, failed = 0;
  for (uint32_t seed = 1; seed <= 10; ++seed) {
    // Functions with effects outside the record only where table-level code
    // refuses them.
    Generator plain(seed, slot, variables, false);
    Generator refused(seed + 100, slot, variables, true);
    for (int n = 0; n < 5000; ++n) {
      const bool tableLevel = n % 10 == 0;
      Generator& generator = tableLevel ? refused : plain;
      const TVlnCode code = generator.Expression();
      static constexpr uint8_t kModes[] = {3, 3, 3, 0, 1, 2};
      const uint8_t mode = kModes[generator.Pick(6)];
      solver->TableLevel = tableLevel;
      solver->ExecutionEnabled = generator.Pick(8) == 0 ? 0 : 1;
      const uint8_t strict = solver->ExchangeOption(static_cast<uint8_t>(generator.Pick(3) == 0));
      const Outcome first = Run(code, mode, false);
      const Outcome again = Run(code, mode, false);
      const Outcome fast = Run(code, mode, true);
      solver->ExchangeOption(strict);
      solver->TableLevel = false;
      // The reader itself gives one outcome for the same code.
      ASSERT_EQ(Describe(again), Describe(first)) << "code " << Bytes(code);
      ++compared;
      if (VlnDecodeExpression(code, 1)) ++decoded;
      if (first.error > 0) ++failed;
      ASSERT_EQ(Describe(fast), Describe(first)) << "seed " << seed << " expression " << n << " mode " << int(mode)
                                                 << " code " << Bytes(code);
    }
  }
  // Conditions: the operands of their comparisons go through the form.
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    Generator generator(seed + 1000, slot, variables, false);
    for (int n = 0; n < 2500; ++n) {
      const TVlnCode code = generator.Condition();
      static constexpr uint8_t kModes[] = {3, 3, 0, 1, 2};
      const uint8_t mode = kModes[generator.Pick(5)];
      const uint8_t strict = solver->ExchangeOption(static_cast<uint8_t>(generator.Pick(3) == 0));
      const std::string reader = RunCondition(code, mode, false);
      const std::string fast = RunCondition(code, mode, true);
      solver->ExchangeOption(strict);
      ASSERT_EQ(fast, reader) << "seed " << seed << " condition " << n << " mode " << int(mode);
    }
  }
  // Most of the set went through the form, with many errors among them.
  EXPECT_EQ(compared, 50000);
  EXPECT_GT(decoded, compared / 2);
  EXPECT_GT(failed, compared / 10);
  EXPECT_LT(failed, compared * 9 / 10);
}

// Array elements read and assigned among the other operands, in every
// mode, strict and not: the reader's value, error, text and position, and
// (the array's elements being reset before every run) the same elements.
TEST_F(DecodedExpressionTest, GeneratedArrayElementsGiveTheReadersOutcome) {
  int compared = 0, decoded = 0, failed = 0;
  std::vector<std::string> elements[2];
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    Generator generator(seed + 2000, slot, variables, false, arrays);
    for (int n = 0; n < 4000; ++n) {
      const TVlnCode code = generator.Expression();
      static constexpr uint8_t kModes[] = {3, 3, 3, 0, 1, 2};
      const uint8_t mode = kModes[generator.Pick(6)];
      solver->ExecutionEnabled = generator.Pick(8) == 0 ? 0 : 1;
      const uint8_t strict = solver->ExchangeOption(static_cast<uint8_t>(generator.Pick(3) == 0));
      Outcome outcomes[2];
      for (const bool fast : {false, true}) {
        outcomes[fast] = Run(code, mode, fast);
        elements[fast].clear();
        auto& store = VlnVariablesOf(*session->Services());
        for (const auto& [handle, dimensions] : arrays)
          for (int32_t i = 0; i <= 3; ++i)
            for (int32_t j = 0; j <= (dimensions == 2 ? 2 : 0); ++j) {
              TVlnVariant element;
              store.ArrayGetElement(handle, dimensions == 2 ? std::vector<int32_t>{j, i} : std::vector<int32_t>{i},
                                    element);
              elements[fast].push_back(VlnVarToStr(element));
            }
      }
      solver->ExchangeOption(strict);
      ++compared;
      if (VlnDecodeExpression(code, 1)) ++decoded;
      if (outcomes[0].error > 0) ++failed;
      ASSERT_EQ(Describe(outcomes[1]), Describe(outcomes[0]))
          << "seed " << seed << " expression " << n << " mode " << int(mode) << " code " << Bytes(code);
      ASSERT_EQ(elements[1], elements[0]) << "code " << Bytes(code);
    }
  }
  EXPECT_GT(decoded, compared / 3);
  EXPECT_GT(failed, compared / 10);
}

TEST_F(DecodedExpressionTest, ChangedCodeIsDecodedAnew) {
  TVlnCode code;
  VlnEmitIntegerConstant(code, 40);
  VlnEmitByte(code, CodeByte::Plus);
  VlnEmitTaggedWord(code, CodeByte::Variable, variables[0]);
  ASSERT_NE(VlnDecodeExpression(code, 1), nullptr);
  EXPECT_EQ(Run(code, 3, true).number, 82);
  // The same buffer with another constant, and a copy elsewhere.
  code[1] = 50;
  EXPECT_EQ(Run(code, 3, true).number, 92);
  const TVlnCode copy = code;
  EXPECT_EQ(Run(copy, 3, true).number, 92);
  // A variable changed between evaluations is read anew, and the
  // expression evaluated from a later position is the second operand alone.
  TVlnVariant seven;
  VlnVarSetInt64(seven, false, 7);
  int error = 0;
  solver->AssignValue(variables[0], seven, error);
  for (const int32_t start : {1, 4}) {
    TVlnVariant value;
    int highest = 0;
    int32_t position = start;
    EXPECT_EQ(solver->Evaluate(0, code, highest, value, 3, position), 0);
    EXPECT_EQ(value.Num, start == 1 ? 57 : 7);
    EXPECT_EQ(position, static_cast<int32_t>(code.size()) + 1);
  }
}

TEST_F(DecodedExpressionTest, WhatTheFormLeavesToTheReader) {
  auto code = [](std::initializer_list<int> bytes) {
    TVlnCode c;
    for (int b : bytes) c.push_back(static_cast<char>(b));
    return c;
  };
  const std::vector<TVlnCode> notCovered = {
      code({CodeByte::Field, slot, 2, 0, CodeByte::Assign, CodeByte::ByteConstant, 1}),  // to a field
      code({CodeByte::ByteConstant, 1, CodeByte::RoundingSuffix, CodeByte::ByteConstant, 2}),      // rounding
      code({CodeByte::StringConstant, 1, 0, 'a', 0, CodeByte::OpenBracket, CodeByte::ByteConstant, 1,
            CodeByte::CloseBracket}),                                                                // subscript
      code({CodeByte::All}),                                                                         // special form
      code({CodeByte::ByteConstant}),                                                                // ends early
      code({CodeByte::OpenParen, CodeByte::ByteConstant, 1}),                                        // no ")"
  };
  for (const TVlnCode& c : notCovered) {
    EXPECT_EQ(VlnDecodeExpression(c, 1), nullptr);
    EXPECT_EQ(Describe(Run(c, 3, true)), Describe(Run(c, 3, false)));
  }
  // Nesting past the depth limit: error 60 where the reader stops.
  TVlnCode deep;
  for (int i = 0; i < TVlnCoreSolver::kMaxDepth; ++i) VlnEmitByte(deep, CodeByte::OpenParen);
  VlnEmitIntConstant(deep, 1);
  for (int i = 0; i < TVlnCoreSolver::kMaxDepth; ++i) VlnEmitByte(deep, CodeByte::CloseParen);
  const Outcome reader = Run(deep, 3, false);
  EXPECT_EQ(reader.error, 60);
  EXPECT_EQ(Describe(Run(deep, 3, true)), Describe(reader));
}

// Fields of two tables read in turn, of one table read one after another
// (found with one look-up), with a call or an assignment between them, and
// a column or table that does not exist right after a field of the same
// table: the form gives the reader's outcome every time.
TEST_F(DecodedExpressionTest, FieldsOfTwoTablesInTurn) {
  const int other = language.MakeTable("Orte", {{"Nr", kTypeLongInt}, {"Ort", kTypeString, 30}});
  ASSERT_GT(other, 0);
  TVlnRelation* relation = session->GetRelation(other);
  std::vector<uint8_t> record(static_cast<size_t>(relation->GetRecordSize()));
  relation->InitRecord(record.data());
  relation->PutIntegerOf(record.data(), 1, 7, false);
  relation->PutStringOf(record.data(), 2, "M\xFCnchen", false);
  ASSERT_GT(relation->AppendRecord(record.data(), nullptr), 0);
  ASSERT_EQ(solver->GetAccessor(other)->First(), 0);
  const uint8_t k = static_cast<uint8_t>(slot), o = static_cast<uint8_t>(other);
  struct Part {
    uint8_t op;  // 0: the first operand
    uint8_t slot;
    uint16_t column;
    bool call = false;    // the field inside Str(...)
    bool assign = false;  // the field assigned to the variable i first
  };
  const std::vector<std::vector<Part>> cases = {
      {{0, k, 2}, {CodeByte::Plus, o, 2}, {CodeByte::Plus, k, 2}},
      {{0, k, 3}, {CodeByte::Multiply, k, 3}, {CodeByte::Plus, k, 1}, {CodeByte::Minus, o, 1}, {CodeByte::Plus, o, 1}},
      {{0, k, 2}, {CodeByte::Plus, k, 3, true}, {CodeByte::Plus, k, 2}, {CodeByte::Plus, o, 1, true}},
      {{0, k, 1}, {CodeByte::Plus, k, 3, false, true}, {CodeByte::Plus, k, 1}},
      {{0, k, 3}, {CodeByte::Plus, k, 9}},
      {{0, k, 3}, {CodeByte::Plus, k, 0}},
      {{0, o, 1}, {CodeByte::Plus, o, 3}},
      {{0, k, 3}, {CodeByte::Plus, 77, 1}},
      {{0, o, 1}, {CodeByte::Multiply, k, 3}, {CodeByte::Div, o, 1}, {CodeByte::Mod, k, 3}},
  };
  int failures = 0;
  for (size_t c = 0; c < cases.size(); ++c) {
    TVlnCode code;
    for (const Part& part : cases[c]) {
      if (part.op != 0) VlnEmitByte(code, part.op);
      if (part.call) {
        VlnEmitFunction(code, 207, 30);
        VlnEmitByte(code, CodeByte::OpenParen);
      }
      if (part.assign) {
        VlnEmitByte(code, CodeByte::OpenParen);
        VlnEmitTaggedWord(code, CodeByte::Variable, variables[0]);
        VlnEmitByte(code, CodeByte::Assign);
      }
      VlnEmitFieldReference(code, TVlnFieldRef{part.slot, part.column});
      if (part.call || part.assign) VlnEmitByte(code, CodeByte::CloseParen);
    }
    for (const uint8_t mode : {3, 0})
      for (const int record : {1, 2}) {
        ASSERT_EQ(record == 1 ? solver->GetAccessor(slot)->First() : solver->GetAccessor(slot)->Next(), 0);
        const Outcome reader = Run(code, mode, false);
        EXPECT_EQ(Describe(Run(code, mode, true)), Describe(reader)) << "case " << c << " code " << Bytes(code);
        if (reader.error > 0) ++failures;
      }
  }
  EXPECT_EQ(failures, 4 * 4);  // the four cases with a field that is not there
  // The first case as a value: the name, the place in the code page's
  // umlaut, the name again.
  TVlnCode names;
  VlnEmitFieldReference(names, TVlnFieldRef{k, 2});
  VlnEmitByte(names, CodeByte::Plus);
  VlnEmitFieldReference(names, TVlnFieldRef{o, 2});
  VlnEmitByte(names, CodeByte::Plus);
  VlnEmitFieldReference(names, TVlnFieldRef{k, 2});
  ASSERT_EQ(solver->GetAccessor(slot)->First(), 0);
  EXPECT_EQ(Run(names, 3, true).text, u"MeierM\u00FCnchenMeier");
}

// A field step keeps its column from one evaluation to the next: code
// compiled once and evaluated through its forms (the solver's and forms kept
// beside the code) after every change of the table in its slot gives the
// reader's outcome: a column inserted before the fields, a column's type
// changed, columns removed, another table in the slot, the slot closed.
TEST_F(DecodedExpressionTest, KeptColumnsFollowTheTableInTheirSlot) {
  const std::u16string texts[] = {u"Name", u"Betrag * 2 + 1", u"Name + \"-\" + Str(Betrag)",
                                  u"LeftStr(Name, 3) + Str(Id * 10 + Betrag)"};
  std::vector<TVlnCode> codes;
  for (const std::u16string& text : texts) {
    TVlnCode code;
    TVlnTableSet used{};
    ASSERT_GE(session->Services()->Coder()->CompileText(0, slot, text, code, used), 0) << hvWideToUtf8(text);
    codes.push_back(code);
  }
  std::vector<TVlnKeptForms> kept(codes.size());
  // Every code on both records in two modes; the reader's outcomes on the
  // first record in mode 3.
  auto compare = [&](const std::string& stage) -> std::vector<Outcome> {
    std::vector<Outcome> first;
    for (const uint8_t mode : {3, 2})
      for (const int record : {1, 2}) {
        if (TVlnAccessor* accessor = solver->GetAccessor(slot)) {
          EXPECT_EQ(record == 1 ? accessor->First() : accessor->Next(), 0) << stage;
        }
        for (size_t c = 0; c < codes.size(); ++c) {
          const Outcome reader = Run(codes[c], mode, false);
          EXPECT_EQ(Describe(Run(codes[c], mode, true)), Describe(reader)) << stage << ", code " << c;
          EXPECT_EQ(Describe(RunKept(codes[c], kept[c], mode)), Describe(reader)) << stage << ", code " << c;
          if (mode == 3 && record == 1) first.push_back(reader);
        }
      }
    return first;
  };
  auto alter = [&](const TVlnFieldSpecList& columns) {
    ASSERT_EQ(session->AlterTable(slot, "", nullptr, nullptr, nullptr, nullptr, columns, 0, 5, u"", temNone), 0)
        << session->Services()->GetErrorText();
    ASSERT_NE(session->GetRelation(slot), nullptr);
  };
  std::vector<Outcome> first;
  // The forms take their columns here.
  first = compare("as made");
  ASSERT_EQ(first.size(), codes.size());
  EXPECT_EQ(first[0].text, u"Meier");
  EXPECT_EQ(first[3].text, u"Mei10") << "the record id as appended: 0";

  alter({VlnMakeFieldSpec("Id", kTypeRecordId, 1, 0, "", "", 1), VlnMakeFieldSpec("Name", kTypeString, 20, 0, "", "", 2),
         VlnMakeFieldSpec("Betrag", kTypeString, 12, 0, "", "", 3)});
  first = compare("a column's type changed");
  EXPECT_EQ(first[0].text, u"Meier");
  EXPECT_EQ(first[1].error, 44) << "the amount is a text now";

  alter({VlnMakeFieldSpec("Id", kTypeRecordId, 1, 0, "", "", 1), VlnMakeFieldSpec("Vorname", kTypeString, 10),
         VlnMakeFieldSpec("Name", kTypeString, 20, 0, "", "", 2), VlnMakeFieldSpec("Betrag", kTypeString, 12, 0, "", "", 3)});
  first = compare("a column inserted before");
  EXPECT_EQ(first[0].error, 0);
  EXPECT_EQ(first[0].text, u"") << "the new column's place";
  EXPECT_EQ(first[1].error, 44) << "the name's place, a text";

  alter({VlnMakeFieldSpec("Id", kTypeRecordId, 1, 0, "", "", 1), VlnMakeFieldSpec("Betrag", kTypeString, 12, 0, "", "", 4)});
  first = compare("columns removed");
  EXPECT_EQ(first[0].text, u"10");
  EXPECT_EQ(first[1].error, 58) << "no third column";

  ASSERT_EQ(session->CloseTable(slot, false, true), 0);
  ASSERT_EQ(language.MakeTable("Orte", {{"Nr", kTypeLongInt}, {"Ort", kTypeString, 30}, {"Menge", kTypeLongInt}}), slot)
      << "the freed slot is the lowest";
  TVlnRelation* relation = session->GetRelation(slot);
  std::vector<uint8_t> record(static_cast<size_t>(relation->GetRecordSize()));
  for (const int n : {7, 8}) {
    relation->InitRecord(record.data());
    relation->PutIntegerOf(record.data(), 1, n, false);
    relation->PutStringOf(record.data(), 2, "Ort" + std::to_string(n), false);
    relation->PutIntegerOf(record.data(), 3, n * 100, false);
    ASSERT_GT(relation->AppendRecord(record.data(), nullptr), 0);
  }
  first = compare("another table in the slot");
  EXPECT_EQ(first[0].text, u"Ort7");
  EXPECT_EQ(first[1].number, 1401);
  EXPECT_EQ(first[3].text, u"Ort770");

  ASSERT_EQ(session->CloseTable(slot, false, true), 0);
  first = compare("the slot closed");
  for (const Outcome& o : first) EXPECT_EQ(o.error, 58);
}

// Built-in calls through the decoded steps, whose call set-up is kept from
// one call to the next (each step's function entry found once, its
// arguments and result on the reused stack, the call's context reused), and
// through the reader, which finds the entry and takes a frame for every
// call: the functions of calculated columns and program loops with
// arguments of every type, too few and too many arguments, nested calls and
// calls inside their own argument.  Each code runs through the form twice,
// after whatever code ran before it, so that nothing of a previous call
// (its error, its text, its result) is left in the next.
TEST_F(DecodedExpressionTest, KeptCallSetUpGivesTheReadersOutcome) {
  struct Function {
    uint8_t group, token;
    int most;  // arguments the function takes
  };
  static constexpr Function kFunctions[] = {
      {207, 30, 6},  // Str
      {207, 35, 2},  // LeftStr
      {207, 36, 2},  // RightStr
      {201, 5, 1},   // Length
      {207, 27, 2},  // NTimes
  };
  constexpr int kNTimes = 4;
  constexpr size_t kDateVariable = 5;  // "d", in the order SetUp adds them
  std::mt19937 rng(4711);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  TVlnCode code;
  std::function<void(int)> argument;
  // NTimes nested in NTimes' text multiplies the counts: counts up to 1,200
  // or a date three deep build texts of up to the largest result (legal,
  // but each code runs twelve times here, and far slower under the thread
  // checker), so the numbers an NTimes count is built from stay small; an
  // oversized count still comes from the variable holding nearly the
  // largest integer.
  bool inRepeatCount = false;
  auto countArgument = [&](int function, int depth) {
    const bool outer = inRepeatCount;
    if (function == kNTimes) inRepeatCount = true;
    argument(depth);
    inRepeatCount = outer;
  };
  auto call = [&](int depth, int function, bool ownArgument) {
    const Function& f = kFunctions[function];
    VlnEmitFunction(code, f.group, f.token);
    const int count = pick(f.most + 3) - 1;  // -1: no parentheses; up to two too many
    if (count < 0) return;
    VlnEmitByte(code, CodeByte::OpenParen);
    for (int i = 0; i < count; ++i) {
      if (i > 0) VlnEmitByte(code, CodeByte::Comma);
      if (i == 0 && ownArgument && depth < 3) {
        VlnEmitFunction(code, f.group, f.token);
        VlnEmitByte(code, CodeByte::OpenParen);
        argument(depth + 1);
        if (f.most > 1) {
          VlnEmitByte(code, CodeByte::Comma);
          countArgument(function, depth + 1);
        }
        VlnEmitByte(code, CodeByte::CloseParen);
      } else if (i == 1) {
        countArgument(function, depth + 1);
      } else {
        argument(depth + 1);
      }
    }
    VlnEmitByte(code, CodeByte::CloseParen);
  };
  argument = [&](int depth) {
    int kind = depth >= 3 ? pick(7) : pick(10);
    if (inRepeatCount && kind == 4) kind = 0;  // a date counts in millions
    switch (kind) {
      case 0:
        VlnEmitIntegerConstant(code, pick(3) == 0 ? -pick(5) : pick(inRepeatCount ? 30 : 1200));
        break;
      case 1:
        VlnEmitDoubleConstant(code, pick(2) == 0 ? 2.5 : -0.125);
        break;
      case 2: {
        static const std::u16string kTexts[] = {u"", u"x", u"Hallo Welt", u"12", u"\u00C4rger"};
        VlnEmitStringConstant(code, kTexts[pick(5)]);
        break;
      }
      case 3:
        VlnEmitByte(code, CodeByte::Null);
        break;
      case 4:
        VlnEmitDateConstant(code, VlnPackDate(2024, 2, 29));
        break;
      case 5: {
        size_t v = static_cast<size_t>(pick(static_cast<int>(variables.size())));
        if (inRepeatCount && v == kDateVariable) v = 0;  // likewise
        VlnEmitTaggedWord(code, CodeByte::Variable, variables[v]);
        break;
      }
      case 6:
        VlnEmitFieldReference(code, TVlnFieldRef{static_cast<uint8_t>(slot), static_cast<uint16_t>(2 + pick(2))});
        break;
      case 7:  // i mod 1000, as the program loop has it
        VlnEmitIntegerConstant(code, pick(5000));
        VlnEmitByte(code, CodeByte::Mod);
        VlnEmitIntegerConstant(code, inRepeatCount ? 30 : 1000);
        break;
      default:
        call(depth, pick(5), pick(3) == 0);
        break;
    }
  };
  std::vector<TVlnCode> codes;
  for (int n = 0; n < 3000; ++n) {
    code.clear();
    call(0, pick(5), pick(3) == 0);
    // Now and then the call's result in arithmetic or text building.
    if (pick(4) == 0) {
      VlnEmitByte(code, CodeByte::Plus);
      argument(2);
    }
    codes.push_back(code);
  }
  std::set<int> errors;
  int decodedCount = 0;
  for (const uint8_t mode : {3, 2, 0})
    for (size_t n = 0; n < codes.size(); ++n) {
      const Outcome reader = Run(codes[n], mode, false);
      const Outcome first = Run(codes[n], mode, true);
      // After another code (a failing one as often as not).
      Run(codes[(n * 7 + 1) % codes.size()], mode, true);
      const Outcome again = Run(codes[n], mode, true);
      ASSERT_EQ(Describe(first), Describe(reader)) << "code " << n << " mode " << int(mode) << ": " << Bytes(codes[n]);
      ASSERT_EQ(Describe(again), Describe(reader)) << "code " << n << " mode " << int(mode) << ": " << Bytes(codes[n]);
      if (reader.error > 0) errors.insert(reader.error);
      if (mode == 3 && VlnDecodeExpression(codes[n], 1)) ++decodedCount;
    }
  // The error cases were there: too few arguments, one too many (")"
  // expected) and a wrong type; most codes went through the form.
  EXPECT_TRUE(errors.count(177));
  EXPECT_TRUE(errors.count(56));
  EXPECT_TRUE(errors.count(44));
  EXPECT_GT(decodedCount, static_cast<int>(codes.size()) / 2);
}

// The shortcuts of Str and Length, tried before the call itself, and the
// variable handed to them where it is stored: every argument shape, each
// through the reader, the solver's forms and kept forms, twice (after
// another call), strict and not, in table-level code and in two modes.
// Arguments of the types the shortcuts take (integers at the 64-bit
// limits, zero, negatives; texts, the empty one), of those they leave to
// the routine (reals, dates, null, a variable holding null, an unknown
// variable), nested calls, calls on an operation's result, too few and too
// many arguments and Str's formats (widths smaller than the number,
// decimals, separators): the reader's value or error, text and position.
TEST_F(DecodedExpressionTest, ShortcutCallsGiveTheReadersOutcome) {
  const uint16_t i = variables[0], big = variables[1], r = variables[2], s = variables[3], leer = variables[4],
                 d = variables[5], n = variables[6];
  enum Function { kStr, kLength };
  // An argument: a constant or a variable (handle), or an integer constant.
  struct Argument {
    uint16_t variable = 0;
    int64_t integer = 0;
    const char16_t* text = nullptr;
    bool real = false;
  };
  const auto var = [](uint16_t handle) { return Argument{handle}; };
  const auto num = [](int64_t v) { return Argument{0, v}; };
  const auto txt = [](const char16_t* t) { return Argument{0, 0, t}; };
  const Argument half{0, 0, nullptr, true};
  const auto emit = [&](TVlnCode& code, const Argument& a) {
    if (a.variable != 0)
      VlnEmitTaggedWord(code, CodeByte::Variable, a.variable);
    else if (a.text)
      VlnEmitStringConstant(code, a.text);
    else if (a.real)
      VlnEmitDoubleConstant(code, -2.5);
    else
      VlnEmitIntegerConstant(code, a.integer);
  };
  const auto call = [&](Function f, const std::vector<Argument>& args, bool parentheses = true) {
    TVlnCode code;
    VlnEmitFunction(code, f == kStr ? 207 : 201, f == kStr ? 30 : 5);
    if (!parentheses) return code;
    VlnEmitByte(code, CodeByte::OpenParen);
    for (size_t a = 0; a < args.size(); ++a) {
      if (a > 0) VlnEmitByte(code, CodeByte::Comma);
      emit(code, args[a]);
    }
    VlnEmitByte(code, CodeByte::CloseParen);
    return code;
  };
  // f(g(...)) and f(x + y): a call's argument made by another step.
  const auto around = [&](Function f, const TVlnCode& inner) {
    TVlnCode code;
    VlnEmitFunction(code, f == kStr ? 207 : 201, f == kStr ? 30 : 5);
    VlnEmitByte(code, CodeByte::OpenParen);
    code += inner;
    VlnEmitByte(code, CodeByte::CloseParen);
    return code;
  };
  const auto join = [](TVlnCode left, uint8_t op, const TVlnCode& right) {
    VlnEmitByte(left, op);
    return left + right;
  };
  const auto one = [&](const Argument& a) {
    TVlnCode code;
    emit(code, a);
    return code;
  };
  const int64_t kMin = INT64_MIN, kMax = INT64_MAX;
  struct Case {
    TVlnCode code;
    const char16_t* text = nullptr;  // the value where it is known here
    int error = 0;
  };
  const std::vector<Case> cases = {
      {call(kStr, {num(0)}), u"0"},
      {call(kStr, {num(-7)}), u"-7"},
      {call(kStr, {num(kMax)}), u"9223372036854775807"},
      {call(kStr, {num(kMin)}), u"-9223372036854775808"},
      {call(kStr, {var(big)}), u"9223372036854775806"},
      {call(kStr, {var(i)}), u"42"},
      {join(one(txt(u"x")), CodeByte::Plus, around(kStr, join(one(var(i)), CodeByte::Mod, one(num(1000))))), u"x42"},
      {join(around(kStr, join(one(var(big)), CodeByte::Plus, one(num(1)))), CodeByte::Plus, call(kStr, {var(i)})),
       u"922337203685477580742"},
      {call(kLength, {var(s)})},
      {call(kLength, {var(leer)})},
      {call(kLength, {txt(u"")})},
      {call(kLength, {txt(u"Hallo")})},
      {around(kLength, call(kStr, {num(kMin)}))},
      {around(kStr, call(kLength, {var(s)}))},
      {around(kLength, around(kStr, call(kLength, {var(s)})))},
      {around(kLength, join(one(var(s)), CodeByte::Plus, one(var(s))))},
      {join(call(kLength, {var(s)}), CodeByte::Multiply, call(kLength, {var(leer)}))},
      // Left to the routine: converted, refused, null.
      {call(kStr, {var(r)})},
      {call(kStr, {half})},
      {call(kStr, {var(d)})},
      {call(kStr, {var(n)})},
      {call(kStr, {var(s)})},
      {call(kStr, {txt(u"12")})},
      {call(kLength, {var(i)})},
      {call(kLength, {var(r)})},
      {call(kLength, {var(d)})},
      {call(kLength, {var(n)})},
      {call(kLength, {num(kMin)})},
      {call(kLength, {half})},
      // A variable that is not there, as a call's one argument.
      {call(kStr, {var(999)})},
      {call(kLength, {var(999)})},
      // Too few and too many arguments.
      {call(kStr, {})},
      {call(kLength, {})},
      {call(kStr, {}, false)},
      {call(kLength, {}, false)},
      {call(kLength, {var(s), var(s)})},
      {call(kStr, {var(i), num(1), num(0), txt(u"."), txt(u" "), txt(u","), num(1)})},
      // Str's formats: widths smaller and larger than the number, decimals,
      // a thousands separator, a fill character, a decimal character.
      {call(kStr, {num(12345), num(3)})},
      {call(kStr, {num(12345), num(8)})},
      {call(kStr, {num(-12345), num(2), num(2)})},
      {call(kStr, {num(kMin), num(30), num(11), txt(u"."), txt(u"*"), txt(u",")})},
      {call(kStr, {num(kMax), num(1), num(0), txt(u".")})},
      {call(kStr, {var(big), num(81), num(12)})},
      {call(kStr, {var(i), num(-5)})},
      {call(kStr, {var(r), num(10), num(4)})},
      {call(kStr, {half, num(1), num(11)})},
      {call(kStr, {num(0), num(0), num(0)})},
      {call(kStr, {var(i), txt(u"a")})},
      {call(kStr, {var(i), var(s)})},
  };
  std::set<int> errors;
  for (size_t c = 0; c < cases.size(); ++c) {
    const TVlnCode& code = cases[c].code;
    ASSERT_NE(VlnDecodeExpression(code, 1), nullptr) << "case " << c << " goes through the form";
    TVlnKeptForms kept;
    for (const bool tableLevel : {false, true})
      for (const uint8_t strict : {0, 1})
        for (const uint8_t mode : {3, 0}) {
          SCOPED_TRACE("case " + std::to_string(c) + " mode " + std::to_string(mode) + " strict " +
                       std::to_string(strict) + " table level " + std::to_string(tableLevel) + ": " + Bytes(code));
          solver->TableLevel = tableLevel;
          const uint8_t was = solver->ExchangeOption(strict);
          const Outcome reader = Run(code, mode, false);
          const Outcome first = Run(code, mode, true);
          Run(cases[(c * 7 + 3) % cases.size()].code, mode, true);
          const Outcome again = Run(code, mode, true);
          const Outcome keptFirst = RunKept(code, kept, mode);
          const Outcome keptAgain = RunKept(code, kept, mode);
          solver->ExchangeOption(was);
          solver->TableLevel = false;
          EXPECT_EQ(Describe(first), Describe(reader));
          EXPECT_EQ(Describe(again), Describe(reader));
          EXPECT_EQ(Describe(keptFirst), Describe(reader));
          EXPECT_EQ(Describe(keptAgain), Describe(reader));
          if (mode == 3 && strict == 0 && !tableLevel && cases[c].text) {
            EXPECT_EQ(reader.error, 0);
            EXPECT_EQ(hvWideToUtf8(reader.text), hvWideToUtf8(cases[c].text));
          }
          if (reader.error > 0) errors.insert(reader.error);
        }
    if (HasFailure()) return;
  }
  // The lengths, counted here.
  EXPECT_EQ(Run(cases[8].code, 3, true).number, 10);
  EXPECT_EQ(Run(cases[9].code, 3, true).number, 0);
  EXPECT_EQ(Run(cases[12].code, 3, true).number, 20);
  EXPECT_EQ(Run(cases[15].code, 3, true).number, 20);
  // The errors were there: an unknown variable, too few and too many
  // arguments, a type mismatch.
  EXPECT_TRUE(errors.count(51));
  EXPECT_TRUE(errors.count(177));
  EXPECT_TRUE(errors.count(56));
  EXPECT_TRUE(errors.count(44));
}

// Text forms (texts and numbers computed on their pieces, the text made in
// the assigned variable's buffer) against the reader: every shape they take
// (constants, variables and calls as operands, texts joined to themselves
// on either side, empty texts, texts that grow the buffer, Length read in
// a numeric form), the shapes they leave to the steps (Str with a width and
// decimals, Str of a real, a text joined to a number, a target of another
// type, a constant target), with error reporting and suppressed
// assignments, in every mode, strict and not: the same value, error, text
// and position, and the same variables afterwards.
TEST_F(DecodedExpressionTest, TextFormsGiveTheReadersOutcome) {
  const uint16_t i = variables[0], big = variables[1], r = variables[2], s = variables[3], leer = variables[4];
  auto& store = VlnVariablesOf(*session->Services());
  struct Part {
    enum Kind { kVariable, kText, kInteger, kStr, kLength, kStrFormat } kind;
    uint16_t handle = 0;
    std::u16string text = {};
    int64_t integer = 0;
  };
  const auto var = [](uint16_t h) { return Part{Part::kVariable, h}; };
  const auto txt = [](std::u16string t) { return Part{Part::kText, 0, std::move(t)}; };
  const auto num = [](int64_t n) { return Part{Part::kInteger, 0, {}, n}; };
  // Str(v mod n), Length(v), Str(v, 5, 2) of a variable.
  const auto str = [](uint16_t h, int64_t mod = 0) { return Part{Part::kStr, h, {}, mod}; };
  const auto len = [](uint16_t h) { return Part{Part::kLength, h}; };
  const auto format = [](uint16_t h) { return Part{Part::kStrFormat, h}; };
  const auto emit = [](TVlnCode& code, const Part& part) {
    switch (part.kind) {
      case Part::kVariable:
        VlnEmitTaggedWord(code, CodeByte::Variable, part.handle);
        return;
      case Part::kText:
        VlnEmitStringConstant(code, part.text);
        return;
      case Part::kInteger:
        VlnEmitIntegerConstant(code, part.integer);
        return;
      case Part::kLength:
        VlnEmitFunction(code, rgString, stLength);
        VlnEmitByte(code, CodeByte::OpenParen);
        VlnEmitTaggedWord(code, CodeByte::Variable, part.handle);
        VlnEmitByte(code, CodeByte::CloseParen);
        return;
      default:
        VlnEmitFunction(code, rgMisc, mcStr);
        VlnEmitByte(code, CodeByte::OpenParen);
        VlnEmitTaggedWord(code, CodeByte::Variable, part.handle);
        if (part.kind == Part::kStr && part.integer != 0) {
          VlnEmitByte(code, CodeByte::Mod);
          VlnEmitIntegerConstant(code, part.integer);
        } else if (part.kind == Part::kStrFormat) {
          VlnEmitByte(code, CodeByte::Comma);
          VlnEmitIntegerConstant(code, 5);
          VlnEmitByte(code, CodeByte::Comma);
          VlnEmitIntegerConstant(code, 2);
        }
        VlnEmitByte(code, CodeByte::CloseParen);
        return;
    }
  };
  // target := parts joined by "+" (target 0: the expression alone).
  const auto sum = [&](uint16_t target, const std::vector<Part>& parts) {
    TVlnCode code;
    if (target != 0) {
      VlnEmitTaggedWord(code, CodeByte::Variable, target);
      VlnEmitByte(code, CodeByte::Assign);
    }
    for (size_t p = 0; p < parts.size(); ++p) {
      if (p > 0) VlnEmitByte(code, CodeByte::Plus);
      emit(code, parts[p]);
    }
    return code;
  };
  const std::u16string longText(300, u'z');
  // kBoth: a Numeric form, and a Text form for its texts.
  enum Form { kTextForm, kBoth, kSteps };
  struct Case {
    TVlnCode code;
    Form form;
    const char16_t* value = nullptr;  // s afterwards, where known here (mode 3)
  };
  const std::vector<Case> cases = {
      {sum(s, {txt(u"x"), str(i, 1000)}), kTextForm, u"x42"},
      {sum(s, {txt(u"a"), var(s)}), kTextForm, u"aHallo Welt"},
      {sum(s, {var(s), txt(u"a")}), kTextForm, u"Hallo Welta"},
      {sum(s, {var(s), var(s)}), kBoth, u"Hallo WeltHallo Welt"},
      {sum(s, {var(s), txt(u"-"), var(s), var(leer)}), kTextForm, u"Hallo Welt-Hallo Welt"},
      {sum(s, {var(leer), var(s), var(leer)}), kBoth, u"Hallo Welt"},
      {sum(s, {var(leer)}), kBoth, u""},
      {sum(s, {var(s)}), kBoth, u"Hallo Welt"},
      {sum(s, {txt(u"")}), kTextForm, u""},
      {sum(s, {txt(longText), var(s), txt(longText), var(s)}), kTextForm},
      {sum(s, {var(s), txt(longText), var(s)}), kTextForm},
      {sum(s, {str(i), str(big), str(i, 7)}), kTextForm, u"4292233720368547758060"},
      {sum(leer, {var(s), txt(u"!"), var(leer)}), kTextForm},
      {sum(s, {str(big, 1000), txt(u"/"), var(s)}), kTextForm, u"806/Hallo Welt"},
      {sum(0, {txt(u"x"), str(i, 1000)}), kTextForm},
      {sum(0, {var(s), var(leer), var(s)}), kBoth},
      {sum(0, {txt(u"a"), str(i)}), kTextForm},
      // Length of a text joined from pieces, and a numeric form's Length of
      // a text variable.
      {sum(i, {num(1), len(s), len(leer)}), kBoth},
      {sum(i, {var(i), len(s)}), kBoth},
      {sum(r, {var(r), len(s)}), kBoth},
      {sum(0, {len(s), num(3)}), kBoth},
      // Left to the steps, at once or when the operands are seen: Str with
      // a width and decimals, Str of a real and of a text, a text joined
      // to a number and a number to a text, Length of a number, a target
      // of another type (converted or refused as the general assignment
      // does), a date joined to a text.
      {sum(s, {txt(u"x"), format(i)}), kSteps},
      {sum(s, {txt(u"x"), str(r)}), kTextForm},
      {sum(s, {txt(u"x"), str(s)}), kTextForm},
      {sum(s, {txt(u"x"), var(i)}), kTextForm},
      {sum(s, {var(i), txt(u"x")}), kTextForm},
      {sum(s, {len(i), txt(u"x")}), kTextForm},
      {sum(i, {txt(u"12"), str(i)}), kTextForm},
      {sum(i, {txt(u"a"), var(s)}), kTextForm},
      {sum(r, {str(i), txt(u"5")}), kTextForm},
      {sum(variables[5], {txt(u"2024-"), str(i)}), kTextForm},
      {sum(s, {var(variables[5]), txt(u"x")}), kTextForm},
      {sum(s, {var(variables[6]), txt(u"x")}), kTextForm},
  };
  // The variables as they are, one line each.
  const auto values = [&] {
    std::string all;
    for (const uint16_t handle : variables) {
      const TVlnVariant& v = VlnAsSingle(store.Variable(handle))->Value();
      all += std::to_string(v.VType) + ":" + hvWideToUtf8(v.Str) + ":" + std::to_string(v.Num) + "\n";
    }
    return all;
  };
  const uint16_t constantTarget = s;
  for (size_t c = 0; c < cases.size(); ++c) {
    const TVlnCode& code = cases[c].code;
    const auto form = VlnDecodeExpression(code, 1);
    ASSERT_NE(form, nullptr) << "case " << c;
    EXPECT_EQ(form->Text, cases[c].form != kSteps) << "case " << c;
    EXPECT_EQ(form->Numeric, cases[c].form == kBoth) << "case " << c;
    TVlnKeptForms kept;
    for (const bool constant : {false, true})
      for (const uint8_t setting : {0, 1, 2})  // none, error reporting, suppressed assignments
        for (const uint8_t strict : {0, 1})
          for (const uint8_t mode : {3, 0}) {
            SCOPED_TRACE("case " + std::to_string(c) + " mode " + std::to_string(mode) + " strict " +
                         std::to_string(strict) + " setting " + std::to_string(setting) + " constant " +
                         std::to_string(constant) + ": " + Bytes(code));
            TVlnVariable* target = store.Variable(constantTarget);
            target->SetFlags(constant ? static_cast<uint8_t>(target->Flags() | kVlnVarConstant)
                                      : static_cast<uint8_t>(target->Flags() & ~kVlnVarConstant));
            solver->ErrorReporting = setting == 1;
            solver->SuppressAssignment = setting == 2;
            const uint8_t was = solver->ExchangeOption(strict);
            const Outcome reader = Run(code, mode, false);
            const std::string readerValues = values();
            const Outcome first = Run(code, mode, true);
            const std::string firstValues = values();
            Run(cases[(c * 5 + 1) % cases.size()].code, mode, true);
            const Outcome again = Run(code, mode, true);
            const std::string againValues = values();
            const Outcome keptFirst = RunKept(code, kept, mode);
            const Outcome keptAgain = RunKept(code, kept, mode);
            const std::string keptValues = values();
            solver->ExchangeOption(was);
            solver->ErrorReporting = 0;
            solver->SuppressAssignment = 0;
            target->SetFlags(static_cast<uint8_t>(target->Flags() & ~kVlnVarConstant));
            EXPECT_EQ(Describe(first), Describe(reader));
            EXPECT_EQ(Describe(again), Describe(reader));
            EXPECT_EQ(Describe(keptFirst), Describe(reader));
            EXPECT_EQ(Describe(keptAgain), Describe(reader));
            EXPECT_EQ(firstValues, readerValues);
            EXPECT_EQ(againValues, readerValues);
            EXPECT_EQ(keptValues, readerValues);
            if (constant && form->Checks && form->Check.Handle == constantTarget) {
              EXPECT_EQ(reader.error, 125);
            }
            if (mode == 3 && setting == 0 && !constant && cases[c].value) {
              EXPECT_EQ(reader.error, 0);
              EXPECT_EQ(hvWideToUtf8(VlnAsSingle(store.Variable(s))->Value().Str), hvWideToUtf8(cases[c].value));
            }
          }
    if (HasFailure()) return;
  }
}

// The columns a field step keeps, against changes made by another process:
// the table closed here with its slot kept, restructured by a child process
// (a column's type changed, a column inserted before the fields, columns
// removed) and opened again in the same relation; closed and opened again
// unchanged; and the name bound by the child to another table, opened here
// in the freed slot.  Code compiled once is evaluated on every record
// through the forms kept beside it (as a calculation keeps them), through
// the solver's own forms and through the reader, before and after every
// change and while the table is closed: the same value or the same error.
TEST(KeptColumnsAcrossProcesses, FollowRestructuresAndRebindingsByAnotherProcess) {
  TempDir temp;
  const std::string location = temp.File("db");
  std::filesystem::create_directories(location);
  // Forked before this process opens anything; it opens every file itself.
  ThvChildProcess child([location](ThvChildProcess& self) {
    LanguageDatabase theirs(location);
    for (char step = self.Receive(); step != 0 && step != 'x'; step = self.Receive()) {
      int16_t status = 0;
      if (step == 'r') {
        status = theirs.session->RenameTable("Kunden", "Alt", u"");
        if (status == 0) status = theirs.session->RenameTable("Orte", "Kunden", u"");
      } else {
        TVlnFieldSpecList columns;
        if (step == 't')
          columns = {VlnMakeFieldSpec("Id", kTypeRecordId, 1, 0, "", "", 1), VlnMakeFieldSpec("Name", kTypeString, 20, 0, "", "", 2),
                     VlnMakeFieldSpec("Betrag", kTypeString, 12, 0, "", "", 3)};
        else if (step == 'i')
          columns = {VlnMakeFieldSpec("Id", kTypeRecordId, 1, 0, "", "", 1), VlnMakeFieldSpec("Vorname", kTypeString, 10),
                     VlnMakeFieldSpec("Name", kTypeString, 20, 0, "", "", 2), VlnMakeFieldSpec("Betrag", kTypeString, 12, 0, "", "", 3)};
        else
          columns = {VlnMakeFieldSpec("Id", kTypeRecordId, 1, 0, "", "", 1), VlnMakeFieldSpec("Betrag", kTypeString, 12, 0, "", "", 4)};
        const int slot = theirs.OpenTable("Kunden");
        status = slot > 0 ? theirs.session->AlterTable(slot, "", nullptr, nullptr, nullptr, nullptr, columns, 0, 5, u"",
                                                       temNone)
                          : int16_t{-1};
        if (slot > 0 && theirs.session->CloseTable(slot, false, true) != 0) status = -1;
      }
      self.Send(status == 0 ? 'd' : 'f');
    }
    return 0;
  });

  LanguageDatabase db(location);
  auto* solver = dynamic_cast<TVlnCoreSolver*>(&db.Solver());
  ASSERT_NE(solver, nullptr);
  solver->ExecutionEnabled = 1;
  const int orte = db.MakeTable("Orte", {{"Nr", kTypeLongInt}, {"Ort", kTypeString, 30}, {"Menge", kTypeLongInt}});
  ASSERT_GT(orte, 0);
  for (const int n : {7, 8}) {
    TVlnAccessor& a = db.Accessor(orte);
    ASSERT_GE(a.Append(), 0);
    db.Relation(orte).PutIntegerOf(a.GetRecordBuffer(), 1, n, false);
    db.Relation(orte).PutStringOf(a.GetRecordBuffer(), 2, "Ort" + std::to_string(n), false);
    db.Relation(orte).PutIntegerOf(a.GetRecordBuffer(), 3, n * 100, false);
    ASSERT_GE(a.Post(), 0);
  }
  ASSERT_EQ(db.session->CloseTable(orte, false, true), 0);
  const int slot = db.MakeTable("Kunden", {{"Id", kTypeRecordId}, {"Name", kTypeString, 20},
                                           {"Betrag", kTypeLongInt, 0, kFlagNullByte}});
  ASSERT_GT(slot, 0);
  for (const auto& [name, amount] : {std::pair<const char*, int>{"Meier", 10}, {"Huber", -1}}) {
    TVlnAccessor& a = db.Accessor(slot);
    ASSERT_GE(a.Append(), 0);
    db.Relation(slot).PutStringOf(a.GetRecordBuffer(), 2, name, false);
    if (amount >= 0) db.Relation(slot).PutIntegerOf(a.GetRecordBuffer(), 3, amount, false);
    ASSERT_GE(a.Post(), 0);
  }

  const std::u16string texts[] = {u"Name", u"Betrag * 2 + 1", u"Name + \"-\" + Str(Betrag)",
                                  u"LeftStr(Name, 3) + Str(Id * 10 + Betrag)"};
  std::vector<TVlnCode> codes;
  for (const std::u16string& text : texts) {
    TVlnCode code;
    TVlnTableSet used{};
    ASSERT_GE(db.session->Services()->Coder()->CompileText(0, slot, text, code, used), 0) << hvWideToUtf8(text);
    codes.push_back(code);
  }
  std::vector<TVlnKeptForms> kept(codes.size());
  // One evaluation rendered: value or error with its text, and the end
  // position.
  auto render = [&](int error, const TVlnVariant& value, int32_t position) {
    std::string out = "at " + std::to_string(position) + " ";
    if (error > 0) return out + db.RenderedError(error);
    return out + LanguageDatabase::RenderedValue(value) + (VlnVarIsNull(value) ? " null" : "");
  };
  // Every code on every record (at most two), the reader's outcomes on the
  // first one.
  auto compare = [&](const std::string& stage) {
    std::vector<std::string> first;
    TVlnAccessor* accessor = solver->GetAccessor(slot);
    const bool open = accessor && db.session->IsSlotOpen(slot);
    for (int record = 1; record <= (open ? 2 : 1); ++record) {
      if (open) {
        EXPECT_EQ(record == 1 ? accessor->First() : accessor->Next(), 0) << stage;
      }
      for (size_t c = 0; c < codes.size(); ++c) {
        std::string outcomes[3];
        for (int way = 0; way < 3; ++way) {
          solver->DecodedEvaluation = way != 0;
          solver->ErrorText.clear();
          TVlnVariant value;
          int highest = 0;
          int32_t position = 1;
          const int error = way == 2 ? solver->EvaluateInKept(0, codes[c], kept[c], highest, value, nullptr, 3, position)
                                     : solver->Evaluate(0, codes[c], highest, value, 3, position);
          outcomes[way] = render(error, value, position);
        }
        solver->DecodedEvaluation = true;
        EXPECT_EQ(outcomes[1], outcomes[0]) << stage << ", code " << c << ", record " << record;
        EXPECT_EQ(outcomes[2], outcomes[0]) << stage << ", code " << c << ", record " << record << " (kept)";
        if (record == 1) first.push_back(outcomes[0]);
      }
    }
    return first;
  };
  // Closed here with the slot kept, changed by the child, opened again in
  // the same relation.
  auto changeElsewhere = [&](char step, const std::string& stage) -> std::vector<std::string> {
    TVlnRelation* before = db.session->GetRelation(slot);
    EXPECT_EQ(db.session->CloseTable(slot, false, false), 0) << stage;
    const std::vector<std::string> closed = compare(stage + ", closed");
    for (const std::string& o : closed) EXPECT_EQ(o.substr(o.find(' ', 3) + 1, 3), "E58") << stage << ": " << o;
    if (step != 0) {
      child.Send(step);
      EXPECT_EQ(child.Receive(), 'd') << stage << ": the child's change failed";
    }
    EXPECT_EQ(db.session->ReopenTable(slot, false, false), 0) << stage << " " << db.session->Services()->GetErrorText();
    EXPECT_EQ(db.session->GetRelation(slot), before) << stage << ": the same relation again";
    return compare(stage);
  };

  std::vector<std::string> first = compare("as made");
  ASSERT_EQ(first.size(), codes.size());
  EXPECT_EQ(first[0], "at 5 S:Meier");
  EXPECT_EQ(first[3], "at 29 S:Mei10") << "the record id as appended: 0";

  first = changeElsewhere(0, "closed and opened unchanged");
  EXPECT_EQ(first[0], "at 5 S:Meier");

  first = changeElsewhere('t', "a column's type changed");
  EXPECT_EQ(first[0], "at 5 S:Meier");
  EXPECT_EQ(first[1].substr(0, 9), "at 8 E44 ") << "the amount is a text now";

  first = changeElsewhere('i', "a column inserted before");
  EXPECT_EQ(first[0], "at 5 S:") << "the new column's place";
  EXPECT_EQ(first[1].substr(0, 9), "at 8 E44 ") << "the name's place, a text";

  first = changeElsewhere('c', "columns removed");
  EXPECT_EQ(first[0], "at 5 S:10");
  EXPECT_EQ(first[1].substr(0, 9), "at 5 E58 ") << "no third column";

  ASSERT_EQ(db.session->CloseTable(slot, false, true), 0);
  child.Send('r');
  ASSERT_EQ(child.Receive(), 'd') << "the child's renames failed";
  ASSERT_EQ(db.OpenTable("Kunden"), slot) << "the freed slot is the lowest";
  first = compare("the name bound to another table");
  EXPECT_EQ(first[0], "at 5 S:Ort7");
  EXPECT_EQ(first[1], "at 11 I:1401");
  EXPECT_EQ(first[3], "at 29 S:Ort770");

  child.Send('x');
  EXPECT_EQ(child.Join(), 0);
}

}  // namespace
