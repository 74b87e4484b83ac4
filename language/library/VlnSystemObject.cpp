// The ":System" library object: its member records and the member calls.
// Paths reach the file system as the names of single files and folders,
// never through a shell; a search mask is matched by the platform's own
// wildcard matcher.
#include "language/library/VlnSystemObject.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSession.h"
#include "foundation/VlnDate.h"
#include "foundation/VlnDateText.h"
#include "foundation/VlnFileHelpers.h"
#include "foundation/VlnRamText.h"
#include "foundation/hvCodePage.h"
#include "language/library/VlnLibraryFrame.h"
#include "language/library/VlnSystemTables.h"
#include "language/scanner/UserStackBuilder.h"
#include "platform/hvErrorCodes.h"
#include "platform/hvOSDisk.h"
#include "platform/hvOSFile.h"

namespace {

// German names in Windows-1252.  XXXErr's result type (an exception class
// the language does not have) is left empty: an unknown type name would keep
// the whole library from registering.
constexpr TVlnLibraryMemberRecord kSystemMembers[] = {
    {1, "CloseFindFile", "FindenBeenden", "", 0, ""},
    {2, "FindFirstFile", "ErsteDateiFinden",
     "Mask, AttrMask: string; var FileName: string; var FileSize: Integer; var FileDate: Date; "
     "var FileTime: Time; var Attr, Folder: string",
     8, "Integer"},
    {3, "FindNextFile", "N\xe4" "chsteDateiFinden",
     "var FileName: string; var FileSize: Integer; var FileDate: Date; var FileTime: Time; var Attr, Folder: string",
     6, "Integer"},
    {4, "ImportOdbcJetztImQelFrame", "", "Tabelle: Integer; Datenquelle, Benutzername, Passwort, SqlAbfrage: string",
     2, "Integer"},
    {5, "GetOdbcError", "GibOdbcFehler", "ErrorClass: Integer; var OdbcError, NativeError: Integer; var ErrorMsg: string",
     4, "Integer"},
    {6, "XXXAssigned", "XXXZugewiesen", "Objekt: Object", 1, "Integer"},
    {7, "SetNumberFormats", "SetzeZahlenFormate", "Numerical, Date, Time: Integer", 3, ""},
    {8, "CheckMemos", "MemosPr\xfc" "fen", "Tabelle: Integer", 1, "Integer"},
    {9, "OpenDB", "\xd6" "ffneDB", "Dateiname, Passwort: string; Code, Zugriffsrechte: Integer", 3, "Integer"},
    {10, "CloseDB", "Schlie\xdf" "eDB", "Tabelle: Integer", 1, "Integer"},
    {11, "StrAdd", "", "Zeichenkette1, Zeichenkette2: string", 2, "string"},
    {12, "StrComp", "", "Zeichenkette1, Zeichenkette2: string", 2, "Real"},
    {13, "IncField", "", "Tabelle: Integer; FeldNr: Integer", 2, ""},
    {14, "GetIdent", "", "DateiName, EintragName: string", 2, "string"},
    {15, "FirstMark", "", "Tabelle: Integer", 1, "Integer"},
    {16, "NextMark", "", "Tabelle, DatensatzNummer: Integer", 2, "Integer"},
    {17, "FileMode", "", "Tabelle: Integer", 1, "string"},
    {18, "FirstDir", "", "Suchmuster, Attribute: string", 2, "string"},
    {19, "NextDir", "", "", 0, "string"},
    {20, "Flush", "", "", 0, "Integer"},
    {21, "TestField", "", "Tabelle, FeldNr: Integer", 0, "Integer"},
    {22, "NewGuidXXX", "", "", 0, "Integer"},
    {23, "StrToDateTimeXXX", "StrInZeitstempelXXX", "ZeitString: string", 1, "DateTime"},
    {24, "UtcToLocal", "UtcInLokal", "UTCZeit: DateTime", 1, "DateTime"},
    {25, "LocalToUtc", "LokalInUtc", "LokalZeit: DateTime", 1, "DateTime"},
    {26, "GetDrive", "", "Drive: Integer", 1, "Integer"},
    {27, "Sleep", "Pause", "Delay: Integer", 1, ""},
    {28, "XXXMakeTime", "XXXMachZeit", "Stunde, Minute, Sekunde, Millisekunde: Integer", 1, "Time"},
    {29, "XXXMakeDate", "XXXMachDatum", "Jahr, Monat, Tag: Integer", 1, "Date"},
    {30, "XXXMakeDateTime", "XXXMachZeitstempel",
     "Jahr, Monat, Tag, Stunde, Minute, Sekunde, Millisekunde: Integer", 1, "DateTime"},
    {31, "OpenSQL", "\xd6" "ffneSQL", "Command: string", 1, "Integer"},
    {32, "ExecSQL", "SQLAusf\xfchren", "Command: string", 1, "Integer"},
    {33, "DelTable", "L\xf6scheTabelle", "TabellenName: string; Password: string; Code: Integer", 1, "Integer"},
    {34, "XXXErr", "", "", 0, ""},
    {35, "DiskFree", "", "Disk: Integer", 1, "Integer"},
    {36, "CheckDatabase", "", "", 0, "Integer"},
    {37, "Rename", "", "OldFileName, NewFileName: String", 2, "Integer"},
    {38, "CopyFile", "", "SrcFileName, DstFileName: String", 2, "Integer"},
};

// Longest file name, in bytes, that Report hands to a program; a longer one is cut there.
constexpr size_t kMaxName = 255;
// Length of the fixed part of a FirstDir line. The folder is appended after it, so it starts at
// column 54 whatever the name's length.
constexpr size_t kDirLineWidth = 53;
constexpr int64_t kMaxSleepUnits = 8640000;  // a day in 10 ms units

// The first day a Windows file time can hold: 1 January 1602.
const int32_t kFirstFileTimeDay = VlnDateToDays(VlnPackDate(1602, 1, 1));
// Past the last day the calendar functions hold.
const int32_t kLastDay = VlnDateToDays(VlnPackDate(9999, 12, 31));

// Frame texts are UTF-16, while the file helpers called here take narrow strings, so each path
// passes through this pair on its way in or out.
std::string Ansi(const std::u16string& s) { return hvWideToAnsi(s); }
std::u16string Wide(const std::string& s) { return hvAnsiToWide(s); }

// Turns attribute letters of either case into a mask. Unknown letters are skipped and an empty
// text gives 0, so "dH" asks for folders and hidden entries, and "" for plain files.
uint32_t AttributeMask(const std::u16string& letters) {
  uint32_t mask = 0;
  for (char16_t c : letters) {
    switch (c) {
      case u'A': case u'a': mask |= faArchive; break;
      case u'D': case u'd': mask |= faDirectory; break;
      case u'H': case u'h': mask |= faHidden; break;
      case u'R': case u'r': mask |= faReadOnly; break;
      case u'S': case u's': mask |= faSysFile; break;
      case u'V': case u'v': mask |= faVolumeID; break;
      default: break;
    }
  }
  return mask;
}

// Folders, hidden, system and volume entries come only when asked for;
// plain files always come.
bool Wanted(const ThvDirEntry& e, uint32_t mask) {
  // Keeps the bits the entry has and the mask lacks, then looks at the four special kinds; one
  // left over rejects the entry. A hidden folder therefore needs both D and H, while read-only and
  // archive bits reject nothing.
  return (e.attr & ~mask & (faHidden | faSysFile | faVolumeID | faDirectory)) == 0;
}

// The wanted entries of the folder that match the pattern; false when the
// folder cannot be read.
bool ListWanted(const std::string& folder, const std::string& pattern, uint32_t mask, std::vector<ThvDirEntry>& out) {
  // Listed apart from out, so that out holds nothing but entries that passed the filter.
  std::vector<ThvDirEntry> listed;
  // On failure out is left as it was. The caller needs the false to tell an unreadable folder from
  // one without matches.
  if (!hvListDirectory(folder, pattern, listed)) return false;
  for (ThvDirEntry& e : listed)
    if (Wanted(e, mask)) out.push_back(std::move(e));
  return true;
}

std::string FolderOf(const std::string& mask) {
  const size_t cut = mask.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : mask.substr(0, cut + 1);
}

// Day number and ticks of a packed DOS date and time; both 0 without one.
void SplitDosTime(int32_t dos, int32_t& day, int64_t& ticks) {
  // Set before the early returns, so each of them leaves both outputs at 0.
  day = 0;
  ticks = 0;
  if (dos == 0) return;
  // The date is the high word, the time the low word. The cast to unsigned comes before the shift
  // because from 2044 on the year sets the top bit, and a signed shift would drag it along.
  const uint32_t d = static_cast<uint32_t>(dos) >> 16, t = static_cast<uint32_t>(dos) & 0xFFFF;
  // The date word holds the years since 1980 above bit 9, the month in bits 5 to 8 and the day in
  // bits 0 to 4: 0x5C21 gives 46, 1 and 1, which is 1 January 2026.
  const int32_t packed = VlnTryPackDate(static_cast<int>((d >> 9) + 1980), static_cast<int>((d >> 5) & 15),
                                        static_cast<int>(d & 31));
  // A packed date of 0 counts as no date, and then the time is dropped as well.
  if (packed == 0) return;
  day = VlnDateToDays(packed);
  // Seconds are stored halved, hence the * 2: 0x6BC5 gives 13, 30 and 5, which is 13:30:10 or
  // 48610 seconds. The sum is 64 bits wide before it is scaled to ticks.
  ticks = (static_cast<int64_t>(t >> 11) * 3600 + ((t >> 5) & 63) * 60 + (t & 31) * 2) * VlnTicksPerSecond;
}

// The letters come in the fixed order A, D, H, R, S, whatever order the caller used in its mask: a
// read-only archive file gives "AR". The volume bit has no letter here, unlike in DirLine.
std::u16string AttributeLetters(uint32_t attr) {
  std::u16string letters;
  if (attr & faArchive) letters += u'A';
  if (attr & faDirectory) letters += u'D';
  if (attr & faHidden) letters += u'H';
  if (attr & faReadOnly) letters += u'R';
  if (attr & faSysFile) letters += u'S';
  return letters;
}

// Overwrites the line from a column counted from 1. What would pass the end is dropped, so the
// line keeps its length and the later columns their places.
void PutAt(std::string& line, size_t column, const std::string& text) {
  for (size_t i = 0; i < text.size() && column - 1 + i < line.size(); ++i) line[column - 1 + i] = text[i];
}

// Builds one line of fixed columns: name from 1, size from 15, date and time from 27, attribute
// letters from 46, folder from 54. Programs cut the fields out by position, so moving a column
// changes what they read.
std::u16string DirLine(const ThvDirEntry& e, const std::string& folder) {
  std::string line(kDirLineWidth, ' ');
  // Cut to 13 characters so that column 14 stays blank between name and size.
  PutAt(line, 1, e.name.substr(0, 13));
  char size[16];
  // Right-aligned to 10 places, which fills columns 15 to 24; a size of 6 becomes nine blanks and
  // the digit.
  std::snprintf(size, sizeof size, "%10lld", static_cast<long long>(e.size));
  PutAt(line, 15, size);
  int32_t day = 0;
  int64_t ticks = 0;
  SplitDosTime(e.time, day, ticks);
  // An entry without a usable date leaves these columns blank and does not show day 0.
  if (day != 0) PutAt(line, 27, VlnDateToStr(VlnDaysToDate(day)) + " " + VlnTicksToTimeStr(3, ticks));
  // The index is the bit number in the entry's attributes, so the order must not change: bit 0
  // puts R at column 46, bit 5 (0x20) puts A at column 51.
  const char letters[] = {'R', 'H', 'S', 'V', 'D', 'A'};
  for (int bit = 0; bit < 6; ++bit)
    if (e.attr & (1u << bit)) line[45 + static_cast<size_t>(bit)] = letters[bit];
  return Wide(line + folder);
}

// The folder a drive member asks about: the current directory.
std::string DriveFolder() { return hvGetCurrentDir(); }

// What a member answers when the call is only checked.
int16_t NeutralInteger(TUserStackEntry* result) {
  VlnFrameSetInteger(result, 0);
  return 0;
}
// The counterpart for members whose result is a string.
int16_t NeutralText(TUserStackEntry* result) {
  VlnFrameSetText(result, std::u16string());
  return 0;
}

// Gives nullptr when the number has no session or the session is not a TVlnLocalSession. It is
// looked up again at each call, so the object holds no pointer to the services.
TVlnServices* ServicesOfSession(uint16_t number) {
  auto* session = dynamic_cast<TVlnLocalSession*>(VlnSessionByNumber(number));
  return session ? session->Services() : nullptr;
}

}  // namespace

