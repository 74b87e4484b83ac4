// The expression half of the SQL grammar: search conditions, predicates,
// sums, products, operands, CASE and function calls, from the parser's
// current token.  Statement rules build on these entry points.
//
// Invariants: every rule leaves the parser on the token after what it
// read; a syntax error raises ESqlParser with the current token's row and
// column, and the nodes built so far are freed by their owners unwinding.
// Nesting deeper than kMaxNestingDepth is error 60.  A parenthesis that
// opens a predicate is read as a nested condition when that reading
// succeeds and no operator follows it, else as the start of an expression,
// so that (a + b) > 3, which the SQL text of a tree may contain, parses.
// The expression a predicate read before it found no comparison after it
// is kept for the expression reading of the brackets around it, so that
// every level of brackets reads what it holds once, not once per level.
// EXISTS, IN with a sub-query, comparisons with ALL, ANY or SOME and
// CONTAINS read their query through the statement rules.
#include <algorithm>
#include <memory>
#include <optional>

#include "engine/relations/session/VlnLocalSession.h"
#include "engine/sql/expressions/VlnSqlFunctions.h"
#include "engine/sql/expressions/VlnSqlParser.h"
#include "engine/sql/statements/VlnSqlQuery.h"
#include "engine/sql/expressions/VlnSqlTree.h"
#include "engine/sql/expressions/VlnSqlValues.h"
#include "foundation/hvCodePage.h"
#include "language/declarations/VlnClassLookup.h"
#include "language/scanner/VlnTextReaders.h"
#include "language/vocabulary/VlnResWords.h"

namespace {

using namespace SqlToken;

// The parser's state at one token, taken so that the same text can be read a second way.
// ParameterCount belongs to it because a second reading must start from the same count as the
// first. NestingPeak is left out; ExpressionPredicate and TakeKeptExpression look after it.
struct Saved {
  explicit Saved(const TSqlParser& p)
      : position(p.Position), token(p.Token), text(p.TokenText), start(p.TokenStart), depth(p.NestingDepth),
        parameters(p.ParameterCount) {}
  void Restore(TSqlParser& p) const {
    p.Position = position;
    p.Token = token;
    p.TokenText = text;
    p.TokenStart = start;
    p.NestingDepth = depth;
    p.ParameterCount = parameters;
  }
  int32_t position;
  uint8_t token;
  std::u16string text;
  int32_t start;
  int32_t depth;
  int32_t parameters;
};

// An expression read from start to end, and the nesting levels its
// reading took.
struct KeptExpression {
  Saved start;
  Saved end;
  // Counted from the depth at the start, so that it can be added to whatever depth the expression
  // is taken up at.
  int32_t height;
  std::unique_ptr<TVlnExpression> tree;
};

// The grammar rules over one parser. Each entry point at the end makes its own object, so a kept
// expression lives no longer than that one call, while the position and the nesting depth are
// shared through the parser.
class Rules {
 public:
  explicit Rules(TSqlParser& p) : p_(p) {}

  std::unique_ptr<TVlnSearchCondition> Condition();
  std::unique_ptr<TVlnExpression> Expression();

 private:
  std::unique_ptr<TVlnExpression> ReadExpression();
  std::unique_ptr<TVlnExpression> TakeKeptExpression();
  std::unique_ptr<TVlnBooleanFactor> Predicate();
  std::unique_ptr<TVlnBooleanFactor> ExpressionPredicate();
  std::unique_ptr<TVlnBooleanFactor> PredicateTail(std::unique_ptr<TVlnBooleanFactor> predicate);
  std::unique_ptr<TVlnBooleanFactor> ExistsPredicate();
  std::unique_ptr<TVlnBooleanFactor> FulltextPredicate();
  std::unique_ptr<TVlnBooleanFactor> SubQueryComparison(TVlnBooleanFactor& predicate, uint8_t kind, bool all);
  std::unique_ptr<TVlnTerm> Term();
  std::unique_ptr<TVlnFactor> Operand();
  std::unique_ptr<TVlnFactor> CaseOperation();
  std::unique_ptr<TVlnSimpleFactor> SimpleOperand();
  std::unique_ptr<TVlnSimpleFactor> Column(std::u16string name);
  std::unique_ptr<TVlnFunction> StdFunction(uint8_t id);
  std::unique_ptr<TVlnFunction> Trim();
  std::unique_ptr<TVlnFunction> CastCall();
  std::unique_ptr<TVlnFunction> CoreFunction(uint8_t group, uint8_t code, int number);
  std::unique_ptr<TVlnFunction> UserAggregate(int classId);
  void Arguments(TVlnFunction& f, int minimum, int maximum);
  bool IsComparison() const;

