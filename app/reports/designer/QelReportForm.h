// The design-mode window of a report element: the designer canvas under
// its object tool bar, the "&Bearbeiten" and "&Bericht" menus that join the
// frame's menu bar, a tool bar the frame docks while the window is active,
// and the selected objects shown in the frame's object inspector.  The frame
// creates it, gives it the project's tables and the report's table, loads
// the file and installs its run hook; the window never runs a report that
// is not saved.
#pragma once

#include <QAction>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/reports/designer/ReportFieldPalette.h"
#include "app/ui/propertygrid/QelPropertyGridLink.h"
#include "app/reports/designer/ThvReportDesigner.h"
#include "app/reports/model/frReport.h"
#include "app/reports/model/hvReport.h"
#include "app/shell/QelStandardForm.h"

class QMenu;
class QMenuBar;
class QToolBar;
class TDataSet;
class TQelPropertyGrid;
class TVlnEasyModule;
class TVlnEasyScripting;
struct ReportDesignerOptions;

extern const char* const kReportSaveBeforeRun;
extern const char* const kReportSaveChanges;
extern const char* const kReportForeignReadOnly;
extern const char* const kReportForeignNotSaved;

class TQelReportForm : public TQelStandardForm {
  Q_OBJECT

 public:
  explicit TQelReportForm(QWidget* parent = nullptr);
  ~TQelReportForm() override;

  // ---- called by the frame when the window opens
  void SetTables(const std::vector<TDataSet*>& list);
  void SetPrimaryTable(const std::string& name);
  // Raises the report file's message.  A report another report component
  // stored (held as its bytes, not read) opens read-only, and the user is
  // told so.
  void LoadReport(const std::string& fileName);
  // Raises kReportForeignNotSaved for a changed foreign report: its file
  // is never written over.
  void SaveReportAs(const std::string& fileName);
  bool ReadOnly() const { return readOnly_; }
  // The window's own module on the scripting session, bound to the
  // report's tables with the primary table opened: the formula assistant
  // checks the report's expressions in it, against the project's program
  // and every table of the report, as a run of the report sees them.
  // Raises the engine's error when the primary table cannot be opened.
  void PrepareScripting(TVlnEasyScripting* scripting);
  TVlnEasyModule* Module() const { return module_.get(); }
  // The project window's object inspector (null: none).
  void SetInspector(TQelPropertyGrid* inspector);
  // Run hook: (window, preview, debug): preview (1, 0), debug (1, 1), print (0, 0).
  std::function<void(TQelReportForm& form, int preview, int debug)> RunHook;

  ThvReport Report;
  TfrReport& frReport() { return frReport_; }
  ThvReportDesigner* Designer() const { return designer_; }

  // ---- the inspector's events
  bool InspectorCallEditor(const std::string& property);
  bool InspectorHasEditor(const std::string& property);
  void ShowSelectionInInspector();
  void ClearInspectorSelection();

  // The per-user settings file the designer keeps its options in (empty:
  // none); set before the window shows, it loads them.
  void SetSettingsFile(const std::string& fileName);
  // The dialogs of the "&Bericht" menu.
  void ReportOptions();
  void EditorOptions();
  // The adapters' dialogs (the designer's callbacks); true when confirmed.
  bool EditDataField(TfrViewAsInspectable& first);
  bool EditGroupCondition(TfrViewAsInspectable& first);
  bool EditColour(TfrViewAsInspectable& first, bool fill);
  bool EditDisplayFormat(TfrViewAsInspectable& first);
  bool EditPicture(TfrViewAsInspectable& first);
  // Loads a picture file into the picture view; the error's text when it
  // cannot (the view keeps its picture then).
  static bool LoadPictureFile(const std::string& fileName, TfrPictureView& view, std::string& error);
  bool EditDataSet(TfrViewAsInspectable& first);
  // The "Ausdruck" dialog's "Assistent": the formula assistant on the
  // report's primary table, checking in the window's module when there is
  // one; false when cancelled.
  bool RunFormulaAssistant(std::string& expression);
  void PageOptions();

