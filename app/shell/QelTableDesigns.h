// The table designer as the frame reaches it: the designer builds on the
// frame, so the frame cannot call it directly.  The design environment's
// start-up installs it; without it the frame's design commands do nothing.
#pragma once

#include <string>

class QWidget;

namespace VlnDataSet {
class TVlnTable;
}

class IQelTableDesigns {
 public:
  virtual ~IQelTableDesigns() = default;
  // Runs the table designer modally on the component, as a new table or on
  // its stored structure; true when it ended with OK.  typedKey: the key
  // text set on its table page during this run, empty when none was.
  virtual bool DesignTable(QWidget* owner, VlnDataSet::TVlnTable& table, bool newTable, std::u16string& typedKey) = 0;
  // The designer on the component, read-only and modal.
  virtual void ShowTableStructure(QWidget* owner, VlnDataSet::TVlnTable& table) = 0;
  // The full-text index wizard on the component, modal; true when it built
  // the index.  newKeywordTable: the keyword table it made, empty when it
  // refilled one the table had.
  virtual bool FulltextIndexWizard(QWidget* owner, VlnDataSet::TVlnTable& table, std::string& newKeywordTable) = 0;
};

// Installs the designer (none: takes it away); returns the one replaced.
IQelTableDesigns* QelSetTableDesigns(IQelTableDesigns* designs);
IQelTableDesigns* QelTableDesigns();
