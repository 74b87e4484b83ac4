/*
 * Keeps the list of window entries and converts it to and from the configuration file. FromBytes
 * checks magic and version and hands the rest to LoadFromStream, which reads the current layout
 * itself and leaves older ones to ReadLegacy. Both create their entries through CreateEntry, so
 * kind and editor flag decide which record class holds the data. The order of Entries matters
 * because Find returns the first match. Saving uses the current version alone, so a loaded older
 * file is upgraded by its next save.
 */
#include "app/forms/model/QelUIConfiguration.h"

#include <sys/stat.h>

#include <cstring>

#include "app/forms/model/QelWindowConfiguration.h"
#include "app/shell/model/QelFileBytes.h"
#include "app/shell/model/QelProjectPaths.h"
#include "app/shell/model/QelStreamHelpers.h"
#include "app/shell/model/QelTextFolding.h"
#include "foundation/hvMemoryStream.h"
#include "foundation/hvObject.h"
#include "foundation/hvStreamStrings.h"
#include "platform/hvOSFile.h"
#include "platform/hvOSPath.h"

const char* const kQelWrongCfgFile = "Wrong cfg file type.";
const char* const kQelCfgNotLoaded = "Die Projektkonfiguration kann nicht geladen werden.\r\n";

namespace {

constexpr char kMagic[6] = {'W', 'V', 'L', 'N', 'C', 'F'};
// The smallest base record: name, kind, two flags, four numbers.
constexpr int64_t kMinEntry = 2 + 4 + 1 + 1 + 16;

// Which record an entry of that identity has: 2 a table window's, 1 a data
// window's, 0 the base record alone.
int EntryClass(int32_t kind, uint8_t editorFlag) {
  // This must stay in step with CreateEntry, which makes the same choice. The flag outranks the
  // kind: kind 3 with the flag set gives 0.
  if (editorFlag != 0) return 0;
  return kind == 3 ? 2 : kind == 4 ? 1 : 0;
}

}  // namespace

// The list keeps ownership. The pointer survives MoveToFront but not Remove or a new load.
TQelFormConfiguration* TQelUIConfiguration::Find(const std::string& name, int32_t kind, uint8_t editorFlag) const {
  for (const auto& e : Entries)
    if (e->Kind == kind && e->EditorFlag == editorFlag && QelSameText(e->Name, name)) return e.get();
  return nullptr;
}

std::unique_ptr<TQelFormConfiguration> TQelUIConfiguration::CreateEntry(int32_t kind, uint8_t editorFlag) {
  std::unique_ptr<TQelFormConfiguration> e;
  if (editorFlag == 0 && kind == 3)
    e = std::make_unique<TQelTableWindowConfiguration>();
  else if (editorFlag == 0 && kind == 4)
    e = std::make_unique<TQelDataWindowConfiguration>();
  else
    e = std::make_unique<TQelFormConfiguration>();
  e->Kind = kind;
  e->EditorFlag = editorFlag;
  return e;
}

void TQelUIConfiguration::Remove(const std::string& name, int32_t kind, uint8_t editorFlag) {
  // Without a match this is null, and the loop finds nothing to erase.
  TQelFormConfiguration* found = Find(name, kind, editorFlag);
  for (auto it = Entries.begin(); it != Entries.end(); ++it)
    if (it->get() == found) {
      Entries.erase(it);
      return;
    }
}

void TQelUIConfiguration::MoveToFront(TQelFormConfiguration* entry) {
  for (auto it = Entries.begin(); it != Entries.end(); ++it)
    if (it->get() == entry) {
      // The entry is taken out before its slot is erased, since erasing would destroy it. The
      // erase invalidates the iterator, so begin() is fetched anew and the loop is left at once.
      std::unique_ptr<TQelFormConfiguration> moved = std::move(*it);
      Entries.erase(it);
      Entries.insert(Entries.begin(), std::move(moved));
      return;
    }
}

void TQelUIConfiguration::MoveToFront(std::unique_ptr<TQelFormConfiguration> entry) {
  // Duplicates are not looked for; a new entry hides an older one of the same identity from Find.
  Entries.insert(Entries.begin(), std::move(entry));
}

void TQelUIConfiguration::LoadFromStream(ThvStream& s, int version) {
  Entries.clear();
  if (version > kQelConfigurationVersion) return;
  if (version < kQelConfigurationVersion) {
    ReadLegacy(s, version);
    return;
  }
  WindowState = hvReadU8(s);
  int32_t n = hvReadI32(s);
  // The 5 bytes are the kind and editor flag ahead of each record, so an entry takes at least 5 +
  // 24 = 29 bytes.
  QelCheckRemaining(s, n, 5 + kMinEntry);
  for (int32_t i = 0; i < n; ++i) {
    int32_t kind = hvReadI32(s);
    uint8_t editor = hvReadU8(s);
    // The class must be known before the record is read, which is why both values stand ahead of
    // it.
    std::unique_ptr<TQelFormConfiguration> e = CreateEntry(kind, editor);
    e->ReadFromStream(s, version);
    // The record repeats the identity; one that asks for another record
    // than the one read would be written back as a file nobody can read.
    if (EntryClass(e->Kind, e->EditorFlag) != EntryClass(kind, editor))
      throw EStreamError(std::string("Stream read error"));
    // Kinds 5 and 7 would pass the check, as both use the base record; the kind from the record is
    // then the one kept.
    Entries.push_back(std::move(e));
  }
}

