// The statements that change data (INSERT, UPDATE, DELETE) and those that
// change table definitions (CREATE TABLE, ALTER TABLE, CREATE INDEX, CREATE
// FULLTEXTINDEX, UPDATE INDEX, DROP).  Data-change nodes take part in
// binding like queries; data-definition nodes carry what was written in the
// forms the table services take (column description records, key and
// foreign-key definitions, check definitions, index definition texts).
//
// Invariants:
// - Columns of INSERT and UPDATE are plain column references; Columns[i]
//   and Values[i] of UPDATE are one assignment.
// - OldColumnNames and NewColumns of ALTER TABLE have the same length: ADD
//   is (empty, definition), DROP (name, none), MODIFY (name, definition of
//   that name), RENAME (old name, definition of the new name, SqlType 0).
// - SQL text never shows a password: it renders as a fixed mask.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/relations/relation/VlnColumns.h"
#include "engine/sql/statements/VlnSqlCommand.h"
#include "engine/sql/statements/VlnSqlQuery.h"
#include "foundation/VlnCommon.h"

class TVlnCheckDef;

// Encryption-method codes of the table options.
namespace SqlEncryption {
constexpr uint8_t Default = 0;
constexpr uint8_t None = 1;
constexpr uint8_t Protection = 2;
constexpr uint8_t Classic = 3;
constexpr uint8_t Blowfish = 5;
constexpr uint8_t Aes = 6;
}  // namespace SqlEncryption

// The code of an encryption-method name (case-insensitive); -1 for none.
int VlnSqlEncryptionCode(const std::u16string& name);

// Stores the values of an INSERT or UPDATE into their columns, pair by
// pair.  Every value is evaluated before the first is stored, so that each
// reads the row as it was (SET a = b, b = a exchanges the two).  What each
// column is, is looked up once, and the values' room is kept from row to
// row: a statement stores many rows through the same pairs.  A whole
// number column set from a whole-number column of the same row, plus or
// minus a whole-number literal, is computed from the record and written
// into it directly; a NULL, or a sum the column cannot hold, goes the
// general way and meets its usual checks there.
class TVlnSqlAssignments {
 public:
  void Transfer(std::vector<std::unique_ptr<TVlnExpression>>& columns,
                std::vector<std::unique_ptr<TVlnExpression>>& values);
  // Binding may have changed what the columns and values refer to.
  void Forget() { targets_.clear(); }

 private:
  struct Target {
    TVlnFactor* factor = nullptr;
    TVlnSimpleFactor* bound = nullptr;
    int wholeSource = 0;  // the column the whole number comes from; 0: none
    int64_t wholeAdded = 0;
    bool whole = false;  // this row's value is in wholeValue
    int32_t wholeValue = 0;
  };
  void Resolve(std::vector<std::unique_ptr<TVlnExpression>>& columns,
               std::vector<std::unique_ptr<TVlnExpression>>& values);
  static bool ReadWhole(Target& target);
  static void WriteWhole(const Target& target);

  std::vector<Target> targets_;
  std::vector<TVlnVariant> evaluated_;
};

class TVlnSqlInsertCommand : public TVlnSqlCommand {
 public:
  explicit TVlnSqlInsertCommand(TVlnLocalSession* session) : TVlnSqlCommand(session) {}
  std::vector<std::unique_ptr<TVlnExpression>> Columns;
  std::vector<std::unique_ptr<TVlnExpression>> Values;
  std::unique_ptr<TVlnSqlQuery> Query;

  void AddColumn(std::unique_ptr<TVlnExpression> column) { Columns.push_back(std::move(column)); }
  void AddValue(std::unique_ptr<TVlnExpression> value) { Values.push_back(std::move(value)); }
  int GetColumnCount() const { return static_cast<int>(Columns.size()); }
  std::u16string GetColumnName(int i) const;
  int GetValueCount() const { return static_cast<int>(Values.size()); }
  TVlnExpression& GetValue(int i) const { return *Values.at(static_cast<size_t>(i)); }
  // Evaluates each value into its column's operand.
  void TransferValues() { assignments_.Transfer(Columns, Values); }
  // The source becomes TABLE name.
  void SetSourceTable(const std::string& name);