// The return value is the status of the call, while the member's own answer goes to slot 0, so a
// search may end with status 0 and a negative result. With execute false the call is only checked:
// the file members then touch no file and answer a neutral value of the declared type.
int16_t TSystemEasyObject::Invoke(int32_t member, TUserStackBuilder& frame, bool execute, uint8_t /*read*/) {
  // Kept for ConvertTime, which is not handed the flag but must tell a check from a real call.
  execute_ = execute;
  TUserStackEntry* result = frame.Entry(0);
  switch (member) {
    case 0:
      // Reading the error text does not clear it, so it can be read again until another failure
      // replaces it.
      VlnFrameSetText(result, errorText_);
      return 0;
    case kVlnSystemCloseFindFile:
      // Closes the innermost search; the one below goes on at the entry where it stopped. Without
      // an open search the call does nothing.
      if (execute && !levels_.empty()) levels_.pop_back();
      return 0;
    case kVlnSystemFindFirstFile:
      return execute ? FindFirst(frame) : NeutralInteger(result);
    case kVlnSystemFindNextFile:
      return execute ? FindNext(frame) : NeutralInteger(result);
    case kVlnSystemImportOdbc:
      VlnFrameSetInteger(result, 0);
      return 0;
    case kVlnSystemGetOdbcError:
      // Slot 5 is ErrorMsg, argument 3 counted from 0.
      if (execute) VlnFrameSetText(frame.Entry(5), std::u16string());
      VlnFrameSetInteger(result, 0);
      return 0;
    case kVlnSystemAssigned: {
      // An object travels as its handle; 0 is the empty reference.
      VlnFrameSetInteger(result, VlnFrameInteger(frame, 0) != 0 ? 1 : 0);
      return 0;
    }
    case kVlnSystemSetNumberFormats:
      // Not guarded by execute: the formats are set even when the call is only checked.
      return SetNumberFormats(frame);
    case kVlnSystemStrAdd:
      // Works on the two texts alone, so a check computes the real sum. The texts are added as
      // numbers: "999" and "1" give "1000".
      VlnFrameSetText(result, VlnStrAdd(VlnFrameText(frame, 0), VlnFrameText(frame, 1)));
      return 0;
    case kVlnSystemStrComp:
      VlnFrameSetReal(result, VlnStrComp(VlnFrameText(frame, 0), VlnFrameText(frame, 1)));
      return 0;
    case kVlnSystemGetIdent:
      // A check must not come this far, as GetIdent reads the file and replaces the key cache.
      VlnFrameSetText(result, execute ? GetIdent(VlnFrameText(frame, 0), VlnFrameText(frame, 1)) : u"");
      return 0;
    case kVlnSystemFirstDir:
      // A check leaves the running listing alone; FirstDir would restart it.
      VlnFrameSetText(result, execute ? FirstDir(VlnFrameText(frame, 0), VlnFrameText(frame, 1)) : u"");
      return 0;
    case kVlnSystemNextDir:
      VlnFrameSetText(result, execute ? NextDir() : u"");
      return 0;
    case kVlnSystemFlush:
      VlnFrameSetInteger(result, 1);
      return 0;
    case kVlnSystemUtcToLocal:
    case kVlnSystemLocalToUtc:
      // Both directions share one method; the flag picks UTC to local time.
      return ConvertTime(frame, member == kVlnSystemUtcToLocal);
    case kVlnSystemGetDrive: {
      // The number is tested for the range 0 to 25 and otherwise not used: the answer is about the
      // current directory for each of them. Number 26 gives 0, and a check answers 1.
      const int64_t drive = VlnFrameInteger(frame, 0);
      if (!execute) VlnFrameSetInteger(result, 1);
      else VlnFrameSetInteger(result, drive >= 0 && drive <= 25 ? hvDriveType(DriveFolder()) : 0);
      return 0;
    }
    case kVlnSystemSleep: {
      // Units of 10 ms, so 5 pauses for 50 ms. Zero and negative values do not wait. The limit is
      // applied before the multiplication by 10, which therefore cannot overflow.
      const int64_t units = VlnFrameInteger(frame, 0);
      if (execute && units > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(units, kMaxSleepUnits) * 10));
      return 0;
    }
    case kVlnSystemDiskFree: {
      // Accepts 0 to 26, one more than GetDrive, and answers -1 outside. As there, the space is
      // that of the current directory.
      const int64_t disk = VlnFrameInteger(frame, 0);
      if (!execute) VlnFrameSetInteger(result, 1);
      else VlnFrameSetInteger(result, disk >= 0 && disk <= 26 ? hvDiskFree(DriveFolder()) : -1);
      return 0;
    }
    case kVlnSystemRename: {
      if (!execute) return NeutralInteger(result);
      // 1 means success here, whereas CopyFile answers 0 for success.
      const bool ok = hvRenameFile(Ansi(VlnFrameText(frame, 0)), Ansi(VlnFrameText(frame, 1)));
      VlnFrameSetInteger(result, ok ? 1 : 0);
      return 0;
    }
    case kVlnSystemCopyFile: {
      // Stays 0 when the call is only checked, which reads as a successful copy.
      int64_t status = 0;
      if (execute) CopyFile(VlnFrameText(frame, 0), VlnFrameText(frame, 1), status);
      VlnFrameSetInteger(result, status);
      return 0;
    }
    case kVlnSystemFirstMark:
      // The table members are free functions working on the session's services, which may be
      // nullptr; they read their arguments and write slot 0 through the frame themselves.
      return execute ? VlnSystemFirstMark(ServicesOfSession(SessionNumber()), frame) : NeutralInteger(result);
    case kVlnSystemNextMark:
      return execute ? VlnSystemNextMark(ServicesOfSession(SessionNumber()), frame) : NeutralInteger(result);
    case kVlnSystemFileMode:
      return execute ? VlnSystemFileMode(ServicesOfSession(SessionNumber()), frame) : NeutralText(result);
    case kVlnSystemTestField:
      return execute ? VlnSystemTestField(ServicesOfSession(SessionNumber()), frame) : NeutralInteger(result);
    case kVlnSystemIncField:
      return VlnSystemIncField(ServicesOfSession(SessionNumber()), frame);
    case kVlnSystemOpenDB:
      // The table members that can fail with a text get errorText_ by reference, so that member 0
      // reads it afterwards.
      return execute ? VlnSystemOpenDB(ServicesOfSession(SessionNumber()), frame, errorText_)
                     : NeutralInteger(result);
    case kVlnSystemCloseDB:
      // Gets the same sqlResults_ that OpenSQL is given, so both work on one store that lives as
      // long as this object.
      return execute ? VlnSystemCloseDB(ServicesOfSession(SessionNumber()), frame, errorText_, sqlResults_)
                     : NeutralInteger(result);
    case kVlnSystemCheckMemos:
      return VlnSystemCheckMemos(ServicesOfSession(SessionNumber()), frame, errorText_);
    case kVlnSystemDelTable:
      return execute ? VlnSystemDelTable(ServicesOfSession(SessionNumber()), frame, errorText_)
                     : NeutralInteger(result);
    case kVlnSystemCheckDatabase:
      return VlnSystemCheckDatabase(ServicesOfSession(SessionNumber()), frame, errorText_);
    case kVlnSystemOpenSQL:
      return execute ? VlnSystemOpenSQL(ServicesOfSession(SessionNumber()), frame, errorText_, sqlResults_)
                     : NeutralInteger(result);
    case kVlnSystemExecSQL:
      return execute ? VlnSystemExecSQL(ServicesOfSession(SessionNumber()), frame, errorText_)
                     : NeutralInteger(result);
    default:
      // The listed numbers without a case above, such as 22 or 34, answer -128 and leave slot 0
      // alone. Numbers outside 1 to 38 answer 0.
      return member >= 1 && member <= kVlnSystemMemberCount ? kVlnStatusNotImplemented : 0;
  }
}

