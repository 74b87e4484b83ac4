// Execution plans over real level-5 tables: single tables with and without
// order, range and condition, joins of every kind by link and by
// condition.  Each result is compared with rows a plain nested loop in the
// test computes over the same values, and with SQLite running the
// equivalent query over a copy of the rows.
#include "engine/sql/plans/VlnQueryExecutionPlan.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/relations/link/VlnAdlModel.h"
#include "engine/relations/relation/VlnColumns.h"
#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/sql/testsupport/SqlTestDatabase.h"

namespace {

using Value = std::optional<int>;
// One row of Kunde as the test keeps it in memory. A missing id and an empty code both stand for
// NULL: SetUp and Sqlite store NULL for them, so the three copies of the data agree.
struct Customer {
  Value id;
  std::string name;
  std::string code;
};
// One row of Auftrag. The customer may be missing (NULL), while nr and amount are filled for every
// row, so a "-" in the place of the number can only come from an outer join.
struct Order {
  int nr;
  Value customer;
  int amount;
};

// NULL becomes "-", the same mark that Text, NestedLoop and Sqlite use, so rows from the different
// sources can be compared as plain strings.
std::string Show(const Value& v) { return v ? std::to_string(*v) : "-"; }

// Holds the two tables and their copies in memory. A test builds a context, then a plan over it,
// and compares Walk(plan) with NestedLoop and Sqlite. All three return sorted "name|number"
// strings, so these comparisons check which rows come back and how often, not their order.
class QueryPlanTest : public SqlDatabaseTest {
 protected:
  void SetUp() override {
    SqlDatabaseTest::SetUp();
    customers_ = MakeTable("Kunde", {{"Id", kTypeLongInt}, {"Name", kTypeString, 20}, {"Code", kTypeString, 8}});
    orders_ = MakeTable("Auftrag", {{"Nr", kTypeLongInt}, {"Kunde", kTypeLongInt}, {"Betrag", kTypeLongInt}});
    // A fixed seed gives the same rows in every run. The first step from 7 yields 3429651764,
    // whose upper 16 bits are 52332; modulo 25 that is 7, so K1 gets Id 7 and Code "7".
    uint32_t seed = 7;
    auto next = [&seed](int n) {
      seed = seed * 1103515245u + 12345u;
      return static_cast<int>((seed >> 16) % static_cast<uint32_t>(n));
    };
    // Customers 9, 18 and 27 have no Id. The other 27 draw from 0..24, so some Ids must repeat and
    // an order can match more than one customer.
    for (int i = 1; i <= 30; ++i) {
      Customer c{i % 9 == 0 ? Value() : Value(next(25)), "K" + std::to_string(i), ""};
      // Customers 7, 14, 21 and 28 get a code such as "x7" that is no number; the others repeat
      // their Id as text. LinkValueThatCannotBeStoredGivesNoInnerRows depends on this mixture.
      c.code = i % 7 == 0 ? "x" + std::to_string(i) : Show(c.id);
      if (!c.id) c.code = "";
      kunden.push_back(c);
      ASSERT_EQ(Append(customers_, {c.id ? SqlInt(*c.id) : SqlNull(), SqlText(std::u16string(c.name.begin(), c.name.end())),
                                    c.code.empty() ? SqlNull() : SqlText(std::u16string(c.code.begin(), c.code.end()))}),
                0);
    }
    // Orders 11, 22, 33, 44 and 55 have no customer. The others draw from 0..29 while Ids end at
    // 24, so an order drawing 25..29 has no match either and shows up only in right and full
    // joins.
    for (int i = 1; i <= 60; ++i) {
      Order o{i, i % 11 == 0 ? Value() : Value(next(30)), next(1000)};
      auftraege.push_back(o);
      ASSERT_EQ(Append(orders_, {SqlInt(o.nr), o.customer ? SqlInt(*o.customer) : SqlNull(), SqlInt(o.amount)}), 0);
    }
  }

