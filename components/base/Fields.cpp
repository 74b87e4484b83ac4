// Fields, field definitions, index definitions and check constraints (see
// Fields.h).
#include "components/base/Fields.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "components/base/DataSet.h"
#include "foundation/VlnCollation.h"
#include "foundation/hvCodePage.h"

namespace {

bool SameName(const std::string& a, const std::string& b) { return VlnCompareShortStr(a, b) == 0; }

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::vector<std::string> SplitFieldNames(const std::string& names) {
  std::vector<std::string> result;
  size_t start = 0;
  // The <= admits a last empty piece, which the check below drops. "Nr; Name;" has 9 characters:
  // the pieces are "Nr", " Name" and, at start 9, an empty one; then start is 10 and the loop
  // ends.
  while (start <= names.size()) {
    const size_t end = std::min(names.find(';', start), names.size());
    const std::string name = Trim(names.substr(start, end - start));
    if (!name.empty()) result.push_back(name);
    start = end + 1;
  }
  return result;
}

// ---- TField ----------------------------------------------------------------------

TField::TField(std::string fieldName, TFieldType dataType, int32_t size, TFieldKind kind)
    : fieldName_(std::move(fieldName)), dataType_(dataType), size_(size), kind_(kind) {}

// Text needs room for a terminator: size 20 takes 21 bytes as ftString and 42 as ftWideString, at
// two bytes a character. Types not listed take 8.
int32_t TField::DataSize() const {
  switch (dataType_) {
    case ftString:
    case ftGuid:
      return size_ + 1;
    case ftWideString:
      return (size_ + 1) * 2;
    case ftSmallint:
    case ftWord:
      return 2;
    case ftBoolean:
      return 2;
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime:
      return 4;
    default:
      return 8;
  }
}

TVlnVariant TField::Value() const {
  TVlnVariant value;
  // A field without a data set and a failed read both give Null, so callers need no check of their
  // own.
  if (dataSet_ == nullptr || !dataSet_->GetFieldData(const_cast<TField&>(*this), value)) VlnVarSetNull(value);
  return value;
}

bool TField::IsNull() const { return VlnVarIsNull(Value()) || VlnVarIsEmpty(Value()); }

void TField::SetValue(const TVlnVariant& value) {
  // Reading a detached field gives Null, but writing to one raises, since the value would be lost.
  if (dataSet_ == nullptr) DatabaseErrorFmt("Feld '%s' hat keine Datenmenge", fieldName_.c_str());
  dataSet_->SetFieldValue(*this, value);
}

void TField::Clear() {
  TVlnVariant null;
  VlnVarSetNull(null);
  SetValue(null);
}

std::string TField::AsString() const {
  const TVlnVariant value = Value();
  // Null and the empty text look alike here; only IsNull tells them apart.
  if (VlnVarIsNull(value) || VlnVarIsEmpty(value)) return std::string();
  if (value.VType == ValueType::String) return hvWideToUtf8(value.Str);
  return VlnVarToStr(value);
}

namespace {

// A text field read as a number (a check box bound to a text column): the
// whole text must be a number, blanks around it allowed; anything else
// reads as 0, as a null does, instead of throwing out of a paint.
int64_t WholeNumberOfText(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return 0;
  const size_t last = text.find_last_not_of(" \t");
  const std::string number = text.substr(first, last - first + 1);
  int64_t result = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), result);
  // Both tests are needed: from_chars stops without an error at the first foreign character, so
  // "12a" would pass as 12. " 12 " gives 12; "12a", "12.5" and a number too large for int64_t give
  // 0.
  return error == std::errc() && end == number.data() + number.size() ? result : 0;
}

}  // namespace

int64_t TField::AsInteger() const {
  const TVlnVariant value = Value();
  if (value.VType == ValueType::Integer) return value.Num;
  // Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
  if (value.VType == ValueType::Float) return static_cast<int64_t>(std::llround(VlnVarAsFloat(value)));
  if (value.VType == ValueType::String) return WholeNumberOfText(hvWideToUtf8(value.Str));
  return 0;
}

double TField::AsFloat() const {
  const TVlnVariant value = Value();
  if (value.VType == ValueType::Integer) return static_cast<double>(value.Num);
  if (value.VType == ValueType::Float) return VlnVarAsFloat(value);
  // Text is not parsed here: a string field holding "12" gives 0.0, while AsInteger gives 12.
  return 0.0;
}

