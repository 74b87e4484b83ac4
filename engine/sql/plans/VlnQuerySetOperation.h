// UNION, EXCEPT and INTERSECT of a query (TVlnSetOperation, owned by the
// TVlnQuery that runs them).  A set operation has two operands: a named
// table, read through an alias relation of the query, or any other operand
// (a SELECT, a parenthesised chain, the rest of a chain) split off as a
// sub-query whose result the operation reads.  A chain A op B op C runs as
// (A op B) op C, as standard SQL groups it; INTERSECT binds tighter.  The
// result is a temporary table "SetOpResult" whose columns merge the two
// operands' columns pair by pair.
//
// Invariants:
// - Operands are split once, at the query's first Init; the sub-query
//   models are owned here and borrowed by the sub-commands.
// - The column maps pair every result column with one column of each
//   operand: by position, or by name under CORRESPONDING.
// - Rows are told apart by the key of all stored result columns, as the
//   index compare of the engine tells them (texts without regard to case,
//   NULL equal to NULL).  While the keys fit the session's cache share they
//   are held in memory; beyond it UNION goes on through a unique index over
//   the result built on the rows kept so far, and INTERSECT and EXCEPT run
//   again through an index over the mapped columns of each operand.  An operand
//   without indexes of its own (a SELECT's result set) is copied for the
//   run into a temporary table with the result's columns.
// - With ORDER BY the query's OrderIndex is the result table's index that
//   gives the order; descending items are descending index parts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnRelation.h"

class TVlnDistinctKeys;
class TVlnQuery;
class TVlnRelation;
class TVlnSqlQuery;
class TVlnSqlTableExpression;
class TVlnSqlTablePrimitive;
class TVlnSqlTableSimplePrimitive;

class TVlnSetOperation {
 public:
  // The query's TVlnQuery.ResultKind values.
  static constexpr uint8_t kExcept = 0;
  static constexpr uint8_t kUnion = 1;
  static constexpr uint8_t kIntersect = 2;

  explicit TVlnSetOperation(TVlnQuery& query);
  ~TVlnSetOperation();
  // Whether the table expression combines operands at all.
  static bool Applies(const TVlnSqlTableExpression& expression);

  // Splits the operands that are no named table into sub-queries.
  int Split();
  // The split operands name their sub-queries' result relations.
  void ResolveNames();
  // Opens the named operands behind alias relations of the query.
  int OpenOperands();
  // Column maps, the result table and its index.
  int PrepareResult();
  // Fills the result table from the operands.
  int Run();
  void Unprepare();

 private:
  struct Operand {
    TVlnSqlTableSimplePrimitive* primitive = nullptr;  // in the model
    TVlnQuery* query = nullptr;  // the sub-query, or none for a named table
    int slot = 0;
  };

  // Makes the operand in place: a named table stays, anything else becomes
  // a sub-query behind a "SplitQuery" primitive.
  Operand OperandOf(std::unique_ptr<TVlnSqlTablePrimitive>& primitive);
  // The operand an expression makes: its lone primitive, or a sub-query
  // over the whole expression; the primitive that stands for it.
  std::unique_ptr<TVlnSqlTablePrimitive> OperandFrom(std::unique_ptr<TVlnSqlTableExpression> expression,
                                                     Operand& operand);
  Operand SplitExpression(std::unique_ptr<TVlnSqlTableExpression> expression, TVlnSqlTableSimplePrimitive*& placeholder);
  void MapColumns();
  int CreateResultTable();
  // The ORDER BY items as index parts of the result table ("$n", "-$n"),
  // joined by ","; raises error 50 or 162 for an item that names no stored
  // column.
  std::u16string OrderKeyText();
  // The index parts of every stored column of the map, in map order.
  static std::u16string ColumnKeyText(TVlnRelation& relation, const std::vector<int>& columns);
  int CreateResultIndex(const std::u16string& text, bool unique);
  // An operand as a run of INTERSECT or EXCEPT reads it: its slot and,
  // per result column, its column.
  struct Side {
    int slot = 0;
    std::vector<int> columns;
  };
  // What a run does with an operand's row (ReadOperand's decide): leave it
  // out, insert it into the result, or stop the read because the keys in
  // memory passed their share; a negative status stops it as well.
  static constexpr int kSkip = 0;
  static constexpr int kInsert = 1;
  static constexpr int kPassedTheShare = 2;
  int RunUnion();
  // Reads every row of an operand into the result's record form (its
  // columns in result order) and lets decide say what becomes of it: 0, a
  // negative status or kPassedTheShare.
  int ReadOperand(int slot, const std::vector<int>& columns, const std::function<int(const uint8_t*)>& decide);
  // The right operand's keys with their counts, then the left operand's
  // rows in their own order, each kept as often as its count allows; 0, a
  // negative status or kPassedTheShare (the result then holds some rows).
  int RunIntersectExceptInMemory();
  int RunIntersectExcept();
  int RunIntersectExceptByIndexes();
  // A temporary table with the result's columns holding the operand's rows,
  // for an operand that has no indexes of its own (a SELECT's result set):
  // its slot, or a negative status.
  int CopyOperand();
  // Walks the left operand in the order of its index, looks every distinct
  // row up in the right operand's index and appends the rows kept.
  int WalkLeft(const Side& left, int leftIndex, const TVlnKeyDescriptor& leftKey, const Side& right, int rightIndex,
               const TVlnKeyDescriptor& rightKey);

  TVlnQuery& query_;
  uint8_t kind_ = kUnion;
  bool all_ = false;
  const std::vector<std::string>* corresponding_ = nullptr;
  Operand left_, right_;
  std::vector<std::unique_ptr<TVlnSqlQuery>> models_;
  // Per result column, the operand's column (1-based), in result order.
  std::vector<int> leftColumns_, rightColumns_;
  // UNION without ALL: the key of every stored result column.
  std::u16string distinctText_;
  TVlnKeyDescriptor distinctKey_{};
  bool split_ = false;
};
