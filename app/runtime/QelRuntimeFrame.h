// The runtime's frame: the main frame that runs exactly the project named
// in the block bound into the executable, always in user mode without
// design mode.
#pragma once

#include <string>

#include "app/forms/window/QelDataWindowFrame.h"
#include "app/shell/model/QelBoundBlock.h"

class TQelRuntimeFrame : public TQelDataWindowFrame {
  Q_OBJECT

 public:
  explicit TQelRuntimeFrame(TQelBoundBlock block, QWidget* parent = nullptr);

  // Runs once from the posted start-up message: opens the project, shows
  // the frame and runs "OnOpenProject".  False when the runtime cannot run
  // (the user was told); the caller then ends the process.
  bool Startup();

  const TQelBoundBlock& Block() const { return block_; }

 private:
  TQelBoundBlock block_;
};
