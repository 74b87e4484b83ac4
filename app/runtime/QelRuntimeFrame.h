// The runtime's frame: the main frame that runs exactly the project named
// in the block bound into the executable, always in user mode without
// design mode.
#pragma once

#include <string>
#include <vector>

#include "app/shell/QelFrame.h"
#include "app/shell/model/QelBoundBlock.h"

class TQelDataWindow;
class TQelProjectForm;
namespace VlnDataSet {
class TVlnTable;
}

class TQelRuntimeFrame : public TQelFrame {
  Q_OBJECT

 public:
  explicit TQelRuntimeFrame(TQelBoundBlock block, QWidget* parent = nullptr);

  // Runs once from the posted start-up message: opens the project, shows
  // the frame and runs "OnOpenProject".  False when the runtime cannot run
  // (the user was told); the caller then ends the process.
  bool Startup();

  const TQelBoundBlock& Block() const { return block_; }

  // The user-mode table menu's forms: a data window per form, activated
  // when it is open already.
  void OpenFormWindow(const std::string& tableName, const std::string& formName, bool activateOpen = true) override;
  // The open window of the form (its complete name), or none.
  QWidget* FindFormWindow(const std::string& completeName) const;

 private:
  // A data window of the form, loaded and with its data sets open; none
  // when the form file does not exist or the window could not be made
  // (the user was told).
  TQelDataWindow* CreateDataWindow(TQelProjectForm& form);

  std::vector<VlnDataSet::TVlnTable*> projectTables_;
  TQelBoundBlock block_;
};
