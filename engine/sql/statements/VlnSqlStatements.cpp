// Data-change and data-definition statements: SQL text, binding of INSERT,
// UPDATE and DELETE, value transfer, and the column descriptions, check
// definitions and index texts the table services take.
#include "engine/sql/statements/VlnSqlStatements.h"

#include <algorithm>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnCalculation.h"
#include "engine/relations/relation/VlnFields.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/sql/expressions/VlnSqlCalculation.h"
#include "engine/sql/expressions/VlnSqlFunctions.h"
#include "engine/sql/expressions/VlnSqlKeywords.h"
#include "engine/sql/expressions/VlnSqlParser.h"
#include "engine/sql/expressions/VlnSqlValues.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"

namespace {

// Turns parsed INSERT, UPDATE, DELETE and definition commands back into SQL text and supplies what
// the engine needs to carry them out. For INSERT and UPDATE, PrepareExpressions binds columns and
// values, and Transfer then works out the values of a row before it writes any of them into the
// accessor's record buffer. Simple whole-number assignments take a shorter way there, which
// Resolve finds once and ReadWhole checks again for each row. Definition commands fill
// fixed-layout column records and build check definitions and index texts. The text methods share
// the small quoting and joining helpers at the top.
std::u16string Wide(const std::string& text) { return hvAnsiToWide(text); }
// Narrower integers widen to int64_t in the call, so a byte is printed as digits and not as a
// character.
std::u16string Wide(int64_t value) { return hvAsciiToWide(std::to_string(value)); }

// An apostrophe inside the text is doubled so that it does not end the literal: O'Neil becomes
// 'O''Neil'.
std::u16string Quoted(const std::u16string& text) {
  std::u16string out = u"'";
  for (char16_t c : text) out += c == u'\'' ? u"''" : std::u16string(1, c);
  return out + u"'";
}

// The items must be std::u16string, since the separator is a plain pointer and needs a string to
// be added to. An empty list gives an empty text.
template <typename List>
std::u16string Joined(const List& items) {
  std::u16string text;
  for (size_t i = 0; i < items.size(); ++i) text += (i ? u", " : u"") + items[i];
  return text;
}

std::u16string NameList(const std::vector<std::string>& names) {
  std::vector<std::u16string> parts;
  for (const std::string& n : names) parts.push_back(VlnSqlName(n));
  return u"(" + Joined(parts) + u")";
}

std::u16string ExpressionList(const std::vector<std::unique_ptr<TVlnExpression>>& list) {
  std::vector<std::u16string> parts;
  for (const auto& e : list) parts.push_back(e->GetSqlText());
  return u"(" + Joined(parts) + u")";
}

// Prepares each column, lends it to its value, then prepares the value.
void PrepareAssignments(std::vector<std::unique_ptr<TVlnExpression>>& columns,
                        std::vector<std::unique_ptr<TVlnExpression>>& values, TVlnSqlBinding& binding) {
  // Stops at the shorter list without an error; a shortage of values is reported later by
  // Transfer.
  for (size_t i = 0; i < columns.size() && i < values.size(); ++i) {
    columns[i]->Prepare(binding);
    auto* column = dynamic_cast<TVlnSimpleFactor*>(columns[i]->LoneFactor());
    auto* value = dynamic_cast<TVlnSimpleFactor*>(values[i]->LoneFactor());
    // The column must already be prepared, because the value takes over what was bound there. If
    // either side is anything but a single simple factor, nothing is lent and the value is
    // prepared on its own.
    if (column && value) value->BorrowColumn(*column);
    values[i]->Prepare(binding);
  }
}

}  // namespace

