// What the object model, the host library and the program runs need of the
// frame, without the desktop: its open table components, the hint list,
// the current data window, its close request and its error display.  The
// frame implements it (issue of the runtime start-up); tests record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class EEasyRuntime;
class TUserStackBuilder;
class TVlnEasyModule;
class TVlnScriptingTable;

// A table component of the frame as the object model sees it.
class TQelOpenTable {
 public:
  virtual ~TQelOpenTable() = default;
  // Open on its table.
  virtual bool Active() const = 0;
  // The names of its index definitions, in order (the index files' names).
  virtual std::vector<std::string> IndexNames() const = 0;
  // The component towards the language; nullptr while closed.
  virtual TVlnScriptingTable* ScriptingTable() = 0;
};

// A data window as a target of the data-window commands.
class TQelCommandTarget {
 public:
  virtual ~TQelCommandTarget() = default;
  // Executes the command with that number (1001 to 1038 its own, 1039 to
  // 1059 the controller's 1201 to 1221) with the argument frame; the status
  // as the window's dispatcher sets it.
  virtual int16_t ExecuteCommand(int32_t kind, int32_t number, TUserStackBuilder* frame, bool execute) = 0;
};

class TQelHostFrame {
 public:
  virtual ~TQelHostFrame() = default;
  // The frame's open table component of that table name; nullptr when none.
  virtual TQelOpenTable* FindTableByName(const std::string& name) = 0;
  // A line for the hint list (UTF-8).
  virtual void AddHint(const std::string& line) = 0;
  virtual void Beep() = 0;
  // The current data window; nullptr when none is current.
  virtual TQelCommandTarget* CurrentDataWindow() = 0;
  // Asks the frame to close after the run (the frame posts itself its close
  // message).
  virtual void RequestClose() = 0;
  // Shows a run-time error of the language.
  virtual void ShowRuntimeError(const EEasyRuntime& error) = 0;
  // Whether the frame runs in user mode (modules then see only their own
  // table's modules).
  virtual bool UserMode() const = 0;
  // The procedure dialog for a module: false when cancelled; else the
  // procedure text and whether to debug it.
  virtual bool ChooseProcedure(TVlnEasyModule& module, std::string& procedure, bool& debug) = 0;
  // Switches the frame into debugging and out of it again (the frame clears
  // its debug line, updates its actions and closes when it was asked to
  // while the program was paused).
  virtual void SetDebugging(bool on) = 0;
  // Opens a data window of the form (its complete name, Windows-1252): a
  // second one, or with `activateOpen` the open one activated; 0, or -1
  // when the project has no such form.  Frames without data windows
  // answer -1.
  virtual int32_t OpenForm(const std::string& /*completeName*/, bool /*activateOpen*/) { return -1; }
  // Runs a data window of the form (its complete name) as a dialog, on the
  // record number when above 0: 1 OK, 2 cancel, 0 other; 2 after an error
  // (shown by the frame).
  virtual int32_t ExecDialog(const std::string& /*completeName*/, int64_t /*recordNo*/) { return 2; }
  // The language object of the open data window of the form, or with an
  // element name of its control of that name; 0 when there is none.
  virtual int32_t FindDataWindowObject(const std::string& /*completeName*/, const std::string& /*element*/) {
    return 0;
  }
  // Prints the report of that complete name, which a program chose with
  // "OpenReport": mode 0 asks for the target, 1 prints, 2 previews, 3
  // exports into the output file; any other mode does nothing.
  virtual void PrintDocument(const std::string& /*reportName*/, int32_t /*mode*/) {}

  // The services the host library's members reach.  Texts are UTF-8.
  // Starts the program with its parameter text (split into arguments, no
  // shell); with `wait` the frame is disabled until the program ends.
  // false when it could not be started.
  virtual bool ExecuteProgram(const std::string& /*program*/, const std::string& /*parameters*/, bool /*wait*/) {
    return false;
  }
  virtual std::string ClipboardText() { return std::string(); }
  virtual void SetClipboardText(const std::string& /*text*/) {}
  // The input dialog; on OK `text` takes the input and the answer is true.
  virtual bool InputText(const std::string& /*caption*/, const std::string& /*prompt*/, bool /*masked*/,
                         std::string& /*text*/) {
    return false;
  }
  // The file open dialog; `filter` in the "Name|pattern|Name|pattern|"
  // form of the programs.  `fileName` gives the start folder and name and
  // takes the chosen file on OK.
  virtual bool ChooseFile(const std::string& /*title*/, const std::string& /*filter*/, std::string& /*fileName*/) {
    return false;
  }
  // The picture open dialog: as ChooseFile, with a preview of the current
  // file where the frame can show one.
  virtual bool ChoosePicture(const std::string& title, const std::string& filter, std::string& fileName) {
    return ChooseFile(title, filter, fileName);
  }
  // The passwords dialog with the master page alone: on OK true, with the
  // typed master password (clear text, Windows-1252 as the project
  // keeps it) and key.
  virtual bool AskNewMasterPassword(std::string& /*password*/, uint32_t& /*key*/) { return false; }
  // The project changed behind the project window's back (it asks to save
  // it on closing).
  virtual void SetProjectModified() {}
  // The folder chooser starting at `folder`; on OK `folder` takes the
  // chosen folder (no final delimiter).
  virtual bool ChooseFolder(const std::string& /*title*/, std::string& /*folder*/) { return false; }
  // The wait message: made and shown when there is none, then showing the
  // text; and taken away again.
  virtual void ShowWait(const std::string& /*message*/) {}
  virtual void HideWait() {}
  virtual void SetupPrinter() {}
  // The output file (Windows-1252, as the frame keeps it) of the following
  // file output and its format (as the output-target question stores it).
  virtual void SetOutputFile(const std::string& /*fileName*/, int32_t /*format*/) {}
  virtual std::string CurrentPrinterName() { return std::string(); }
  // Selects the printer: an empty name keeps the current device; every
  // setting that is 0 stays as it is (orientation 1 portrait, 2
  // landscape; paper a Windows paper code; width and length in 0.1 mm).
  virtual void SetPrinter(const std::string& /*name*/, int32_t /*orientation*/, int32_t /*paper*/,
                          int32_t /*width*/, int32_t /*length*/) {}
  // Types the characters, in order, into the active control.
  virtual void SendKeys(const std::u16string& /*keys*/) {}
  virtual void Dial(const std::string& /*number*/, const std::string& /*name*/) {}
  // The multimedia player: a paused medium resumes, otherwise the file is
  // opened (waiting until it has loaded or failed) and played; false, with
  // the reason in `error`, when that fails.
  virtual bool PlayMedia(const std::string& /*fileName*/, std::string& error) {
    error = "Kein Medienspieler";
    return false;
  }
  virtual void StopMedia() {}
  // Appends the rows of the query on the ODBC data source to the table of
  // that relation handle; false when the frame has no such table.  A
  // connection, query or transfer failure raises; its message never
  // carries the password.
  virtual bool ImportODBC(int32_t /*relation*/, const std::string& /*source*/, const std::string& /*user*/,
                          const std::string& /*password*/, const std::string& /*query*/) {
    return false;
  }
  // A paused medium resumes, any other is paused.
  virtual void PauseMedia() {}
};
