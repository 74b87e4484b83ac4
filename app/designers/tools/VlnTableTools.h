// The database tools as the data windows reach them: the import and export
// wizard made per use, the statistics and the usage monitor made once when
// the program starts and kept until it ends.
#pragma once

#include <memory>

#include "app/shell/QelTableTools.h"

class TVlnTableStatistikFrm;
class TVlnTableUsageForm;

class TVlnTableTools : public IQelTableTools {
 public:
  TVlnTableTools();
  ~TVlnTableTools() override;

  void RunBatchMoveWizard(QWidget* owner, TDataSet& dataSet, bool import) override;
  void ShowStatistics(QWidget* owner, VlnDataSet::TVlnTable& table) override;
  void ShowTableUsage(QWidget* owner, VlnDataSet::TVlnTable& table) override;

  TVlnTableStatistikFrm& StatisticsForm() { return *statistics_; }
  TVlnTableUsageForm& UsageForm() { return *usage_; }

 private:
  std::unique_ptr<TVlnTableStatistikFrm> statistics_;
  std::unique_ptr<TVlnTableUsageForm> usage_;
};