// Compares without regard to case and answers -1 for an unknown name. CLASSIC and FAST share code
// 3, AES and RIJNDAEL code 6, so a code does not tell which of the two names was written.
int VlnSqlEncryptionCode(const std::u16string& name) {
  static const struct {
    const char* name;
    uint8_t code;
  } kMethods[] = {{"DEFAULT", 0}, {"NONE", 1}, {"PROTECTION", 2}, {"CLASSIC", 3},
                  {"FAST", 3},    {"BLOWFISH", 5}, {"AES", 6},    {"RIJNDAEL", 6}};
  std::string upper;
  for (char16_t c : name) {
    // Refused before the cast to char, which would cut off the high byte: U+0141 would otherwise
    // pass as the letter A.
    if (c > 127) return -1;
    upper += static_cast<char>(c >= u'a' && c <= u'z' ? c - 32 : c);
  }
  for (const auto& m : kMethods)
    if (upper == m.name) return m.code;
  return -1;
}

// ---- assignments ---------------------------------------------------------------

namespace {

// The largest int32_t value, 2147483647.
constexpr int64_t kWholeLimit = 0x7FFFFFFF;

// The column value is a plain column of the row; the literal's converted
// value stands for the whole-number part.
const TVlnSimpleFactor* PlainColumnOf(const TVlnTerm& term) {
  if (term.Factors.size() != 1) return nullptr;
  const auto* factor = dynamic_cast<const TVlnSimpleFactor*>(term.Factors[0].get());
  // An accessor and a positive column number mean that the factor is bound to a field of a record.
  // Only then can ReadWhole fetch the stored integer without evaluating the expression.
  if (!factor || factor->Kind != SqlFactorKind::Column || factor->Sign == 1 || !factor->Accessor ||
      factor->ColumnNumber <= 0)
    return nullptr;
  return factor;
}

// Evaluates the literal once, ahead of any row; number is set only when the answer is true.
bool WholeLiteralOf(TVlnTerm& term, int64_t& number) {
  if (term.Factors.size() != 1) return false;
  auto* factor = dynamic_cast<TVlnSimpleFactor*>(term.Factors[0].get());
  if (!factor || factor->Kind != SqlFactorKind::Literal) return false;
  TVlnVariant value;
  TVlnSqlPosition position = kSqlNoPosition;
  factor->Evaluate(value, position);
  // The range is symmetric, leaving out -2147483648, so that Resolve can negate the number and
  // stay within the same limits.
  if (value.VType != ValueType::Integer || value.Num < -kWholeLimit || value.Num > kWholeLimit) return false;
  number = value.Num;
  return true;
}

// A missing definition counts as no. Columns of other types, whole-number ones included, go
// through the general evaluation.
bool IsWholeNumberColumn(const TVlnColumnDef* def) { return def && def->ColumnType == kTypeLongInt; }

}  // namespace

// Looks for assignments of the form column, or column plus or minus a whole literal, within one
// record. For n = n - 5 the target gets n's column number as wholeSource and -5 as wholeAdded;
// targets that do not fit are left to Evaluate. There must be at least as many values as columns,
// which Transfer checks first.
void TVlnSqlAssignments::Resolve(std::vector<std::unique_ptr<TVlnExpression>>& columns,
                                 std::vector<std::unique_ptr<TVlnExpression>>& values) {
  targets_.assign(columns.size(), Target());
  for (size_t i = 0; i < columns.size(); ++i) {
    Target& target = targets_[i];
    // Transfer later compares this pointer to notice that the expressions have been exchanged.
    target.factor = columns[i]->LoneFactor();
    target.bound = dynamic_cast<TVlnSimpleFactor*>(target.factor);
    TVlnExpression& value = *values[i];
    // A type that is still open (None) is let through, because ReadWhole looks at the real column
    // types before it uses the short way.
    const uint16_t wanted = VlnSqlValueTypeOf(value.Type);
    if (!target.bound || !target.bound->Accessor || target.bound->ColumnNumber <= 0 || value.Terms.empty() ||
        value.Terms.size() > 2 || (wanted != ValueType::None && wanted != ValueType::Integer))
      continue;
    const TVlnSimpleFactor* source = PlainColumnOf(*value.Terms[0]);
    // ReadWhole and WriteWhole use the target's accessor only, so a source column from another
    // accessor would be read from the wrong record.
    if (!source || source->Accessor != target.bound->Accessor) continue;
    int64_t added = 0;
    if (value.Terms.size() == 2) {
      if (!WholeLiteralOf(*value.Terms[1], added)) continue;
      // Any operator other than 0 is taken as minus here, so the literal's sign is turned and
      // later code only adds.
      if (value.Operators[0] != 0) added = -added;
    }
    target.wholeSource = source->ColumnNumber;
    target.wholeAdded = added;
  }
  // Sized once and kept between rows, so the variants are reused and not built anew for each row.
  evaluated_.resize(columns.size());
}