int16_t TSystemEasyObject::FindFirst(TUserStackBuilder& frame) {
  // Tested before the push, so depths 0 to 100 still open a level and 101 can be open at once; the
  // next call is refused. The code goes into both the result and the status.
  if (static_cast<int>(levels_.size()) > kVlnMaxFindDepth) {
    VlnFrameSetInteger(frame.Entry(0), -99);
    return -99;
  }
  const std::string mask = Ansi(VlnFrameText(frame, 0));
  const uint32_t attributes = AttributeMask(VlnFrameText(frame, 1));
  TSearch search;
  search.folder = FolderOf(mask);
  // The whole folder is listed here, and the later calls just walk the copy.
  const bool listed = ListWanted(search.folder, mask.substr(search.folder.size()), attributes, search.entries);
  // Kept for a search without entries: -2 when nothing matched, -3 when the folder could not be
  // read.
  search.error = listed ? -ERROR_FILE_NOT_FOUND : -ERROR_PATH_NOT_FOUND;
  // Pushed even when the search failed, so every FindFirstFile that was not refused for depth
  // needs its CloseFindFile. It must come before Report, which reads the last level.
  levels_.push_back(std::move(search));
  // The outputs sit where FindNextFile has them, two arguments later.
  return Report(frame, 2);
}