  // A context of fresh accessors in the given slot order (the node order).
  std::unique_ptr<TVlnDbContext> MakeContext(const std::vector<int>& slots) {
    // Accessors are added in the order of the slots, and that order is the context position a
    // condition reports. It has to agree with the order in which the test pushes relations, as
    // ConditionPositionsFollowTheNodeOrder shows.
    auto context = std::make_unique<TVlnDbContext>(session, false);
    for (int slot : slots) context->AddAccessor(new TVlnAccessor(static_cast<uint16_t>(number), "plan", static_cast<uint16_t>(slot)));
    return context;
  }
  // Column names are resolved against the given context, so the context comes first. The plan
  // receives only a raw pointer to the result; the caller keeps the condition alive as long as the
  // plan uses it.
  std::unique_ptr<TVlnSearchCondition> Condition(TVlnDbContext& context, const std::u16string& text) {
    TSqlParser parser;
    parser.SourceText = text;
    auto condition = parser.ParseSearchCondition(session);
    TVlnSqlBinding binding;
    binding.Context = &context;
    condition->Prepare(binding);
    return condition;
  }
  // Parses a lone expression, used for range bounds. ParseExpression takes no session, so the
  // parser has to be started with one beforehand, unlike ParseSearchCondition in Condition.
  std::unique_ptr<TVlnExpression> Expression(TVlnDbContext& context, const std::u16string& text) {
    TSqlParser parser;
    parser.SourceText = text;
    parser.Start(session);
    auto expression = parser.ParseExpression();
    TVlnSqlBinding binding;
    binding.Context = &context;
    expression->Prepare(binding);
    return expression;
  }
  // One key entry per column, with the column's stored size and type.
  TVlnShortKeyDescriptor Keys(int slot, std::vector<int> columns) {
    // Column numbers count from 1: {3} on Auftrag is Betrag. The check is an EXPECT because a
    // fatal gtest assertion cannot be used in a function that returns a value.
    TVlnShortKeyDescriptor d{};
    for (size_t i = 0; i < columns.size(); ++i) {
      TVlnFieldSpec spec;
      EXPECT_TRUE(Relation(slot).GetColumnInfo(columns[i], spec));
      d.SetEntry(static_cast<int>(i), static_cast<uint16_t>(columns[i]), spec.Size(), static_cast<uint8_t>(spec.ColumnType()));
    }
    return d;
  }
  // A failed read gives "<error>", which equals no expected row, so the comparison fails visibly
  // instead of treating the error as NULL. Numbers are cut to whole ones, enough for these LongInt
  // columns.
  std::string Text(TVlnAccessor* a, int column) {
    TVlnVariant v;
    if (a->GetFieldData(column, v) < 0) return "<error>";
    if (v.VType == ValueType::Null || v.VType == ValueType::None) return "-";
    if (v.VType == ValueType::String) {
      std::string text;
      a->GetRelation()->GetFieldAsString(a->GetRecordBuffer(), column, text);
      return text;
    }
    return std::to_string(static_cast<int64_t>(VlnVarAsFloat(v)));
  }
  // Kunde.Name|Auftrag.Nr for every row of the plan, sorted.
  std::vector<std::string> Walk(TVlnQueryExecutionPlan& plan, TVlnDbContext& context, int limit = 100000) {
    std::vector<std::string> rows;
    plan.Open();
    while (plan.Next() && limit-- > 0)
      rows.push_back(Text(context.GetAccessor(customers_), 2) + "|" + Text(context.GetAccessor(orders_), 1));
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  // The same pairs from the rows in memory, by a plain nested loop.
  std::vector<std::string> NestedLoop(uint8_t kind, const std::function<bool(const Customer&, const Order&)>& on,
                                      const std::function<bool(const Customer*, const Order*)>& where = nullptr) {
    std::vector<std::string> rows;
    // Remembers for each order whether ON matched it with some customer. The mark is set before
    // the WHERE test, so an order whose pairs are all filtered out still does not return as
    // unmatched.
    std::vector<bool> orderMatched(auftraege.size(), false);
    // WHERE is applied here, after the missing side has been filled, as SQL demands. The filter
    // receives nullptr for a missing side and must check for it when the kind can produce one.
    auto emit = [&](const Customer* c, const Order* o) {
      if (!where || where(c, o)) rows.push_back((c ? c->name : "-") + "|" + (o ? std::to_string(o->nr) : "-"));
    };
    for (const Customer& c : kunden) {
      bool matched = false;
      for (size_t j = 0; j < auftraege.size(); ++j)
        if (on(c, auftraege[j])) {
          matched = true;
          orderMatched[j] = true;
          emit(&c, &auftraege[j]);
        }
      // A customer without a match comes back once. K9 has no Id, so a left join gives "K9|-" for
      // it.
      if (!matched && (kind == kJoinLeft || kind == kJoinFull)) emit(&c, nullptr);
    }
    // Whether an order stayed unmatched is known only after all customers have been tried, hence
    // the second pass. Order 11 has no customer and gives "-|11" in a right or full join.
    if (kind == kJoinRight || kind == kJoinFull)
      for (size_t j = 0; j < auftraege.size(); ++j)
        if (!orderMatched[j]) emit(nullptr, &auftraege[j]);
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  // The same query run by SQLite over the same rows.
  std::vector<std::string> Sqlite(const std::string& query) {
    // Each call fills a new database in memory, so queries cannot influence each other. The
    // library used must support RIGHT and FULL JOIN.
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    std::string script = "CREATE TABLE Kunde(Id INTEGER, Name TEXT, Code TEXT); CREATE TABLE Auftrag(Nr INTEGER, Kunde INTEGER, Betrag INTEGER);";
    // Values go into the script without escaping. That works because names and codes hold only
    // letters and digits; a quote in the test data would break the statement.
    for (const Customer& c : kunden)
      script += "INSERT INTO Kunde VALUES(" + (c.id ? std::to_string(*c.id) : "NULL") + ",'" + c.name + "'," +
                (c.code.empty() ? "NULL" : "'" + c.code + "'") + ");";
    for (const Order& o : auftraege)
      script += "INSERT INTO Auftrag VALUES(" + std::to_string(o.nr) + "," + (o.customer ? std::to_string(*o.customer) : "NULL") +
                "," + std::to_string(o.amount) + ");";
    EXPECT_EQ(sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    std::vector<std::string> rows;
    sqlite3_stmt* statement = nullptr;
    // If preparing fails, the statement stays null: stepping it returns no row and finalizing it
    // does nothing, so the function ends normally with the failure recorded.
    EXPECT_EQ(sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      auto column = [&](int i) {
        // SQLite returns a null pointer for NULL. The text it returns otherwise is valid only
        // until the next step, so it is copied into a string at once.
        const unsigned char* t = sqlite3_column_text(statement, i);
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string("-");
      };
      rows.push_back(column(0) + "|" + column(1));
    }
    // The statement has to be finalized before the close, because sqlite3_close refuses to close a
    // connection that still has statements.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  // Relation slots of the two tables, as MakeTable returned them; contexts, keys and plans name a
  // table by its slot.
  int customers_ = 0, orders_ = 0;
  // Kept in the order of appending to an empty table, so record number n is element n - 1 here and
  // in auftraege.
  std::vector<Customer> kunden;
  std::vector<Order> auftraege;
};

// Indexed by the join kind. Entry 0 belongs to kJoinNone and stays empty; the loops start at
// kJoinInner. A change in the numbering of the kinds must be repeated here and in kTexts.
const char* const kSqliteJoin[] = {"", "JOIN", "LEFT JOIN", "RIGHT JOIN", "FULL JOIN"};

// NULL equals nothing, not even another NULL: K9 and order 11 both lack the value and still do not
// match.
bool SameCustomer(const Customer& c, const Order& o) { return c.id && o.customer && *c.id == *o.customer; }

TEST_F(QueryPlanTest, SingleTableWithAndWithoutOrderRangeAndCondition) {
  auto context = MakeContext({orders_});
  TVlnQueryExecutionPlan plan(session);
  plan.PrepareSingle(context.get(), orders_);
  TVlnAccessor* a = context->GetAccessor(orders_);
  std::vector<std::string> seen;
  plan.Open();
  while (plan.Next()) seen.push_back(Text(a, 1));
  ASSERT_EQ(seen.size(), auftraege.size()) << "every record once, in record order";
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], std::to_string(auftraege[i].nr));
  EXPECT_EQ(plan.RowCount(), 60);

  // Ordered by an index on Betrag with a condition.
  const int index = Relation(orders_).FindIndexByDescriptor(Keys(orders_, {3}), true, true);
  // No index on Betrag was made before, so the last argument, true, lets the call create it. With
  // false it only looks for one, as JoinsByLinkOnATemporaryIndex does. The range plans below use
  // the same index.
  ASSERT_GE(index, 0);
  auto where = Condition(*context, u"Betrag > 300 AND Kunde IS NOT NULL");
  TVlnQueryExecutionPlan ordered(session);
  ordered.PrepareSingle(context.get(), orders_);
  ordered.SetOrder(orders_, index);
  ordered.SetCondition(where.get());
  // The amounts are compared as they arrive, and only the expected ones are sorted, so this also
  // proves that the rows follow the index.
  std::vector<int> amounts, expected;
  ordered.Open();
  while (ordered.Next()) amounts.push_back(std::stoi(Text(a, 3)));
  for (const Order& o : auftraege)
    if (o.amount > 300 && o.customer) expected.push_back(o.amount);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(amounts, expected);
  EXPECT_NE(ordered.GetPlanText().find(u"Auftrag("), std::u16string::npos) << std::string(ordered.GetPlanText().begin(), ordered.GetPlanText().end());

  // Key ranges: both bounds, only a low bound, only a high bound.
  struct RangeCase {
    // A null text leaves that side open; from and to then hold a value beyond any amount (0..999),
    // so the plain filter below needs no special case.
    const char16_t* low;
    const char16_t* high;
    int from, to;
  } cases[] = {{u"200", u"400", 200, 400}, {u"700", nullptr, 700, 1 << 30}, {nullptr, u"99", -(1 << 30), 99}};
  for (const RangeCase& rc : cases) {
    TVlnQueryExecutionPlan ranged(session);
    ranged.PrepareSingle(context.get(), orders_);
    // Position 0 is the low bound and 1 the high bound; an empty pointer means no bound. Both
    // bounds are inclusive, so 200 and 400 themselves belong to the first case. The vector is
    // moved into the plan and built anew for each case.
    std::vector<std::unique_ptr<TVlnExpression>> bounds(2);
    if (rc.low) bounds[0] = Expression(*context, rc.low);
    if (rc.high) bounds[1] = Expression(*context, rc.high);
    ranged.SetRangeExpressions(orders_, index, std::move(bounds));
    std::vector<int> got, want;
    ranged.Open();
    while (ranged.Next()) got.push_back(std::stoi(Text(a, 3)));
    for (const Order& o : auftraege)
      if (o.amount >= rc.from && o.amount <= rc.to) want.push_back(o.amount);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << "range " << rc.from << ".." << rc.to;
  }

  // Keys given directly: 100..250 on the index over Betrag.
  {
    TVlnRelation& r = Relation(orders_);
    const TVlnKeyDescriptor& descriptor = r.GetIndex(index)->Descriptor();
    std::vector<uint8_t> record(static_cast<size_t>(r.GetRecordSize()) + 1, 0);
    std::vector<uint8_t> low(static_cast<size_t>(r.GetIndex(index)->KeyLength())), high(low.size());
    // The same record buffer serves both keys, so the low key must be built before the amount is
    // overwritten with 250.
    ASSERT_EQ(r.SetFieldVariant(record.data(), 3, SqlInt(100)), 0);
    r.BuildKey(record.data(), descriptor, 1, low.data());
    ASSERT_EQ(r.SetFieldVariant(record.data(), 3, SqlInt(250)), 0);
    r.BuildKey(record.data(), descriptor, 2147483647, high.data());
    TVlnQueryExecutionPlan keyed(session);
    keyed.PrepareSingle(context.get(), orders_);
    // The high key is passed before the low one. Both vectors have the same type, so exchanging
    // them would compile without notice.
    keyed.SetKeyRange(orders_, index, high, low);
    std::vector<int> got, want;
    keyed.Open();
    while (keyed.Next()) got.push_back(std::stoi(Text(a, 3)));
    for (const Order& o : auftraege)
      if (o.amount >= 100 && o.amount <= 250) want.push_back(o.amount);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
  }

  // SetRange fixes one record.
  TVlnQueryExecutionPlan fixed(session);
  fixed.PrepareSingle(context.get(), orders_);
  // The argument is a record number. Rows were appended to an empty table in the order of Nr, so
  // record 17 is the order with Nr 17.
  fixed.SetRange(orders_, 17);
  seen.clear();
  fixed.Open();
  while (fixed.Next()) seen.push_back(Text(a, 1));
  EXPECT_EQ(seen, std::vector<std::string>{"17"});
}

TEST_F(QueryPlanTest, JoinsByConditionMatchNestedLoopAndSqlite) {
  for (uint8_t kind = kJoinInner; kind <= kJoinFull; ++kind) {
    SCOPED_TRACE(kSqliteJoin[kind]);
    auto context = MakeContext({customers_, orders_});
    auto on = Condition(*context, u"Kunde.Id = Auftrag.Kunde");
    TVlnQueryExecutionPlan plan(session);
    plan.SetContext(context.get());
    plan.PushRelation(customers_);
    plan.PushRelation(orders_);
    // The pushes work like a postfix expression: two relations first, then the join that combines
    // them. The relations become nodes 0 and 1 in the order they were pushed.
    plan.PushConditionJoin(kind, on.get());
    EXPECT_EQ(plan.Finish(), 1);
    EXPECT_EQ(plan.GetNodeNumber(customers_), 0);
    EXPECT_EQ(plan.GetNodeNumber(orders_), 1);
    const auto rows = Walk(plan, *context);
    EXPECT_EQ(rows, NestedLoop(kind, SameCustomer));
    EXPECT_EQ(rows, Sqlite(std::string("SELECT Kunde.Name, Auftrag.Nr FROM Kunde ") + kSqliteJoin[kind] +
                           " Auftrag ON Kunde.Id = Auftrag.Kunde"));
    EXPECT_EQ(Walk(plan, *context), rows) << "a plan reopens";
  }
}

// A WHERE condition over outer joins: a false row reports a position, and
// the skip it causes must neither drop a matched pair nor let a right row
// that matched come back as unmatched.
TEST_F(QueryPlanTest, OuterJoinsWithAWhereCondition) {
  for (uint8_t kind = kJoinInner; kind <= kJoinFull; ++kind) {
    SCOPED_TRACE(kSqliteJoin[kind]);
    auto context = MakeContext({customers_, orders_});
    auto on = Condition(*context, u"Kunde.Id = Auftrag.Kunde");
    auto where = Condition(*context, u"Kunde.Id < 12 OR Auftrag.Betrag > 600");
    TVlnQueryExecutionPlan plan(session);
    plan.SetContext(context.get());
    plan.PushRelation(customers_);
    plan.PushRelation(orders_);
    plan.PushConditionJoin(kind, on.get());
    plan.Finish();
    plan.SetCondition(where.get());
    const auto rows = Walk(plan, *context);
    // A missing side makes its comparison unknown, which WHERE treats like false. A customer
    // without orders and with Id 20 is dropped, one with Id 5 stays because the first half of the
    // OR is already true.
    EXPECT_EQ(rows, NestedLoop(kind, SameCustomer, [](const Customer* c, const Order* o) {
                return (c && c->id && *c->id < 12) || (o && o->amount > 600);
              }));
    EXPECT_EQ(rows, Sqlite(std::string("SELECT Kunde.Name, Auftrag.Nr FROM Kunde ") + kSqliteJoin[kind] +
                           " Auftrag ON Kunde.Id = Auftrag.Kunde WHERE Kunde.Id < 12 OR Auftrag.Betrag > 600"));
  }
}

TEST_F(QueryPlanTest, JoinsByLinkOnATemporaryIndex) {
  for (uint8_t kind = kJoinInner; kind <= kJoinFull; ++kind) {
    SCOPED_TRACE(kSqliteJoin[kind]);
    // This must hold in every round, so the index made by the previous join kind has to be dropped
    // at the end of the loop body.
    ASSERT_LT(Relation(orders_).FindIndexByDescriptor(Keys(orders_, {2}), true, false), 0) << "no fitting index before";
    auto context = MakeContext({customers_, orders_});
    TVlnQueryExecutionPlan plan(session);
    plan.SetContext(context.get());
    plan.PushRelation(customers_);
    plan.PushRelation(orders_);
    // Given from the child's side: the child slot first.
    plan.PushJoin(kind, orders_, Keys(customers_, {1}), Keys(orders_, {2}), customers_);
    // The keys lie crosswise to the slots in PushJoin: the first key belongs to the last slot.
    // Naming the child first does not mirror the kind here; a left join still keeps the customers,
    // which were pushed first.
    plan.Finish();
    const auto rows = Walk(plan, *context);
    EXPECT_EQ(rows, NestedLoop(kind, SameCustomer));
    EXPECT_EQ(rows, Sqlite(std::string("SELECT Kunde.Name, Auftrag.Nr FROM Kunde ") + kSqliteJoin[kind] +
                           " Auftrag ON Kunde.Id = Auftrag.Kunde"));
    // With false as the last argument the call cannot create the index itself, so finding one
    // shows that the link made it.
    const int index = Relation(orders_).FindIndexByDescriptor(Keys(orders_, {2}), true, false);
    ASSERT_GE(index, 0) << "the link's index exists while the plan runs";
    static const char16_t* const kTexts[] = {u"", u"\r\nIJ ", u"\r\nLJ ", u"\r\nRJ ", u"\r\nFJ "};
    // The root has no join mark. The six characters are its name and the carriage return that
    // begins the next node's line.
    EXPECT_EQ(plan.GetPlanText().substr(0, 6), u"Kunde\r");
    EXPECT_NE(plan.GetPlanText().find(kTexts[kind]), std::u16string::npos);
    // The accessors that use the index go first (an index in use is kept).
    plan.SetContext(nullptr);
    // The plan lives longer than the context in this block, which is why it was detached from the
    // context just before.
    context.reset();
    EXPECT_TRUE(Relation(orders_).DropTemporaryIndexes());
    EXPECT_LT(Relation(orders_).FindIndexByDescriptor(Keys(orders_, {2}), true, false), 0)
        << "the temporary index is gone afterwards";
  }
}

// A link attached to a cross join afterwards, given from either side: the
// kind is read from slot A's side and mirrored when A lies on the right.
TEST_F(QueryPlanTest, AttachedLinksTakeTheKindFromSlotAsSide) {
  // Both cases describe the same join. Left seen from Kunde and right seen from Auftrag each keep
  // all customers, so one expected result, that of kJoinLeft, serves both.
  struct Case {
    uint8_t kind;
    bool customersFirst;
  } cases[] = {{kJoinLeft, true}, {kJoinRight, false}};
  for (const Case& c : cases) {
    auto context = MakeContext({customers_, orders_});
    TVlnQueryExecutionPlan plan(session);
    plan.SetContext(context.get());
    plan.PushRelation(customers_);
    plan.PushRelation(orders_);
    // A join of kind none without a condition pairs every row with every other and leaves the node
    // free to take a link later.
    plan.PushConditionJoin(kJoinNone, nullptr);
    plan.Finish();
    EXPECT_FALSE(plan.IsLinked(customers_, orders_));
    const bool taken = c.customersFirst
                           ? plan.AttachLink(c.kind, customers_, Keys(orders_, {2}), Keys(customers_, {1}), orders_)
                           : plan.AttachLink(c.kind, orders_, Keys(customers_, {1}), Keys(orders_, {2}), customers_);
    ASSERT_TRUE(taken);
    // The slots are asked in the opposite order from the check before, so the answer must not
    // depend on which one is named first.
    EXPECT_TRUE(plan.IsLinked(orders_, customers_));
    EXPECT_FALSE(plan.AttachLink(kJoinInner, customers_, Keys(orders_, {2}), Keys(customers_, {1}), orders_))
        << "a node takes one link";
    EXPECT_EQ(Walk(plan, *context), NestedLoop(kJoinLeft, SameCustomer)) << int(c.kind);
  }
}

TEST_F(QueryPlanTest, LinkValueThatCannotBeStoredGivesNoInnerRows) {
  // Code is text; "x7" cannot be stored in the LongInt key of Auftrag.Kunde.
  for (uint8_t kind : {kJoinInner, kJoinLeft}) {
    auto context = MakeContext({customers_, orders_});
    TVlnQueryExecutionPlan plan(session);
    plan.SetContext(context.get());
    plan.PushRelation(customers_);
    plan.PushRelation(orders_);
    plan.PushJoin(kind, customers_, Keys(orders_, {2}), Keys(customers_, {3}), orders_);
    plan.Finish();
    // The test for 'x' has to precede std::stoi, which throws for "x7". Such customers, and those
    // without a code, match nothing: the inner join omits K7, the left join gives "K7|-".
    auto byCode = [](const Customer& c, const Order& o) {
      return !c.code.empty() && c.code[0] != 'x' && o.customer && std::stoi(c.code) == *o.customer;
    };
    EXPECT_EQ(Walk(plan, *context), NestedLoop(kind, byCode)) << int(kind);
  }
}

TEST_F(QueryPlanTest, InvalidLinkAndPreservedSides) {
  auto context = MakeContext({customers_, orders_});
  TVlnQueryExecutionPlan plan(session);
  plan.SetContext(context.get());
  plan.PushRelation(customers_);
  plan.PushRelation(orders_);
  try {
    // Slot 99 is not among the pushed relations. The refused link leaves the plan usable, since
    // the join pushed next still finds its two relations.
    plan.PushJoin(kJoinInner, customers_, Keys(orders_, {2}), Keys(customers_, {1}), 99);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Invalid link");
  }
  plan.PushConditionJoin(kJoinLeft, nullptr);
  plan.Finish();
  EXPECT_TRUE(plan.IsPreservedSide(customers_)) << "a range from ON would drop rows the left join keeps";
  EXPECT_FALSE(plan.IsPreservedSide(orders_));
  // Here the other slot is a real table, but it was never pushed into this plan, so the link is
  // refused as well.
  TVlnQueryExecutionPlan lone(session);
  lone.SetContext(context.get());
  lone.PushRelation(customers_);
  EXPECT_THROW(lone.PushJoin(kJoinInner, customers_, Keys(orders_, {2}), Keys(customers_, {1}), orders_), std::runtime_error);
}

// The WHERE condition reads only the third table (node 2); a false row
// reports its context position, and the plan skips the nodes above it.  In
// step, every passing row comes back; with the context order out of step
// (the third table at position 1), the skip cuts the third table's loop
// short and rows are lost.
TEST_F(QueryPlanTest, ConditionPositionsFollowTheNodeOrder) {
  const int tags = MakeTable("Marke", {{"V", kTypeLongInt}});
  for (int v = 1; v <= 5; ++v) ASSERT_EQ(Append(tags, {SqlInt(v)}), 0);
  // Only the context order varies between the calls; the relations are always pushed as Kunde,
  // Auftrag, Marke.
  auto count = [&](const std::vector<int>& contextOrder) {
    auto context = MakeContext(contextOrder);
    auto where = Condition(*context, u"Marke.V > 2");
    TVlnQueryExecutionPlan plan(session);
    plan.SetContext(context.get());
    plan.PushRelation(customers_);
    plan.PushRelation(orders_);
    plan.PushConditionJoin(kJoinNone, nullptr);
    plan.PushRelation(tags);
    plan.PushConditionJoin(kJoinNone, nullptr);
    plan.Finish();
    plan.SetCondition(where.get());
    size_t rows = 0;
    plan.Open();
    while (plan.Next()) ++rows;
    return rows;
  };
  // Of the values 1..5 three pass, so 30 customers times 60 orders times 3 gives 5400 rows.
  EXPECT_EQ(count({customers_, orders_, tags}), kunden.size() * auftraege.size() * 3);
  // Marke stands at position 1, which is the node of Auftrag. V = 1 fails, the plan moves on to
  // the next order and starts Marke again at 1, so it never reaches 3.
  EXPECT_EQ(count({customers_, tags, orders_}), 0u) << "out of step, the skip drops every row";
}

// The link model's tree: Kunde is the root, Auftrag its child by a link
// condition.  SetRange on the root returns that master record and then its
// linked detail rows; with the child optional, a master without details
// comes back once with NULL details; a language condition filters rows.
TEST_F(QueryPlanTest, PrepareFromTheLinkModel) {
  TVlnAdlModel& model = *session->LinkModel();
  // A child follows its parent only through an index over its link fields.
  ASSERT_GE(Relation(orders_).FindIndexByDescriptor(Keys(orders_, {2}), true, true), 0);
  ASSERT_EQ(model.AddLink(u"$Auftrag[Kunde]=$Kunde[Id]", false), 0);
  ASSERT_EQ(model.SetPrimaryTable(customers_), 0);
  ASSERT_EQ(model.GetParentTable(orders_), customers_);
  // Only the child is asked for. Prepare adds its parent Kunde by itself, as the context order
  // checked below shows.
  TVlnTableSet tables{};
  VlnSetInclude(tables, orders_);
  for (bool optional : {false, true}) {
    SCOPED_TRACE(optional);
    auto context = std::make_unique<TVlnDbContext>(session, false);
    TVlnQueryExecutionPlan plan(session);
    TVlnTableSet optionalLinks{};
    if (optional) VlnSetInclude(optionalLinks, orders_);
    ASSERT_EQ(plan.Prepare(model, context.get(), tables, optionalLinks), context.get());
    EXPECT_EQ(context->GetOrder()[0], customers_) << "the context follows the node order";
    EXPECT_EQ(context->GetOrder()[1], orders_);
    EXPECT_EQ(Walk(plan, *context), NestedLoop(optional ? kJoinLeft : kJoinInner, SameCustomer));

    // One master record (one without details when optional allows it).
    for (int32_t master = 1; master <= static_cast<int32_t>(kunden.size()); ++master) {
      TVlnQueryExecutionPlan one(session);
      auto single = std::make_unique<TVlnDbContext>(session, false);
      one.Prepare(model, single.get(), tables, optionalLinks);
      // The root's record number picks the master, so master n corresponds to kunden[n - 1].
      one.SetRange(customers_, master);
      std::vector<std::string> got = Walk(one, *single), want;
      // The whole name before the bar is compared, so K1 does not also collect the rows of K10.
      // NestedLoop returns sorted rows, and picking some of them keeps the order that Walk
      // produces.
      for (const std::string& row : NestedLoop(optional ? kJoinLeft : kJoinInner, SameCustomer))
        if (row.substr(0, row.find('|')) == kunden[static_cast<size_t>(master - 1)].name) want.push_back(row);
      EXPECT_EQ(got, want) << "master " << master;
    }
  }
  auto context = std::make_unique<TVlnDbContext>(session, false);
  TVlnQueryExecutionPlan filtered(session);
  // Without the last argument no link is optional, so the expected rows are those of an inner join
  // and the filter below may read the order without a null check.
  filtered.Prepare(model, context.get(), tables);
  filtered.SetNativeCondition(u"Betrag > 500");
  EXPECT_EQ(Walk(filtered, *context),
            NestedLoop(kJoinInner, SameCustomer, [](const Customer*, const Order* o) { return o->amount > 500; }));
}

}  // namespace