void TField::SetAsString(const std::string& utf8) {
  TVlnVariant value;
  // Passes a string variant whatever the field's type; fitting it to the type is not done here.
  VlnVarSetString(value, hvUtf8ToWide(utf8), false);
  SetValue(value);
}

void TField::SetAsInteger(int64_t number) {
  TVlnVariant value;
  VlnVarSetInt64(value, false, number);
  SetValue(value);
}

void TField::SetAsFloat(double number) {
  TVlnVariant value;
  VlnVarSetFloat(value, false, ValueType::Float, number);
  SetValue(value);
}

// ---- TFields ---------------------------------------------------------------------

TField* TFields::FindField(const std::string& name) const {
  // Searches in list order, so the first of several equal names wins.
  for (const auto& field : items_)
    if (SameName(field->FieldName(), name)) return field.get();
  return nullptr;
}

TField* TFields::FieldByName(const std::string& name) const {
  TField* field = FindField(name);
  if (field == nullptr) DatabaseErrorFmt("Feld '%s' nicht gefunden", name.c_str());
  return field;
}

// Calculated fields have no number of their own and may share 0, so only numbers from 1 identify a
// field.
TField* TFields::FieldByNumber(int32_t fieldNo) const {
  for (const auto& field : items_)
    if (field->FieldNo() == fieldNo) return field.get();
  return nullptr;
}

TField* TFields::Add(std::unique_ptr<TField> field) {
  // Count() is still the old length here, which is the new field's position.
  field->index_ = Count();
  items_.push_back(std::move(field));
  return items_.back().get();
}

TField* TFields::Insert(int index, std::unique_ptr<TField> field) {
  // An index outside the list is moved to the nearest end: -1 inserts at the front, anything above
  // Count() appends.
  index = std::clamp(index, 0, Count());
  // Taken before the move, which leaves the parameter empty.
  TField* inserted = field.get();
  items_.insert(items_.begin() + index, std::move(field));
  Reindex();
  return inserted;
}

void TFields::RemoveIf(const std::function<bool(const TField&)>& pick) {
  // Destroys the picked fields, so pointers to them held elsewhere, as in a data link, must be
  // looked up again.
  std::erase_if(items_, [&](const std::unique_ptr<TField>& field) { return pick(*field); });
  Reindex();
}

void TFields::Reindex() {
  // Restores the rule that index_ equals the position after items have shifted.
  for (int i = 0; i < Count(); ++i) items_[static_cast<size_t>(i)]->index_ = i;
}

// ---- definitions ------------------------------------------------------------------

TFieldDef& TFieldDefs::Add(const std::string& name, TFieldType type, int32_t size, bool required) {
  auto def = std::make_unique<TFieldDef>();
  def->Name = name;
  def->DataType = type;
  def->Size = size;
  def->Required = required;
  // Counted before the definition is added, so the first one gets 1.
  def->FieldNo = Count() + 1;
  items_.push_back(std::move(def));
  // The reference survives later additions: when the vector grows it moves the pointers, not the
  // definitions.
  return *items_.back();
}

int TFieldDefs::IndexOf(const std::string& name) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (SameName(items_[i]->Name, name)) return static_cast<int>(i);
  return -1;
}

TFieldDef* TFieldDefs::Find(const std::string& name) {
  const int index = IndexOf(name);
  // The list keeps ownership; the pointer is good until the definition is deleted or the list
  // cleared.
  return index < 0 ? nullptr : items_[static_cast<size_t>(index)].get();
}

TIndexDef& TIndexDefs::Add(const std::string& name, const std::string& fields, TIndexOptions options) {
  auto def = std::make_unique<TIndexDef>();
  def->Name = name;
  // The option decides which member takes the text, and the other stays empty: ixUnique with
  // ixExpression (18) fills Expression, ixUnique alone (2) fills Fields.
  if ((options & ixExpression) != 0)
    def->Expression = fields;
  else
    def->Fields = fields;
  def->Options = options;
  items_.push_back(std::move(def));
  return *items_.back();
}

TIndexDef* TIndexDefs::Find(const std::string& name) {
  for (const auto& def : items_)
    if (SameName(def->Name, name)) return def.get();
  return nullptr;
}

TCheckConstraint& TCheckConstraints::Add() {
  // Added with empty texts for the caller to fill in through the returned reference; from here on
  // IsStored is true.
  items_.push_back(std::make_unique<TCheckConstraint>());
  return *items_.back();
}