  // ---- the field palette "Datenfelder"
  // Shows or closes it; filled when shown.
  void ShowFieldPalette(bool show);
  void FillFieldPalette();
  ReportFieldPalette* FieldPalette() const { return palette_; }
  // Where the palette's tables and fields come from: by default the
  // report's tables (base names, in list order) and their field
  // definitions, and the table whose report data set a band names.
  std::function<std::vector<std::string>()> PaletteTableNames;
  std::function<std::vector<std::string>(const std::string& table)> PaletteFieldNames;
  std::function<std::string(const std::string& dataSet)> PaletteTableOfDataSet;

  // ---- commands
  // key: Qt::Key_Left/Right/Up/Down; resize: width and height instead of place.
  void MoveOrResizeSelection(int key, bool resize);
  // Preview (1, 0), debug (1, 1), print (0, 0) after the save question.
  void RunReport(int preview, int debug);

  // ---- TQelStandardForm
  QToolBar* GetToolBar() override { return toolBar_; }
  QMenuBar* GetMenuBar() override { return mainMenu_; }
  bool IsModified() override { return designer_->Modified(); }
  bool UsesTable(const VlnDataSet::TVlnTable* table) override;
  void Save() override;
  void SaveConfiguration(TQelFormConfiguration& configuration, uint8_t openFlag) override;
  bool CloseQuery() override;

  QMenu* EditMenu() const { return editMenu_; }
  QMenu* ReportMenu() const { return reportMenu_; }
  QMenu* PopupMenu() const { return popupMenu_; }
  QToolBar* ObjectToolBar() const { return objectToolBar_; }

  QAction *ActEditUndo, *ActEditCut, *ActEditCopy, *ActEditPaste, *ActEditDelete, *ActEditSelectAll,
      *ActEditDeselectAll, *ActEditAddPage, *ActEditDeletePage, *ActPageProperties, *ActReportOptions, *ActAlignLeft,
      *ActAlignTop, *ActAlignRight, *ActAlignBottom, *ActAlignHorizontal, *ActAlignHorizontalCenter, *ActAlignVertical,
      *ActAlignVerticalCenter, *ActSizeWidthMax, *ActSizeWidthMin, *ActSizeHeigthMax, *ActSizeHeigthMin, *ActMoveLeft,
      *ActMoveRight, *ActMoveUp, *ActMoveDown, *ActNarrowElement, *ActBroadenElement, *ActBringLowElement,
      *ActHeightenElement, *ActPreview, *ActPrint, *ActDebug, *ActToolsDBFieldsPalette, *ActEditorOptions,
      *ActStandardPalette;

 private:
  QAction* Make(const char* name, const char* caption, const char* hint, const QKeySequence& shortcut,
                std::function<void()> run);
  void BuildObjectToolBar();
  void Deselect();
  void EditCut();
  void EditCopy();
  void EditPaste();
  void EditDelete();
  // The canvas takes the options; the inspector shows lengths in the new units.
  void UseEditorOptions(const ReportDesignerOptions& options);
  void UpdateCaption();
  // Nothing of the report can be changed: the canvas, the object tools and
  // every command that changes the report are off, the inspector empty.
  void SetReadOnly(bool readOnly);
  std::vector<std::string> TableNames() const;

  TfrReport frReport_;
  std::unique_ptr<TVlnEasyModule> module_;
  std::string settingsFile_;
  ThvReportDesigner* designer_;
  TQelPropertyGridLink inspector_;
  QMenuBar* mainMenu_;
  QMenu* editMenu_;
  QMenu* reportMenu_;
  QMenu* popupMenu_;
  QToolBar* toolBar_;
  QToolBar* objectToolBar_;
  QPointer<ReportFieldPalette> palette_;
  bool readOnly_ = false;
};
