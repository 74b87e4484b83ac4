// Field objects and the definitions a data set is described by: field
// definitions (what the table has), index definitions and check
// constraints.  A field reads and writes its value through its data set,
// in the record buffer that the data set's state selects; values are
// TVlnVariant throughout.
//
// Invariants: a field belongs to at most one data set and its FieldNo is
// its definition's number (calculated fields have none, 0 or less); the
// lists own their items and keep them in the order added.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/base/DataSetTypes.h"
#include "foundation/VlnVariant.h"

class TDataSet;
class TField;

using TFieldNotifyEvent = std::function<void(TField& sender)>;

// Computes a calculated field from outside the data set (a form's formula).
// The field holds it weakly: once the owner lets it go, the field is
// unlinked and computes empty, so a field may outlive what computed it.
class TFieldCalculator {
 public:
  virtual ~TFieldCalculator() = default;
  // Runs while the data set calculates the record (state dsCalcFields).
  virtual void Calculate(TField& field) = 0;
};

class TField : public TObject {
 public:
  TField(std::string fieldName, TFieldType dataType, int32_t size = 0, TFieldKind kind = fkData);

  const std::string& FieldName() const { return fieldName_; }
  TFieldType DataType() const { return dataType_; }
  int32_t Size() const { return size_; }
  TFieldKind FieldKind() const { return kind_; }
  bool Calculated() const { return kind_ != fkData; }
  int32_t FieldNo() const { return fieldNo_; }
  void SetFieldNo(int32_t number) { fieldNo_ = number; }
  // Position in the data set's field list.
  int32_t Index() const { return index_; }
  // Where a calculated field lies in the calculated part of a record buffer.
  int32_t Offset() const { return offset_; }
  // Bytes a calculated field takes after its has-value byte.
  int32_t DataSize() const;

  TDataSet* DataSet() const { return dataSet_; }

  // The calculator of a calculated field; nullptr when unlinked.
  std::shared_ptr<TFieldCalculator> Calculator() const { return calculator_.lock(); }
  void LinkCalculator(const std::shared_ptr<TFieldCalculator>& calculator) { calculator_ = calculator; }

  bool Required = false;
  bool ReadOnly = false;
  bool Visible = true;
  TFieldNotifyEvent OnValidate;
  TFieldNotifyEvent OnChange;

  // The value in the buffer the data set's state selects; Null when the
  // field has no value or there is no such buffer.
  TVlnVariant Value() const;
  bool IsNull() const;
  // Writes through the data set: EDatabaseError when the data set is not
  // being edited or the field is read-only.
  void SetValue(const TVlnVariant& value);
  void Clear();

  std::string AsString() const;
  int64_t AsInteger() const;
  double AsFloat() const;
  void SetAsString(const std::string& utf8);
  void SetAsInteger(int64_t value);
  void SetAsFloat(double value);

 private:
  friend class TDataSet;
  friend class TFields;
  std::string fieldName_;
  TFieldType dataType_;
  int32_t size_;
  TFieldKind kind_;
  int32_t fieldNo_ = 0;
  int32_t index_ = -1;
  int32_t offset_ = 0;
  TDataSet* dataSet_ = nullptr;
  std::weak_ptr<TFieldCalculator> calculator_;
};

class TFields {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  TField* operator[](int index) const { return items_.at(static_cast<size_t>(index)).get(); }
  // Case-insensitive; nullptr when missing.
  TField* FindField(const std::string& name) const;
  // EDatabaseError "Feld 'name' nicht gefunden" when missing.
  TField* FieldByName(const std::string& name) const;
  TField* FieldByNumber(int32_t fieldNo) const;
  TField* Add(std::unique_ptr<TField> field);
  TField* Insert(int index, std::unique_ptr<TField> field);
  // Frees the fields the predicate picks; the others keep their order.
  void RemoveIf(const std::function<bool(const TField&)>& pick);
  void Clear() { items_.clear(); }

 private:
  void Reindex();
  std::vector<std::unique_ptr<TField>> items_;
};

struct TFieldDef {
  std::string Name;
  TFieldType DataType = ftUnknown;
  int32_t Size = 0;
  int32_t Precision = 0;
  bool Required = false;
  // From 1 in the order of the definitions.
  int32_t FieldNo = 0;
};

class TFieldDefs {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  TFieldDef& operator[](int index) { return *items_.at(static_cast<size_t>(index)); }
  const TFieldDef& operator[](int index) const { return *items_.at(static_cast<size_t>(index)); }
  TFieldDef& Add(const std::string& name, TFieldType type, int32_t size = 0, bool required = false);
  // Case-insensitive; -1 when missing.
  int IndexOf(const std::string& name) const;
  TFieldDef* Find(const std::string& name);
  // Removes the definition; the later ones keep their FieldNo.
  void Delete(int index) { items_.erase(items_.begin() + index); }
  void Clear() { items_.clear(); }
  // False while the definitions may be out of date: the data set reads
  // them anew on its next open or Update.
  bool Updated = false;

 private:
  std::vector<std::unique_ptr<TFieldDef>> items_;
};

enum TIndexOption : uint8_t { ixPrimary = 1, ixUnique = 2, ixDescending = 4, ixCaseInsensitive = 8, ixExpression = 16 };
using TIndexOptions = uint8_t;

struct TIndexDef {
  std::string Name;
  // Field names separated by ";", or the expression with ixExpression.
  std::string Fields;
  std::string Expression;
  TIndexOptions Options = 0;
};

class TIndexDefs {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  TIndexDef& operator[](int index) { return *items_.at(static_cast<size_t>(index)); }
  TIndexDef& Add(const std::string& name, const std::string& fields, TIndexOptions options);
  // Case-insensitive; nullptr when missing.
  TIndexDef* Find(const std::string& name);
  void Clear() { items_.clear(); }
  bool Updated = false;

 private:
  std::vector<std::unique_ptr<TIndexDef>> items_;
};

struct TCheckConstraint {
  // The name the constraint is known by (the engine's check name).
  std::string DisplayName;
  std::string CustomConstraint;
  std::string ErrorMessage;
  std::string ImportedConstraint;
  bool FromDictionary = false;
};

class TCheckConstraints {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  TCheckConstraint& operator[](int index) { return *items_.at(static_cast<size_t>(index)); }
  TCheckConstraint& Add();
  void Clear() { items_.clear(); }
  // A list without constraints is not written when the component is.
  bool IsStored() const { return !items_.empty(); }

 private:
  std::vector<std::unique_ptr<TCheckConstraint>> items_;
};

// Splits "a; b;c" into trimmed names.
std::vector<std::string> SplitFieldNames(const std::string& names);
