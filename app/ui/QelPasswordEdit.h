// Masked edits that show "*" for every character, as the design's masked
// edits do, whatever the style's own password character is.
#pragma once

class QLineEdit;

void QelSetPasswordMask(QLineEdit* edit, bool masked);
