// The report designer the frame opens for a report element in design mode
// lives in the report layer, which builds on the frame and so cannot be
// called by it directly.  The design environment installs it at start-up;
// without it a report opens in no designer.
#pragma once

class TQelFrame;
class TQelProjectReport;
class TQelPropertyGrid;
class TQelStandardForm;

class IQelReportDesigners {
 public:
  virtual ~IQelReportDesigners() = default;
  // A new designer window on the report's file over the frame's open
  // tables, with the report's table as primary table and the frame's report
  // run installed; not shown.  Raises the file's error (no window then).
  virtual TQelStandardForm* CreateReportDesigner(TQelFrame& frame, TQelProjectReport& report) = 0;
  // The designer became the active window: it shows its objects in the
  // frame's object inspector and takes the inspector's editor events.
  virtual void ConnectInspector(TQelStandardForm& designer, TQelPropertyGrid* inspector) = 0;
};

// None until installed.
IQelReportDesigners* QelReportDesigners();
// Returns the one replaced; none uninstalls.
IQelReportDesigners* SetQelReportDesigners(IQelReportDesigners* designers);
