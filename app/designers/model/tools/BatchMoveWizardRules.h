// The rules of the import and export wizard that need no window: which
// pages a transfer visits, the file type a name stands for, the column
// assignment of the mapping page and the batch move's Mappings it becomes,
// and the lines of the export preview.
//
// Names are UTF-8 as the data-set fields give them.  An assignment is kept
// as the pair of target and source, never re-read from the text shown, so
// a name holding "=" or blanks stays whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class TWizardFileType : uint8_t { Text, DBase, Xml, Native };

// The file type an extension stands for, compared without regard to case:
// ".dbf" dBase, ".xml" XML, ".dat" native table, anything else text.
TWizardFileType WizardFileTypeOf(const std::string& fileName);

enum TWizardPage : uint8_t {
  wpDataSource,
  wpTextFileFormat,
  wpColumnMapping,
  wpBatchMode,
  wpTransfer,
  kWizardPageCount
};

struct TWizardSituation {
  bool import = false;
  bool ado = false;  // the other side is an ODBC source, not a file
  TWizardFileType fileType = TWizardFileType::Text;
  bool sourceReady = false;
};

struct TWizardPages {
  bool visible[kWizardPageCount] = {};
  bool operator==(const TWizardPages&) const = default;
};

TWizardPages VisibleWizardPages(const TWizardSituation& situation);
// The next or previous visible page, or none.
std::optional<TWizardPage> NextWizardPage(const TWizardPages& pages, TWizardPage current);
std::optional<TWizardPage> PreviousWizardPage(const TWizardPages& pages, TWizardPage current);

// The ODBC source's controls on the first page.  Without the driver
// manager every one is off and hidden; with it the choice is offered for
// imports, the selection button while the choice is made, the statement
// while the choice is made and connected, the "verbunden" label while
// connected.
struct TWizardAdoControls {
  bool shown = false;
  bool choiceEnabled = false;
  bool selectEnabled = false;
  bool statementEnabled = false;
  bool connectedShown = false;
  bool operator==(const TWizardAdoControls&) const = default;
};

TWizardAdoControls WizardAdoControls(bool available, bool import, bool chosen, bool connected);

// --- Column assignment -------------------------------------------------------------------

struct TWizardTarget {
  std::string name;
  bool autoInc = false;
  // The assigned source's row in the whole source list; -1: none.  Two
  // sources of the same name stay apart by it.
  int source = -1;
};

// The two lists of the mapping page and their selections.  Selections are
// row numbers; -1 is none.
class TColumnAssignment {
 public:
  // Every target unassigned, all sources in their order, the first line of
  // each list selected.
  void Load(const std::vector<TWizardTarget>& targets, const std::vector<std::string>& sources);

  const std::vector<TWizardTarget>& Targets() const { return targets_; }
  // The sources not yet assigned, in list order.
  std::vector<std::string> FreeSources() const;
  // The whole source list as loaded, which numbers the sources.
  const std::vector<std::string>& AllSources() const { return all_; }
  int SelectedTarget() const { return selectedTarget_; }
  int SelectedSource() const { return selectedSource_; }
  void SelectTarget(int row);
  void SelectSource(int row);

  // The text of a target line: the name, or name "=" source.
  std::string TargetLine(size_t row) const;
  bool CanAssign() const { return !free_.empty(); }

  // The selected source to the selected target (one it held goes back to
  // the end of the free list); the target selection moves one line down,
  // the source selection stays at its row or the new last one.
  void Assign();
  // From the first target and the first source until one list runs out.
  void AssignAll();
  void Unassign();
  void UnassignAll();
  // Unassign all, the free sources back in their first order, then each
  // target in order takes the free source of the same name (without regard
  // to case) or, by position, the first free one.
  void AutoAssign(bool byName);

 private:
  void Release(TWizardTarget& target);

  std::vector<TWizardTarget> targets_;
  std::vector<std::string> all_;
  std::vector<int> free_;  // rows of all_
  int selectedTarget_ = -1;
  int selectedSource_ = -1;
};

// --- Mappings ---------------------------------------------------------------------------

// One line of the batch move's Mappings: a target column name and its
// source, a column name or, with position > 0, the source's column number
// ("$" and the number).
struct TMappingLine {
  std::string target;
  std::string source;
  int32_t position = 0;
  bool operator==(const TMappingLine&) const = default;
};

std::string FormatMappingLine(const TMappingLine& line);
// The batch move's own reading: target before the first "=", source after
// it, both trimmed; "$" and digits is a position.  Nothing for a line
// without "=".
std::optional<TMappingLine> ParseMappingLine(const std::string& text);

// The mapping lines of the assigned targets.  A file source other than a
// native table maps by position in the source list; a native table or an
// ODBC source by name.  An auto-number target is left out of an import
// that makes new numbers.
std::vector<TMappingLine> BuildWizardMappings(const TColumnAssignment& assignment, bool byPosition,
                                              bool skipAutoInc);
std::vector<std::string> FormatMappings(const std::vector<TMappingLine>& lines);

// --- Export preview ----------------------------------------------------------------------

inline const char* const kExportPreviewMore = "<<< ----- >>>";
inline constexpr size_t kExportPreviewRows = 10;

// The lines the text export will write for these rows, as the export writes
// them: every value that is not empty enclosed in the quote with quotes
// inside doubled, values joined by the separator ('\0': none of either);
// first the column names when asked, then at most ten rows, then the "more"
// line when rows remain.
std::vector<std::string> ExportPreviewLines(const std::vector<std::string>& columnNames,
                                            const std::vector<std::vector<std::string>>& rows, char quote,
                                            char separator, bool withNames, bool moreRows);
std::string ExportPreviewField(const std::string& value, char quote);