  std::string GetTableNames() const override;
  std::u16string GetSqlText() const override;
  void Accept(TVlnSyntaxNodeVisitor& visitor) override;
  void PrepareExpressions(TVlnDbContext* context, uint8_t mode) override;
  TVlnSqlCommand* Bind(TVlnDbContext* context, uint8_t mode) override;
  void Complete() override;

 private:
  TVlnSqlAssignments assignments_;
};

class TVlnSqlUpdateCommand : public TVlnSqlCommand {
 public:
  explicit TVlnSqlUpdateCommand(TVlnLocalSession* session) : TVlnSqlCommand(session) {}
  std::vector<std::unique_ptr<TVlnExpression>> Columns;
  std::vector<std::unique_ptr<TVlnExpression>> Values;
  std::unique_ptr<TVlnSearchCondition> Where;

  void AddColumn(std::unique_ptr<TVlnExpression> column) { Columns.push_back(std::move(column)); }
  void AddValue(std::unique_ptr<TVlnExpression> value) { Values.push_back(std::move(value)); }
  int GetColumnCount() const { return static_cast<int>(Columns.size()); }
  TVlnExpression& GetColumn(int i) const { return *Columns.at(static_cast<size_t>(i)); }
  int GetValueCount() const { return static_cast<int>(Values.size()); }
  TVlnExpression& GetValue(int i) const { return *Values.at(static_cast<size_t>(i)); }
  void TransferValues() { assignments_.Transfer(Columns, Values); }

  std::u16string GetSqlText() const override;
  void Accept(TVlnSyntaxNodeVisitor& visitor) override;
  void PrepareExpressions(TVlnDbContext* context, uint8_t mode) override;
  TVlnSqlCommand* Bind(TVlnDbContext* context, uint8_t mode) override;
  void Complete() override;

 private:
  TVlnSqlAssignments assignments_;
};

class TVlnSqlDeleteCommand : public TVlnSqlCommand {
 public:
  explicit TVlnSqlDeleteCommand(TVlnLocalSession* session) : TVlnSqlCommand(session) {}
  std::unique_ptr<TVlnSearchCondition> Where;

  std::u16string GetSqlText() const override;
  void Accept(TVlnSyntaxNodeVisitor& visitor) override;
  TVlnSqlCommand* Bind(TVlnDbContext* context, uint8_t mode) override;
  void Complete() override;
};

// One column of CREATE TABLE or ALTER TABLE.
class TVlnSqlColumnDefinition : public TObject {
 public:
  TVlnSqlColumnDefinition(std::string name, uint8_t sqlType);
  TVlnSqlColumnDefinition(const TVlnSqlColumnDefinition& other);

  std::string Name;
  uint8_t SqlType;
  int32_t Length = 0;
  int32_t Precision = 0;
  std::string TypeText;
  bool NullFlag = true;
  std::unique_ptr<TVlnExpression> Default;

  void SetDefault(std::unique_ptr<TVlnExpression> expression) { Default = std::move(expression); }
  // The engine's column description record of this column.
  void FillColumnSpec(TVlnFieldSpec& record) const;
  // Name, type and everything written after it.
  std::u16string GetSqlText() const;
};

class TVlnSqlCheckConstraint : public TObject {
 public:
  explicit TVlnSqlCheckConstraint(std::string name) : Name(std::move(name)) {}
  std::string Name;
  std::unique_ptr<TVlnSearchCondition> Condition;
  void SetCondition(std::unique_ptr<TVlnSearchCondition> c) { Condition = std::move(c); }
};

// What CREATE TABLE and ALTER TABLE share: table options and added
// constraints.
class TVlnSqlTableDefinitionCommand : public TVlnSqlCommand {
 public:
  using TVlnSqlCommand::TVlnSqlCommand;
  int16_t Level = 0;
  uint8_t EncryptionMethod = SqlEncryption::Default;
  bool EncryptionGiven = false;  // ENCRYPTION was written
  std::u16string Password;
  std::u16string Language;
  TVlnNamedDefs CandidateKeys;
  TVlnNamedDefs ForeignKeys;
  std::vector<std::unique_ptr<TVlnSqlCheckConstraint>> Checks;

  void AddCandidateKey(TVlnCandidateKeyDef* key) { CandidateKeys.Add(key); }
  void AddForeignKey(TVlnForeignKeyDef* key) { ForeignKeys.Add(key); }
  void AddCheckConstraint(std::unique_ptr<TVlnSqlCheckConstraint> c) { Checks.push_back(std::move(c)); }
  int GetCheckCount() const { return static_cast<int>(Checks.size()); }
  // The table check definition of check i at the command's level.
  std::unique_ptr<TVlnCheckDef> GetCheckDef(int i) const;

