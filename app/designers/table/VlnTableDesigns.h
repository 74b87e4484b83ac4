// The frame's way to the table designer (see app/shell/QelTableDesigns.h):
// the design environment installs it at start-up.
#pragma once

#include "app/shell/QelTableDesigns.h"

class TVlnTableDesigns : public IQelTableDesigns {
 public:
  bool DesignTable(QWidget* owner, VlnDataSet::TVlnTable& table, bool newTable, std::u16string& typedKey) override;
  void ShowTableStructure(QWidget* owner, VlnDataSet::TVlnTable& table) override;
  bool FulltextIndexWizard(QWidget* owner, VlnDataSet::TVlnTable& table, std::string& newKeywordTable) override;
};

// The one the programs install.
TVlnTableDesigns& VlnTableDesigns();
