// Merging the column pairs of a set operation into result columns.
#include "engine/sql/plans/VlnSetOperationColumns.h"

#include <algorithm>

#include "engine/relations/relation/VlnColumns.h"
#include "engine/session/VlnSolver.h"
#include "engine/sql/expressions/VlnSqlValues.h"
#include "foundation/VlnCommon.h"

namespace {

constexpr int kResultLevel = 5;

int CharactersOf(const TVlnColumnDef& def) { return VlnStringCapacity(def.ColumnType, def.Size, def.Flags); }

// Whether the second column's values fit where the first's are kept.
bool Fits(const TVlnColumnDef& first, const TVlnColumnDef& second, TVlnSolver* solver) {
  const int a = first.ColumnType, b = second.ColumnType;
  switch (a) {
    case kTypeEnum: {
      if (b != kTypeEnum) return false;
      return static_cast<const TVlnEnumColumnDef&>(first).Values ==
             static_cast<const TVlnEnumColumnDef&>(second).Values;
    }
    case kTypeRecordId:
      return b == kTypeSmallInt || b == kTypeByte || b == kTypeRecordId || b == kTypeLongInt;
    case kTypeLink:
    case kTypeRelation:
      return true;
    case kTypeBlob:
      return b == kTypeBlob;
    default:
      if (b == kTypeEnum || b == kTypeBlob || b == kTypeRecordId) return false;
      return solver && solver->CanConvert(VlnSqlValueTypeOf(static_cast<uint8_t>(a)),
                                          VlnSqlValueTypeOf(static_cast<uint8_t>(b)), true);
  }
}

// The result column of a pair that fits: the first column's description,
// wide enough for both and nullable when either is.
std::unique_ptr<TVlnColumnDef> MergedColumn(const TVlnColumnDef& first, const TVlnColumnDef& second) {
  const uint32_t flags = first.Flags & ~(kFlagCalculated | kFlagCalculationKind2);
  std::unique_ptr<TVlnColumnDef> merged;
  if (first.ColumnType == kTypeRecordId) {
    merged = VlnCreateColumnDef(kTypeLongInt, first.Name, flags & kFlagNullDeclared);
  } else if (first.ColumnType == kTypeRelation) {
    merged = std::make_unique<TVlnStringColumnDef>(first.Name, kTypeWideString, flags & kFlagNullDeclared, 255);
  } else if (first.ColumnType == kTypeString || first.ColumnType == kTypeWideString ||
             (first.ColumnType == kTypeChar && VlnIsTextType(second.ColumnType) && second.ColumnType != kTypeChar)) {
    int characters = CharactersOf(first);
    if (VlnIsTextType(second.ColumnType)) characters = std::max(characters, CharactersOf(second));
    // A single character widens into the other operand's text type.
    const int16_t type = first.ColumnType == kTypeChar ? second.ColumnType : first.ColumnType;
    merged = std::make_unique<TVlnStringColumnDef>(first.Name, type, flags & ~kFlagNullByte, characters);
    if (first.IsNullable()) merged->SetNullable(true, kResultLevel);
  } else {
    merged = first.Clone();
    merged->Flags = flags;
    if (auto* number = dynamic_cast<TVlnNumberColumnDef*>(merged.get())) {
      if (const auto* other = dynamic_cast<const TVlnNumberColumnDef*>(&second)) {
        number->Digits = std::max(number->Digits, other->Digits);
        number->Decimals = std::max(number->Decimals, other->Decimals);
      }
    } else if (auto* time = dynamic_cast<TVlnTimeColumnDef*>(merged.get())) {
      if (const auto* other = dynamic_cast<const TVlnTimeColumnDef*>(&second))
        time->Precision = std::max(time->Precision, other->Precision);
    }
  }
  if (first.IsNullDeclared() || second.IsNullDeclared() || first.IsNullable() || second.IsNullable())
    merged->SetNullable(true, kResultLevel);
  return merged;
}

// The bytes of a whole-number column type, 0 for any other type.
int WholeNumberBytes(int type) {
  switch (type) {
    case kTypeByte:
      return 1;
    case kTypeSmallInt:
      return 2;
    case kTypeLongInt:
      return 4;
    default:
      return 0;
  }
}

}  // namespace

std::unique_ptr<TVlnColumnDef> VlnMergeSetColumns(const TVlnColumnDef& left, const TVlnColumnDef& right,
                                                  TVlnSolver* solver) {
  std::unique_ptr<TVlnColumnDef> merged;
  // The solver lets either whole number take the other, but only the wider
  // type holds both operands' values.
  const int leftBytes = WholeNumberBytes(left.ColumnType), rightBytes = WholeNumberBytes(right.ColumnType);
  if (leftBytes > 0 && rightBytes > leftBytes && Fits(right, left, solver))
    merged = MergedColumn(right, left);
  else if (Fits(left, right, solver))
    merged = MergedColumn(left, right);
  else if (Fits(right, left, solver))
    merged = MergedColumn(right, left);
  else
    VlnRaiseEngineError(44, VlnColumnTypeName(left.ColumnType) + "<->" + VlnColumnTypeName(right.ColumnType));
  // The result reads like the left operand: its column names.
  merged->Name = left.Name;
  return merged;
}
