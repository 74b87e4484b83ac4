// The statuses the cursor answers: the flat engine interface's status
// numbers (negative = failure) and their German texts.  These are not the
// engine's error numbers: a cursor status says what failed at the handle
// interface, while the engine error behind it is recorded in the session's
// services object.
#pragma once

#include <cstdint>
#include <string>

constexpr int16_t kCursorNoMemory = -2;             // also: no free cursor entry
constexpr int16_t kCursorBadExpression = -7;
constexpr int16_t kCursorUnknownColumn = -10;
constexpr int16_t kCursorNoRecord = -11;
constexpr int16_t kCursorBadAccess = -15;
constexpr int16_t kCursorNoIndex = -16;
constexpr int16_t kCursorWrongContext = -19;
constexpr int16_t kCursorCannotDelete = -20;
constexpr int16_t kCursorCannotWrite = -25;
constexpr int16_t kCursorTableBusy = -31;
constexpr int16_t kCursorBadCondition = -44;
constexpr int16_t kCursorTableLocked = -47;
constexpr int16_t kCursorLinkFailed = -50;
constexpr int16_t kCursorNotEditing = -57;
constexpr int16_t kCursorSqlFailed = -60;
constexpr int16_t kCursorEngineFailure = -100;
constexpr int16_t kCursorReadError = -201;
constexpr int16_t kCursorUnspecified = -203;

// One entry of the status table.
struct TVlnStatusEntry {
  int16_t code;
  const char* text;  // UTF-8
};

// The 65 entries in table order, code 1 ("Unbekannter Fehler") first.
constexpr int kVlnStatusCount = 65;
const TVlnStatusEntry& VlnCursorStatusEntry(int index);

// The text of a status (UTF-8); empty for a number the table does not know
// (-103, an output buffer that is too small, has no entry).
std::string VlnCursorStatusText(int status);
