/*
 * Turns a TQelProject into the bytes of a project file and back. Both directions go through a
 * memory stream and depend on field order alone, so a change to one side needs the same change on
 * the other. Paths are relative in the bytes and absolute in memory; the database folder is known
 * only after the tables have been read, so their paths are completed in a second pass. The version
 * in the header decides which parts are read, and the master password decides whether tables carry
 * a password and key.
 */
#include "app/shell/model/QelProjectFile.h"

#include <cstring>

#include "app/shell/model/QelFileBytes.h"
#include "app/shell/model/QelProjectPaths.h"
#include "app/shell/model/QelStreamHelpers.h"
#include "foundation/hvMemoryStream.h"
#include "foundation/hvObject.h"
#include "foundation/hvStreamStrings.h"

const char* const kQelNotAProjectFile = "Diese Datei ist keine gültige VorlaneDB Studio Projektdatei";
const char* const kQelOldProjectFile =
    "Diese Projektdatei hat ein altes Format. Bitte öffnen und speichern Sie das Projekt mit QEL 3 und laden es "
    "dann erneut in VorlaneDB Studio.";
const char* const kQelProjectHoldsList =
    "Im Projekt ist eine Liste enthalten.\r\nListen werden nicht mehr unterstützt. Öffnen Sie das Projekt mit "
    "QEL3 und entfernen Sie alle Listen aus dem Projekt. Listen lassen sich mit dem Umwandlungsprogramm in "
    "Datenbankjobs überführen.";
const char* const kQelProjectHoldsUnknownElement = "Im Projekt ist ein unbekanntes Element enthalten.";

namespace {

constexpr char kMagic[6] = {'W', 'V', 'L', 'N', 'P', 'J'};
constexpr int kIconCapacity = 80;
// The smallest records, for refusing counts the bytes left cannot hold.
constexpr int64_t kMinTableRecord = 10;
// A type code and two empty texts, each just a two-byte length, give 6. The 10 for a table is two
// empty texts, two words and the element count. Both must stay lower bounds, or valid files would
// be refused.
constexpr int64_t kMinElementEntry = 6;

[[noreturn]] void Raise(const char* message) { throw Exception(std::string(message)); }

int16_t ReadI16(ThvStream& s) { return static_cast<int16_t>(hvReadU16(s)); }
void WriteI16(ThvStream& s, int16_t v) { hvWriteU16(s, static_cast<uint16_t>(v)); }

void ReadElementRecord(ThvStream& s, TQelProjectElement& e) {
  e.Name = QelReadStreamString(s);
  e.FileName = QelReadStreamString(s);
}

std::unique_ptr<TQelProjectElement> ReadElement(ThvStream& s, int version, TQelProjectFamily* family) {
  int16_t code = ReadI16(s);
  std::unique_ptr<TQelProjectElement> e;
  switch (code) {
    case 1: {
      auto form = std::make_unique<TQelProjectForm>(family);
      ReadElementRecord(s, *form);
      form->Flags = hvReadU16(s);
      // In version 19 a flag word of 0 stands for all flags. It is widened here because saving
      // writes version 20, where 0 stays 0.
      if (version == 19 && form->Flags == 0) form->Flags = 0xFFFF;
      if (version > 18) ReadElementRecord(s, form->GetModule());
      return form;
    }
    case 2: e = std::make_unique<TQelProjectReport>(family); break;
    case 3: e = std::make_unique<TQelProjectJob>(family); break;
    case 5: e = std::make_unique<TQelProjectModule>(family); break;
    case 4: Raise(kQelProjectHoldsList);
    default: Raise(kQelProjectHoldsUnknownElement);
  }
  ReadElementRecord(s, *e);
  return e;
}

std::unique_ptr<TQelProjectFamily> ReadFamily(ThvStream& s, int version, bool hasMasterPassword) {
  auto family = std::make_unique<TQelProjectFamily>();
  family->Name = QelReadStreamString(s);
  family->FileName = QelReadStreamString(s);
  family->Flags = hvReadU16(s);
  family->PositionWord = hvReadU16(s);
  int16_t count = ReadI16(s);
  // The count is signed, so 0xFFFF reads as -1 and the loop adds nothing.
  QelCheckRemaining(s, count, kMinElementEntry);
  // Elements keep a pointer to their family. It stays valid when the unique_ptr is handed on,
  // because the object itself does not move.
  for (int i = 0; i < count; ++i) family->AddElement(ReadElement(s, version, family.get()));
  if (hasMasterPassword) {
    family->ScrambledPassword = QelReadStreamString(s);
    family->StoredKey = static_cast<uint32_t>(hvReadI32(s));
  }
  return family;
}

void WriteElementRecord(ThvStream& s, const TQelProjectElement& e, const std::string& projectFolder) {
  QelWriteStreamString(s, e.Name);
  QelWriteStreamString(s, QelMakeRelativePath(projectFolder, e.FileName));
}

void WriteElement(ThvStream& s, const TQelProjectElement& e, const std::string& projectFolder) {
  int16_t code = QelProjectElementTypeCode(e);
  WriteI16(s, code);
  WriteElementRecord(s, e, projectFolder);
  // Matches the tail ReadElement reads for a form. The module record is written even for a form
  // without a module, because the reader expects it.
  if (const auto* form = dynamic_cast<const TQelProjectForm*>(&e)) {
    hvWriteU16(s, form->Flags);
    WriteElementRecord(s, form->GetModule(), projectFolder);
  }
}

// 32768 would wrap to -32768 and be read back as no entries at all, so larger counts are refused.
int16_t CheckedCount(int n) {
  if (n > 32767) throw EStreamError(std::string("Zu viele Einträge für die Projektdatei."));
  return static_cast<int16_t>(n);
}

}  // namespace