void TQelUIConfiguration::ReadLegacy(ThvStream& s, int version) {
  WindowState = hvReadU8(s);
  int32_t n = hvReadI32(s);
  QelCheckRemaining(s, n, kMinEntry);
  for (int32_t i = 0; i < n; ++i) {
    // The older layouts have nothing ahead of the record, so the base part is read first to learn
    // the kind and then copied into an entry of the right class.
    TQelFormConfiguration base;
    base.TQelFormConfiguration::ReadFromStream(s, version);
    std::unique_ptr<TQelFormConfiguration> e = CreateEntry(base.Kind, base.EditorFlag);
    static_cast<TQelFormConfiguration&>(*e) = base;
    // A table window's class derives from the data window's, so for kind 3 both casts succeed.
    auto* table = dynamic_cast<TQelTableWindowConfiguration*>(e.get());
    auto* data = dynamic_cast<TQelDataWindowConfiguration*>(e.get());
    if (table && version >= 17) table->ReadGridMask(s);
    if (data) {
      data->GridFormats.LoadFromStream(s, version);
      // The older layouts hold no page index, so the first page is chosen.
      data->PageIndex = 0;
    } else {
      // These values are read only to move past them.
      QelReadStreamString(s);
      hvReadI32(s);
    }
    // The text is present for each entry and has to be read even when dropped, or the next entry
    // would start at the wrong place.
    std::string text = QelReadStreamString(s);
    if (data && version == 18) data->SortOrder = text;
    Entries.push_back(std::move(e));
  }
}

void TQelUIConfiguration::SaveToStream(ThvStream& s) const {
  hvWriteU8(s, WindowState);
  hvWriteI32(s, static_cast<int32_t>(Entries.size()));
  for (const auto& e : Entries) {
    hvWriteI32(s, e->Kind);
    hvWriteU8(s, e->EditorFlag);
    e->WriteToStream(s);
  }
}

TQelConfigurationLoad TQelConfigurationFile::FromBytes(const std::string& bytes, TQelUIConfiguration& config) {
  if (bytes.size() < 6 || std::memcmp(bytes.data(), kMagic, 6) != 0) throw Exception(std::string(kQelWrongCfgFile));
  if (bytes.size() < 8) throw Exception(std::string(kQelCfgNotLoaded) + "Stream read error");
  // The version is a signed little-endian number: 13 00 gives 19, while FF FF gives -1 and falls
  // under the next check.
  const int version = static_cast<int16_t>(static_cast<uint8_t>(bytes[6]) | (static_cast<uint8_t>(bytes[7]) << 8));
  // The result only reports the age and leaves config as it was; Load does the renaming.
  if (version <= 14) return TQelConfigurationLoad::Renamed;
  if (version > kQelConfigurationVersion) {
    config.Entries.clear();
    return TQelConfigurationLoad::TooNew;
  }
  ThvMemoryStream s;
  s.WriteBuffer(bytes.data() + 8, static_cast<int32_t>(bytes.size() - 8));
  s.SetPosition(0);
  try {
    config.LoadFromStream(s, version);
  } catch (const Exception& e) {
    // A short body and a damaged grid layout alike.
    throw Exception(std::string(kQelCfgNotLoaded) + e.what());
  }
  return TQelConfigurationLoad::Loaded;
}

TQelConfigurationLoad TQelConfigurationFile::Load(const std::string& fileName, TQelUIConfiguration& config) {
  struct stat st;
  // config is left untouched when there is no file.
  if (::stat(hvResolveNativePath(fileName).c_str(), &st) != 0) return TQelConfigurationLoad::Missing;
  TQelConfigurationLoad result = FromBytes(QelReadWholeFile(fileName), config);
  if (result == TQelConfigurationLoad::Renamed) {
    // An older file is moved aside, never read; a ".cf3" already there
    // keeps it from being moved, which changes nothing restored.
    // The new name follows the file's own spelling on disk.
    const std::string onDisk = hvEngineName(hvResolveNativePath(fileName));
    hvRenameFile(onDisk, QelChangeFileExt(onDisk, ".cf3"));
  }
  return result;
}

std::string TQelConfigurationFile::ToBytes(const TQelUIConfiguration& config) {
  ThvMemoryStream s;
  s.WriteBuffer(kMagic, 6);
  // Magic and version make up the 8 bytes that FromBytes skips before the body.
  hvWriteU16(s, kQelConfigurationVersion);
  config.SaveToStream(s);
  return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.GetSize()));
}

void TQelConfigurationFile::Save(const std::string& fileName, const TQelUIConfiguration& config) {
  // The bytes are complete before the file is touched, so an exception while building them leaves
  // it as it was.
  QelSaveWholeFile(fileName, ToBytes(config));
}
