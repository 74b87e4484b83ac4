// The report designer's settings in the per-user settings file, under the
// key path the designer has always used:
//   Software\Halvane\VorlaneDB Studio 4\ReportDesigner\Form\ThvReportDesigner
// At program start the six defaults are written there every time
// (strings): "GrayButtons" "0", "EditAfterInsert" "0", "PagePosition" "3",
// "BandTitles" "1", "LocalizedPropNames" "0", "DisableUndo" "0".  The
// canvas keeps its grid size, grid display, snap and units beside them
// ("GridSize", "ShowGrid", "GridAlign", "Units", integers).
#pragma once

#include <string>

#include "app/reports/designer/QelReportDialogs.h"

extern const char* const kReportDesignerFormKey;

// False when the file could not be written.
bool SaveReportDesignerDefaults(const std::string& settingsFile);

// Missing or damaged values keep the defaults (grid 8, shown, snapped,
// pixels); a grid size other than 4, 8 or 18 and units outside 0 to 2 count
// as missing.
ReportDesignerOptions LoadReportDesignerOptions(const std::string& settingsFile);
bool SaveReportDesignerOptions(const std::string& settingsFile, const ReportDesignerOptions& options);
