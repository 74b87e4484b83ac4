// Names (of forms, files) as menu item captions.  Qt reads a single "&" of
// a caption as the mark of the hot key that follows it, so a name that
// holds one is shown doubled and read back as one.
#pragma once

#include <QString>

// The caption that shows the name as it stands: each "&" doubled.
QString QelMenuCaptionOf(const QString& name);
// The name a caption stands for: hot-key marks left out, a doubled "&" one.
QString QelNameOfMenuCaption(const QString& caption);
