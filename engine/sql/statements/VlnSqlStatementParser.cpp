// The statement half of the SQL grammar: queries with their set
// operations, select blocks, FROM items and joins, ORDER BY, the
// data-change statements and the data-definition statements.  Conditions
// and expressions come from the expression rules.
//
// Invariants: every rule leaves the parser on the token after what it
// read; a syntax error raises ESqlParser at the current token, and what a
// failing rule built is freed as its owners unwind.  Queries nest through
// sub-queries and parenthesised table expressions; that nesting counts
// against the same bound as the expression rules, so any text ends in a
// result or an error, never in an exhausted stack.
#include <memory>
#include <string>

#include "engine/sql/expressions/VlnSqlParser.h"
#include "engine/sql/statements/VlnSqlQuery.h"
#include "engine/sql/statements/VlnSqlStatements.h"
#include "foundation/hvCodePage.h"

namespace {

using namespace SqlToken;

// These numbers reach callers as ESqlParser::ErrorNumber and choose the message text: 25 and 50
// quote the offending text, 58 has no text to quote. The parser tests compare both number and
// message.
constexpr int16_t kErrorSyntax = 25;
constexpr int16_t kErrorUnknownName = 50;
constexpr int16_t kErrorTableName = 58;
constexpr int16_t kErrorTooManyValues = 150;

// Tokens are UTF-16 while the command model keeps names as ANSI strings, so name texts pass
// through here. Passwords and the language text stay wide and bypass it.
std::string Ansi(const std::u16string& text) { return hvWideToAnsi(text); }

// Recursive descent over the parser's single current token. An object lives for one entry call and
// keeps no parse state of its own: position, nesting depth and errors belong to the TSqlParser.
// Some rules start on their keyword and others just after it, so check where the caller leaves the
// token before reusing one.
class StatementRules {
 public:
  // The session is copied here, so the entry points must set Session on the parser before they
  // build this object.
  explicit StatementRules(TSqlParser& p) : p_(p), session_(p.Session) {}

  std::unique_ptr<TVlnSqlCommand> Statement();
  std::unique_ptr<TVlnSqlQuery> Query();

 private:
  // The two tests differ in the quoted string: 'Order Items' passes IsNameToken but not IsName.
  // Column lists of keys use the stricter one, table names and aliases the wider one.
  bool IsNameToken() const { return p_.Token == Identifier || p_.Token == Name || p_.Token == String; }
  bool IsName() const { return p_.Token == Identifier || p_.Token == Name; }
  std::string NameToken();
  std::string TableName();
  int32_t Integer(int32_t maximum);

  std::unique_ptr<TVlnSqlTableExpression> TableExpression();
  std::unique_ptr<TVlnSqlTableTerm> TableTerm();
  std::unique_ptr<TVlnSqlTablePrimitive> TablePrimitive();
  std::unique_ptr<std::vector<std::string>> Corresponding();
  std::unique_ptr<TVlnSqlSelectExpression> SelectExpression();
  void SelectItem(TVlnSqlSelectExpression& select);
  std::string Alias();
  std::unique_ptr<TVlnSqlTableReference> TableReference();
  std::unique_ptr<TVlnSqlTableReference> JoinTail(std::unique_ptr<TVlnSqlTableReference> left);
  std::unique_ptr<TVlnSqlSortSpecification> SortSpecification();

  std::unique_ptr<TVlnSqlCommand> Insert();
  void InsertValues(TVlnSqlInsertCommand& insert, bool limited);
  std::unique_ptr<TVlnSqlCommand> Update();
  std::unique_ptr<TVlnSqlCommand> Delete();
  std::unique_ptr<TVlnSqlCommand> CreateTable();
  std::unique_ptr<TVlnSqlCommand> AlterTable();
  void TableOptions(TVlnSqlTableDefinitionCommand& command);
  void AlterAction(TVlnSqlAlterTableCommand& alter);
  bool TableElement(TVlnSqlTableDefinitionCommand& command, std::vector<std::unique_ptr<TVlnSqlColumnDefinition>>* columns);
  void Constraint(TVlnSqlTableDefinitionCommand& command, const std::string& name);
  std::unique_ptr<TVlnSqlColumnDefinition> ColumnDefinition();
  void DataType(TVlnSqlColumnDefinition& column);
  std::vector<std::string> NameList();
  uint8_t ReferentialAction();
  std::unique_ptr<TVlnSqlCommand> CreateIndex(bool unique);
  std::unique_ptr<TVlnSqlCommand> CreateFulltextIndex();
  std::unique_ptr<TVlnSqlCommand> UpdateIndex();
  std::unique_ptr<TVlnSqlCommand> Drop();

