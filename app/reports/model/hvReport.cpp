/*
 * Reads and writes report files. Loading checks the leading bytes and the version, then ReadBody
 * either converts a version-43 body or hands the rest to the report stream reader; saving builds
 * the current layout in memory. Both work on the report given to AttachReport, which has to be set
 * first. A failed load leaves its message in loadError_, and SaveToBytes looks there before it
 * builds anything.
 */
#include "app/reports/model/hvReport.h"

#include <cstring>

#include "app/forms/model/QelMask.h"
#include "app/reports/model/frReportStream.h"
#include "app/reports/model/hvReportLegacy.h"
#include "app/shell/model/QelFileBytes.h"
#include "app/shell/model/QelStreamHelpers.h"
#include "app/shell/model/QelTextFolding.h"
#include "components/base/DataSource.h"
#include "components/table/VlnTable.h"
#include "foundation/hvMemory.h"
#include "foundation/hvMemoryStream.h"
#include "foundation/hvStreamStrings.h"

const char* const kReportWrongFileType = "Unbekannter Typ der Bericht-Datei - Bericht kann nicht geöffnet werden.";
const char* const kReportTooOld =
    "VorlaneDB Studio kann Berichte von Quelline 3 übernehmen, nicht jedoch von Vorversionen. Bitte öffnen, ändern "
    "und speichern Sie diesen Bericht mit QEL 3, bevor Sie ihn mit VorlaneDB Studio bearbeiten.";
const char* const kReportForeign =
    "Der Bericht wurde mit einer anderen Berichtskomponente gespeichert und kann nicht ausgeführt werden.";

namespace {

constexpr char kMagic[] = "WVLNRP";
constexpr size_t kMagicSize = 6;
constexpr size_t kHeaderSize = 8;

}  // namespace

ThvReport::ThvReport() : LegacyForm(std::make_unique<TQelMask>()) {}
ThvReport::~ThvReport() { ClearTables(); }

std::string ReportRunErrorMessage(const std::string& errorText) {
  // For "A\r\nObject x\r\nError\r\n" the end is trimmed, the last \r splits off "\nError" and the
  // search before it finds "\nObject x". Each loses its leading \n, and the result is
  // "Error\r\rElement x".
  std::string text = errorText;
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  const size_t lastBreak = text.rfind('\r');
  std::string last = lastBreak == std::string::npos ? text : text.substr(lastBreak + 1);
  if (!last.empty() && last.front() == '\n') last.erase(0, 1);
  if (lastBreak == std::string::npos) return last;
  const std::string before = text.substr(0, lastBreak);
  const size_t previousBreak = before.rfind('\r');
  std::string line = previousBreak == std::string::npos ? before : before.substr(previousBreak + 1);
  if (!line.empty() && line.front() == '\n') line.erase(0, 1);
  for (size_t i = 0; i + 6 <= line.size(); ++i) {
    if (QelSameText(std::string_view(line).substr(i, 6), "Object")) {
      line.replace(i, 6, "Element");
      break;
    }
  }
  return last + "\r\r" + line;
}

void ThvReport::LoadFromFile(const std::string& fileName) {
  LoadFromBytes(QelReadWholeFile(fileName), fileName);
}

// SaveToBytes runs before the file is touched, so a refused save leaves the file as it was.
void ThvReport::SaveToFile(const std::string& fileName) { QelSaveWholeFile(fileName, SaveToBytes()); }

void ThvReport::LoadFromBytes(const std::string& bytes, const std::string& fileName) {
  loadError_.clear();
  try {
    Report->Clear();
    if (bytes.size() < kMagicSize || std::memcmp(bytes.data(), kMagic, kMagicSize) != 0)
      throw Exception(std::string(kReportWrongFileType));
    // A file that ends inside its version is damaged like one that ends
    // inside its body.
    if (bytes.size() < kHeaderSize) throw Exception(std::string(kReportWrongFileType));
    // Read as signed: a stored 0xFFFF is -1 and is refused as too old, not taken for a version
    // above 59.
    const int version =
        static_cast<int16_t>(ThvMemory::ReadWord(reinterpret_cast<const uint8_t*>(bytes.data()), kMagicSize));
    if (version < kReportLegacyVersion) {
      Report->AddPage();
      throw Exception(std::string(kReportTooOld));
    }
    // Only stream errors are turned into the wrong-type message here. Others, such as
    // kReportBackgroundRefused, reach the outer handler with their own text.
    try {
      ReadBody(bytes, version);
    } catch (const EStreamError&) {
      Report->Clear();
      throw Exception(std::string(kReportWrongFileType));
    }
    FileName = fileName;
  } catch (const Exception& e) {
    loadError_ = e.what();
    throw;
  }
}

void ThvReport::ReadBody(const std::string& bytes, int version) {
  ThvMemoryStream s;
  s.WriteBuffer(bytes.data() + kHeaderSize, static_cast<int32_t>(bytes.size() - kHeaderSize));
  s.SetPosition(0);
  if (version == kReportLegacyVersion) {
    ThvLegacyBody body = ReadLegacyBody(s, *LegacyForm);
    // The conversion still reads body.Header and the form filled just above, so the moves out of
    // body have to come after it.
    ConvertLegacy(body, *LegacyForm, PrimaryTableName, *Report);
    Legacy = std::move(body.Header);
    Variables = std::move(body.Variables);
    SortOrder = std::move(body.SortOrder);
    Selection = std::move(body.Selection);
    return;
  }
  if (s.GetSize() == 0) {
    Report->AddPage();
    return;
  }
  // Versions 44 to 55 store neither string, so the present values are the starting point. The
  // members change only once LoadReportStream has returned, so an exception from it leaves both
  // alone.
  std::string sortOrder = SortOrder, selection = Selection;
  if (version >= kReportStringsVersion) {
    sortOrder = QelReadStreamString(s);
    selection = QelReadStreamString(s);
  }
  // The stream position does not count the file header. A SortOrder "NAME" (2 + 4 bytes) and a
  // Selection "ORT" (2 + 3) put it at 11, so the report stream begins at byte 19.
  const size_t at = kHeaderSize + static_cast<size_t>(s.GetPosition());
  LoadReportStream(std::string_view(bytes).substr(at), *Report);
  SortOrder = std::move(sortOrder);
  Selection = std::move(selection);
}

std::string ThvReport::SaveToBytes() const {
  if (!loadError_.empty()) throw Exception(loadError_);
  ThvMemoryStream s;
  s.WriteBuffer(kMagic, static_cast<int32_t>(kMagicSize));
  hvWriteU16(s, static_cast<uint16_t>(kReportFileVersion));
  QelWriteStreamString(s, SortOrder);
  QelWriteStreamString(s, Selection);
  std::string bytes(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.GetSize()));
  return bytes + SaveReportStream(*Report);
}