int16_t TSystemEasyObject::FindNext(TUserStackBuilder& frame) {
  // Without an open search the failure is in the status, and slot 0 is not written.
  if (levels_.empty()) return -82;
  return Report(frame, 0);
}

int16_t TSystemEasyObject::Report(TUserStackBuilder& frame, int firstOutput) {
  // Needs at least one open level; FindFirst has just pushed one and FindNext has checked.
  TSearch& level = levels_.back();
  if (level.next >= level.entries.size()) {
    // An empty search repeats its own error at each call, and a walked one answers -2 past its
    // last entry. The status stays 0, the outputs are not written and the level stays open until
    // it is closed.
    VlnFrameSetInteger(frame.Entry(0), level.entries.empty() ? level.error : -ERROR_FILE_NOT_FOUND);
    return 0;
  }
  // Steps on at once, so the next call takes the following entry.
  const ThvDirEntry& e = level.entries[level.next++];
  int32_t day = 0;
  int64_t ticks = 0;
  SplitDosTime(e.time, day, ticks);
  // Arguments start at slot 2: FindFirstFile passes 2 and fills slots 4 to 9, FindNextFile passes
  // 0 and fills 2 to 7.
  const int slot = firstOutput + 2;
  VlnFrameSetText(frame.Entry(slot), Wide(e.name.substr(0, kMaxName)));
  VlnFrameSetInteger(frame.Entry(slot + 1), e.size);
  // The date travels as a day number and the time as ticks since midnight; both are 0 for an entry
  // without a date.
  VlnFrameSetInteger(frame.Entry(slot + 2), day);
  VlnFrameSetInteger(frame.Entry(slot + 3), ticks);
  VlnFrameSetText(frame.Entry(slot + 4), AttributeLetters(e.attr));
  VlnFrameSetText(frame.Entry(slot + 5), Wide(level.folder));
  // 0 tells the program that the outputs hold an entry.
  VlnFrameSetInteger(frame.Entry(0), 0);
  return 0;
}

