// Columns of every stored type, in code order, for field-access tests: one
// column per type, nullable where the type allows it, a link and a relation
// column naming the tables "Orte" and "Tags".
#pragma once

#include <string>
#include <vector>

#include "engine/relations/testsupport/FakeRelation.h"

// Returns factories instead of finished definitions: nothing is built until a caller runs an
// entry, and every run yields a new definition that the caller owns. One list can therefore set up
// several relations without sharing column objects.
inline std::vector<std::function<std::unique_ptr<TVlnColumnDef>()>> ColumnsOfEveryType() {
  // Static because the enum maker passes on the address of this list, which must stay valid after
  // the function has returned; it also lets that lambda name the list without a capture. The
  // escape ends before the n, which is no hex digit, so the second text has four bytes.
  static const std::vector<std::string> colours = {"Rot", "Gr\xFCn", "Blau"};
  // Position matters: the trailing numbers count from 1, the vector from 0, so the enum maker
  // marked 9 is at index 8. An entry inserted midway shifts all later ones.
  return {
      [] { return std::make_unique<TVlnColumnDef>("C", kTypeChar, kFlagNullByte); },               // 1
      [] { return std::make_unique<TVlnStringColumnDef>("S", kTypeString, kFlagNullByte, 10); },   // 2
      [] { return std::make_unique<TVlnColumnDef>("I16", kTypeSmallInt, kFlagNullByte); },         // 3
      [] { return std::make_unique<TVlnNumberColumnDef>("F", kTypeFloat, kFlagNullByte, 2); },     // 4
      [] { return std::make_unique<TVlnColumnDef>("B", kTypeByte, kFlagNullByte); },               // 5
      [] { return std::make_unique<TVlnColumnDef>("Bool", kTypeBoolean, kFlagNullByte); },         // 6
      [] { return std::make_unique<TVlnColumnDef>("D", kTypeDate, kFlagNullByte); },               // 7
      [] { return std::make_unique<TVlnColumnDef>("M", kTypeMemo, 0); },                           // 8
      [] { return std::make_unique<TVlnEnumColumnDef>("E", kTypeEnum, kFlagNullByte, &colours); }, // 9
      [] { return std::make_unique<TVlnAdlColumnDef>("L", kTypeLink, 0, "Orte"); },                // 10
      [] { return std::make_unique<TVlnColumnDef>("Blob", kTypeBlob, 0); },                        // 11
      [] { return std::make_unique<TVlnAdlColumnDef>("R", kTypeRelation, 0, "Tags"); },            // 12
      [] { return std::make_unique<TVlnTimeColumnDef>("T", kTypeTime, kFlagNullByte, 3); },        // 13
      [] { return std::make_unique<TVlnColumnDef>("Li", kTypeLongInt, kFlagNullByte); },           // 14
      [] { return std::make_unique<TVlnColumnDef>("DT", kTypeDateTime, kFlagNullByte); },          // 15
      [] { return std::make_unique<TVlnStringColumnDef>("W", kTypeWideString, kFlagNullByte, 10); }, // 16
      [] { return std::make_unique<TVlnColumnDef>("I64", kTypeLargeInt, kFlagNullByte); },         // 17
      [] { return std::make_unique<TVlnColumnDef>("G", kTypeGuid, kFlagNullByte); },               // 18
  };
}
