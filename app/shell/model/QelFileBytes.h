// Whole files in and out for the application's own files (project, window
// configuration, forms).  They are small: read at once into memory and
// parsed from there, and saved at once through a temporary file renamed
// into place, so a failed save never leaves a partial file.
#pragma once

#include <string>

// Raises EInOutError with the system's error code when the file cannot be
// read.  `name` is an engine name, found whatever the case of its letters.
std::string QelReadWholeFile(const std::string& name);
// Raises EInOutError when the file cannot be written; the old file, if
// any, is then left as it was.
void QelSaveWholeFile(const std::string& name, const std::string& bytes);

// An icon file holding exactly one image of 32 by 32 pixels with 16 colours
// (bytes 4 = 1, 6 = 32, 7 = 32, 8 = 16); false for a shorter or missing file.
bool QelFileHasSignature(const std::string& fileName);