int16_t QelProjectElementTypeCode(const TQelProjectElement& element) {
  if (dynamic_cast<const TQelProjectForm*>(&element)) return 1;
  if (dynamic_cast<const TQelProjectReport*>(&element)) return 2;
  if (dynamic_cast<const TQelProjectJob*>(&element)) return 3;
  if (dynamic_cast<const TQelProjectModule*>(&element)) return 5;
  return 0;
}

// Reading happens outside the try block of LoadFromBytes, so a file that cannot be opened reports
// its own I/O error, not a format message.
void TQelProject::LoadFromFile() { LoadFromBytes(QelReadWholeFile(FileName)); }

void TQelProject::LoadFromBytes(const std::string& bytes) {
  ThvMemoryStream s;
  s.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  s.SetPosition(0);
  const std::string projectFolder = ProjectFolder();
  try {
    char magic[6];
    s.ReadBuffer(magic, 6);
    if (std::memcmp(magic, kMagic, 6) != 0) Raise(kQelNotAProjectFile);
    FormatVersion = ReadI16(s);
    // The version is signed: 0xFFFF is -1 and counts as old. Versions above 20 pass and read like
    // 20, since the later checks ask only for 19 or for more than 18.
    if (FormatVersion < 18) Raise(kQelOldProjectFile);
    const int version = FormatVersion;
    Name = QelReadStreamString(s);
    ScrambledMasterPassword = QelReadStreamString(s);
    ScrambledAdminPassword = QelReadStreamString(s);
    Copyright = QelReadStreamString(s);
    Edition = QelReadStreamString(s);
    Authors = QelReadStreamString(s);
    Version = ReadI16(s);
    Revision = ReadI16(s);
    Description = QelReadStreamString(s);
    Reserved = QelReadStreamString(s);
    ApplicationTypeWord = hvReadU16(s);
    IncludePasswordWord = hvReadU16(s);
    IconFile = QelReadShortString(s, kIconCapacity);
    // An empty path would become the project folder itself, so a missing icon has to stay empty.
    if (!IconFile.empty()) IconFile = QelMakeAbsolutePath(projectFolder, IconFile);
    HelpLevelWord = hvReadU16(s);
    LinkConditions = QelReadStreamString(s);
    // Makes loading into a used project replace its tables instead of adding to them.
    ClearFamilies();
    int16_t count = ReadI16(s);
    QelCheckRemaining(s, count, kMinTableRecord);
    const bool hasMasterPassword = !ScrambledMasterPassword.empty();
    for (int i = 0; i < count; ++i) AddFamily(ReadFamily(s, version, hasMasterPassword));
    if (version > 18) {
      Database.Name = QelReadStreamString(s);
      Database.Location = QelMakeAbsolutePath(projectFolder, QelReadStreamString(s));
    } else {
      Database.Location = projectFolder;
    }
    // DatabaseFolder needs Database.Location, which the file holds behind the tables. With
    // location Daten/ in /p/, table Kunden.dat becomes /p/Daten/Kunden.dat, while its forms are
    // resolved against /p/.
    const std::string databaseFolder = DatabaseFolder();
    for (int i = 0; i < GetFamilyCount(); ++i) GetFamily(i).MakeAbsolute(databaseFolder, projectFolder);
  } catch (const EStreamError&) {
    // Stream failures, such as a text running past the end, become the project message. What Raise
    // throws is a plain Exception and passes this handler unchanged.
    Raise(kQelNotAProjectFile);
  }
}