std::u16string TSystemEasyObject::FirstDir(const std::u16string& pattern, const std::u16string& attributes) {
  // Expanded to a full path first, so the folder at the end of each line does not depend on the
  // current directory.
  const std::string full = hvExpandFileName(Ansi(pattern));
  // The letter X by itself asks for the expanded pattern. Nothing is listed, and a listing in
  // progress is kept.
  if (attributes == u"X" || attributes == u"x") return Wide(full);
  // This listing is separate from levels_, so it can run beside open FindFirstFile searches. The
  // reset also puts next back to 0.
  dirSearch_ = TSearch{};
  dirSearch_.folder = FolderOf(full);
  // The result is not needed: an unreadable folder leaves the listing empty, and NextDir then
  // answers the empty text.
  ListWanted(dirSearch_.folder, full.substr(dirSearch_.folder.size()), AttributeMask(attributes), dirSearch_.entries);
  return NextDir();
}

std::u16string TSystemEasyObject::NextDir() {
  // The end of the listing is the empty text, and further calls give it again.
  if (dirSearch_.next >= dirSearch_.entries.size()) return std::u16string();
  return DirLine(dirSearch_.entries[dirSearch_.next++], dirSearch_.folder);
}

int16_t TSystemEasyObject::SetNumberFormats(TUserStackBuilder& frame) {
  // Lets -1 to 3 through and turns anything else into 0, which also keeps the value in range for
  // int16_t: 7 becomes 0.
  auto code = [&](int i) {
    const int64_t v = VlnFrameInteger(frame, i);
    return static_cast<int16_t>(v >= -1 && v <= 3 ? v : 0);
  };
  // Date and time formats are set for the whole program; the decimal separator below belongs to
  // the session and is skipped when there are no services.
  VlnSetDateTimeFormats(code(1), code(2));
  if (TVlnServices* services = ServicesOfSession(SessionNumber()))
    services->SetDecimalSeparator(code(0) == 1 ? ',' : '.');
  return 0;
}

