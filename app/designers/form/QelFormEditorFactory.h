// The form designers the frame opens (the shell's IQelFormEditors): the
// design environment installs this at start-up.
#pragma once

#include "app/shell/QelFormEditors.h"

IQelFormEditors& QelFormEditorFactory();
