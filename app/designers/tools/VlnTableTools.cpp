/*
 * Connects the data windows' tool interface with the dialogs: the wizard lives for one call, while
 * the two other forms are reused and refilled on each call.
 */
#include "app/designers/tools/VlnTableTools.h"

#include "app/designers/tools/VlnBatchMoveWizardFrm.h"
#include "app/designers/tools/VlnStatistikDlg.h"
#include "app/designers/tools/VlnTableUsageFrm.h"
#include "app/ui/QelMessageBox.h"

#include <exception>

TVlnTableTools::TVlnTableTools()
    : statistics_(std::make_unique<TVlnTableStatistikFrm>()), usage_(std::make_unique<TVlnTableUsageForm>()) {}

TVlnTableTools::~TVlnTableTools() = default;

void TVlnTableTools::RunBatchMoveWizard(QWidget* owner, TDataSet& dataSet, bool import) {
  // A failing setup shows its message and the wizard does not open.
  TVlnBatchMoveWizardForm wizard(owner);
  try {
    wizard.SetMode(true);
    wizard.SetTable(&dataSet);
    wizard.SetAllowedDirections(import ? 0 : 1);
  } catch (const std::exception& e) {
    QelShowError(owner, QString::fromUtf8(e.what()));
    return;
  }
  QelExecDialog(wizard);
}

void TVlnTableTools::ShowStatistics(QWidget*, VlnDataSet::TVlnTable& table) {
  ShowTableStatistics(*statistics_, table);
}

// The leading colons are needed: without them the name would find this member, not the free
// function.
void TVlnTableTools::ShowTableUsage(QWidget*, VlnDataSet::TVlnTable& table) { ::ShowTableUsage(*usage_, table); }