// Tries the short way for the current row and writes nothing to the record. False is not an error:
// it sends this assignment to Evaluate, for instance on a null row, for a column that is not a
// LongInt, or when the field yields no integer.
bool TVlnSqlAssignments::ReadWhole(Target& target) {
  TVlnAccessor* accessor = target.bound->Accessor;
  if (accessor->IsNullRow()) return false;
  // Relation and column definitions are looked up on each call and not kept in the target, so a
  // relation change behind the accessor is seen.
  TVlnRelation* relation = accessor->GetRelation();
  if (!relation) return false;
  const TVlnColumnDef* from = relation->ColumnDef(target.wholeSource);
  if (!IsWholeNumberColumn(from) || !IsWholeNumberColumn(relation->ColumnDef(target.bound->ColumnNumber))) return false;
  int32_t stored = 0;
  if (!VlnGetIntegerField(accessor->GetRecordBuffer(), from->Offset, from->Size, from->IsNullable(),
                          relation->GetLevel(), stored))
    return false;
  const int64_t sum = stored + target.wholeAdded;
  // Checked before the cast to int32_t. With 2147483647 stored and 1 added the sum is 2147483648,
  // so the short way is given up and the value does not wrap; -2147483648 still fits.
  if (sum < -kWholeLimit - 1 || sum > kWholeLimit) return false;
  target.wholeValue = static_cast<int32_t>(sum);
  return true;
}

// Call only after ReadWhole has succeeded for the same target and row: the relation and the column
// definition are used here without a check.
void TVlnSqlAssignments::WriteWhole(const Target& target) {
  TVlnAccessor* accessor = target.bound->Accessor;
  TVlnRelation* relation = accessor->GetRelation();
  const TVlnColumnDef* to = relation->ColumnDef(target.bound->ColumnNumber);
  VlnPutIntegerField(accessor->GetRecordBuffer(), to->Offset, to->Size, to->IsNullable(), relation->GetLevel(),
                     target.wholeValue, false);
}

// Works in two passes so that each value is computed from the old row. With a = 1 and b = 2, SET a
// = b, b = a first collects 2 and 1 and then writes them, swapping the columns; a single pass
// would leave 2 in both.
void TVlnSqlAssignments::Transfer(std::vector<std::unique_ptr<TVlnExpression>>& columns,
                                  std::vector<std::unique_ptr<TVlnExpression>>& values) {
  // Must come before Resolve and the loops, which index values by column. Surplus values are
  // ignored.
  if (values.size() < columns.size()) throw EVlnEngine(57, std::u16string());
  // The resolved targets are reused from row to row as long as the number of columns and their
  // factors are the same. A new binding of the same factor objects would go unnoticed here, which
  // is why PrepareExpressions calls Forget.
  bool resolved = targets_.size() == columns.size();
  for (size_t i = 0; i < columns.size() && resolved; ++i) resolved = columns[i]->LoneFactor() == targets_[i].factor;
  if (!resolved) Resolve(columns, values);
  for (size_t i = 0; i < columns.size(); ++i) {
    Target& target = targets_[i];
    // Decided anew for each row, so one target may take the short way on one row and be evaluated
    // on the next.
    target.whole = target.wholeSource > 0 && ReadWhole(target);
    if (!target.whole) values[i]->Evaluate(evaluated_[i]);
  }
  for (size_t i = 0; i < columns.size(); ++i) {
    const Target& target = targets_[i];
    TVlnFactor* column = target.factor;
    if (!column) continue;
    if (target.whole) {
      // The column factor's own Value is kept in step with the record buffer, here as in the
      // general case below.
      VlnVarSetInt64(column->Value, false, target.wholeValue);
      WriteWhole(target);
      continue;
    }
    const TVlnVariant& value = evaluated_[i];
    column->Value = value;
    TVlnSimpleFactor* bound = target.bound;
    // A column bound to no record field keeps the value in its factor only.
    if (!bound || !bound->Accessor || bound->ColumnNumber <= 0) continue;
    const int16_t status = bound->Accessor->SetFieldValue(bound->ColumnNumber, value);
    // A negative status is an error number with its sign turned, thrown with the column's name.
    // Columns already written for this row stay changed in the buffer; nothing is undone here.
    if (status < 0) throw EVlnEngine(static_cast<int16_t>(-status), bound->NameText);
  }
}

