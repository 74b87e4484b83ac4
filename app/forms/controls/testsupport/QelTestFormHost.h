// A widget that plays the data window for the control tests: it owns a
// form, builds its controls through the factory, connects each as the data
// window does (handlers, data source, the FontNo rule, language objects)
// and records every call a control makes back into it.
#pragma once

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "app/forms/controls/QelMaskControl.h"
#include "app/forms/model/QelMask.h"
#include "components/base/DataSource.h"

class TQelTestFormHost : public QWidget, public IQelFormHost {
 public:
  explicit TQelTestFormHost(QWidget* parent = nullptr);
  ~TQelTestFormHost() override;

  // ---- IQelFormHost
  TDataSource* ControlDataSource() override { return Source.DataSet() != nullptr ? &Source : nullptr; }
  const TQelMask* FormMask() override { return &Mask; }
  std::vector<QWidget*> OwnedControls() override;
  bool Designing() override { return IsDesigning; }
  TVlnEasyScripting* Scripting() override { return ScriptingSession; }
  TVlnEasyModule* Module() override { return ScriptModule; }

  // Builds the controls of the form's first page (and connects them).
  void BuildControls();
  // The data window's connection of one control.
  void ConnectControl(QWidget* control);
  // Evaluates the formula of every formula label through the session and
  // shows the value as the label formats it (an error shows nothing).
  void EvaluateFormulas();
  // Frees the language objects and the controls.
  void ClearControls();
  // The data window's rules for its input controls, through the contract
  // and the session (ScriptModule gives the language the record):
  // enables each control (AutoEntry never; EnableNewOnly only while a new
  // record is entered; else by its EnableCondition);
  void ApplyEnableRules(bool inserting);
  // stores the value of each non-empty Preset into the control's field;
  void ApplyPresets();
  // moves every control's edit into the record and checks its Constraint
  // and its range; the message of the first failure (UTF-8), else empty.
  std::string CheckRecord();
  // The stand-in of the data window's choose-record flow, the lookup
  // callback of every lookup edit it connects: nothing outside editing and
  // insertion; else the table of LookupTables that the edit's LookupTable
  // names (base names, any case) is moved to the record whose
  // LookupPickColumn holds LookupPickValue, and a link column gets that
  // record's id, any other field (or the text of an edit without one) the
  // values of the edit's LookupColumns joined by ",".  A relation edit
  // shows RelationChoice (entries joined by "/") and moves it into the
  // record.  Counts its runs.
  void ControlLookup(QObject* control);
  std::vector<TDataSet*> LookupTables;
  std::string LookupPickColumn, LookupPickValue, RelationChoice;
  int LookupRuns = 0;
  // The owner's control of that objectName (ignoring case).
  QWidget* FindControl(const std::string& name);
  // The form written back from the controls (one page).
  std::unique_ptr<TQelMask> CaptureMask();

  TQelMask Mask;
  TDataSource Source;
  bool IsDesigning = false;
  TVlnEasyScripting* ScriptingSession = nullptr;
  TVlnEasyModule* ScriptModule = nullptr;
  // "dblclick:<objectName>", "enter:...", "exit:...", "font:<name>:<FontNo>",
  // "run:<objectName>:<OnClickAction>" for a button clicked (run queued).
  std::vector<std::string> Calls;

 private:
  bool Holds(const std::string& condition);
  std::vector<QWidget*> built_;
};
