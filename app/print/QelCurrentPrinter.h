// The current printer lives in the desktop layer, where the frame's printer
// set-up reaches it too.
#pragma once

#include "app/ui/QelCurrentPrinter.h"
