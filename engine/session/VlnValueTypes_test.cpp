/*
 * Checks the naming of value types and the mapping of column type codes to value types, by tables
 * of cases and, for class names, an installed lookup. The lookup is global to the process, so the
 * test that installs one removes it again.
 */
#include "engine/session/VlnValueTypes.h"

#include <gtest/gtest.h>

namespace {

TEST(VlnValueTypes, TypeNames) {
  struct Case {
    int code;
    const char* name;
  } cases[] = {
      {1, "Integer"}, {2, "Real"},      {3, "String"},          {4, "Time"},           {5, "Date"},
      {6, "DateTime"}, {7, "Object"},   {8, "OleObject"},       {255, "Nothing"},      {0, "<Unknown type>"},
      {9, "<Unknown type>"}, {10, "<Unknown type>"}, {254, "<Unknown type>"}, {-1, "<Unknown type>"},
      {1000, "<Unknown type>"},
  };
  for (const Case& c : cases) EXPECT_EQ(VlnTypeName(c.code), c.name) << c.code;
}

TEST(VlnValueTypes, ClassIdsAreNamedByTheInstalledLookup) {
  VlnSetClassNameFunc([](int id) -> std::string { return id == 1001 ? "Invoice" : ""; });
  EXPECT_EQ(VlnTypeName(1001), "Invoice");
  // The lookup's empty answer falls back to the unknown name.
  EXPECT_EQ(VlnTypeName(1002), "<Unknown type>");
  EXPECT_EQ(VlnTypeName(7), "Object");
  VlnSetClassNameFunc(nullptr);
  EXPECT_EQ(VlnTypeName(1001), "<Unknown type>");
}

// Covers both ends of the code table: 25 is its last entry, 26 and -2 lie outside, and -1 has its
// own answer.
TEST(VlnValueTypes, ValueTypeOfEveryColumnType) {
  struct Case {
    int column;
    uint16_t type;
  } cases[] = {
      {-1, 255}, {0, 3},  {1, 3},  {2, 1},  {3, 2},  {4, 1},  {5, 1},  {6, 5},  {7, 1},  {8, 1},
      {9, 1},    {10, 1}, {11, 1}, {12, 1}, {13, 4}, {14, 0}, {15, 0}, {16, 1}, {17, 6}, {18, 3},
      {19, 1},   {20, 1}, {21, 3}, {22, 0}, {25, 1}, {26, 0}, {-2, 0}, {1000, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(VlnValueTypeOfCode(c.column), c.type) << c.column;
}

}  // namespace