 protected:
  // " LEVEL 5 ENCRYPTION ... PASSWORD ... LANGUAGE ..." for the options that
  // differ from the defaults given.
  std::u16string OptionsSql(int16_t defaultLevel, uint8_t defaultMethod) const;
  // The constraints as SQL elements.
  std::vector<std::u16string> ConstraintsSql() const;
};

class TVlnSqlCreateTableCommand : public TVlnSqlTableDefinitionCommand {
 public:
  explicit TVlnSqlCreateTableCommand(TVlnLocalSession* session);
  int32_t CreationValue = 1000000;
  std::vector<std::unique_ptr<TVlnSqlColumnDefinition>> Columns;

  void AddColumn(std::unique_ptr<TVlnSqlColumnDefinition> c) { Columns.push_back(std::move(c)); }
  int GetColumnCount() const { return static_cast<int>(Columns.size()); }
  // Column n counted from 1.
  void FillColumnSpec(int n, TVlnFieldSpec& record) const;
  std::u16string GetSqlText() const override;
};

class TVlnSqlAlterTableCommand : public TVlnSqlTableDefinitionCommand {
 public:
  explicit TVlnSqlAlterTableCommand(TVlnLocalSession* session);
  std::vector<std::string> OldColumnNames;
  std::vector<std::unique_ptr<TVlnSqlColumnDefinition>> NewColumns;
  std::vector<std::string> DroppedConstraints;

  void AddColumn(std::unique_ptr<TVlnSqlColumnDefinition> c) { NewColumns.push_back(std::move(c)); }
  void AddOldColumnName(const std::string& name) { OldColumnNames.push_back(name); }
  void AddDroppedConstraint(const std::string& name) { DroppedConstraints.push_back(name); }
  int GetColumnChangeCount() const { return static_cast<int>(OldColumnNames.size()); }
  std::string GetOldColumnName(int i) const { return OldColumnNames.at(static_cast<size_t>(i)); }
  // Empty when the change has no new definition.
  std::string GetNewColumnName(int i) const;
  uint8_t GetNewColumnType(int i) const { return NewColumns.at(static_cast<size_t>(i))->SqlType; }
  // Change i counted from 0; only for changes with a new definition.
  void FillColumnSpec(int i, TVlnFieldSpec& record) const;
  int GetDroppedConstraintCount() const { return static_cast<int>(DroppedConstraints.size()); }
  std::string GetDroppedConstraint(int i) const { return DroppedConstraints.at(static_cast<size_t>(i)); }
  std::u16string GetSqlText() const override;
};

class TVlnSqlCreateIndexCommand : public TVlnSqlCommand {
 public:
  using TVlnSqlCommand::TVlnSqlCommand;
  std::string IndexName;
  bool Unique = false;
  TVlnSqlSortSpecificationList Columns;
  void AddColumn(std::unique_ptr<TVlnSqlSortSpecification> c) { Columns.Add(std::move(c)); }
  // "{a},-{b}".
  std::string GetIndexDefinition() const;
  std::u16string GetSqlText() const override;
};

class TVlnSqlCreateFulltextIndexCommand : public TVlnSqlCommand {
 public:
  using TVlnSqlCommand::TVlnSqlCommand;
  std::string IndexName;
  std::vector<std::string> Columns;
  std::string Dictionary;
  bool CreateFlag = false;
  bool UpdateFlag = false;
  std::u16string GetSqlText() const override;
};

class TVlnSqlUpdateIndexCommand : public TVlnSqlCommand {
 public:
  using TVlnSqlCommand::TVlnSqlCommand;
  std::string IndexName;  // "*": every index of the table
  bool IsFulltext = false;
  std::u16string GetSqlText() const override;
};

// DROP TABLE (no index name), DROP INDEX and DROP FULLTEXTINDEX.
class TVlnSqlDropCommand : public TVlnSqlCommand {
 public:
  using TVlnSqlCommand::TVlnSqlCommand;
  std::string IndexName;
  bool HasIndexName() const { return !IndexName.empty(); }
  std::u16string GetSqlText() const override;
};
