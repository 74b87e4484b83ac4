// The engine's error numbers (1 to 188) and their German messages.
//
// A message is a format text for one argument (a file, table, index or column
// name, an expression, a position): "%s" marks where it goes.  Messages are
// held in the 8-bit code page like every other engine text; VlnErrorTextW
// gives the same text as UTF-16 for the wide paths.  The table fills itself
// on first use; VlnInitErrorMessages may also be called at start-up.
// A number without a message yields "Unbekannter Fehler Nr. n".
#pragma once

#include <optional>
#include <string>

constexpr int kVlnMaxErrorNumber = 188;

// Error numbers that code refers to by name.
enum TVlnErrorNumber : int {
  vleCannotOpenFile = 1,
  vleReadError = 2,
  vleWriteError = 3,
  vleIndexInsert = 4,
  vleIndexDelete = 5,
  vleIndexMissing = 6,
  vleCloseError = 10,
  vleIndexOpen = 12,
  vleNotAField = 14,
  vleRecordNotFound = 19,
  vleIndexFileExists = 22,
  vleIndexAlreadyOpen = 23,
  vleSyntaxError = 25,
  vleIllegalFileName = 26,
  vleBadIndexDefinition = 28,
  vleWrongVersion = 29,
  vleNotUnique = 30,
  vleMemoOpen = 31,
  vleMemoWrite = 33,
  vleNoPermission = 34,
  vleFileNotFoundOrDenied = 37,
  vleInvalidCredentials = 38,
  vleOutOfRange = 43,
  vleTypeMismatch = 44,
  vleUnknownError = 52,
  vleEqualsMissing = 54,
  vleBadTableName = 58,
  vleTooManyColumns = 59,
  vleNoRecordIdColumn = 64,
  vleTooManyIndexes = 67,
  vleInvalidRange = 70,
  vleDuplicateIdentifier = 71,
  vleTableFileExists = 72,
  vleTooManyLinks = 73,
  vleExpressionTooLong = 75,
  vleNoDefinition = 85,
  vleTableNotFound = 88,
  vleIndexCorrupt = 95,
  vleOutOfMemory = 99,
  vleTableInUse = 103,
  vleTableLocked = 104,
  vleRecordInEdit = 105,
  vleInvalidConnectionId = 107,
  vleTimeout = 108,
  vleNetworkError = 109,
  vleLockError = 110,
  vleBlobOpen = 111,
  vleMemoCorrupt = 112,
  vleBlobCorrupt = 113,
  vleCancelled = 114,
  vleNoWriteRight = 115,
  vleLevelUnsupported = 117,
  vleException = 123,
  vleOutdatedTable = 124,
  vleFileInUse = 130,
  vleUnknownTableVersion = 134,
  vleArgumentOnly = 135,
  vleFieldSizeZero = 143,
  vleLinkFieldPair = 146,
  vleUnknownFieldType = 144,
  vleMemoBlobTooLarge = 156,
  vleNoModifyRight = 160,
  vleLocksExist = 170,
  vleBlobFieldExpected = 168,
  vleCapacityReached = 171,
  vleNoParentRow = 179,
  vleRuleViolated = 180,
  vleInvalidIdentifier = 173,
  vleInvalidIndexName = 176,
  vleTransactionRunning = 183,
  vleParentTableMissing = 184,
  vleBadLockFile = 185,
  vleBadPassword = 186,
  vleNotSupported = 187,
};

void VlnInitErrorMessages();
void VlnSetErrorMessage(int number, const std::string& message);
void VlnFreeErrorMessages();

// The format text of a number, or nothing when the number has no message.
std::optional<std::string> VlnErrorMessage(int number);
// The message with the argument inserted, in the 8-bit code page.
std::string VlnErrorText(int number, const std::string& argument = std::string());
std::u16string VlnErrorTextW(int number, const std::u16string& argument = std::u16string());