// ---- INSERT -------------------------------------------------------------------

std::u16string TVlnSqlInsertCommand::GetColumnName(int i) const {
  // An index out of range throws from at(). A column expression that is not a single simple factor
  // answers an empty name, since the cast then gives null.
  const TVlnFactor* f = Columns.at(static_cast<size_t>(i))->LoneFactor();
  const auto* column = dynamic_cast<const TVlnSimpleFactor*>(f);
  return column ? column->NameText : std::u16string();
}

// Wraps the table in a query of its own, replacing an earlier one. Once Query is set, the text,
// the visitor and the preparation use it and pass over Values.
void TVlnSqlInsertCommand::SetSourceTable(const std::string& name) {
  auto term = std::make_unique<TVlnSqlTableTerm>(std::make_unique<TVlnSqlTableSimplePrimitive>(name));
  Query = std::make_unique<TVlnSqlQuery>(Session, this, std::make_unique<TVlnSqlTableExpression>(std::move(term)));
}

std::string TVlnSqlInsertCommand::GetTableNames() const {
  const std::string own = VlnQuotedName(TableName);
  if (!Query) return own;
  const std::string source = Query->GetTableNames();
  // The target table comes first; the test avoids a trailing comma when the query names no table.
  return source.empty() ? own : own + "," + source;
}

std::u16string TVlnSqlInsertCommand::GetSqlText() const {
  std::u16string text = u"INSERT INTO " + VlnSqlName(TableName);
  if (!Columns.empty()) text += u" " + ExpressionList(Columns);
  // The query takes precedence over values; with neither, the bare word VALUES ends the text.
  if (Query) return text + u" " + Query->GetSqlText();
  if (!Values.empty()) return text + u" VALUES " + ExpressionList(Values);
  return text + u" VALUES";
}

void TVlnSqlInsertCommand::Accept(TVlnSyntaxNodeVisitor& visitor) {
  visitor.Visit(*this);
  // Either the query or the values are visited, and the column expressions are not.
  if (Query) {
    Query->Accept(visitor);
    return;
  }
  for (auto& v : Values) v->Accept(visitor);
}

void TVlnSqlInsertCommand::PrepareExpressions(TVlnDbContext* context, uint8_t mode) {
  // Needs the table to be open in the session; otherwise Columns stays empty and no value is
  // assigned. Three values for a table of five columns name columns 1 to 3. The list is kept in
  // the command, so a later preparation finds it filled and GetSqlText shows it.
  if (Columns.empty() && !Query && Session) {
    // Without a column list the values fill the table's first columns.
    const int slot = Session->FindTable(TableName);
    TVlnRelation* relation = slot > 0 ? Session->GetRelation(slot) : nullptr;
    if (relation) {
      // The smaller count keeps the column number within the table when there are more values than
      // columns.
      const int count = std::min<int>(static_cast<int>(Values.size()), relation->ColumnCount());
      for (int c = 1; c <= count; ++c) {
        auto column = std::make_unique<TVlnSimpleFactor>();
        column->SetColumn(Wide(relation->ColumnName(c)));
        Columns.push_back(std::make_unique<TVlnExpression>(std::move(column)));
      }
    }
  }
  // With a query as source the values come from its rows, so no assignments are bound here.
  if (Query) {
    Query->PrepareExpressions(context, mode);
    return;
  }
  TVlnSqlBinding binding = MakeBinding(context, mode, true);
  PrepareAssignments(Columns, Values, binding);
  // Preparation can bind the same factors to another accessor, which Transfer's pointer comparison
  // would not notice.
  assignments_.Forget();
}

