// The ":System" function library: files and folders, key files, text and
// number helpers, date conversions between local time and UTC, pauses and
// the session's number formats.  One class (TSystemEasyObjectClass, 38
// members described by member records) registered under ":System" without
// an ancestor; every solver makes one object of it (TSystemEasyObject),
// which answers member calls by number through Invoke.
//
// The object keeps per solver: the error text of the last failure (member 0
// reads it), the stack of open FindFirstFile searches (at most 101 levels),
// the FirstDir listing and the GetIdent key cache.  A search level holds its
// whole listing, taken when the search opens, so a folder that changes while
// a program walks it does not disturb the walk.
//
// The members on tables work on the database context of the session's
// solver (VlnSystemTables.h); OpenSQL and ExecSQL among them run SQL through
// the statement runner that the SQL engine installs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "language/library/VlnSystemText.h"
#include "language/library/VlnLibraryFrame.h"
#include "language/library/VlnSystemTables.h"
#include "language/objects/VlnEasyObject.h"
#include "platform/hvOSPath.h"

enum : int32_t {
  kVlnSystemCloseFindFile = 1,
  kVlnSystemFindFirstFile = 2,
  kVlnSystemFindNextFile = 3,
  kVlnSystemImportOdbc = 4,
  kVlnSystemGetOdbcError = 5,
  kVlnSystemAssigned = 6,
  kVlnSystemSetNumberFormats = 7,
  kVlnSystemCheckMemos = 8,
  kVlnSystemOpenDB = 9,
  kVlnSystemCloseDB = 10,
  kVlnSystemStrAdd = 11,
  kVlnSystemStrComp = 12,
  kVlnSystemIncField = 13,
  kVlnSystemGetIdent = 14,
  kVlnSystemFirstMark = 15,
  kVlnSystemNextMark = 16,
  kVlnSystemFileMode = 17,
  kVlnSystemFirstDir = 18,
  kVlnSystemNextDir = 19,
  kVlnSystemFlush = 20,
  kVlnSystemTestField = 21,
  kVlnSystemUtcToLocal = 24,
  kVlnSystemLocalToUtc = 25,
  kVlnSystemGetDrive = 26,
  kVlnSystemSleep = 27,
  kVlnSystemOpenSQL = 31,
  kVlnSystemExecSQL = 32,
  kVlnSystemDelTable = 33,
  kVlnSystemDiskFree = 35,
  kVlnSystemCheckDatabase = 36,
  kVlnSystemRename = 37,
  kVlnSystemCopyFile = 38,
  kVlnSystemMemberCount = 38,
};

constexpr int16_t kVlnStatusNotImplemented = -128;
constexpr int kVlnMaxFindDepth = 100;

class TSystemEasyObject : public TEasyObject {
 public:
  using TEasyObject::TEasyObject;

  int16_t Invoke(int32_t member, TUserStackBuilder& frame, bool execute, uint8_t read) override;

  const std::u16string& ErrorText() const { return errorText_; }
  int FindDepth() const { return static_cast<int>(levels_.size()); }

 private:
  struct TSearch {
    std::string folder;  // with its trailing delimiter, as the mask gave it
    std::vector<ThvDirEntry> entries;
    size_t next = 0;
    int32_t error = 0;  // the result of an empty search
  };

  int16_t FindFirst(TUserStackBuilder& frame);
  int16_t FindNext(TUserStackBuilder& frame);
  // The next entry of the innermost search into the six outputs from
  // argument firstOutput on; the search's result into the result slot.
  int16_t Report(TUserStackBuilder& frame, int firstOutput);
  std::u16string FirstDir(const std::u16string& pattern, const std::u16string& attributes);
  std::u16string NextDir();
  int16_t SetNumberFormats(TUserStackBuilder& frame);
  std::u16string GetIdent(const std::u16string& file, const std::u16string& key);
  int16_t ConvertTime(TUserStackBuilder& frame, bool toLocal);
  int16_t CopyFile(const std::u16string& source, const std::u16string& target, int64_t& result);

  bool execute_ = false;
  std::u16string errorText_;
  std::vector<TSearch> levels_;
  TSearch dirSearch_;
  std::string identFile_;
  bool identLoaded_ = false;
  TVlnKeyValues identKeys_;
  TVlnSqlResults sqlResults_;
};

class TSystemEasyObjectClass : public TVlnLibraryClass<TSystemEasyObject> {
 public:
  explicit TSystemEasyObjectClass(const TMemberAttributesList& members);
};

// The class built from its member records; nullptr when the records do not
// convert (a fault of this file, reported by the tests).
std::unique_ptr<TSystemEasyObjectClass> VlnMakeSystemClass();
// Registers ":System" unless a class of that name exists; its id, or 0.
int VlnRegisterSystemLibrary();
