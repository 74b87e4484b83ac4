// The component's field definitions beside the data set's plain ones: what
// only the engine knows of a column (its data type, where it lies in the
// engine record, its flags, calculation and specification text), the
// tables between engine column codes, component data types and field
// types, the foreign-key definitions, and the text helpers the table
// component uses for file names and index definitions.
//
// Invariants: every TVlnFieldDef wraps exactly one definition of the data
// set's TFieldDefs (the same position, the same FieldNo); a data type
// unknown to the engine is dtUnknown, never read as another type and never
// written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/base/Fields.h"
#include "engine/relations/relation/VlnFieldDefTexts.h"

// ---- type tables

// The whole 16-bit engine code; codes the engine does not use (14, 15,
// above 21) give dtUnknown.  Code 0 (one character) reads as a string.
TVlnDataType VlnEngineTypeToDataType(int engineType);
// -1 for dtUnknown.
int VlnDataTypeToEngineType(TVlnDataType type);
TFieldType VlnDataTypeToFieldType(TVlnDataType type);
// dtUnknown for a field type no data type maps back from.
TVlnDataType VlnFieldTypeToDataType(TFieldType type);

// Column flag bits of the engine's column record.
constexpr uint16_t kVlnColumnCalculated = 0x01;
constexpr uint16_t kVlnColumnNullByte = 0x08;
constexpr uint16_t kVlnColumnNullable = 0x20;
constexpr uint16_t kVlnColumnSpecial = 0x40;

class TVlnFieldDefs;

class TVlnFieldDef {
 public:
  TVlnFieldDef(TVlnFieldDefs& owner, TFieldDef& wrapped) : owner_(owner), def_(&wrapped) {}

  // The wrapped definition; "FieldDef does not exist." once it is gone.
  TFieldDef& Def() const;
  const std::string& Name() const { return Def().Name; }
  int32_t Size() const { return Def().Size; }
  void SetSize(int32_t size) { Def().Size = size; }
  int32_t Precision() const { return Def().Precision; }
  void SetPrecision(int32_t precision) { Def().Precision = precision; }
  bool Required() const { return Def().Required; }
  void SetRequired(bool value) { Def().Required = value; }
  bool Nullable() const { return !Required(); }
  // The stored type, brought in line with the wrapped definition's field
  // type when that was changed there.
  TVlnDataType DataTypeVln();
  void SetDataTypeVln(TVlnDataType type);
  bool IsSpecial() const { return (ColumnFlags & kVlnColumnSpecial) != 0; }
  bool HasNullByte() const { return (ColumnFlags & kVlnColumnNullByte) != 0; }
  // The view the engine's definition texts read.
  TVlnFieldDefView View();
  void Assign(const TVlnFieldDef& source);

  int16_t ColumnNumber = 0;
  std::string CalcExpression;
  std::string Specification;
  int16_t RecordOffset = 0;
  int16_t RecordLength = 0;
  uint16_t ColumnFlags = 0;
  bool ReadOnly = false;

 private:
  friend class TVlnFieldDefs;
  TVlnFieldDefs& owner_;
  TFieldDef* def_;
  TVlnDataType dataType_ = dtUnknown;
};

class TVlnFieldDefs {
 public:
  explicit TVlnFieldDefs(TFieldDefs& wrapped) : wrapped_(wrapped) {}

  int Count() const { return wrapped_.Count(); }
  TVlnFieldDef& Items(int index);
  TVlnFieldDef& operator[](int index) { return Items(index); }
  // A new definition with a new wrapped one.
  TVlnFieldDef& Add(const std::string& name, TVlnDataType type, bool required, int32_t size);
  TVlnFieldDef* Find(const std::string& name);
  // "Feld %s nicht gefunden" when missing.
  TVlnFieldDef& GetByName(const std::string& name);
  int IndexOf(const std::string& name) const { return wrapped_.IndexOf(name); }
  // Removes the definition together with the one it wraps.
  void Delete(int index);
  void Clear();
  void Assign(TVlnFieldDefs& source);

 private:
  TFieldDefs& wrapped_;
  std::vector<std::unique_ptr<TVlnFieldDef>> items_;
};

// Fills the definitions from the engine cursor's column records.
void VlnReadFieldDefs(int32_t cursor, TVlnFieldDefs& defs);

namespace VlnDataSet {

enum TVlnForeignKeyAction : uint8_t { tiaReject, tiaSetNull, tiaSetDefault, tiaCascade };

struct TVlnForeignKeyDef {
  std::string Name;
  std::string ParentTableName;
  std::string ParentFields;
  std::string ChildFields;
  TVlnForeignKeyAction UpdateAction = tiaReject;
  TVlnForeignKeyAction DeleteAction = tiaReject;
};

class TVlnForeignKeyDefs {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  TVlnForeignKeyDef& Add() { return items_.emplace_back(); }
  TVlnForeignKeyDef& operator[](int index) { return items_.at(static_cast<size_t>(index)); }
  void Clear() { items_.clear(); }
  void Assign(const TVlnForeignKeyDefs& source) { items_ = source.items_; }

 private:
  std::vector<TVlnForeignKeyDef> items_;
};

// A named full-text index: its fields (";"-separated) and dictionary.
struct TVlnFulltextIndexDef {
  std::string Name;
  std::string Fields;
  std::string Dictionary;
};

class TVlnFulltextIndexDefs {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  TVlnFulltextIndexDef& Add() { return items_.emplace_back(); }
  TVlnFulltextIndexDef& operator[](int index) { return items_.at(static_cast<size_t>(index)); }
  void Clear() { items_.clear(); }
  void Assign(const TVlnFulltextIndexDefs& source) { items_ = source.items_; }

 private:
  std::vector<TVlnFulltextIndexDef> items_;
};

}  // namespace VlnDataSet

// ---- text helpers of the table component

// An absolute name as it is, else the directory (when given) with a
// trailing delimiter and the name; ".dat" added when there is no extension.
std::string VlnTableFileName(const std::string& directory, const std::string& name);
// "Name;Ort:10" gives "${Name},${Ort}:10"; items beginning with "$" and a
// text beginning with "(" stay as they are.
std::string VlnFieldListToDefinition(const std::string& text);
// The engine's index definition of a field list (";"-separated, double
// quotes honoured) with the descending ones marked "-"; with ixExpression
// the fields in parentheses.  A descending field that is not among the
// fields raises "Absteigende Feldliste beinhaltet ein ungültiges Feld für
// Index \"%s\"" with the data set's name.
// A key length after a field ("Name:10") follows the braces; with the field
// definitions, a text field's length counts characters (as the engine shows
// it) and goes to the engine in bytes.
std::string VlnIndexFieldsToDefinition(const std::string& fields, TIndexOptions options,
                                       const std::string& descendingFields, const std::string& dataSetName,
                                       TVlnFieldDefs* fieldDefs = nullptr);