TVlnSqlCommand* TVlnSqlInsertCommand::Bind(TVlnDbContext* context, uint8_t mode) {
  // An INSERT has no condition of its own, hence the null.
  return BindWhere(nullptr, context, mode);
}

void TVlnSqlInsertCommand::Complete() {
  if (Query) Query->Complete();
}

// ---- UPDATE and DELETE --------------------------------------------------------

std::u16string TVlnSqlUpdateCommand::GetSqlText() const {
  std::u16string text = u"UPDATE " + VlnSqlName(TableName) + u" SET ";
  // Columns and values are paired by position, up to the end of the shorter list.
  for (size_t i = 0; i < Columns.size() && i < Values.size(); ++i)
    text += (i ? u", " : u"") + Columns[i]->GetSqlText() + u" = " + Values[i]->GetSqlText();
  if (Where) text += u" WHERE " + Where->GetSqlText();
  return text;
}

void TVlnSqlUpdateCommand::Accept(TVlnSyntaxNodeVisitor& visitor) {
  visitor.Visit(*this);
  for (auto& v : Values) v->Accept(visitor);
}

// Binds the SET part only; the condition goes through Bind.
void TVlnSqlUpdateCommand::PrepareExpressions(TVlnDbContext* context, uint8_t mode) {
  TVlnSqlBinding binding = MakeBinding(context, mode, true);
  PrepareAssignments(Columns, Values, binding);
  // As for INSERT, the resolved targets refer to the previous binding and must not outlive it.
  assignments_.Forget();
}

TVlnSqlCommand* TVlnSqlUpdateCommand::Bind(TVlnDbContext* context, uint8_t mode) {
  return BindWhere(Where.get(), context, mode);
}

void TVlnSqlUpdateCommand::Complete() {
  if (Where) Where->Flatten();
}

std::u16string TVlnSqlDeleteCommand::GetSqlText() const {
  std::u16string text = u"DELETE FROM " + VlnSqlName(TableName);
  if (Where) text += u" WHERE " + Where->GetSqlText();
  return text;
}

void TVlnSqlDeleteCommand::Accept(TVlnSyntaxNodeVisitor& visitor) {
  visitor.Visit(*this);
  if (Where) Where->Accept(visitor);
}

TVlnSqlCommand* TVlnSqlDeleteCommand::Bind(TVlnDbContext* context, uint8_t mode) {
  return BindWhere(Where.get(), context, mode);
}

void TVlnSqlDeleteCommand::Complete() {
  if (Where) Where->Flatten();
}

// ---- column definitions -------------------------------------------------------

TVlnSqlColumnDefinition::TVlnSqlColumnDefinition(std::string name, uint8_t sqlType)
    : Name(std::move(name)), SqlType(sqlType) {
  if (sqlType == 4) Precision = 4;
  if (sqlType == 7) Precision = 3;
  // This type takes no NULLs by default. Its NullFlag is also read differently: GetSqlText writes
  // a set flag as UNIQUE and never adds NOT NULL.
  if (sqlType == 11) {
    Precision = 1;
    NullFlag = false;
  }
}

// The default expression is owned, so the copy gets a clone; the other members are copied by
// value. A member added to the class has to be added here too.
TVlnSqlColumnDefinition::TVlnSqlColumnDefinition(const TVlnSqlColumnDefinition& other)
    : TObject(), Name(other.Name), SqlType(other.SqlType), Length(other.Length), Precision(other.Precision),
      TypeText(other.TypeText), NullFlag(other.NullFlag),
      Default(other.Default ? other.Default->Clone() : nullptr) {}

