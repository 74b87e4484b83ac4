// The data window's commands 1001 to 1038 as a table of cases: the
// arguments, the result, what the editing flow is asked and the window's
// state afterwards, and where a modal or dialog run changes that.  The
// command table's test runs them with a recording flow, the modal run's
// test inside real runs.
#pragma once

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "app/forms/controls/QelPageControl.h"
#include "app/forms/window/QelDataWindow.h"
#include "app/forms/window/QelDataWindowPages.h"
#include "foundation/hvCodePage.h"
#include "language/scanner/UserStackBuilder.h"

namespace QelDataWindowCommandCases {

// A modal run is one of the window's modal modes going on; a dialog run is
// the window shown as a dialog of the frame.
enum Mode { kBrowse, kEdit, kAppend, kModalRun, kDialogRun };

using Arg = std::variant<int64_t, std::string>;
// Results: a value, the current record's number, or nothing (a procedure).
constexpr int64_t kCurrent = INT64_MIN + 1;
constexpr int64_t kNoResult = INT64_MIN + 2;
constexpr int64_t kModeValue = INT64_MIN + 3;  // GetMode: 0, 1, 2 by mode
constexpr const char* kNotAvailable = "Diese Funktion ist noch nicht verfügbar";

struct Case {
  int32_t id;
  const char* english;
  const char* german;  // nullptr: none
  std::vector<Arg> args;
  int64_t result;
  const char* flow;   // what the flow was asked
  const char* state;  // the window afterwards (see DataWindowCommandState)
  bool available = true;
};

const std::string kStart = "page 1 view 1 tab 0,0,0,0 normal";
// A result slot the command left alone.
constexpr int64_t kUntouched = INT64_MIN + 4;

// Where a run changes what a command does; every other command acts in a
// run as in browse.  Modes do not nest: a modal command in a modal run
// returns at once without a result.
struct InRun {
  int32_t id;
  Mode mode;
  const char* flow;
  const char* state;  // "" the start state
  int64_t result;
};
const InRun kInRun[] = {
    {1001, kModalRun, "end cancel;", "", kNoResult},
    {1001, kDialogRun, "", "page 1 view 1 tab 0,0,0,0 normal hidden", kNoResult},
    {1005, kModalRun, "", "", kUntouched},
    {1006, kModalRun, "", "", kNoResult},
    {1008, kModalRun, "", "", kNoResult},
    {1009, kModalRun, "", "", 0},
    {1010, kModalRun, "", "", kUntouched},
    {1013, kModalRun, "", "", kUntouched},
    {1014, kModalRun, "", "", kUntouched},
    {1019, kModalRun, "", "", kUntouched},
    {1021, kModalRun, "", "", kUntouched},
    {1024, kModalRun, "post;end ok;", "", kNoResult},
    {1024, kDialogRun, "dialog ok;", "", kNoResult},
};

const Case kCases[] = {
    {1001, "Cancel", "Abbruch", {}, kNoResult, "", "page 1 view 1 tab 0,0,0,0 normal hidden"},
    {1002, "ViewLastPage", "AnDasEndeBlättern", {}, kNoResult, "", "page 4 view 1 tab 0,0,0,0 normal"},
    {1003, "ViewFirstPage", "AnDenAnfangBlättern", {}, kNoResult, "", ""},
    {1004, "Refresh", "Auffrischen", {}, kNoResult, "", ""},
    {1005, "ChooseRec", "DatensatzAuswählen", {std::string("Wahl")}, kCurrent, "run 4 Wahl;", ""},
    {1006, "ViewRec", "DatensatzBetrachten", {std::string("Sieh")}, kNoResult, "run 0 Sieh;", ""},
    {1007, "ModifyRecords", "DatensätzeÄndern", {}, kNoResult, "edit *;", ""},
    {1008, "ViewRecs", "DatensätzeBetrachten", {std::string("Alle")}, kNoResult, "run 1 Alle;", ""},
    {1009, "EditRec", "DatensatzEditieren", {std::string("Ändern")}, kCurrent, "run 6 Ändern;post;", ""},
    {1010, "EditRecs", "DatensätzeEditieren", {std::string("Viele")}, kCurrent, "run 7 Viele;", ""},
    {1011, "ImportRecords", "DatensätzeImportieren", {}, 0, "", "", false},
    {1012, "ExportRecords", "DatensätzeExportieren", {}, 0, "", "", false},
    {1013, "MarkRecs", "DatensätzeMarkieren", {std::string("Mark")}, 1, "run 5 Mark;", ""},
    {1014, "ExecModal", nullptr, {std::string("Frei"), int64_t{-3}}, kCurrent, "run 11 Frei;", ""},
    {1015, "ReplaceFields", "Ersetzen", {std::string("Nr = 2"), std::string("Preis := Preis + 1")}, 1, "", ""},
    {1016, "GetMode", "GibModus", {}, kModeValue, "", ""},
    {1017, "GetView", "GibSicht", {}, 1, "", ""},
    {1018, "Coupling", "Kopplung", {std::string("Ort")}, kNoResult, "", ""},
    {1019, "AppendRecs", "NeueDatensätze", {std::string("Neu")}, kCurrent, "run 9 Neu;", ""},
    {1020, "AppendNewRecords", "NeueDatensätzeEingeben", {}, kNoResult, "append *;", ""},
    {1021, "AppendRec", "NeuerDatensatz", {std::string("Einer")}, kCurrent, "run 8 Einer;", ""},
    {1022, "AppendLinkedRec", "NeuenVerknüpftenDatensatzEingeben", {std::string("Orte")}, 0, "", ""},
    {1023, "AppendLinkedRecs", "NeueVerknüpfteDatensätzeEingeben", {std::string("Orte")}, 0, "", ""},
    {1024, "CloseWnd", "Schließen", {}, kNoResult, "", "page 1 view 1 tab 0,0,0,0 normal hidden"},
    {1025, "SetView", "SetzeSicht", {int64_t{2}}, kNoResult, "", "page 3 view 2 tab 0,0,0,0 normal"},
    {1026,
     "SetTabTarget",
     "SetzeTabZiel",
     {int64_t{3}, int64_t{1}, int64_t{2}, int64_t{4}},
     kNoResult,
     "",
     "page 1 view 1 tab 3,1,2,4 normal"},
    {1027, "ViewPage", "SeiteAnzeigen", {int64_t{2}}, 2, "", "page 2 view 1 tab 0,0,0,0 normal"},
    {1028, "ViewLinkedRecs", "VerknüpfteDatensätze", {std::string("Orte"), int64_t{1}}, kNoResult, "", ""},
    {1029, "ViewNextPage", "Weiterblättern", {}, kNoResult, "", "page 2 view 1 tab 0,0,0,0 normal"},
    {1030, "ViewPrevPage", "Zurückblättern", {}, kNoResult, "", ""},
    {1031, "SetColor", "SetColor", {int64_t{0x00FF00}}, kNoResult, "", ""},
    {1032, "FindControl", nullptr, {std::string("Fehlt")}, 0, "", ""},
    {1033, "Find", "Suchen", {std::string("ByName"), std::string("Berger")}, 2, "", ""},
    {1034, "Activate", "Aktivieren", {int64_t{1}}, kNoResult, "", ""},
    {1035, "FindNext", "Weitersuchen", {}, kNoResult, "", ""},
    {1036, "Maximize", "Maximieren", {}, kNoResult, "", "page 1 view 1 tab 0,0,0,0 max"},
    {1037, "Restore", "Wiederherstellen", {}, kNoResult, "", ""},
    {1038, "Minimize", "Minimieren", {}, kNoResult, "", "page 1 view 1 tab 0,0,0,0 min"},
};

inline const Case& CaseOf(int32_t id) {
  for (const Case& c : kCases)
    if (c.id == id) return c;
  throw std::out_of_range("no command " + std::to_string(id));
}

// The row where the run changes the command, or nullptr: it acts as in browse.
inline const InRun* InRunOf(int32_t id, Mode mode) {
  for (const InRun& r : kInRun)
    if (r.id == id && r.mode == mode) return &r;
  return nullptr;
}

// The arguments on a call's frame, in their order.
inline void PushArgs(TUserStackBuilder& frame, const std::vector<Arg>& args) {
  for (const Arg& a : args) {
    if (const auto* n = std::get_if<int64_t>(&a))
      frame.PushInt64(*n);
    else
      frame.PushText(hvUtf8ToWide(std::get<std::string>(a)));
  }
}

// A call through the window's dispatcher: its result slot (-77 while the
// command leaves it alone), its status and what passed to the caller.
struct Call {
  int64_t result = -77;
  int16_t status = 5;
  std::string error;
};
inline Call Dispatch(TQelDataWindow& window, int32_t id, const std::vector<Arg>& args) {
  TUserStackBuilder frame;
  frame.NewFrame();
  frame.PushInt64(-77);
  frame.PushInt64(window.ScriptObject());
  PushArgs(frame, args);
  Call call;
  try {
    window.ExecuteCommand(0, id, call.status, &frame, true);
  } catch (const std::exception& e) {
    call.error = e.what();
  }
  call.result = frame.Entry(0)->Integer;
  return call;
}

// Page (1-based), view, tab target, window state, shown.
inline std::string DataWindowCommandState(TQelDataWindow& window) {
  const TQelTabTarget& t = window.TabTarget;
  const Qt::WindowStates s = window.windowState();
  const char* state = s & Qt::WindowMinimized ? "min" : s & Qt::WindowMaximized ? "max" : "normal";
  return "page " + std::to_string(window.PageControl()->currentIndex() + 1) + " view " +
         std::to_string(QelGetView(window)) + " tab " + std::to_string(t.Forward) + "," + std::to_string(t.Backward) +
         "," + std::to_string(t.PageForward) + "," + std::to_string(t.PageBackward) + " " + state +
         (window.isVisible() ? "" : " hidden");
}

}  // namespace QelDataWindowCommandCases