std::u16string TSystemEasyObject::GetIdent(const std::u16string& file, const std::u16string& key) {
  std::string name = Ansi(file);
  if (name.size() > 64) name.resize(64);
  // One file is cached at a time and read again only when another name is asked for; the case of
  // the name does not matter. identLoaded_ marks the first call, when identFile_ is still empty
  // and could equal an empty name.
  if (!identLoaded_ || VlnCompareShortStr(name, identFile_) != 0) {
    identKeys_.clear();
    identFile_ = name;
    // Set before the file is read, so a file that cannot be opened is remembered too, as one
    // without keys.
    identLoaded_ = true;
    std::string text;
    if (IsRamTextName(Ansi(file))) {
      // Takes just the characters in use, as the text buffer may be longer than its content.
      text = hvWideToAnsi(VlnRamText().text.substr(0, static_cast<size_t>(VlnRamTextLength())));
    } else {
      // A negative handle means the file did not open; the text then stays empty and so does the
      // key list.
      const int32_t handle = hvFileOpen(Ansi(file), 0);
      if (handle >= 0) {
        const int64_t size = hvGetFileSize64(handle);
        // Below 1 GiB the size fits the 32-bit count of the read call. Empty and larger files give
        // no keys.
        if (size > 0 && size < (int64_t{1} << 30)) {
          text.resize(static_cast<size_t>(size));
          const int32_t got = hvFileRead(handle, text.data(), 0, static_cast<int32_t>(size));
          // Cut to what was really read, so no zero bytes reach the parser after a short read; a
          // failed read leaves nothing.
          text.resize(got > 0 ? static_cast<size_t>(got) : 0);
        }
        hvFileClose(handle);
      }
    }
    VlnParseKeyLines(text, identKeys_);
  }
  // Keys inside a section are asked for as "section.key". An unknown key gives the empty text, the
  // same as a key without a value.
  auto found = identKeys_.find(Ansi(key));
  return found == identKeys_.end() ? std::u16string() : Wide(found->second);
}

