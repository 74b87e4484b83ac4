/*
 * Stores and loads the report designer's options under one key of a settings file. Each function
 * opens its own registry on the given path; the two writers fill it and return the result of the
 * closing Save. The loader starts from default options and replaces a field only when its value
 * was read and passes its check, so one bad entry does not affect the others.
 */
#include "app/reports/designer/ReportDesignerSettings.h"

#include "platform/hvUserSettings.h"

const char* const kReportDesignerFormKey = "Software\\Halvane\\VorlaneDB Studio 4\\ReportDesigner\\Form\\ThvReportDesigner";

bool SaveReportDesignerDefaults(const std::string& settingsFile) {
  ThvRegistry registry(settingsFile);
  static const std::pair<const char*, const char*> kDefaults[] = {
      {"GrayButtons", "0"}, {"EditAfterInsert", "0"},    {"PagePosition", "3"},
      {"BandTitles", "1"},  {"LocalizedPropNames", "0"}, {"DisableUndo", "0"}};
  for (const auto& [name, value] : kDefaults) registry.WriteString(kReportDesignerFormKey, name, value);
  return registry.Save();
}

ReportDesignerOptions LoadReportDesignerOptions(const std::string& settingsFile) {
  const ThvRegistry registry(settingsFile);
  ReportDesignerOptions o;
  int32_t v = 0;
  // All four reads share v, so it counts only after its own Ok. A stored 18 is taken, a stored 10
  // leaves GridSize at its default.
  if (registry.ReadInteger(kReportDesignerFormKey, "GridSize", v) == ThvRegistryRead::Ok && (v == 4 || v == 8 || v == 18))
    o.GridSize = v;
  if (registry.ReadInteger(kReportDesignerFormKey, "ShowGrid", v) == ThvRegistryRead::Ok) o.ShowGrid = v != 0;
  if (registry.ReadInteger(kReportDesignerFormKey, "GridAlign", v) == ThvRegistryRead::Ok) o.GridAlign = v != 0;
  if (registry.ReadInteger(kReportDesignerFormKey, "Units", v) == ThvRegistryRead::Ok && v >= 0 && v <= 2) o.Units = v;
  return o;
}

bool SaveReportDesignerOptions(const std::string& settingsFile, const ReportDesignerOptions& o) {
  ThvRegistry registry(settingsFile);
  registry.WriteInteger(kReportDesignerFormKey, "GridSize", o.GridSize);
  registry.WriteInteger(kReportDesignerFormKey, "ShowGrid", o.ShowGrid ? 1 : 0);
  registry.WriteInteger(kReportDesignerFormKey, "GridAlign", o.GridAlign ? 1 : 0);
  registry.WriteInteger(kReportDesignerFormKey, "Units", o.Units);
  return registry.Save();
}