  // Borrowed from the entry point; reading a rule moves this parser's token forward.
  TSqlParser& p_;
  // Handed on to the commands and select blocks created here. It may be null: the tests parse
  // without a session.
  TVlnLocalSession* session_;
};

// The text has to be copied before NextToken, which replaces TokenText with that of the following
// token.
std::string StatementRules::NameToken() {
  p_.CheckName();
  std::string name = Ansi(p_.TokenText);
  p_.NextToken();
  return name;
}

// Tests the token itself so that a bad table name gets its own error 58 instead of the general
// name error: SELECT * FROM 12 fails with 58 at the 12.
std::string StatementRules::TableName() {
  if (!IsNameToken()) p_.RaiseError(kErrorTableName, std::u16string());
  return NameToken();
}

// A written whole number; anything else is a syntax error at the number.
int32_t StatementRules::Integer(int32_t maximum) {
  p_.CheckToken(Number);
  int64_t value = 0;
  // An empty number text would pass the loop below untouched and come out as 0.
  if (p_.TokenText.empty()) p_.RaiseError(kErrorSyntax, p_.TokenText);
  for (char16_t c : p_.TokenText) {
    if (c < u'0' || c > u'9') p_.RaiseError(kErrorSyntax, p_.TokenText);
    value = value * 10 + (c - u'0');
    // Testing after each digit keeps value small however long the text is. With a maximum of
    // 32767, 99999999999 is refused at its fifth digit, long before int64_t could overflow, and
    // the error still quotes the whole number.
    if (value > maximum) p_.RaiseError(kErrorSyntax, p_.TokenText);
  }
  p_.NextToken();
  return static_cast<int32_t>(value);
}

// ---- statements -------------------------------------------------------------

std::unique_ptr<TVlnSqlCommand> StatementRules::Statement() {
  std::unique_ptr<TVlnSqlCommand> statement;
  // The leading keyword is consumed here and the rules start behind it, with two exceptions:
  // UpdateIndex starts on INDEX or FULLTEXTINDEX, and Query on the first token of the query.
  switch (p_.Token) {
    case Alter:
      p_.NextToken();
      p_.Expect(Table);
      statement = AlterTable();
      break;
    case Create:
      p_.NextToken();
      if (p_.Token == FullTextIndex) {
        p_.NextToken();
        statement = CreateFulltextIndex();
      } else if (p_.Token == Index) {
        p_.NextToken();
        statement = CreateIndex(false);
      } else if (p_.Token == Unique) {
        p_.NextToken();
        p_.Expect(Index);
        statement = CreateIndex(true);
      } else {
        // Whatever is not an index must be a table, so CREATE VIEW v reports that TABLE was
        // expected.
        p_.Expect(Table);
        statement = CreateTable();
      }
      break;
    // The qualification is needed: inside this class a plain Delete finds the member function, not
    // the token. The same holds for Drop, Insert, Update, Corresponding, Constraint and DataType.
    case SqlToken::Delete:
      p_.NextToken();
      statement = Delete();
      break;
    case SqlToken::Drop:
      p_.NextToken();
      statement = Drop();
      break;
    case SqlToken::Insert:
      p_.NextToken();
      statement = Insert();
      break;
    case SqlToken::Update:
      p_.NextToken();
      // The token stays unread because UpdateIndex takes from it which of the two kinds of index
      // is meant.
      statement = (p_.Token == Index || p_.Token == FullTextIndex) ? UpdateIndex() : Update();
      break;
    // Unknown text and empty text end up here as well; TablePrimitive then reports that SELECT was
    // expected.
    default: statement = Query();
  }
  // One semicolon is consumed, which puts the parser on the next statement or on the end of the
  // text. In SELECT * FROM t;; the second semicolon is therefore taken as the start of a statement
  // and fails there.
  if (p_.Token == Semicolon)
    p_.NextToken();
  else
    p_.CheckToken(EndOfStatement);
  return statement;
}

// ---- queries ----------------------------------------------------------------

std::unique_ptr<TVlnSqlQuery> StatementRules::Query() {
  // Must be constructed before the first nested rule runs, so that whatever TableExpression reads
  // is counted on top of this level.
  TSqlNesting nesting(p_);
  auto query = std::make_unique<TVlnSqlQuery>(session_, nullptr, TableExpression());
  // ORDER BY belongs to the whole query and is read after the last set operation. A parenthesised
  // operand is read by TableExpression, not by this rule, so it takes no ORDER BY of its own,
  // whereas a sub-query read through ReadQuery does.
  if (p_.Token == Order) {
    p_.NextToken();
    p_.Expect(By);
    query->SortSpecifications.Add(SortSpecification());
    while (p_.Token == Comma) {
      p_.NextToken();
      query->SortSpecifications.Add(SortSpecification());
    }
  }
  return query;
}

// Three results are told apart: null when CORRESPONDING is absent, an empty list when it has no
// BY, and otherwise the written columns.
std::unique_ptr<std::vector<std::string>> StatementRules::Corresponding() {
  if (p_.Token != SqlToken::Corresponding) return nullptr;
  p_.NextToken();
  // CORRESPONDING without BY pairs every column by name: an empty list.
  if (p_.Token != By) return std::make_unique<std::vector<std::string>>();
  p_.NextToken();
  p_.Expect(OpenParen);
  auto columns = std::make_unique<std::vector<std::string>>();
  for (;;) {
    std::string column = NameToken();
    // A qualifier is read and dropped, as the list holds bare column names: CORRESPONDING BY (t.a,
    // b) gives a and b.
    if (p_.Token == Dot) {
      p_.NextToken();
      column = Ansi(p_.TokenText);
      p_.NextToken();
    }
    columns->push_back(column);
    if (p_.Token != Comma) break;
    p_.NextToken();
  }
  p_.Expect(CloseParen);
  return columns;
}

// Reads a term and, after UNION or EXCEPT, recurses for the remainder, so the operands form a
// chain through Next. INTERSECT binds tighter because TableTerm has consumed it before the
// operator is tested here. For a UNION b EXCEPT c INTERSECT d the first link holds a, the next b,
// and the last the term c with d as its own Next. Each link adds a nesting level, so a chain of
// 500 UNIONs ends in error 60.
std::unique_ptr<TVlnSqlTableExpression> StatementRules::TableExpression() {
  TSqlNesting nesting(p_);
  auto expression = std::make_unique<TVlnSqlTableExpression>(TableTerm());
  if (p_.Token == Union || p_.Token == Except) {
    // Has to be noted before NextToken moves off the operator; false means EXCEPT.
    expression->IsUnion = p_.Token == Union;
    p_.NextToken();
    if (p_.Token == All) {
      expression->All = true;
      p_.NextToken();
    }
    expression->CorrespondingColumns = Corresponding();
    expression->SetNext(TableExpression());
  }
  return expression;
}

// Same chain as in TableExpression, one level of precedence lower down: its operands are
// primitives, so a UNION inside an INTERSECT operand needs parentheses.
std::unique_ptr<TVlnSqlTableTerm> StatementRules::TableTerm() {
  TSqlNesting nesting(p_);
  auto term = std::make_unique<TVlnSqlTableTerm>(TablePrimitive());
  if (p_.Token == Intersect) {
    p_.NextToken();
    if (p_.Token == All) {
      term->All = true;
      p_.NextToken();
    }
    term->CorrespondingColumns = Corresponding();
    term->SetNext(TableTerm());
  }
  return term;
}

// Reads a parenthesised table expression, TABLE with a name, or a select block. It needs no
// nesting count of its own, since the parenthesis recurses through TableExpression, which counts.
std::unique_ptr<TVlnSqlTablePrimitive> StatementRules::TablePrimitive() {
  if (p_.Token == OpenParen) {
    p_.NextToken();
    auto primitive = std::make_unique<TVlnSqlTableSimplePrimitive>();
    primitive->SetTableExpression(TableExpression());
    p_.Expect(CloseParen);
    return primitive;
  }
  if (p_.Token == Table) {
    p_.NextToken();
    auto primitive = std::make_unique<TVlnSqlTableSimplePrimitive>(Ansi(p_.TokenText));
    p_.NextToken();
    return primitive;
  }
  // As the last of the three forms this check also words the error for a text that starts no known
  // statement.
  p_.CheckToken(Select);
  return SelectExpression();
}

std::unique_ptr<TVlnSqlSelectExpression> StatementRules::SelectExpression() {
  // The token is still SELECT here, as TablePrimitive has checked but not consumed it.
  p_.NextToken();
  auto select = std::make_unique<TVlnSqlSelectExpression>(session_);
  if (p_.Token == Top) {
    p_.NextToken();
    p_.CheckToken(Number);
    for (char16_t c : p_.TokenText)
      if (c < u'0' || c > u'9') p_.RaiseError(kErrorSyntax, std::u16string(1, char16_t(2)));
    // Nine digits bound the number at 999999999, which fits int32_t, so the conversion below
    // cannot overflow. The loop before has already refused signs and fractions such as 2.5.
    if (p_.TokenText.size() > 9) p_.RaiseError(kErrorSyntax, std::u16string(1, char16_t(2)));
    select->Top = static_cast<int32_t>(std::stol(Ansi(p_.TokenText)));
    p_.NextToken();
  }
  if (p_.Token == Distinct) {
    select->Distinct = true;
    p_.NextToken();
  }
  // A lone asterisk is an element with neither qualifier nor expression, and it makes up the whole
  // list: in SELECT *, a the comma fails where FROM is expected.
  if (p_.Token == Asterisk) {
    p_.NextToken();
    select->AddElement(std::make_unique<TVlnSqlSelectElement>(std::string(), nullptr));
  } else {
    SelectItem(*select);
    while (p_.Token == Comma) {
      p_.NextToken();
      SelectItem(*select);
    }
  }
  p_.Expect(From);
  select->FromList.Add(TableReference());
  while (p_.Token == Comma) {
    p_.NextToken();
    select->FromList.Add(TableReference());
  }
  if (p_.Token == Where) {
    p_.NextToken();
    select->SetWhere(p_.ReadCondition());
  }
  if (p_.Token == Group) {
    p_.NextToken();
    p_.Expect(By);
    select->AddGroupBy(p_.ReadExpression());
    while (p_.Token == Comma) {
      p_.NextToken();
      select->AddGroupBy(p_.ReadExpression());
    }
    // RASTER is read inside the GROUP BY branch, so it cannot stand without grouping, and FROM, TO
    // and STEP must all follow in this order.
    if (p_.Token == Raster) {
      p_.NextToken();
      p_.Expect(From);
      select->RasterFrom = p_.ReadExpression();
      p_.Expect(To);
      select->RasterTo = p_.ReadExpression();
      p_.Expect(Step);
      select->RasterStep = p_.ReadExpression();
    }
  }
  // Tested outside the GROUP BY branch, so HAVING is read without grouping too.
  if (p_.Token == Having) {
    p_.NextToken();
    select->SetHaving(p_.ReadCondition());
  }
  return select;
}

// Telling t.* from t.a takes three tokens, so the rule saves the parser state, looks ahead and
// goes back unless it found the asterisk. For t.a it returns to t, and the expression rule then
// reads the qualified column from its start.
void StatementRules::SelectItem(TVlnSqlSelectExpression& select) {
  std::unique_ptr<TVlnSqlSelectElement> element;
  if (IsNameToken()) {
    p_.SaveState();
    // A copy, since the NextToken calls below overwrite TokenText.
    const std::u16string qualifier = p_.TokenText;
    p_.NextToken();
    if (p_.Token == Dot) {
      p_.NextToken();
      if (p_.Token == Asterisk) {
        p_.NextToken();
        element = std::make_unique<TVlnSqlSelectElement>(Ansi(qualifier), nullptr);
      }
    }
    if (!element) p_.RestoreState();
  }
  if (!element) element = std::make_unique<TVlnSqlSelectElement>(std::string(), p_.ReadExpression());
  // Taken before the move: moving the unique_ptr leaves the object at its address, so the
  // reference still names the element once select owns it and SetAlias can find it.
  TVlnSqlSelectElement& added = *element;
  select.AddElement(std::move(element));
  // After AS a bracketed or quoted alias is accepted too; without AS it must be a plain
  // identifier. That is why b AS [y z] keeps its AS when rendered while a AS x becomes a x.
  if (p_.Token == As) {
    p_.NextToken();
    select.SetAlias(Alias(), added);
  } else if (p_.Token == Identifier) {
    select.SetAlias(Alias(), added);
  }
}

// An alias may have several parts, as in p.q, which are joined with dots into one string. A part
// that is no name, as in x.1, fails with error 50 quoting it.
std::string StatementRules::Alias() {
  std::string alias = NameToken();
  while (p_.Token == Dot) {
    p_.NextToken();
    if (!IsNameToken()) p_.RaiseError(kErrorUnknownName, p_.TokenText);
    alias += "." + NameToken();
  }
  return alias;
}

// Reads a table or a parenthesised reference and then the joins that follow either of them.
// Parentheses leave no trace in the model beyond the shape of the tree: (a x) JOIN b gives the
// same tree as a x JOIN b.
std::unique_ptr<TVlnSqlTableReference> StatementRules::TableReference() {
  TSqlNesting nesting(p_);
  std::unique_ptr<TVlnSqlTableReference> reference;
  if (p_.Token == OpenParen) {
    p_.NextToken();
    reference = TableReference();
    p_.Expect(CloseParen);
  } else {
    reference = std::make_unique<TVlnSqlTableReference>(TableName());
    if (p_.Token == As) p_.NextToken();
    // Without a written alias the table name stands in, so a named table has a correlation name in
    // both cases.
    reference->Alias = IsNameToken() ? NameToken() : reference->TableName;
  }
  return JoinTail(std::move(reference));
}

// Folds the joins into a tree leaning to the left. The right operand is read by TableReference,
// which runs this loop itself and returns at ON. For a JOIN b ON p LEFT JOIN c ON q the first pass
// makes (a, b), the second ((a, b), c). In a JOIN b JOIN c ON p ON q the inner call meets the
// second JOIN before an ON, so b and c are joined first.
std::unique_ptr<TVlnSqlTableReference> StatementRules::JoinTail(std::unique_ptr<TVlnSqlTableReference> left) {
  for (;;) {
    uint8_t kind;
    switch (p_.Token) {
      case Inner: kind = SqlJoin::Inner; p_.NextToken(); break;
      // A bare JOIN is an inner join. It is not consumed here because the Expect below reads it
      // for all kinds.
      case Join: kind = SqlJoin::Inner; break;
      case SqlToken::Left: kind = SqlJoin::LeftOuter; p_.NextToken(); break;
      case SqlToken::Right: kind = SqlJoin::RightOuter; p_.NextToken(); break;
      case Full: kind = SqlJoin::FullOuter; p_.NextToken(); break;
      default: return left;
    }
    // OUTER is optional for left, right and full joins; after INNER it is left in place and fails
    // the next Expect.
    if (kind != SqlJoin::Inner && p_.Token == Outer) p_.NextToken();
    p_.Expect(Join);
    std::unique_ptr<TVlnSqlTableReference> right = TableReference();
    p_.Expect(On);
    std::unique_ptr<TVlnSearchCondition> on = p_.ReadCondition();
    on->Flatten();
    // The old tree is moved into the new node before the assignment replaces left, so nothing of
    // it is lost.
    left = std::make_unique<TVlnSqlTableReference>(kind, std::move(left), std::move(right), std::move(on));
  }
}

// Shared by ORDER BY and the column list of CREATE INDEX. The first token's text is taken whatever
// its kind, which lets ORDER BY 2 name a column by position.
std::unique_ptr<TVlnSqlSortSpecification> StatementRules::SortSpecification() {
  auto sort = std::make_unique<TVlnSqlSortSpecification>();
  sort->Name = Ansi(p_.TokenText);
  p_.NextToken();
  if (p_.Token == Dot) {
    p_.NextToken();
    // Measured before the column is appended: for t.a it is 1, and the part before the dot can be
    // cut out of or exchanged in Name later on.
    sort->QualifierLength = sort->Name.size();
    sort->Name += "." + Ansi(p_.TokenText);
    p_.NextToken();
  }
  if (p_.Token == Desc) {
    sort->Ascending = false;
    p_.NextToken();
  }
  // Read after DESC as well and then without effect: a DESC ASC stays descending.
  if (p_.Token == Asc) p_.NextToken();
  return sort;
}

// ---- data change ------------------------------------------------------------

std::unique_ptr<TVlnSqlCommand> StatementRules::Insert() {
  p_.Expect(Into);
  auto insert = std::make_unique<TVlnSqlInsertCommand>(session_);
  insert->TableName = TableName();
  // A parenthesis right after the table name opens the column list. A parenthesised query can
  // follow that list, as in INSERT INTO t (a) (SELECT b FROM u).
  const bool listed = p_.Token == OpenParen;
  if (listed) {
    p_.NextToken();
    for (;;) {
      // Columns go through the expression rule so that qualified names are read too; the test
      // behind it turns away anything but a simple column.
      std::unique_ptr<TVlnExpression> column = p_.ReadExpression();
      if (!column->IsSimpleColumn()) p_.CheckToken(Name);
      insert->AddColumn(std::move(column));
      if (p_.Token != Comma) break;
      p_.NextToken();
    }
    p_.Expect(CloseParen);
  }
  // VALUES may be followed by a value list, by a query, or, when columns were listed, by nothing:
  // INSERT INTO t (a) VALUES is a complete statement without values.
  if (p_.Token == Values) {
    p_.NextToken();
    if (p_.Token == OpenParen)
      InsertValues(*insert, listed);
    else if (p_.Token == Select || p_.Token == Table)
      insert->Query = Query();
    else if (!listed)
      p_.CheckToken(OpenParen);
  } else if (p_.Token == Select || p_.Token == Table || p_.Token == OpenParen) {
    insert->Query = Query();
  } else if (listed) {
    // The two errors differ in the token they ask for: after a column list VALUES is missing,
    // without one a parenthesis could still have come.
    p_.CheckToken(Values);
  } else {
    p_.CheckToken(OpenParen);
  }
  return insert;
}

// With limited set there may be fewer values than columns but not more. Without a column list the
// number is left open.
void StatementRules::InsertValues(TVlnSqlInsertCommand& insert, bool limited) {
  p_.Expect(OpenParen);
  for (;;) {
    if (limited && insert.GetValueCount() >= insert.GetColumnCount()) p_.RaiseError(kErrorTooManyValues, p_.TokenText);
    insert.AddValue(p_.ReadExpression());
    if (p_.Token != Comma) break;
    // Checked before the comma is consumed, so the error points at the comma that starts the
    // surplus: (a, b) VALUES (1, 2, 3) fails at the second comma of the values.
    if (limited && insert.GetValueCount() >= insert.GetColumnCount()) p_.RaiseError(kErrorTooManyValues, p_.TokenText);
    p_.NextToken();
  }
  p_.Expect(CloseParen);
}

std::unique_ptr<TVlnSqlCommand> StatementRules::Update() {
  auto update = std::make_unique<TVlnSqlUpdateCommand>(session_);
  update->TableName = TableName();
  p_.Expect(Set);
  // Columns and values are added in pairs, so equal positions in the two lists belong together.
  // The expression rule stops at the equals sign, which leaves it for the Expect between the two.
  for (;;) {
    std::unique_ptr<TVlnExpression> column = p_.ReadExpression();
    if (!column->IsSimpleColumn()) p_.CheckToken(Name);
    update->AddColumn(std::move(column));
    p_.Expect(Equal);
    update->AddValue(p_.ReadExpression());
    if (p_.Token != Comma) break;
    p_.NextToken();
  }
  if (p_.Token == Where) {
    p_.NextToken();
    update->Where = p_.ReadCondition();
  }
  return update;
}

std::unique_ptr<TVlnSqlCommand> StatementRules::Delete() {
  p_.Expect(From);
  auto command = std::make_unique<TVlnSqlDeleteCommand>(session_);
  command->TableName = TableName();
  if (p_.Token == Where) {
    p_.NextToken();
    command->Where = p_.ReadCondition();
  }
  return command;
}

// ---- data definition --------------------------------------------------------

std::unique_ptr<TVlnSqlCommand> StatementRules::CreateTable() {
  auto create = std::make_unique<TVlnSqlCreateTableCommand>(session_);
  create->TableName = TableName();
  TableOptions(*create);
  p_.Expect(OpenParen);
  // Testing for the closing parenthesis on each pass admits both an empty table, t (), and a comma
  // before the end, (a INTEGER,).
  while (p_.Token != CloseParen) {
    TableElement(*create, &create->Columns);
    if (p_.Token != Comma) break;
    p_.NextToken();
  }
  p_.Expect(CloseParen);
  return create;
}

// Shared by CREATE TABLE and ALTER TABLE. The options may come in any order and repeat, the last
// one winning: LEVEL 7 LANGUAGE 'ANSI' LEVEL 5 gives level 5.
void StatementRules::TableOptions(TVlnSqlTableDefinitionCommand& command) {
  // Remembers that PASSWORD was written, which the text alone would not show if it is empty.
  bool password = false;
  for (;;) {
    if (p_.Token == Level) {
      p_.NextToken();
      command.Level = static_cast<int16_t>(Integer(32767));
    } else if (p_.Token == Encryption) {
      p_.NextToken();
      if (p_.Token != String) p_.CheckToken(Identifier);
      const int code = VlnSqlEncryptionCode(p_.TokenText);
      if (code < 0) p_.RaiseError(kErrorUnknownName, p_.TokenText);
      command.EncryptionMethod = static_cast<uint8_t>(code);
      // Keeps a written ENCRYPTION None apart from an omitted one; the first is rendered again.
      command.EncryptionGiven = true;
      p_.NextToken();
    } else if (p_.Token == Password) {
      p_.NextToken();
      p_.CheckToken(String);
      command.Password = p_.TokenText;
      password = true;
      p_.NextToken();
    } else if (p_.Token == SqlToken::Language) {
      p_.NextToken();
      p_.CheckToken(String);
      command.Language = p_.TokenText;
      p_.NextToken();
    } else {
      break;
    }
  }
  // These checks wait for the end of the loop because either option may come first. The loop stops
  // on a token that is none of the options, so CheckToken is sure to raise here, naming the
  // missing half of the pair.
  if (command.EncryptionMethod >= SqlEncryption::Protection && !password) p_.CheckToken(Password);
  if (password && command.EncryptionMethod < SqlEncryption::Protection) p_.CheckToken(Encryption);
}

// A column definition when the token is a name (added to columns), else a
// constraint.
bool StatementRules::TableElement(TVlnSqlTableDefinitionCommand& command,
                                  std::vector<std::unique_ptr<TVlnSqlColumnDefinition>>* columns) {
  // ALTER TABLE passes no column list and reads its columns itself, so for it this rule reads
  // constraints alone.
  if (IsName() && columns) {
    columns->push_back(ColumnDefinition());
    return true;
  }
  std::string name;
  if (p_.Token == SqlToken::Constraint) {
    p_.NextToken();
    name = NameToken();
    switch (p_.Token) {
      case Check: case Foreign: case Primary: case Unique: break;
      // Raises here so that CONSTRAINT c a reports PRIMARY as expected instead of the identifier
      // that the Constraint rule would ask for.
      default: p_.CheckToken(Primary);
    }
  }
  Constraint(command, name);
  return false;
}

// Starts on the keyword of the constraint; name is empty if none was written. Each definition is
// held by a unique_ptr until it is complete, so an error halfway frees it, and is then handed to
// the command.
void StatementRules::Constraint(TVlnSqlTableDefinitionCommand& command, const std::string& name) {
  switch (p_.Token) {
    case Check: {
      p_.NextToken();
      p_.Expect(OpenParen);
      auto check = std::make_unique<TVlnSqlCheckConstraint>(name);
      check->SetCondition(p_.ReadCondition());
      p_.Expect(CloseParen);
      command.AddCheckConstraint(std::move(check));
      return;
    }
    case Foreign: {
      p_.NextToken();
      p_.Expect(Key);
      auto key = std::make_unique<TVlnForeignKeyDef>(name);
      for (const std::string& c : NameList()) key->AddField(c);
      p_.Expect(References);
      p_.CheckName();
      // A quoted string passes for table names elsewhere but not for the parent table of a foreign
      // key.
      if (p_.Token == String) p_.CheckToken(Name);
      key->SetParentTable(NameToken());
      // The parent's columns may be omitted, and the definition then lists none.
      if (p_.Token == OpenParen)
        for (const std::string& c : NameList()) key->AddParentField(c);
      while (p_.Token == On) {
        p_.NextToken();
        if (p_.Token == SqlToken::Delete) {
          p_.NextToken();
          key->SetDeleteAction(ReferentialAction());
        } else if (p_.Token == SqlToken::Update) {
          p_.NextToken();
          key->SetUpdateAction(ReferentialAction());
        } else {
          p_.CheckToken(SqlToken::Delete);
        }
      }
      command.AddForeignKey(key.release());
      return;
    }
    case Primary:
    case Unique: {
      // Read before the keyword is consumed. 1 marks a primary key and 0 a unique one, and PRIMARY
      // alone must be followed by KEY.
      const uint8_t kind = p_.Token == Primary ? 1 : 0;
      p_.NextToken();
      if (kind == 1) p_.Expect(Key);
      auto key = std::make_unique<TVlnCandidateKeyDef>(name, std::string(), kind);
      for (const std::string& c : NameList()) key->AddField(c);
      command.AddCandidateKey(key.release());
      return;
    }
    default: p_.CheckToken(Identifier);
  }
}

// Starts behind ON DELETE or ON UPDATE and knows CASCADE and NO ACTION. Others, such as SET NULL,
// fail with CASCADE expected; the last return is not reached, since the token cannot be CASCADE
// there.
uint8_t StatementRules::ReferentialAction() {
  if (p_.Token == Cascade) {
    p_.NextToken();
    return TVlnForeignKeyDef::Cascade;
  }
  if (p_.Token == No) {
    p_.NextToken();
    p_.Expect(Action);
    return TVlnForeignKeyDef::NoAction;
  }
  p_.CheckToken(Cascade);
  return TVlnForeignKeyDef::NoAction;
}

// Reads the parentheses too and wants at least one name, plain or bracketed; a quoted string is
// refused.
std::vector<std::string> StatementRules::NameList() {
  p_.Expect(OpenParen);
  std::vector<std::string> names;
  for (;;) {
    if (!IsName()) p_.CheckToken(Identifier);
    names.push_back(NameToken());
    if (p_.Token != Comma) break;
    p_.NextToken();
  }
  p_.Expect(CloseParen);
  return names;
}

std::unique_ptr<TVlnSqlColumnDefinition> StatementRules::ColumnDefinition() {
  const std::string name = NameToken();
  auto column = std::make_unique<TVlnSqlColumnDefinition>(name, 0);
  // DataType also reads NOT NULL or UNIQUE, so these come before DEFAULT in a column definition.
  DataType(*column);
  if (p_.Token == Default) {
    p_.NextToken();
    column->SetDefault(p_.ReadExpression());
  }
  return column;
}

void StatementRules::DataType(TVlnSqlColumnDefinition& column) {
  // Type names are ordinary identifiers looked up in a table. A token of another kind is reported
  // as a missing identifier, an unknown word such as TEXT as a missing data type.
  p_.CheckToken(Identifier);
  const uint8_t type = TSqlParser::FindTypeName(p_.TokenText);
  if (!type) p_.CheckToken(SqlToken::DataType);
  column.SqlType = type;
  p_.NextToken();
  switch (type) {
    case 4:  // DECIMAL, DOUBLE, FLOAT, REAL
    case 7:  // TIME
      // Starts from the default, 4 for type 4 and 3 for TIME, and replaces it with a usable number
      // alone. DOUBLE PRECISION (2) gives 2; TIME(7) lies outside 2 to 4 and stays at 3.
      column.Precision = type == 4 ? 4 : 3;
      if (p_.Token == Precision) p_.NextToken();
      if (p_.Token == OpenParen) {
        p_.NextToken();
        p_.CheckToken(Number);
        const std::u16string& text = p_.TokenText;
        const bool digits = !text.empty() && text.size() <= 9 &&
                            text.find_first_not_of(u"0123456789") == std::u16string::npos;
        const int32_t value = digits ? std::stoi(Ansi(text)) : -1;
        if (type == 4 && digits) column.Precision = value;
        if (type == 7 && value >= 2 && value <= 4) column.Precision = value;
        p_.NextToken();
        p_.Expect(CloseParen);
      }
      break;
    case 5: case 6: case 14: case 15:  // CHAR, VARCHAR, WCHAR, VARWCHAR
      // The length is mandatory: CHAR without a parenthesis is an error.
      p_.Expect(OpenParen);
      column.Length = Integer(100000000);
      p_.Expect(CloseParen);
      break;
    case 11:  // AUTOINC
      column.Precision = 1;
      if (p_.Token == OpenParen) {
        p_.NextToken();
        {
          // Accepts AUTOINC(5), AUTOINC('text') and AUTOINC('text', 3). The text goes to TypeText
          // and the number to Precision, which stays 1 if none is written.
          if (p_.Token != Number) p_.CheckToken(String);
          if (p_.Token == String) {
            column.TypeText = Ansi(p_.TokenText);
            p_.NextToken();
            if (p_.Token == Comma) p_.NextToken();
            if (p_.Token != CloseParen) p_.CheckToken(Number);
          }
          if (p_.Token == Number) {
            const std::u16string& text = p_.TokenText;
            if (!text.empty() && text.size() <= 9 && text.find_first_not_of(u"0123456789") == std::u16string::npos)
              column.Precision = std::stoi(Ansi(text));
            p_.NextToken();
          }
        }
        p_.Expect(CloseParen);
      }
      break;
    case 18: case 19:  // LINK, RELATION
      p_.Expect(OpenParen);
      if (!IsName()) p_.CheckToken(Identifier);
      column.TypeText = NameToken();
      p_.Expect(CloseParen);
      break;
    case 20: {  // ENUM
      p_.Expect(OpenParen);
      std::string names;
      // Commas between the names are optional: ENUM(rot gruen, blau) yields rot,gruen,blau.
      while (IsName()) {
        names += (names.empty() ? "" : ",") + NameToken();
        if (p_.Token == Comma) p_.NextToken();
      }
      column.TypeText = names;
      p_.Expect(CloseParen);
      break;
    }
    default: break;
  }
  // The default is reversed for AUTOINC: its flag is false unless UNIQUE follows, while for the
  // other types it is true unless NOT NULL follows.
  if (type == 11) {
    column.NullFlag = false;
    if (p_.Token == Unique) {
      column.NullFlag = true;
      p_.NextToken();
    }
  } else {
    column.NullFlag = true;
    if (p_.Token == Not) {
      p_.NextToken();
      p_.Expect(Null);
      column.NullFlag = false;
    }
  }
}

std::unique_ptr<TVlnSqlCommand> StatementRules::AlterTable() {
  auto alter = std::make_unique<TVlnSqlAlterTableCommand>(session_);
  // Takes the token's text without asking for a name, so a table may be given by number, as in
  // ALTER TABLE 12.
  alter->TableName = Ansi(p_.TokenText);
  p_.NextToken();
  TableOptions(*alter);
  while (p_.Token == Add || p_.Token == SqlToken::Drop || p_.Token == Modify || p_.Token == Rename)
    AlterAction(*alter);
  return alter;
}

// A column change adds one entry to the old names and one to the new columns, which keeps the two
// lists in step. ADD has an empty old name, DROP a null column, MODIFY the same name twice, and
// RENAME a new column of type 0.
void StatementRules::AlterAction(TVlnSqlAlterTableCommand& alter) {
  const uint8_t action = p_.Token;
  p_.NextToken();
  switch (action) {
    case Add:
      if (p_.Token == SqlToken::Constraint) {
        TableElement(alter, nullptr);
      } else {
        if (p_.Token == SqlToken::Column) p_.NextToken();
        if (IsNameToken()) {
          alter.AddOldColumnName(std::string());
          alter.AddColumn(ColumnDefinition());
        } else {
          TableElement(alter, nullptr);
        }
      }
      break;
    case SqlToken::Drop:
      if (p_.Token == SqlToken::Constraint) {
        p_.NextToken();
        alter.AddDroppedConstraint(NameToken());
      } else {
        if (p_.Token == SqlToken::Column) p_.NextToken();
        alter.AddOldColumnName(NameToken());
        alter.AddColumn(nullptr);
      }
      break;
    case Modify: {
      if (p_.Token == SqlToken::Column) p_.NextToken();
      std::unique_ptr<TVlnSqlColumnDefinition> column = ColumnDefinition();
      // The name must be read before the next line moves the column away.
      alter.AddOldColumnName(column->Name);
      alter.AddColumn(std::move(column));
      break;
    }
    default: {  // RENAME
      if (p_.Token == SqlToken::Column) p_.NextToken();
      const std::string oldName = NameToken();
      p_.Expect(To);
      alter.AddOldColumnName(oldName);
      alter.AddColumn(std::make_unique<TVlnSqlColumnDefinition>(NameToken(), 0));
      if (p_.Token == Comma) p_.NextToken();
      return;
    }
  }
  // The token after ADD, DROP and MODIFY separates whatever it is; the end
  // of the statement is left for the statement rule.
  if (p_.Token == Semicolon || p_.Token == EndOfStatement) return;
  p_.NextToken();
  if (p_.Token == Comma) p_.NextToken();
}

std::unique_ptr<TVlnSqlCommand> StatementRules::CreateIndex(bool unique) {
  auto create = std::make_unique<TVlnSqlCreateIndexCommand>(session_);
  create->Unique = unique;
  create->IndexName = NameToken();
  p_.Expect(On);
  create->TableName = NameToken();
  p_.Expect(OpenParen);
  // The loop runs on names rather than commas, so (a b [c d]) lists three columns. Going through
  // SortSpecification allows DESC on a column.
  while (IsNameToken()) {
    create->AddColumn(SortSpecification());
    if (p_.Token == Comma) p_.NextToken();
  }
  p_.Expect(CloseParen);
  return create;
}

std::unique_ptr<TVlnSqlCommand> StatementRules::CreateFulltextIndex() {
  auto create = std::make_unique<TVlnSqlCreateFulltextIndexCommand>(session_);
  create->IndexName = NameToken();
  p_.Expect(On);
  create->TableName = NameToken();
  p_.Expect(OpenParen);
  // Stricter than CREATE INDEX: commas are required and the columns must be plain identifiers, but
  // the list may be empty.
  if (p_.Token != CloseParen) {
    for (;;) {
      p_.CheckToken(Identifier);
      create->Columns.push_back(NameToken());
      if (p_.Token != Comma) break;
      p_.NextToken();
    }
  }
  p_.Expect(CloseParen);
  p_.Expect(Dictionary);
  p_.CheckToken(Identifier);
  create->Dictionary = NameToken();
  // CREATE and UPDATE are each optional, but if both are written they must come in this order.
  if (p_.Token == Create) {
    create->CreateFlag = true;
    p_.NextToken();
  }
  if (p_.Token == SqlToken::Update) {
    create->UpdateFlag = true;
    p_.NextToken();
  }
  return create;
}

std::unique_ptr<TVlnSqlCommand> StatementRules::UpdateIndex() {
  auto update = std::make_unique<TVlnSqlUpdateIndexCommand>(session_);
  // The caller leaves the parser on INDEX or FULLTEXTINDEX, which has to be read before it is
  // consumed.
  update->IsFulltext = p_.Token == FullTextIndex;
  p_.NextToken();
  update->TableName = TableName();
  p_.Expect(Dot);
  if (p_.Token == Asterisk) {
    update->IndexName = "*";
    p_.NextToken();
  } else {
    update->IndexName = NameToken();
  }
  return update;
}

std::unique_ptr<TVlnSqlCommand> StatementRules::Drop() {
  auto drop = std::make_unique<TVlnSqlDropCommand>(session_);
  // Both kinds of index are dropped by the same command and are not told apart: DROP FULLTEXTINDEX
  // t.i renders as DROP INDEX t.i.
  if (p_.Token == Index || p_.Token == FullTextIndex) {
    p_.NextToken();
    drop->TableName = TableName();
    p_.Expect(Dot);
    drop->IndexName = NameToken();
  } else {
    p_.Expect(Table);
    drop->TableName = TableName();
  }
  return drop;
}

}  // namespace

