/*
 * Turns SQL text into expression and condition trees and runs them behind the engine's general
 * calculation and condition interfaces. In both classes Compile parses Text, insists that nothing
 * follows it, binds the tree to the context and stores it last; Evaluate then works on the stored
 * tree alone. Two free functions use condition trees for other ends, one to get native text and
 * one to build a table's check rule. VlnStartSql must have registered the factories before
 * anything can be created by the SQL kind, and VlnEndSql takes them out again.
 */
#include "engine/sql/expressions/VlnSqlCalculation.h"

#include "engine/relations/session/VlnLocalSession.h"
#include "engine/sql/VlnCursorSqlServices.h"
#include "engine/sql/VlnSql.h"
#include "language/records/VlnLinkedRecordWalk.h"
#include "engine/sql/expressions/VlnSqlParser.h"
#include "engine/sql/statements/VlnSqlStatementRunner.h"
#include "foundation/VlnCommon.h"

namespace {

TVlnSqlBinding BindingFor(TVlnDbContext* context, TVlnServices* services, uint8_t options) {
  TVlnSqlBinding binding;
  binding.Context = context;
  binding.Services = services;
  binding.Options = options;
  return binding;
}

}  // namespace

void TVlnSqlCalculation::Reset() {
  expression_.reset();
  TableSlot = 0;
}

void TVlnSqlCalculation::Compile(TVlnDbContext* context) {
  expression_.reset();
  TSqlParser parser;
  parser.SourceText = Text;
  parser.Start(context ? context->Session() : nullptr);
  std::unique_ptr<TVlnExpression> expression = parser.ParseExpression();
  parser.ExpectEndOfStatement();
  TVlnSqlBinding binding = BindingFor(context, Services, 0);
  expression->Prepare(binding);
  // Emptied first, so that compiling without a context does not keep the tables of an earlier
  // compile.
  TablesUsed = TVlnTableSet();
  if (context) context->GetTableSet(TablesUsed);
  // Stored only after parsing and Prepare have succeeded. If either throws, the old tree is
  // already gone and Evaluate raises error 7 instead of running a half-prepared tree.
  expression_ = std::move(expression);
}

// The context argument is ignored, because the tree reads through what Compile bound it to. Using
// another context takes a new Compile.
void TVlnSqlCalculation::Evaluate(TVlnDbContext*, TVlnVariant& value) {
  if (!expression_) throw EVlnEngine(7, Text);
  expression_->Evaluate(value);
}

// The tree is cloned, so each copy owns its own. A copy of an uncompiled condition has no tree
// either and needs its own Compile before Evaluate.
TVlnSqlCondition::TVlnSqlCondition(const TVlnSqlCondition& other)
    : TVlnContextCondition(other), condition_(other.condition_ ? other.condition_->Clone() : nullptr) {}

std::unique_ptr<TVlnCondition> TVlnSqlCondition::Clone() const { return std::make_unique<TVlnSqlCondition>(*this); }

void TVlnSqlCondition::Reset() {
  condition_.reset();
  TableSlot = 0;
}

void TVlnSqlCondition::Compile(TVlnDbContext* context) {
  condition_.reset();
  TSqlParser parser;
  parser.SourceText = Text;
  std::unique_ptr<TVlnSearchCondition> condition = parser.ParseSearchCondition(context ? context->Session() : nullptr);
  // Text after a whole condition is an error too: a rule stored with a
  // stray word would otherwise check less than it says.
  parser.ExpectEndOfStatement();
  TVlnSqlBinding binding = BindingFor(context, Services, 0);
  condition->Prepare(binding);
  condition_ = std::move(condition);
}

bool TVlnSqlCondition::Evaluate(TVlnDbContext*) {
  if (!condition_) throw EVlnEngine(7, Text);
  return condition_->IsTrue();
}

std::u16string VlnSqlConditionToNative(TVlnDbContext& context, const std::u16string& text, bool ignoreCase,
                                       bool partial) {
  TSqlParser parser;
  parser.SourceText = text;
  std::unique_ptr<TVlnSearchCondition> condition = parser.ParseSearchCondition(context.Session());
  parser.ExpectEndOfStatement();
  condition->Flatten();
  // The options are bits joined into one byte: with ignoreCase set and partial clear they are
  // kSqlLenientLiterals | kSqlIgnoreCase. A context without a session prepares with null services.
  TVlnSqlBinding binding = BindingFor(&context, context.Session() ? context.Session()->Services() : nullptr,
                                      static_cast<uint8_t>(kSqlLenientLiterals | (ignoreCase ? kSqlIgnoreCase : 0) |
                                                           (partial ? kSqlPartialCompare : 0)));
  condition->Prepare(binding);
  return condition->GetNativeText();
}

std::unique_ptr<TVlnCheckDef> VlnMakeCheckDef(const std::string& name, TVlnSearchCondition& condition, int level,
                                              TVlnServices* services) {
  const bool language = level >= 1 && level <= 4;
  std::unique_ptr<TVlnCondition> rule =
      language ? VlnCallConditionFactory(kVlnLanguageKind, services, condition.GetNativeText())
               : VlnCallConditionFactory(kVlnSqlKind, services, condition.GetSqlText());
  if (!rule) return nullptr;
  return std::make_unique<TVlnCheckDef>(name, std::move(rule));
}

void VlnStartSql() {
  VlnInstallCursorSqlServices();
  VlnInstallStatementRunner();
  VlnRegisterCalculationFactory(kVlnSqlKind, [](TVlnServices* services, const std::u16string& text) {
    return std::unique_ptr<TVlnCalculation>(new TVlnSqlCalculation(services, text));
  });
  VlnRegisterConditionFactory(kVlnSqlKind, [](TVlnServices* services, const std::u16string& text) {
    return std::unique_ptr<TVlnCondition>(new TVlnSqlCondition(services, text));
  });
  VlnRegisterPlanRecordWalk();
}

void VlnEndSql() {
  VlnRemoveCursorSqlServices();
  VlnRemoveStatementRunner();
  // A null factory withdraws the kind. From here on VlnMakeCheckDef returns nullptr for a table of
  // level 5, while levels 1 to 4 use the language's factory and are not affected.
  VlnRegisterCalculationFactory(kVlnSqlKind, nullptr);
  VlnRegisterConditionFactory(kVlnSqlKind, nullptr);
  VlnRegisterLinkedRecordWalk(nullptr);
}
