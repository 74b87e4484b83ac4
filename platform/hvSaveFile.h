// Saving a whole file in place without ever leaving a partial one behind:
// the bytes go to a temporary file in the target's folder, which is put on
// disk and then renamed over the target, and the folder is synced.  A failure
// at any step leaves the old file as it was and removes the temporary one.
// Every file the application saves as a whole (project, window
// configuration, forms, settings, reports, sources) goes through here.
#pragma once

#include <string>
#include <string_view>

// `name` is an engine name (see hvOSPath.h).  An existing file keeps its
// permission bits.  False with the last error set when the file could not be
// replaced.
bool hvSaveFileReplacing(const std::string& name, std::string_view bytes);