// Writes into a record of fixed byte offsets, which whoever reads it must share. Places that do
// not apply, such as 560 for most types or 44 without a default, are not touched, so the caller
// has to pass a cleared record.
void TVlnSqlColumnDefinition::FillColumnSpec(TVlnFieldSpec& record) const {
  uint8_t* p = record.bytes.data();
  ThvMemory::WritePChar(p, 2, Name, 40);
  ThvMemory::WriteWord(p, 556, TSqlParser::EngineColumnType(SqlType));
  switch (SqlType) {
    // One field at 560 serves both purposes: some types store their precision there, others their
    // length.
    case 4: case 7: case 11: ThvMemory::WriteInteger(p, 560, Precision); break;
    case 5: case 6: case 14: case 15: ThvMemory::WriteInteger(p, 560, Length); break;
    default: break;
  }
  std::string text;
  if (SqlType == 11) {
    if (TypeText.empty()) {
      text = "$1";
    } else {
      // Turns bracketed parts into the engine's form: "R[yy]-" becomes "R${yy}-". An empty pattern
      // is replaced by "$1" above.
      for (char c : TypeText) text += c == '[' ? std::string("${") : c == ']' ? std::string("}") : std::string(1, c);
    }
  } else if (SqlType == 18 || SqlType == 19 || SqlType == 20) {
    text = TypeText;
  }
  ThvMemory::WritePChar(p, 300, text, kMaxColumnTextLength);
  ThvMemory::WriteByte(p, 43, NullFlag ? 0x20 : 0);
  // The default is stored as native expression text, not as SQL, and converted to the ANSI code
  // page.
  if (Default) ThvMemory::WritePChar(p, 44, hvWideToAnsi(Default->GetNativeText()), kMaxColumnTextLength);
}

