// The shape of an SQL tree as text, for tests: every node with its kind,
// nesting made visible by brackets, so a test can state how a text was
// grouped without relying on the tree's own rendering.
#pragma once

#include <string>

#include "engine/sql/expressions/VlnSqlFunctions.h"
#include "engine/sql/expressions/VlnSqlTree.h"
#include "foundation/hvCodePage.h"

namespace sqltest {

// Declared ahead because the shapes are mutually recursive: a factor can hold a whole expression
// or, in a CASE, a search condition, and both lead back down to factors.
std::string Shape(const TVlnExpression& e);
std::string Shape(const TVlnSearchCondition& c);

// The sign comes first, so a negated column a reads "-col:a".
inline std::string Shape(const TVlnFactor& f) {
  std::string s = f.Sign == 1 ? "-" : f.Sign == 2 ? "+" : "";
  if (const auto* c = dynamic_cast<const TVlnSqlCaseOperation*>(&f)) {
    s += "case(";
    for (size_t i = 0; i < c->Conditions.size(); ++i)
      s += "when " + Shape(*c->Conditions[i]) + " then " + Shape(*c->Results[i]) + "; ";
    // The ELSE result is the last of Results and has no condition of its own: two WHENs with an
    // ELSE make two Conditions and three Results. The loop runs over Conditions and so leaves it
    // for here.
    if (c->HasElse()) s += "else " + Shape(*c->Results.back());
    return s + ")";
  }
  // The cast is unchecked: any factor that is not a CASE is taken for a simple one. A further
  // factor class would have to be handled before this line.
  const auto& sf = static_cast<const TVlnSimpleFactor&>(f);
  switch (sf.Kind) {
    case SqlFactorKind::Literal: return s + "lit" + std::to_string(sf.WrittenType) + ":" + hvWideToUtf8(sf.NameText);
    case SqlFactorKind::Column: return s + "col:" + hvWideToUtf8(sf.NameText);
    case SqlFactorKind::Parameter: return s + "par:" + sf.ParameterName;
    case SqlFactorKind::OuterReference: return s + "outer:" + hvWideToUtf8(sf.NameText);
    case SqlFactorKind::SubExpression: return s + "sub" + Shape(*sf.SubExpression);
    case SqlFactorKind::Function: {
      const TVlnFunction& fn = *sf.Function;
      // Whatever matches none of the three casts is shown as "agg". The variable named std does
      // not disturb std::to_string, since lookup before :: ignores variables.
      if (const auto* core = dynamic_cast<const TVlnCoreFunction*>(&fn))
        s += "core" + std::to_string(core->Group) + "/" + std::to_string(core->Code);
      else if (const auto* cast = dynamic_cast<const TSqlCastFunction*>(&fn))
        s += "cast" + std::to_string(cast->TargetSqlType) + "/" + std::to_string(cast->TargetLength);
      else if (const auto* std = dynamic_cast<const TSqlStdFunction*>(&fn))
        s += "fn" + std::to_string(std->Id);
      else
        s += "agg";
      s += "(";
      for (size_t i = 0; i < fn.Arguments.size(); ++i) s += (i ? ", " : "") + Shape(*fn.Arguments[i]);
      // Tested apart from the chain above, so a pick function keeps the prefix it got there and
      // adds its condition inside the brackets.
      if (const auto* pick = dynamic_cast<const TSqlPickFunction*>(&fn)) s += " from " + Shape(*pick->Condition);
      return s + ")";
    }
    default: return s + "empty";
  }
}

// Brackets appear only around two or more parts: a + b * c gives "(col:a + (col:b * col:c))",
// while a lone column stays "col:a". Operators holds one entry fewer than Terms, entry t - 1
// standing before term t.
inline std::string Shape(const TVlnExpression& e) {
  static const char* const kTermOps[] = {"*", "/", "div", "mod"};
  std::string s;
  for (size_t t = 0; t < e.Terms.size(); ++t) {
    if (t) s += e.Operators[t - 1] == 0 ? " + " : " - ";
    const TVlnTerm& term = *e.Terms[t];
    std::string ts;
    // The mask keeps the index within the four names, so an operator value of 4 would show as "*".
    for (size_t i = 0; i < term.Factors.size(); ++i)
      ts += (i ? std::string(" ") + kTermOps[term.Operators[i - 1] & 3] + " " : "") + Shape(*term.Factors[i]);
    s += term.Factors.size() > 1 ? "(" + ts + ")" : ts;
  }
  return e.Terms.size() > 1 ? "(" + s + ")" : s;
}

inline std::string Shape(const TVlnBooleanFactor& p) {
  static const char* const kKinds[] = {"?", "isnull", "notnull", "=", "=null", "<>", "<", "<=", ">", ">=",
                                       "in", "between", "like", "has", "contains", "rank", "exists"};
  std::string s = p.Not ? "not " : "";
  // A bracketed condition returns here, before Left is read; every other predicate must have its
  // Left set.
  if (p.Nested) return s + "(" + Shape(*p.Nested) + ")";
  // The bound is the number of names in kKinds, and a kind beyond it shows as "?". A new kind
  // needs both its name and a higher bound. Kind 11 gives "between", followed by Left, Low and
  // Right.
  s += kKinds[p.Kind < 17 ? p.Kind : 0];
  s += "(" + Shape(*p.Left);
  if (p.Low) s += ", " + Shape(*p.Low);
  if (p.Right) s += ", " + Shape(*p.Right);
  for (const auto& item : p.ValueSet) s += ", " + Shape(*item);
  // A zero Escape means that the predicate has none.
  if (p.Escape) s += " escape " + hvWideToUtf8(std::u16string(1, p.Escape));
  return s + ")";
}

// Square brackets mark an AND group only where an OR stands beside it: p AND q OR r gives "[p AND
// q] OR r", but p AND q alone stays bare. A condition without terms gives an empty text.
inline std::string Shape(const TVlnSearchCondition& c) {
  std::string s;
  for (size_t t = 0; t < c.Terms.size(); ++t) {
    if (t) s += " OR ";
    const auto& ps = c.Terms[t]->Predicates;
    std::string ts;
    for (size_t i = 0; i < ps.size(); ++i) ts += (i ? " AND " : "") + Shape(*ps[i]);
    s += ps.size() > 1 && c.Terms.size() > 1 ? "[" + ts + "]" : ts;
  }
  return s;
}

}  // namespace sqltest