// Starts reading SourceText, so that has to be set before. An empty text is an error here, not a
// null result.
std::unique_ptr<TVlnSqlCommand> TSqlParser::ParseFirstStatement(TVlnLocalSession* session) {
  Start(session);
  NestingDepth = 0;
  return StatementRules(*this).Statement();
}

// Continues on the token the previous statement left behind, so it must follow
// ParseFirstStatement. Null means that the text is used up; callers loop until then.
std::unique_ptr<TVlnSqlCommand> TSqlParser::ParseNextStatement(TVlnLocalSession* session) {
  Session = session;
  if (Token == SqlToken::EndOfStatement) return nullptr;
  NestingDepth = 0;
  return StatementRules(*this).Statement();
}

// Reads from the current token and does not check what follows the query; that is up to the
// caller.
std::unique_ptr<TVlnSqlQuery> TSqlParser::ParseQuery(TVlnLocalSession* session) {
  Session = session;
  NestingDepth = 0;
  return StatementRules(*this).Query();
}

// Leaves NestingDepth as it is, unlike the entry points above. A query read in the middle of
// another therefore goes on counting from the level reached, and resetting it here would defeat
// the bound.
std::unique_ptr<TVlnSqlQuery> TSqlParser::ReadQuery() { return StatementRules(*this).Query(); }