int16_t TSystemEasyObject::ConvertTime(TUserStackBuilder& frame, bool toLocal) {
  const double days = VlnFrameReal(frame, 0);
  // Written as a negation so that a NaN, which fails every comparison, is turned away too. The
  // upper bound is the day after the last one, so all times on 31 December 9999 pass.
  if (!(days >= kFirstFileTimeDay && days < kLastDay + 1)) {
    // A check-only call passes; the result keeps the value.
    if (execute_) {
      errorText_ = u"TimeStamp";
      return -49;
    }
    VlnFrameSetReal(frame.Entry(0), days);
    return 0;
  }
  // Converted through a time stamp, as the zone functions work on that form and not on a count of
  // days.
  const TVlnTimeStamp stamp = VlnTimeStampFromDateTime(days);
  const TVlnTimeStamp converted = toLocal ? VlnUtcToLocalTimeStamp(stamp) : VlnLocalToUtcTimeStamp(stamp);
  VlnFrameSetReal(frame.Entry(0), VlnTimeStampToFloat(converted));
  return 0;
}

// The outcome goes to result, with 0 for success, while the returned status is 0 in each case.
int16_t TSystemEasyObject::CopyFile(const std::u16string& source, const std::u16string& target, int64_t& result) {
  const std::string from = Ansi(source), to = Ansi(target);
  // The RAM text name stands for the text in memory: as source it is saved to the target, as
  // target it is loaded from the source. The source is tested first.
  if (IsRamTextName(from)) result = VlnRamTextSave(to);
  else if (IsRamTextName(to)) result = VlnRamTextLoad(from);
  else result = VlnCopyFile(from, to);
  return 0;
}

TSystemEasyObjectClass::TSystemEasyObjectClass(const TMemberAttributesList& members)
    : TVlnLibraryClass<TSystemEasyObject>(":System", members) {}

std::unique_ptr<TSystemEasyObjectClass> VlnMakeSystemClass() {
  TMemberAttributesList members;
  // One record that does not convert gives up the whole class; there is no library with a member
  // missing.
  if (!VlnLibraryMembers(kSystemMembers, std::size(kSystemMembers), members)) return nullptr;
  return std::make_unique<TSystemEasyObjectClass>(members);
}

// A nullptr from the call above is passed on and ends as id 0.
int VlnRegisterSystemLibrary() { return VlnRegisterLibrary(VlnMakeSystemClass()); }
