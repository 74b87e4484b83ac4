/*
 * Decides the wizard's page flow from plain values, and turns column pairs into mapping texts and
 * table rows into preview lines. The pairing lives in TColumnAssignment, where Load comes first:
 * from then on each source row is either in free_ or held by one target. Assign and Release alone
 * move a row between the two; AssignAll, Unassign, UnassignAll and AutoAssign all go through them.
 * BuildWizardMappings then reads the finished pairs and FormatMappings makes the texts.
 */
#include "app/designers/model/tools/BatchMoveWizardRules.h"

#include <algorithm>
#include <cctype>

#include "components/batchmove/VlnMappingLine.h"

namespace {

// Works byte by byte. The cast to unsigned char is needed because std::tolower is undefined for
// negative values, which a UTF-8 byte above 127 can be in a plain char.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

TWizardFileType WizardFileTypeOf(const std::string& fileName) {
  const size_t slash = fileName.find_last_of('/');
  const size_t dot = fileName.find_last_of('.');
  // A dot before the last slash belongs to a folder: in "/dir.dbf/file" the dot is at 4 and the
  // slash at 8, so the name counts as having no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return TWizardFileType::Text;
  const std::string extension = Lower(fileName.substr(dot));
  if (extension == ".dbf") return TWizardFileType::DBase;
  if (extension == ".xml") return TWizardFileType::Xml;
  if (extension == ".dat") return TWizardFileType::Native;
  return TWizardFileType::Text;
}

TWizardPages VisibleWizardPages(const TWizardSituation& s) {
  TWizardPages pages;
  pages.visible[wpDataSource] = true;
  const bool fileReady = s.sourceReady && !s.ado;
  // An import gets the text format page for every file type but XML, an export for text alone, so
  // a ".dbf" file shows it on the way in and not on the way out.
  pages.visible[wpTextFileFormat] =
      fileReady && (s.import ? s.fileType != TWizardFileType::Xml : s.fileType == TWizardFileType::Text);
  pages.visible[wpColumnMapping] = s.sourceReady && s.import;
  pages.visible[wpBatchMode] = s.sourceReady && s.import;
  pages.visible[wpTransfer] = s.sourceReady;
  return pages;
}

std::optional<TWizardPage> NextWizardPage(const TWizardPages& pages, TWizardPage current) {
  for (int page = current + 1; page < kWizardPageCount; ++page)
    if (pages.visible[page]) return static_cast<TWizardPage>(page);
  return std::nullopt;
}

std::optional<TWizardPage> PreviousWizardPage(const TWizardPages& pages, TWizardPage current) {
  // A signed int lets page reach -1 and end the loop; from wpDataSource it starts there and
  // nothing is found.
  for (int page = static_cast<int>(current) - 1; page >= 0; --page)
    if (pages.visible[page]) return static_cast<TWizardPage>(page);
  return std::nullopt;
}

TWizardAdoControls WizardAdoControls(bool available, bool import, bool chosen, bool connected) {
  TWizardAdoControls controls;
  if (!available) return controls;
  controls.shown = true;
  controls.choiceEnabled = import;
  controls.selectEnabled = chosen;
  controls.statementEnabled = chosen && connected;
  controls.connectedShown = connected;
  return controls;
}

// --- Column assignment -------------------------------------------------------------------

void TColumnAssignment::Load(const std::vector<TWizardTarget>& targets, const std::vector<std::string>& sources) {
  targets_ = targets;
  // A source number brought in by the caller could name a row that free_ is about to list too, so
  // every target starts without one.
  for (TWizardTarget& target : targets_) target.source = -1;
  all_ = sources;
  free_.clear();
  for (size_t i = 0; i < sources.size(); ++i) free_.push_back(static_cast<int>(i));
  selectedTarget_ = targets_.empty() ? -1 : 0;
  selectedSource_ = free_.empty() ? -1 : 0;
}

void TColumnAssignment::SelectTarget(int row) {
  // A row out of range clears the selection instead of being clamped, so Assign can index with any
  // selection that is not negative.
  selectedTarget_ = row >= 0 && static_cast<size_t>(row) < targets_.size() ? row : -1;
}

void TColumnAssignment::SelectSource(int row) {
  selectedSource_ = row >= 0 && static_cast<size_t>(row) < free_.size() ? row : -1;
}

std::vector<std::string> TColumnAssignment::FreeSources() const {
  std::vector<std::string> names;
  for (int row : free_) names.push_back(all_[static_cast<size_t>(row)]);
  return names;
}

std::string TColumnAssignment::TargetLine(size_t row) const {
  const TWizardTarget& target = targets_.at(row);
  return target.source < 0 ? target.name : target.name + "=" + all_[static_cast<size_t>(target.source)];
}

// Appends to free_ and so leaves the earlier rows and the selection in place. A selection of -1
// becomes 0, which is valid because the list now has at least one entry.
void TColumnAssignment::Release(TWizardTarget& target) {
  if (target.source < 0) return;
  free_.push_back(target.source);
  target.source = -1;
  if (selectedSource_ < 0) selectedSource_ = 0;
}

void TColumnAssignment::Assign() {
  if (free_.empty() || selectedTarget_ < 0) return;
  // A missing source selection falls back to the first free one, while a missing target selection
  // ends the call above.
  if (selectedSource_ < 0) selectedSource_ = 0;
  TWizardTarget& target = targets_[static_cast<size_t>(selectedTarget_)];
  // Read before the erase, which shifts the later entries. With free_ {0, 1, 2} and selection 1
  // the source is 1 and free_ becomes {0, 2}; a target that held 3 then makes it {0, 2, 3}.
  const int source = free_[static_cast<size_t>(selectedSource_)];
  free_.erase(free_.begin() + selectedSource_);
  Release(target);
  target.source = source;
  if (static_cast<size_t>(selectedTarget_) + 1 < targets_.size()) ++selectedTarget_;
  if (free_.empty())
    selectedSource_ = -1;
  else if (static_cast<size_t>(selectedSource_) >= free_.size())
    selectedSource_ = static_cast<int>(free_.size()) - 1;
}

void TColumnAssignment::AssignAll() {
  if (targets_.empty()) return;
  selectedTarget_ = 0;
  selectedSource_ = free_.empty() ? -1 : 0;
  // Pairs made earlier are not released first. With A=s1, B=s2 and s3 free, A takes s3 and gives
  // back s1, B takes s1, and s2 is left free.
  for (size_t row = 0; row < targets_.size() && !free_.empty(); ++row) {
    selectedTarget_ = static_cast<int>(row);
    selectedSource_ = 0;
    Assign();
  }
}

void TColumnAssignment::Unassign() {
  if (selectedTarget_ >= 0) Release(targets_[static_cast<size_t>(selectedTarget_)]);
}

void TColumnAssignment::UnassignAll() {
  for (TWizardTarget& target : targets_) Release(target);
}

void TColumnAssignment::AutoAssign(bool byName) {
  UnassignAll();
  // Sources given back go to the end of the list; "same position" means
  // the position in the source, so the list takes its first order again.
  std::sort(free_.begin(), free_.end());
  for (size_t row = 0; row < targets_.size() && !free_.empty(); ++row) {
    int found = -1;
    if (byName) {
      const std::string name = Lower(targets_[row].name);
      // Stops at the first match. Of two sources with the same name the first target takes the
      // earlier one, which then leaves free_, so a second target of that name gets the later one.
      for (size_t i = 0; i < free_.size() && found < 0; ++i)
        if (Lower(all_[static_cast<size_t>(free_[i])]) == name) found = static_cast<int>(i);
    } else {
      found = 0;
    }
    if (found < 0) continue;
    selectedTarget_ = static_cast<int>(row);
    // An index into free_, not into all_, as Assign expects.
    selectedSource_ = found;
    Assign();
  }
  selectedTarget_ = targets_.empty() ? -1 : 0;
  selectedSource_ = free_.empty() ? -1 : 0;
}

// --- Mappings ---------------------------------------------------------------------------

std::string FormatMappingLine(const TMappingLine& line) {
  return line.target + "=" + (line.position > 0 ? "$" + std::to_string(line.position) : line.source);
}

std::optional<TMappingLine> ParseMappingLine(const std::string& text) {
  if (text.find('=') == std::string::npos) return std::nullopt;
  TMappingLine line;
  std::string source;
  VlnSplitMappingLine(text, line.target, source);
  line.position = VlnMappingPosition(source);
  // Just one of source and position is filled: "A=$2" gives position 2 and an empty source, "A=$0"
  // gives position 0 and keeps "$0" as the name.
  if (line.position == 0) line.source = source;
  return line;
}

std::vector<TMappingLine> BuildWizardMappings(const TColumnAssignment& assignment, bool byPosition,
                                              bool skipAutoInc) {
  std::vector<TMappingLine> lines;
  const std::vector<std::string>& sources = assignment.AllSources();
  for (const TWizardTarget& target : assignment.Targets()) {
    if (target.source < 0 || static_cast<size_t>(target.source) >= sources.size()) continue;
    if (skipAutoInc && target.autoInc) continue;
    TMappingLine line;
    line.target = target.name;
    // Source rows count from 0 and positions from 1, so row 3 becomes "$4"; position 0 is left to
    // mean a name.
    if (byPosition)
      line.position = target.source + 1;
    else
      line.source = sources[static_cast<size_t>(target.source)];
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> FormatMappings(const std::vector<TMappingLine>& lines) {
  std::vector<std::string> texts;
  texts.reserve(lines.size());
  for (const TMappingLine& line : lines) texts.push_back(FormatMappingLine(line));
  return texts;
}

// --- Export preview ----------------------------------------------------------------------

std::string ExportPreviewField(const std::string& value, char quote) {
  if (quote == '\0' || value.empty()) return value;
  std::string field(1, quote);
  for (char c : value) {
    field += c;
    if (c == quote) field += c;
  }
  field += quote;
  return field;
}

namespace {

std::string PreviewLine(const std::vector<std::string>& values, char quote, char separator) {
  std::string line;
  for (size_t i = 0; i < values.size(); ++i) {
    // '\0' stands for no separator; appending it would put a zero byte into the line.
    if (i > 0 && separator != '\0') line += separator;
    line += ExportPreviewField(values[i], quote);
  }
  return line;
}

}  // namespace

std::vector<std::string> ExportPreviewLines(const std::vector<std::string>& columnNames,
                                            const std::vector<std::vector<std::string>>& rows, char quote,
                                            char separator, bool withNames, bool moreRows) {
  std::vector<std::string> lines;
  if (withNames) lines.push_back(PreviewLine(columnNames, quote, separator));
  const size_t shown = std::min(rows.size(), kExportPreviewRows);
  for (size_t i = 0; i < shown; ++i) lines.push_back(PreviewLine(rows[i], quote, separator));
  // moreRows lets a caller pass just the ten rows it has read. The names line does not count
  // towards the limit: 11 rows with names give 1 + 10 + 1 lines.
  if (moreRows || rows.size() > kExportPreviewRows) lines.push_back(kExportPreviewMore);
  return lines;
}
