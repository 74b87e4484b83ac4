// The main frame with data windows: what the frame of the shell leaves to
// the class it cannot see.  It makes a form's data window (kind 4) for the
// element windows and for the user-mode table menu, starts it once shown,
// answers its events, and lets every data window agree to the close that
// precedes a mode switch or the project's closing.  The runtime's frame and
// the design environment's are this frame.
#pragma once

#include <string>
#include <vector>

#include "app/shell/QelFrame.h"

class TQelDataWindow;
struct TQelLinkedRecordsRequest;
struct TQelSelectRecordsRequest;
class TQelProjectFamily;
class TQelProjectForm;
class TQelTableWindow;
class TVlnEasyModule;
namespace VlnDataSet {
class TVlnTable;
}

// The expression a DDE request names: "name(table)", whose first ")" is
// its last character, stands for "table.name"; any other item as it is.
std::string QelDdeItemExpression(const std::string& item);

class TQelDataWindowFrame : public TQelFrame {
  Q_OBJECT

 public:
  explicit TQelDataWindowFrame(QWidget* parent = nullptr) : TQelFrame(parent) {}

  // The table menu's forms and the host library's: a data window per form,
  // activated when it is open already (with activateOpen).
  void OpenFormWindow(const std::string& tableName, const std::string& formName, bool activateOpen = true) override;
  // The open data window of the form (its complete name), or none.
  QWidget* FindFormWindow(const std::string& completeName) const;
  void AllowDataWindowsToClose() override;
  // The frame's and the controls' long-lived windows (the full-screen
  // picture).
  void CreateLongLivedDialogs() override;
  // The modules in scope of the window's element.
  void GetWindowModuleUses(TQelDataWindow& window, TVlnEasyModule& module);
  // DDE (QelDataWindowDde.cpp): every open data window is a topic, named
  // by its caption without regard to case.  An execute runs the command
  // as a macro of the window; a request in text format evaluates the item
  // as an expression of its module and answers the value, or the error, as
  // text, unless the item is the window's server item, which answers its
  // own text.  Other formats have no data.
  bool DdeHasTopic(const std::string& topic) override;
  bool DdeExecute(const std::string& topic, const std::string& command) override;
  bool DdeRequest(const std::string& topic, const std::string& item, uint16_t format, std::string& data) override;
  // The data window of a topic; nullptr when none.
  TQelDataWindow* DdeTopicWindow(const std::string& topic) const;

  // Linked records and choosing (QelDataWindowFrameLinks.cpp).  Each opens
  // a second window modally: the linked table's form (or the given one),
  // in design mode also the table window; refused while a modal dialog or
  // another such run goes.  Afterwards the window is closed and the one
  // active before is active again.
  void ShowLinkedRecords(TQelDataWindow& sender, TQelLinkedRecordsRequest& request);
  // The modal run's result, 0 when nothing opened.
  int32_t OpenTableDataWindow(TQelDataWindow& sender, TQelSelectRecordsRequest& request);
  // The form (its complete name) as a dialog on the record number (when
  // above 0): 1 OK, 2 cancel, 0 other; 2 after an error, which is shown.
  int32_t ExecFormDialog(const std::string& completeName, int64_t recordNo) override;

 protected:
  TQelStandardForm* MakeElementWindow(const std::string& name, int32_t kind, uint8_t designFlag) override;
  bool ElementKindBuilt(int32_t kind, uint8_t designFlag) const override;
  void StartElementWindow(TQelStandardForm& window) override;
  bool RunMacroInDataWindow(TQelStandardForm& window, const std::string& procedure, bool debug) override;

  // A data window of the form, loaded and with its data sets open; none
  // when the form file does not exist or the window could not be made
  // (the user was told).
  TQelDataWindow* CreateDataWindow(TQelProjectForm& form, uint8_t designFlag = 0);
  // A table window on the project table of that name (without extension),
  // with its data sets open (QelTableWindowFrame.cpp); raises on failure,
  // the window freed; none when the table did not open (the user was
  // told).  Design mode only: the user mode never shows a table window.
  TQelTableWindow* CreateTableWindow(QWidget* owner, const std::string& tableName);

 private:
  // The events every data and table window gets from the frame.
  void InstallWindowEvents(TQelDataWindow& window);
  // A window's macro (its events, actions and menu macros) runs as every
  // macro of the project does: in the window element's module scope, with
  // the procedure chooser and the debugger, the program's end and the
  // errors' routing.
  void RunWindowMacro(TQelDataWindow& window, TVlnEasyModule& module, bool choose, bool debug, int32_t context,
                      const std::string& text);
  // The window a linked-records or choosing run shows: the form's, else
  // the table's form for linked records, else (design mode) the table
  // window; none.
  TQelDataWindow* CreateLinkedWindow(TQelProjectForm* form, const std::string& tableName);
  // Closes the window of such a run (it may always close); none.
  TQelDataWindow* CloseLinkedWindow(TQelDataWindow* window);
  // The sort order the window's saved entry names, set before its table
  // opens.
  void ApplySavedSortOrder(TQelDataWindow& window);

  // What the window's placeholder items become: the tables with a
  // user-mode form and the jobs and reports of the window's table.
  void FillDataWindowMenus(TQelDataWindow& window, const TQelProjectFamily* family);
  std::vector<VlnDataSet::TVlnTable*> projectTables_;
};