std::u16string TVlnSqlColumnDefinition::GetSqlText() const {
  std::u16string text = VlnSqlName(Name) + u" " + Wide(TSqlParser::TypeNameOf(SqlType));
  switch (SqlType) {
    case 4: case 7: text += u"(" + Wide(Precision) + u")"; break;
    case 5: case 6: case 14: case 15: text += u"(" + Wide(Length) + u")"; break;
    case 11:
      // The pattern is optional: with the pattern R[yy] and precision 3 this writes ('R[yy]', 3),
      // without a pattern only (3).
      text += u"(" + (TypeText.empty() ? u"" : Quoted(Wide(TypeText)) + u", ") + Wide(Precision) + u")";
      if (NullFlag) text += u" UNIQUE";
      break;
    case 18: case 19: text += u"(" + VlnSqlName(TypeText) + u")"; break;
    case 20: {
      std::vector<std::string> names;
      size_t start = 0;
      // Splits the comma-separated names so that each can be quoted by itself: "a,b" gives a and
      // b. Because start may equal the length, a trailing comma yields one last empty name.
      while (!TypeText.empty() && start <= TypeText.size()) {
        const size_t comma = TypeText.find(',', start);
        names.push_back(TypeText.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      text += names.empty() ? u"()" : NameList(names);
      break;
    }
    default: break;
  }
  // NULL is the unwritten default, so only its refusal is spelled out.
  if (SqlType != 11 && !NullFlag) text += u" NOT NULL";
  if (Default) text += u" DEFAULT " + Default->GetSqlText();
  return text;
}

// ---- CREATE TABLE and ALTER TABLE ---------------------------------------------

std::unique_ptr<TVlnCheckDef> TVlnSqlTableDefinitionCommand::GetCheckDef(int i) const {
  // Throws for an index out of range. The definition is built anew on each call and belongs to the
  // caller.
  const TVlnSqlCheckConstraint& check = *Checks.at(static_cast<size_t>(i));
  return VlnMakeCheckDef(check.Name, *check.Condition, Level, Session ? Session->Services() : nullptr);
}

// Writes only what differs from the defaults passed in, which are 4 and Default for CREATE but 0
// and None for ALTER. Codes 3 and 4 both read "Classic", so a table declared with FAST is shown
// under that name.
std::u16string TVlnSqlTableDefinitionCommand::OptionsSql(int16_t defaultLevel, uint8_t defaultMethod) const {
  static const char16_t* const kMethodNames[] = {u"Default", u"None", u"Protection", u"Classic",
                                                 u"Classic", u"Blowfish", u"AES"};
  std::u16string text;
  if (Level != defaultLevel) text += u" LEVEL " + Wide(Level);
  // The upper bound keeps the code within the seven names of the table.
  if (EncryptionMethod != defaultMethod && EncryptionMethod <= 6)
    text += u" ENCRYPTION " + std::u16string(kMethodNames[EncryptionMethod]);
  // The password itself is never shown.
  if (EncryptionMethod >= SqlEncryption::Protection) text += u" PASSWORD '*****'";
  if (!Language.empty()) text += u" LANGUAGE " + Quoted(Language);
  return text;
}

// Yields one text per constraint: keys first, then foreign keys, then checks. CREATE lists them
// after the columns, ALTER puts ADD in front of each.
std::vector<std::u16string> TVlnSqlTableDefinitionCommand::ConstraintsSql() const {
  std::vector<std::u16string> elements;
  auto named = [](const std::string& name) {
    return name.empty() ? std::u16string() : u"CONSTRAINT " + VlnSqlName(name) + u" ";
  };
  for (int i = 0; i < CandidateKeys.GetCount(); ++i) {
    const auto* key = dynamic_cast<const TVlnCandidateKeyDef*>(CandidateKeys.GetDef(i));
    if (!key) continue;
    // Kind 1 is the primary key; any other kind is written as UNIQUE.
    elements.push_back(named(key->Name()) + (key->Kind() == 1 ? u"PRIMARY KEY " : u"UNIQUE ") +
                       NameList(key->FieldNames()));
  }
  for (int i = 0; i < ForeignKeys.GetCount(); ++i) {
    const auto* key = dynamic_cast<const TVlnForeignKeyDef*>(ForeignKeys.GetDef(i));
    if (!key) continue;
    std::u16string text = named(key->Name()) + u"FOREIGN KEY " + NameList(key->Fields()) + u" REFERENCES " +
                          VlnSqlName(key->ParentTable());
    // Without parent fields the bare table name stands as the reference. Below, only Cascade is
    // written out; another action leaves no clause.
    if (!key->ParentFields().empty()) text += u" " + NameList(key->ParentFields());
    if (key->DeleteAction() == TVlnForeignKeyDef::Cascade) text += u" ON DELETE CASCADE";
    if (key->UpdateAction() == TVlnForeignKeyDef::Cascade) text += u" ON UPDATE CASCADE";
    elements.push_back(text);
  }
  for (const auto& check : Checks) elements.push_back(named(check->Name) + u"CHECK (" + check->Condition->GetSqlText() + u")");
  return elements;
}

TVlnSqlCreateTableCommand::TVlnSqlCreateTableCommand(TVlnLocalSession* session)
    : TVlnSqlTableDefinitionCommand(session) {
  // Level and method must match the defaults GetSqlText passes to OptionsSql, or an untouched
  // command would show options nobody wrote.
  Level = 4;
  EncryptionMethod = SqlEncryption::Default;
}

void TVlnSqlCreateTableCommand::FillColumnSpec(int n, TVlnFieldSpec& record) const {
  // Columns are counted from 1 here, while the ALTER TABLE counterpart counts from 0.
  Columns.at(static_cast<size_t>(n - 1))->FillColumnSpec(record);
}

std::u16string TVlnSqlCreateTableCommand::GetSqlText() const {
  std::vector<std::u16string> elements;
  for (const auto& c : Columns) elements.push_back(c->GetSqlText());
  for (auto& e : ConstraintsSql()) elements.push_back(std::move(e));
  return u"CREATE TABLE " + VlnSqlName(TableName) + OptionsSql(4, SqlEncryption::Default) + u" (" +
         Joined(elements) + u")";
}

TVlnSqlAlterTableCommand::TVlnSqlAlterTableCommand(TVlnLocalSession* session)
    : TVlnSqlTableDefinitionCommand(session) {
  // These two values stand for options not given, and GetSqlText passes the same pair to
  // OptionsSql.
  Level = 0;
  EncryptionMethod = SqlEncryption::None;
}

std::string TVlnSqlAlterTableCommand::GetNewColumnName(int i) const {
  const auto& column = NewColumns.at(static_cast<size_t>(i));
  // An empty entry marks a dropped column, which has no new name.
  return column ? column->Name : std::string();
}

void TVlnSqlAlterTableCommand::FillColumnSpec(int i, TVlnFieldSpec& record) const {
  // Not to be called for a dropped column, whose entry holds no definition.
  NewColumns.at(static_cast<size_t>(i))->FillColumnSpec(record);
}

std::u16string TVlnSqlAlterTableCommand::GetSqlText() const {
  std::vector<std::u16string> actions;
  // The two lists are read in pairs. No old name means ADD, no new column DROP, a new column of
  // SqlType 0 RENAME, and the rest MODIFY. The test for a missing column has to come before
  // SqlType is read.
  for (size_t i = 0; i < OldColumnNames.size() && i < NewColumns.size(); ++i) {
    const auto& column = NewColumns[i];
    if (OldColumnNames[i].empty() && column)
      actions.push_back(u"ADD " + column->GetSqlText());
    else if (!column)
      actions.push_back(u"DROP " + VlnSqlName(OldColumnNames[i]));
    else if (column->SqlType == 0)
      actions.push_back(u"RENAME " + VlnSqlName(OldColumnNames[i]) + u" TO " + VlnSqlName(column->Name));
    else
      actions.push_back(u"MODIFY " + column->GetSqlText());
  }
  // Dropped constraints come before added ones, so a text that replaces a constraint names the
  // removal first.
  for (const std::string& name : DroppedConstraints) actions.push_back(u"DROP CONSTRAINT " + VlnSqlName(name));
  for (const std::u16string& constraint : ConstraintsSql()) actions.push_back(u"ADD " + constraint);
  // The table name is read whatever its token class; a name is quoted.
  std::u16string text = u"ALTER TABLE " + VlnSqlName(TableName) + OptionsSql(0, SqlEncryption::None);
  return actions.empty() ? text : text + u" " + Joined(actions);
}

// ---- indexes and DROP ---------------------------------------------------------

std::string TVlnSqlCreateIndexCommand::GetIndexDefinition() const {
  // Joined by a bare comma from each column's index text, unlike the SQL text below, which uses
  // the columns' SQL form.
  std::string text;
  for (int i = 0; i < Columns.GetCount(); ++i) text += (i ? "," : "") + Columns.GetItem(i).GetIndexText();
  return text;
}

std::u16string TVlnSqlCreateIndexCommand::GetSqlText() const {
  std::vector<std::u16string> columns;
  for (int i = 0; i < Columns.GetCount(); ++i) columns.push_back(Columns.GetItem(i).GetSqlText());
  return std::u16string(Unique ? u"CREATE UNIQUE INDEX " : u"CREATE INDEX ") + VlnSqlName(IndexName) + u" ON " +
         VlnSqlName(TableName) + u" (" + Joined(columns) + u")";
}

std::u16string TVlnSqlCreateFulltextIndexCommand::GetSqlText() const {
  // Columns and dictionary are identifiers as written.
  std::vector<std::u16string> columns;
  for (const std::string& c : Columns) columns.push_back(Wide(c));
  std::u16string text = u"CREATE FULLTEXTINDEX " + VlnSqlName(IndexName) + u" ON " + VlnSqlName(TableName) + u" (" +
                        Joined(columns) + u") DICTIONARY " + Wide(Dictionary);
  if (CreateFlag) text += u" CREATE";
  if (UpdateFlag) text += u" UPDATE";
  return text;
}

std::u16string TVlnSqlUpdateIndexCommand::GetSqlText() const {
  // The star is written as it is; going through VlnSqlName would treat it as an index name.
  return std::u16string(IsFulltext ? u"UPDATE FULLTEXTINDEX " : u"UPDATE INDEX ") + VlnSqlName(TableName) + u"." +
         (IndexName == "*" ? u"*" : VlnSqlName(IndexName));
}

std::u16string TVlnSqlDropCommand::GetSqlText() const {
  // An empty index name is what makes this command drop the whole table.
  if (IndexName.empty()) return u"DROP TABLE " + VlnSqlName(TableName);
  return u"DROP INDEX " + VlnSqlName(TableName) + u"." + VlnSqlName(IndexName);
}