// Writes kFormatVersion whatever version was loaded. unsavedPasswords may be null; otherwise table
// names are appended to it.
std::string TQelProject::SaveToBytes(std::vector<std::string>* unsavedPasswords) {
  const std::string projectFolder = ProjectFolder();
  const std::string databaseFolder = DatabaseFolder();
  const bool hasMasterPassword = !ScrambledMasterPassword.empty();
  ThvMemoryStream s;
  s.WriteBuffer(kMagic, 6);
  WriteI16(s, kFormatVersion);
  QelWriteStreamString(s, Name);
  QelWriteStreamString(s, ScrambledMasterPassword);
  QelWriteStreamString(s, ScrambledAdminPassword);
  QelWriteStreamString(s, Copyright);
  QelWriteStreamString(s, Edition);
  QelWriteStreamString(s, Authors);
  WriteI16(s, Version);
  WriteI16(s, Revision);
  QelWriteStreamString(s, Description);
  QelWriteStreamString(s, Reserved);
  hvWriteU16(s, ApplicationTypeWord);
  hvWriteU16(s, IncludePasswordWord);
  QelWriteShortString(s, IconFile.empty() ? std::string() : QelMakeRelativePath(projectFolder, IconFile),
                      kIconCapacity);
  hvWriteU16(s, HelpLevelWord);
  QelWriteStreamString(s, LinkConditions);
  WriteI16(s, CheckedCount(GetFamilyCount()));
  for (int i = 0; i < GetFamilyCount(); ++i) {
    const TQelProjectFamily& f = GetFamily(i);
    QelWriteStreamString(s, f.Name);
    QelWriteStreamString(s, QelMakeRelativePath(databaseFolder, f.FileName));
    hvWriteU16(s, f.Flags);
    hvWriteU16(s, f.PositionWord);
    WriteI16(s, CheckedCount(f.GetElementCount()));
    for (int j = 0; j < f.GetElementCount(); ++j) WriteElement(s, f.GetElement(j), projectFolder);
    if (hasMasterPassword) {
      QelWriteStreamString(s, f.ScrambledPassword);
      hvWriteI32(s, static_cast<int32_t>(f.StoredKey));
    } else if (!f.ScrambledPassword.empty() && unsavedPasswords) {
      // Without a master password the record has no place for a table password, so it is dropped
      // and the table reported by name.
      unsavedPasswords->push_back(f.Name);
    }
  }
  QelWriteStreamString(s, Database.Name);
  std::string location = Database.Location;
  // Ends a directory location in a separator, on a copy so that the project itself stays
  // unchanged: /p/Daten is stored as Daten/.
  if (!location.empty() && Database.GetDatabaseType() == dtDirectory && location.back() != '/' &&
      location.back() != '\\')
    location += '/';
  QelWriteStreamString(s, QelMakeRelativePath(projectFolder, location));
  return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.GetSize()));
}

std::vector<std::string> TQelProject::SaveToFile() {
  std::vector<std::string> unsaved;
  // The bytes are complete before the file is touched, so a text or count that is too big throws
  // while the old file is still whole.
  const std::string bytes = SaveToBytes(&unsaved);
  QelSaveWholeFile(FileName, bytes);
  return unsaved;
}
