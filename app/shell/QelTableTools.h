// The database tools a data window opens for its table: the import and
// export wizard, the statistics and the usage monitor.  They build on the
// frame, so the data windows reach them through what the programs install
// at start-up; without it the windows say the function is not there.
#pragma once

class QWidget;
class TDataSet;

namespace VlnDataSet {
class TVlnTable;
}

class IQelTableTools {
 public:
  virtual ~IQelTableTools() = default;
  // The wizard on the data set, allowing only import or only export, shown
  // modally and freed.
  virtual void RunBatchMoveWizard(QWidget* owner, TDataSet& dataSet, bool import) = 0;
  // The long-lived statistics window on the table, shown modally.
  virtual void ShowStatistics(QWidget* owner, VlnDataSet::TVlnTable& table) = 0;
  // The long-lived usage monitor on the table, switched on, shown modally
  // and switched off.
  virtual void ShowTableUsage(QWidget* owner, VlnDataSet::TVlnTable& table) = 0;
};

// Installs the tools (none: takes them away); returns the ones replaced.
IQelTableTools* QelSetTableTools(IQelTableTools* tools);
IQelTableTools* QelTableTools();
