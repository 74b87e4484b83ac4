// The class registry as the declarations' class lookups see it: installed by
// VlnStartLanguageObjects and removed by VlnEndLanguageObjects, so that the
// coder's and solver's lookups by name and id answer from the registry.
#pragma once

// Installs (true) or removes (false) the registry's directory.
void VlnInstallClassDirectory(bool install);
