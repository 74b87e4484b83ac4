// The runtime's frame: the main frame that runs exactly the project named
// in the block bound into the executable, always in user mode without
// design mode.
#pragma once

#include <memory>
#include <string>

#include "app/forms/window/QelDataWindowFrame.h"
#include "app/shell/model/QelBoundBlock.h"

class TQelSplashScreen;

class TQelRuntimeFrame : public TQelDataWindowFrame {
  Q_OBJECT

 public:
  // Shows the splash screen of the executable's folder while it sets up.
  explicit TQelRuntimeFrame(TQelBoundBlock block, QWidget* parent = nullptr);
  ~TQelRuntimeFrame() override;

  // Runs once from the posted start-up message: opens the project, shows
  // the frame and runs "OnOpenProject".  False when the runtime cannot run
  // (the user was told); the caller then ends the process.
  bool Startup();

  const TQelBoundBlock& Block() const { return block_; }

  // The splash screen of the folder's "logo.bmp" until the start-up is
  // done; none without the file.
  void ShowSplashScreen(const QString& folder);
  TQelSplashScreen* SplashScreen() const { return splash_.get(); }

 private:
  TQelBoundBlock block_;
  std::unique_ptr<TQelSplashScreen> splash_;
};
