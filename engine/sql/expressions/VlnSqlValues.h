// The value side of SQL evaluation: the value type of each engine column
// type, the names messages give the types, and the language's arithmetic,
// comparison and conversion with their statuses raised as engine errors.
//
// Invariant: SQL and the language compute through the same routines
// (language/values), so a value computed by an SQL tree equals the one the
// language computes from the tree's native text.
#pragma once

#include <cstdint>
#include <string>

#include "engine/sql/expressions/VlnSqlTree.h"

// The value type of an engine column type (strings, integers, float, date,
// time, timestamp, bytes, null); 0 for types without values.
uint16_t VlnSqlValueTypeOf(uint8_t columnType);
// The column type that holds a value type: integer 20, float 3, string 18,
// time 13, date 6, timestamp 17, bytes 11, null 255; unknown otherwise.
uint8_t VlnSqlColumnTypeOfValue(uint16_t valueType);
bool VlnSqlIsIntegerType(uint8_t columnType);
bool VlnSqlIsFloatType(uint8_t columnType);
bool VlnSqlIsStringType(uint8_t columnType);
// The column type's name ("Float", "WideString", ...) for messages.
std::u16string VlnSqlTypeName(uint8_t columnType);

// The runtime of a session: its services, solver and decimal separator;
// error 187 without a solver.
TVlnSqlRuntime VlnSqlRuntimeOf(TVlnSqlBinding& binding);

// left := left op right for "+" (0), "-" (1), "*" (2), "/" (3), DIV (4),
// MOD (5); raises the engine error of a failing status.
void VlnSqlArithmetic(const TVlnSqlRuntime& runtime, int operation, TVlnVariant& left, const TVlnVariant& right);
// 0 null involved, 1 less, 2 equal, 3 greater.  Texts compare without
// regard to case (the engine's default compare, the same in every clause);
// partial makes the right text a prefix.
int VlnSqlCompare(const TVlnSqlRuntime& runtime, const TVlnVariant& left, const TVlnVariant& right, bool partial);
// value := value as the value type; raises the status's engine error.
void VlnSqlConvert(const TVlnSqlRuntime& runtime, TVlnVariant& value, uint16_t valueType);
// Whether a value of the source type may stand for the target (strict).
bool VlnSqlCanConvert(const TVlnSqlRuntime& runtime, uint16_t target, uint16_t source, bool strict);