  TSqlParser& p_;
  // Holds one expression at most. A newer one replaces it, which suffices because the brackets are
  // unwound from the inside outwards and each level needs just the one directly inside it.
  std::optional<KeptExpression> kept_;
};

// BETWEEN, IN and IS are missing here on purpose: they have tails of their own in PredicateTail,
// and callers test for them separately.
bool Rules::IsComparison() const {
  switch (p_.Token) {
    case Equal: case NotEqual: case Less: case LessEqual: case Greater: case GreaterEqual: case Like: case Has:
      return true;
    default: return false;
  }
}

// Reads terms joined by OR, each a list of predicates joined by AND, which is how AND binds
// tighter: x OR y AND z becomes two terms, the first with one predicate and the second with two.
std::unique_ptr<TVlnSearchCondition> Rules::Condition() {
  TSqlNesting nesting(p_);
  auto condition = std::make_unique<TVlnSearchCondition>();
  for (;;) {
    auto term = std::make_unique<TVlnBooleanTerm>();
    term->Predicates.push_back(Predicate());
    while (p_.Token == And) {
      p_.NextToken();
      term->Predicates.push_back(Predicate());
    }
    condition->Terms.push_back(std::move(term));
    if (p_.Token != Or) break;
    p_.NextToken();
  }
  return condition;
}

std::unique_ptr<TVlnBooleanFactor> Rules::Predicate() {
  // Each NOT flips the flag, so NOT NOT cancels out. At the end it is combined by exclusive or
  // with the predicate's own negation: NOT a NOT IN (1) gives 1 ^ 1 = 0, a plain IN.
  uint8_t negated = 0;
  while (p_.Token == Not) {
    negated ^= 1;
    p_.NextToken();
  }
  std::unique_ptr<TVlnBooleanFactor> predicate;
  if (p_.Token == OpenParen) {
    // Taken on the bracket itself, before it is consumed, because both readings have to begin
    // there.
    const Saved saved(p_);
    try {
      p_.NextToken();
      auto nested = std::make_unique<TVlnBooleanFactor>();
      nested->Nested = Condition();
      p_.Expect(CloseParen);
      // One of these tokens after the closing bracket means that the bracket was an operand. The
      // predicate then stays empty, and the text is read again as an expression below.
      switch (p_.Token) {
        case Plus: case Minus: case Asterisk: case Slash: case Div: case Mod: case Between: case In: case Is:
        case Not:
          break;
        default:
          if (!IsComparison()) predicate = std::move(nested);
      }
    } catch (const ESqlParser& nestedError) {
      // Too deep to read as a condition is too deep to read as an
      // expression, whose brackets take more levels each.
      if (nestedError.ErrorNumber == 60) throw;
      // The failed reading stopped somewhere inside the bracket, so the parser has to go back to
      // the opening one first.
      saved.Restore(p_);
      try {
        predicate = ExpressionPredicate();
      } catch (const ESqlParser& expressionError) {
        // Brackets too deep to read as an expression are the bound's error,
        // whatever the other reading found wrong deeper inside.
        if (expressionError.ErrorNumber == 60) throw;
        // When both readings fail, the error of the condition reading is the one reported, since
        // that reading was tried first.
        throw nestedError;
      }
    }
    if (!predicate) {
      saved.Restore(p_);
      predicate = ExpressionPredicate();
    }
  } else if (p_.Token == Exists) {
    predicate = ExistsPredicate();
  } else if (p_.Token == Contains) {
    predicate = FulltextPredicate();
  } else {
    predicate = ExpressionPredicate();
  }
  // Must combine and not assign: the predicate may carry a NOT of its own, read after its left
  // operand.
  predicate->Not ^= negated;
  return predicate;
}

std::unique_ptr<TVlnBooleanFactor> Rules::ExpressionPredicate() {
  auto predicate = std::make_unique<TVlnBooleanFactor>();
  const Saved start(p_);
  const int32_t outerPeak = p_.NestingPeak;
  // Lowers the peak to the present depth so that it measures this expression alone. The larger of
  // the two peaks is put back afterwards, or the enclosing expression would be recorded as flatter
  // than it is.
  p_.NestingPeak = p_.NestingDepth;
  predicate->Left = Expression();
  const int32_t height = p_.NestingPeak - start.depth;
  p_.NestingPeak = std::max(outerPeak, p_.NestingPeak);
  // Taken before a NOT is consumed, because the kept expression ends right behind its last
  // operand.
  const Saved end(p_);
  // The NOT between operand and operator, as in a NOT IN (1) or s NOT LIKE 'x'.
  if (p_.Token == Not) {
    predicate->Not = 1;
    p_.NextToken();
  }
  if (p_.Token != Between && p_.Token != In && p_.Token != Is && !IsComparison()) {
    // No predicate: a parenthesis around this one reads it as an
    // expression next, and takes it from here.
    kept_.emplace(KeptExpression{start, end, height, std::move(predicate->Left)});
    // The current token cannot be Equal here, so the check raises the syntax error that makes
    // Predicate try the other reading.
    p_.CheckToken(Equal);
  }
  return PredicateTail(std::move(predicate));
}

std::unique_ptr<TVlnBooleanFactor> Rules::ExistsPredicate() {
  p_.NextToken();
  p_.Expect(OpenParen);
  auto predicate = std::make_unique<TVlnSqlSubQueryComparison>();
  predicate->Kind = SqlPredicate::Exists;
  predicate->SetQuery(p_.ReadQuery());
  p_.Expect(CloseParen);
  return predicate;
}

std::unique_ptr<TVlnBooleanFactor> Rules::FulltextPredicate() {
  p_.NextToken();
  p_.Expect(OpenParen);
  // The search text has to begin with a parameter or a string. The check looks at the first token
  // and leaves the rest to Expression.
  if (p_.Token != Colon) p_.CheckToken(String);
  auto predicate = std::make_unique<TVlnSqlFulltextPredicate>();
  predicate->Left = Expression();
  p_.Expect(In);
  // Either a bare asterisk, which leaves TableName as it was created, or a table name followed by
  // a dot and an asterisk.
  if (p_.Token != Asterisk) {
    p_.CheckToken(Identifier);
    predicate->TableName = hvWideToAnsi(p_.TokenText);
    p_.NextToken();
    p_.Expect(Dot);
    p_.CheckToken(Asterisk);
  }
  // Consumes the asterisk for both forms, since each branch stops on it.
  p_.NextToken();
  p_.Expect(CloseParen);
  return predicate;
}

// Takes the left operand and the negation of the predicate read so far.
std::unique_ptr<TVlnBooleanFactor> Rules::SubQueryComparison(TVlnBooleanFactor& predicate, uint8_t kind, bool all) {
  auto comparison = std::make_unique<TVlnSqlSubQueryComparison>();
  comparison->Kind = kind;
  comparison->Not = predicate.Not;
  comparison->Left = std::move(predicate.Left);
  comparison->SetAllFlag(all);
  comparison->SetQuery(p_.ReadQuery());
  p_.Expect(CloseParen);
  return comparison;
}

// Begins on the operator, with the left operand and a possible NOT already in the predicate, and
// hands back either the same node or a sub-query comparison in its place.
std::unique_ptr<TVlnBooleanFactor> Rules::PredicateTail(std::unique_ptr<TVlnBooleanFactor> owned) {
  TVlnBooleanFactor& predicate = *owned;
  switch (p_.Token) {
    case Between:
      p_.NextToken();
      predicate.Kind = SqlPredicate::Between;
      predicate.Low = Expression();
      // This AND belongs to BETWEEN. Expression stops in front of it, and taking it here keeps
      // Condition from seeing it as a join: a BETWEEN 1 AND 10 AND b = 1 gives two predicates.
      p_.Expect(And);
      predicate.Right = Expression();
      return owned;
    case In:
      p_.NextToken();
      p_.Expect(OpenParen);
      // The word after the bracket decides between a sub-query and a list of values; a list needs
      // at least one value.
      if (p_.Token == Select) return SubQueryComparison(predicate, SqlPredicate::In, false);
      predicate.Kind = SqlPredicate::In;
      predicate.ValueSet.push_back(Expression());
      while (p_.Token == Comma) {
        p_.NextToken();
        predicate.ValueSet.push_back(Expression());
      }
      p_.Expect(CloseParen);
      return owned;
    case Is:
      p_.NextToken();
      predicate.Kind = SqlPredicate::IsNull;
      if (p_.Token == Not) {
        // IS NOT NULL is a kind of its own and does not touch the Not flag, so a NOT in front of
        // the predicate can still be combined with it.
        predicate.Kind = SqlPredicate::IsNotNull;
        p_.NextToken();
      }
      p_.Expect(Null);
      return owned;
    default: break;
  }
  if (!IsComparison()) p_.CheckToken(Equal);
  static constexpr struct {
    uint8_t token, kind;
  } kKinds[] = {{Equal, SqlPredicate::Equal},          {NotEqual, SqlPredicate::NotEqual},
                {Less, SqlPredicate::Less},            {LessEqual, SqlPredicate::LessEqual},
                {Greater, SqlPredicate::Greater},      {GreaterEqual, SqlPredicate::GreaterEqual},
                {Like, SqlPredicate::Like},            {Has, SqlPredicate::Has}};
  // The table holds the same eight tokens that IsComparison accepts, so one entry matches. A new
  // comparison has to be added in both places, or Kind would keep its initial value.
  for (const auto& k : kKinds)
    if (k.token == p_.Token) predicate.Kind = k.kind;
  p_.NextToken();
  if (p_.Token == All || p_.Token == Any || p_.Token == Some) {
    // ANY and SOME mean the same and both clear the flag; these words must be followed by a
    // sub-query in brackets.
    const bool all = p_.Token == All;
    p_.NextToken();
    p_.Expect(OpenParen);
    return SubQueryComparison(predicate, predicate.Kind, all);
  }
  predicate.Right = Expression();
  if (predicate.Kind == SqlPredicate::Like && p_.Token == Escape) {
    p_.NextToken();
    p_.CheckToken(String);
    // The escape must be a single character; an empty or a longer string is error 25.
    if (p_.TokenText.size() != 1) p_.RaiseError(25, std::u16string(1, char16_t(2)));
    predicate.Escape = p_.TokenText[0];
    p_.NextToken();
  }
  return owned;
}

std::unique_ptr<TVlnExpression> Rules::Expression() {
  // Every operand and bracket content comes through here, so a kept expression is found at
  // whatever place the second reading arrives at it. For ((a)) = 1, the reading of (a) takes up
  // the kept a, and the outermost reading takes up the kept (a).
  if (auto kept = TakeKeptExpression()) return kept;
  return ReadExpression();
}

// The kept expression when it begins here and its reading would not go
// past the nesting bound from here; else nothing.
std::unique_ptr<TVlnExpression> Rules::TakeKeptExpression() {
  if (!kept_) return nullptr;
  const Saved& start = kept_->start;
  // The position alone is not enough: the token, its start and the parameter count must match too,
  // so that the parser is in the state in which the tree was read. When the greater depth would
  // break the bound, the text is read afresh and raises error 60 at the token where the bound is
  // passed.
  if (start.position != p_.Position || start.start != p_.TokenStart || start.token != p_.Token ||
      start.parameters != p_.ParameterCount || p_.NestingDepth + kept_->height > TSqlParser::kMaxNestingDepth) {
    return nullptr;
  }
  const int32_t depth = p_.NestingDepth;
  kept_->end.Restore(p_);
  // Restore also sets the depth of the first reading. The present depth has to return, because the
  // nesting objects still open will each take one off it.
  p_.NestingDepth = depth;
  // Raises the peak as if the expression had been read here, so that an enclosing expression
  // records its full height.
  p_.NestingPeak = std::max(p_.NestingPeak, depth + kept_->height);
  std::unique_ptr<TVlnExpression> tree = std::move(kept_->tree);
  kept_.reset();
  return tree;
}

std::unique_ptr<TVlnExpression> Rules::ReadExpression() {
  // One level here and one in Operand: a bracket within an expression costs two levels, while a
  // bracket read as a condition costs one.
  TSqlNesting nesting(p_);
  auto expression = std::make_unique<TVlnExpression>();
  expression->Terms.push_back(Term());
  // There is one operator fewer than terms; operator i stands between terms i and i + 1. For 10 -
  // 4 - 3 the lists are 10, 4, 3 and 1, 1, and the order of the lists is the order of the text.
  while (p_.Token == Plus || p_.Token == Minus) {
    expression->Operators.push_back(p_.Token == Plus ? 0 : 1);
    p_.NextToken();
    expression->Terms.push_back(Term());
  }
  return expression;
}

// Products are gathered before the sums in ReadExpression, which gives them precedence. The codes
// 0 to 3 stand for *, /, DIV and MOD, and the first token that is none of these ends the term.
std::unique_ptr<TVlnTerm> Rules::Term() {
  auto term = std::make_unique<TVlnTerm>();
  term->Factors.push_back(Operand());
  for (;;) {
    uint8_t op;
    switch (p_.Token) {
      case Asterisk: op = 0; break;
      case Slash: op = 1; break;
      case Div: op = 2; break;
      case Mod: op = 3; break;
      default: return term;
    }
    p_.NextToken();
    term->Operators.push_back(op);
    term->Factors.push_back(Operand());
  }
}

std::unique_ptr<TVlnFactor> Rules::Operand() {
  TSqlNesting nesting(p_);
  uint8_t sign = 0;
  // One sign at most is taken. In a - -1 the first minus is the operator and the second the sign,
  // whereas two signs in a row before an operand are a syntax error. A written plus is stored as
  // 2, apart from 0 for no sign.
  if (p_.Token == Plus || p_.Token == Minus) {
    sign = p_.Token == Minus ? 1 : 2;
    p_.NextToken();
  }
  std::unique_ptr<TVlnFactor> factor = p_.Token == SqlToken::Case ? CaseOperation() : SimpleOperand();
  factor->Sign = sign;
  return factor;
}

std::unique_ptr<TVlnFactor> Rules::CaseOperation() {
  p_.NextToken();
  auto operation = std::make_unique<TVlnSqlCaseOperation>();
  std::unique_ptr<TVlnExpression> operand;
  // Without an operand each WHEN holds a full condition; with one, each WHEN holds a value to
  // compare it with.
  if (p_.Token != When) operand = Expression();
  // At least one WHEN is required, and the loop below relies on this check for it.
  p_.CheckToken(When);
  while (p_.Token == When) {
    p_.NextToken();
    if (operand) {
      auto comparison = std::make_unique<TVlnBooleanFactor>();
      comparison->Kind = SqlPredicate::Equal;
      // Each comparison owns its operands, so the operand is copied per WHEN: CASE a WHEN 9 THEN 1
      // WHEN 10 THEN 2 END becomes the conditions a = 9 and a = 10.
      comparison->Left = operand->Clone();
      comparison->Right = Expression();
      operation->AddCondition(std::make_unique<TVlnSearchCondition>(std::move(comparison)));
    } else {
      operation->AddCondition(Condition());
    }
    p_.Expect(Then);
    operation->AddResult(Expression());
  }
  if (p_.Token == Else) {
    p_.NextToken();
    // The ELSE value is added without a condition, so one result more than there are conditions is
    // what marks an ELSE.
    operation->AddResult(Expression());
  }
  p_.Expect(End);
  return operation;
}

// Branches that leave the switch by break still stand on their last token, which the NextToken at
// the end consumes. Branches that return have already moved past theirs; mixing the two would skip
// or repeat a token.
std::unique_ptr<TVlnSimpleFactor> Rules::SimpleOperand() {
  auto factor = std::make_unique<TVlnSimpleFactor>();
  switch (p_.Token) {
    case OpenParen:
      p_.NextToken();
      factor->SetSubExpression(Expression());
      p_.Expect(CloseParen);
      return factor;
    case True:
    case False: factor->SetLiteral(p_.TokenText, 5); break;
    case Null: factor->SetLiteral(u"NULL", kSqlTypeNull); break;
    case String: factor->SetLiteral(p_.TokenText, 18); break;
    case Number: {
      std::u16string text = p_.TokenText;
      // The separator is exchanged before the number is read, and the literal keeps the text with
      // a point. With a comma as separator, 2,5 is stored as 2.5. Without a session the text stays
      // as written.
      if (p_.LocalDecimalSeparator && p_.Session) {
        const char16_t separator = static_cast<char16_t>(p_.Session->GetDecimalSeparator());
        for (char16_t& c : text)
          if (c == separator) c = u'.';
      }
      TVlnVariant value;
      const int status = VlnParseNumberText(hvWideToAnsi(text), value);
      // A negative status is the error number with its sign turned; the message shows the text as
      // the user wrote it.
      if (status < 0) p_.RaiseError(static_cast<int16_t>(-status), p_.TokenText);
      factor->SetLiteral(text, VlnSqlColumnTypeOfValue(value.VType));
      break;
    }
    case Colon: factor->SetParameter(hvWideToAnsi(p_.TokenText)); break;
    // A Name token goes straight to the column rule and is not looked up as a type or function,
    // unlike an Identifier.
    case Name: {
      std::u16string name = p_.TokenText;
      p_.NextToken();
      return Column(std::move(name));
    }
    case Identifier: {
      const std::u16string word = p_.TokenText;
      const uint8_t type = TSqlParser::FindTypeName(word);
      // These three type words start a literal and must be followed by a string, as in DATE
      // '1.1.2000'.
      if (type == 7 || type == 8 || type == 9) {
        p_.NextToken();
        p_.CheckToken(String);
        factor->SetLiteral(p_.TokenText, type == 7 ? 13 : type == 8 ? 6 : 17);
        break;
      }
      // The order of the lookups matters: standard functions, then engine functions, then
      // aggregate classes, and a column when none of them knows the word. A function therefore
      // wins over a column of the same name that stands without a qualifier.
      if (const uint8_t id = TSqlParser::FindFunction(word)) {
        p_.NextToken();
        factor->SetFunction(StdFunction(id));
        return factor;
      }
      uint8_t group = 0, code = 0;
      int number = 0;
      if (TSqlParser::IsEngineFunction(word, group, code) && VlnFindResWord(word, group, code, &number)) {
        p_.NextToken();
        factor->SetFunction(CoreFunction(group, code, number));
        return factor;
      }
      if (const int classId = TSqlParser::FindAggregateClass(word)) {
        p_.NextToken();
        factor->SetFunction(UserAggregate(classId));
        return factor;
      }
      p_.NextToken();
      return Column(word);
    }
    // Identifier has a case of its own above, so this check fails for every token that gets here
    // and raises the syntax error.
    default: p_.CheckToken(Identifier);
  }
  p_.NextToken();
  return factor;
}

// The parser already stands behind the name. A dot there makes that name the qualifier, and the
// column name follows.
std::unique_ptr<TVlnSimpleFactor> Rules::Column(std::u16string name) {
  size_t qualifierLength = 0;
  if (p_.Token == Dot) {
    p_.NextToken();
    p_.CheckName();
    if (p_.Token == String) p_.CheckToken(Name);
    // A qualifier written as a file name names its table.
    const size_t cut = name.find_last_of(u"\\:");
    // Drops the path and then the ending, if it is .dat in small letters: C:\daten\kunden.dat.name
    // becomes kunden.name.
    if (cut != std::u16string::npos) name = name.substr(cut + 1);
    if (name.ends_with(u".dat")) name.resize(name.size() - 4);
    // Measured after the shortening, so it is the position of the dot in the joined name; 0 means
    // that there is no qualifier.
    qualifierLength = name.size();
    name += u"." + p_.TokenText;
    p_.NextToken();
  }
  auto factor = std::make_unique<TVlnSimpleFactor>();
  factor->SetColumn(std::move(name), qualifierLength);
  return factor;
}

std::unique_ptr<TVlnFunction> Rules::StdFunction(uint8_t id) {
  using namespace SqlFunctionId;
  // TRIM and CAST have a syntax of their own and are handed on before any bracket is read.
  if (id == SqlFunctionId::Trim) return Trim();
  if (id == Cast) return CastCall();
  const int index = TSqlParser::FunctionIndex(id);
  const int count = index >= 0 ? SqlFunctionAt(index).ArgumentCount : 0;
  if (id == Pick) {
    auto pick = std::make_unique<TSqlPickFunction>();
    p_.Expect(OpenParen);
    pick->AddArgument(Expression());
    p_.Expect(From);
    // PICK takes a condition after FROM where the other functions take an expression, so it has
    // its own node.
    pick->Condition = Condition();
    p_.Expect(CloseParen);
    return pick;
  }
  if (id == Extract) {
    p_.Expect(OpenParen);
    p_.CheckToken(Identifier);
    static constexpr struct {
      const char16_t* word;
      uint8_t id;
    } kParts[] = {{u"YEAR", Year},       {u"MONTH", Month},   {u"DAY", Day},
                  {u"WEEKDAY", WeekDay}, {u"WEEKDAYNAME", WeekDayName}, {u"HOUR", Hour},
                  {u"MILLISECOND", Millisecond}, {u"MINUTE", Minute}, {u"SECOND", Second}, {u"WEEK", Week}};
    std::u16string upper;
    // Raises the letters a to z alone, which is enough to match the words of the table in any
    // case.
    for (char16_t c : p_.TokenText) upper += (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
    uint8_t part = 0;
    for (const auto& k : kParts)
      if (upper == k.word) part = k.id;
    if (!part) p_.RaiseError(50, p_.TokenText);
    p_.NextToken();
    p_.Expect(From);
    // EXTRACT leaves no trace in the tree: EXTRACT(YEAR FROM d) becomes the function for the year
    // with d as its argument.
    auto f = std::make_unique<TSqlStdFunction>(part);
    f->AddArgument(Expression());
    p_.Expect(CloseParen);
    return f;
  }
  auto f = std::make_unique<TSqlStdFunction>(id);
  if (id == Substring) {
    p_.Expect(OpenParen);
    f->AddArgument(Expression());
    p_.Expect(From);
    f->AddArgument(Expression());
    // The FOR part may be missing, which leaves the function with two arguments instead of three.
    if (p_.Token != CloseParen) {
      p_.CheckToken(For);
      p_.NextToken();
      f->AddArgument(Expression());
    }
    p_.Expect(CloseParen);
    return f;
  }
  // A function without arguments is written without brackets; a bracket behind it is left for the
  // caller to refuse.
  if (count == 0) return f;
  p_.Expect(OpenParen);
  if (id == Count && p_.Token == Asterisk) {
    p_.NextToken();
    // COUNT(*) is stored as COUNT of the literal 1. That is not NULL for any record, so each
    // record counts, while COUNT(a) leaves out those where a is NULL.
    f->AddArgument(std::make_unique<TVlnExpression>(TVlnSimpleFactor::CreateLiteral(u"1", 16)));
  } else {
    if (id == Count && p_.Token == SqlToken::Distinct) {
      p_.NextToken();
      f->Distinct = true;
    }
    for (int i = 0; i < count; ++i) {
      if (i > 0) p_.Expect(Comma);
      f->AddArgument(Expression());
    }
  }
  p_.Expect(CloseParen);
  return f;
}

std::unique_ptr<TVlnFunction> Rules::Trim() {
  using namespace SqlFunctionId;
  p_.Expect(OpenParen);
  uint8_t id = TrimBoth;
  std::unique_ptr<TVlnExpression> characters;
  if (p_.Token == Both || p_.Token == Leading || p_.Token == Trailing) {
    id = p_.Token == Both ? TrimBoth : p_.Token == Leading ? TrimLeading : TrimTrailing;
    p_.NextToken();
    // The characters may be left out after the keyword, as in TRIM(LEADING FROM s), and are
    // accepted just as a string at this place.
    if (p_.Token == String) characters = Expression();
    p_.Expect(From);
  }
  // Without characters a blank is cut off. They are the first argument and the text is the second,
  // the reverse of how TRIM(s) reads.
  if (!characters) characters = std::make_unique<TVlnExpression>(TVlnSimpleFactor::CreateLiteral(u" ", 1));
  auto f = std::make_unique<TSqlStdFunction>(id);
  f->AddArgument(std::move(characters));
  f->AddArgument(Expression());
  p_.Expect(CloseParen);
  return f;
}

std::unique_ptr<TVlnFunction> Rules::CastCall() {
  p_.Expect(OpenParen);
  auto f = std::make_unique<TSqlCastFunction>();
  f->AddArgument(Expression());
  p_.Expect(As);
  p_.CheckToken(Identifier);
  f->TargetSqlType = TSqlParser::FindTypeName(p_.TokenText);
  // The current token is an Identifier, so asking for a data type here raises the error for an
  // unknown type word.
  if (!f->TargetSqlType) p_.CheckToken(DataType);
  p_.NextToken();
  const uint8_t t = f->TargetSqlType;
  const bool characters = t == 5 || t == 6 || t == 14 || t == 15;
  if (p_.Token == Precision && (t == 4 || t == 7)) p_.NextToken();
  // These types cannot do without a length; for the others the bracket is optional.
  if (characters) p_.CheckToken(OpenParen);
  if (p_.Token == OpenParen) {
    p_.NextToken();
    // For these types whatever the brackets hold is skipped unread. The test for the end of the
    // statement stops the loop when the closing bracket is missing, and Expect then reports it.
    if (t == 18 || t == 19 || t == 20) {
      while (p_.Token != CloseParen && p_.Token != EndOfStatement) p_.NextToken();
    } else {
      p_.CheckToken(Number);
      f->TargetLength = 0;
      for (char16_t c : p_.TokenText) {
        // Digits alone are allowed, so 2.5 is error 25. The bound is tested before the
        // multiplication: from 100000000 at most, one more digit gives 1000000009 at most, which
        // fits in 32 bits.
        if (c < u'0' || c > u'9' || f->TargetLength > 100000000) p_.RaiseError(25, p_.TokenText);
        f->TargetLength = f->TargetLength * 10 + (c - u'0');
      }
      p_.NextToken();
    }
    p_.Expect(CloseParen);
  }
  p_.Expect(CloseParen);
  return f;
}

// Reads the required arguments and then optional ones up to the maximum: with 1 and 2, both
// Round(2.5) and Round(2.567, 2) are read. One argument too many stops at its comma, where the
// closing bracket is expected. With a minimum of 0 no brackets are read at all.
void Rules::Arguments(TVlnFunction& f, int minimum, int maximum) {
  if (minimum <= 0) return;
  p_.Expect(OpenParen);
  for (int i = 0; i < minimum; ++i) {
    if (i > 0) p_.Expect(Comma);
    f.AddArgument(Expression());
  }
  while (p_.Token == Comma && static_cast<int>(f.ArgumentCount()) < maximum) {
    p_.NextToken();
    f.AddArgument(Expression());
  }
  p_.Expect(CloseParen);
}

std::unique_ptr<TVlnFunction> Rules::CoreFunction(uint8_t group, uint8_t code, int number) {
  auto f = std::make_unique<TVlnCoreFunction>(group, code);
  // The argument of this function is a bare name. It is stored as a text literal, because reading
  // it as an expression would make it a column.
  if (group == 203 && code == 72) {
    p_.Expect(OpenParen);
    p_.CheckToken(Identifier);
    f->AddArgument(std::make_unique<TVlnExpression>(TVlnSimpleFactor::CreateLiteral(p_.TokenText, 18)));
    p_.NextToken();
    p_.Expect(CloseParen);
    return f;
  }
  const int maximum = VlnResWordParamCountFromText(number);
  Arguments(*f, TVlnCoreFunction::MinimumArguments(group, code, VlnResWordParamCount(number)), maximum);
  return f;
}

std::unique_ptr<TVlnFunction> Rules::UserAggregate(int classId) {
  TVlnClassMemberInfo member;
  const int32_t number = FindMember(classId, "Calculate");
  uint8_t resultType = kSqlTypeUnknown;
  // The type of the aggregate is the result type of the class's Calculate member. If the member is
  // not found the type stays unknown and parsing goes on.
  if (number > 0 && VlnMemberOfChain(classId, number, member)) resultType = VlnSqlColumnTypeOfValue(member.ResultType);
  auto f = std::make_unique<TSqlUserAggregate>(resultType, classId);
  // The brackets may be missing, but once opened they must hold at least one argument.
  if (p_.Token == OpenParen) {
    p_.NextToken();
    f->AddArgument(Expression());
    while (p_.Token == Comma) {
      p_.NextToken();
      f->AddArgument(Expression());
    }
    p_.Expect(CloseParen);
  }
  return f;
}

}  // namespace

// Counts one level for as long as the object lives, so a rule holds it as a local variable and
// gives the level back on return and on an exception alike.
TSqlNesting::TSqlNesting(TSqlParser& parser) : parser_(parser) {
  parser_.NestingPeak = std::max(parser_.NestingPeak, parser_.NestingDepth + 1);
  if (++parser_.NestingDepth > TSqlParser::kMaxNestingDepth) {
    // The destructor does not run for an object whose constructor throws. The depth is cleared
    // instead, and the enclosing objects, which do unwind, leave a depth of 0 alone rather than
    // taking it below zero.
    parser_.NestingDepth = 0;
    parser_.RaiseError(60, std::u16string());
  }
}

TSqlNesting::~TSqlNesting() {
  if (parser_.NestingDepth > 0) --parser_.NestingDepth;
}

// The one entry here that also starts the parser; the others go on from the current token.
std::unique_ptr<TVlnSearchCondition> TSqlParser::ParseSearchCondition(TVlnLocalSession* session) {
  Start(session);
  return ParseCondition();
}

std::unique_ptr<TVlnSearchCondition> TSqlParser::ParseCondition() {
  // A new text starts with the full nesting allowance, whatever an earlier one left behind.
  NestingDepth = 0;
  return Rules(*this).Condition();
}

std::unique_ptr<TVlnExpression> TSqlParser::ParseExpression() {
  NestingDepth = 0;
  return Rules(*this).Expression();
}

// Unlike ParseCondition, this and ReadExpression keep the depth, so conditions and expressions
// inside nested queries count towards the same bound.
std::unique_ptr<TVlnSearchCondition> TSqlParser::ReadCondition() { return Rules(*this).Condition(); }

std::unique_ptr<TVlnExpression> TSqlParser::ReadExpression() { return Rules(*this).Expression(); }

// The rules stop at the first token they cannot use and do not mind what follows, so a caller that
// wants the whole text consumed has to ask here.
void TSqlParser::ExpectEndOfStatement() { CheckToken(SqlToken::EndOfStatement); }
